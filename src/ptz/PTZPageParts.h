#pragma once
// Small parts of the camera page: a row that drags a camera, and the row of
// one camera of the switcher's PTZ menu ("Im Mischer gespeichert").

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "ptz/PTZCamera.h"
#include "ptz/PTZPageModel.h"
#include "widgets/SymbolNote.h"

class PTZStore;
class QLabel;
class QPushButton;

// A row of a camera list whose whole area starts a camera drag (CamDrag text,
// marked as this program's) once the pointer has moved the drag distance with
// the left button down. Children that take the press themselves (buttons,
// selectable text) keep it.
class CamDragRow : public QWidget {
    Q_OBJECT
public:
    explicit CamDragRow(QWidget* parent = nullptr) : QWidget(parent) {}
    virtual QString dragText() const = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool tracking_ = false;
    QPoint pressPos_;
};

// One entry of the switcher's PTZ menu: "CAM n", "ip : port" (selectable),
// the type text, a warning when the app's CAM n has another address, and the
// take-over button. The whole row drags the entry as a camera.
class StoredRow final : public CamDragRow {
    Q_OBJECT
public:
    explicit StoredRow(PTZStore* ptz, QWidget* parent = nullptr);

    // Shows `entry` against the app's camera on the same number.
    void show(const PTZPageModel::StoredEntry& entry, const std::optional<PTZCamera>& app);
    using QWidget::show;

    const PTZPageModel::StoredEntry& entry() const { return entry_; }
    QString dragText() const override;
    QLabel* addressLabel() const { return address_; }
    QLabel* typeLabel() const { return type_; }
    SymbolNote* warning() const { return warning_; }
    QPushButton* takeOver() const { return takeOver_; }

private:
    QPointer<PTZStore> ptz_;
    PTZPageModel::StoredEntry entry_;
    QLabel* number_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* type_ = nullptr;
    SymbolNote* warning_ = nullptr;
    QPushButton* takeOver_ = nullptr;
};
