/*
 * Keeps owners and what they own in step from both sides: an item or component that joins, moves
 * or dies tells its owner, while an owner that dies cuts the link first, so the child's destructor
 * does not call back into it. Items join through InsertItem and leave through RemoveItem, which
 * notify the collection; its destructor and TakeItems go round both. String lists hold their lines
 * in FList and a parallel FObjects, which stays empty until a line is given an object. The
 * comma-text functions turn such a list into one line of text and back.
 */
#include "Classes.h"

#include "foundation/helpers/omPublic_Text.h"

#include <algorithm>
#include <iterator>

namespace brs {

// Only TComponent lists a property here, and marks it as not stored: WriteRootComponent already
// writes the root's name ahead of the properties.
BRS_PUBLISHED(TStrings)
BRS_PUBLISHED(TStringList)
BRS_PUBLISHED(TCollectionItem)
BRS_PUBLISHED(TCollection)
BRS_PUBLISHED(TComponent,
    prop("Name", &Self::Name, &Self::SetName).Stored(false))

// ---- Comma text ----------------------------------------------------------------------------------

QString ToCommaText(const QStringList& list, QChar delimiter, QChar quote)
{
    // A list of one empty text must differ from an empty list, whose comma text is empty and reads
    // back as no entries.
    if (list.size() == 1 && list[0].isEmpty())
        return QString(quote) + quote;
    QString out;
    for (int i = 0; i < list.size(); ++i) {
        const QString& s = list[i];
        // Characters up to 32 need quotes because the split ends an unquoted entry at them. The
        // entry say "hi" comes out as "say ""hi""".
        bool needQuote = false;
        for (QChar c : s)
            if (c.unicode() <= 32 || c == quote || c == delimiter) { needQuote = true; break; }
        if (i) out += delimiter;
        if (needQuote) {
            QString q = s;
            q.replace(quote, QString(quote) + quote);
            out += quote + q + quote;
        } else {
            out += s;
        }
    }
    return out;
}

QStringList FromCommaText(const QString& text, QChar delimiter, QChar quote)
{
    QStringList out;
    TryFromCommaText(text, out, delimiter, quote);
    return out;
}

// Returns false when a quoted entry has no closing quote; that entry then runs to the end of the
// text and is still added to out.
bool TryFromCommaText(const QString& text, QStringList& out, QChar delimiter, QChar quote)
{
    out.clear();
    bool terminated = true;
    // The text ends at its first zero character, as the platform's did; a zero was once read forever as
    // one more empty entry.
    const int zero = static_cast<int>(text.indexOf(QChar(0)));
    const int n = zero >= 0 ? zero : static_cast<int>(text.size());
    int i = 0;
    auto skipBlanks = [&] { while (i < n && text[i].unicode() > 0 && text[i].unicode() <= 32) ++i; };
    skipBlanks();
    // Each pass reads one entry and the delimiter after it, if there is one. A blank ends an
    // unquoted entry too, so a b,c gives a, b and c, while a,,b gives a, an empty entry and b.
    while (i < n) {
        QString item;
        // A quote opens a quoted entry only as its first character; inside an unquoted one it is
        // ordinary text.
        if (text[i] == quote) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // Two quotes in a row stand for one and do not close the entry: "a""b" reads
                    // as a"b.
                    if (i + 1 < n && text[i + 1] == quote) { item += quote; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                item += text[i++];
            }
            terminated = terminated && closed;
        } else {
            while (i < n && text[i] != delimiter && text[i].unicode() > 32) item += text[i++];
        }
        out << item;
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            if (i + 1 >= n) out << QString();  // a delimiter at the very end adds an empty entry
            ++i;
            skipBlanks();
        }
    }
    return terminated;
}

// ---- TStrings --------------------------------------------------------------------------------------

namespace {
[[noreturn]] void ListIndexError(int i)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
}
}  // namespace

QString TStrings::Get(int i) const
{
    if (i < 0 || i >= FList.size()) ListIndexError(i);
    return FList[i];
}

void TStrings::Put(int i, const QString& s)
{
    if (i < 0 || i >= FList.size()) ListIndexError(i);
    FList[i] = s;
}

// Returns the new line's index. Once FObjects is in use it must grow with FList, or later objects
// would sit beside the wrong lines.
int TStrings::Add(const QString& s)
{
    FList.append(s);
    if (!FObjects.isEmpty()) FObjects.append(nullptr);
    return FList.size() - 1;
}

TPersistent* TStrings::Objects(int i) const
{
    if (i < 0 || i >= FList.size()) ListIndexError(i);
    return i < FObjects.size() ? FObjects[i] : nullptr;
}

void TStrings::PutObject(int i, TPersistent* Object)
{
    if (i < 0 || i >= FList.size()) ListIndexError(i);
    // The first object given brings FObjects to full length, with null for the other lines; a null
    // given before that needs no storage.
    if (FObjects.isEmpty()) {
        if (!Object) return;
        FObjects.resize(FList.size(), nullptr);
    }
    FObjects[i] = Object;
}

