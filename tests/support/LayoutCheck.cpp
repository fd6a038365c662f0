/*
 * Measures a laid-out widget tree for faults a user would see: cut text, small targets, overlaps,
 * content out of view, German left in other languages, entries that read the same. check() hands
 * one root to a Walker, which goes down through the shown children and collects a line per fault,
 * named by describe(). shoot() drives this: for each language it builds the view anew in a host of
 * fixed size, lets the layout settle, then checks and photographs it in each appearance and merges
 * equal findings. Geometry is read as it stands, so a tree must be shown and settled before
 * check().
 */
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/Settings.h"
#include "show/SegmentedPicker.h"
#include "widgets/Buttons.h"
#include "widgets/Segments.h"
#include "widgets/TargetSpinBox.h"
#include "widgets/Theme.h"

namespace layoutcheck {

// Drops each '&' that has a character after it and keeps that character unread, so a doubled '&'
// leaves one: "&Save && Quit" becomes "Save & Quit". A single '&' at the very end stays.
QString withoutMnemonicText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

namespace {

QString rectText(const QRect& r) {
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget's rectangle in root's coordinates, so that findings from different depths can be
// compared. root must be w itself or one of its ancestors, as mapTo() demands.
QRect inRoot(const QWidget* w, const QWidget* root) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }

// The text a widget shows, for naming it; empty for widgets without one.
QString shownText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    // An empty field shows its placeholder, so that names it in findings and is what
    // checkLanguage() reads.
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

QString withoutMnemonic(const QString& text) { return withoutMnemonicText(text); }

// The room a plain text needs in `font`: its widest line (wrapped at `width`,
// a word wider than that stands out) and its lines at the font's own line
// height (a fallback font's taller line box adds no ink).
QSize plainTextNeeds(const QString& text, const QFont& font, bool wrap, int width) {
    QString laid = text;
    // QTextLayout does not break a line at '\n'; it needs the Unicode line separator, or a text of
    // two lines would be measured as one long one.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Without wrapping, the line gets a width far beyond any label, so only the separators end
        // it. With wrapping, WordWrap breaks between words only, and naturalTextWidth() of a
        // single long word may exceed the width given.
        line.setLineWidth(wrap ? width : 1 << 20);
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    const QFontMetrics fm(font);
    // The leading between lines counts, the one after the last does not: three lines of height 16
    // and spacing 18 need 2 × 18 + 16 = 52. The width is rounded up, since a fraction of a pixel
    // too little already cuts.
    return QSize(int(std::ceil(widest)), lines == 0 ? 0 : (lines - 1) * fm.lineSpacing() + fm.height());
}

// The menus a widget keeps to show: a button's menu and the actions' menus
// of a tool button.
QList<const QMenu*> keptMenus(const QWidget* w) {
    QList<const QMenu*> menus;
    if (auto* push = qobject_cast<const QPushButton*>(w); push && push->menu()) menus << push->menu();
    if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->menu()) menus << tool->menu();
    return menus;
}

}  // namespace

// Lists the entries in menu order; with `deep`, those of a submenu follow directly after the entry
// that opens it. A hidden entry takes its submenu out with it.
QStringList menuTexts(const QMenu* menu, bool deep) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        // A section's title is shown among the entries; a plain line is not.
        if (!a->isVisible() || (a->isSeparator() && a->text().isEmpty())) continue;
        out << withoutMnemonicText(a->text());
        if (deep && a->menu()) out << menuTexts(a->menu(), true);
    }
    return out;
}

// Gives each repeated text once, however often it occurs, in the order in which the repeats turn
// up. Mnemonics and spacing are evened out first: "Auf", "Zu", "&Auf", "Auf" gives just "Auf".
// Empty items are not compared.
QStringList menuTwins(const QStringList& items) {
    QStringList twins;
    QSet<QString> seen;
    for (const QString& raw : items) {
        const QString item = withoutMnemonicText(raw).simplified();
        if (item.isEmpty()) continue;
        if (seen.contains(item) && !twins.contains(item)) twins << item;
        seen.insert(item);
    }
    return twins;
}

// Compares each menu level by itself, so an entry may read like one in a submenu. The twins of the
// visible submenus are added to those of this level, without listing a text again.
QStringList menuTwins(const QMenu* menu) {
    QStringList twins = menuTwins(menuTexts(menu, false));
    for (const QAction* a : menu->actions())
        if (a->menu() && a->isVisible())
            for (const QString& t : menuTwins(a->menu()))
                if (!twins.contains(t)) twins << t;
    return twins;
}

