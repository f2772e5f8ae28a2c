// Image collections: their stored form, property metadata and write rules, the look-ups by file (through the
// index, checked against a plain scan), sorting, searching, renaming, naming, clean-ups and copies.
#include "ExifTestSupport.h"
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include "foundation/objects/OMPropEngine.h"

#include "foundation/system/FolderSearch.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <random>

namespace brs::test {

namespace {

using TList = TOwnedPtr<TImageCollections>;

// The returned pointer owns the list, so a test keeps it in a variable until its end: the helpers
// below hand out bare pointers to the collections and records in it.
TList NewList() { return TList(NewObject<TImageCollections>()); }

// The defaults (fixed medium, no medium name, serial 0) are the values that most look-ups below
// pass, so a record added with only a path is found by them. The list keeps the record; the caller
// gets a bare pointer.
TImageItem* AddRecord(TImageCollection* Collection, const QString& FileName, TMediumType Type = mtFixed,
                      const QString& MediumName = QString(), int32_t Serial = 0)
{
    // The record joins the list before it has a name or a medium. Everything after this line is a
    // change to a listed record, which the look-up index has to follow.
    TImageItem* item = Collection->Items()->Add();
    item->FileName = FileName;
    item->SetMediumType(Type);
    item->SetMediumName(MediumName);
    item->SetMediumSerial(Serial);
    return item;
}

// List can be a top list or the SubFolders() of another collection, as both are TImageCollections;
// nesting calls of this helper builds a tree.
TImageCollection* AddCollection(TImageCollections* List, const QString& Name = QString())
{
    TImageCollection* c = List->Add();
    c->CollectionName = Name;
    return c;
}

// The first letter of each record's name part, in list order.
QString Order(TImageCollection* Collection)
{
    // Records "/p/b.jpg" and "/p/a.jpg" in that order give "ba". Tests that use this choose names
    // with different first letters, otherwise a wrong order could not be seen.
    QString out;
    for (int i = 0; i < Collection->Items()->Count(); ++i) out += Collection->Items()->Items(i)->FileNameOnly().left(1);
    return out;
}

// The plain scans the index must agree with.
TImageItem* ScanFirst(TImageItems* Items, const QString& FileName, TMediumType Type, const QString& MediumName,
                      int32_t Serial, bool FullPath)
{
    // The scan runs from index 0, so among several matching records the one nearest the front
    // wins. The index has to answer that same record, not merely one that matches.
    for (int i = 0; i < Items->Count(); ++i)
        if (TImageItems::MatchesFile(*Items->Items(i), FileName, Type, MediumName, Serial, FullPath)) return Items->Items(i);
    return nullptr;
}

int ScanCount(TImageItems* Items, const QString& FileName, TMediumType Type, const QString& MediumName, int32_t Serial,
              bool FullPath)
{
    // Counting shows what ScanFirst cannot: a duplicate that the index lost, or one that it still
    // holds after the record changed or left, alters the count even when the first match is right.
    int n = 0;
    for (int i = 0; i < Items->Count(); ++i)
        n += TImageItems::MatchesFile(*Items->Items(i), FileName, Type, MediumName, Serial, FullPath) ? 1 : 0;
    return n;
}

// A gallery standing in for the galleries: a list of collections that names it as their gallery.
class TTestGallery : public IImageGallery {
public:
    // FCollections is built by its member initialiser before this body runs, so it can be used
    // here. Only the list is told its gallery; the collections in it find the gallery through the
    // list.
    TTestGallery() { FCollections->Gallery = this; }
    TImageCollections* GalleryCollections() override { return FCollections.get(); }

private:
    // The gallery owns its list; GalleryCollections() lends a bare pointer that is good only while
    // the gallery lives.
    TList FCollections = NewList();
};

}  // namespace

class Collections : public ModelTest {};

// ---- Stored form -----------------------------------------------------------------------------------------

TEST_F(Collections, DefaultCollectionWritesTheDeclaredProperties)
{
    // Made with a null owner, the collection belongs to no list, so the bytes below show its own
    // defaults and nothing taken from a parent.
    TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
    // Collections get GUIDs of their own, which differ from one to the next. A fixed one makes the
    // written bytes predictable.
    c->SetGUID(QStringLiteral("C"));
    TBytes e;
    e.Identity("", "C");
    // An empty collection value is its type byte followed directly by the end marker. The order of
    // these entries is part of the expectation, since the byte strings are compared whole.
    e.Name("Items").Raw({vaCollection, vaNull});
    e.Name("FromExplorer").Raw({vaFalse});
    e.Name("FromCatalog").Raw({vaFalse});
    e.Name("FromGallery").Raw({vaTrue});
    e.Name("ViewStyle").Ident("vsIcon");
    e.Name("IsStatic").Raw({vaFalse});
    e.Name("LastSort").Ident("csFileName");
    e.Name("LastSortOrder").Ident("stAscending");
    e.Name("SubFolders.GalleryName").Raw({vaString, 1, 0});  // one character, code 0
    e.Name("SubFolders").Raw({vaCollection, vaNull});
    e.Name("UpToParentEntry").Raw({vaFalse});
    e.Name("Locked").Raw({vaFalse});
    // Both sides become spaced hex text, so a failure prints the differing bytes in readable form
    // rather than raw binary.
    EXPECT_EQ(Written(*c).toHex(' ').toStdString(), e.Data.toHex(' ').toStdString());
}

// Each pass saves a sample tree, loads it into a model that already holds other content, and
// compares first the whole written form and then single values that would show which part went
// wrong.
TEST_F(Collections, ATreeWithDescriptionsSubFoldersAndRecordsReadsBackFromAModelFile)
{
    const QString file = Scratch.filePath(QStringLiteral("collections.brs"));
    // Both passes use the same path, so the compressed file replaces the plain one. Load has to be
    // given the same flag that Save was given.
    for (const bool compressed : {false, true}) {
        TOwnedPtr<sample::TImageRecordModel> saved(NewObject<sample::TImageRecordModel>());
        sample::FillCollections(*saved->Collections());
        saved->Save(file, compressed);

        // Read over a tree of its own, whose collections (and their registered record lists) the read replaces.
        TOwnedPtr<sample::TImageRecordModel> loaded(NewObject<sample::TImageRecordModel>());
        sample::FillCollections(*loaded->Collections());
        // The loading model now holds one collection more than the saved one. The count of 2
        // checked below therefore holds only if reading replaces the old content instead of adding
        // to it.
        AddCollection(loaded->Collections(), QStringLiteral("extra"));
        loaded->Load(file, compressed);
        // Comparing the written forms covers every stored property at once, including ones that
        // the checks below do not name.
        EXPECT_EQ(Written(*loaded->Collections()).toHex(' '), Written(*saved->Collections()).toHex(' '));
        // Reading fills the model through the same objects that mark it as modified when edited,
        // so the flag has to be down again after a load.
        EXPECT_FALSE(loaded->Modified());

        ASSERT_EQ(loaded->Collections()->Count(), 2);
        TImageCollection* trip = loaded->Collections()->Items(0);
        EXPECT_EQ(trip->CollectionName, QStringLiteral("Trip \u00e9"));
        EXPECT_EQ(trip->CollectionDescription()->List(), (QStringList{"first line", "second"}));
        EXPECT_TRUE(trip->FromCatalog());
        EXPECT_FALSE(trip->FromExplorer());
        EXPECT_EQ(trip->LastSort, csPhotoDate);
        EXPECT_EQ(trip->LastSortOrder, stDescending);
        EXPECT_EQ(trip->ViewStyle, vsReport);
        EXPECT_TRUE(trip->Locked());
        // Images counts the collection's own two records, and TotalImages adds the one in its
        // sub-collection. SubCollections gives 1 although SubFolders has a second entry, because
        // an "up to parent" entry is not counted.
        EXPECT_EQ(trip->Images(), 2);
        EXPECT_EQ(trip->TotalImages(), 3);
        EXPECT_EQ(trip->SubCollections(), 1);
        EXPECT_EQ(trip->Items()->Items(0)->ThumbStream, saved->Collections()->Items(0)->Items()->Items(0)->ThumbStream);
        // The links from a record to its collection and from a sub-list to its parent are not
        // taken from the file as pointers; they have to lead to the newly read objects, not to the
        // replaced ones.
        EXPECT_EQ(trip->Items()->Items(0)->ImageCollection(), trip);
        TImageCollection* day = trip->SubFolders()->Items(0);
        EXPECT_EQ(day->SubFolders()->ParentCollection, day);
        EXPECT_EQ(day->ParentCollection(), trip);
        EXPECT_TRUE(day->Locked());
        EXPECT_TRUE(trip->SubFolders()->Items(1)->UpToParentEntry);
        // The first collection's sub-list still has the default name, a single character with code
        // 0, while the second one's was set. Both forms have to survive the round trip.
        EXPECT_EQ(trip->SubFolders()->GalleryName, QString(QChar(0)));
        EXPECT_EQ(loaded->Collections()->Items(1)->SubFolders()->GalleryName, "gallery");
        EXPECT_TRUE(loaded->Collections()->Items(1)->FromExplorer());
        // The index knows the records read.
        EXPECT_EQ(trip->FindFileName(QStringLiteral("/photos/trip/day1/c.jpg"), mtFixed, QString(), 0, true, true),
                  day->Items()->Items(0));
        // Records of a collection held by the model mark it modified.
        AddRecord(trip, QStringLiteral("/new.jpg"));
        // The flag was down right after loading, so only the record added above can have raised
        // it. This shows that record lists created by the read are connected to the model.
        EXPECT_TRUE(loaded->Modified());
    }
}

// Nested sub-collections are read up to a fixed depth. Beyond it the reader has to raise
// EReadError, and whatever was accepted has to be writable and readable once more.
TEST_F(Collections, DeepTreesReadUpToTheStreamCapAndWriteAgain)
{
    // A chain of sub-collections D levels deep, each with nothing but its SubFolders.
    const auto chain = [](int Depth) {
        // For Depth 1 the bytes are the name "SubFolders", the collection and item markers, then
        // three end markers: one for the item's properties, one for the collection and one for the
        // outermost property list. Depth 2 puts the second opening inside the first item, so all
        // openings come first and the paired end markers follow.
        TBytes e;
        for (int i = 0; i < Depth; ++i) e.Name("SubFolders").Raw({vaCollection, vaList});
        for (int i = 0; i < Depth; ++i) e.Raw({vaNull, vaNull});
        return e.Raw({vaNull}).Data;
    };
    // The depths sit on both sides of the limit: MaxStreamNesting - 1 is the deepest chain
    // accepted and MaxStreamNesting the first refused. 20 is an ordinary tree, and 5000 has to end
    // in the same exception as a chain just one level too deep.
    for (const auto& [depth, readable] : {std::pair{20, true}, std::pair{MaxStreamNesting - 1, true},
                                          std::pair{MaxStreamNesting, false}, std::pair{5000, false}}) {
        TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
        TReader reader(chain(depth));
        if (!readable) {
            EXPECT_THROW(reader.ReadProperties(*c), EReadError) << depth;
            continue;
        }
        reader.ReadProperties(*c);
        int levels = 0;
        TImageCollection* at = c.get();
        // The walk goes down while there is exactly one child and stops at the innermost
        // collection, whose SubFolders is empty. A chain of depth 20 thus takes 20 steps, and at
        // is left on the deepest collection for the next check.
        for (; at->SubFolders()->Count() == 1; at = at->SubFolders()->Items(0)) ++levels;
        EXPECT_EQ(levels, depth);
        // From the deepest collection the parent links have to lead all the way back up to the one
        // that was read into.
        EXPECT_EQ(at->TopCollection(), c.get());
        // What was read writes again and reads back the same.
        const QByteArray written = Written(*c);
        TOwnedPtr<TImageCollection> again(NewObject<TImageCollection>(nullptr));
        // Written gives the properties without a closing end marker, while ReadProperties reads
        // until it meets one. The added vaNull byte supplies it, just as the last byte of chain
        // does.
        TReader(written + QByteArray(1, char(vaNull))).ReadProperties(*again);
        EXPECT_EQ(Written(*again).size(), written.size()) << depth;  // the same but for the GUIDs
    }
}

// ---- Properties ---------------------------------------------------------------------------------------------

TEST_F(Collections, PropertyMetadataAndStateIndexes)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get(), QStringLiteral("Trip"));
    // Each row gives what the property engine has to report for a published property. The caption
    // can differ from the name, as with Items, shown as "Images". The flags are booleans but count
    // as dtEnum, and the ampersand in "&Sort by Name" marks the access key, so it is part of the
    // caption.
    const struct {
        const char* Name;
        const char* Caption;
        bool Visible;
        TPropDataType DataType;
    } cases[] = {
        {"CollectionName", "Collection Name", true, dtString},
        {"CollectionSource", "Collection Source", true, dtString},
        {"CollectionDescription", "Collection Description", true, dtStringList},
        {"Items", "Images", false, dtXClass},
        {"ViewStyle", "View Style", false, dtEnum},
        {"_Sort", "&Sort by Name", true, dtMethod},
        {"FromExplorer", "FromExplorer", false, dtEnum},  // no caption of its own: the engine shows the name
        {"FromCatalog", "FromCatalog", false, dtEnum},
    };
    for (const auto& k : cases) {
        TOMProp* p = c->GetProp(QString::fromLatin1(k.Name));
        // An assertion, because a property that is not found would otherwise be dereferenced in
        // the lines that follow.
        ASSERT_NE(p, nullptr) << k.Name;
        EXPECT_EQ(p->Caption, QString::fromLatin1(k.Caption)) << k.Name;
        EXPECT_EQ(p->Visible, k.Visible) << k.Name;
        EXPECT_EQ(p->DataType, k.DataType) << k.Name;
    }
    // CollectionSource is displayed but not meant for editing. That does not keep it from being
    // copied, as the BaseAssign test shows.
    EXPECT_TRUE(c->GetProp(QStringLiteral("CollectionSource"))->ShowReadOnly());
    EXPECT_TRUE(c->GetProp(QStringLiteral("CollectionName"))->EntryField);
    // The entry string is the value of the property marked as entry field, here the collection's
    // name.
    EXPECT_EQ(c->EntryString(), "Trip");
    // The record list publishes a sort command of its own beside the collection's. They are two
    // separate properties with the same caption, so a change to one caption has to be made to the
    // other too.
    EXPECT_EQ(c->Items()->GetProperty(QStringLiteral("_Sort"))->Caption, "&Sort by Name");
    EXPECT_EQ(c->GetStateIndex(), 20);
    EXPECT_EQ(list->GetStateIndex(), 45);
    EXPECT_EQ(c->SubFolders()->GetStateIndex(), 45);
    // The default is a string of length one holding character 0, not an empty string. Code that
    // tests this name with isEmpty() gets false.
    EXPECT_EQ(list->GalleryName, QString(QChar(0)));
    // A sub-object answers the name of the property it hangs under, which ties these names to the
    // stored form.
    EXPECT_EQ(c->SubFolders()->Name(), "SubFolders");
    EXPECT_EQ(c->Items()->Name(), "Items");
    EXPECT_EQ(c->Items()->Collection, c);
}

