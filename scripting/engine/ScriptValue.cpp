#include "ScriptValue.h"

#include "ScriptError.h"

#include "foundation/system/MemoryAccount.h"

#include <algorithm>
#include <new>

namespace brs::script {

// Text boxes are made and dropped on every native call that gives a text: each thread keeps a few
// dropped boxes' memory for the next ones instead of going to the allocator every time. (Not under the
// address sanitizer, which is to see every box's life.)
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr int PooledBoxes = 0;
#else
constexpr int PooledBoxes = 64;
#endif
struct TBoxPool {
    void* Free[PooledBoxes > 0 ? PooledBoxes : 1];
    int Count = 0;
    bool Gone = false;   // the thread is ending: values dropped after this go straight to the allocator
    ~TBoxPool()
    {
        for (int i = 0; i < Count; ++i) ::operator delete(Free[i]);
        Count = 0;
        Gone = true;
    }
};
thread_local TBoxPool BoxPool;

class TRunPictures;

struct TMeter {
    int64_t Held = 0;
    int64_t Limit = INT64_MAX;
    TRunPictures* Pictures = nullptr;   // the account of the pictures the runs going on make
    bool Exhausted = false;             // a picture was refused: the run's budget is used up
};
thread_local TMeter Meter;

// The pictures of a run with a budget: the pixel memory allocated on the run's thread while it runs, which
// counts against the budget with the texts and arrays. Past the budget the allocation fails (the picture is
// not made) and the budget is used up: every later charge of the run fails, and the run ends with "Out of
// memory" at its next text, array or breath, or with the error the failed allocation raised, which no
// except block catches then.
class TRunPictures final : public TMemoryAccount {
public:
    explicit TRunPictures(TRunPictures* outer) : FOuter(outer) {}
    // An account no picture held at the end of its run, taken up again for the next run on the thread.
    void Reopen(TRunPictures* outer) noexcept
    {
        FOuter = outer;
        FOpen.store(true, std::memory_order_relaxed);
    }
    // What the pictures of this run and of the runs around it hold.
    int64_t Total() const noexcept { return Held() + (FOuter ? FOuter->Total() : 0); }
    bool Admit(int64_t bytes) noexcept override
    {
        TMeter& m = Meter;
        if (!FOpen.load(std::memory_order_relaxed) || m.Pictures != this || bytes <= 0) return true;
        if (m.Held + Total() + bytes <= m.Limit) return true;
        m.Limit = 0;   // nothing more for the rest of the run
        m.Exhausted = true;
        return false;
    }
    void Close() noexcept { FOpen.store(false, std::memory_order_relaxed); }
    TRunPictures* Outer() const noexcept { return FOuter; }

private:
    TRunPictures* FOuter;
    std::atomic<bool> FOpen{true};
};

// The account of the last run on the thread whose pictures all went with it: nothing else holds it (no
// picture charges it any more, none can refund it), so the next run uses it instead of a new one.
// Constant-initialised (read without a guard on every run); the cleaner, a thread-local with a destructor,
// is touched once per thread, when the first spare is kept, and releases the spare as the thread ends.
constinit thread_local TRunPictures* SpareAccount = nullptr;
constinit thread_local bool SpareCleanerArmed = false;
struct TSpareCleaner {
    bool Armed = false;
    ~TSpareCleaner()
    {
        if (SpareAccount) std::exchange(SpareAccount, nullptr)->Release();
    }
};
thread_local TSpareCleaner SpareCleaner;

int64_t BoxBytes(const QString& text) { return static_cast<int64_t>(text.capacity()) * 2 + 48; }
int64_t BoxBytes(const std::vector<TScriptValue>& items)
{
    return static_cast<int64_t>(items.capacity() * sizeof(TScriptValue)) + 48;
}

// A box counted before it is made: past the budget nothing is made.
template <class Box, class Content>
Box* NewCountedBox(void* place, Content&& content, int64_t bytes)
{
    TScriptMemory::Take(bytes);
    try {
        return place ? new (place) Box{1, std::forward<Content>(content), bytes}
                     : new Box{1, std::forward<Content>(content), bytes};
    } catch (...) {
        TScriptMemory::Give(bytes);
        throw;
    }
}

// Counts a box's storage as it is now.
template <class Box>
void CountBox(Box& box, const int64_t bytes)
{
    const int64_t before = box.Counted;
    if (bytes > before) TScriptMemory::Take(bytes - before);
    else TScriptMemory::Give(before - bytes);
    box.Counted = bytes;
}
}  // namespace