namespace {

// State of one check() call: root and options are borrowed from the caller and must outlive it,
// and findings grows in the order of the walk.
struct Walker {
    const QWidget* root;
    const Options& options;
    QStringList findings;

    bool skipped(const QWidget* w) const { return options.skip.contains(w); }
    // A child that is a window (a dialog, a menu) has a place of its own on the screen, so its
    // geometry says nothing about this parent. Since walk() goes down through shown children only,
    // a widget left out here takes its whole subtree with it.
    bool shown(const QWidget* w) const { return !w->isHidden() && !w->isWindow() && !skipped(w); }

    // A painted decoration (a glow, a fade, a shadow): takes no click, shows
    // no text, holds nothing; it may reach beyond its parent.
    static bool decoration(const QWidget* w) {
        if (!w->testAttribute(Qt::WA_TransparentForMouseEvents) || !shownText(w).isEmpty()) return false;
        // Only child widgets rule a decoration out; other child objects, such as an animation or
        // an effect, do not.
        for (QObject* o : w->children())
            if (o->isWidgetType()) return false;
        return true;
    }

    void add(const QWidget* w, const QString& what) { findings.append(describe(w, root) + u' ' + what); }

    // ---- text

    void checkText(const QWidget* w) {
        // A widget without the property yields an invalid QVariant, which reads as false, so it is
        // checked. A widget with no width or height shows nothing that could be cut.
        if (options.mayCut.contains(w) || w->property("elidesOnPurpose").toBool() || w->width() <= 0 ||
            w->height() <= 0)
            return;
        if (auto* l = qobject_cast<const QLabel*>(w)) return checkLabel(l);
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) return checkButton(b);
        if (auto* e = qobject_cast<const QLineEdit*>(w)) return checkLineEdit(e);
        if (auto* c = qobject_cast<const QComboBox*>(w)) return checkCombo(c);
        if (auto* p = qobject_cast<const SegmentedPicker*>(w)) return checkPicker(p);
    }

    void checkPicker(const SegmentedPicker* p) {
        const QStringList titles = p->titles();
        if (titles.isEmpty()) return;
        // Each title elided to its segment's width less 6.
        const int room = int((p->width() - 1.0) / titles.size()) - 6;
        const QFontMetrics fm = p->fontMetrics();
        for (const QString& t : titles)
            if (fm.horizontalAdvance(t) > room)
                add(p, QStringLiteral("cut: segment \"%1\" needs %2 px, it has %3")
                           .arg(t)
                           .arg(fm.horizontalAdvance(t))
                           .arg(room));
    }