// The tree holds two own records, one in a normal sub-collection and one in an entry that leads up
// to the parent. The last one is there to show which counts leave it out.
TEST_F(Collections, ReadOnlyValuesAreComputedAndTheSortCommandsSortByName)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    AddRecord(c, QStringLiteral("/p/b.jpg"));
    AddRecord(c, QStringLiteral("/p/a.jpg"));
    AddRecord(AddCollection(c->SubFolders()), QStringLiteral("/p/s/c.jpg"));
    TImageCollection* up = AddCollection(c->SubFolders(), QStringLiteral("Up (..)"));
    up->UpToParentEntry = true;
    AddRecord(up, QStringLiteral("/x.jpg"));
    EXPECT_EQ(GetPropValue(*c, QStringLiteral("Images")).ToInt(), 2);
    // Two own records plus the one in the normal sub-collection make 3. The record "/x.jpg" under
    // the parent entry is left out, since it belongs to a folder above and not to this tree.
    EXPECT_EQ(GetPropValue(*c, QStringLiteral("TotalImages")).ToInt(), 3);
    EXPECT_EQ(GetPropValue(*c, QStringLiteral("SubCollections")).ToInt(), 1);
    // "A" for a parent entry and "B" for the others means that an ascending sort on this property
    // puts parent entries in front.
    EXPECT_EQ(GetPropValue(*up, QStringLiteral("_UpToParentEntry")).ToString(), "A");
    EXPECT_EQ(GetPropValue(*c, QStringLiteral("_UpToParentEntry")).ToString(), "B");
    // The entry does hold a record, yet its total is 0. Counting it would make the totals of the
    // collection that shows it too high.
    EXPECT_EQ(up->TotalImages(), 0);
    // CountRelevant leaves the parent entry out and gives 1. CountFilled gives 2, because it asks
    // only whether an entry has records, and both have one.
    EXPECT_EQ(c->SubFolders()->CountRelevant(), 1);
    EXPECT_EQ(c->SubFolders()->CountFilled(), 2);
    EXPECT_EQ(c->Items()->GetNames(), "b.jpg,a.jpg");
    EXPECT_EQ(c->Items()->CountLoaded(), 0);
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    // The picture is moved into the record, which owns it from here on. A record counts as loaded
    // once it holds a picture, so the count goes from 0 to 1.
    c->Items()->Items(1)->ReplaceGraphic(std::move(picture));
    EXPECT_EQ(c->Items()->CountLoaded(), 1);

    // The command is run through its metadata and not by a direct call: the property is looked up
    // by name, its method value is read from the object and turned into something callable, and
    // the last pair of brackets calls it.
    TPublishedMethod::FromMethod(GetMethodProp(*c, *GetPropInfo(*c, QStringLiteral("_Sort"))))();
    EXPECT_EQ(Order(c), "ab");
    // The new record would come first by file name ("0.jpg") but last by its image name "zz". The
    // result "ab0" below shows that sorting by name uses the image name, and the file's name only
    // where no image name is stored.
    AddRecord(c, QStringLiteral("/p/0.jpg"))->SetImageName(QStringLiteral("zz"));
    TImageItems* items = c->Items();
    TPublishedMethod::FromMethod(GetMethodProp(*items, *GetPropInfo(*items, QStringLiteral("_Sort"))))();
    EXPECT_EQ(Order(c), "ab0");
}

