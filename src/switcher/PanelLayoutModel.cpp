/*
 * Turns the stored texts for section layout, weights and collapsed ids into values and back, and
 * applies edits to them. A read passes through boundedText to a parser, and its result stays
 * cached until the settings report a change of that key. An edit starts from the cached value,
 * builds a changed copy, formats it and hands the text to store. No edit touches a cache itself,
 * so a new value shows only once the change signal has dropped the old one.
 */
#include "switcher/PanelLayoutModel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "base/Settings.h"
#include "connection/DebugLog.h"

namespace PanelLayout {

// Serves both as the list of ids parseRows accepts and as the order in which it appends the ones a
// text leaves out.
const QStringList& sectionIds() {
    static const QStringList ids{"pgm", "pvw", "trans", "rec", "stream", "out", "key", "ptz", "macro", "return"};
    return ids;
}

const Rows& defaultRows() {
    static const Rows rows{
        {{"pgm", "pvw"}, {"trans"}}, {{"rec"}, {"stream"}}, {{"out"}}, {{"key"}}, {{"ptz"}}, {{"macro"}}, {{"return"}},
    };
    return rows;
}

// Repairs as it reads: unknown ids and repeats are skipped, the first place of an id counts, and
// columns or rows left empty vanish. "pvw;pgm,pvw|foo" gives one row with the columns pvw and pgm,
// then a row of its own for each of the eight ids not named. Each known id therefore comes out
// exactly once.
Rows parseRows(const QString& text) {
    if (text.isEmpty()) return defaultRows();
    const QStringList& known = sectionIds();
    Rows out;
    QSet<QString> seen;
    for (const QString& rowText : text.split(u'|', Qt::SkipEmptyParts)) {
        Row row;
        for (const QString& colText : rowText.split(u';', Qt::SkipEmptyParts)) {
            Column col;
            for (const QString& id : colText.split(u',', Qt::SkipEmptyParts)) {
                if (!known.contains(id) || seen.contains(id)) continue;
                seen.insert(id);
                col.push_back(id);
            }
            if (!col.isEmpty()) row.push_back(col);
        }
        if (!row.isEmpty()) out.push_back(row);
    }
    for (const QString& id : known)
        if (!seen.contains(id)) out.push_back(Row{Column{id}});
    return out;
}

QString formatRows(const Rows& rows) {
    QStringList rowTexts;
    for (const Row& row : rows) {
        QStringList colTexts;
        for (const Column& col : row) colTexts.push_back(col.join(u','));
        rowTexts.push_back(colTexts.join(u';'));
    }
    return rowTexts.join(u'|');
}

// Works on its own copy of the rows. Columns and rows emptied by the removal go too, so an index
// taken before the call may not hold afterwards.
Rows without(Rows rows, const QString& id) {
    for (Row& row : rows) {
        for (Column& col : row) col.removeAll(id);
        row.removeIf([](const Column& c) { return c.isEmpty(); });
    }
    rows.removeIf([](const Row& r) { return r.isEmpty(); });
    return rows;
}

// Removes first and searches afterwards, so the position found already belongs to the new layout.
// Left and Right open a new column beside the target's whole column, while Above and Below stay
// inside it: trans dropped left of pvw turns "pgm,pvw;trans" into "trans;pgm,pvw". The result is
// none when the target is the dragged section itself, which the removal would have taken away, or
// is not placed.
std::optional<Rows> place(const Rows& rows, const QString& dragged, const QString& target, DropZone zone) {
    if (dragged == target) return std::nullopt;
    Rows r = without(rows, dragged);
    for (Row& row : r) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            const qsizetype pos = row[c].indexOf(target);
            if (pos < 0) continue;
            switch (zone) {
                case DropZone::Left:
                    row.insert(c, Column{dragged});
                    break;
                case DropZone::Right:
                    row.insert(c + 1, Column{dragged});
                    break;
                case DropZone::Above:
                    row[c].insert(pos, dragged);
                    break;
                case DropZone::Below:
                    row[c].insert(pos + 1, dragged);
                    break;
            }
            return r;
        }
    }
    return std::nullopt;
}

