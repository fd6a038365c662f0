#pragma once
// A check of what a view shows, for the screenshot tests: it walks a shown
// widget tree and returns one readable finding per fault, each naming the
// widget (class, object name, text) and its rectangle in the root's
// coordinates, so a failing test says exactly what is cut and where.
//
// What it finds:
// - Cut text. A label's text must fit its contents rectangle, measured with
//   the label's own font metrics (a word-wrapped label: the wrapped height
//   fits, and no single word is wider than the label). A button's text must
//   fit the room its painting gives it (a push button: the style's contents
//   rectangle; a check box or radio button: its text rectangle; the kit's
//   segments and rows: the room they elide to). A line edit's placeholder
//   (while empty) and a combo box's current text must fit their text field.
//   Texts the app elides on purpose are drawn by widgets of their own (names
//   of sources, scenes, cameras, presets), or by a widget that says so with
//   the property "elidesOnPurpose": those are not looked at.
// - A control outside its parent. Every visible widget lies within its
//   parent's rectangle, so within its card and the window; a painted
//   decoration (takes no click, shows no text, holds nothing: a key's glow,
//   a fade) may reach beyond it. The content of a
//   scroll area may run past its view only in a direction the area can scroll
//   with a visible bar; content beyond a view that shows no bar in that
//   direction is cut, and so is a page that scrolls sideways.
// - Overlapping controls. Two visible siblings that their parent's layout
//   places must not overlap. What is meant to stack is not a layout neighbour:
//   the pages of a stacked layout, widgets one grid cell holds together, and
//   widgets placed by hand (overlays, floating badges, fades, canvases) are
//   not compared.
// - Small targets. A button, combo box or spin box arrow that takes a click
//   is at least 24 × 24 (a check box, radio button or switch with a text is
//   hit across its text and keeps the platform's height).
// - German left in another language. In any language but German, a text a
//   widget shows (a combo box's items and the entries of a menu a button
//   keeps too) that the tables translate is a finding: it was set as
//   written, or before the language was known.
// - Twins. A combo box or a button's menu that lists two entries reading
//   the same in the language shown.
// Windows of their own (menus, dialogs, sheets) are not part of the tree:
// a menu built on demand is checked with menuTwins() and menuTexts().

#include <gtest/gtest.h>

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/L10n.h"

class QMenu;
class QWidget;

namespace layoutcheck {

struct Options {
    // Subtrees not looked at (a view that draws and places its own content).
    QList<const QWidget*> skip;
    // Widgets whose text may be cut on purpose (a name the operator gives),
    // or that are not a target of their own.
    QList<const QWidget*> mayCut;
    // Parents that place their children by hand side by side (not to stack):
    // those children are compared for overlaps too.
    QList<const QWidget*> handPlaced;
};

// The smallest target a click may aim at.
inline constexpr int minimumTarget = 24;

// The findings for the shown tree under `root`; empty when all is well.
QStringList check(const QWidget* root, const Options& options = {});

// A button's or label's text as drawn: "&&" is one "&", a single "&" marks a
// shortcut letter and takes no room.
QString withoutMnemonicText(const QString& text);

// The entries of a menu as shown (sections' titles too; no lines, no hidden
// entries; with `deep`, its submenus' entries after their own).
QStringList menuTexts(const QMenu* menu, bool deep = true);
// The entries that stand twice in one list (each level of a menu is a list
// of its own), as shown.
QStringList menuTwins(const QStringList& items);
QStringList menuTwins(const QMenu* menu);

// "QLabel#name \"text\" (x,y w×h)" in the root's coordinates.
QString describe(const QWidget* w, const QWidget* root);

// The window's sizes the checks are made at: 1000 wide, 700 high, and its
// real minimum of 1000 × 620.
inline constexpr int minimumWindowWidth = 1000;
inline constexpr int minimumWindowHeight = 700;
inline constexpr int shortestWindowHeight = 620;

// The room the window gives a page at 1000 wide and `windowHeight` high in the
// language that leaves it the least: the window less its menu bar, the top bar
// and the page list.
QSize pageArea(int windowHeight = minimumWindowHeight);
// The room at the window's real minimum (1000 × 620).
inline QSize shortestPageArea() { return pageArea(shortestWindowHeight); }

// The languages and appearances every view is checked in.
QList<Lang> languages();    // de, en, ru, zh
QStringList appearances();  // "dark", "light"

// One view checked and saved in every language and appearance: for each
// language `make` builds it anew (a language change rebuilds the window's
// content too); it is shown in a host of `size`, `arrange` brings it into the
// state to look at; then for each appearance (switched in place) the tree is
// checked and saved to <build>/screenshots/<name>-<appearance>-<lang>.png.
struct Shot {
    QString name;
    QSize size = pageArea();
    QList<Lang> langs = languages();
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> arrange;
    std::function<Options(QWidget*)> options;
    // Findings of the view's own, made in each language and appearance after
    // the tree's (an alignment the view keeps, what its sheet shows).
    std::function<QStringList(QWidget*)> more;
    // After the last picture of a language, before the view goes.
    std::function<void(QWidget*)> finish;
};
// The findings, each once with the languages and appearances it was seen in;
// a file that could not be written is a finding too.
QStringList shoot(const Shot& shot);

// Runs the layout requests a change has posted, and those they post.
void settle();

// Writes a picture for a look by eye (PNG, compressed quickly).
bool savePicture(const QPixmap& picture, const QString& file);

// The folder the pictures go to (made on first use).
QString shotDir();

// For EXPECT_TRUE: passes when there are no findings, else lists them.
::testing::AssertionResult clean(const QStringList& findings);

}  // namespace layoutcheck