TEST_F(Collections, SourceFlagsFollowTheirWriteRules)
{
    // In each row FromGallery ends as the opposite of FromExplorer, and FromExplorer and
    // FromCatalog are not both true at the end. Writing FromGallery = false therefore acts like
    // FromExplorer = true and also clears FromCatalog, while writing true clears FromExplorer and
    // leaves FromCatalog as it was.
    struct {
        const char* Case;
        bool Explorer, Catalog;              // before
        const char* Property;
        bool Value;
        bool ExplorerAfter, CatalogAfter, GalleryAfter;
    } cases[] = {
        {"explorer true clears catalog", false, true, "FromExplorer", true, true, false, false},
        {"explorer false keeps catalog", false, true, "FromExplorer", false, false, true, true},
        {"catalog true clears explorer", true, false, "FromCatalog", true, false, true, true},
        {"catalog false keeps explorer", true, false, "FromCatalog", false, true, false, false},
        {"gallery false on a catalogue collection", false, true, "FromGallery", false, true, false, false},
        {"gallery true on an explorer collection", true, false, "FromGallery", true, false, false, true},
        {"gallery true keeps catalog", false, true, "FromGallery", true, false, true, true},
    };
    for (const auto& k : cases) {
        TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
        // Only flags that start as true are set, since setting one to true can clear the other. No
        // row starts with both.
        if (k.Explorer) c->SetFromExplorer(true);
        if (k.Catalog) c->SetFromCatalog(true);
        // The write goes by property name, the way a stream or an editor would make it, so the
        // rules have to hold there and not only in the setters called directly.
        SetPropValue(*c, QString::fromLatin1(k.Property), Variant(k.Value));
        EXPECT_EQ(c->FromExplorer(), k.ExplorerAfter) << k.Case;
        EXPECT_EQ(c->FromCatalog(), k.CatalogAfter) << k.Case;
        EXPECT_EQ(c->FromGallery(), k.GalleryAfter) << k.Case;
    }
}

TEST_F(Collections, LockedGoesDownTheTree)
{
    auto list = NewList();
    TImageCollection* top = AddCollection(list.get());
    TImageCollection* sub = AddCollection(top->SubFolders());
    TImageCollection* subsub = AddCollection(sub->SubFolders());
    TImageCollection* sibling = AddCollection(list.get());
    // One call on the top collection has to reach both levels below it, and nothing beside it in
    // the list.
    top->SetLocked(true);
    EXPECT_TRUE(sub->Locked() && subsub->Locked());
    EXPECT_FALSE(sibling->Locked());
    // Unlocking works downwards in the same way: subsub follows sub, while the collection above
    // keeps its lock. A locked collection can thus contain an unlocked one.
    sub->SetLocked(false);
    EXPECT_TRUE(top->Locked());
    EXPECT_FALSE(subsub->Locked());
}

// The source has a value of each kind: plain text, a flag, a list of lines, own records and a
// sub-collection with a record. The copy has to be a tree of its own, with links that lead to its
// own objects.
TEST_F(Collections, BaseAssignCopiesTheDescriptionAndTheTree)
{
    auto list = NewList();
    TImageCollection* source = AddCollection(list.get(), QStringLiteral("Source"));
    source->CollectionSource = QStringLiteral("/photos/source");
    source->SetFromExplorer(true);
    source->CollectionDescription()->SetList({QStringLiteral("one"), QStringLiteral("two")});
    AddRecord(source, QStringLiteral("/a.jpg"));
    AddRecord(AddCollection(source->SubFolders(), QStringLiteral("sub")), QStringLiteral("/s/b.jpg"));
    TImageCollection* target = AddCollection(list.get());
    target->BaseAssign(source, true);
    EXPECT_EQ(target->CollectionName, "Source");
    EXPECT_EQ(target->CollectionSource, "/photos/source");  // shown read-only, copied all the same
    EXPECT_TRUE(target->FromExplorer());
    EXPECT_EQ(target->CollectionDescription()->List(), source->CollectionDescription()->List());
    // One own record and one in the copied sub-collection.
    EXPECT_EQ(target->TotalImages(), 2);
    TImageCollection* copied = target->SubFolders()->Items(0);
    // The copied record has to name the copied collection. If it still pointed at the source, it
    // would work only as long as the source lived.
    EXPECT_EQ(copied->Items()->Items(0)->ImageCollection(), copied);
    // Finding the record by path through the target shows that copied records are entered in the
    // index of their new list, at every level copied.
    EXPECT_EQ(target->FindFileName(QStringLiteral("/s/b.jpg"), mtFixed, QString(), 0, true, true),
              copied->Items()->Items(0));
}

TEST_F(Collections, AGalleryIsReachedThroughItsListAndSettingOneMovesTheCollection)
{
    TTestGallery gallery;
    // The collection is not given the gallery itself. It gets it from the list it was added to,
    // and its own sub-list reports the same one.
    TImageCollection* album = AddCollection(gallery.GalleryCollections(), QStringLiteral("album"));
    EXPECT_EQ(album->Gallery(), &gallery);
    EXPECT_EQ(album->SubFolders()->Gallery, &gallery);
    auto other = NewList();
    TImageCollection* loose = AddCollection(other.get(), QStringLiteral("loose"));
    EXPECT_EQ(loose->Gallery(), nullptr);
    // Setting a gallery takes the collection out of its present list and appends it to the
    // gallery's. It is the same object afterwards, as the pointer comparison below shows, so
    // pointers to it stay good but its owner has changed.
    loose->SetGallery(&gallery);
    EXPECT_EQ(other->Count(), 0);
    ASSERT_EQ(gallery.GalleryCollections()->Count(), 2);
    EXPECT_EQ(gallery.GalleryCollections()->Items(1), loose);
    EXPECT_EQ(loose->Gallery(), &gallery);
    loose->SetGallery(nullptr);  // none: stays
    EXPECT_EQ(loose->Gallery(), &gallery);
}

// ---- Finding files ------------------------------------------------------------------------------------------

TEST_F(Collections, FindFileNameMatchesMediumAndPathAndCountsTheSameWay)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    // Two paths that differ only in case stand side by side in one list, and two more records
    // share the file name on a medium whose name is written in different case. The rows below tell
    // these four apart.
    TImageItem* upper = AddRecord(c, QStringLiteral("/p/A.JPG"));
    TImageItem* lower = AddRecord(c, QStringLiteral("/p/a.jpg"));
    TImageItem* disc = AddRecord(c, QStringLiteral("/q/a.jpg"), mtSwapable, QStringLiteral("DISC"), 7);
    AddRecord(c, QStringLiteral("/r/a.jpg"), mtSwapable, QStringLiteral("disc"), 7);
    TImageCollection* s1 = AddCollection(c->SubFolders());
    TImageItem* s1a = AddRecord(s1, QStringLiteral("/s/a.jpg"));
    TImageItem* s1z = AddRecord(s1, QStringLiteral("/s/z.jpg"));
    TImageCollection* s2 = AddCollection(c->SubFolders());
    AddRecord(s2, QStringLiteral("/t/z.jpg"));
    // Found is the record that has to be answered and Count the number of matches. For "name part,
    // own first" the count is 2: lower and the "/s/a.jpg" record below it, while "/p/A.JPG" is
    // left out because the case of file names matters. "name part on a medium" also gives 2,
    // because the case of medium names does not matter.
    const struct {
        const char* Case;
        const char* File;
        TMediumType Type;
        const char* Medium;
        int32_t Serial;
        bool FullPath, Recursive;
        TImageItem* Found;
        int Count;
    } cases[] = {
        {"exact path", "/p/a.jpg", mtFixed, "", 0, true, false, lower, 1},
        {"paths differing in case are two files", "/p/A.JPG", mtFixed, "", 0, true, false, upper, 1},
        {"name part, own first", "/elsewhere/a.jpg", mtFixed, "", 0, false, true, lower, 2},
        {"name part, own only", "/elsewhere/a.jpg", mtFixed, "", 0, false, false, lower, 1},
        {"medium name ignores case", "/q/a.jpg", mtSwapable, "disc", 7, true, false, disc, 1},
        {"other serial", "/q/a.jpg", mtSwapable, "DISC", 8, true, false, nullptr, 0},
        {"other medium type", "/q/a.jpg", mtFixed, "DISC", 7, true, false, nullptr, 0},
        {"name part on a medium", "a.jpg", mtSwapable, "Disc", 7, false, false, disc, 2},
        {"in a sub-collection", "/s/z.jpg", mtFixed, "", 0, true, true, s1z, 1},
        {"sub-collections not asked", "/s/z.jpg", mtFixed, "", 0, true, false, nullptr, 0},
        {"first sub-collection first", "z.jpg", mtFixed, "", 0, false, true, s1z, 2},
        {"found below", "/s/a.jpg", mtFixed, "", 0, true, true, s1a, 1},
        {"nothing", "/none.jpg", mtFixed, "", 0, true, true, nullptr, 0},
    };
    for (const auto& k : cases) {
        const QString file = QString::fromLatin1(k.File);
        const QString medium = QString::fromLatin1(k.Medium);
        // The collection's own records are asked first, then the sub-collections in list order.
        // That is why "z.jpg" gives the record under s1 although s2 has one too.
        EXPECT_EQ(c->FindFileName(file, k.Type, medium, k.Serial, k.FullPath, k.Recursive), k.Found) << k.Case;
        EXPECT_EQ(c->CountFileName(file, k.Type, medium, k.Serial, k.FullPath, k.Recursive), k.Count) << k.Case;
    }
    // FindFile takes only a path. It looks at the collection's own records on whatever medium they
    // are, so the record in the sub-collection is not found.
    EXPECT_EQ(c->FindFile(QStringLiteral("/p/a.jpg")), lower);
    EXPECT_EQ(c->FindFile(QStringLiteral("/q/a.jpg")), disc);  // any medium
    EXPECT_EQ(c->FindFile(QStringLiteral("/s/a.jpg")), nullptr);
}