void TScriptMemory::Take(int64_t bytes)
{
    TMeter& m = Meter;
    if (bytes > 0 && m.Held + bytes > m.Limit - (m.Pictures ? m.Pictures->Total() : 0))
        throw EScriptError(QStringLiteral("Out of memory"), 0, 0, true);
    m.Held += bytes;
}

void TScriptMemory::Give(int64_t bytes) noexcept { Meter.Held -= bytes; }

void TScriptMemory::Add(int64_t bytes) noexcept { Meter.Held += bytes; }

int64_t TScriptMemory::Held() noexcept { return Meter.Held; }

void TScriptMemoryCharge::Set(int64_t bytes)
{
    if (bytes > FBytes) TScriptMemory::Take(bytes - FBytes);
    else TScriptMemory::Give(FBytes - bytes);
    FBytes = bytes;
}

int64_t TScriptMemory::PictureBytes() noexcept { return Meter.Pictures ? Meter.Pictures->Total() : 0; }

bool TScriptMemory::Exhausted() noexcept { return Meter.Exhausted; }

void TScriptMemory::CheckExhausted()
{
    if (Meter.Exhausted) throw EScriptError(QStringLiteral("Out of memory"), 0, 0, true);
}

TScriptMemory::TBudget::TBudget(int64_t budget) : FOuter(Meter.Limit), FOuterExhausted(Meter.Exhausted)
{
    if (budget <= 0) return;
    TMeter& m = Meter;
    TRunPictures* outer = m.Pictures;
    m.Limit = std::min(FOuter, m.Held + (outer ? outer->Total() : 0) + budget);
    TRunPictures* pictures = SpareAccount;
    if (pictures) {
        SpareAccount = nullptr;
        pictures->Reopen(outer);
    } else {
        pictures = new TRunPictures(outer);
    }
    m.Pictures = pictures;
    FPictures = pictures;
    new (FScope) TMemoryAccountScope(pictures);
}

TScriptMemory::TBudget::~TBudget()
{
    TMeter& m = Meter;
    m.Limit = FOuter;
    m.Exhausted = FOuterExhausted;
    if (!FPictures) return;
    std::launder(reinterpret_cast<TMemoryAccountScope*>(FScope))->~TMemoryAccountScope();
    auto* pictures = static_cast<TRunPictures*>(FPictures);
    m.Pictures = pictures->Outer();
    pictures->Close();
    if (pictures->Held() == 0 && !SpareAccount && pictures->Alone()) {
        if (!SpareCleanerArmed) [[unlikely]] {
            SpareCleaner.Armed = true;
            SpareCleanerArmed = true;
        }
        SpareAccount = pictures;
    } else {
        pictures->Release();   // the pictures still held keep it
    }
}

template <class Text>
TScriptValue::TStringBox* TScriptValue::NewStringBox(Text&& text)
{
    const int64_t bytes = BoxBytes(text);
    void* place = nullptr;
    if constexpr (PooledBoxes > 0) {
        TBoxPool& pool = BoxPool;
        if (pool.Count > 0) place = pool.Free[pool.Count - 1];
    }
    TStringBox* box = NewCountedBox<TStringBox>(place, std::forward<Text>(text), bytes);
    if (place) --BoxPool.Count;
    return box;
}

void TScriptValue::DeleteStringBox(TStringBox* box) noexcept
{
    TScriptMemory::Give(box->Counted);
    if constexpr (PooledBoxes > 0) {
        TBoxPool& pool = BoxPool;
        if (pool.Count < PooledBoxes && !pool.Gone) {
            box->~TStringBox();
            pool.Free[pool.Count++] = box;
            return;
        }
    }
    delete box;
}

