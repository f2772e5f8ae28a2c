// TScriptValue: the compact value of the script engine, 16 bytes. Numbers and Booleans are held inline,
// texts and arrays in shared boxes with copy on write (their reference counts are plain integers, not
// atomics: a value belongs to the thread of the run that made it), objects as generational handles
// (TObjectHandle: never an address, never owning the object; a handle whose object was destroyed
// resolves to null and says so through IsFreedObject, also when new storage reuses the address).
//
// Every foundation Variant converts to a TScriptValue and back without loss: the value keeps its
// Variant type code (Byte, Date, Currency, AnsiString ...) beside its kind, so bindings can pass values
// between native code (which speaks Variant) and scripts without changing what a script sees.
// Conversions a value does not hold natively (a text as a number, a Date as a text ...) follow the
// Variant's rules exactly: they go through it.
#pragma once

#include "foundation/base/Variant.h"
#include "foundation/objects/TypInfo.h"
#include "foundation/system/MemoryAccount.h"

#include <QString>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace brs::script {

// A record (a point, a rectangle, a library's record) as scripts see it: an object with the record's
// fields. Values hold it by reference count, not by handle: a record read in a loop goes with the last
// value holding it, and a run never piles them up.
class TatRecordWrapper : public TPersistent {
    BRS_CLASS(TatRecordWrapper, TPersistent)
public:
    int RefCount() const { return FRefs; }

private:
    friend class TScriptValue;
    int FRefs = 0;
    int64_t FCounted = 0;   // what the run's memory budget holds for it while values hold it
};

enum class TValueKind : uint8_t {
    Empty,     // never assigned
    Null,      // explicitly no value
    Boolean,
    Integer,   // every integer Variant type (Integer, Int64, Byte, Cardinal ...), held as an int64
    Float,     // Single, Double, Currency and Date, held as a double
    String,    // shared, copy on write
    Array,     // shared elements: copy on write for values, written in place for references
    Object,    // a handle: the object reference, never owned by the value
    // String, Array and Object stay last: Release and Retain test them with one compare.
};

class TScriptValue {
public:
    TScriptValue() noexcept = default;   // Empty
    static TScriptValue Null() noexcept { TScriptValue v; v.FKind = TValueKind::Null; v.FType = varNull; return v; }
    explicit TScriptValue(bool b) noexcept : FKind(TValueKind::Boolean), FType(varBoolean) { FInt = b ? 1 : 0; }
    explicit TScriptValue(int i) noexcept : FKind(TValueKind::Integer), FType(varInteger) { FInt = i; }
    explicit TScriptValue(long i) noexcept : FKind(TValueKind::Integer), FType(varInt64) { FInt = i; }
    explicit TScriptValue(long long i) noexcept : FKind(TValueKind::Integer), FType(varInt64) { FInt = i; }
    explicit TScriptValue(double d) noexcept : FKind(TValueKind::Float), FType(varDouble) { FDouble = d; }
    explicit TScriptValue(const QString& s);
    explicit TScriptValue(QString&& s);        // takes the text over (no reference count update)
    explicit TScriptValue(const char* utf8);   // a text, never the Boolean a pointer would convert to
    explicit TScriptValue(TPersistent* obj) : FKind(TValueKind::Object), FType(varObject) { SetObject(obj); }
    // An integer or float with the given Variant type code (varByte, varDate, varCurrency ...).
    static TScriptValue Typed(int64_t i, TVarType type) noexcept;
    static TScriptValue Typed(double d, TVarType type) noexcept;
    // An object's value from the bits of its handle (an object no record, alive), as the value of the
    // object itself holds them: no look-up of the handle by address.
    static TScriptValue OfHandle(uint64_t bits) noexcept
    {
        TScriptValue v;
        v.FKind = TValueKind::Object;
        v.FType = varObject;
        v.FBits = bits;
        return v;
    }
    static TScriptValue FromDate(double d) noexcept { return Typed(d, varDate); }
    static TScriptValue FromCurrency(double c) noexcept { return Typed(c, varCurrency); }
    // An array of the elements, indexed from 0.
    static TScriptValue Array(std::vector<TScriptValue> items);