// Random edits are made in every way that can change which records are in the list, what they are
// called or where they stand. After every seventh step the answers of the index are compared with
// the plain scans.
TEST_F(Collections, TheIndexAgreesWithAPlainScanAfterRandomEdits)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    // A second collection takes records that are moved away, so that they can come back later
    // still carrying their names.
    TImageCollection* parking = AddCollection(list.get());
    TImageItems* items = c->Items();
    const QStringList folders = {QStringLiteral("/p"), QStringLiteral("/q"), QStringLiteral("/p/sub")};
    // Three folders and four names allow only 12 different paths, so equal paths and names that
    // differ only in case turn up often. These are the situations in which an index goes wrong
    // most easily.
    const QStringList names = {QStringLiteral("a.jpg"), QStringLiteral("A.JPG"), QStringLiteral("b.jpg"),
                               QStringLiteral("c.png")};
    // The fixed seed gives the same numbers in each run, so the step number in a failure message
    // can be used to reach the failure again.
    std::mt19937 rng(33);
    const auto pick = [&](const QStringList& l) { return l[int(rng() % l.size())]; };
    const auto randomName = [&] { return pick(folders) + QLatin1Char('/') + pick(names); };
    // Gives null for an empty list. The modulo would divide by zero there, and the cases below
    // that need a record test for null.
    const auto randomItem = [&]() -> TImageItem* { return items->Count() ? items->Items(int(rng() % items->Count())) : nullptr; };
    for (int step = 0; step < 3000; ++step) {
        TImageItem* item = randomItem();
        // Two of the twelve values add a record, so the list tends to grow. No case is written for
        // 9, which therefore goes to the default branch.
        switch (rng() % 12) {
        case 0: case 1: {
            TImageItem* added = items->Add();  // the name comes after the record joined the list
            added->FileName = randomName();
            // Three out of four new records are on a fixed medium and the rest on a removable one,
            // so that equal paths also differ in their medium.
            added->SetMediumType(rng() % 4 ? mtFixed : mtSwapable);
            break;
        }
        // The record is freed while it is still in the list. It has to leave both the list and the
        // index, or a later look-up would return a pointer to a freed object.
        case 2: if (item) Free(item); break;
        case 3: if (item) item->FileName = randomName(); break;  // a direct write, as batch rename does it
        // The same change of name as in the case above, but made through the property engine by
        // name.
        case 4: if (item) item->GetProp(QStringLiteral("FileName"))->SetValue(nullptr, item, Variant(randomName())); break;
        // Assign replaces the file name along with the other values. The source is picked at
        // random and may be the record itself.
        case 5: if (item && items->Count() > 1) item->Assign(items->Items(int(rng() % items->Count()))); break;
        // Exchanging and sorting change no name, but they change which of several equal records
        // comes first, and that one has to be answered. Both indexes may also be the same.
        case 6: if (items->Count() > 1) items->Exchange(int(rng() % items->Count()), int(rng() % items->Count())); break;
        case 7: items->Sort({rng() % 2 ? QStringLiteral("FileName") : QStringLiteral("FileSize")}, stAscending); break;
        // The record leaves this list without being freed, so the index of this list has to drop
        // it and that of the parking list has to take it up.
        case 8: if (item) item->SetCollection(parking->Items()); break;
        case 10:
            // The + 1 allows the position after the last record, and it also keeps the modulo from
            // dividing by zero when the list is empty.
            static_cast<TImageItem*>(items->Insert(int(rng() % (items->Count() + 1))))->FileName = randomName();
            break;
        // One chance in twelve times one in twenty gives about 12 clears in 3000 steps: enough to
        // test the emptied list, and few enough for the list to fill up in between.
        case 11: if (rng() % 20 == 0) items->Clear(); break;
        default:
            // The oldest parked record returns under the name it had when it left or was given
            // since, and the picked record then moves to a random place.
            if (parking->Items()->Count()) parking->Items()->Items(0)->SetCollection(items);
            // If item is not null the list had a record at the start of this step, and this branch
            // removes none, so the count is not zero.
            if (item) item->SetIndex(int(rng() % items->Count()));
            break;
        }
        // Checking only at every seventh step lets several edits pile up without a look-up between
        // them, so an index that postpones its work is tested as well.
        if (step % 7) continue;
        for (int q = 0; q < 6; ++q) {
            const QString file = randomName();
            // Over the six questions all four combinations occur: q = 0 asks for a removable
            // medium by name part, 3 for one by full path, 1 and 5 for a fixed medium by full
            // path, 2 and 4 for one by name part.
            const TMediumType type = q % 3 ? mtFixed : mtSwapable;
            const bool full = q % 2;
            // The pointers are compared, not the names: with several equal records the index has
            // to give the first one in list order.
            ASSERT_EQ(items->FindFile(file, type, QString(), 0, full), ScanFirst(items, file, type, QString(), 0, full))
                << "step " << step << ' ' << file.toStdString();
            ASSERT_EQ(items->CountFile(file, type, QString(), 0, full), ScanCount(items, file, type, QString(), 0, full))
                << "step " << step;
        }
    }
}

// FileName is a field that callers write directly, without a setter. The index must notice each
// such write and keep the record under its new name only.
TEST_F(Collections, DirectFileNameWritesMoveTheRecordInTheIndex)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItems* items = c->Items();
    TImageItem* renamed = AddRecord(c, QStringLiteral("/p/IMG_0001.JPG"));
    TImageItem* other = AddRecord(c, QStringLiteral("/p/IMG_0002.JPG"));
    // This look-up makes sure that the record is in the index under its old name before the writes
    // begin. Without it the index could be built from the final names, and the test would prove
    // nothing.
    ASSERT_EQ(items->FindFile(QStringLiteral("/p/IMG_0001.JPG"), mtFixed, QString(), 0, true), renamed);  // keyed
    // The forms of writing differ: a plain text, a copy of another record's field, a value built
    // from the record's own old name, and clear(), which changes the string without assigning to
    // it.
    const struct {
        const char* Case;
        std::function<void()> Write;
    } writes[] = {
        {"assigned", [&] { renamed->FileName = QStringLiteral("/p/holiday 001.jpg"); }},
        {"assigned from another record's field", [&] { renamed->FileName = other->FileName; }},
        {"built from parts", [&] { renamed->FileName = renamed->FileNamePath() + QStringLiteral("holiday 002.jpg"); }},
        {"cleared", [&] { renamed->FileName.clear(); }},
    };
    QString before = renamed->FileName;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Case);
        w.Write();
        const QString now = renamed->FileName;
        EXPECT_EQ(items->FindFile(now, mtFixed, QString(), 0, true), ScanFirst(items, now, mtFixed, QString(), 0, true));
        EXPECT_EQ(items->CountFile(now, mtFixed, QString(), 0, true), ScanCount(items, now, mtFixed, QString(), 0, true));
        EXPECT_EQ(items->CountFile(now, mtFixed, QString(), 0, false), ScanCount(items, now, mtFixed, QString(), 0, false));
        // The old name is compared with the scan and not with zero, because another record may
        // still have it. After the third write the old name is "/p/IMG_0002.JPG", which still
        // belongs to other, so the right count is 1.
        if (before != now) EXPECT_EQ(items->CountFile(before, mtFixed, QString(), 0, true), ScanCount(items, before, mtFixed, QString(), 0, true));
        const auto path = items->FindPath(now);
        // FindPath has to list the record exactly once: 0 would mean that it was lost in the move,
        // 2 that it was entered twice.
        EXPECT_EQ(std::count(path.begin(), path.end(), renamed), 1);
        before = now;
    }
}

// ---- Sorting ----------------------------------------------------------------------------------------------------