TScriptValue::TScriptValue(const QString& s) : FKind(TValueKind::String), FType(varUString)
{
    FString = NewStringBox(s);
}

TScriptValue::TScriptValue(QString&& s) : FKind(TValueKind::String), FType(varUString)
{
    FString = NewStringBox(std::move(s));
}

TScriptValue::TScriptValue(const char* utf8) : TScriptValue(QString::fromUtf8(utf8)) {}

TScriptValue TScriptValue::Typed(int64_t i, TVarType type) noexcept
{
    TScriptValue v;
    v.FKind = type == varBoolean ? TValueKind::Boolean : TValueKind::Integer;
    v.FType = type;
    v.FInt = type == varBoolean ? (i ? 1 : 0) : i;
    return v;
}

TScriptValue TScriptValue::Typed(double d, TVarType type) noexcept
{
    TScriptValue v;
    v.FKind = TValueKind::Float;
    v.FType = type;
    v.FDouble = d;
    return v;
}

TScriptValue TScriptValue::Array(std::vector<TScriptValue> items)
{
    TScriptValue v;
    v.FType = static_cast<TVarType>(varArray | varVariant);
    const int64_t bytes = BoxBytes(items);
    v.FArray = NewCountedBox<TArrayBox>(nullptr, std::move(items), bytes);
    v.FKind = TValueKind::Array;
    return v;
}

BRS_PUBLISHED(TatRecordWrapper)

void TScriptValue::SetObject(TPersistent* obj)
{
    if (obj && obj->ClassType().InheritsFrom(&TatRecordWrapper::StaticClass())) {
        auto* rec = static_cast<TatRecordWrapper*>(obj);
        if (rec->FRefs == 0) {
            // Counted as a small object while values hold it: a script that keeps many records (a colour
            // read for each pixel) meets its budget. Refused, the record goes as its last value would.
            try {
                TScriptMemory::Take(RecordBytes);
            } catch (...) {
                FKind = TValueKind::Empty;
                FType = varEmpty;
                FBits = 0;
                delete rec;
                throw;
            }
            rec->FCounted = RecordBytes;
        }
        ++rec->FRefs;
        FBits = reinterpret_cast<uintptr_t>(rec) | RecordBit;
        return;
    }
    FBits = HandleOf(obj).Bits();
}

void TScriptValue::ReleaseRecord() noexcept
{
    TatRecordWrapper* rec = Record();
    Forget();
    if (--rec->FRefs == 0) {
        TScriptMemory::Give(std::exchange(rec->FCounted, 0));
        delete rec;
    }
}

void TScriptValue::ReleaseBox() noexcept
{
    if (FKind == TValueKind::String) {
        if (--FString->Refs == 0) DeleteStringBox(FString);
    } else if (--FArray->Refs == 0) {
        // A deep nest of arrays is released level by level from here, not by recursion through the
        // destructors of its elements (a chain of a million one-element arrays must not overflow the stack).
        // The list is allocated only when an element's array goes too.
        std::vector<TArrayBox*> pending;
        for (TArrayBox* box = FArray; box;) {
            for (TScriptValue& item : box->Items)
                if (item.FKind == TValueKind::Array) {
                    if (--item.FArray->Refs == 0) pending.push_back(item.FArray);
                    item.Forget();
                }
            TScriptMemory::Give(box->Counted);
            delete box;
            box = nullptr;
            if (!pending.empty()) {
                box = pending.back();
                pending.pop_back();
            }
        }
    }
    Forget();
}