    void checkLabel(const QLabel* l) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return;
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        // The indent takes room only at an edge the text is aligned to, so text centred both ways
        // loses none. The margin, in contrast, was taken off all four sides above.
        if (l->indent() > 0) {
            const Qt::Alignment a = l->alignment();
            if (a & Qt::AlignLeft || a & Qt::AlignRight) room.setWidth(room.width() - l->indent());
            if (a & Qt::AlignTop || a & Qt::AlignBottom) room.setHeight(room.height() - l->indent());
        }
        // Plain and rich text are measured by different engines. For AutoText,
        // Qt::mightBeRichText() decides, so that tags are not measured as visible characters.
        const bool rich = l->textFormat() == Qt::RichText || l->textFormat() == Qt::MarkdownText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        QSize need;
        if (rich) {
            QTextDocument doc;
            // A QTextDocument has a margin of its own by default. It would count as needed room
            // here, although the label's margins are already taken off `room`.
            doc.setDocumentMargin(0);
            doc.setDefaultFont(l->font());
            if (l->textFormat() == Qt::MarkdownText)
                doc.setMarkdown(l->text());
            else
                doc.setHtml(l->text());
            if (l->wordWrap()) doc.setTextWidth(room.width());
            // Wrapped, a word wider than the label stands out of it: the ideal width.
            need = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
        } else {
            // A label treats '&' as a mnemonic only when it has a buddy; without one the character
            // is drawn and needs its width.
            need = plainTextNeeds(l->buddy() ? withoutMnemonic(l->text()) : l->text(), l->font(), l->wordWrap(),
                                  room.width());
        }
        // Either direction alone is enough. A wrapped label of 120×16 whose text falls into two
        // lines of height 16 and spacing 18 fits in width but needs 18 + 16 = 34 in height, so it
        // is reported.
        if (need.width() > room.width() || need.height() > room.height())
            add(l, QStringLiteral("cut: its text needs %1×%2, it has %3×%4%5")
                       .arg(need.width())
                       .arg(need.height())
                       .arg(room.width())
                       .arg(room.height())
                       .arg(l->wordWrap() ? QStringLiteral(" (word-wrapped)") : QString()));
    }

    // For widgets with a single line of text. An exact fit passes; a room that came out negative,
    // because the widget is narrower than its edges, is reported like any other shortage.
    void needRoom(const QWidget* w, int need, int room, int needHeight, int roomHeight) {
        if (need > room || needHeight > roomHeight)
            add(w, QStringLiteral("cut: its text needs %1×%2, it has %3×%4")
                       .arg(need)
                       .arg(needHeight)
                       .arg(room)
                       .arg(roomHeight));
    }

    // Finds how much room each kind of button leaves its text. The kit's buttons are asked for
    // first: qobject_cast also matches derived classes, so one derived from a Qt type would
    // otherwise be measured by the style's rectangle for that type.
    void checkButton(const QAbstractButton* b) {
        const QString text = withoutMnemonic(b->text());
        if (text.isEmpty()) return checkPainted(b);
        const QFontMetrics fm = b->fontMetrics();
        const int advance = fm.horizontalAdvance(text);
        if (qobject_cast<const SegmentButton*>(b)) {
            // Drawn across the whole button, elided to its width less 6.
            return needRoom(b, advance, b->width() - 6, fm.height(), b->height());
        }
        if (auto* row = qobject_cast<const RowButton*>(b)) {
            const RowButton::Metrics& m = row->metrics();
            // The text runs from behind the symbol to before the detail, if there is one. With a
            // width of 300, padding 12, symbol 20, gap 8, a detail of 40 and a detail gap of 10:
            // right is 300 − 12 − 50 = 238, left is 40, which leaves 198.
            int right = b->width() - m.padding;
            if (!row->detail().isEmpty()) right -= fm.horizontalAdvance(row->detail()) + m.detailGap;
            const int left = m.padding + m.symbolSize + m.gap;
            return needRoom(b, advance, right - left, fm.height(), b->height());
        }
        if (qobject_cast<const ProminentButton*>(b)) {
            // Centred on the fill inside a 1.5 px edge.
            return needRoom(b, advance, b->width() - 4, fm.height(), b->height() - 2);
        }
        // initStyleOption() is protected in Qt's buttons, so the option is filled from public
        // getters. The style works out its rectangles from these fields; one left out can give a
        // room the button does not have.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        // The icon stands on the same line as the text, so its width and a gap of 4 px are added
        // to what the text needs.
        const int iconRoom = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
            const bool check = qobject_cast<const QCheckBox*>(b);
            const QRect r = b->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
            return needRoom(b, advance + iconRoom, r.width(), fm.height(), r.height());
        }
        if (auto* push = qobject_cast<const QPushButton*>(b)) {
            // The features must be set before the style is asked for the contents, because they
            // can change the rectangle it returns.
            if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
            if (push->menu()) opt.features |= QStyleOptionButton::HasMenu;
            QRect r = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            // The menu arrow is drawn within the contents, so its width is lost to the text.
            if (push->menu()) r.setWidth(r.width() - b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b));
            return needRoom(b, advance + iconRoom, r.width(), fm.height(), r.height());
        }
        if (auto* tool = qobject_cast<const QToolButton*>(b)) {
            // An icon-only button keeps its text for tooltips and the like but does not draw it,
            // so nothing can be cut. In the other styles the icon takes width from the text only
            // when it stands beside it.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
            const int beside = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? iconRoom : 0;
            return needRoom(b, advance + beside, b->width() - 6, fm.height(), b->height() - 2);
        }
        // A painted button of its own: the room it asks for at least.
        checkPainted(b);
    }

    // A button that paints itself: never smaller than it asks to be at least.
    void checkPainted(const QAbstractButton* b) {
        // Buttons of these types get here only when they have no text. There is nothing to cut
        // then, and checkTarget() judges their size.
        if (qobject_cast<const QPushButton*>(b) || qobject_cast<const QCheckBox*>(b) ||
            qobject_cast<const QRadioButton*>(b) || qobject_cast<const QToolButton*>(b))
            return;
        // A least size set on the button itself (keys allowed to narrow in a
        // tight row) stands instead of the one it asks for, as in a layout.
        QSize least = b->minimumSizeHint();
        // Each direction is replaced on its own: with a hint of 80×32 and a minimum width of 40
        // set, the least size is 40×32, so a button of 60×32 passes. If neither a hint nor a
        // minimum exists, the size stays invalid and nothing is compared.
        if (b->minimumWidth() > 0) least.setWidth(b->minimumWidth());
        if (b->minimumHeight() > 0) least.setHeight(b->minimumHeight());
        if (least.isValid() && (b->width() < least.width() || b->height() < least.height()))
            add(b,
                QStringLiteral("squeezed below the %1×%2 it asks for at least").arg(least.width()).arg(least.height()));
    }

    void checkLineEdit(const QLineEdit* e) {
        // Typed text scrolls with the cursor and may be longer than the field. A placeholder
        // cannot be scrolled, so it is the one text that has to fit.
        if (!e->text().isEmpty() || e->placeholderText().isEmpty()) return;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        r = r.marginsRemoved(e->textMargins());
        // The line edit keeps 2 px on either side of its text, and room for
        // a glyph that reaches left of its origin.
        const QFontMetrics fm = e->fontMetrics();
        // minLeftBearing() is negative when a glyph reaches left. At −2, contents of 120 px leave
        // 120 − 4 − 2 = 114 for the placeholder; a positive bearing gives nothing back.
        const int bearing = std::max(0, -fm.minLeftBearing());
        needRoom(e, fm.horizontalAdvance(e->placeholderText()), r.width() - 4 - bearing, fm.height(), r.height());
    }

    void checkCombo(const QComboBox* c) {
        const QString text = c->currentText();
        // An editable combo box shows its text in a line edit of its own, a child widget that the
        // walk reaches separately. Otherwise only the current item is measured, not the ones in
        // the list.
        if (text.isEmpty() || c->isEditable()) return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        opt.currentText = text;
        opt.currentIcon = c->itemIcon(c->currentIndex());
        opt.iconSize = c->iconSize();
        // The edit field is what remains of the box once the style has taken off the frame and the
        // arrow.
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const int iconRoom = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4;
        const QFontMetrics fm = c->fontMetrics();
        // Drawn 1 px in from either side of the field.
        needRoom(c, fm.horizontalAdvance(text) + iconRoom, r.width() - 2, fm.height(), r.height());
    }

    // ---- language

    // A German source text shown in another language although the tables
    // translate it: set as written instead of through L10n::tr, or before
    // the language was known. Checked for what a widget shows, the items of
    // a combo box and the entries of a menu the widget keeps.
    void checkLanguage(const QWidget* w) {
        const Lang lang = L10n::current();
        // German is the language the texts are written in, so nothing can be left untranslated
        // there.
        if (lang == Lang::de) return;
        auto german = [&](const QString& shown, const QString& where) {
            const QString text = withoutMnemonic(shown);
            if (text.isEmpty()) return;
            // The shown text is looked up as if it were a German source text. Getting it back
            // unchanged counts as correct, so a word spelled alike in both languages passes, as
            // does a text the tables do not know.
            const QString there = L10n::tr(lang, text);
            if (there != text)
                add(w, QStringLiteral("shows the German text%1 \"%2\" in %3, where it reads \"%4\"")
                           .arg(where, text, LangInfo::code(lang), there));
        };
        german(shownText(w), QString());
        if (auto* c = qobject_cast<const QComboBox*>(w)) {
            // The current item was already checked as the shown text above; taking it again would
            // report it twice.
            for (int i = 0; i < c->count(); ++i)
                if (i != c->currentIndex()) german(c->itemText(i), QStringLiteral(" in its list"));
        }
        for (const QMenu* menu : keptMenus(w))
            for (const QString& entry : menuTexts(menu)) german(entry, QStringLiteral(" in its menu"));
    }

    // ---- menus

    // Two entries of one list that read the same: the operator cannot tell
    // them apart (a translation that gives two German texts one word).
    void checkTwins(const QWidget* w) {
        // Each list is compared by itself: an item of one may read like an entry of another
        // without being reported.
        QList<QStringList> lists;
        if (auto* c = qobject_cast<const QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
            lists << items;
        }
        for (const QMenu* menu : keptMenus(w)) lists << menuTexts(menu, false);
        for (const QStringList& items : lists)
            for (const QString& twin : menuTwins(items)) add(w, QStringLiteral("lists \"%1\" twice").arg(twin));
    }

    // ---- targets

    // What takes a click is at least 24 × 24 (an invisible margin counts).
    void checkTarget(const QWidget* w) {
        // A disabled widget or one that lets the mouse through takes no click, so its size does
        // not matter. A widget listed in mayCut is let off here as well as in checkText().
        if (!w->isEnabled() || w->testAttribute(Qt::WA_TransparentForMouseEvents) || options.mayCut.contains(w)) return;
        // One short side is enough: 80×20 is too small, however wide it is.
        const auto small = [](QSize s) { return s.width() < minimumTarget || s.height() < minimumTarget; };
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)) {
            // A check box, radio button or switch with a text is hit across
            // its text: the platform's own box height is the standard there.
            auto* b = qobject_cast<const QAbstractButton*>(w);
            // The third case takes in each checkable button that is not a QPushButton. A checkable
            // QPushButton must reach the full size even with a text, and so must a box without
            // one. The width is still required, because only the height is left to the platform.
            const bool labelled = b &&
                                  (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
                                   (b->isCheckable() && !qobject_cast<const QPushButton*>(w))) &&
                                  !b->text().isEmpty() && w->width() >= minimumTarget;
            if (labelled) return;
            if (small(w->size()))
                add(w, QStringLiteral("is a target of %1×%2, smaller than %3×%3")
                           .arg(w->width())
                           .arg(w->height())
                           .arg(minimumTarget));
            return;
        }
        if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
            // Without arrows there is nothing small to hit; the field itself is not measured.
            if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons) return;
            QStyleOptionSpinBox opt;
            opt.initFrom(spin);
            opt.buttonSymbols = spin->buttonSymbols();
            opt.frame = spin->hasFrame();
            opt.subControls =
                QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            for (const auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, part, spin);
                // The kit's spin box takes presses beyond the arrows it draws.
                if (auto* wide = qobject_cast<const TargetSpinBox*>(spin))
                    r = part == QStyle::SC_SpinBoxUp ? wide->upTarget() : wide->downTarget();
                if (small(r.size())) {
                    add(w, QStringLiteral("has arrows of %1×%2, smaller than %3×%3")
                               .arg(r.width())
                               .arg(r.height())
                               .arg(minimumTarget));
                    // One finding per spin box is enough, even when both arrows are too small.
                    return;
                }
            }
        }
    }

    // ---- place

    // Whether `layout`, or a layout nested in it, places `w`; `owner` is the
    // layout that holds it.
    static bool places(const QLayout* layout, const QWidget* w, const QLayout** owner) {
        // Searches depth first and writes *owner only on success, so the caller's null stays when
        // no layout holds w. The owner is the innermost layout, not the one the search began with;
        // checkOverlaps() compares owners and relies on that.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == w) {
                *owner = layout;
                return true;
            }
            if (item->layout() && places(item->layout(), w, owner)) return true;
        }
        return false;
    }

    // The grid cells w covers, as a rectangle counted in columns and rows instead of pixels. A
    // widget in row 1, column 0 that spans two columns gives (0,1 2×1), which intersects the
    // single cell (1,1 1×1). The widget must lie directly in this grid, or its index would be −1.
    static QRect cellOf(const QGridLayout* grid, const QWidget* w) {
        const int i = grid->indexOf(w);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        return QRect(column, row, columns, rows);
    }

    // Compares the children of one parent in pairs. Children that no layout places count as laid
    // over the others on purpose, unless handPlaced names the parent; then all of them are
    // compared, whether a layout places them or not.
    void checkOverlaps(const QWidget* parent, const QList<const QWidget*>& children) {
        const QLayout* layout = parent->layout();
        const bool byHand = options.handPlaced.contains(parent);
        if (!layout && !byHand) return;
        struct Placed {
            const QWidget* w;
            const QLayout* owner;
        };
        QList<Placed> placed;
        for (const QWidget* c : children) {
            const QLayout* owner = nullptr;
            if (c->width() <= 0 || c->height() <= 0) continue;
            if (!(layout && places(layout, c, &owner)) && !byHand) continue;
            // The pages of a stacked layout share one place by design. For a child placed by hand
            // the owner is null, the cast gives null too, and the child stays in the list.
            if (qobject_cast<const QStackedLayout*>(owner)) continue;
            placed.append({c, owner});
        }
        for (qsizetype i = 0; i < placed.size(); ++i) {
            // Starting behind i takes each pair once, so an overlap is reported under the earlier
            // child only.
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                const Placed& a = placed[i];
                const Placed& b = placed[j];
                // Cells can be compared only within the same grid. Widgets from different nested
                // layouts go straight to the pixel test.
                if (a.owner && a.owner == b.owner) {
                    if (auto* grid = qobject_cast<const QGridLayout*>(a.owner))
                        if (cellOf(grid, a.w).intersects(cellOf(grid, b.w))) continue;  // stacked in one cell
                }
                // Both rectangles are in the parent's coordinates even when the layouts differ,
                // because a nested layout is not a widget. (0,0 100×20) and (90,0 50×20) overlap
                // by 10×20; had the second begun at 100, they would only touch and pass.
                const QRect common = a.w->geometry().intersected(b.w->geometry());
                if (common.width() > 0 && common.height() > 0)
                    add(a.w, QStringLiteral("overlaps %1 by %2×%3")
                                 .arg(describe(b.w, root))
                                 .arg(common.width())
                                 .arg(common.height()));
            }
        }
    }

    // The controls under `content` that lie (partly) outside `view`, named.
    QStringList outside(const QWidget* content, const QWidget* view, Qt::Orientation o) {
        QStringList names;
        const QRect area = QRect(QPoint(0, 0), view->size());
        std::function<void(const QWidget*)> visit = [&](const QWidget* w) {
            for (QObject* o2 : w->children()) {
                auto* c = qobject_cast<const QWidget*>(o2);
                if (!c || !shown(c) || c->width() <= 0 || c->height() <= 0) continue;
                const QRect r(c->mapTo(view, QPoint(0, 0)), c->size());
                // right() and bottom() name the last pixel inside. In a view 200 wide, a control
                // at 150 with a width of 50 ends at 199 and passes; one pixel wider ends at 200
                // and is beyond.
                const bool beyond = o == Qt::Horizontal ? (r.left() < area.left() || r.right() > area.right())
                                                        : (r.top() < area.top() || r.bottom() > area.bottom());
                if (!beyond) continue;
                // A widget with a text, without children or able to take the focus is named
                // itself. Anything else is a mere container, and the search goes on inside it to
                // name what the user actually misses.
                if (!shownText(c).isEmpty() || c->children().isEmpty() || c->focusPolicy() != Qt::NoFocus)
                    names.append(describe(c, root));
                else
                    visit(c);
            }
        };
        visit(content);
        return names;
    }

    void checkScrollArea(const QAbstractScrollArea* area) {
        auto* scroll = qobject_cast<const QScrollArea*>(area);
        const QWidget* content = scroll ? scroll->widget() : nullptr;
        // Only a QScrollArea has a content widget whose size can be compared. Lists and text views
        // scroll on their own and end here.
        if (!content || content->isHidden()) return;
        const QWidget* view = area->viewport();
        struct Axis {
            Qt::Orientation o;
            int need, room;
            Qt::ScrollBarPolicy policy;
            const QScrollBar* bar;
        };
        const Axis axes[] = {
            {Qt::Horizontal, content->width(), view->width(), area->horizontalScrollBarPolicy(),
             area->horizontalScrollBar()},
            {Qt::Vertical, content->height(), view->height(), area->verticalScrollBarPolicy(),
             area->verticalScrollBar()},
        };
        for (const Axis& a : axes) {
            if (a.need <= a.room) continue;
            const bool horizontal = a.o == Qt::Horizontal;
            // isVisible() is true only while the whole window is shown. On a root that was never
            // shown, each bar would count as missing and content that scrolls properly would be
            // reported.
            const bool barShown = a.policy != Qt::ScrollBarAlwaysOff && a.bar && a.bar->isVisible();
            // A page is read top to bottom: sideways it never scrolls.
            const bool page = horizontal && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            // Overflow is fine with a visible bar, except sideways on a page. Only an area whose
            // vertical bar is switched off may scroll sideways. On a page, content of 640 in a
            // view of 600 is reported as 40 px wider, bar or not.
            if (barShown && !page) continue;
            add(area, QStringLiteral("%1: its content is %2 px %3 than its view (%4 px); cut: %5")
                          .arg(barShown ? QStringLiteral("scrolls sideways") : QStringLiteral("shows no scroll bar"))
                          .arg(a.need - a.room)
                          .arg(horizontal ? QStringLiteral("wider") : QStringLiteral("taller"))
                          .arg(a.room)
                          .arg(outside(content, view, a.o).join(QStringLiteral("; "))));
        }
    }

    // Judges the children of w, not w itself, which was judged one level up; for the root, check()
    // has to do that beforehand. All children are checked before the walk goes into any of them,
    // so the findings of a parent's level come before those further down.
    void walk(const QWidget* w) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (area) checkScrollArea(area);
        QList<const QWidget*> children;
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<const QWidget*>(o);
            if (c && shown(c)) children.append(c);
        }
        const QRect inside(QPoint(0, 0), w->size());
        for (const QWidget* c : children) {
            // A scroll area's content is checked against its view.
            auto* holder = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            // Content larger than its viewport is what scrolling is for, so being outside is no
            // fault here; checkScrollArea() judged it already.
            const bool content = holder && w == holder->viewport();
            // contains() includes the border, so a child that exactly fills its parent passes.
            if (!content && !decoration(c) && c->width() > 0 && c->height() > 0 && !inside.contains(c->geometry()))
                add(c, QStringLiteral("lies outside its parent %1").arg(describe(w, root)));
            checkText(c);
            checkTarget(c);
            checkLanguage(c);
            checkTwins(c);
        }
        checkOverlaps(w, children);
        for (const QWidget* c : children) walk(c);
    }
};

}  // namespace

