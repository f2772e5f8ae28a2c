// TList and TCollection / TCollectionItem of the library Classes. A TList holds any values (objects by
// reference, as the run time's list of pointers holds them; IndexOf and Remove compare objects by
// identity and other values by type and value). Collections create their items from the item class the
// script names; items a collection deletes are remembered as freed, so a script that keeps one gets an
// error instead of a dangling object.
#include "RtlStreams.h"
#include "ScriptOps.h"
#include "PascalScripter.h"

#include "foundation/objects/Classes.h"

namespace brs::script {

// Its items count against the run's memory budget.
class TScriptList : public TPersistent {
    BRS_CLASS(TScriptList, TPersistent)
public:
    // The size of this vector is the script's Count. Code that adds, drops or replaces an entry
    // must adjust FCharge too, while reordering leaves the total as it is.
    std::vector<Variant> FItems;
    // Only a number reported to the script: it is not used to reserve room in FItems. It stays at
    // or above the item count, and removing items does not lower it, apart from Clear, which sets
    // it to 0.
    int FCapacity = 0;
    TScriptMemoryCharge FCharge;
};

BRS_PUBLISHED(TScriptList)

namespace {

// The cast is unchecked, so it holds only for methods defined on the TList class, as DefineList
// does.
TScriptList& List(TatCall& c) { return *static_cast<TScriptList*>(c.Object()); }

// The word in what completes the message: "index" with -1 reads "List index out of bounds (-1)".
[[noreturn]] void ListError(const char* what, int64_t value)
{
    throw EListError(QStringLiteral("List %1 out of bounds (%2)").arg(QLatin1String(what)).arg(value));
}

// The range is tested in 64 bits before narrowing, so a huge script value cannot wrap into a valid
// index. With orEnd the position just past the last item passes too: in a list of 3, index 3 is
// good for Insert but an error for Delete.
int CheckedIndex(const TScriptList& l, int64_t index, bool orEnd = false)
{
    const auto count = static_cast<int64_t>(l.FItems.size());
    if (index < 0 || index > count || (index == count && !orEnd)) ListError("index", index);
    return static_cast<int>(index);
}

bool SameItem(const Variant& a, const Variant& b)
{
    // An object never equals a value that is not one, and two nil references count as the same
    // item.
    if (a.IsObject() || b.IsObject()) return a.IsObject() && b.IsObject() && a.ToObject() == b.ToObject();
    return a.SameAs(b);
}

// An estimate for the memory budget. A string of 10 characters counts 10 * 2 + 32 = 52 bytes on
// top of the Variant itself, an array adds its elements recursively, and an object counts as a
// bare reference, whatever its own size.
int64_t ItemBytes(const Variant& v)
{
    int64_t bytes = sizeof(Variant);
    if (v.IsStr()) bytes += static_cast<int64_t>(v.ToString().size()) * 2 + 32;
    if (v.IsArray())
        for (const Variant& item : v.ArrayItems()) bytes += ItemBytes(item);
    return bytes;
}

// Walks the whole list and replaces the charge, for bulk removals where the bytes of the dropped
// items were not summed one by one.
void Recount(TScriptList& l)
{
    int64_t bytes = 0;
    for (const Variant& item : l.FItems) bytes += ItemBytes(item);
    l.FCharge.Set(bytes);
}

void EraseAt(TScriptList& l, int at)
{
    // The bytes are taken off while the item still exists, as its size is read from the item
    // itself. The caller must pass a valid position.
    l.FCharge.Change(-ItemBytes(l.FItems[static_cast<size_t>(at)]));
    l.FItems.erase(l.FItems.begin() + at);
}

// A linear search that gives the first of several equal items, or -1.
int IndexOf(const TScriptList& l, const Variant& item)
{
    for (size_t i = 0; i < l.FItems.size(); ++i)
        if (SameItem(l.FItems[i], item)) return static_cast<int>(i);
    return -1;
}

// Makes way for one more item, and must run before the insertion since it tests the present size.
// Capacity rises only when the list is full: 4 items with capacity 4 give 5, while capacity 10
// stays 10.
void Grow(TScriptList& l)
{
    if (l.FItems.size() >= static_cast<size_t>(MaxScriptArray)) ListError("count", MaxScriptArray + int64_t(1));
    l.FCapacity = std::max(l.FCapacity, static_cast<int>(l.FItems.size()) + 1);
}

// Counted before it is stored.
void InsertAt(TScriptList& l, int at, const Variant& item)
{
    Grow(l);
    l.FCharge.Change(ItemBytes(item));
    l.FItems.insert(l.FItems.begin() + at, item);
}

void SetCount(TScriptList& l, int64_t count)
{
    if (count < 0 || count > MaxScriptArray) ListError("count", count);
    const auto size = static_cast<int64_t>(l.FItems.size());
    // Each new slot costs one bare Variant, which is what ItemBytes gives for nil; going from 2 to
    // 5 items adds three of them, before the vector grows.
    if (count > size) l.FCharge.Change((count - size) * int64_t(sizeof(Variant)));
    // New slots hold nil object references, so Pack can remove them again.
    l.FItems.resize(static_cast<size_t>(count), Variant(static_cast<TPersistent*>(nullptr)));
    // Dropped items may have been strings or arrays of differing size, so the charge is counted
    // afresh from what is left.
    if (count < size) Recount(l);
    l.FCapacity = std::max(l.FCapacity, static_cast<int>(count));
}

void DefineList(TatScriptClass& cls)
{
    cls.DefineMethod(QStringLiteral("Create"), 0, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(new TScriptList));
    }, true);
    cls.DefineMethod(QStringLiteral("Add"), 1, true, [](TatCall& c) {
        TScriptList& l = List(c);
        InsertAt(l, static_cast<int>(l.FItems.size()), c.Arg(0));
        c.Result = static_cast<int>(l.FItems.size()) - 1;
    });
    cls.DefineMethod(QStringLiteral("Insert"), 2, false, [](TatCall& c) {
        TScriptList& l = List(c);
        // The index is checked before InsertAt starts, so a bad one leaves items, capacity and
        // charge untouched. Inserting at Count appends.
        InsertAt(l, CheckedIndex(l, I64(c, 0), true), c.Arg(1));
    });
    cls.DefineMethod(QStringLiteral("Delete"), 1, false, [](TatCall& c) {
        TScriptList& l = List(c);
        EraseAt(l, CheckedIndex(l, I64(c, 0)));
    });
    // Gives the position the item had, or -1 without an error when it is not in the list. Only the
    // first of several equal items goes.
    cls.DefineMethod(QStringLiteral("Remove"), 1, true, [](TatCall& c) {
        TScriptList& l = List(c);
        const int at = IndexOf(l, c.Arg(0));
        if (at >= 0) EraseAt(l, at);
        c.Result = at;
    });
    cls.DefineMethod(QStringLiteral("Extract"), 1, true, [](TatCall& c) {
        TScriptList& l = List(c);
        const int at = IndexOf(l, c.Arg(0));
        c.Result = Variant(static_cast<TPersistent*>(nullptr));
        if (at >= 0) {
            // The result is taken before the erase, which would destroy or overwrite the element.
            // If nothing matches, the result stays nil.
            c.Result = l.FItems[static_cast<size_t>(at)];
            EraseAt(l, at);
        }
    });
    cls.DefineMethod(QStringLiteral("IndexOf"), 1, true, [](TatCall& c) { c.Result = IndexOf(List(c), c.Arg(0)); });
    cls.DefineMethod(QStringLiteral("Clear"), 0, false, [](TatCall& c) {
        List(c).FItems.clear();
        List(c).FCapacity = 0;
        List(c).FCharge.Set(0);
    });
    cls.DefineMethod(QStringLiteral("Exchange"), 2, false, [](TatCall& c) {
        TScriptList& l = List(c);
        // Both indexes are checked before the swap begins.
        std::swap(l.FItems[static_cast<size_t>(CheckedIndex(l, I64(c, 0)))], l.FItems[static_cast<size_t>(CheckedIndex(l, I64(c, 1)))]);
    });
    cls.DefineMethod(QStringLiteral("Move"), 2, false, [](TatCall& c) {
        TScriptList& l = List(c);
        // The second index is the item's final place, counted after its removal. Moving 0 to 2 in
        // A, B, C, D leaves B, C, D and then gives B, C, A, D. Both are checked first, so a bad
        // target cannot lose the item.
        const int from = CheckedIndex(l, I64(c, 0)), to = CheckedIndex(l, I64(c, 1));
        Variant item = std::move(l.FItems[static_cast<size_t>(from)]);
        l.FItems.erase(l.FItems.begin() + from);
        l.FItems.insert(l.FItems.begin() + to, std::move(item));
    });
    cls.DefineMethod(QStringLiteral("First"), 0, true, [](TatCall& c) {
        // Checking index 0 turns an empty list into an EListError instead of a read past the
        // vector.
        c.Result = List(c).FItems[static_cast<size_t>(CheckedIndex(List(c), 0))];
    });
    cls.DefineMethod(QStringLiteral("Last"), 0, true, [](TatCall& c) {
        // The size is made signed before the subtraction, so an empty list yields -1, which
        // CheckedIndex rejects.
        const auto last = static_cast<int64_t>(List(c).FItems.size()) - 1;
        c.Result = List(c).FItems[static_cast<size_t>(CheckedIndex(List(c), last))];
    });
    // Removes the nil entries.
    cls.DefineMethod(QStringLiteral("Pack"), 0, false, [](TatCall& c) {
        auto& items = List(c).FItems;
        // Only object values that are nil go; numbers and strings stay whatever they hold, and the
        // remaining items keep their order. Capacity is unchanged.
        items.erase(std::remove_if(items.begin(), items.end(), [](const Variant& v) { return v.IsObject() && !v.ToObject(); }),
                    items.end());
        Recount(List(c));
    });
    cls.DefineProp(QStringLiteral("Count"), 0, [](TatCall& c) { c.Result = static_cast<int>(List(c).FItems.size()); },
                   [](TatCall& c) { SetCount(List(c), c.Value().ToInt64()); });
    cls.DefineProp(QStringLiteral("Capacity"), 0, [](TatCall& c) { c.Result = List(c).FCapacity; },
                   [](TatCall& c) {
                       TScriptList& l = List(c);
                       const int64_t v = c.Value().ToInt64();
                       // A capacity below the item count is an error, not a way to cut the list.
                       if (v < static_cast<int64_t>(l.FItems.size()) || v > MaxScriptArray) ListError("capacity", v);
                       l.FCapacity = static_cast<int>(v);
                   });
    cls.DefineProp(QStringLiteral("Items"), 1,
                   [](TatCall& c) { c.Result = List(c).FItems[static_cast<size_t>(CheckedIndex(List(c), I64(c, 0)))]; },
                   [](TatCall& c) {
                       TScriptList& l = List(c);
                       Variant& item = l.FItems[static_cast<size_t>(CheckedIndex(l, I64(c, 0)))];
                       // The difference is charged before the assignment, while the old value can
                       // still be measured.
                       l.FCharge.Change(ItemBytes(c.Value()) - ItemBytes(item));
                       item = c.Value();
                   });
    cls.SetDefaultProperty(QStringLiteral("Items"));
}