    TScriptValue(const TScriptValue& o) noexcept : FKind(o.FKind), FType(o.FType), FBits(o.FBits) { Retain(); }
    TScriptValue(TScriptValue&& o) noexcept : FKind(o.FKind), FType(o.FType), FBits(o.FBits) { o.Forget(); }
    TScriptValue& operator=(const TScriptValue& o) noexcept
    {
        if (this != &o) { TScriptValue copy(o); Swap(copy); }
        return *this;
    }
    // o may live in the array this value releases (x = std::move(x's element)): it is taken first.
    TScriptValue& operator=(TScriptValue&& o) noexcept
    {
        if (this != &o) { TScriptValue taken(std::move(o)); Swap(taken); }
        return *this;
    }
    __attribute__((always_inline)) ~TScriptValue() { Release(); }
    void Swap(TScriptValue& o) noexcept
    {
        std::swap(FKind, o.FKind);
        std::swap(FType, o.FType);
        std::swap(FBits, o.FBits);
    }

    // Conversion to and from the foundation's Variant, exact both ways. A Variant array becomes an array
    // of values (its elements converted); ToVariant of an array makes a Variant array of its own.
    static TScriptValue FromVariant(const Variant& v);
    // The same, taking a text over from the Variant (no reference count update of the text).
    static TScriptValue FromVariant(Variant&& v);
    Variant ToVariant() const;

    TValueKind Kind() const noexcept { return FKind; }
    TVarType VarType() const noexcept { return FType; }
    bool IsEmpty() const noexcept { return FKind == TValueKind::Empty; }
    bool IsNull() const noexcept { return FKind == TValueKind::Null; }
    bool IsBoolean() const noexcept { return FKind == TValueKind::Boolean; }
    bool IsInteger() const noexcept { return FKind == TValueKind::Integer; }
    bool IsFloat() const noexcept { return FKind == TValueKind::Float; }
    bool IsOrdinal() const noexcept { return FKind == TValueKind::Integer || FKind == TValueKind::Boolean; }
    bool IsNumeric() const noexcept { return IsOrdinal() || FKind == TValueKind::Float; }   // Booleans too
    bool IsEmptyOrNull() const noexcept { return FKind == TValueKind::Empty || FKind == TValueKind::Null; }
    bool IsStr() const noexcept { return FKind == TValueKind::String; }
    bool IsArray() const noexcept { return FKind == TValueKind::Array; }
    bool IsObject() const noexcept { return FKind == TValueKind::Object; }

    // Direct access for code that checked the kind first.
    int64_t RawInt() const noexcept { return FInt; }        // Integer; Boolean as 1 or 0
    double RawDouble() const noexcept { return FDouble; }   // Float
    const QString& RawString() const noexcept;              // String
    // The object named (Object kind); null for nil, for other kinds and for an object that was destroyed.
    TPersistent* Handle() const noexcept
    {
        if (FKind != TValueKind::Object) return nullptr;
        if (FBits & RecordBit) return Record();
        return ResolveHandle(TObjectHandle::FromBits(FBits));
    }
    // An object value (not nil) whose object was destroyed.
    bool IsFreedObject() const noexcept
    {
        return FKind == TValueKind::Object && FBits != 0 && !(FBits & RecordBit)
               && !ResolveHandle(TObjectHandle::FromBits(FBits));
    }
    bool IsRecord() const noexcept { return FKind == TValueKind::Object && (FBits & RecordBit); }
    uint64_t HandleBits() const noexcept { return FKind == TValueKind::Object ? FBits : 0; }

    // Stores without a temporary (the hot paths of the engine).
    __attribute__((always_inline)) void AssignInt(int64_t i, TVarType type = varInteger) noexcept
    {
        Release();
        FKind = TValueKind::Integer;
        FType = type;
        FInt = i;
    }
    // The same into a value that holds nothing to release (Empty, a number: a fresh frame slot).
    __attribute__((always_inline)) void InitInt(int64_t i) noexcept
    {
        FKind = TValueKind::Integer;
        FType = varInteger;
        FInt = i;
    }
    // Empty again: kind, type and bits all 0 in one store (a frame's slots as it is popped).
    void Clear() noexcept
    {
        Release();
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
    }

