#pragma once
// The layers page "Ebenen": the keys and DSKs over the program picture in the
// order they lie on top of each other, each with its state (on air, armed for
// the next transition, off), its fill source and its ON AIR and TIE keys; an
// overview of the picture and the tilted stack; and the detail of one
// selected layer. The rules live in LayerModel.h.
//
// Rows refresh in place from bindings on their own keys; the list is built
// again only when the switcher reports another number of keys or DSKs, and
// the detail only when the effective selection or the selected key's type
// table changes.

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "pages/LayerModel.h"
#include "widgets/AppStores.h"
#include "widgets/Appearance.h"
#include "widgets/Page.h"

class GroupsView;
class MixerFace;
class NamePicker;
class PanelButton;
class QLabel;
class QVBoxLayout;
class SourcePicker;

// The number badge: a text in a 28 × 28 circle.
class LayerBadge : public QWidget {
    Q_OBJECT
public:
    LayerBadge(const QString& text, const QFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class LayerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr int pickerWidth = 170;
    static constexpr int onAirWidth = 84;
    static constexpr int tieWidth = 60;

    LayerRow(MixerFace& m, const LayerRef& layer, int number, bool selected, QWidget* parent = nullptr);

    const LayerRef& layer() const { return layer_; }
    int number() const { return number_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setNumber(int number);
    bool onAir() const { return onAir_; }
    bool tie() const { return tie_; }
    std::optional<Param> fill() const { return fill_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* sourceLabel() const { return source_; }
    SourcePicker* picker() const { return picker_; }
    PanelButton* onAirKey() const { return onAirKey_; }
    PanelButton* tieKey() const { return tieKey_; }
    LayerBadge* badge() const { return badge_; }

    // Reads the row's values again and changes only what differs.
    void refresh();

    // The frame behind a row, drawn by the list that holds it.
    static void paintFrame(QPainter& p, const QRectF& rect, bool selected, bool onAir, const QWidget* w);

signals:
    // A click on the row outside its picker and keys.
    void selectRequested(const LayerRef& layer);
    // The look of the frame changed (selection or on air).
    void frameChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<MixerFace> m_;
    LayerRef layer_;
    int number_;
    bool selected_;
    bool onAir_ = false;
    bool tie_ = false;
    QString type_;
    bool typeRead_ = false;
    std::optional<Param> fill_;
    LayerBadge* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* source_ = nullptr;
    SourcePicker* picker_ = nullptr;
    PanelButton* onAirKey_ = nullptr;
    PanelButton* tieKey_ = nullptr;
};

// The program background under all layers; it cannot be selected.
class BaseLayerRow : public QWidget {
    Q_OBJECT
public:
    explicit BaseLayerRow(MixerFace& m, QWidget* parent = nullptr);
    QLabel* sourceLabel() const { return source_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MixerFace> m_;
    QLabel* source_ = nullptr;
};

// The settings of one layer: for a key its type and the groups of that type,
// for a DSK the DSK groups, all at the layer's index.
class LayerDetail : public QWidget {
    Q_OBJECT
public:
    LayerDetail(MixerFace& m, const LayerRef& layer, QWidget* parent = nullptr);
    const LayerRef& layer() const { return layer_; }
    GroupsView* groups() const { return groups_; }
    NamePicker* typePicker() const { return type_; }
    Card* typeCard() const { return card_; }

private:
    void replaceGroups();

    MixerFace& m_;
    LayerRef layer_;
    Card* card_ = nullptr;
    NamePicker* type_ = nullptr;
    GroupsView* groups_ = nullptr;
    const void* table_ = nullptr;
};

// The overview: the program picture with the marks of the layers over it and
// the stack of tilted slabs.
class LayerGraphic : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF pictureSize{260, 146};
    static constexpr QSizeF stackSize{190, 150};
    static constexpr int gap = 22;
    // Tall enough that the tilted slab (about 16 px on the screen) holds its
    // upright label whole; they overlap so that the stack keeps its pitch of
    // 18 px and seven slabs stay inside the overview's 150 px.
    static constexpr int slabHeight = 30;
    static constexpr int slabSpacing = -12;
    static constexpr double tilt = 58;          // degrees about the x axis
    static constexpr double perspective = 0.4;  // of the slab's larger side
    static constexpr int labelSize = 11;        // a slab's label, upright

    explicit LayerGraphic(MixerFace& m, QWidget* parent = nullptr);
    const QList<LayerRules::Slab>& slabs() const { return slabs_; }
    const QList<LayerRules::Mark>& marks() const { return marks_; }
    QString pictureTitle() const { return title_; }
    // Reads again; repaints only when something shown changed.
    void refresh();
    // Each slab's rectangle before it is tilted, top to bottom, in this
    // widget's coordinates (the tilt keeps its middle). Narrower than the
    // stack's area by what the tilted near edge and the shadow add on each
    // side, so the slabs as drawn stay inside it.
    QList<QRectF> slabBoxes() const;

    // The projective transform that tilts a slab of `rect` about its
    // horizontal centre line.
    static QTransform slabTransform(const QRectF& rect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPicture(QPainter& p, const QRectF& r) const;
    void paintStack(QPainter& p, const QRectF& r) const;
    QList<QRectF> slabBoxes(const QRectF& stack) const;
    // One slab, tilted, on a transparent image `slabBleed` wider on each side.
    const QPixmap& slabImage(const LayerRules::Slab& slab, double width, Appearance a, qreal dpr) const;
    static constexpr double slabBleed = 4;  // the near edge comes out wider

    QPointer<MixerFace> m_;
    QList<LayerRules::Slab> slabs_;
    QList<LayerRules::Mark> marks_;
    QString title_;
    mutable QHash<QString, QPixmap> slabCache_;
};

// "Ebenen"
class LayersPage : public Page {
    Q_OBJECT
public:
    explicit LayersPage(const AppStores& stores, QWidget* parent = nullptr);

    const std::optional<LayerRef>& selected() const { return selected_; }
    std::optional<LayerRef> effective() const;
    const QList<LayerRef>& stack() const { return stack_; }
    QList<LayerRow*> rows() const { return rows_; }
    BaseLayerRow* baseRow() const { return base_; }
    LayerDetail* detail() const { return detail_; }
    LayerGraphic* graphic() const { return graphic_; }
    void select(const LayerRef& layer);

private:
    void refreshStack();
    void buildRows();
    void refreshDetail();

    MixerFace& m_;
    std::optional<LayerRef> selected_;
    QList<LayerRef> stack_;
    QList<LayerRow*> rows_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    BaseLayerRow* base_ = nullptr;
    QWidget* divider_ = nullptr;
    LayerDetail* detail_ = nullptr;
    LayerGraphic* graphic_ = nullptr;
};