int TStrings::AddObject(const QString& s, TPersistent* Object)
{
    const int i = Add(s);
    // Add is virtual: a negative index from an override means there is no line to attach the
    // object to.
    if (i >= 0) PutObject(i, Object);
    return i;
}

void TStrings::Insert(int i, const QString& s)
{
    // An index equal to the count is allowed and appends.
    if (i < 0 || i > FList.size()) ListIndexError(i);
    FList.insert(i, s);
    if (!FObjects.isEmpty()) FObjects.insert(i, nullptr);
}

void TStrings::Delete(int i)
{
    if (i < 0 || i >= FList.size()) ListIndexError(i);
    FList.removeAt(i);
    if (i < FObjects.size()) FObjects.removeAt(i);
}

void TStrings::Clear()
{
    FList.clear();
    FObjects.clear();
}

int TStrings::IndexOf(const QString& s) const
{
    for (int i = 0; i < FList.size(); ++i)
        if (FList[i].compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The last line gets its line end too: a and b give "a\r\nb\r\n". SetText reads that back as two
// lines, as it adds no empty line after a final break.
QString TStrings::Text() const
{
    QString out;
    for (const QString& s : FList) out += s + QStringLiteral("\r\n");
    return out;
}

// CR LF counts as one break, and two breaks in a row give an empty line: "a\r\n\nb" becomes a, an
// empty line and b. The objects go with the old lines.
void TStrings::SetText(const QString& text)
{
    FList.clear();
    FObjects.clear();
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            FList.append(text.mid(start, i - start));
            if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
    }
    if (start < n) FList.append(text.mid(start));
}

QString TStrings::CommaText() const { return ToCommaText(FList); }
void TStrings::SetCommaText(const QString& text) { SetList(FromCommaText(text)); }

// The first line with the name wins, compared without case, and only its first "=" splits it:
// a=b=c has the value b=c. A missing name and an empty value both give an empty text.
QString TStrings::Values(const QString& name) const
{
    for (const QString& s : FList) {
        const int eq = s.indexOf(QLatin1Char('='));
        if (eq >= 0 && s.left(eq).compare(name, Qt::CaseInsensitive) == 0) return s.mid(eq + 1);
    }
    return QString();
}

// Changes the first line with the name, which takes the caller's spelling of it and keeps its
// object. An empty value deletes the line, or does nothing when there is none.
void TStrings::SetValues(const QString& name, const QString& value)
{
    for (int i = 0; i < FList.size(); ++i) {
        const int eq = FList[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && FList[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty()) Delete(i);
            else FList[i] = name + QLatin1Char('=') + value;
            return;
        }
    }
    // The qualified call appends directly, past any override of Add.
    if (!value.isEmpty()) TStrings::Add(name + QLatin1Char('=') + value);
}

// The object references are copied, not the objects, so both lists then point to the same ones.
void TStrings::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TStrings*>(Source)) {
        FList = s->FList;
        FObjects = s->FObjects;
        return;
    }
    TPersistent::Assign(Source);
}

// An empty list reports no data, so the writer leaves it out. Objects are not streamed, and
// reading through SetList drops those present.
void TStrings::DefineProperties(TFiler& Filer)
{
    Filer.DefineStringsProperty(QStringLiteral("Strings"), [this](const QStringList& l) { SetList(l); },
                                [this] { return FList; }, !FList.isEmpty());
}

// ---- TCollectionItem / TCollection -----------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

// The derived destructors have already run here, so a Notify override called from RemoveItem must
// not use the item's derived fields.
TCollectionItem::~TCollectionItem()
{
    if (FCollection) FCollection->RemoveItem(this);
}

// The item goes to the end of the new collection with a new ID there; null only detaches it, and
// the caller then has to free it. Called from the constructor, this version runs, not an override.
void TCollectionItem::SetCollection(TCollection* value)
{
    if (value == FCollection) return;
    if (FCollection) FCollection->RemoveItem(this);
    if (value) value->InsertItem(this);
}

int TCollectionItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

// The index is clamped to the list and means the position after the move: in A, B, C, D, setting A
// to 2 gives B, C, A, D. The ID stays the same.
void TCollectionItem::SetIndex(int value)
{
    if (!FCollection) return;
    auto& items = FCollection->FItems;
    const int cur = Index();
    if (value < 0) value = 0;
    if (value >= static_cast<int>(items.size())) value = static_cast<int>(items.size()) - 1;
    if (cur < 0 || cur == value) return;
    items.erase(items.begin() + cur);
    items.insert(items.begin() + value, this);
    FCollection->Changed();
}

TCollection::TCollection(TClass ItemClass, TPersistent* Owner) : FItemClass(ItemClass), FOwner(Owner) {}

TCollection::~TCollection()
{
    // Items are freed without going through Free: destruction never consults BeforeDestruction.
    while (!FItems.empty()) {
        TCollectionItem* item = FItems.back();
        FItems.pop_back();
        // With the link cleared, the item's destructor skips RemoveItem, so neither Notify nor
        // Changed runs on a collection being destroyed.
        item->FCollection = nullptr;
        delete item;
    }
}

