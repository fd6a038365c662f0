/*
 * Shows one scene as a card: header, scene table and, when editable, a bottom row for the
 * transition and for firing. editable_ is set at construction and decides which header is built,
 * so code shared by both kinds tests the widgets for null. An edit copies scene_, changes one
 * field and hands the copy to store_->update(); scene_ itself changes only in setScene(), which
 * pushes the new values into the widgets. The live mark follows the store's active scene, and the
 * fire button follows the mixer's link.
 */
#include "show/SceneCard.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "show/ClampedText.h"
#include "show/NameField.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/SceneTable.h"
#include "show/SegmentedPicker.h"
#include "show/ShowStore.h"
#include "show/TileDrag.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

QFont nameFont() {
    QFont f;
    f.setPixelSize(20);
    f.setBold(true);
    return f;
}

// The scene's symbol as the read-only header shows it: 20 points, primary colour.
class SymbolView : public QWidget {
public:
    explicit SymbolView(QWidget* parent) : QWidget(parent) {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setSymbol(const QString& symbol) {
        if (symbol_ == symbol) return;
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ScenePaint::symbol(p, QRectF(2, 2, 20, 20), symbol_, Theme::primaryText(Theme::appearanceOf(this)));
    }

private:
    QString symbol_;
};

}  // namespace

// ---------------------------------------------------------------- SceneCardHeader

SceneCardHeader::SceneCardHeader(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SceneCardHeader::setNumber(int number) {
    if (number_ == number) return;
    number_ = number;
    update();
}

void SceneCardHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ScenePaint::paintPanel(p, QRectF(rect()));
    // Centred in the height; buildHeader() leaves badgeSide of empty room at the left of the row
    // for it.
    const QRectF badge(inset, (height() - badgeSide) / 2.0, badgeSide, badgeSide);
    ScenePaint::paintBadge(p, badge, number_, 14, Theme::primaryText(Theme::appearanceOf(this)));
}

// Only a left press on a clickable header is taken as the start of a click. Clearing pressed_
// otherwise keeps a leftover press from counting at the next release.
void SceneCardHeader::mousePressEvent(QMouseEvent* event) {
    if (!clickable_ || event->button() != Qt::LeftButton) {
        pressed_ = false;
        return QWidget::mousePressEvent(event);  // to the card: it may start a drag
    }
    pressed_ = true;
    event->accept();
}

void SceneCardHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    event->accept();
    // Releasing outside the header cancels the click.
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------- SceneCard

SceneCard::SceneCard(MixerFace* mixer, ShowStore* store, bool editable, QWidget* parent)
    : QWidget(parent), mixer_(mixer), store_(store), editable_(editable) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);

    buildHeader();
    column->addWidget(header_);

    table_ = new SceneTable(mixer, store, this);
    column->addWidget(table_);

    if (editable_) {
        auto* bottom = new QHBoxLayout;
        bottom->setContentsMargins(0, 0, 0, 0);
        mixPicker_ = new SegmentedPicker({L10n::tr("Schnitt"), L10n::tr("Blende")}, this);
        mixPicker_->setMaximumWidth(160);
        connect(mixPicker_, &SegmentedPicker::picked, this, [this](int index) {
            if (!store_) return;
            ShowScene s = scene_;
            // Segment 0 is "Schnitt", segment 1 "Blende"; setScene() uses the same order to select
            // one.
            s.mix = index == 1;
            store_->update(s);
        });
        fire_ = new QPushButton(L10n::tr("Jetzt schalten"), this);
        connect(fire_, &QPushButton::clicked, this, [this] {
            if (store_ && mixer_) store_->fire(scene_, *mixer_);
        });
        bottom->addWidget(mixPicker_, 1, Qt::AlignVCenter);
        bottom->addStretch(0);
        bottom->addWidget(fire_, 0, Qt::AlignVCenter);
        column->addLayout(bottom);
    }

    blink_ = new LiveBlink(this);
    blink_->setBand(10);  // the 4-point live border round its corners
    drag_ = new TileDrag(this, store);

    // The active scene can change without this card's scene changing, so the live mark has a
    // signal of its own.
    if (store_) connect(store_, &ShowStore::activeIDChanged, this, &SceneCard::refreshLive);
    if (mixer_) connect(mixer_, &MixerFace::linkChanged, this, &SceneCard::refreshLink);
    refreshLink();
}

