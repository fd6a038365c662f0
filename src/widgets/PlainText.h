#pragma once
// Texts that come from outside (a switcher's input names, a timer server's
// message, cue titles, camera names ...) are shown exactly as they are written.
// Qt reads tooltips as rich text when they look like markup, and menus and
// buttons read "&" as the mark of a shortcut letter; these turn such a text
// into one that Qt shows as written. Labels take Qt::PlainText instead.

#include <QString>
#include <functional>

class QLabel;

namespace PlainText {

// A tooltip shown as `text`: a text Qt would read as markup is escaped and
// wrapped so that spaces and line breaks stay; any other text is returned as
// it is (empty stays empty: no tooltip).
QString toolTip(const QString& text);

// A menu entry or button text shown as `text`: every "&" doubled.
QString menuText(const QString& text);

// `text` whole when `width` of it is at most `room`; else its longest
// beginning, cut between characters and without the spaces at its end, with
// an ellipsis, whose width fits (empty when not even the ellipsis fits). One
// measure decides both whether the text fits and how far it is cut, so a
// text given its own width is never cut.
QString elided(const QString& text, int room, const std::function<int(const QString&)>& width);

// The shortest a text is cut to: its first `count` characters, without the
// spaces at their end, and the ellipsis.
QString leastShown(const QString& text, int count = 4);

// The width `label` asks for to show `text` on one line, as it measures
// itself for its size.
int labelWidth(const QLabel& label, const QString& text);

}  // namespace PlainText
