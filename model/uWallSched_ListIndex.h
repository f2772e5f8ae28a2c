// A look-up index of one text key over the items of a list, kept in list order and current through the
// list's notifications: the burn list and the upload state find their entries by name through it.
//
// TListKeyIndex: a look-up index of one text key over a list, in list order, kept current by the list's
// notifications (the burn list's and the upload state's names); buckets found by each key's hash (computed once
// per item), appended items keyed at the next look-up or a slice at a time.
#pragma once

#include "foundation/objects/Classes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>

namespace brs {

// Items that join the list at its end are keyed at the next look-up, after the end of each bucket (a new
// item joins before its fields are set); an item that leaves goes from its bucket. A key that changes on a
// keyed item, and any other change of the list's order, drop the buckets: the next look-up keys the whole
// list again in list order. The owner calls the four notifications under its list's lock.
// The buckets are found by the hash of their key, each item's key hashed once when it is keyed: the tables
// grow without hashing the texts again, and a look-up answers only the items whose key is the one asked for.
class TListKeyIndex {
public:
    using TItem = const TCollectionItem*;
    // The items of one key, in list order; most keys have one, held without an allocation of its own.
    using TBucket = QVarLengthArray<TItem, 1>;
    // The key of an item; the index compares keys exactly (fold case in the key for a look-up without it).
    using TKeyOf = std::function<QString(TItem)>;
    // The hash of a key (qHash unless given; a test gives one that many keys share).
    using THashOf = size_t (*)(const QString& Key, size_t Seed);

    explicit TListKeyIndex(TKeyOf KeyOf, THashOf HashOf = nullptr)
        : FKeyOf(std::move(KeyOf)), FHashOf(HashOf), FSeed(QHashSeed::globalSeed())
    {
    }

    void Added(TItem Item, bool Appended)
    {
        FOrderKept = Appended;
        if (!Appended) FValid = false;
        if (FValid) FPending.append(Item);
    }
    void Removed(TItem Item)
    {
        FOrderKept = true;  // the others keep their order
        if (!FValid) return;
        const auto key = FKeys.constFind(Item);
        if (key == FKeys.cend()) {  // not keyed yet: pending, most often the one appended last
            if (FPending.size() > FKeyedPending && FPending.constLast() == Item) FPending.removeLast();
            else if (const qsizetype i = FPending.lastIndexOf(Item); i >= FKeyedPending) FPending.remove(i);
            DropKeyedPending();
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
        if (key != FKeys.cend() && *key != Hash(FKeyOf(Item))) FValid = false;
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
        FKeys.reserve(Count);
        FBuckets.reserve(Count);
    }

    // Keys the appended items now, in one growth of the tables; at most Most of them (the first ones) when
    // Most >= 0.
    void KeyPending(const TCollection& List, qsizetype Most = -1)
    {
        if (!FValid || Most < 0) {
            Settle(List);
            return;
        }
        const qsizetype end = std::min(FPending.size(), FKeyedPending + Most);
        for (; FKeyedPending < end; ++FKeyedPending) Key(FPending.at(FKeyedPending));
        DropKeyedPending();
    }
    // How many appended items wait to be keyed; -1 when the whole list is to be keyed again.
    qsizetype Pending() const { return FValid ? FPending.size() - FKeyedPending : -1; }
    // Whether no item is keyed (a list keyed while empty, or not keyed at all yet).
    bool NoneKeyed() const { return FKeys.isEmpty(); }
    // The keyed items whose key is Key, in list order, without keying the pending ones: for a caller whose own
    // appends are the only pending items and are known not to be alike.
    const TBucket& KeyedBucket(const QString& Key) { return FKeys.isEmpty() ? None() : Find(Key); }

    // The items whose key is Key, in list order.
    const TBucket& Bucket(const TCollection& List, const QString& Key)
    {
        Settle(List);
        return Find(Key);
    }

private:
    static const TBucket& None()
    {
        static const TBucket none;
        return none;
    }
    size_t Hash(const QString& Key) const { return FHashOf ? FHashOf(Key, FSeed) : qHash(Key, FSeed); }
    // The bucket of Key's hash, or what of it has that very key (another key of the same hash is left out).
    const TBucket& Find(const QString& Key)
    {
        // The key of the item keyed last (a new entry checked for its like) is not hashed again.
        const size_t hash = Key.isSharedWith(FLastKey) ? FLastHash : Hash(Key);
        const auto it = FBuckets.constFind(hash);
        if (it == FBuckets.cend()) return None();
        if (std::all_of(it->cbegin(), it->cend(), [&](TItem Item) { return FKeyOf(Item) == Key; })) return *it;
        FFiltered.clear();
        for (TItem item : *it)
            if (FKeyOf(item) == Key) FFiltered.append(item);
        return FFiltered;
    }
    void Settle(const TCollection& List)
    {
        if (!FValid) {
            FBuckets.clear();
            FKeys.clear();
            FPending.clear();
            FKeyedPending = 0;
            FKeys.reserve(List.ItemList().size());
            FBuckets.reserve(List.ItemList().size());
            for (TItem item : List.ItemList()) Key(item);
            FValid = true;
            return;
        }
        if (Pending() == 0) return;
        FKeys.reserve(FKeys.size() + Pending());
        FBuckets.reserve(FBuckets.size() + Pending());
        for (qsizetype i = FKeyedPending; i < FPending.size(); ++i) Key(FPending.at(i));
        FPending.clear();
        FKeyedPending = 0;
    }
    void Key(TItem Item)
    {
        FLastKey = FKeyOf(Item);
        FLastHash = Hash(FLastKey);
        FKeys.insert(Item, FLastHash);
        FBuckets[FLastHash].append(Item);
    }
    // Forgets the pending items keyed already once none waits any more (or once they are many).
    void DropKeyedPending()
    {
        if (FKeyedPending == 0) return;
        if (FKeyedPending == FPending.size()) FPending.clear();
        else if (FKeyedPending >= 4096) FPending.remove(0, FKeyedPending);
        else return;
        FKeyedPending = 0;
    }

    TKeyOf FKeyOf;
    THashOf FHashOf;
    size_t FSeed;
    QHash<size_t, TBucket> FBuckets;  // by the hash of the key
    QHash<TItem, size_t> FKeys;       // the hash of each keyed item's key
    // Appended, in list order, not yet keyed (not in FKeys) from FKeyedPending on; the ones before it are keyed.
    QList<TItem> FPending;
    qsizetype FKeyedPending = 0;
    QString FLastKey;  // the key of the item keyed last, and its hash
    size_t FLastHash = 0;
    TBucket FFiltered;  // the answer of a look-up whose hash other keys share
    bool FValid = true;  // the buckets follow the list (an empty list's do)
    bool FOrderKept = false;
};

}  // namespace brs