void SceneCard::buildHeader() {
    header_ = new SceneCardHeader(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(SceneCardHeader::inset, SceneCardHeader::inset, SceneCardHeader::inset,
                            SceneCardHeader::inset);
    row->setSpacing(SceneCardHeader::spacing);
    row->addSpacing(SceneCardHeader::badgeSide);  // the badge is painted by the header

    if (editable_) {
        symbolMenu_ = new SceneMenuButton(header_);
        // The entries copy scene_ when they are triggered, not when the menu is built. update()
        // gets a whole scene, so an earlier copy would undo a change made while the menu was open.
        symbolMenu_->setBuilder([this](QMenu& menu) {
            for (const QString& symbol : ShowStyle::symbols()) {
                QAction* a = menu.addAction(Symbols::icon(symbol, Theme::primaryText(Theme::appearanceOf(this))),
                                            QString(), this, [this, symbol] {
                                                if (!store_) return;
                                                ShowScene s = scene_;
                                                s.symbol = symbol;
                                                store_->update(s);
                                            });
                // The entries have an icon but no text; the tooltip names the symbol and the data
                // identifies it.
                a->setToolTip(symbol);
                a->setData(symbol);
            }
        });
        row->addWidget(symbolMenu_, 0, Qt::AlignVCenter);

        nameField_ = new NameField(2, header_);
        nameField_->setFont(nameFont());
        nameField_->setPlaceholderText(L10n::tr("Name"));
        connect(nameField_, &NameField::edited, this, [this](const QString& text) {
            if (!store_) return;
            ShowScene s = scene_;
            s.name = text;
            store_->update(s);
        });
        row->addWidget(nameField_, 1, Qt::AlignVCenter);

        colorMenu_ = new SceneMenuButton(header_);
        colorMenu_->setBuilder([this](QMenu& menu) {
            for (int i = 0; i < int(ShowStyle::colors.size()); ++i) {
                QPixmap dot(12, 12);
                dot.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the pixmap is copied into the icon.
                    QPainter p(&dot);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(ScenePaint::color(ShowStyle::colors[size_t(i)]));
                    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
                }
                QAction* a = menu.addAction(QIcon(dot), L10n::tr(ShowStyle::colorNames[size_t(i)]), this, [this, i] {
                    if (!store_) return;
                    ShowScene s = scene_;
                    s.color = i;
                    store_->update(s);
                });
                a->setData(i);
            }
        });
        row->addWidget(colorMenu_, 0, Qt::AlignVCenter);

        more_ = new SymbolButton(QStringLiteral("ellipsis"), SymbolButton::Look::plain, header_);
        more_->setAccessibleName(QStringLiteral("…"));
        // A new menu is built for each click and deletes itself when it closes.
        connect(more_, &QAbstractButton::clicked, this, [this] { popup(buildMoreMenu(), more_); });
        row->addWidget(more_, 0, Qt::AlignVCenter);
    } else {
        auto* symbol = new SymbolView(header_);
        // SymbolView is local to this file and the card keeps no pointer to it; setScene() finds
        // it again by this name.
        symbol->setObjectName(QStringLiteral("symbol"));
        row->addWidget(symbol, 0, Qt::AlignVCenter);

        nameText_ = new ClampedText(2, Qt::AlignLeft | Qt::AlignVCenter, header_);
        nameText_->setFont(nameFont());
        // Presses on the name count as presses on the header, which fires the scene.
        nameText_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(nameText_, 1, Qt::AlignVCenter);

        live_ = ScenePaint::liveCapsule(header_);
        live_->hide();
        row->addWidget(live_, 0, Qt::AlignVCenter);

        edit_ = new SymbolButton(QStringLiteral("pencil.circle"), SymbolButton::Look::plain, header_);
        edit_->setAccessibleName(L10n::tr("Name, Farbe, Symbol …"));
        edit_->setToolTip(L10n::tr("Name, Farbe, Symbol …"));
        connect(edit_, &QAbstractButton::clicked, this, &SceneCard::requestEdit);
        row->addWidget(edit_, 0, Qt::AlignVCenter);

        // A read-only card fires by a click on its header; an editable one has a button instead.
        header_->setClickable(true);
        connect(header_, &SceneCardHeader::clicked, this, &SceneCard::clickHeader);
    }
}

