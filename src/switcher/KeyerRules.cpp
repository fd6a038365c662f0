/*
 * Reads mixer parameters into the plain structs and strings that the output and keyer views
 * display. A cell id string carries a keyer's kind and index: cellIds() writes it, isDsk() and
 * cellIndex() read it back, and keyerCell() turns it into the parameter ids a cell reads and
 * toggles. Nothing is stored here, so each call works from the mixer values at that moment.
 */
#include "switcher/KeyerRules.h"

#include "base/L10n.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"

namespace KeyerRules {

namespace {

// Widened to 64 bits before 1 is added, so even the largest int index cannot overflow. Index 0
// reads "KEY 1".
QString keyTitle(int index) { return L10n::trFormat("KEY {0}", QStringList{QString::number(qint64(index) + 1)}); }
QString dskTitle(int index) { return L10n::trFormat("DSK {0}", QStringList{QString::number(qint64(index) + 1)}); }
}  // namespace

OutputCell outputCell(const MixerFace& m, int output) {
    OutputCell c;
    c.output = output;
    c.name = NameBook::displayName(output);
    const QList<JV> current = m.val(Id::outSource, output);
    // An empty list leaves `current` unset, and so does a first value that does not read as an
    // integer.
    if (!current.isEmpty()) c.current = current.first().asInt();
    c.options = Wire::ints(m.val(Id::outSourceRange, output));
    return c;
}

QStringList cellIds(const QList<int>& keys, const QList<int>& dsks) {
    QStringList out;
    out.reserve(keys.size() + dsks.size());
    for (int n : keys) out << QLatin1Char('k') + QString::number(n);
    for (int n : dsks) out << QLatin1Char('d') + QString::number(n);
    return out;
}

QStringList cellIds(const MixerFace& m) { return cellIds(m.indices(Scope::key), m.indices(Scope::dsk)); }

int cellIndex(const QString& id) {
    bool ok = false;
    const int n = QStringView(id).mid(1).toInt(&ok, 10);
    return ok ? n : 0;
}

// Whatever does not start with "k" counts as a DSK, an empty id included, so a further kind of
// cell would need its own test here.
bool isDsk(const QString& id) { return !id.startsWith(QLatin1Char('k')); }

KeyerCell keyerCell(const MixerFace& m, const QString& id) {
    KeyerCell c;
    c.index = cellIndex(id);
    if (!isDsk(id)) {
        c.title = keyTitle(c.index);
        const QList<JV> type = m.val(Id::keyType, c.index);
        c.sub = type.isEmpty() ? QString() : L10n::tr(type.first().asString());
        c.air = Id::keyOnAir;
        c.tie = Id::keyEnable;
    } else {
        c.title = dskTitle(c.index);
        c.air = Id::dskOnAir;
        c.tie = Id::dskEnable;
    }
    return c;
}

bool reads(const MixerFace& m, const QString& id, int index) {
    const QList<JV> v = m.val(id, index);
    return !v.isEmpty() && v.first().asBool();
}

QStringList onAirTags(const MixerFace& m) {
    QStringList out;
    for (int n : m.indices(Scope::key))
        if (reads(m, Id::keyOnAir, n)) out << keyTitle(n);
    for (int n : m.indices(Scope::dsk))
        if (reads(m, Id::dskOnAir, n)) out << dskTitle(n);
    return out;
}

}  // namespace KeyerRules
