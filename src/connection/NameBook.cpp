#include "connection/NameBook.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>
#include <array>
#include <mutex>

#include "base/L10n.h"
#include "connection/Catalog.h"

namespace {

struct Book {
    QReadWriteLock lock;
    NameBook::Table names;  // guarded by lock
};

Book& book() {
    static Book b;
    return b;
}

// The translated default names of every id inside a named range, one table
// per language, built on first use. The translation tables never change, so
// this holds exactly what L10n::tr(lang, Catalog::defaultNameRaw(id)) gives;
// it only spares every drawn key the formatting and the table lookups.
class DefaultNames {
public:
    static const QString* find(Lang lang, qint64 id) {
        static DefaultNames cache;
        const auto slot = size_t(lang);
        std::call_once(cache.once_[slot], [&] { cache.build(lang); });
        const auto it = cache.names_[slot].constFind(id);
        return it == cache.names_[slot].constEnd() ? nullptr : &*it;
    }

private:
    static constexpr size_t kLanguages = 6;
    static_assert(size_t(Lang::zh) + 1 == kLanguages, "one table per interface language");

    void build(Lang lang) {
        QHash<qint64, QString>& out = names_[size_t(lang)];
        auto add = [&](qint64 from, qint64 to) {
            for (qint64 id = from; id <= to; ++id) out.insert(id, L10n::tr(lang, Catalog::defaultNameRaw(id)));
        };
        add(0, 99);
        add(1000, 1000);
        add(1301, 1399);
        add(2001, 2002);
        add(2301, 2301);
        add(3010, 3011);
        add(3020, 3021);
        add(4001, 4099);
        add(5001, 5001);
        add(9001, 9001);
        add(10010, 10011);
        add(20001, 20099);
        add(21001, 21099);
        add(22001, 22099);
        add(25001, 25099);
    }

    std::array<std::once_flag, kLanguages> once_;
    std::array<QHash<qint64, QString>, kLanguages> names_;
};

}  // namespace

std::optional<QString> NameBook::name(qint64 sourceId) {
    Book& b = book();
    QReadLocker hold(&b.lock);
    const auto it = b.names.constFind(sourceId);
    if (it == b.names.constEnd()) return std::nullopt;
    return *it;
}

QString NameBook::displayName(qint64 sourceId) {
    if (auto own = name(sourceId)) return *std::move(own);
    if (const QString* known = DefaultNames::find(L10n::current(), sourceId)) return *known;
    // Outside every range: the fallback name, already in the current language.
    return L10n::tr(Catalog::defaultNameRaw(sourceId));
}

void NameBook::replace(Table names) {
    Book& b = book();
    Table old;
    {
        QWriteLocker hold(&b.lock);
        old.swap(b.names);
        b.names.swap(names);
    }
    // `old` is released here, outside the lock.
}

NameBook::Table NameBook::names() {
    Book& b = book();
    QReadLocker hold(&b.lock);
    return b.names;  // implicitly shared: a cheap copy
}