TEST_F(Collections, AFolderOfNonLatinNamesSortsByCodePoint)
{
    QTemporaryDir folder;
    // The set mixes plain Latin, accented, Cyrillic and Japanese names, with upper and lower case
    // of the accented and Cyrillic letters, so that the order shows where case is ignored and
    // where the character code decides.
    const char* names[] = {"\u5199\u771F.jpg", "\u0430.jpg", "IMG.jpg", "\u00E9.jpg", "\u0411.jpg", "b.jpg", "\u3042.jpg",
                           "\u00C9t\u00E9.JPG", "\u042F.jpg"};
    for (const char* name : names) {
        QFile f(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TStringList found;
    ASSERT_TRUE(SearchFolder(folder.path(), QStringLiteral("*.jpg"), found, 0, false, -1));
    // All nine files have to be found, including the one that ends in ".JPG", so the mask ignores
    // case. Only the number is checked, because the order in which a folder lists its files is not
    // fixed.
    ASSERT_EQ(found.Count(), int(std::size(names)));
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    for (const QString& file : found.List()) AddRecord(c, file);
    c->Items()->SortByName();
    QStringList order;
    // No image name was stored for these records, so GetImageName answers the name of the file
    // with its extension.
    for (int i = 0; i < c->Items()->Count(); ++i) order << c->Items()->Items(i)->GetImageName();
    // Windows-1252 letters by their codes (É 0xC9 before é 0xE9), then Cyrillic and Japanese by code point.
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QString::fromUtf8("b.jpg IMG.jpg \u00C9t\u00E9.JPG \u00E9.jpg \u0411.jpg \u042F.jpg \u0430.jpg \u3042.jpg "
                                "\u5199\u771F.jpg"));
}

TEST_F(Collections, ReSortSortsByTheKeyOfTheLastSort)
{
    // The values are chosen so that the sort keys lead to different orders; a sort by the wrong
    // key then shows in the result.
    struct TRecord {
        const char* File;
        const char* ImageName;
        double Stamp;
        uint32_t Size;
        const char* ImageSize;
        double PhotoDate;
        int Rating;
    };
    // Made in the order b, d, a, c.
    const TRecord records[] = {
        {"/p/b.jpg", "Fig", 4, 6, "1000x1", 40, 1},
        {"/p/d.jpg", "Kiwi", 3, 5, "8x1", 20, 4},
        {"/p/a.jpg", "Apple", 2, 8, "64x1", 30, 3},
        {"/p/c.jpg", "Pear", 1, 7, "120x1", 10, 2},
    };
    // Expected lists the first letters after sorting. Sizes 6, 5, 8, 7 for b, d, a, c give "dbca".
    // Image sizes are compared as text, so "1000x1" comes before "120x1", "64x1" and "8x1", which
    // gives "bcad". For csNone, csRating and csCataloged the expected "bdac" is the order in which
    // the records were made.
    const struct {
        TCollectionSort Sort;
        TSortType Order;
        const char* Expected;
    } cases[] = {
        {csNone, stAscending, "bdac"},        {csImageName, stAscending, "abdc"}, {csDate, stAscending, "cadb"},
        {csSize, stAscending, "dbca"},        {csImageSize, stAscending, "bcad"}, {csLocation, stAscending, "abcd"},
        {csPhotoDate, stAscending, "cdab"},   {csRating, stAscending, "bdac"},    {csCataloged, stDescending, "bdac"},
        {csFileName, stAscending, "abcd"},    {csFileName, stDescending, "dcba"}, {csSize, stDescending, "acbd"},
    };
    for (const auto& k : cases) {
        // Each case starts with a new list in the order b, d, a, c, so no case depends on the sort
        // before it.
        auto list = NewList();
        TImageCollection* c = AddCollection(list.get());
        for (const TRecord& r : records) {
            TImageItem* item = AddRecord(c, QString::fromLatin1(r.File));
            item->SetImageName(QString::fromLatin1(r.ImageName));
            item->FileStamp = r.Stamp;
            item->FileSize = r.Size;
            item->ImageSize = QString::fromLatin1(r.ImageSize);
            item->SetPhotoDate(r.PhotoDate);
            item->SetRating(r.Rating);
            item->SetIsPropped(r.Rating % 2);
        }
        // Setting these two values only stores the choice; the records keep their order until
        // ReSort is called.
        c->LastSort = k.Sort;
        c->LastSortOrder = k.Order;
        c->ReSort();
        // The null pointer is not followed. It only tells BrsTypeInfo which enumeration is meant,
        // so that a failure can print the name of the sort.
        EXPECT_EQ(Order(c), QString::fromLatin1(k.Expected)) << BrsTypeInfo(static_cast<TCollectionSort*>(nullptr)).GetEnumName(k.Sort).toStdString();
    }
}

// ---- Searching -----------------------------------------------------------------------------------------------

TEST_F(Collections, SearchesIgnoreCaseAndListTheFileWithItsRecord)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItem* sunset = AddRecord(c, QStringLiteral("/p/1.jpg"));
    sunset->SetImageName(QStringLiteral("Sunset"));
    sunset->ImageDescription()->SetList({QStringLiteral("red sky"), QStringLiteral("over the bay")});
    AddRecord(c, QStringLiteral("/p/2.jpg"))->SetImageName(QStringLiteral("Moon"));
    TImageItem* below = AddRecord(AddCollection(c->SubFolders()), QStringLiteral("/p/s/3.jpg"));
    below->SetImageName(QStringLiteral("SUNDAY"));
    // Title chooses between the two searches, and Files lists the hits, own records before those
    // of sub-collections. "2.JPG" finds nothing because that record has the stored name "Moon",
    // which is searched in place of the file name.
    const struct {
        const char* Case;
        bool Title;
        const char* Text;
        QStringList Files;
    } cases[] = {
        {"sun finds Sunset and SUNDAY below", true, "sun", {"/p/1.jpg", "/p/s/3.jpg"}},
        {"title without a hit", true, "star", {}},
        {"name of a record without a stored name", true, "2.JPG", {}},
        {"description across its lines", false, "SKY", {"/p/1.jpg"}},
        {"description, second line", false, "the bay", {"/p/1.jpg"}},
        {"description without a hit", false, "sun", {}},
    };
    for (const auto& k : cases) {
        // A new list for each case, so the hits of one search cannot be taken for those of the
        // next.
        TStringList result;
        const QString text = QString::fromLatin1(k.Text);
        const bool found = k.Title ? c->SearchTitle(text, &result, false, nullptr)
                                   : c->SearchDescription(text, &result, false, nullptr);
        // The return value has to say the same as the list: true exactly when something was found.
        EXPECT_EQ(found, !k.Files.isEmpty()) << k.Case;
        EXPECT_EQ(result.List(), k.Files) << k.Case;
        // Each line of the result carries its record as the attached object. Text and record have
        // to belong together, because a caller goes from the line to the record.
        for (int i = 0; i < result.Count(); ++i)
            EXPECT_EQ(static_cast<TImageItem*>(result.Objects(i))->FileName, result[i]) << k.Case;
    }
    // The same text had two hits above. Without a result list to fill, the search answers false,
    // so it cannot be used merely to ask whether there is a hit.
    EXPECT_FALSE(c->SearchTitle(QStringLiteral("sun"), nullptr, false, nullptr));
}

// A period that starts and ends at the same midnight stands for a whole day. If it were taken
// literally, only photos dated exactly 00:00:00 would match.
TEST_F(Collections, AOneMomentPeriodAtMidnightIsWidenedToTheWholeDay)
{
    // A TDateTime counts days, with the time of day as the fraction. EncodeDate therefore gives
    // midnight, and day + 1 is the next midnight.
    const TDateTime day = EncodeDate(2006, 3, 6);
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    // Two photos lie inside the day, one a second before it begins and one a second after it ends,
    // so a limit that is off by a day or ignores the time would show.
    const std::pair<const char*, TDateTime> photos[] = {
        {"/p/morning.jpg", day + EncodeTime(8, 0, 0, 0)}, {"/p/night.jpg", day + EncodeTime(23, 59, 59, 0)},
        {"/p/before.jpg", day - EncodeTime(0, 0, 1, 0)},  {"/p/next.jpg", day + 1 + EncodeTime(0, 0, 1, 0)}};
    for (const auto& [file, date] : photos) {
        TImageItem* item = AddRecord(c, QString::fromLatin1(file));
        item->SetImageName(QStringLiteral("photo"));
        item->SetPhotoDate(date);
    }
    TOwnedPtr<TPeriod> period(NewObject<TPeriod>(nullptr));
    period->SetRange(day, day);
    TStringList result;
    EXPECT_TRUE(c->SearchTitle(QStringLiteral("photo"), &result, true, period.get()));
    EXPECT_EQ(result.List(), (QStringList{"/p/morning.jpg", "/p/night.jpg"}));
    EXPECT_EQ(period->ToMoment(), day + 1);  // the caller's period keeps the change
    EXPECT_EQ(period->FromMoment(), day);

    // A period not at midnight stays as it is; without its use asked for, it does not filter.
    period->SetRange(day + 0.5, day + 0.5);
    result.Clear();
    EXPECT_FALSE(c->SearchTitle(QStringLiteral("photo"), &result, true, period.get()));
    EXPECT_EQ(period->ToMoment(), day + 0.5);
    // With the flag false the period is passed but not applied, so all four photos are found.
    EXPECT_TRUE(c->SearchTitle(QStringLiteral("photo"), &result, false, period.get()));
    EXPECT_EQ(result.Count(), 4);
}

// ---- Renaming and deleting -----------------------------------------------------------------------------------

TEST_F(Collections, UpdateFileNameRenamesTheSameFileOnTheSameMediumOnly)
{
    // Six records differ from the first in at most one respect: an exact twin, the case of the
    // medium name, the case of the path, the serial number, and the place in the tree.
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItem* old = AddRecord(c, QStringLiteral("/m/a.jpg"), mtSwapable, QStringLiteral("DISC"), 5);
    TImageItem* twin = AddRecord(c, QStringLiteral("/m/a.jpg"), mtSwapable, QStringLiteral("DISC"), 5);
    TImageItem* caseOfMedium = AddRecord(c, QStringLiteral("/m/a.jpg"), mtSwapable, QStringLiteral("disc"), 5);
    TImageItem* caseOfPath = AddRecord(c, QStringLiteral("/m/A.jpg"), mtSwapable, QStringLiteral("DISC"), 5);
    TImageItem* otherSerial = AddRecord(c, QStringLiteral("/m/a.jpg"), mtSwapable, QStringLiteral("DISC"), 6);
    TImageItem* below = AddRecord(AddCollection(c->SubFolders()), QStringLiteral("/m/a.jpg"), mtSwapable,
                                  QStringLiteral("DISC"), 5);
    // FindFileName ignores the medium name's case, UpdateFileName does not.
    EXPECT_EQ(c->CountFileName(QStringLiteral("/m/a.jpg"), mtSwapable, QStringLiteral("DISC"), 5, true, true), 4);
    // The record passed in supplies the old path and the medium to compare with; the records equal
    // to it in all of these get the new name, in the sub-collection too.
    c->UpdateFileName(old, QStringLiteral("/m/b.jpg"));
    for (TImageItem* renamed : {old, twin, below}) EXPECT_EQ(renamed->FileName, "/m/b.jpg");
    for (TImageItem* kept : {caseOfMedium, otherSerial}) EXPECT_EQ(kept->FileName, "/m/a.jpg");
    EXPECT_EQ(caseOfPath->FileName, "/m/A.jpg");
    // Three records now have the new name, and asking with "disc" finds them because this look-up
    // ignores the case of the medium name. It also shows that the index has followed the renaming.
    EXPECT_EQ(c->CountFileName(QStringLiteral("/m/b.jpg"), mtSwapable, QStringLiteral("disc"), 5, true, true), 3);
    EXPECT_EQ(c->FindFile(QStringLiteral("/m/b.jpg")), old);
}