TCollectionItem* TCollection::GetItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(FItems.size())) ListIndexError(index);
    return FItems[index];
}

TCollectionItem* TCollection::AddItem()
{
    if (!FItemClass || !FItemClass->CanCreate())
        throw EConvertError(QStringLiteral("Cannot create an item of class %1").arg(FItemClass ? FItemClass->ClassName() : QStringLiteral("nil")));
    TPersistent* obj = FItemClass->CreateInstance(this);
    // The factory makes an object of the item class itself, so the class chain tells whether it is an item: a
    // dynamic_cast down this deep hierarchy costs hundreds of instructions for every item made.
    auto* item = !obj                                                      ? nullptr
                 : FItemClass->InheritsFrom(&TCollectionItem::StaticClass()) ? static_cast<TCollectionItem*>(obj)
                                                                           : dynamic_cast<TCollectionItem*>(obj);
    if (!item) {
        delete obj;
        throw EConvertError(QStringLiteral("%1 is not a collection item").arg(FItemClass->ClassName()));
    }
    return Constructed(item);
}

TCollectionItem* TCollection::AddMadeItem(TCollectionItem* Item)
{
    if (!Item) throw EConvertError(QStringLiteral("No item to add"));
    if (Item->Collection()) throw EConvertError(QStringLiteral("%1 belongs to a collection already").arg(Item->ClassName()));
    if (!FItemClass || !Item->InheritsFrom(*FItemClass)) {
        // The name is taken before the delete because the message still needs it.
        const QString name = Item->ClassName();
        delete Item;
        throw EConvertError(QStringLiteral("%1 cannot be added to a collection of %2")
                                .arg(name, FItemClass ? FItemClass->ClassName() : QStringLiteral("nil")));
    }
    // Joining comes first, so that AfterConstruction finds the item in its collection.
    Item->SetCollection(this);
    return Constructed(Item);
}

// The item is added last and then moved, so Notify sees it at the end. An index out of range is
// clamped by SetIndex rather than refused.
TCollectionItem* TCollection::Insert(int index)
{
    TCollectionItem* item = AddItem();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) { Free(GetItem(index)); }

// Each delete shortens FItems through the item's destructor and RemoveItem, which is what ends the
// loop. RemoveItem calls Changed even during an update; an override can check UpdateCount to wait
// for the call from the outermost EndUpdate.
void TCollection::Clear()
{
    if (FItems.empty()) return;
    BeginUpdate();
    try {
        while (!FItems.empty()) delete FItems.back();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The caller owns the returned items. Neither Notify nor Changed is called.
std::vector<TCollectionItem*> TCollection::TakeItems()
{
    std::vector<TCollectionItem*> items;
    items.swap(FItems);
    for (TCollectionItem* i : items) i->FCollection = nullptr;
    return items;
}

void TCollection::Exchange(int a, int b)
{
    if (a < 0 || b < 0 || a >= Count() || b >= Count()) ListIndexError(a < 0 || a >= Count() ? a : b);
    std::swap(FItems[a], FItems[b]);
    Changed();
}

int TCollection::IndexOf(const TCollectionItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// The copies are of this collection's item class, whatever the source's. If a copy raises, the
// items made so far stay and the update count is restored.
void TCollection::Assign(TPersistent* Source)
{
    if (auto* src = dynamic_cast<TCollection*>(Source)) {
        BeginUpdate();
        try {
            Clear();
            for (TCollectionItem* item : src->FItems) AddItem()->Assign(item);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

// IDs count up and are not given out again after a removal, so an ID stays unique within its
// collection.
void TCollection::InsertItem(TCollectionItem* item)
{
    FItems.push_back(item);
    item->FCollection = this;
    item->FID = FNextID++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    // The item is still in the list here, so a Notify override can read its index.
    Notify(item, cnExtracting);
    // Looked for from the end: an item freed right after it was added (a duplicate turned away) is found at once.
    const auto it = std::find(FItems.rbegin(), FItems.rend(), item);
    // A reverse iterator's base lies one past its element, hence the step: for the last of three
    // items, base() is position 3 and next(it).base() is position 2.
    if (it != FItems.rend()) FItems.erase(std::next(it).base());
    item->FCollection = nullptr;
    Changed();
}

// ---- TComponent --------------------------------------------------------------------------------------

TComponent::TComponent(TComponent* Owner)
{
    if (Owner) Owner->InsertComponent(this);
}

// Children go last first, each unlinked before its delete, so that its destructor does not call
// RemoveComponent on the list being emptied.
TComponent::~TComponent()
{
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
    if (FOwner) FOwner->RemoveComponent(this);
}

// The component leaves its former owner first, so two owners never both free it. It must not be
// null.
void TComponent::InsertComponent(TComponent* c)
{
    if (c->FOwner) c->FOwner->RemoveComponent(c);
    FComponents.push_back(c);
    c->FOwner = this;
}

// Gives up ownership without freeing the component.
void TComponent::RemoveComponent(TComponent* c)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it != FComponents.end()) FComponents.erase(it);
    c->FOwner = nullptr;
}

}  // namespace brs
