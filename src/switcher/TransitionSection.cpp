/*
 * Lets the operator choose the transition's style and duration and run CUT, AUTO and FTB. Presses
 * and slider moves are written to the mixer, and the handlers set up in bind() show what the mixer
 * holds, so changes made elsewhere appear here as well. Each style has a rate of its own: the
 * slider writes and shows the rate of the current style, found through TransitionRules. As the
 * slider serves both directions, updating_ marks the moves that come from the mixer so they are
 * not sent back.
 */
#include "switcher/TransitionSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "widgets/Page.h"
#include "widgets/PanelButton.h"
#include "widgets/TabularText.h"
#include "widgets/Theme.h"

namespace {

// The order is shared: styles_[i] is the key of entry i here. The spelling goes into the command
// and the rate's id, so it must match what the mixer uses.
const QStringList& styleForms() {
    static const QStringList forms{QStringLiteral("Mix"), QStringLiteral("Dip"), QStringLiteral("Wipe")};
    return forms;
}

// A value not yet known gives an empty string, which styleForm() turns into "Mix".
QString firstString(const QList<JV>& v) { return v.isEmpty() ? QString() : v.first().asString(); }

// The two columns, side by side from `wideWidth` on, else one above the other.
// Height for width, so the section and the page follow the arrangement.
class BlockLayout final : public QLayout {
public:
    explicit BlockLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items, and QLayout does not delete those kept in a subclass's list.
    ~BlockLayout() override {
        while (!items_.isEmpty()) delete items_.takeLast();
    }
    // Judges the width of the whole block, not that of one column.
    static bool isWide(int width) { return width >= TransitionBlock::wideWidth; }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_[i] : nullptr; }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The constructor adds the two columns one after the other, so the layout can be asked while
    // it holds fewer than two; it then has no height yet.
    int heightForWidth(int width) const override {
        if (items_.size() < 2) return 0;
        const int a = height(0, width), b = height(1, width);
        if (isWide(width)) return std::max(a, b);
        return a + TransitionBlock::rowGap + b;
    }
    // Never narrower than the limit for two columns, so the preferred form is side by side.
    QSize sizeHint() const override {
        if (items_.size() < 2) return {};
        const int w =
            std::max(TransitionBlock::wideWidth,
                     items_[0]->sizeHint().width() + items_[1]->sizeHint().width() + TransitionBlock::columnGap);
        return QSize(w, heightForWidth(w));
    }
    // The width of the wider column is enough, because the columns can stand one above the other.
    // The height stays 0 here, as heightForWidth() supplies the real one.
    QSize minimumSize() const override {
        if (items_.size() < 2) return {};
        const int w = std::max(items_[0]->minimumSize().width(), items_[1]->minimumSize().width());
        return QSize(w, 0);
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        if (items_.size() < 2) return;
        if (isWide(r.width())) {
            // Both columns get the same width; if 401 px remain after the gap, each has 200 px and
            // the odd pixel widens the gap.
            const int cw = (r.width() - TransitionBlock::columnGap) / 2;
            items_[0]->setGeometry(QRect(r.left(), r.top(), cw, height(0, cw)));
            // QRect::right() is left + width - 1, so the added 1 puts the second column flush with
            // the right edge.
            items_[1]->setGeometry(QRect(r.right() + 1 - cw, r.top(), cw, height(1, cw)));
        } else {
            const int a = height(0, r.width());
            items_[0]->setGeometry(QRect(r.left(), r.top(), r.width(), a));
            items_[1]->setGeometry(
                QRect(r.left(), r.top() + a + TransitionBlock::rowGap, r.width(), height(1, r.width())));
        }
    }

private:
    int height(int i, int width) const {
        QLayoutItem* item = items_[i];
        if (isWide(width)) width = (width - TransitionBlock::columnGap) / 2;
        // An item whose height does not depend on its width falls back to its size hint.
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    QList<QLayoutItem*> items_;
};

// Keys stretch sideways to share their row but keep the given height.
PanelButton* key(const QString& title, RoleColor color, double height, QWidget* parent) {
    auto* b = new PanelButton(nullptr, parent);
    b->setTitle(title);
    b->setColor(color);
    b->setLevel(1.0);
    b->setKeyHeight(height);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- rules

namespace TransitionRules {

// Matches without regard to case, so "WIPE" gives "Wipe". An empty or unknown style gives "Mix",
// so rateId() always names one of the three rates.
QString styleForm(const QString& style) {
    for (const QString& f : styleForms())
        if (style.compare(f, Qt::CaseInsensitive) == 0) return f;
    return QStringLiteral("Mix");
}

// "dip" gives "transitionDipRate".
QString rateId(const QString& style) {
    return QStringLiteral("transition") + styleForm(style) + QStringLiteral("Rate");
}

// To a tenth of a second: 1.26 becomes 12.6, rounds to 13 and gives 1.3.
double roundRate(double v) { return std::round(v * 10.0) / 10.0; }

// Only status 2 adds the dots; a missing or unreadable status keeps the plain title.
QString ftbTitle(const QList<JV>& status) {
    const std::optional<qint64> n = status.isEmpty() ? std::nullopt : status.first().asInt();
    return n && *n == 2 ? QStringLiteral("FTB …") : QStringLiteral("FTB");
}

// Any status other than 0 lights the key, 2 included; a missing one leaves it dark.
bool ftbLit(const QList<JV>& status) {
    const std::optional<qint64> n = status.isEmpty() ? std::nullopt : status.first().asInt();
    return n && *n != 0;
}

}  // namespace TransitionRules

// ---------------------------------------------------------------- DurationText

DurationText::DurationText(QWidget* parent) : QWidget(parent) {
    // The fixed width keeps the slider beside it from changing length as the digits change.
    setFixedWidth(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// The size does not depend on the text, so a repaint is enough.
void DurationText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

QSize DurationText::sizeHint() const { return QSize(44, QFontMetrics(font()).height()); }

void DurationText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Theme::primaryText(Theme::appearanceOf(this)));
    p.setFont(font());
    const QFontMetricsF fm(font());
    TabularText::draw(p, fm, QRectF(rect()), text_, Qt::AlignRight);
}

// ---------------------------------------------------------------- TransitionBlock

TransitionBlock::TransitionBlock(MixerFace* m, std::function<void()> startFade, QWidget* parent)
    : QWidget(parent), m_(m), startFade_(std::move(startFade)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new BlockLayout(this);

    settings_ = new QWidget(this);
    auto* sc = new QVBoxLayout(settings_);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(rowGap);
    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(6);
    for (const QString& form : styleForms()) {
        PanelButton* b = key(form.toUpper(), RoleColor::yellow, 32, settings_);
        b->setObjectName(QStringLiteral("style-") + form);
        // The press only writes the style; the handler in bind() decides which key is lit.
        b->setAction([this, form] {
            if (m_) m_->set(Id::transitionStyle, std::nullopt, {JV(form)}, false);
        });
        styles_.push_back(b);
        styleRow->addWidget(b);
    }
    sc->addLayout(styleRow);

    auto* durationRow = new QHBoxLayout;
    auto* label = new QLabel(L10n::tr("Dauer"), settings_);
    PageStyle::secondary(label);
    durationRow->addWidget(label);
    slider_ = new QSlider(Qt::Horizontal, settings_);
    // The same limits as the clamp in refreshDuration(); the two have to change together.
    slider_->setRange(500, 8000);  // milliseconds: continuous to the eye and the hand
    slider_->setSingleStep(100);
    slider_->setPageStep(500);
    // Set before valueChanged is connected, so the starting value is not sent to the mixer.
    slider_->setValue(1000);
    durationRow->addWidget(slider_, 1);
    value_ = new DurationText(settings_);
    durationRow->addWidget(value_);
    sc->addLayout(durationRow);

    prev_ = key(QStringLiteral("PREV TRANS"), RoleColor::yellow, 32, settings_);
    prev_->setAction([this] {
        if (m_) m_->toggle(Id::previewTransition);
    });
    sc->addWidget(prev_);

    buttons_ = new QWidget(this);
    auto* bc = new QVBoxLayout(buttons_);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(rowGap);
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(6);
    cut_ = key(QStringLiteral("CUT"), RoleColor::red, 62, buttons_);
    cut_->setHint(QStringLiteral("Leertaste"));
    cut_->setAction([this] {
        if (m_) m_->cut();
    });
    auto_ = key(QStringLiteral("AUTO"), RoleColor::red, 62, buttons_);
    auto_->setHint(QStringLiteral("↩"));
    // The light is asked to start with the press and does not wait for the mixer to report the
    // transition.
    auto_->setAction([this] {
        if (m_) m_->autoTransition();
        if (startFade_) startFade_();
    });
    actionRow->addWidget(cut_, 1, Qt::AlignVCenter);
    actionRow->addWidget(auto_, 1, Qt::AlignVCenter);
    bc->addLayout(actionRow);
    ftb_ = key(QStringLiteral("FTB"), RoleColor::red, 38, buttons_);
    ftb_->setAction([this] {
        // The command carries a query for the FTB status along, the value from which the key's
        // title and light are set.
        if (m_) m_->fire(Command::ftb, {}, {Cmd(Id::ftbStatus, Verb::get, {})});
    });
    bc->addWidget(ftb_);
    bc->addStretch(1);

    // The layout tells the columns apart by index: the settings come first, so they stand left or
    // on top.
    layout->addWidget(settings_);
    layout->addWidget(buttons_);

    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // refreshDuration() moves the slider too; those moves must not go back to the mixer.
        if (updating_ || !m_) return;
        const QString style = firstString(m_->val(Id::transitionStyle));
        // The rate of the style current at this moment is written, in tenths: 1234 ms is sent as
        // 1.2.
        m_->set(TransitionRules::rateId(style), std::nullopt, {JV(TransitionRules::roundRate(v / 1000.0))}, true);
    });
    // Comes last, because the handlers use the keys, the slider and the text made above.
    bind();
}