TScriptValue TScriptValue::FromVariant(const Variant& v)
{
    const TVarType type = v.VarType();
    switch (type) {
    case varEmpty: return {};
    case varNull: return Null();
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return Typed(v.RawInt(), type);
    case varSingle: case varDouble: case varCurrency: case varDate: return Typed(v.RawDouble(), type);
    case varObject: return TScriptValue(v.ToObject());
    case varString: case varUString: case varOleStr: {
        TScriptValue s(v.RawString());
        s.FType = type;
        return s;
    }
    default: break;
    }
    if (v.IsArray()) {
        std::vector<TScriptValue> items;
        items.reserve(static_cast<size_t>(v.ArrayLength()));
        for (const Variant& item : v.ArrayItems()) items.push_back(FromVariant(item));
        TScriptValue a = Array(std::move(items));
        a.FType = type;
        return a;
    }
    return Typed(v.RawInt(), type);
}

TScriptValue TScriptValue::FromVariant(Variant&& v)
{
    if (!v.IsStr()) return FromVariant(static_cast<const Variant&>(v));
    TScriptValue s(std::move(v.RawStringRef()));
    s.FType = v.VarType();
    return s;
}

Variant TScriptValue::ToVariant() const
{
    switch (FKind) {
    case TValueKind::Empty: return {};
    case TValueKind::Null: return Variant::Null();
    case TValueKind::Boolean: return Variant(FInt != 0);
    case TValueKind::Object: return Variant(Handle());
    case TValueKind::String:
        if (FType == varUString) return Variant(FString->Text);
        return Variant(FString->Text).AsType(FType);
    case TValueKind::Array: {
        std::vector<Variant> items;
        items.reserve(FArray->Items.size());
        for (const TScriptValue& item : FArray->Items) items.push_back(item.ToVariant());
        return Variant::Array(std::move(items));
    }
    case TValueKind::Float:
        switch (FType) {
        case varDate: return Variant::FromDate(FDouble);
        case varCurrency: return Variant::FromCurrency(FDouble);
        case varSingle: return Variant(static_cast<float>(FDouble));
        default: return Variant(FDouble);
        }
    case TValueKind::Integer:
        switch (FType) {
        case varInteger: return Variant(static_cast<int>(FInt));
        case varSmallint: return Variant::FromSmallint(static_cast<int16_t>(FInt));
        case varByte: return Variant::FromByte(static_cast<uint8_t>(FInt));
        case varLongWord: return Variant(static_cast<unsigned>(FInt));
        case varUInt64: return Variant(static_cast<unsigned long long>(FInt));
        case varInt64: return Variant(static_cast<long long>(FInt));
        default: return Variant(static_cast<long long>(FInt)).AsType(FType);   // ShortInt, Word
        }
    }
    return {};
}

int64_t TScriptValue::ToInt64() const
{
    if (FKind == TValueKind::Integer) return FInt;
    if (FKind == TValueKind::Empty) return 0;
    return ToVariant().ToInt64();
}

double TScriptValue::ToDouble() const
{
    if (FKind == TValueKind::Float) return FDouble;
    if (FKind == TValueKind::Integer && FType != varUInt64) return static_cast<double>(FInt);
    if (FKind == TValueKind::Empty) return 0;
    return ToVariant().ToDouble();
}

bool TScriptValue::ToBool() const
{
    if (FKind == TValueKind::Boolean || FKind == TValueKind::Integer) return FInt != 0;
    if (FKind == TValueKind::Empty) return false;
    return ToVariant().ToBool();
}

QString TScriptValue::ToString() const
{
    if (FKind == TValueKind::String) return FString->Text;
    if (FKind == TValueKind::Empty || FKind == TValueKind::Null) return {};
    return ToVariant().ToString();
}

TPersistent* TScriptValue::ToObject() const
{
    if (FKind == TValueKind::Object) return Handle();
    if (FKind == TValueKind::Empty || FKind == TValueKind::Null) return nullptr;
    return ToVariant().ToObject();
}

QString& TScriptValue::StringRef()
{
    if (FKind != TValueKind::String) {
        // Not a text yet: becomes one (the conversion may raise, leaving the value as it was).
        TScriptValue s(ToString());
        Swap(s);
    } else if (FString->Refs > 1) {
        // The copy first: past the budget this value keeps its share.
        TStringBox* copy = NewStringBox(FString->Text);
        --FString->Refs;
        FString = copy;
    }
    return FString->Text;
}