// The record whose name is the pattern sits below the collection that is called, so it is itself
// renamed before the top records are compared. The old name has to be kept aside first; read from
// the record afterwards, it would already be the new one and top would be missed.
TEST_F(Collections, UpdateFileNameWithARecordOfASubCollectionStillRenamesTheOthers)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItem* top = AddRecord(c, QStringLiteral("/p/a.jpg"));
    TImageItem* old = AddRecord(AddCollection(c->SubFolders()), QStringLiteral("/p/a.jpg"));
    c->UpdateFileName(old, QStringLiteral("/p/b.jpg"));  // the sub-collections go first
    EXPECT_EQ(old->FileName, "/p/b.jpg");
    EXPECT_EQ(top->FileName, "/p/b.jpg");
}

TEST_F(Collections, UpdateFolderNameMovesWholeFoldersOnly)
{
    // The tree sets traps for a plain comparison of text: "/p/ab" starts with the same letters as
    // "/p/a" but is another folder, and "/p/A" differs only in case.
    auto list = NewList();
    TImageCollection* gallery = AddCollection(list.get());
    TImageItem* inside = AddRecord(gallery, QStringLiteral("/p/a/x.jpg"));
    TImageItem* deeper = AddRecord(gallery, QStringLiteral("/p/a/b/y.jpg"));
    TImageItem* sibling = AddRecord(gallery, QStringLiteral("/p/ab/x.jpg"));
    TImageItem* otherCase = AddRecord(gallery, QStringLiteral("/p/A/x.jpg"));
    // This explorer collection shows a folder inside the one to be renamed, so both its source and
    // its records have to change.
    TImageCollection* browsed = AddCollection(gallery->SubFolders());
    browsed->SetFromExplorer(true);
    browsed->CollectionSource = QStringLiteral("/p/a/b");
    TImageItem* browsedRecord = AddRecord(browsed, QStringLiteral("/p/a/b/z.jpg"));
    TImageCollection* outside = AddCollection(gallery->SubFolders());
    outside->SetFromExplorer(true);
    outside->CollectionSource = QStringLiteral("/p/ab");
    TImageItem* outsideRecord = AddRecord(outside, QStringLiteral("/p/ab/w.jpg"));
    TImageItem* outsideBelow = AddRecord(AddCollection(outside->SubFolders()), QStringLiteral("/p/a/v.jpg"));

    // One folder is given with a closing slash and the other without. "/p/a/b/y.jpg" loses "/p/a"
    // and gains "/q/n", which gives "/q/n/b/y.jpg" with a single slash in between.
    gallery->UpdateFolderName(QStringLiteral("/p/a/"), QStringLiteral("/q/n"));
    EXPECT_EQ(inside->FileName, "/q/n/x.jpg");
    EXPECT_EQ(deeper->FileName, "/q/n/b/y.jpg");
    EXPECT_EQ(sibling->FileName, "/p/ab/x.jpg");
    EXPECT_EQ(otherCase->FileName, "/p/A/x.jpg");
    EXPECT_EQ(browsed->CollectionSource, "/q/n/b");
    EXPECT_EQ(browsedRecord->FileName, "/q/n/b/z.jpg");
    EXPECT_EQ(outside->CollectionSource, "/p/ab");
    EXPECT_EQ(outsideRecord->FileName, "/p/ab/w.jpg");
    EXPECT_EQ(outsideBelow->FileName, "/p/a/v.jpg");  // an explorer collection outside keeps its sub-tree
    // The record is found under its new path, and the old path of another one leads nowhere, so
    // the index follows this kind of renaming as well.
    EXPECT_EQ(gallery->FindFileName(QStringLiteral("/q/n/b/z.jpg"), mtFixed, QString(), 0, true, true), browsedRecord);
    EXPECT_EQ(gallery->FindFile(QStringLiteral("/p/a/x.jpg")), nullptr);

    // Moving to the root is an edge case for the separators: the result has to be "/y.jpg" and not
    // "//y.jpg", while the source of the collection for that very folder becomes "/".
    gallery->UpdateFolderName(QStringLiteral("/q/n/b"), QStringLiteral("/"));
    EXPECT_EQ(deeper->FileName, "/y.jpg");
    EXPECT_EQ(browsed->CollectionSource, "/");
    gallery->UpdateFolderName(QString(), QStringLiteral("/z"));  // no folder: nothing
    EXPECT_EQ(inside->FileName, "/q/n/x.jpg");
}

// Only the path decides here. The record on the removable medium goes with the others, although
// the renaming functions would tell it apart.
TEST_F(Collections, DeleteFileNameFreesExactMatchesInTheWholeTree)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    AddRecord(c, QStringLiteral("/p/a.jpg"));
    AddRecord(c, QStringLiteral("/p/A.jpg"));
    AddRecord(c, QStringLiteral("/p/a.jpg"), mtSwapable, QStringLiteral("DISC"), 1);
    TImageCollection* sub = AddCollection(c->SubFolders());
    AddRecord(sub, QStringLiteral("/p/a.jpg"));
    AddRecord(sub, QStringLiteral("/p/b.jpg"));
    c->DeleteFileName(QStringLiteral("/p/a.jpg"));
    // "/p/A.jpg" stays because the case of the path counts. All other records with this path are
    // gone, at both levels.
    EXPECT_EQ(c->Items()->GetNames(), "A.jpg");
    EXPECT_EQ(sub->Items()->GetNames(), "b.jpg");
    // A path that no record has changes nothing: "A.jpg" and "b.jpg" make up the remaining two.
    c->DeleteFileName(QStringLiteral("/none.jpg"));
    EXPECT_EQ(c->TotalImages(), 2);
}

TEST_F(Collections, DeleteImageFreesOwnRecordsAndKeepsThoseWhoseFileStays)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* other = AddCollection(list.get());
    const QString path = Scratch.filePath(QStringLiteral("a.jpg"));
    // Creates an empty file. The temporary QFile closes it at the end of the statement, so it is
    // not open when it is to be deleted later.
    QFile(path).open(QIODevice::WriteOnly);
    TImageItem* foreign = AddRecord(other, path);
    c->DeleteImage(foreign, true);  // not its record
    EXPECT_EQ(other->Images(), 1);
    EXPECT_TRUE(QFile::exists(path));

    TImageItem* absent = AddRecord(c, path, mtSwapable, QStringLiteral("GONE"), 3);
    // The hook replaces the question whether a medium is present: it is taken as absent only when
    // it is named "GONE". The hook is shared by all records, not set for one.
    ImageItemHooks().MediumLoaded = [](TImageItem& Item) { return Item.MediumName() != QLatin1String("GONE"); };
    c->DeleteImage(absent, true);  // the medium is not there: the file may still exist
    EXPECT_EQ(c->Images(), 1);
    // The same record and file, now on a medium that counts as present. This is the only thing
    // changed, so it alone decides that the next call removes both record and file.
    absent->SetMediumName(QStringLiteral("HERE"));
    c->DeleteImage(absent, true);
    EXPECT_EQ(c->Images(), 0);
    EXPECT_FALSE(QFile::exists(path));

    AddRecord(c, QStringLiteral("/p/kept-on-disk.jpg"));
    // With false only the record is dropped and the disk is left alone, so it does not matter that
    // no such file exists.
    c->DeleteImage(c->Items()->Items(0), false);
    EXPECT_EQ(c->Images(), 0);
}

// ---- Names ---------------------------------------------------------------------------------------------------

TEST_F(Collections, UniqueCollectionNameCountsEqualNamesInListOrder)
{
    auto list = NewList();
    const QStringList names = {"Trip", "trip", "", "Other", "TRIP", "", "a/b", ".."};
    for (const QString& name : names) AddCollection(list.get(), name);
    // Names count as equal without regard to case, and each keeps its own spelling: "trip" is the
    // second of its kind and becomes "trip2", "TRIP" the third and becomes "TRIP3". Empty names
    // take the given default, then "Album2". Characters unfit for a file name are replaced: "a/b"
    // gives "a_b" and ".." gives "_".
    const QStringList expected = {"Trip", "trip2", "Album", "Other", "TRIP3", "Album2", "a_b", "_"};
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_EQ(list->UniqueCollectionName(list->Items(i), QStringLiteral("Album")), expected[i]) << i;
    auto other = NewList();
    // The number depends on the place in this list, so a collection of another list has none. The
    // answer is an empty string, as it is for null.
    EXPECT_EQ(list->UniqueCollectionName(AddCollection(other.get(), "Trip"), QStringLiteral("Album")), "");
    EXPECT_EQ(list->UniqueCollectionName(nullptr, QStringLiteral("Album")), "");
}

