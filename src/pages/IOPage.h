#pragma once
// The inputs and outputs page "Ein-/Ausgänge": which input lies on which
// source key and how the operator names it (kept in this program only), the
// network inputs, the virtual cameras, the device information, the video
// format and the routing of every output with its sound.
//
// The page stays usable without a link: key slots and names are the
// program's own settings (MixerFace::setSlot, setName, resetInputLayout).
// Everything refreshes in place: key rows follow the input list, the button
// order and the names; output rows are rebuilt only when the output list
// changes, and each control follows its own keys.

#include <QLineEdit>
#include <QList>
#include <QPointer>

#include "pages/VirtualCamera.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"

class MixerFace;
class NetInputsCard;
class QLabel;
class QPushButton;
class SourcePicker;

// The operator's name of one source. Each edit stores the whole text through
// MixerFace::setName; while the field has the focus, the stored (trimmed, cut)
// name is never written back into it, so the operator's text stays as typed.
// Leaving the field shows the stored name.
class InputNameField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int maxWidth = 240;
    explicit InputNameField(QWidget* parent = nullptr);
    // The stored name; shown at once unless the operator is typing.
    void setStored(const QString& name);
    const QString& stored() const { return stored_; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString stored_;
};

// One key position: "INP n", the slot menu of the switcher's inputs, the name field.
class SlotRow : public QWidget {
    Q_OBJECT
public:
    SlotRow(MixerFace& m, int position, QWidget* parent = nullptr);
    // Shows the source at this position; `defaults` are the inputs' default names.
    void setSource(int source, const QList<int>& rawInputs, const QHash<qint64, QString>& defaults);
    void refreshName();

    int position() const { return position_; }
    int source() const { return source_; }
    SourcePicker* picker() const { return picker_; }
    InputNameField* nameField() const { return name_; }

private:
    MixerFace& m_;
    int position_;
    int source_ = -1;
    SourcePicker* picker_ = nullptr;
    InputNameField* name_ = nullptr;
};

// One output: its name, the source menu and, once the switcher offers sound
// sources, "Ton" and the sound menu.
class OutputRow : public QWidget {
    Q_OBJECT
public:
    OutputRow(MixerFace& m, int output, QWidget* parent = nullptr);
    void setSoundOptions(const QList<qint64>& options);
    void refreshNames();

    int output() const { return output_; }
    QLabel* nameLabel() const { return name_; }
    SourcePicker* sourcePicker() const { return source_; }
    SourcePicker* soundPicker() const { return sound_; }
    // Whether the sound menu is part of the row.
    bool hasSound() const { return !soundOptions_.isEmpty(); }

private:
    void refreshSource();
    void refreshSound();

    MixerFace& m_;
    int output_;
    QList<qint64> soundOptions_;
    QLabel* name_ = nullptr;
    SourcePicker* source_ = nullptr;
    QLabel* soundLabel_ = nullptr;
    SourcePicker* sound_ = nullptr;
};

// "Ein-/Ausgänge"
class IOPage : public Page {
    Q_OBJECT
public:
    explicit IOPage(const AppStores& stores, QWidget* parent = nullptr);
    IOPage(const AppStores& stores, VirtualCameraTiming timing, QWidget* parent = nullptr);

    const QList<SlotRow*>& slotRows() const { return slotRows_; }
    QPushButton* resetButton() const { return reset_; }
    NetInputsCard* netInputs() const { return netInputs_; }
    VirtualCameraCard* virtualCameras() const { return cameras_; }
    // The value labels of the device card, in row order.
    const QList<QLabel*>& infoValues() const { return infoValues_; }
    const QList<OutputRow*>& outputRows() const { return outputRows_; }
    QLabel* noOutputs() const { return noOutputs_; }

private:
    void refreshSlots();
    void refreshOutputs();

    MixerFace& m_;
    QWidget* slotBox_ = nullptr;
    QList<SlotRow*> slotRows_;
    QPushButton* reset_ = nullptr;
    NetInputsCard* netInputs_ = nullptr;
    VirtualCameraCard* cameras_ = nullptr;
    QList<QLabel*> infoValues_;
    QWidget* outputBox_ = nullptr;
    QLabel* noOutputs_ = nullptr;
    QList<int> outputs_;
    QList<OutputRow*> outputRows_;
};
