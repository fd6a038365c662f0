#pragma once
// The card of the switcher's network inputs (NDI, RTMP, SRT), one row per
// AUX source id it is given ([4003, 4004] on the inputs and outputs page).
// What it shows is read from the Mixer at every publish that touches it; the
// only state it keeps is what the operator typed and has not sent (per row,
// shared between the kinds: address, port, key).

#include <QList>
#include <QPointer>

#include "media/NetInputs.h"
#include "widgets/Page.h"

class MixerFace;
class NamePicker;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class AuxInputRow : public QWidget {
    Q_OBJECT
public:
    struct Line {
        NetInputs::Field field;
        QWidget* row = nullptr;
        QLineEdit* edit = nullptr;
        QPushButton* send = nullptr;
    };

    AuxInputRow(MixerFace* m, int aux, const NetInputs::Timing* timing, QWidget* parent = nullptr);

    int aux() const { return aux_; }
    // Shows the current kind, the offered kinds and the found NDI sources.
    void refresh(const QStringList& types);
    void refreshName();

    QLabel* nameLabel() const { return name_; }
    NamePicker* picker() const { return picker_; }
    QWidget* ndiBox() const { return ndiBox_; }
    QLabel* noSourceHint() const { return noSource_; }
    // The NDI lines shown, each with its "Verwenden" button.
    QList<QPushButton*> useButtons() const { return useButtons_; }
    // The entry lines now visible, top to bottom.
    QList<Line> visibleLines() const;
    QString typed(NetInputs::Text text) const { return texts_[int(text)]; }

private:
    void showFound(const QList<NetInputs::Found>& found);
    void addLines(NetInputs::Kind kind);

    QPointer<MixerFace> m_;
    int aux_;
    const NetInputs::Timing* timing_;
    QString texts_[3];
    QLabel* name_ = nullptr;
    NamePicker* picker_ = nullptr;
    QWidget* ndiBox_ = nullptr;
    QLabel* noSource_ = nullptr;
    QVBoxLayout* foundColumn_ = nullptr;
    QList<NetInputs::Found> shownFound_;
    bool foundShown_ = false;
    QList<QPushButton*> useButtons_;
    QList<QPair<NetInputs::Kind, QWidget*>> kindBoxes_;
    QList<QPair<NetInputs::Kind, Line>> lines_;
    QVBoxLayout* column_ = nullptr;
};

class NetInputsCard : public Card {
    Q_OBJECT
public:
    NetInputsCard(MixerFace* m, QList<qint64> ids, QWidget* parent = nullptr);

    const QList<qint64>& ids() const { return ids_; }
    void setTiming(const NetInputs::Timing& t) { timing_ = t; }
    const NetInputs::Timing& timing() const { return timing_; }

    // Re-reads what the card shows (when it is shown and on "Neu einlesen").
    void refresh();
    // Starts the switcher's NDI search ("NDI im Netzwerk suchen").
    void search();

    const QList<AuxInputRow*>& rows() const { return rows_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* rereadButton() const { return reread_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshView();
    bool touchesCard() const;

    QPointer<MixerFace> m_;
    QList<qint64> ids_;
    NetInputs::Timing timing_;
    QList<AuxInputRow*> rows_;
    QPushButton* search_ = nullptr;
    QPushButton* reread_ = nullptr;
};
