// A look-up index of one text key over the items of a list, kept in list order and current through the
// list's notifications: the burn list and the upload state find their entries by name through it.
#pragma once

#include "foundation/objects/Classes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <functional>

namespace brs {

// Items that join the list at its end are keyed at the next look-up, after the end of each bucket (a new
// item joins before its fields are set); an item that leaves goes from its bucket. A key that changes on a
// keyed item, and any other change of the list's order, drop the buckets: the next look-up keys the whole
// list again in list order. The owner calls the four notifications under its list's lock.
class TListKeyIndex {
public:
    using TItem = const TCollectionItem*;
    // The items of one key, in list order; most keys have one, held without an allocation of its own.
    using TBucket = QVarLengthArray<TItem, 1>;
    // The key of an item; the index compares keys exactly (fold case in the key for a look-up without it).
    using TKeyOf = std::function<QString(TItem)>;

    explicit TListKeyIndex(TKeyOf KeyOf) : FKeyOf(std::move(KeyOf)) {}

    void Added(TItem Item, bool Appended)
    {
        FOrderKept = Appended;
        if (!Appended) FValid = false;
        if (FValid) FPending.append(Item);
    }
    void Removed(TItem Item)
    {
        FOrderKept = true;  // the others keep their order
        FLastBucket = nullptr;
        if (!FValid) return;
        const auto key = FKeys.constFind(Item);
        if (key == FKeys.cend()) {  // not keyed yet: pending, most often the one appended last
            if (!FPending.isEmpty() && FPending.constLast() == Item) FPending.removeLast();
            else FPending.removeOne(Item);
            return;
        }
        const auto bucket = FBuckets.find(*key);
        if (bucket != FBuckets.end()) {
            bucket->removeOne(Item);
            if (bucket->isEmpty()) FBuckets.erase(bucket);
        }
        FKeys.erase(key);
    }
    // The item's key may have changed.
    void KeyChanged(TItem Item)
    {
        if (!FValid) return;  // a pending item is keyed at the next look-up anyway
        const auto key = FKeys.constFind(Item);
        if (key != FKeys.cend() && *key != FKeyOf(Item)) FValid = false;
    }
    // The list says it changed: after an append or a removal the order stands, else it is keyed again.
    void ListChanged()
    {
        if (!FOrderKept) FValid = false;
        FOrderKept = false;
    }

    // Room for Count keyed items, so that a known number of appends does not grow the tables step by step.
    void Reserve(qsizetype Count)
    {
        if (!FValid || Count <= FKeys.capacity()) return;  // a rebuild sizes the tables itself
        FLastBucket = nullptr;
        FKeys.reserve(Count);
        FBuckets.reserve(Count);
    }

    // Keys the appended items now, in one growth of the tables.
    void KeyPending(const TCollection& List) { Settle(List); }
    // How many appended items wait to be keyed; -1 when the whole list is to be keyed again.
    qsizetype Pending() const { return FValid ? FPending.size() : -1; }
    // The keyed items whose key is Key, in list order, without keying the pending ones: for a caller whose own
    // appends are the only pending items and are known not to be alike.
    const TBucket& KeyedBucket(const QString& Key) const
    {
        static const TBucket none;
        const auto it = FBuckets.constFind(Key);
        return it == FBuckets.cend() ? none : *it;
    }

    // The items whose key is Key, in list order.
    const TBucket& Bucket(const TCollection& List, const QString& Key)
    {
        Settle(List);
        static const TBucket none;
        // A look-up of the item keyed last (a new entry checked for its like) finds its bucket unhashed.
        if (FLastBucket && (Key.isSharedWith(FLastKey) || Key == FLastKey)) return *FLastBucket;
        const auto it = FBuckets.constFind(Key);
        return it == FBuckets.cend() ? none : *it;
    }

private:
    void Settle(const TCollection& List)
    {
        FLastBucket = nullptr;
        if (!FValid) {
            FBuckets.clear();
            FKeys.clear();
            FPending.clear();
            FKeys.reserve(List.ItemList().size());
            FBuckets.reserve(List.ItemList().size());
            for (TItem item : List.ItemList()) Key(item);
            FValid = true;
            return;
        }
        if (FPending.isEmpty()) return;
        FKeys.reserve(FKeys.size() + FPending.size());
        FBuckets.reserve(FBuckets.size() + FPending.size());
        for (TItem item : std::as_const(FPending)) Key(item);
        FPending.clear();
    }
    void Key(TItem Item)
    {
        FLastKey = FKeyOf(Item);
        FKeys.insert(Item, FLastKey);
        FLastBucket = &FBuckets[FLastKey];
        FLastBucket->append(Item);
    }

    TKeyOf FKeyOf;
    QHash<QString, TBucket> FBuckets;
    QHash<TItem, QString> FKeys;
    QList<TItem> FPending;  // appended, in list order, not yet keyed (not in FKeys)
    // The key and bucket of the item keyed last, until the tables change again (Settle, Removed and Reserve
    // drop the bucket first).
    QString FLastKey;
    TBucket* FLastBucket = nullptr;
    bool FValid = true;     // the buckets follow the list (an empty list's do)
    bool FOrderKept = false;
};

}  // namespace brs