// Gives a line such as: QPushButton#ok "Save" (10,20 80×24), with the place counted from root.
// shoot() merges findings whose whole text is equal, so a widget that moves or changes its text
// between two runs is listed separately for each.
QString describe(const QWidget* w, const QWidget* root) {
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += u'#' + w->objectName();
    // Only an unnamed object of the exact class QWidget gets this, with at most three child
    // classes, as in QWidget[QLabel,QPushButton]. Any other class name tells enough.
    if (w->metaObject() == &QWidget::staticMetaObject && w->objectName().isEmpty()) {
        // A plain container: named by what it holds.
        QStringList held;
        for (QObject* o : w->children())
            if (o->isWidgetType() && held.size() < 3) held.append(QString::fromLatin1(o->metaObject()->className()));
        if (!held.isEmpty()) out += QStringLiteral("[%1]").arg(held.join(u','));
    }
    QString text = shownText(w).simplified();
    if (!text.isEmpty()) {
        // 47 characters and the ellipsis make 48 again, the longest text that is left whole.
        if (text.size() > 48) text = text.left(47) + u'…';
        out += QStringLiteral(" \"%1\"").arg(text);
    }
    return out + u' ' + rectText(inRoot(w, root));
}

// The walk begins with the root's children, so its own text, language and entries are checked
// first. The root's place and its size as a target are not judged. An empty list means nothing was
// found.
QStringList check(const QWidget* root, const Options& options) {
    Walker walker{root, options, {}};
    walker.checkText(root);
    walker.checkLanguage(root);
    walker.checkTwins(root);
    walker.walk(root);
    return walker.findings;
}