std::optional<Rows> isolate(const Rows& rows, const QString& id, bool below) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool holds = std::any_of(row.begin(), row.end(), [&](const Column& c) { return c.contains(id); });
        if (!holds) continue;
        // A section already alone in its row has nothing to be separated from.
        if (row.size() == 1 && row[0] == Column{id}) return std::nullopt;
        Rows r = without(rows, id);
        // The row still holds other sections after the removal, so it keeps index i. For rec in
        // the second of the two rows "pgm|rec;stream", below gives 2, the end, and above gives 1.
        // The bound keeps the insertion in range should the removal have dropped rows.
        const qsizetype at = std::min(below ? i + 1 : i, r.size());
        r.insert(at, Row{Column{id}});
        return r;
    }
    return std::nullopt;
}

Rows placeLast(const Rows& rows, const QString& id) {
    Rows r = without(rows, id);
    r.push_back(Row{Column{id}});
    return r;
}

// Malformed entries and weights outside the limits are dropped, not clamped, and the later of two
// entries for one id wins: "pgm:2,pvw:9,pgm:3" leaves only pgm at 3. Ids are not checked against
// sectionIds.
QMap<QString, double> parseWeights(const QString& text) {
    QMap<QString, double> out;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':', Qt::SkipEmptyParts);
        if (parts.size() != 2) continue;
        bool ok = false;
        const double w = parts[1].toDouble(&ok);
        // Written so that NaN, infinities and overflow fail too.
        if (!ok || !std::isfinite(w) || !(w >= weightMin && w <= weightMax)) continue;
        out.insert(parts[0], w);
    }
    return out;
}

QString weightText(double w) {
    QString s = QString::number(w, 'g', QLocale::FloatingPointShortest);
    // 1 prints as "1" and gets its ".0"; 3.2 has a point and 1e+20 an exponent, so both stay as
    // they are.
    const bool plain = std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
    if (plain) s += QStringLiteral(".0");
    return s;
}

QString formatWeights(const QMap<QString, double>& weights) {
    QStringList entries;
    for (auto it = weights.begin(); it != weights.end(); ++it)
        if (std::isfinite(it.value()))  // no number, no entry: the reader takes none
            entries.push_back(it.key() + u':' + weightText(it.value()));
    // Sorts by the whole entry, which can differ from the map's key order: ':' comes after the
    // digits, so "a1:2.0" goes before "a:2.0".
    std::sort(entries.begin(), entries.end());
    return entries.join(u',');
}

double effectiveWeight(const QMap<QString, double>& weights, const QString& id) {
    if (auto it = weights.find(id); it != weights.end()) return it.value();
    if (id == QLatin1String("pgm")) return 3.2;
    return 1.0;
}

QSet<QString> parseCollapsed(const QString& text) {
    const QStringList ids = text.split(u',', Qt::SkipEmptyParts);
    return QSet<QString>(ids.begin(), ids.end());
}

QString formatCollapsed(const QSet<QString>& ids) {
    QStringList list(ids.begin(), ids.end());
    // A QSet has no fixed order; sorting makes equal sets give equal text.
    std::sort(list.begin(), list.end());
    return list.join(u',');
}

// Without macro the default layout yields rows 0 to 4 and then 6. computeFrames compares row keys
// only for equality, so such a gap makes no difference to it.
QList<Item> flatSections(const Rows& rows, bool withMacros) {
    QList<Item> out;
    for (int i = 0; i < int(rows.size()); ++i)
        for (int j = 0; j < int(rows[i].size()); ++j)
            for (const QString& id : rows[i][j])
                if (withMacros || id != QLatin1String("macro")) out.push_back({id, i, j});
    return out;
}

}  // namespace PanelLayout

using namespace PanelLayout;

// watch_ is the connection's context and, being declared last, is destroyed first, so the lambda
// cannot run once the caches are gone. The cut mark is dropped along with the cache because it
// describes the text that was just replaced.
PanelLayoutModel::PanelLayoutModel(Settings& settings) : settings_(settings) {
    QObject::connect(&settings_, &Settings::changed, &watch_, [this](const QString& key) {
        if (key == layoutKey) rows_.reset();
        if (key == weightsKey) weights_.reset();
        if (key == collapsedKey) collapsed_.reset();
        cut_.remove(key);
    });
}

