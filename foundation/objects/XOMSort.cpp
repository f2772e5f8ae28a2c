// TXOMQuickSort and TXOMClass::Sort.
#include "XOMSort.h"

#include "foundation/settings/FormatSettings.h"
#include "OMPropEngine.h"
#include "foundation/base/Win1252.h"

#include <cmath>

namespace brs {

namespace {

// Quicksort of the range L..R with Hoare partitioning around the middle element, ordering by Before and
// moving through Swap. Of the two ranges left after a partition the smaller is sorted first by recursion and
// the larger in the loop, so the depth stays logarithmic; the ranges do not overlap, so the order in which
// they are sorted does not change the result.
template <class KeyAt, class Before, class Swap>
void HoareSort(int L, int R, const KeyAt& keyAt, const Before& before, const Swap& swap)
{
    while (L < R) {
        const auto pivot = keyAt(L + (R - L) / 2);  // a copy: the items move below
        int i = L, j = R;
        do {
            while (before(keyAt(i), pivot)) ++i;
            while (before(pivot, keyAt(j))) --j;
            if (i <= j) {
                swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - L < R - i) {
            HoareSort(L, j, keyAt, before, swap);
            L = i;
        } else {
            HoareSort(i, R, keyAt, before, swap);
            R = j;
        }
    }
}

QString KeyPart(TXOMObject* Item, const TOMProp* Definition, QChar Separator)
{
    const TTypeKind kind = Definition->GetKind();
    if (IsNumericKind(kind)) return TXOMQuickSort::NumberKey(Definition->GetValue(Item).ToDouble(), Separator);
    if (kind == tkEnumeration && Definition->DataType == dtBoolean)
        return GetOrdProp(*Item, GetPropInfoOrRaise(*Item, Definition->PropName())) ? QStringLiteral("0")
                                                                                    : QStringLiteral("1");
    return Definition->GetValueText(Item);
}

// Holds a collection's lock for a scope.
class TListLock {
public:
    explicit TListLock(TXOMClass* C) : FC(C) { FC->LockList(); }
    ~TListLock() { FC->UnLockList(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;

private:
    TXOMClass* FC;
};

}  // namespace

QString TXOMQuickSort::NumberKey(double Value, QChar Separator)
{
    if (std::isnan(Value)) return QStringLiteral("\a");
    const bool negative = Value < 0;
    QString digits;
    int count = 999;  // infinite
    if (std::isfinite(Value)) {
        digits = QString::number(std::fabs(Value), 'f', 9);
        int point = digits.indexOf(QLatin1Char('.'));
        if (point < 9) {
            digits.prepend(QString(9 - point, QLatin1Char('0')));
            point = 9;
        }
        count = point;
    }
    QString key = QString::number(count).rightJustified(3, QLatin1Char('0')) + digits;
    if (negative)
        for (QChar& c : key) c = QChar('0' + '9' - c.unicode());
    if (std::isfinite(Value)) key[3 + count] = Separator;  // in place of the point, which the complement spoilt
    return (negative ? QStringLiteral("\b") : QStringLiteral("\t")) + key;
}

namespace {

// The key bytes of one character. A character of Windows-1252 is its one code byte, ÿ (0xFF) excepted,
// which is 0xFF 0x00; every other character is 0xFF 0x01 and its code point in three bytes, high first.
// Compared as bytes, keys so order Windows-1252 text as its codes always did, put every other character
// after those and order such characters by code point; no two texts share a key.
void AppendKeyCharacter(QByteArray& key, char32_t c)
{
    const int code = c <= 0xFFFF ? Win1252Code(char16_t(c)) : -1;
    if (code >= 0 && code < 0xFF) {
        key += char(code);
        return;
    }
    key += '\xFF';
    if (code == 0xFF) {
        key += '\0';
        return;
    }
    key += '\x01';
    key += char((c >> 16) & 0xFF);
    key += char((c >> 8) & 0xFF);
    key += char(c & 0xFF);
}

QByteArray KeyBytes(const QString& Text)
{
    QByteArray key;
    key.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            AppendKeyCharacter(key, QChar::surrogateToUcs4(c, Text.at(i + 1)));
            ++i;
        } else {
            AppendKeyCharacter(key, c.unicode());
        }
    }
    return key;
}

QByteArray MakeKey(TXOMObject* Item, const std::vector<TOMProp*>& Definitions, TSortOptions Options, QChar Separator)
{
    QString key;
    for (const TOMProp* d : Definitions) key += KeyPart(Item, d, Separator);
    return KeyBytes(Options.Contains(soCaseSensitive) ? key : UpperCase(key));
}

}  // namespace

QByteArray TXOMQuickSort::SortKey(TXOMObject* Item, const std::vector<TOMProp*>& Definitions, TSortOptions Options)
{
    return MakeKey(Item, Definitions, Options, FormatSettingsSnapshot()->DecimalSeparator);
}

void TXOMQuickSort::QuickSort(std::span<int32_t> Values)
{
    HoareSort(
        0, static_cast<int>(Values.size()) - 1, [&](int i) { return Values[i]; },
        [](int32_t a, int32_t b) { return a < b; }, [&](int a, int b) { std::swap(Values[a], Values[b]); });
}

void TXOMQuickSort::Sort(TXOMClass* Collection, const QStringList& Names, TSortType SortType, TSortOptions Options)
{
    if (Names.isEmpty() || !Collection || Collection->Count() == 0) return;
    std::vector<TOMProp*> definitions;
    TXOMObject* first = Collection->GetItems(0);
    for (const QString& name : Names)
        if (TOMProp* d = first->GetProperty(name)) definitions.push_back(d);
    if (definitions.empty()) return;

    TListLock lock(Collection);
    std::vector<QByteArray> keys;
    keys.reserve(Collection->Count());
    const QChar separator = FormatSettingsSnapshot()->DecimalSeparator;
    for (int i = 0; i < Collection->Count(); ++i)
        keys.push_back(MakeKey(Collection->GetItems(i), definitions, Options, separator));
    const auto keyAt = [&](int i) -> const QByteArray& { return keys[i]; };
    const auto swap = [&](int a, int b) {
        Collection->Exchange(a, b);
        std::swap(keys[a], keys[b]);
    };
    if (SortType == stDescending)
        HoareSort(0, Collection->Count() - 1, keyAt, std::greater<QByteArray>(), swap);
    else
        HoareSort(0, Collection->Count() - 1, keyAt, std::less<QByteArray>(), swap);
}

void TXOMClass::Sort(const QStringList& Names, TSortType SortType)
{
    TXOMQuickSort sorter;
    sorter.Sort(this, Names, SortType, {});
}

}  // namespace brs