void TScriptValue::NotAnArray() const
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (Array Variant)")
                                    .arg(ToVariant().TypeName()));
}

void TScriptValue::OutOfBounds()
{
    throw EListError(QStringLiteral("Variant or safe array index out of bounds"));
}

TScriptValue::TArrayBox& TScriptValue::OwnArray()
{
    if (FArray->Refs > 1) {
        TArrayBox* copy = NewCountedBox<TArrayBox>(nullptr, FArray->Items, BoxBytes(FArray->Items));
        --FArray->Refs;
        FArray = copy;
    }
    return *FArray;
}

TScriptValue& TScriptValue::ArrayItemRef(int index)
{
    ArrayItem(index);   // checks
    return OwnArray().Items[static_cast<size_t>(index)];
}

void TScriptValue::UnshareArray()
{
    if (FKind == TValueKind::Array) OwnArray();
}

void TScriptValue::SetArrayLength(int length)
{
    if (FKind != TValueKind::Array) *this = Array({});
    const size_t size = static_cast<size_t>(std::max(length, 0));
    TArrayBox& box = OwnArray();
    // Counted before it grows: past the budget the array stays as it was.
    const int64_t grow =
        size > box.Items.capacity() ? static_cast<int64_t>((size - box.Items.capacity()) * sizeof(TScriptValue)) : 0;
    TScriptMemory::Take(grow);
    try {
        box.Items.resize(size);
    } catch (...) {
        TScriptMemory::Give(grow);
        throw;
    }
    box.Counted += grow;
    CountBox(box, BoxBytes(box.Items));
}

void TScriptValue::Recount() noexcept
{
    if (FKind != TValueKind::String) return;
    // Growth in place was made already: it is counted, and the budget is checked at the next text made.
    const int64_t bytes = BoxBytes(FString->Text);
    Meter.Held += bytes - FString->Counted;
    FString->Counted = bytes;
}

int TScriptValue::Compare(const TScriptValue& o) const
{
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (FKind == TValueKind::Integer && o.FKind == TValueKind::Integer && FType != varUInt64 && o.FType != varUInt64)
        return sign(FInt, o.FInt);
    if (FKind == TValueKind::String && o.FKind == TValueKind::String)
        return sign(FString->Text.compare(o.FString->Text, Qt::CaseSensitive), 0);
    if (IsNumeric() && o.IsNumeric() && FType != varUInt64 && o.FType != varUInt64)
        return sign(ToDouble(), o.ToDouble());
    return ToVariant().Compare(o.ToVariant());
}

bool TScriptValue::operator==(const TScriptValue& o) const
{
    if (IsNull() || o.IsNull()) return IsNull() && o.IsNull();
    // Objects by handle: a freed object is neither nil nor the object now living in its storage.
    if (FKind == TValueKind::Object && o.FKind == TValueKind::Object) return FBits == o.FBits;
    try {
        return Compare(o) == 0;
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

TScriptValue TScriptValue::AsType(TVarType type) const
{
    if (type == FType) return *this;
    return FromVariant(ToVariant().AsType(type));
}

QString TScriptValue::TypeName() const
{
    if (FKind == TValueKind::Array) return QStringLiteral("Array Variant");
    return ToVariant().TypeName();
}

bool TScriptValue::SameAs(const TScriptValue& o) const
{
    if (FType != o.FType) return false;
    switch (FKind) {
    case TValueKind::Empty: case TValueKind::Null: return true;
    case TValueKind::Float: return FDouble == o.FDouble;
    case TValueKind::String: return FString == o.FString || FString->Text == o.FString->Text;
    case TValueKind::Object: return FBits == o.FBits;
    case TValueKind::Array:
        return FArray == o.FArray
               || std::equal(FArray->Items.begin(), FArray->Items.end(), o.FArray->Items.begin(), o.FArray->Items.end(),
                             [](const TScriptValue& x, const TScriptValue& y) { return x.SameAs(y); });
    default: return FInt == o.FInt;
    }
}

}  // namespace brs::script