QSize pageArea(int windowHeight) {
    // The window at 1000 wide gives a page what its menu bar, the top bar
    // (52) and the page list (210 and its 1 px edge) leave. The menu bar's one
    // menu is as high as its title's font makes it, and a Chinese title is
    // taller: the tallest of the checked languages counts.
    static const int menu = [] {
        int tallest = 0;
        for (const Lang lang : languages()) {
            // Each language gets a bar of its own; with all titles in one bar, the size hint would
            // no longer belong to a single title.
            QMenuBar bar;
            bar.addMenu(L10n::tr(lang, "Mischer"));
            tallest = std::max(tallest, bar.sizeHint().height());
        }
        return tallest;
    }();
    // With a window of 1000×700 and a menu bar 22 high, the page gets 1000 − 210 − 1 = 789 by 700
    // − 52 − 22 = 626. The menu height is worked out once per process, so a later change of font
    // or style does not alter it.
    return QSize(minimumWindowWidth - 210 - 1, windowHeight - 52 - menu);
}

// PNG loses nothing, so the quality number affects only file size and speed, not the pixels. The
// result is false when the file cannot be written.
bool savePicture(const QPixmap& picture, const QString& file) {
    // zlib's fastest level: the pictures are many and only looked at.
    return picture.save(file, "PNG", 80);
}

