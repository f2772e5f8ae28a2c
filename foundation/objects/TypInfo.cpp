/*
 * Describes value types and classes at run time and uses the descriptions to read and write
 * published properties by name. A class description enters the name registry when it is
 * constructed, but merges its own properties with its parent's only at the first property look-up.
 * Generic access runs from a name through FindProperty to a TPropInfo, whose getter and setter
 * functions do the real work. GetPropValue and SetPropValue pick the matching accessor by the
 * property's kind and convert to and from Variant. Unknown names, read-only properties and kinds
 * that do not fit raise EPropertyError.
 */
#include "TypInfo.h"

#include "Classes.h"

#include <QHash>
#include <QMutex>
#include <algorithm>

namespace brs {

// ---- Type descriptions -------------------------------------------------------------------------

int TTypeInfo::GetEnumValue(const QString& name) const
{
    // Blanks around the name are ignored, so pieces of a list can be passed as they are. The
    // result is the position in EnumNames, which is also the ordinal.
    const QStringView n = QStringView(name).trimmed();
    for (int i = 0; i < EnumNames.size(); ++i)
        if (SameName(EnumNames[i], n)) return i;
    return -1;
}

QString TTypeInfo::GetEnumName(int64_t value) const
{
    // The range is tested on the 64-bit value, before the cast to int could wrap a large number
    // into a valid index. For Boolean, 1 gives "True" and 2 gives an empty text.
    if (value < 0 || value >= EnumNames.size()) return QString();
    return EnumNames[static_cast<int>(value)];
}

// On failure value keeps what the caller put there, so only the result tells whether the text was
// an identifier.
bool TTypeInfo::IdentToInt(const QString& ident, int& value) const
{
    for (const TIdentMapEntry& e : IdentMap)
        if (ident.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0) {
            value = e.Value;
            return true;
        }
    return false;
}

bool TTypeInfo::IntToIdent(int value, QString& ident) const
{
    // The first entry with the value wins, so the order of the table decides which identifier is
    // shown when two share a value.
    for (const TIdentMapEntry& e : IdentMap)
        if (e.Value == value) {
            ident = QLatin1String(e.Name);
            return true;
        }
    return false;
}

namespace {
TTypeInfo Ordinal(const char* name, TOrdType ot, int64_t lo, int64_t hi, TTypeKind kind = tkInteger)
{
    TTypeInfo ti;
    ti.Kind = kind;
    ti.Name = QLatin1String(name);
    ti.OrdType = ot;
    ti.MinValue = lo;
    ti.MaxValue = hi;
    return ti;
}
TTypeInfo Float(const char* name, TFloatType ft)
{
    TTypeInfo ti;
    ti.Kind = tkFloat;
    ti.Name = QLatin1String(name);
    ti.FloatType = ft;
    return ti;
}
TTypeInfo Simple(const char* name, TTypeKind kind)
{
    TTypeInfo ti;
    ti.Kind = kind;
    ti.Name = QLatin1String(name);
    return ti;
}
}  // namespace

// Each description is a function-local static, made at the first call, so class descriptions
// constructed during static initialisation can use it in whatever order the source files start.
// The variadic parameter is needed because commas within braces, as in the Boolean initialiser,
// would otherwise split the macro argument.
#define BRS_TYPEINFO(Fn, ...) \
    const TTypeInfo& Fn()      \
    {                          \
        static const TTypeInfo ti = __VA_ARGS__; \
        return ti;             \
    }

// The names must stand in ordinal order, False at 0 and True at 1. Type names further down matter
// as well: TDateTime, TDate and TTime are described just like Double, and GetPropValue recognises
// them by name alone.
BRS_TYPEINFO(TypeInfoBoolean, [] { TTypeInfo t = Ordinal("Boolean", otUByte, 0, 1, tkEnumeration); t.EnumNames = {QStringLiteral("False"), QStringLiteral("True")}; return t; }())
BRS_TYPEINFO(TypeInfoShortInt, Ordinal("ShortInt", otSByte, -128, 127))
BRS_TYPEINFO(TypeInfoByte, Ordinal("Byte", otUByte, 0, 255))
BRS_TYPEINFO(TypeInfoSmallInt, Ordinal("SmallInt", otSWord, -32768, 32767))
BRS_TYPEINFO(TypeInfoWord, Ordinal("Word", otUWord, 0, 65535))
BRS_TYPEINFO(TypeInfoInteger, Ordinal("Integer", otSLong, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
BRS_TYPEINFO(TypeInfoCardinal, Ordinal("Cardinal", otULong, 0, std::numeric_limits<uint32_t>::max()))
BRS_TYPEINFO(TypeInfoInt64, Ordinal("Int64", otSLong, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), tkInt64))
BRS_TYPEINFO(TypeInfoSingle, Float("Single", ftSingle))
BRS_TYPEINFO(TypeInfoDouble, Float("Double", ftDouble))
BRS_TYPEINFO(TypeInfoExtended, Float("Extended", ftExtended))
BRS_TYPEINFO(TypeInfoCurrency, Float("Currency", ftCurr))
BRS_TYPEINFO(TypeInfoTDateTime, Float("TDateTime", ftDouble))
BRS_TYPEINFO(TypeInfoTDate, Float("TDate", ftDouble))
BRS_TYPEINFO(TypeInfoTTime, Float("TTime", ftDouble))
BRS_TYPEINFO(TypeInfoString, Simple("string", tkLString))
BRS_TYPEINFO(TypeInfoChar, Ordinal("Char", otUWord, 0, 65535, tkWChar))
BRS_TYPEINFO(TypeInfoVariant, Simple("Variant", tkVariant))
BRS_TYPEINFO(TypeInfoMethod, Simple("TMethod", tkMethod))

TTypeInfo MakeEnumTypeInfo(const char* name, const char* commaNames)
{
    // The upper limit is a placeholder until the names have been counted.
    TTypeInfo ti = Ordinal(name, otUByte, 0, 0, tkEnumeration);
    for (QString part : QString::fromLatin1(commaNames).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // A value given to an element is cut off and its position counts: "x=0, y=1" gives the
        // names x and y with the ordinals 0 and 1.
        if (eq >= 0) part.truncate(eq);
        part = part.trimmed();
        if (!part.isEmpty()) ti.EnumNames << part;
    }
    // Three names give 2; an empty list gives -1, a range that holds nothing.
    ti.MaxValue = ti.EnumNames.size() - 1;
    return ti;
}

TTypeInfo MakeSetTypeInfo(const TTypeInfo& element)
{
    TTypeInfo ti = Simple("", tkSet);
    ti.Name = QStringLiteral("set of ") + element.Name;
    // Only the address is kept, so the element description must live as long as the set's; a
    // temporary must not be passed. The names are copied, and element i of the enumeration becomes
    // bit i of the set.
    ti.CompType = &element;
    ti.EnumNames = element.EnumNames;
    ti.OrdType = otULong;
    return ti;
}

// The identifiers are only other spellings for some values. A number without an identifier remains
// a valid value of the type.
TTypeInfo MakeIntegerTypeInfo(const char* name, std::vector<TIdentMapEntry> identMap)
{
    TTypeInfo ti = Ordinal(name, otSLong, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    ti.IdentMap = std::move(identMap);
    return ti;
}

// The pointer parameter is never read: its type alone selects this overload, so a null pointer of
// that type is enough to ask for the description.
const TTypeInfo& BrsTypeInfo(TColor*)
{
    static const TTypeInfo ti = MakeIntegerTypeInfo("TColor", {
        {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
        {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
        {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
        {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
        {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
        {clMedGray, "clMedGray"}, {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
        {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
        {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
        {clCaptionText, "clCaptionText"}, {clDefault, "clDefault"},
        {clGradientActiveCaption, "clGradientActiveCaption"},
        {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
        {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
        {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
        {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
        {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"},
        {clMenuText, "clMenuText"}, {clNone, "clNone"}, {clScrollBar, "clScrollBar"},
        {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"}});
    return ti;
}

const TTypeInfo& BrsTypeInfo(TCursor*)
{
    static const TTypeInfo ti = [] {
        TTypeInfo t = MakeIntegerTypeInfo("TCursor", {
            {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
            {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"},
            {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"},
            {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"}, {crHSplit, "crHSplit"},
            {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"}, {crNo, "crNo"},
            {crAppStart, "crAppStart"}, {crHelp, "crHelp"}, {crHandPoint, "crHandPoint"},
            {crSizeAll, "crSizeAll"}});
        // MakeIntegerTypeInfo always describes a 32-bit integer, so the narrower storage and range
        // have to be set afterwards.
        t.OrdType = otSWord;
        t.MinValue = -32768;
        t.MaxValue = 32767;
        return t;
    }();
    return ti;
}

const TTypeInfo& BrsTypeInfo(TFontCharset*)
{
    static const TTypeInfo ti = [] {
        TTypeInfo t = MakeIntegerTypeInfo("TFontCharset", {
            {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
            {SYMBOL_CHARSET, "SYMBOL_CHARSET"}, {MAC_CHARSET, "MAC_CHARSET"},
            {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
            {JOHAB_CHARSET, "JOHAB_CHARSET"}, {GB2312_CHARSET, "GB2312_CHARSET"},
            {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
            {TURKISH_CHARSET, "TURKISH_CHARSET"}, {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
            {HEBREW_CHARSET, "HEBREW_CHARSET"}, {ARABIC_CHARSET, "ARABIC_CHARSET"},
            {BALTIC_CHARSET, "BALTIC_CHARSET"}, {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
            {THAI_CHARSET, "THAI_CHARSET"}, {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
            {OEM_CHARSET, "OEM_CHARSET"}});
        // Narrowed to one unsigned byte, as the helper has filled in a signed 32-bit range.
        t.OrdType = otUByte;
        t.MinValue = 0;
        t.MaxValue = 255;
        return t;
    }();
    return ti;
}

// ---- Property modifiers --------------------------------------------------------------------------

TPropInfo& TPropInfo::ReadOnly()
{
    // Every setter is cleared, whatever the property's kind, while the getters stay. That is how
    // the Set...Prop functions can tell a read-only property from one of another kind. Returning
    // the object lets further modifiers be chained.
    SetOrd = nullptr;
    SetFloat = nullptr;
    SetStr = nullptr;
    SetObj = nullptr;
    SetMethod = nullptr;
    SetVar = nullptr;
    return *this;
}

// ---- Classes -----------------------------------------------------------------------------------

namespace {
QHash<QString, TClass>& ClassRegistry()
{
    // Made on first use, because class descriptions that are themselves static objects may
    // register before this file's own statics would be initialised. The lock below is local to its
    // function for the same reason.
    static QHash<QString, TClass> registry;
    return registry;
}
QMutex& ClassRegistryLock()
{
    static QMutex lock;
    return lock;
}
}  // namespace

void RegisterClassInfo(TClass info)
{
    QMutexLocker lock(&ClassRegistryLock());
    // Names are stored in lower case, so look-ups ignore case, and a second class whose name
    // differs only in case replaces the first. The registry keeps the bare pointer and never
    // removes it, so a description must stay alive as long as look-ups can happen.
    ClassRegistry().insert(info->ClassName().toLower(), info);
}

TClass FindClassInfo(const QString& name)
{
    QMutexLocker lock(&ClassRegistryLock());
    return ClassRegistry().value(name.toLower(), nullptr);
}

TClassInfo::TClassInfo(const char* name, const TClassInfo* parent, std::function<std::vector<TPropInfo>()> ownProps,
                       Factory factory)
    : FName(QString::fromLatin1(name)), FParent(parent), FOwnProps(std::move(ownProps)), FFactory(factory)
{
    // Registration comes last, when the name that serves as key is set and another thread that
    // finds the class sees its members initialised.
    RegisterClassInfo(this);
}

// A class counts as inheriting from itself. A null argument gives false, since the walk stops
// before comparing a null.
bool TClassInfo::InheritsFrom(const TClassInfo* other) const
{
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == other) return true;
    return false;
}

void TClassInfo::Build() const
{
    // The merge runs once even when several threads ask at the same time; the others wait for it.
    // Asking the parent for its properties builds the parent first, and so on up to the root.
    std::call_once(FBuilt, [this] {
        // FAll and FByHash hold pointers into this vector, and so do the lists of descendants. It
        // must not grow or be reassigned after this point, or they would dangle.
        if (FOwnProps) FOwn = FOwnProps();
        if (FParent) FAll = FParent->Properties();
        for (const TPropInfo& p : FOwn) {
            bool replaced = false;
            for (const TPropInfo*& existing : FAll)
                if (existing->Name.compare(p.Name, Qt::CaseInsensitive) == 0) {
                    // A redeclared property takes over the inherited slot, so the order stays that
                    // of the ancestor. Inherited Tag, Name with own name, Size gives Tag, name,
                    // Size, where name is the new description.
                    existing = &p;
                    replaced = true;
                    break;
                }
            if (!replaced) FAll.push_back(&p);
        }
        FByHash.reserve(FAll.size());
        for (const TPropInfo* p : FAll) FByHash.emplace_back(NameHash(p->Name), p);
        // FindProperty does a binary search on the hash, which needs this order.
        std::stable_sort(FByHash.begin(), FByHash.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    });
}

const std::vector<const TPropInfo*>& TClassInfo::Properties() const
{
    Build();
    return FAll;
}

const TPropInfo* TClassInfo::FindProperty(QStringView name) const
{
    // Needed before FByHash is touched, as the table is empty until the first look-up builds it.
    Build();
    const size_t hash = NameHash(name);
    auto it = std::lower_bound(FByHash.begin(), FByHash.end(), hash,
                               [](const auto& entry, size_t h) { return entry.first < h; });
    // Different names can share a hash, so the whole run of equal hashes is walked and the name
    // itself decides.
    for (; it != FByHash.end() && it->first == hash; ++it)
        if (SameName(it->second->Name, name)) return it->second;
    return nullptr;
}

// Names that differ only in case must give the same hash, because FindProperty compares names only
// among entries with an equal hash. Any change to the folding here has to stay in step with
// SameName, or existing properties would no longer be found.
size_t NameHash(QStringView name, size_t seed) noexcept
{
    size_t h = seed ^ 0x9e3779b97f4a7c15ULL;
    for (const QChar c : name) {
        // Property and class names are nearly always ASCII: fold those without the Unicode tables.
        char16_t u = c.unicode();
        if (u < 0x80) {
            // In ASCII a small letter lies 32 above its capital: 'A' is 65 and becomes 97, 'a'.
            if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        } else {
            u = c.toCaseFolded().unicode();
        }
        // Multiplying after each character makes the position count, so "ab" and "ba" are mixed
        // differently.
        h = (h ^ u) * 0x100000001b3ULL;
    }
    return h;
}

// Null for a class without a factory. The argument loses its type on the way, so the caller must
// pass the kind of owner or collection that the class's factory expects.
TPersistent* TClassInfo::CreateInstance(void* ownerOrCollection) const
{
    return FFactory ? FFactory(ownerOrCollection) : nullptr;
}

// ---- TPersistent ---------------------------------------------------------------------------------

const TClassInfo& TPersistent::StaticClass()
{
    // The root of the hierarchy has no parent, no properties and no factory, so its property list
    // is empty and CreateInstance gives null.
    static const TClassInfo info("TPersistent", nullptr, nullptr, nullptr);
    return info;
}

QString TPersistent::ClassName() const { return ClassType().ClassName(); }

void TPersistent::Assign(TPersistent* Source)
{
    // The source gets the chance to copy itself when the destination's class has no copying of its
    // own. The base AssignTo only throws and never calls back, so a pair that neither side
    // supports ends in an error instead of an endless recursion.
    if (Source)
        Source->AssignTo(this);
    else
        throw EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassName(), Dest ? Dest->ClassName() : QStringLiteral("nil")));
}

void Free(TPersistent* obj)
{
    if (!obj) return;
    // Called while the object is still whole; inside the base destructor the derived parts would
    // already be gone. A plain delete skips this step, so objects that rely on it must be released
    // through Free.
    obj->BeforeDestruction();
    delete obj;
}

// ---- Generic access ------------------------------------------------------------------------------

namespace {
[[noreturn]] void UnknownProperty(const QString& name)
{
    throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
}
[[noreturn]] void ReadOnlyProperty() { throw EPropertyError(QStringLiteral("Property is read-only")); }
[[noreturn]] void WrongKind(const TPropInfo& p)
{
    // A property without a type description is reported by its own name.
    throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(p.PropType ? p.PropType->Name : p.Name));
}
}  // namespace

// The look-up uses the object's actual class, so properties of a subclass are found through a base
// reference. Null means that the name is not published.
const TPropInfo* GetPropInfo(const TPersistent& obj, const QString& name)
{
    return obj.ClassType().FindProperty(name);
}

const TPropInfo& GetPropInfoOrRaise(const TPersistent& obj, const QString& name)
{
    const TPropInfo* p = GetPropInfo(obj, name);
    if (!p) UnknownProperty(name);
    return *p;
}

bool IsPublishedProp(const TPersistent& obj, const QString& name) { return GetPropInfo(obj, name) != nullptr; }

int64_t GetOrdProp(const TPersistent& obj, const TPropInfo& p)
{
    // The presence of the getter is the test for the kind. Each kind of value has its own getter,
    // and a property has only those that fit it.
    if (!p.GetOrd) WrongKind(p);
    return p.GetOrd(obj);
}
void SetOrdProp(TPersistent& obj, const TPropInfo& p, int64_t v)
{
    // A missing setter has two causes: with a getter of this kind the property is read-only,
    // without one it is of another kind. Both helpers throw, so the call below is reached only
    // with a setter. The other setters here follow the same pattern.
    if (!p.SetOrd) { if (p.GetOrd) ReadOnlyProperty(); WrongKind(p); }
    p.SetOrd(obj, v);
}
double GetFloatProp(const TPersistent& obj, const TPropInfo& p)
{
    if (!p.GetFloat) WrongKind(p);
    return p.GetFloat(obj);
}
void SetFloatProp(TPersistent& obj, const TPropInfo& p, double v)
{
    if (!p.SetFloat) { if (p.GetFloat) ReadOnlyProperty(); WrongKind(p); }
    p.SetFloat(obj, v);
}
QString GetStrProp(const TPersistent& obj, const TPropInfo& p)
{
    if (!p.GetStr) WrongKind(p);
    return p.GetStr(obj);
}
void SetStrProp(TPersistent& obj, const TPropInfo& p, const QString& v)
{
    if (!p.SetStr) { if (p.GetStr) ReadOnlyProperty(); WrongKind(p); }
    p.SetStr(obj, v);
}
TPersistent* GetObjectProp(const TPersistent& obj, const TPropInfo& p)
{
    if (!p.GetObj) WrongKind(p);
    return p.GetObj(obj);
}
void SetObjectProp(TPersistent& obj, const TPropInfo& p, TPersistent* v)
{
    if (!p.SetObj) { if (p.GetObj) ReadOnlyProperty(); WrongKind(p); }
    p.SetObj(obj, v);
}
TMethod GetMethodProp(const TPersistent& obj, const TPropInfo& p)
{
    if (!p.GetMethod) WrongKind(p);
    return p.GetMethod(obj);
}
void SetMethodProp(TPersistent& obj, const TPropInfo& p, const TMethod& v)
{
    if (!p.SetMethod) { if (p.GetMethod) ReadOnlyProperty(); WrongKind(p); }
    p.SetMethod(obj, v);
}
Variant GetVariantProp(const TPersistent& obj, const TPropInfo& p)
{
    if (!p.GetVar) WrongKind(p);
    return p.GetVar(obj);
}
void SetVariantProp(TPersistent& obj, const TPropInfo& p, const Variant& v)
{
    if (!p.SetVar) { if (p.GetVar) ReadOnlyProperty(); WrongKind(p); }
    p.SetVar(obj, v);
}

QString SetToString(const TTypeInfo& setType, uint64_t bits, bool brackets)
{
    QStringList names;
    // Bit i stands for name i: bits 5 (binary 101) with the names a, b, c give "[a,c]". Bits
    // beyond the names are left out, and the bound of 64 keeps the shift within the width of the
    // value.
    for (int i = 0; i < setType.EnumNames.size() && i < 64; ++i)
        if ((bits >> i) & 1U) names << setType.EnumNames[i];
    const QString joined = names.join(QLatin1Char(','));
    return brackets ? QLatin1Char('[') + joined + QLatin1Char(']') : joined;
}

// Reverses SetToString, with or without brackets. Text without names gives 0, the empty set, and a
// name given twice sets the same bit again.
uint64_t StringToSet(const TTypeInfo& setType, const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char(']'))) t.chop(1);
    uint64_t bits = 0;
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        // The split drops empty parts but not blank ones, so "a, ,b" still arrives here with a
        // blank part.
        if (name.isEmpty()) continue;
        const int v = setType.GetEnumValue(name);
        if (v < 0 || v > 63)
            throw EPropertyError(QStringLiteral("Invalid property element: %1").arg(name));
        // The 1 is widened before the shift, as an int could not hold the bits from 32 to 63.
        bits |= uint64_t(1) << v;
    }
    return bits;
}

Variant GetPropValue(const TPersistent& obj, const TPropInfo& p)
{
    switch (p.Kind()) {
    case tkEnumeration: {
        const int64_t v = GetOrdProp(obj, p);
        // Booleans come back as real Booleans, other enumerations as the name of the value. An
        // ordinal outside the names gives an empty text.
        if (p.PropType->IsBoolean()) return Variant(v != 0);
        return Variant(p.PropType->GetEnumName(v));
    }
    case tkSet: return Variant(SetToString(*p.PropType, static_cast<uint64_t>(GetOrdProp(obj, p))));
    case tkInteger: {
        const int64_t v = GetOrdProp(obj, p);
        // An unsigned 32-bit value needs its own branch: 4294967295 cast to int would come back as
        // -1.
        if (p.PropType->OrdType == otULong) return Variant(static_cast<unsigned>(v));
        return Variant(static_cast<int>(v));
    }
    case tkChar: case tkWChar: return Variant(QString(QChar(static_cast<char16_t>(GetOrdProp(obj, p)))));
    case tkInt64: return Variant(static_cast<long long>(GetOrdProp(obj, p)));
    case tkFloat: {
        const double d = GetFloatProp(obj, p);
        const QString& n = p.PropType->Name;
        // The date types share kind and storage with Double, so the type name is all that
        // separates them. A description under another name would give a plain number here.
        if (n == QLatin1String("TDateTime") || n == QLatin1String("TDate") || n == QLatin1String("TTime"))
            return Variant::FromDate(d);
        if (p.PropType->FloatType == ftCurr) return Variant::FromCurrency(d);
        if (p.PropType->FloatType == ftSingle) return Variant(static_cast<float>(d));
        return Variant(d);
    }
    case tkString: case tkLString: case tkWString: return Variant(GetStrProp(obj, p));
    case tkClass: return Variant(GetObjectProp(obj, p));
    case tkVariant: return GetVariantProp(obj, p);
    // Methods end here as well; they are read through GetMethodProp. WrongKind never returns, so
    // no value is needed after it.
    default: WrongKind(p);
    }
}

Variant GetPropValue(const TPersistent& obj, const QString& name)
{
    return GetPropValue(obj, GetPropInfoOrRaise(obj, name));
}

void SetPropValue(TPersistent& obj, const TPropInfo& p, const Variant& value)
{
    // Tested before any conversion, so a read-only property reports that, and not a complaint
    // about the value.
    if (!p.HasWrite()) ReadOnlyProperty();
    switch (p.Kind()) {
    case tkEnumeration: {
        if (value.IsStr()) {
            const int v = p.PropType->GetEnumValue(value.ToString());
            if (v < 0) {
                // Boolean texts other than the two names are left to the variant's own conversion.
                // For other enumerations an unknown name is an error.
                if (p.PropType->IsBoolean()) {
                    SetOrdProp(obj, p, value.ToBool() ? 1 : 0);
                    return;
                }
                throw EPropertyError(QStringLiteral("Invalid property value"));
            }
            SetOrdProp(obj, p, v);
        } else if (p.PropType->IsBoolean()) {
            SetOrdProp(obj, p, value.ToBool() ? 1 : 0);
        } else {
            // A value that is not text is taken as the ordinal itself, not as a name.
            SetOrdProp(obj, p, value.ToInt64());
        }
        return;
    }
    case tkSet:
        // Text is read as a list of element names, and an empty value takes the same path.
        // Anything else is taken as the bits themselves, so 5 sets elements 0 and 2.
        if (value.IsStr() || value.IsEmpty())
            SetOrdProp(obj, p, static_cast<int64_t>(StringToSet(*p.PropType, value.ToString())));
        else
            SetOrdProp(obj, p, value.ToInt64());
        return;
    case tkInteger: case tkInt64: {
        int v = 0;
        // An identifier such as "clRed" is tried first. Text that is not in the table goes on to
        // the numeric conversion below, so numbers written as text work too.
        if (value.IsStr() && !p.PropType->IdentMap.empty() && p.PropType->IdentToInt(value.ToString(), v)) {
            SetOrdProp(obj, p, v);
            return;
        }
        SetOrdProp(obj, p, value.ToInt64());
        return;
    }
    case tkChar: case tkWChar: {
        const QString s = value.ToString();
        // Only the first UTF-16 unit is stored, so "abc" writes 'a'; empty text writes character
        // 0.
        SetOrdProp(obj, p, s.isEmpty() ? 0 : s.at(0).unicode());
        return;
    }
    case tkFloat: {
        if (value.IsStr()) {
            TDateTime d;
            double f;
            // The number is tried before the date, so text that can be read as a number is never
            // taken for a date. A date text is stored as its numeric date value, also in a
            // property that is not a date type.
            if (TryStrToFloat(value.ToString(), f)) SetFloatProp(obj, p, f);
            else if (TryStrToDateTime(value.ToString(), d)) SetFloatProp(obj, p, d);
            else SetFloatProp(obj, p, value.ToDouble());  // raises the conversion error
        } else {
            SetFloatProp(obj, p, value.ToDouble());
        }
        return;
    }
    case tkString: case tkLString: case tkWString: SetStrProp(obj, p, value.ToString()); return;
    case tkClass: SetObjectProp(obj, p, value.ToObject()); return;
    case tkVariant: SetVariantProp(obj, p, value); return;
    default: WrongKind(p);
    }
}

void SetPropValue(TPersistent& obj, const QString& name, const Variant& value)
{
    SetPropValue(obj, GetPropInfoOrRaise(obj, name), value);
}

}  // namespace brs