    // The Variant conversions (Empty gives 0, "" or False; Null and texts that are no numbers raise
    // EVariantTypeCastError; Boolean True is -1 as a number; floats round halves to even).
    int64_t ToInt64() const;
    int ToInt() const { return static_cast<int>(ToInt64()); }
    double ToDouble() const;
    bool ToBool() const;
    QString ToString() const;
    TPersistent* ToObject() const;   // none for Empty, Null and 0; raises for other kinds

    // Texts. StringRef gives the text to change in place, unshared first (any other value is converted to
    // its text first); RawStringRef is the same for a value known to be a text.
    QString& StringRef();
    QString& RawStringRef() { return StringRef(); }
    // Counts a text's storage again after it was changed in place through RawStringRef.
    void Recount() noexcept;

    // Arrays, under the Variant's names (code written for one reads the other). ArrayLength is 0 for
    // anything else; ArrayItem raises EVariantTypeCastError on a non-array and EListError on an index out
    // of range, as the Variant does. Reading is inline: no call, no reference count.
    int ArrayLength() const noexcept;
    const TScriptValue& ArrayItem(int index) const;
    const std::vector<TScriptValue>& ArrayItems() const;
    // Writes as a value: the elements are unshared first, so no copy of this value sees the change.
    TScriptValue& ArrayItemRef(int index);
    // Writes as a reference (dynamic arrays): the change shows through every copy sharing the elements.
    TScriptValue& SharedArrayItemRef(int index);
    // Gives this value elements of its own (nothing for a non-array or elements no copy shares).
    void UnshareArray();
    bool SharesArrayWith(const TScriptValue& o) const noexcept
    {
        return FKind == TValueKind::Array && o.FKind == TValueKind::Array && FArray == o.FArray;
    }
    // Grows with Empty elements or shrinks, in place (a non-array becomes an array of its own first).
    void SetArrayLength(int length);

    // Delphi's comparison and the same type and value, as Variant gives them (numbers and texts compared
    // without converting).
    int Compare(const TScriptValue& o) const;
    bool operator==(const TScriptValue& o) const;   // Null equals only Null; a text that is no number no number
    bool operator!=(const TScriptValue& o) const { return !(*this == o); }
    bool SameAs(const TScriptValue& o) const;
    // Delphi's VarAsType and the Variant's type names ("Integer", "UnicodeString" ...).
    TScriptValue AsType(TVarType type) const;
    QString TypeName() const;

private:
    struct TStringBox;
    struct TArrayBox;

    template <class Text>
    static TStringBox* NewStringBox(Text&& text);
    static void DeleteStringBox(TStringBox* box) noexcept;
    void Retain() const noexcept;
    // The kinds that hold something (String, Array, Object) are the last ones: numbers pass one compare.
    __attribute__((always_inline)) void Release() noexcept
    {
        if (FKind < TValueKind::String) return;
        if (FKind != TValueKind::Object) ReleaseBox();
        else if (FBits & RecordBit) ReleaseRecord();
    }
    void ReleaseRecord() noexcept;
    void SetObject(TPersistent* obj);
    // What a record counts against the run's memory budget: a small object with its allocator's share.
    static constexpr int64_t RecordBytes = 128;
    // Records are held by address with this bit set (handles never have it).
    static constexpr uint64_t RecordBit = uint64_t(1) << 63;
    TatRecordWrapper* Record() const noexcept
    {
        return reinterpret_cast<TatRecordWrapper*>(static_cast<uintptr_t>(FBits & ~RecordBit));
    }
    void ReleaseBox() noexcept;
    void Forget() noexcept { FKind = TValueKind::Empty; FType = varEmpty; FBits = 0; }
    TArrayBox& OwnArray();
    [[noreturn]] void NotAnArray() const;
    [[noreturn]] static void OutOfBounds();

    TValueKind FKind = TValueKind::Empty;
    TVarType FType = varEmpty;
    union {
        int64_t FInt;
        double FDouble;
        TStringBox* FString;
        TArrayBox* FArray;
        uint64_t FBits = 0;
    };
};

