#pragma once
// What the top bar's tests check of any arrangement of the bar.

#include <QStringList>

#include "shell/TopBarLogic.h"

namespace topbarcheck {

// The settings tag placed by the whole bar's arrangement: clear of every group
// with its gap and spacing, and what gives way before it in order (the status
// text before the clock leaves its centre towards the left, the title before
// it leaves towards the right, both before the tag is cut). Empty: all holds.
inline QStringList arrangementFaults(const TopBarLogic::Bar& b, const TopBarLogic::Arrangement& a) {
    using Side = TopBarLogic::TagPlacement::Side;
    QStringList out;
    const int leftEnd = b.margin + b.left + (a.title ? b.title : 0);
    const int middleEnd = a.middleX + b.middle;
    const int centred = b.margin + (b.width - 2 * b.margin - b.middle) / 2;
    const bool fits = b.left + b.middle + b.right + 2 * b.gap + 2 * b.margin <= b.width;
    if (fits && a.middleX < leftEnd + b.gap) out << "the clock is over the left group";
    if (fits && middleEnd + b.gap > a.rightX) out << "the clock is over the right group";
    if (a.rightX != b.width - b.margin - b.right - a.statusText) out << "the right group is not at the right edge";
    if (a.statusText != 0 && a.statusText != b.statusText && a.statusText < b.statusLeast)
        out << "status below its least";
    if (a.tag.side == Side::right) {
        if (a.tag.x < middleEnd + b.gap) out << "the tag is over the clock";
        if (a.tag.x + a.tag.width + b.spacing > a.rightX) out << "the tag is over the right group";
    }
    if (a.tag.side == Side::left) {
        if (a.tag.x < leftEnd + b.spacing) out << "the tag is over the left group";
        if (a.tag.x + a.tag.width + b.gap > a.middleX) out << "the tag is over the clock";
    }
    if (a.tag.width > b.tagWanted) out << "the tag is wider than its text";
    if (a.middleX < centred && a.statusText > 0) out << "the clock left its centre before the status text gave way";
    if (a.middleX > centred && a.title && b.title > 0) out << "the clock left its centre before the title gave way";
    if (a.tag.side != Side::none && a.tag.width < b.tagWanted && (a.statusText > 0 || (a.title && b.title > 0)))
        out << "the tag is cut while the status text or the title shows";
    return out;
}

}  // namespace topbarcheck