QString PanelLayoutModel::boundedText(const QString& key, QStringView separators) const {
    QString text = settings_.text(key);
    // A longer text has a character at index maxText, so a separator just behind the bound counts
    // and the entry before it stays whole. With a bound of 8, "pgm,pvw,trans" would be cut at 7 to
    // "pgm,pvw"; if no separator is found, nothing is left.
    if (text.size() <= maxText) return text;
    // The whole entries within the bound: up to the last separator that fits.
    qsizetype cut = maxText;
    while (cut > 0 && !separators.contains(text[cut])) --cut;
    DebugLog::shared().log(
        QStringLiteral("ui"),
        QStringLiteral("setting \"%1\": %2 characters stored, the first %3 read").arg(key).arg(text.size()).arg(cut));
    text.truncate(cut);
    cut_.insert(key);
    return text;
}

// For a key marked by boundedText the copy has to be made before setText replaces the whole text.
// A failed copy is only logged, and the new text is written all the same. Clearing the mark keeps
// the next edit from copying again.
void PanelLayoutModel::store(const QString& key, const QString& text) {
    if (cut_.contains(key)) {
        const QByteArray whole = settings_.text(key).toUtf8();
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dir);
        const QString stem =
            QDir(dir).filePath(key + QStringLiteral("-cut-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
        QString path = stem + QStringLiteral(".txt");
        // A name already taken gets "-2", then "-3", so an earlier copy is not written over.
        for (int n = 2; QFileInfo::exists(path); ++n) path = stem + u'-' + QString::number(n) + QStringLiteral(".txt");
        QSaveFile file(path);
        // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
        // copy at `path`.
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(whole) == whole.size() && file.commit();
        DebugLog::shared().log(
            QStringLiteral("ui"),
            QStringLiteral("setting \"%1\" read only in part; %2 %3")
                .arg(key, ok ? QStringLiteral("kept whole as") : QStringLiteral("could not be kept as"), path));
        cut_.remove(key);
    }
    settings_.setText(key, text);
}

Rows PanelLayoutModel::rows() const {
    if (!rows_) rows_ = parseRows(boundedText(layoutKey, u"|;,"));
    return *rows_;
}

void PanelLayoutModel::saveRows(const Rows& rows) { store(layoutKey, formatRows(rows)); }

void PanelLayoutModel::place(const QString& dragged, const QString& target, DropZone zone) {
    if (auto r = PanelLayout::place(rows(), dragged, target, zone)) saveRows(*r);
}

void PanelLayoutModel::isolate(const QString& id, bool below) {
    if (auto r = PanelLayout::isolate(rows(), id, below)) saveRows(*r);
}

// Writes even when the section already stands alone in the last row, unlike isolate, which then
// returns none.
void PanelLayoutModel::placeLast(const QString& id) { saveRows(PanelLayout::placeLast(rows(), id)); }

QMap<QString, double> PanelLayoutModel::weights() const {
    if (!weights_) weights_ = parseWeights(boundedText(weightsKey, u","));
    return *weights_;
}

double PanelLayoutModel::weight(const QString& id) const { return effectiveWeight(weights(), id); }

// `w` has to lie between weightMin and weightMax: it is written as given, and parseWeights drops a
// number outside them on the next read.
void PanelLayoutModel::setWeight(const QString& id, double w) {
    auto map = weights();
    map[id] = w;
    store(weightsKey, formatWeights(map));
}

QSet<QString> PanelLayoutModel::collapsedIds() const {
    if (!collapsed_) collapsed_ = parseCollapsed(boundedText(collapsedKey, u","));
    return *collapsed_;
}

bool PanelLayoutModel::collapsed(const QString& id) const { return collapsedIds().contains(id); }

void PanelLayoutModel::setCollapsed(const QString& id, bool on) {
    auto set = collapsedIds();
    if (on)
        set.insert(id);
    else
        set.remove(id);
    store(collapsedKey, formatCollapsed(set));
}

void PanelLayoutModel::resetLayout() {
    store(layoutKey, QString());
    store(weightsKey, QString());
    store(collapsedKey, QString());
}

QList<Item> PanelLayoutModel::flatSections(bool withMacros) const {
    return PanelLayout::flatSections(rows(), withMacros);
}