void SceneCard::setScene(const ShowScene& scene, int number) {
    // Worked out before scene_ is overwritten. The card itself paints only the fill and the
    // border, so a new name or symbol needs no repaint of it.
    const bool restyle = scene.color != scene_.color || scene.id != scene_.id;
    // isLive(), refreshName() and the edit handlers read scene_, so it is set before any of them
    // can run.
    scene_ = scene;
    number_ = number;
    header_->setNumber(number);
    drag_->setScene(scene.id);
    setAccessibleName(QString::number(number) + u' ' + scene.name);
    if (editable_) {
        symbolMenu_->showSymbol(scene.symbol, 18, 30);
        refreshName();
        colorMenu_->showDot(ScenePaint::base(scene.color), 18);
        mixPicker_->setCurrent(scene.mix ? 1 : 0);
    } else {
        // The cast holds because buildHeader() gives this name to a SymbolView; another widget
        // with the same name under the header would break it.
        if (auto* symbol = header_->findChild<QWidget*>(QStringLiteral("symbol")))
            static_cast<SymbolView*>(symbol)->setSymbol(scene.symbol);
        nameText_->setText(scene.name);
    }
    table_->setScene(scene);
    refreshLive();
    if (restyle) update();
}

void SceneCard::refreshName() {
    // Only when the stored name differs from what the field shows: a keystroke
    // comes back as the same text and leaves the field (and its cursor) alone.
    nameField_->setText(scene_.name);
}

void SceneCard::setArrange(bool on) {
    if (arrange_ == on) return;
    arrange_ = on;
    drag_->setArrange(on);
    // While arranging, presses have to reach the card for a drag, so a read-only header stops
    // taking clicks; an editable one is not clickable in either mode.
    header_->setClickable(!editable_ && !on);
    setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

// activeID() may hold nothing, so it is tested before it is read.
bool SceneCard::isLive() const { return store_ && store_->activeID() && *store_->activeID() == scene_.id; }

void SceneCard::refreshLive() {
    const bool live = isLive();
    // isVisibleTo(this) tells whether the capsule would show once the card does. isVisible() would
    // be false on a card not yet shown, and a live scene would look like a change each time.
    if (live_ && live_->isVisibleTo(this) != live) {
        live_->setVisible(live);  // the editable header has no "LIVE"
        // The name has less room beside "LIVE": the card asks for its new height.
        if (nameText_) nameText_->updateGeometry();
        updateGeometry();
    }
    // Separate from the test above, since an editable card has no capsule but still shows the live
    // border.
    if (blink_->live() != live) {
        blink_->setLive(live);
        update();
    }
}

void SceneCard::refreshLink() {
    if (fire_) fire_->setEnabled(mixer_ && mixer_->link().kind() == LinkState::Kind::connected);
}

void SceneCard::clickHeader() {
    // In arrange mode a click must not fire a scene on the mixer.
    if (editable_ || arrange_ || !store_ || !mixer_) return;
    store_->fire(scene_, *mixer_);
}

void SceneCard::requestEdit() {
    if (store_) store_->setEditing(scene_.id);
}

QMenu* SceneCard::buildMoreMenu() {
    // The card is the parent, so a menu that is built but never shown is deleted with the card at
    // the latest.
    auto* menu = new QMenu(this);
    menu->addAction(L10n::tr("Nach vorne"), this, [this] {
        if (store_) store_->move(scene_, -1);
    });
    menu->addAction(L10n::tr("Nach hinten"), this, [this] {
        if (store_) store_->move(scene_, +1);
    });
    menu->addAction(L10n::tr("Duplizieren"), this, [this] {
        if (store_) store_->duplicate(scene_);
    });
    menu->addSeparator();
    // Deletes at once, without a question; there is no undo.
    QAction* remove = menu->addAction(L10n::tr("Löschen"), this, [this] {
        if (store_) store_->remove(scene_);
    });
    remove->setObjectName(QStringLiteral("destructive"));
    return menu;
}

// Null on a read-only card, which has neither menu.
QMenu* SceneCard::buildSymbolMenu() { return symbolMenu_ ? symbolMenu_->buildMenu() : nullptr; }
QMenu* SceneCard::buildColorMenu() { return colorMenu_ ? colorMenu_->buildMenu() : nullptr; }

QMenu* SceneCard::buildContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(L10n::tr("Name, Farbe, Symbol …"), this, &SceneCard::requestEdit);
    return menu;
}

void SceneCard::popup(QMenu* menu, QWidget* below) {
    // popup() returns at once while the menu stays open, so the menu can't be deleted after the
    // call; it deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(below->mapToGlobal(QPoint(0, below->height())));
}

void SceneCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    // Accepted, so that the event does not go on to the parent widget.
    event->accept();
}

void SceneCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Fill first, border over it. The border depends on live state, colour and arrange mode, which
    // is why refreshLive(), setScene() and setArrange() call update() when one of these changes.
    ScenePaint::paintFill(p, r, scene_.color, fillAlpha);
    ScenePaint::paintBorder(p, r, SceneLook::border(isLive(), SceneLook::baseColor(scene_.color), arrange_),
                            blink_->opacity());
}