// The two look-ups treat case differently: sources are paths, where it counts, and names are
// titles, where it does not.
TEST_F(Collections, FindSourceAndFindNamed)
{
    auto list = NewList();
    TImageCollection* unnamed = AddCollection(list.get());
    TImageCollection* p = AddCollection(list.get(), QStringLiteral("Photos"));
    p->CollectionSource = QStringLiteral("/home/photos");
    TImageCollection* upper = AddCollection(list.get(), QStringLiteral("PHOTOS"));
    // Stored with a closing slash, while the row below asks without one. The row for
    // "/home/photos/" has it the other way round, so the slash is ignored on both sides.
    upper->CollectionSource = QStringLiteral("/home/Photos/");
    // Only the whole path matches, so "/home" finds nothing. An empty path finds nothing either,
    // although the unnamed collection has an empty source.
    const std::pair<const char*, TImageCollection*> sources[] = {
        {"/home/photos", p}, {"/home/photos/", p}, {"/home/Photos", upper}, {"/home", nullptr}, {"/", nullptr}, {"", nullptr}};
    for (const auto& [folder, found] : sources) EXPECT_EQ(list->FindSource(QString::fromLatin1(folder)), found) << folder;
    // Two collections match when case is ignored, and the first in the list is answered. Unlike an
    // empty source, an empty name is a valid question and finds the collection without a name.
    EXPECT_EQ(list->FindNamed(QStringLiteral("photos")), p);
    EXPECT_EQ(list->FindNamed(QString()), unnamed);
    EXPECT_EQ(list->FindNamed(QStringLiteral("none")), nullptr);
}

// ---- The tree -------------------------------------------------------------------------------------------------

TEST_F(Collections, CleanUpsFreeParentEntriesAndEmptyFolders)
{
    // The tree has a parent entry at two levels, a filled folder, an empty folder that contains
    // only another empty one, and a folder without records of its own that has both an empty and a
    // filled folder below it.
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* up = AddCollection(c->SubFolders(), QStringLiteral("Up (..)"));
    up->UpToParentEntry = true;
    TImageCollection* filled = AddCollection(c->SubFolders(), QStringLiteral("filled"));
    AddRecord(filled, QStringLiteral("/f.jpg"));
    TImageCollection* emptyWithEmpty = AddCollection(c->SubFolders(), QStringLiteral("empty"));
    AddCollection(emptyWithEmpty->SubFolders(), QStringLiteral("empty too"));
    TImageCollection* keeps = AddCollection(c->SubFolders(), QStringLiteral("keeps"));
    AddCollection(keeps->SubFolders(), QStringLiteral("empty below"));
    AddRecord(AddCollection(keeps->SubFolders(), QStringLiteral("deep")), QStringLiteral("/d.jpg"));
    TImageCollection* upBelow = AddCollection(keeps->SubFolders(), QStringLiteral("Up (..)"));
    upBelow->UpToParentEntry = true;

    // The parent entries at both levels are freed, so four entries become three here and three
    // become two under keeps. The pointers up and upBelow must not be used after this.
    c->CleanUpParentEntries();
    EXPECT_EQ(c->SubFolders()->Count(), 3);
    EXPECT_EQ(keeps->SubFolders()->Count(), 2);
    // What counts is the whole sub-tree. "empty" goes together with the empty folder in it, while
    // "keeps" stays because "deep" holds a record, and loses only "empty below".
    c->CleanUpEmptyFolders();
    ASSERT_EQ(c->SubFolders()->Count(), 2);
    EXPECT_EQ(c->SubFolders()->Items(0), filled);
    EXPECT_EQ(c->SubFolders()->Items(1), keeps);
    ASSERT_EQ(keeps->SubFolders()->Count(), 1);
    EXPECT_EQ(keeps->SubFolders()->Items(0)->CollectionName, "deep");
}

// Records are added from the bottom up, so each step gives the search a better candidate than the
// one before.
TEST_F(Collections, FindHotItemPrefersTheHotOwnRecordThenAnyOwnThenTheSubCollections)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* s1 = AddCollection(c->SubFolders());
    TImageCollection* s2 = AddCollection(c->SubFolders());
    TImageItem* s2first = AddRecord(s2, QStringLiteral("/s2/a.jpg"));
    TImageItem* s2hot = AddRecord(s2, QStringLiteral("/s2/b.jpg"));
    s2hot->SetHotItem(true);
    // The first sub-collection is empty and gets passed over; the hot record of the second is the
    // answer.
    EXPECT_EQ(c->FindHotItem(), s2hot);  // s1 has none
    TImageItem* s1first = AddRecord(s1, QStringLiteral("/s1/a.jpg"));
    EXPECT_EQ(c->FindHotItem(), s1first);  // the first sub-collection with records answers first
    TImageItem* first = AddRecord(c, QStringLiteral("/a.jpg"));
    TImageItem* hot = AddRecord(c, QStringLiteral("/b.jpg"));
    // An own record that is not hot still goes before the hot one in a sub-collection.
    EXPECT_EQ(c->FindHotItem(), first);
    hot->SetHotItem(true);
    EXPECT_EQ(c->FindHotItem(), hot);
    EXPECT_TRUE(s2hot->HotItem());  // another list's flag stays
    (void)s2first;
    // With no record anywhere in the tree the answer is null, which a caller has to be ready for.
    auto empty = NewList();
    EXPECT_EQ(AddCollection(empty.get())->FindHotItem(), nullptr);
}

TEST_F(Collections, FindItemFindCollectionParentAndTop)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* sub = AddCollection(c->SubFolders());
    TImageCollection* subsub = AddCollection(sub->SubFolders());
    TImageItem* deep = AddRecord(subsub, QStringLiteral("/d.jpg"));
    // The search goes down through both levels below c.
    EXPECT_EQ(c->FindItem(deep->GUID()), deep);
    EXPECT_EQ(sub->FindItem(QStringLiteral("{none}")), nullptr);
    // GUIDs are compared without regard to case, and an empty one finds nothing instead of the
    // first collection. A collection also finds itself.
    EXPECT_EQ(list->FindCollection(subsub->GUID().toLower()), subsub);
    EXPECT_EQ(list->FindCollection(QString()), nullptr);
    EXPECT_EQ(c->FindCollection(c->GUID()), c);
    EXPECT_EQ(subsub->ParentCollection(), sub);
    EXPECT_EQ(subsub->TopCollection(), c);
    EXPECT_EQ(c->ParentCollection(), nullptr);
    EXPECT_EQ(c->TopCollection(), c);

    // An explorer collection's parent is its "Up (..)" entry.
    sub->SetFromExplorer(true);
    // Although it sits in the sub-list of c, an explorer collection without such an entry has no
    // parent: its place in the tree does not decide.
    EXPECT_EQ(sub->ParentCollection(), nullptr);
    TImageCollection* up = AddCollection(sub->SubFolders(), QStringLiteral("Up (..)"));
    up->UpToParentEntry = true;
    up->SetFromExplorer(true);
    EXPECT_EQ(sub->ParentCollection(), up);
    // The walk goes from subsub to sub and on to the entry. The entry is itself an explorer
    // collection with no entry of its own, so it ends there.
    EXPECT_EQ(subsub->TopCollection(), up);
    // An entry that leads back (damaged data) ends the walk.
    up->SetFromExplorer(false);
    // As a normal collection the entry now has its owner sub as parent, while the parent of sub is
    // still the entry. The two point at each other, and without a check for this TopCollection
    // would run forever.
    EXPECT_EQ(up->ParentCollection(), sub);
    EXPECT_EQ(subsub->TopCollection(), up);
}

TEST_F(Collections, HasImagesAndClearThumbs)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* sub = AddCollection(c->SubFolders());
    // A sub-collection exists but has no records; folders alone do not count as images.
    EXPECT_FALSE(c->HasImages(true));
    TImageItem* here = AddRecord(sub, QStringLiteral("/a.jpg"));
    EXPECT_FALSE(c->HasImages(false));
    EXPECT_TRUE(c->HasImages(true));
    TImageItem* present = AddRecord(c, QStringLiteral("/b.jpg"), mtSwapable, QStringLiteral("HERE"), 1);
    TImageItem* absent = AddRecord(c, QStringLiteral("/c.jpg"), mtSwapable, QStringLiteral("GONE"), 1);
    // All three start with a thumbnail, so what is left afterwards depends only on the medium and
    // on the place in the tree.
    for (TImageItem* item : {here, present, absent}) item->ThumbStream = "jpeg bytes";
    ImageItemHooks().MediumLoaded = [](TImageItem& Item) { return Item.MediumName() != QLatin1String("GONE"); };
    // A thumbnail is dropped only if its medium is present. The one on the absent medium is kept,
    // as the picture could not be read again for a new one.
    c->ClearThumbs();
    EXPECT_FALSE(present->HasThumb());
    EXPECT_TRUE(absent->HasThumb());
    EXPECT_TRUE(here->HasThumb());  // sub-collections are not visited
}

TEST_F(Collections, BuildNewGUIDsRenewsCollectionsButNotRecords)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageCollection* sub = AddCollection(c->SubFolders());
    TImageItem* record = AddRecord(sub, QStringLiteral("/a.jpg"));
    // The strings are copied before the call, so the old values are still at hand after the
    // collections have got new ones.
    const QString guids[] = {c->GUID(), sub->GUID(), record->GUID()};
    list->BuildNewGUIDs();
    EXPECT_NE(c->GUID(), guids[0]);
    EXPECT_NE(sub->GUID(), guids[1]);
    // Records keep their GUID because it identifies them elsewhere: EnumAllImages uses it to
    // decide whether a record is already in the target.
    EXPECT_EQ(record->GUID(), guids[2]);
}