// pageArea() measures the menu title in each of these, so a language added here can make the
// checked page lower.
QList<Lang> languages() { return {Lang::de, Lang::en, Lang::ru, Lang::zh}; }

// These words are both the value written to the setting and a part of the picture's file name.
QStringList appearances() { return {QStringLiteral("dark"), QStringLiteral("light")}; }

// mkpath() also succeeds when the directory exists. If it cannot be made, the failure shows up in
// shoot() as a picture that could not be written.
QString shotDir() {
    const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(d);
    return d;
}

::testing::AssertionResult clean(const QStringList& findings) {
    if (findings.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << findings.size() << " layout finding(s):\n"
                                         << findings.join(QStringLiteral("\n")).toStdString();
}

void settle() {
    // A change posts layout requests that post further ones (a label's new
    // size, then its row's, then its card's): a few rounds run them all.
    for (int i = 0; i < 4; ++i) {
        // The first call delivers what is already queued, the second also lets timers and window
        // events run, which may queue the next round. The number of rounds is fixed, so an
        // animation can still be under way afterwards.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Calls the hooks of a Shot in a fixed order: make, arrange and options once per language, more
// once per appearance, and finish while the view still exists. Only make must be set. Each finding
// comes back once, led by the places it was seen in, such as [de dark, de light].
QStringList shoot(const Shot& shot) {
    // Each finding once, with where it was seen.
    QMap<QString, QStringList> seen;
    // QMap sorts by key; this list keeps the order in which the findings first appeared.
    QStringList order;
    auto note = [&](const QString& finding, const QString& where) {
        if (!seen.contains(finding)) order.append(finding);
        seen[finding].append(where);
    };
    const QString before = Settings::shared().text(QStringLiteral("appearance"));
    for (Lang lang : shot.langs) {
        // The language must be set before make() builds the view, since widgets take their texts
        // when they are built.
        L10n::set(lang);
        ThemeBackground host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget* view = shot.make();
        // Adding the view to the layout makes the host its parent, so it is deleted with the host
        // at the end of each language's round.
        column->addWidget(view);
        // The window at its smallest: the page gets this room and no more.
        host.setFixedSize(shot.size);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            note(QStringLiteral("the view was never shown"), LangInfo::code(lang));
        settle();
        // arrange() gets a view that already has its size, and what it changes can move the layout
        // again, so another settle() follows.
        if (shot.arrange) shot.arrange(view);
        settle();
        // Asked for only after arrange(), and anew for each language, because the options point to
        // widgets of this very view.
        const Options options = shot.options ? shot.options(view) : Options{};
        for (const QString& appearance : appearances()) {
            Settings::shared().setText(QStringLiteral("appearance"), appearance);
            settle();
            const QString where = LangInfo::code(lang) + u' ' + appearance;
            // The root is the host, not the view, so that a view reaching beyond the room it was
            // given is found too.
            for (const QString& f : check(&host, options)) note(f, where);
            if (shot.more)
                for (const QString& f : shot.more(view)) note(f, where);
            const QString file =
                QStringLiteral("%1/%2-%3-%4.png").arg(shotDir(), shot.name, appearance, LangInfo::code(lang));
            if (!savePicture(host.grab(), file)) note(QStringLiteral("could not write ") + file, where);
        }
        if (shot.finish) shot.finish(view);
    }
    // An empty value stands for a setting that was not there, so it is removed again instead of
    // being stored as an empty text.
    if (before.isEmpty())
        Settings::shared().remove(QStringLiteral("appearance"));
    else
        Settings::shared().setText(QStringLiteral("appearance"), before);
    QStringList out;
    for (const QString& f : order) out.append(QStringLiteral("[%1] %2").arg(seen[f].join(QStringLiteral(", ")), f));
    return out;
}

}  // namespace layoutcheck