bool TransitionBlock::wide() const { return BlockLayout::isWide(width()); }

// Expects the exact spelling of styleForms(); any other string gives null.
PanelButton* TransitionBlock::styleKey(const QString& form) const {
    const qsizetype i = styleForms().indexOf(form);
    return i < 0 ? nullptr : styles_[i];
}

void TransitionBlock::refreshDuration() {
    if (!m_) return;
    const QString style = firstString(m_->val(Id::transitionStyle));
    const QList<JV> rate = m_->val(TransitionRules::rateId(style));
    // A rate that is missing or is not a number counts as 1.0 s.
    const double r = rate.isEmpty() ? 1.0 : rate.first().asDouble().value_or(1.0);
    value_->setText(QString::asprintf("%.1f s", r));
    updating_ = true;
    // The text shows the rate as reported, while the slider stops at its ends: 10 s reads "10.0 s"
    // with the slider at 8000. Without updating_, a reported 1.25 s would be written back as 1.3.
    slider_->setValue(int(std::lround(std::clamp(r, 0.5, 8.0) * 1000)));
    updating_ = false;
}

void TransitionBlock::bind() {
    if (!m_) return;
    MixerFace& m = *m_;
    // Compares with the style as reported, so an unknown style lights no key although the duration
    // then shows the Mix rate. The duration is refreshed too, since another style means another
    // rate.
    MixerBinding::bind(m, Id::transitionStyle, std::nullopt, this, [this] {
        const QString style = firstString(m_->val(Id::transitionStyle));
        for (int i = 0; i < styles_.size(); ++i)
            styles_[i]->setOn(style.compare(styleForms()[i], Qt::CaseInsensitive) == 0);
        refreshDuration();
    });
    // All three rates are bound, as the style can change at any time. A change to the rate of
    // another style merely sets the current duration again.
    for (const QString& form : styleForms())
        MixerBinding::bind(m, QStringLiteral("transition") + form + QStringLiteral("Rate"), std::nullopt, this,
                           [this] { refreshDuration(); });
    MixerBinding::bind(m, Id::previewTransition, std::nullopt, this, [this] {
        const QList<JV> v = m_->val(Id::previewTransition);
        prev_->setOn(!v.isEmpty() && v.first().asBool());
    });
    MixerBinding::bind(m, Id::transitionStatus, std::nullopt, this, [this] {
        const QList<JV> v = m_->val(Id::transitionStatus);
        auto_->setOn(!v.isEmpty() && v.first().asBool());
    });
    // Title and light come from the same status, so both are set in one handler.
    MixerBinding::bind(m, Id::ftbStatus, std::nullopt, this, [this] {
        const QList<JV> v = m_->val(Id::ftbStatus);
        ftb_->setTitle(TransitionRules::ftbTitle(v));
        ftb_->setOn(TransitionRules::ftbLit(v));
    });
}
