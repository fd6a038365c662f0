#pragma once
// The content of the panel section "trans": the style keys MIX, DIP and WIPE,
// the duration of the chosen style, PREV TRANS, CUT, AUTO and FTB. It keeps no
// state: every key, the slider and the value text read the Mixer whenever the
// keys they show change, and every action goes out through the Mixer.
//
// - The slider sends the rate rounded to 0.1 s with live on while it is moved
//   (by a drag, or by keys while it has the focus); nothing on release; the
//   wheel scrolls the page instead (the panel's wheel guard).
// - AUTO runs the switcher's auto transition, then `startFade` (the AUTO light
//   of the page).
// - Two arrangements: the settings column beside the action column from 578
//   wide on (two columns of at least 280 and 18 between them), below it under
//   that; switched live as the width changes.

#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <functional>

class JV;
class MixerFace;
class PanelButton;
class QLabel;
class QSlider;

// The style-dependent rules of the section, without widgets.
namespace TransitionRules {
// "Mix", "Dip" or "Wipe" for a style text (letter case ignored); "Mix" for
// anything else.
QString styleForm(const QString& style);
// "transitionMixRate", "transitionDipRate" or "transitionWipeRate".
QString rateId(const QString& style);
// A slider value brought to one decimal, halves away from zero.
double roundRate(double v);
// "FTB", or "FTB …" for status 2 (German keys: the key translates); lit for any readable status other than 0.
QString ftbTitle(const QList<JV>& status);
bool ftbLit(const QList<JV>& status);
}  // namespace TransitionRules

// The duration as text with digits of equal width, right-aligned in 44 points.
class DurationText final : public QWidget {
    Q_OBJECT
public:
    explicit DurationText(QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class TransitionBlock final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 578;  // 2 × 280 + 18
    static constexpr int columnGap = 18;
    static constexpr int rowGap = 8;

    TransitionBlock(MixerFace* m, std::function<void()> startFade, QWidget* parent = nullptr);

    QWidget* transitionSettings() const { return settings_; }
    QWidget* transitionButtons() const { return buttons_; }
    // Whether the two columns stand side by side at the present width.
    bool wide() const;

    PanelButton* styleKey(const QString& form) const;
    PanelButton* prevTransKey() const { return prev_; }
    PanelButton* cutKey() const { return cut_; }
    PanelButton* autoKey() const { return auto_; }
    PanelButton* ftbKey() const { return ftb_; }
    QSlider* durationSlider() const { return slider_; }
    DurationText* durationText() const { return value_; }

private:
    void bind();
    void refreshDuration();

    QPointer<MixerFace> m_;
    std::function<void()> startFade_;
    QWidget* settings_ = nullptr;
    QWidget* buttons_ = nullptr;
    QList<PanelButton*> styles_;
    PanelButton* prev_ = nullptr;
    PanelButton* cut_ = nullptr;
    PanelButton* auto_ = nullptr;
    PanelButton* ftb_ = nullptr;
    QSlider* slider_ = nullptr;
    DurationText* value_ = nullptr;
    bool updating_ = false;
};
