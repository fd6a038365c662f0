#pragma once
// CellPool: the cells a view shows for a list of keys (outputs, keyers),
// kept by key so that a list that keeps changing costs work in proportion
// to what changed, and no widget is made or ended per change.
//
// - A key that stays keeps its cell.
// - A key that goes parks its cell (the view hides it) under that key.
// - A key that comes takes back its own parked cell. Else it gets a new
//   cell while fewer than `maxParked` are parked; with the parking full, it
//   takes the cell parked longest where cells can show another key
//   (`retarget`).
// - At most `maxParked` cells stay parked; past that, the one parked longest
//   is ended.
//
// So a list flipping between sets it showed before only parks and unparks,
// and the cells the pool holds never exceed the most it showed at once plus
// `maxParked`. No widget here: the view hands in what a cell does.

#include <QHash>
#include <QList>
#include <functional>

template <typename Key, typename Cell>
class CellPool {
public:
    struct Ops {
        std::function<Cell*(const Key&)> make;
        // Shows `key` from now on; null: a cell shows its first key only.
        std::function<void(Cell*, const Key&)> retarget;
        std::function<void(Cell*)> park;
        std::function<void(Cell*)> unpark;
        std::function<void(Cell*)> end;
    };
    // What the shows did, all told.
    struct Counts {
        int made = 0, retargeted = 0, unparked = 0, parked = 0, ended = 0;
    };

    CellPool(Ops ops, int maxParked) : ops_(std::move(ops)), maxParked_(maxParked) {}
    ~CellPool() = default;
    CellPool(const CellPool&) = delete;
    CellPool& operator=(const CellPool&) = delete;

    // Shows one cell per key of `keys` (which holds no key twice), in that
    // order. Returns false when the order was the same.
    bool show(const QList<Key>& keys) {
        if (keys == order_) return false;
        QHash<Key, Cell*> next;
        next.reserve(keys.size());
        for (const Key& k : keys)
            if (Cell* c = shown_.take(k)) next.insert(k, c);
        // What is left went: parked under its key, newest last.
        for (const Key& k : std::as_const(order_)) {
            Cell* c = shown_.take(k);
            if (!c) continue;
            ops_.park(c);
            parked_.insert(k, c);
            parkedOrder_.append(k);
            ++total_.parked;
        }
        // Keys that come back take their own parked cells first, so that no
        // other key takes one of them.
        QList<Key> fresh;
        for (const Key& k : keys) {
            if (next.contains(k)) continue;
            if (Cell* own = parked_.take(k)) {
                parkedOrder_.removeOne(k);
                ops_.unpark(own);
                ++total_.unparked;
                next.insert(k, own);
            } else {
                fresh.append(k);
            }
        }
        for (const Key& k : std::as_const(fresh)) {
            Cell* c = nullptr;
            if (ops_.retarget && !parkedOrder_.isEmpty() && parkedOrder_.size() >= maxParked_) {
                c = parked_.take(parkedOrder_.takeFirst());
                ops_.retarget(c, k);
                ops_.unpark(c);
                ++total_.retargeted;
            } else {
                c = ops_.make(k);
                ++total_.made;
            }
            next.insert(k, c);
        }
        shown_ = std::move(next);
        order_ = keys;
        while (parkedOrder_.size() > maxParked_) {
            ops_.end(parked_.take(parkedOrder_.takeFirst()));
            ++total_.ended;
        }
        return true;
    }

    const QList<Key>& order() const { return order_; }
    Cell* cell(const Key& key) const { return shown_.value(key); }
    // The cells in the order shown.
    QList<Cell*> cells() const {
        QList<Cell*> out;
        out.reserve(order_.size());
        for (const Key& k : order_) out.append(shown_.value(k));
        return out;
    }
    // Every cell held, shown or parked.
    QList<Cell*> all() const { return shown_.values() + parked_.values(); }
    const Counts& total() const { return total_; }

private:
    Ops ops_;
    int maxParked_;
    QHash<Key, Cell*> shown_;
    QHash<Key, Cell*> parked_;
    QList<Key> parkedOrder_;  // oldest first
    QList<Key> order_;
    Counts total_;
};