TCollection& Coll(TatCall& c) { return *static_cast<TCollection*>(c.Object()); }

// Does not note the item as created by the script: Free of an item asks about its collection
// instead.
Variant NewItem(TatCall&, TCollectionItem* item) { return Variant(static_cast<TPersistent*>(item)); }

void DefineCollection(TatScriptClass& cls)
{
    // Create(ItemClass): the class of the items Add makes, a TCollectionItem class.
    cls.DefineMethod(QStringLiteral("Create"), 1, true, [](TatCall& c) {
        const auto* ref = dynamic_cast<TatClassRef*>(c.Arg(0).ToObject());
        const TClassInfo* info = ref ? ref->Class.Info() : nullptr;
        // Refuses anything but a reference to a creatable class derived from TCollectionItem,
        // before a collection is made that would build its items from it.
        if (!info || !info->InheritsFrom(&TCollectionItem::StaticClass()) || !info->CanCreate())
            throw EConvertError(QStringLiteral("Invalid class typecast: an item class is needed"));
        c.Result = Variant(static_cast<TPersistent*>(new TCollection(info)));
    }, true);
    cls.DefineMethod(QStringLiteral("Add"), 0, true, [](TatCall& c) { c.Result = NewItem(c, Coll(c).AddItem()); });
    cls.DefineMethod(QStringLiteral("Insert"), 1, true, [](TatCall& c) {
        TCollection& coll = Coll(c);
        const int at = I(c, 0);
        // An index equal to Count is allowed and means the end.
        if (at < 0 || at > coll.Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(at));
        c.Result = NewItem(c, coll.Insert(at));
    });
    cls.DefineMethod(QStringLiteral("Delete"), 1, false, [](TatCall& c) {
        Coll(c).Delete(I(c, 0));
    });
    cls.DefineMethod(QStringLiteral("Clear"), 0, false, [](TatCall& c) {
        Coll(c).Clear();
    });
    cls.DefineMethod(QStringLiteral("BeginUpdate"), 0, false, [](TatCall& c) { Coll(c).BeginUpdate(); });
    cls.DefineMethod(QStringLiteral("EndUpdate"), 0, false, [](TatCall& c) {
        // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot be taken
        // below zero by a script.
        if (Coll(c).UpdateCount() > 0) Coll(c).EndUpdate();
    });
    cls.DefineMethod(QStringLiteral("FindItemID"), 1, true, [](TatCall& c) {
        // Nil remains the answer when no item has the ID.
        c.Result = Variant(static_cast<TPersistent*>(nullptr));
        for (TCollectionItem* item : Coll(c).ItemList())
            if (item->ID() == I(c, 0)) { c.Result = Variant(static_cast<TPersistent*>(item)); break; }
    });
    // Free of a collection the script made frees its items with it.
    cls.DefineMethod(QStringLiteral("Free"), 0, false, [](TatCall& c) {
        TCollection& coll = Coll(c);
        // The scripter's record is dropped before the object is freed, so it does not outlive it.
        // A collection the script did not create fails here and is left alone.
        if (!c.Scripter().ForgetCreated(&coll)) throw Exception(QStringLiteral("Only objects the script created can be freed"));
        Free(&coll);
    });
    cls.DefineProp(QStringLiteral("Count"), 0, [](TatCall& c) { c.Result = Coll(c).Count(); });
    cls.DefineProp(QStringLiteral("Items"), 1, [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(Coll(c).GetItem(I(c, 0)))); },
                   [](TatCall& c) {
                       auto* source = dynamic_cast<TCollectionItem*>(c.Value().ToObject());
                       // Nil and objects of other classes end here, before SetItem is reached.
                       if (!source) throw EConvertError(QStringLiteral("Invalid class typecast: an item is needed"));
                       Coll(c).SetItem(I(c, 0), source);
                   });
    cls.SetDefaultProperty(QStringLiteral("Items"));
}