static_assert(sizeof(TScriptValue) == 16, "the compact value is two machine words");
static_assert(int(TValueKind::Empty) == 0 && varEmpty == 0, "Clear makes a value Empty by zeroing all of it");

// The shared boxes: a plain count of the values holding them (one thread) and their contents.
struct TScriptValue::TStringBox {
    int Refs = 1;
    QString Text;
    int64_t Counted = 0;   // the bytes TScriptMemory holds for this box
};

struct TScriptValue::TArrayBox {
    int Refs = 1;
    std::vector<TScriptValue> Items;
    int64_t Counted = 0;
};

// The memory a thread's script values hold (texts and arrays, by their storage; the slot stacks'
// chunks), checked against the budget of the run going on on that thread together with the pixel memory of
// the pictures the run makes (charged to the run's memory account where the pixels are allocated).
class TScriptMemory {
public:
    // Adds bytes; past the budget, the run ends with the fatal script error "Out of memory" and nothing
    // is added.
    static void Take(int64_t bytes);
    static void Give(int64_t bytes) noexcept;
    // Adds bytes without the check (where a failure cannot be undone: a frame being pushed); the next
    // Take sees them.
    static void Add(int64_t bytes) noexcept;
    static int64_t Held() noexcept;
    // The pixel memory the pictures of the runs going on with a budget hold.
    static int64_t PictureBytes() noexcept;
    // Whether a picture of the run going on was refused for its budget; the second form ends the run then
    // with the fatal script error "Out of memory".
    static bool Exhausted() noexcept;
    static void CheckExhausted();
    // For the life of an outermost run: at most budget more bytes than are held now (0 = no limit), the
    // pictures made on the thread meanwhile included; the budget before comes back at the end.
    class TBudget {
    public:
        explicit TBudget(int64_t budget);
        ~TBudget();
        TBudget(const TBudget&) = delete;
        TBudget& operator=(const TBudget&) = delete;

    private:
        int64_t FOuter;
        bool FOuterExhausted;
        TMemoryAccount* FPictures = nullptr;   // the run's pictures, the thread's account while it runs
        // The run's account as the thread's while the run goes on (made only for a budget).
        alignas(TMemoryAccountScope) unsigned char FScope[sizeof(TMemoryAccountScope)];
    };
};

// What an object a script made holds outside the script's values (a string list's lines, a list's items,
// a memory stream's buffer), counted in its thread's TScriptMemory while the object lives.
class TScriptMemoryCharge {
public:
    TScriptMemoryCharge() = default;
    ~TScriptMemoryCharge() { TScriptMemory::Give(FBytes); }
    TScriptMemoryCharge(const TScriptMemoryCharge&) = delete;
    TScriptMemoryCharge& operator=(const TScriptMemoryCharge&) = delete;
    // Counts bytes in place of what was counted; past the budget "Out of memory" and the count stays.
    void Set(int64_t bytes);
    void Change(int64_t delta) { Set(FBytes + delta); }
    int64_t Bytes() const noexcept { return FBytes; }

private:
    int64_t FBytes = 0;
};

inline void TScriptValue::Retain() const noexcept
{
    if (FKind < TValueKind::String) return;
    if (FKind == TValueKind::String) ++FString->Refs;
    else if (FKind == TValueKind::Array) ++FArray->Refs;
    else if (FBits & RecordBit) ++Record()->FRefs;
}

inline const QString& TScriptValue::RawString() const noexcept { return FString->Text; }

inline int TScriptValue::ArrayLength() const noexcept
{
    return FKind == TValueKind::Array ? static_cast<int>(FArray->Items.size()) : 0;
}

inline const std::vector<TScriptValue>& TScriptValue::ArrayItems() const
{
    if (FKind != TValueKind::Array) NotAnArray();
    return FArray->Items;
}

inline const TScriptValue& TScriptValue::ArrayItem(int index) const
{
    const auto& items = ArrayItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) OutOfBounds();
    return items[static_cast<size_t>(index)];
}

inline TScriptValue& TScriptValue::SharedArrayItemRef(int index)
{
    ArrayItem(index);   // checks
    return FArray->Items[static_cast<size_t>(index)];
}

}  // namespace brs::script