TEST_F(Collections, EnumCopiesRecordsAndUpdatesThoseWithTheSameGUID)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItem* a = AddRecord(c, QStringLiteral("/a.jpg"));
    a->FileStamp = 10;
    TImageItem* b = AddRecord(AddCollection(c->SubFolders()), QStringLiteral("/s/b.jpg"));
    b->FileStamp = 20;
    TImageCollection* target = AddCollection(list.get());
    TImageItem* stale = AddRecord(target, QStringLiteral("/old.jpg"));
    // Gives the target's record the identity of a, though its file name and stamp differ, so that
    // the copy has something to update.
    stale->SetGUID(a->GUID());
    // The record of a finds its GUID in the target and overwrites stale, while b is new and is
    // appended. That makes two records instead of three, and b comes along although it lies in a
    // sub-collection.
    c->EnumAllImages(target);
    EXPECT_EQ(target->Items()->GetNames(), "a.jpg,b.jpg");
    // It is the same object as before with new contents, so pointers to it stay good, and it is
    // found only under its new name.
    EXPECT_EQ(target->FindFile(QStringLiteral("/a.jpg")), stale);
    EXPECT_EQ(target->FindFile(QStringLiteral("/old.jpg")), nullptr);
    // Without a target the call does nothing.
    c->EnumAllImages(nullptr);

    // By period: the own records of each collection of a list, by their file stamp.
    auto dated = NewList();
    TImageCollection* first = AddCollection(dated.get());
    AddRecord(first, QStringLiteral("/x.jpg"))->FileStamp = 10;
    AddRecord(AddCollection(first->SubFolders()), QStringLiteral("/s/y.jpg"))->FileStamp = 20;
    AddRecord(AddCollection(dated.get()), QStringLiteral("/z.jpg"))->FileStamp = 20;
    auto out = NewList();
    TImageCollection* found = AddCollection(out.get());
    TOwnedPtr<TPeriod> p(NewObject<TPeriod>(nullptr));
    // Of the three stamps 10, 20 and 20 this range takes in the last two, but one of those records
    // lies in a sub-collection.
    p->SetRange(15, 25);
    first->EnumImagesForPeriod(p.get(), found);
    EXPECT_EQ(found->Images(), 0);  // sub-collections are not visited
    // Called on the list, it asks each top collection for its own records. Only "/z.jpg"
    // qualifies; "/s/y.jpg" has the right stamp but lies one level too deep.
    dated->EnumImagesForPeriod(p.get(), found);
    EXPECT_EQ(found->Items()->GetNames(), "z.jpg");
    p->SetRange(5, 25);
    // The wider range also takes in "/x.jpg", which is appended after z even though its collection
    // comes first in the list, because z is already there and keeps its place.
    dated->EnumImagesForPeriod(p.get(), found);
    EXPECT_EQ(found->Items()->GetNames(), "z.jpg,x.jpg");  // z again updates its copy
    // A missing period or a missing target makes the call do nothing, so the count stays at 2.
    dated->EnumImagesForPeriod(nullptr, found);
    dated->EnumImagesForPeriod(p.get(), nullptr);
    EXPECT_EQ(found->Images(), 2);
}

TEST_F(Collections, ARecordKnowsItsCollectionAndWhetherItIsStatic)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    TImageItem* record = AddRecord(c, QStringLiteral("/a.jpg"));
    EXPECT_EQ(record->ImageCollection(), c);
    EXPECT_FALSE(IsStaticCollection(c));
    c->IsStatic = true;
    EXPECT_TRUE(IsStaticCollection(c));
    // A record made without a list has no collection, so ImageCollection() can be null and callers
    // have to allow for that.
    TOwnedPtr<TImageItem> loose(NewObject<TImageItem>(nullptr));
    EXPECT_EQ(loose->ImageCollection(), nullptr);
    c->Clear();
    EXPECT_EQ(c->TotalImages(), 0);
}

// ---- With image files ----------------------------------------------------------------------------------------

class CollectionFiles : public ExifTest {};

TEST_F(CollectionFiles, AddImageAndDefineImageAddARecordWhateverTheDefinitionAnswers)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    const QString file = WriteBytes(Path("a.jpg"), JpegBytes(64, 48));
    // A record is added first and then filled in from the file: path, size, medium and, as asked
    // for here, a thumbnail. The new record is returned.
    TImageItem* defined = c->DefineImage(file, true, 100, false);
    ASSERT_EQ(c->Images(), 1);
    EXPECT_EQ(c->Items()->Items(0), defined);
    EXPECT_EQ(defined->FileName, file);
    EXPECT_TRUE(defined->HasThumb());
    EXPECT_EQ(defined->FileSize, uint32_t(ReadBytes(file).size()));
    // The medium is taken from the record itself, since it depends on the disk on which the test
    // runs.
    EXPECT_EQ(c->FindFileName(file, defined->MediumType(), defined->MediumName(), defined->MediumSerial(), true, false),
              defined);
    // A file that is not there: the definition fails, and the new record is kept and answered all the same.
    TImageItem* missing = c->AddImage(Path("gone.jpg"), true);
    ASSERT_EQ(c->Images(), 2);
    EXPECT_EQ(c->Items()->Items(1), missing);
    EXPECT_TRUE(missing->FileName.isEmpty());
    EXPECT_FALSE(missing->HasThumb());
    // AddImage with a thumbnail asks for the default size (-1): one is made, within 480 x 480.
    const QString big = WriteBytes(Path("big.jpg"), JpegBytes(960, 640));
    TImageItem* added = c->AddImage(big, true);
    ASSERT_TRUE(added->HasThumb());
    const QSize thumb = JpegSize(added->ThumbStream);
    // Only the limits are checked and not an exact size. At 960 x 640 the picture is larger than
    // the limit both ways, so the thumbnail has to be scaled down to pass.
    EXPECT_TRUE(thumb.width() > 0 && thumb.width() <= 480 && thumb.height() <= 480) << thumb.width() << "x" << thumb.height();
}

TEST_F(CollectionFiles, AutoRotateOnExifTurnsTheOwnRecordsAndWritesThemBack)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    // Orientation 6 means that the picture has to be turned by a quarter to be seen upright, so
    // the stored 64 x 48 has to become 48 x 64.
    const QString own = MakeTaggedJpeg(Path("own.jpg"), 64, 48, {"-Orientation=6", "-FNumber=4"});
    const QString below = MakeTaggedJpeg(Path("below.jpg"), 64, 48, {"-Orientation=6", "-FNumber=4"});
    AddRecord(c, own);
    AddRecord(AddCollection(c->SubFolders()), below);
    // The file's bytes are kept to show that the one in the sub-collection is not even rewritten.
    const QByteArray belowBefore = ReadBytes(below);
    c->AutoRotateOnExif(false, 90);  // the flag is not used
    // Once the pixels are turned, the tag has to go back to 1, meaning upright. Left at 6, it
    // would make a viewer turn the picture a second time.
    EXPECT_EQ(TagOf(own, QStringLiteral("Orientation")), QStringLiteral("1"));
    EXPECT_EQ(JpegSize(ReadBytes(own)), QSize(48, 64));
    EXPECT_TRUE(c->Items()->Items(0)->Graphic()->IsEmpty()) << "kept unloaded";
    EXPECT_EQ(ReadBytes(below), belowBefore) << "sub-collections are not visited";

    // A TIFF cannot turn in its file: its picture is loaded, turned and written back.
    const QString tif = Path("own.tif");
    {
        TTiffGraphic g;
        PaintMarked(g, 64, 48);
        g.SaveToFile(tif);
    }
    // The tag is added after the block above has closed the graphic, so the file is complete on
    // disk before it is changed.
    SetTags(tif, {"-Orientation=6", "-FNumber=4"});
    AddRecord(c, tif);
    c->AutoRotateOnExif(false, 90);
    EXPECT_EQ(TagOf(tif, QStringLiteral("Orientation")), QStringLiteral("1"));
    TTiffGraphic turned;
    turned.LoadFromFile(tif);
    EXPECT_EQ(QSize(turned.Width(), turned.Height()), QSize(48, 64));
    // The picture had to be loaded for turning, and it has to be let go again; otherwise a run
    // over a large collection would keep every picture in memory.
    EXPECT_TRUE(c->Items()->Items(1)->Graphic()->IsEmpty());
}

TEST_F(CollectionFiles, PhotoDatesReadFromTheFilesSortAndFilterByPeriod)
{
    auto list = NewList();
    TImageCollection* c = AddCollection(list.get());
    const std::pair<const char*, const char*> photos[] = {
        {"late.jpg", "2006:03:06 23:30:00"}, {"other.jpg", "2006:03:07 08:00:00"}, {"early.jpg", "2006:03:06 06:15:00"}};
    for (const auto& [name, date] : photos) {
        // The date is written only into the file and not set on the record, so the search and the
        // sorts below work only if it is read from there.
        const QString file = MakeTaggedJpeg(Path(QString::fromLatin1(name)), 32, 24,
                                            {QStringLiteral("-DateTimeOriginal=%1").arg(QString::fromLatin1(date))});
        AddRecord(c, file)->SetImageName(QStringLiteral("photo"));
    }
    const TDateTime day = EncodeDate(2006, 3, 6);
    TOwnedPtr<TPeriod> period(NewObject<TPeriod>(nullptr));
    // Start and end at the same midnight stand for the whole day, which takes in the photos of
    // 06:15 and 23:30 and leaves out the one of the next morning.
    period->SetRange(day, day);
    TStringList hits;
    EXPECT_TRUE(c->SearchTitle(QStringLiteral("PHOTO"), &hits, true, period.get()));
    // Hits come in list order and not by date, so the later photo stands first here.
    EXPECT_EQ(hits.List(), (QStringList{Path("late.jpg"), Path("early.jpg")}));
    c->LastSort = csPhotoDate;
    c->ReSort();
    // The first letters of early, late and other, which is their order in time. The descending
    // sort that follows has to give the exact reverse.
    EXPECT_EQ(Order(c), "elo");
    c->LastSortOrder = stDescending;
    c->ReSort();
    EXPECT_EQ(Order(c), "ole");
}

}  // namespace brs::test
