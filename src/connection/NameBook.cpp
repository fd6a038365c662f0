#include "connection/NameBook.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include "connection/Catalog.h"
#include "shell/L10n.h"

namespace {

struct Book {
    QReadWriteLock lock;
    NameBook::Table names;  // guarded by lock
};

Book& book() {
    static Book b;
    return b;
}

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
