#include "show/ShowStore.h"

ShowStore::ShowStore(QObject* parent) : QObject(parent) {}
