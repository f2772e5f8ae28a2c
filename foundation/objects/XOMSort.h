// Sorting of collections: TXOMQuickSort sorts a collection in place by a key made of the values of named
// properties (and plain integer arrays), with one quicksort over Hoare partitions and the middle element as
// pivot. The key of each item is made once per sort; keys compare as bytes, by the characters' Windows-1252
// codes and, for characters outside that code page (Cyrillic, Japanese ...), by code point after them:
// locale-free and a total order.
#pragma once

#include "XOM.h"

#include <span>
#include <vector>

namespace brs {

BRS_ENUM(TSortOption, soCaseSensitive)
using TSortOptions = TSet<TSortOption>;

class TXOMQuickSort {
public:
    virtual ~TXOMQuickSort() = default;
    // Sorts the values ascending in place.
    virtual void QuickSort(std::span<int32_t> Values);
    // Sorts the collection by the named properties, as the class of its first item defines them (names it
    // lacks are left out; without any name left nothing happens). The whole sort holds the collection's
    // lock; items move only through Exchange, so they keep their identity.
    virtual void Sort(TXOMClass* Collection, const QStringList& Names, TSortType SortType, TSortOptions Options);

    // The key of an item: one part per definition, appended plainly. A numeric value is written so that its
    // bytes order as the numbers do, negative values before the others; a dtBoolean enumeration is "0" for
    // true and "1" for false; every other kind is its value text. Without soCaseSensitive each part has the
    // letters a to z in upper case. Each character becomes bytes as the class comment says: a character of
    // Windows-1252 is its code byte (ÿ: 0xFF 0x00), any other 0xFF 0x01 and its code point in three bytes.
    static QByteArray SortKey(TXOMObject* Item, const std::vector<TOMProp*>& Definitions, TSortOptions Options);
    // The numeric part: a tab, the count of integer digits in three digits, at least nine integer digits,
    // Separator and nine decimals; for a negative value a backspace, then the count and the digits of its
    // magnitude each replaced by 9 minus the digit.
    static QString NumberKey(double Value, QChar Separator);
};

}  // namespace brs