TCollectionItem& Item(TatCall& c) { return *static_cast<TCollectionItem*>(c.Object()); }

void DefineCollectionItem(TatScriptClass& cls)
{
    cls.DefineProp(QStringLiteral("Collection"), 0, [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(Item(c).Collection())); });
    cls.DefineProp(QStringLiteral("Index"), 0, [](TatCall& c) { c.Result = Item(c).Index(); },
                   [](TatCall& c) {
                       TCollectionItem& item = Item(c);
                       const int to = c.Value().ToInt();
                       // The item already takes up a place, so Count itself is out of range: among
                       // 3 items it can go to 0, 1 or 2. An item in no collection has no index to
                       // set.
                       if (!item.Collection() || to < 0 || to >= item.Collection()->Count())
                           throw EListError(QStringLiteral("List index out of bounds (%1)").arg(to));
                       item.SetIndex(to);
                   });
    cls.DefineProp(QStringLiteral("ID"), 0, [](TatCall& c) { c.Result = Item(c).ID(); });
    cls.DefineProp(QStringLiteral("DisplayName"), 0, [](TatCall& c) { c.Result = Item(c).ClassName(); });
    // Free of an item takes it out of its collection, for items of collections the script made; an item the
    // script made on its own, in no collection, goes as any object the script made.
    cls.DefineMethod(QStringLiteral("Free"), 0, false, [](TatCall& c) {
        TCollectionItem& item = Item(c);
        TCollection* coll = item.Collection();
        // For an item inside a collection the collection decides: if the script did not create
        // that, its items cannot be freed either.
        if (!c.Scripter().CreatedByScript(coll ? static_cast<TPersistent*>(coll) : &item))
            throw Exception(QStringLiteral("Only objects the script created can be freed"));
        // Only a lone item has its own record to drop; for the others the collection's record must
        // stay, as the collection lives on.
        if (!coll) c.Scripter().ForgetCreated(&item);
        Free(&item);
    });
}

}  // namespace

void InstallLists(TatLibrary& lib, const TatScriptClass& object, const TatScriptClass& persistent)
{
    // Scripts see TList under the class passed as object, although TScriptList itself derives from
    // TPersistent.
    TatScriptClass& list = lib.DefineClass(QStringLiteral("TList"), &object, &TScriptList::StaticClass());
    DefineList(list);
    list.SetFreedWithScripter(true);
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TCollectionItem"), &persistent, &TCollectionItem::StaticClass());
    DefineCollectionItem(item);
    TatScriptClass& coll = lib.DefineClass(QStringLiteral("TCollection"), &persistent, &TCollection::StaticClass());
    DefineCollection(coll);
    // Set for lists and collections but not for the item class, as items in a collection go with
    // it.
    coll.SetFreedWithScripter(true);
}

}  // namespace brs::script
