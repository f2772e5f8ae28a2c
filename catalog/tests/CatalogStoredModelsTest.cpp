// Image models stored in an open catalogue: a whole model stored and read back, the order columns of its rows,
// the edge cases of storing, reading, covers, marks, deleting, display details, paths and shares, stored
// parents that run in a circle, XMP rows of added images (and a damaged packet that adds nothing), the empty
// catalogue's model, and the model's answers to nil arguments.
#include "CatalogFilesSupport.h"

#include "model/uWallSched_Model.h"

#include <QDirIterator>

namespace brs::test {
namespace {

// Fixture for tests that build image models in memory, store them through Catalog and then look at
// the outcome from two sides: the rows as Raw reads them with plain SQL, and fresh objects filled
// by the catalogue's own read methods. Objects made by the helpers stay valid until TearDown, so
// tests pass raw pointers around freely.
class CatalogStoredModelsTest : public CatalogFilesTest {
protected:
    void TearDown() override
    {
        // The owned models and loose objects are freed before the base fixture takes down what it
        // set up.
        FOwned.clear();
        // Some tests install a beep handler that counts into a local variable by reference. The
        // empty function drops that handler, so a later test cannot call it after the counter has
        // gone.
        SetCatalogBeep({});
        CatalogFilesTest::TearDown();
    }

    // A fresh model (its main gallery renamed), owned by the fixture.
    TImageModel* NewModel(const QString& Name, const QString& GalleryName = QStringLiteral("Main"))
    {
        auto* model = NewObject<TImageModel>(nullptr);
        // Ownership is taken before the model is touched, so it is freed even if a later line
        // throws.
        FOwned.emplace_back(model);
        model->ModelName = Name;
        // This relies on a new model already having one gallery. A test that needs two galleries
        // therefore adds only one more.
        model->Galleries()->Items(0)->GalleryName = GalleryName;
        return model;
    }
    // Works for a gallery's Collections() and for a collection's SubFolders(), which are the same
    // list type. The new collection belongs to the list it was added to and is not entered in
    // FOwned, so it lives as long as the model around it.
    TImageCollection* NewCollection(TImageCollections* List, const QString& Name)
    {
        TImageCollection* collection = List->Add();
        collection->CollectionName = Name;
        return collection;
    }
    // A record of a fresh JPEG appended to the collection.
    TImageItem* AddImage(TImageCollection* Collection, const QString& Name, bool Hot = false)
    {
        // The record exists in memory only. Rows appear once the test stores the collection or the
        // model, or calls AddItemToCollection. The file has to be there before UpdateFileInfo
        // reads it.
        TImageItem* image = Collection->Items()->Add();
        image->FileName = Jpeg(Name);
        image->UpdateFileInfo(true);
        if (Hot) image->SetHotItem(true);
        return image;
    }
    // A gallery of a stored model with one stored top-level collection (no images).
    TImageCollection* StoredCollection(const QString& Name)
    {
        // The model is stored while the collection is still empty, so its model, gallery and
        // collection rows exist but no memberships do. Images a test adds afterwards need a store
        // of their own. Each call makes another model, which is why tests with several calls
        // filter their queries by GUID.
        TImageModel* model = NewModel(QStringLiteral("M ") + Name);
        TImageCollection* collection = NewCollection(model->Galleries()->Items(0)->Collections(), Name);
        Catalog->StoreModelToDatabase(model);
        return collection;
    }
    // StoreCollection wants the GUID of the gallery the collection sits in. Gallery() is not typed
    // as TImageGallery, hence the cast; a collection outside a gallery gives an empty string.
    static QString GalleryGUIDOf(TImageCollection* Collection)
    {
        auto* gallery = dynamic_cast<TImageGallery*>(Collection->Gallery());
        return gallery ? gallery->GUID() : QString();
    }
    // Hands the object to the fixture and returns the same pointer for use until TearDown. T has
    // to derive from TPersistent to fit into FOwned.
    template <typename T>
    T* Owned(T* Object)
    {
        FOwned.emplace_back(Object);
        return Object;
    }
    // A collection without gallery or model. Given the GUID of a stored collection it is an empty
    // shell to read that row into, so whatever it holds afterwards came from the database; without
    // one it stands for a collection the catalogue does not know.
    TImageCollection* LooseCollection(const QString& GUID = QString())
    {
        auto* collection = Owned(NewObject<TImageCollection>(nullptr));
        if (!GUID.isEmpty()) collection->SetGUID(GUID);
        return collection;
    }
    TImageItem* LooseImage() { return Owned(NewObject<TImageItem>(nullptr)); }

    // The tree of a model as text: each object's stored values, images by file with their hot mark.
    static void Outline(TImageCollection* Collection, const QString& Indent, QStringList& Lines)
    {
        // The call of arg with several strings replaces the markers in one pass, so a value that
        // itself contains a percent sign and a digit is not replaced again. The description's
        // lines are joined with a slash: "sand\nsea" shows as "sand/sea".
        Lines << Indent + QStringLiteral("collection %1|%2|%3|%4|%5|%6|%7|%8")
                              .arg(Collection->GUID(), Collection->CollectionName,
                                   Collection->CollectionDescription()->List().join(QLatin1Char('/')), Collection->Remark,
                                   Collection->UDF1, Collection->LastUsedTemplate, Collection->LastUsedFTPDir,
                                   Collection->LastUsedTargetDir);
        // Images are listed in their order in the collection, so two outlines differ when only the
        // order or a hot mark differs.
        for (int i = 0; i < Collection->Items()->Count(); ++i) {
            TImageItem* image = Collection->Items()->Items(i);
            Lines << Indent + QStringLiteral("  image ") + image->FileNameOnly() +
                         (image->HotItem() ? QStringLiteral(" hot") : QString());
        }
        // Each level down adds two spaces, so the depth is part of the text. A sub-collection read
        // back under the wrong parent changes the outline even if its own values are right.
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            Outline(Collection->SubFolders()->Items(i), Indent + QStringLiteral("  "), Lines);
    }
    // Starts the walk over a whole model: one line for the model, then each gallery followed by
    // its collections through the recursive overload. Comparing the lists of two models compares
    // values, nesting and order at once, and a failure prints the differing lines.
    static QStringList Outline(TImageModel* Model)
    {
        QStringList lines{QStringLiteral("model %1|%2|%3|%4|%5")
                              .arg(Model->GUID, Model->ModelName, Model->LastUsedTemplate, Model->LastUsedFTPDir,
                                   Model->LastUsedTargetDir)};
        for (int g = 0; g < Model->Galleries()->Count(); ++g) {
            TImageGallery* gallery = Model->Galleries()->Items(g);
            lines << QStringLiteral("gallery %1|%2|%3|%4|%5|%6")
                         .arg(gallery->GUID(), gallery->GalleryName, gallery->LastUsedTemplate, gallery->LastUsedFTPDir,
                              gallery->LastUsedTargetDir, gallery->LastOpenState ? QStringLiteral("open")
                                                                                 : QStringLiteral("closed"));
            for (int i = 0; i < gallery->Collections()->Count(); ++i)
                Outline(gallery->Collections()->Items(i), QStringLiteral("  "), lines);
        }
        return lines;
    }

    // Counts the whole table, including rows left by earlier cases of the same test. Callers
    // therefore either start from an empty catalogue or compare with a count taken beforehand. The
    // table name goes into the SQL as it is, so pass a plain literal.
    int Rows(const char* Table) { return Count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(Table))); }
    QStringList Memberships(const TImageCollection* Collection)
    {
        // Each row comes back as one string with its columns joined by a bar: "b2.jpg|1|1" is the
        // image b2.jpg at place 1 with the hot mark set. The inner join drops a membership whose
        // catalogue item no longer exists.
        return Raw->Rows(QStringLiteral("SELECT i.ImageName, c.CollectionOrder, c.HotItem FROM kvImageCollectionItem c "
                                        "JOIN kvCatalogItem i ON i.GUID = c.ItemGUID WHERE c.GUID = '%1' "
                                        "ORDER BY c.CollectionOrder")
                             .arg(Collection->GUID()));
    }
    QString ItemGUIDOf(const QString& FileName)
    {
        // Compares the full path as stored, so pass the record's FileName and not the bare file
        // name.
        return Raw->Value(QStringLiteral("SELECT GUID FROM kvCatalogItem WHERE FileName = '%1'").arg(FileName));
    }
    // The files below the catalogue's thumbnail folder.
    static QStringList ThumbFiles()
    {
        QStringList files;
        // Walks the subfolders too and lists files only, so empty folders left behind do not count
        // as thumbnails. A thumbnail folder that does not exist yet gives an empty list.
        QDirIterator it(CatalogDir + QStringLiteral("/Thumbs"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }
    // A JPEG whose APP1 segment right after SOI carries the packet text as XMP.
    QString JpegWithXMP(const QString& Name, const QByteArray& Packet)
    {
        // The zero byte that ends the signature has to be in the segment, so it is appended
        // explicitly; the conversion from the string literal stops before its terminator.
        const QByteArray header = QByteArray("http://ns.adobe.com/xap/1.0/") + '\0';
        // The length counts its own two bytes, the signature and the packet, but not the marker in
        // front. The signature takes 29 bytes with its zero, so a packet of 300 bytes gives 331,
        // written high byte first as 0x01 and 0x4B. Two bytes hold at most 65535, which limits the
        // packet to 65504 bytes.
        const int length = 2 + header.size() + Packet.size();
        QByteArray segment("\xFF\xE1", 2);
        segment += char(length >> 8);
        segment += char(length & 0xFF);
        segment += header + Packet;
        QByteArray bytes = JpegBytes(16, 16);
        // A JPEG begins with the two-byte SOI marker, so position 2 is the first place where a
        // segment may stand. The image data behind it moves back unchanged.
        bytes.insert(2, segment);
        return PutFile(Name, bytes);
    }

private:
    // Holds models and loose objects of different types through their common base. Something a
    // list already owns, such as the result of NewCollection, must not be entered here as well.
    std::vector<TOwnedPtr<TPersistent>> FOwned;
};

// A model with two galleries, collections three deep with images in each, two of them hot.
TEST_F(CatalogStoredModelsTest, AModelStoredRecursivelyReadsBackTheSameTreeAndItsRowsHoldTheOrders)
{
    // The values below are set at different levels and differ from each other, so a field that is
    // lost or written to the wrong object shows up in the comparison of the outlines. The tree has
    // six collections and eight images, the numbers the row counts further down expect.
    TImageModel* model = NewModel(QStringLiteral("Holidays"), QStringLiteral("Summer"));
    model->LastUsedTemplate = QStringLiteral("tpl");
    model->LastUsedFTPDir = QStringLiteral("/ftp");
    model->LastUsedTargetDir = QStringLiteral("/out");
    TImageGallery* summer = model->Galleries()->Items(0);
    // Closed is set here because Winter, left alone, is stored as open. The two gallery rows then
    // show both values of the flag.
    summer->LastOpenState = false;
    summer->LastUsedTemplate = QStringLiteral("summer tpl");
    TImageGallery* winter = model->Galleries()->Add();
    winter->GalleryName = QStringLiteral("Winter");

    TImageCollection* beach = NewCollection(summer->Collections(), QStringLiteral("Beach"));
    beach->CollectionDescription()->SetText(QStringLiteral("sand\nsea"));
    beach->Remark = QStringLiteral("warm");
    beach->UDF1 = QStringLiteral("u1");
    beach->LastUsedFTPDir = QStringLiteral("/ftp/beach");
    AddImage(beach, QStringLiteral("b1.jpg"));
    AddImage(beach, QStringLiteral("b2.jpg"), true);
    TImageCollection* dunes = NewCollection(beach->SubFolders(), QStringLiteral("Dunes"));
    AddImage(dunes, QStringLiteral("d1.jpg"));
    TImageCollection* shells = NewCollection(beach->SubFolders(), QStringLiteral("Shells"));
    AddImage(shells, QStringLiteral("s1.jpg"));
    TImageCollection* tiny = NewCollection(shells->SubFolders(), QStringLiteral("Tiny"));
    AddImage(tiny, QStringLiteral("t1.jpg"));
    AddImage(tiny, QStringLiteral("t2.jpg"), true);
    TImageCollection* town = NewCollection(summer->Collections(), QStringLiteral("Town"));
    AddImage(town, QStringLiteral("w1.jpg"));
    TImageCollection* snow = NewCollection(winter->Collections(), QStringLiteral("Snow"));
    snow->LastUsedTargetDir = QStringLiteral("/out/snow");
    AddImage(snow, QStringLiteral("n1.jpg"));

    // One call writes the model, both galleries, the nested collections, the images as catalogue
    // items and their memberships.
    Catalog->StoreModelToDatabase(model);

    // The rows: galleries by ModelOrder; top level GalleryOrder n and ParentOrder -1, below ParentOrder n and
    // GalleryOrder -1 (with the parent named); images by CollectionOrder with the hot marks.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT ModelName, UserGUID, LastUsedTemplate, LastUsedFTPDir, LastUsedTargetDir "
                                       "FROM kvImageModel")),
              QStringList{QStringLiteral("Holidays|%1|tpl|/ftp|/out").arg(CurrentUser()->GUID())});
    // The columns are name, place in the model and open state, so "Summer|0|0" is the first
    // gallery, closed, and "Winter|1|1" the second, open.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GalleryName, ModelOrder, LastOpenState FROM kvImageGallery ORDER BY "
                                       "ModelOrder")),
              (QStringList{QStringLiteral("Summer|0|0"), QStringLiteral("Winter|1|1")}));
    // The left join keeps top-level collections, which have no parent row, and shows a dash for
    // them. The inner join on the gallery proves that nested collections carry a gallery GUID too:
    // Tiny, two levels below Beach, still names Summer. "Shells|Summer|Beach|-1|1" reads as the
    // second sub-collection of Beach.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT c.CollectionName, g.GalleryName, IFNULL(p.CollectionName, '-'), "
                                       "c.GalleryOrder, c.ParentOrder FROM kvImageCollection c JOIN kvImageGallery g "
                                       "ON g.GUID = c.GalleryGUID LEFT JOIN kvImageCollection p ON p.GUID = c.ParentGUID "
                                       "ORDER BY c.CollectionName")),
              (QStringList{QStringLiteral("Beach|Summer|-|0|-1"), QStringLiteral("Dunes|Summer|Beach|-1|0"),
                           QStringLiteral("Shells|Summer|Beach|-1|1"), QStringLiteral("Snow|Winter|-|0|-1"),
                           QStringLiteral("Tiny|Summer|Shells|-1|0"), QStringLiteral("Town|Summer|-|1|-1")}));
    // Beach has sub-collections with images of their own, yet only its two direct images are its
    // members.
    EXPECT_EQ(Memberships(beach), (QStringList{QStringLiteral("b1.jpg|0|0"), QStringLiteral("b2.jpg|1|1")}));
    EXPECT_EQ(Memberships(tiny), (QStringList{QStringLiteral("t1.jpg|0|0"), QStringLiteral("t2.jpg|1|1")}));
    EXPECT_EQ(Rows("kvCatalogItem"), 8);
    // Each record now names its catalogue item.
    EXPECT_EQ(beach->Items()->Items(1)->GUID(), ItemGUIDOf(beach->Items()->Items(1)->FileName));

    TOwnedPtr<TImageModel> read(NewObject<TImageModel>(nullptr));
    // The GUID is the only thing the reader is told. The rest of what the outline compares must
    // come from the rows.
    read->GUID = model->GUID;
    ASSERT_TRUE(Catalog->ReadModelFromDatabase(read.get(), true, true, true, -1, phtNone));
    EXPECT_EQ(Outline(read.get()), Outline(model));
    EXPECT_TRUE(read->Galleries()->Items(0)->Collections()->Items(0)->ContentRead);

    // Without the items a gallery's top-level collections carry their cover as their one image, and their
    // sub-collections without images.
    TImageGallery* gallery = read->Galleries()->Items(0);
    // The gallery is still filled from the full read above. Reading it again must replace that
    // content, or the first collection would keep its two images instead of the single cover
    // expected below.
    Catalog->ReadGalleryFromDatabase(gallery, false, phtNone);
    // Fetched only after the second read, since that read may put new collection objects into the
    // list.
    TImageCollection* top = gallery->Collections()->Items(0);
    EXPECT_TRUE(top->FromGallery());
    EXPECT_FALSE(top->FromCatalog());
    ASSERT_EQ(top->Items()->Count(), 1);
    // b2.jpg is second in Beach but carries the hot mark, so the cover follows the mark and not
    // the place.
    EXPECT_EQ(top->Items()->Items(0)->FileNameOnly(), QStringLiteral("b2.jpg"));
    EXPECT_TRUE(top->Items()->Items(0)->HotItem());
    ASSERT_EQ(top->SubFolders()->Count(), 2);
    // Index 1 is Shells by its stored place below Beach, and its first sub-collection is Tiny. The
    // structure is complete to the bottom even though no images were read there.
    EXPECT_EQ(top->SubFolders()->Items(1)->SubFolders()->Items(0)->CollectionName, QStringLiteral("Tiny"));
    EXPECT_EQ(top->SubFolders()->Items(1)->Items()->Count(), 0);
    EXPECT_FALSE(top->ContentRead);

    // Depth 1 reads one level below the collection only.
    TImageCollection* shallow = LooseCollection(beach->GUID());
    EXPECT_TRUE(Catalog->EnumCollectionContent(shallow, true, true, 1, phtNone, false, -1));
    ASSERT_EQ(shallow->SubFolders()->Count(), 2);
    // Depth 1 from Beach reaches Shells with its one image. Tiny, a level further down, is listed
    // as a sub-collection but stays without its two images.
    EXPECT_EQ(shallow->SubFolders()->Items(1)->Items()->Count(), 1);
    EXPECT_EQ(shallow->SubFolders()->Items(1)->SubFolders()->Count(), 1);
    EXPECT_EQ(shallow->SubFolders()->Items(1)->SubFolders()->Items(0)->Items()->Count(), 0);

    // Stored again after a change, the rows follow; nothing is added twice.
    model->ModelName = QStringLiteral("Trips");
    // Only b1.jpg is marked and nothing is cleared by hand. The rows expected below have the mark
    // of b2.jpg gone, because a collection keeps at most one hot image.
    beach->Items()->Items(0)->SetHotItem(true);
    Catalog->StoreModelToDatabase(model);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ModelName FROM kvImageModel")), QStringLiteral("Trips"));
    EXPECT_EQ(Memberships(beach), (QStringList{QStringLiteral("b1.jpg|0|1"), QStringLiteral("b2.jpg|1|0")}));
    // The same counts as after the first store: the second one found the existing rows by GUID and
    // updated them.
    EXPECT_EQ(Rows("kvImageCollection"), 6);
    EXPECT_EQ(Rows("kvImageCollectionItem"), 8);
}

// The cases run one after the other in a single test and share one catalogue, so rows pile up from
// case to case. Each case therefore filters by the GUIDs of its own objects or compares with
// counts it took itself. A new case must do the same and must not expect an empty table.
TEST_F(CatalogStoredModelsTest, EdgeCasesOfStoringReadingCoversDetailsPathsAndShares)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a sub-collection stored again without a parent keeps its parent",
         [&] {
             TImageModel* model = NewModel(QStringLiteral("Keep"));
             TImageGallery* gallery = model->Galleries()->Items(0);
             TImageCollection* parent = NewCollection(gallery->Collections(), QStringLiteral("Parent"));
             // First takes place 0, so that Child stands at place 1. A place that was reset to 0
             // by the second store would otherwise look the same as one that was kept.
             NewCollection(parent->SubFolders(), QStringLiteral("First"));
             TImageCollection* child = NewCollection(parent->SubFolders(), QStringLiteral("Child"));
             Catalog->StoreModelToDatabase(model);
             child->CollectionName = QStringLiteral("Renamed");
             // The parent GUID is left empty on purpose. The new name must arrive while the
             // parent, place 1 below it and the gallery order of -1 remain, because an empty
             // parent means "not told" for a stored sub-collection and does not move it to the top
             // level.
             Catalog->StoreCollection(gallery->GUID(), QString(), child, false, false);
             EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CollectionName || '|' || ParentGUID || '|' || ParentOrder || "
                                                 "'|' || GalleryOrder FROM kvImageCollection WHERE GUID = '%1'")
                                      .arg(child->GUID())),
                       QStringLiteral("Renamed|%1|1|-1").arg(parent->GUID()));
         }},
        {"an image whose file is a version of another item joins as that main item",
         [&] {
             TCatalogItem* main = Added(Jpeg(QStringLiteral("main.jpg")));
             const QString version = Jpeg(QStringLiteral("main-edit.jpg"));
             // The record made for the version lives until the end of this statement, which is
             // long enough for the call.
             ASSERT_TRUE(Catalog->AddVersion(main, Record(version).get(), {phtNone}, nullptr));
             TImageCollection* collection = StoredCollection(QStringLiteral("Versions"));
             // Counted after the version was added, so the equal count below proves that joining
             // the collection did not create an item for the version's file.
             const int items = Rows("kvCatalogItem");
             TImageItem* image = collection->Items()->Add();
             // The path of the version is all the record knows. AddItemToCollection has to find
             // the main item from it, and it writes the main item's GUID into the record and into
             // the membership.
             image->FileName = version;
             Catalog->AddItemToCollection(image, collection, false);
             EXPECT_EQ(image->GUID(), main->GUID());
             EXPECT_EQ(Rows("kvCatalogItem"), items);
             EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT ItemGUID FROM kvImageCollectionItem WHERE GUID = '%1'")
                                     .arg(collection->GUID())),
                       QStringList{main->GUID()});
         }},
        {"without a hot item the cover is the first created; a new mark after clearing changes it",
         [&] {
             const QString older = Jpeg(QStringLiteral("older.jpg"));
             // older.jpg enters the catalogue first but gets the second place in the collection.
             // That way the first created and the first placed image are different files, and the
             // cover shows which rule was used.
             Added(older);
             TImageCollection* collection = StoredCollection(QStringLiteral("Cover"));
             AddImage(collection, QStringLiteral("newer.jpg"));
             TImageItem* record = collection->Items()->Add();
             record->FileName = older;
             TImageItem* last = AddImage(collection, QStringLiteral("last.jpg"));
             // Each call adds one membership, and the three end up at places 0, 1 and 2.
             for (int i = 0; i < 3; ++i) Catalog->AddItemToCollection(collection->Items()->Items(i), collection, false);
             TImageItem* cover = LooseImage();
             ASSERT_TRUE(Catalog->EnumHotItemForCollection(collection, cover));
             EXPECT_EQ(cover->FileNameOnly(), QStringLiteral("older.jpg"));
             // The cover record reports itself as hot although the test marked none of the three
             // images.
             EXPECT_TRUE(cover->HotItem());
             // The existing marks are cleared first, so the mark set below is the only one when
             // the cover is asked for again.
             Module->ClearCollectionHotItems(collection->GUID());
             TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
             // The data module works on catalogue items, not on image records. The record's GUID
             // has named its item since AddItemToCollection, which makes this lookup possible.
             ASSERT_TRUE(Module->FindItemByGUID(last->GUID(), item.get()));
             Module->UpdateCollectionItem(item.get(), collection, true, -1);
             ASSERT_TRUE(Catalog->EnumHotItemForCollection(collection, cover));
             EXPECT_EQ(cover->FileNameOnly(), QStringLiteral("last.jpg"));
             // A negative order kept the stored place.
             EXPECT_EQ(Memberships(collection).last(), QStringLiteral("last.jpg|2|1"));
             // Without a record of its own the cover becomes a new image of the collection.
             const int before = collection->Items()->Count();
             ASSERT_TRUE(Catalog->EnumHotItemForCollection(collection, nullptr));
             EXPECT_EQ(collection->Items()->Count(), before + 1);
             // A collection without images has nothing to choose a cover from, so the answer is
             // false and no image is created.
             EXPECT_FALSE(Catalog->EnumHotItemForCollection(StoredCollection(QStringLiteral("Bare")), nullptr));
         }},
        {"limit 1 gives the hot item only, a larger limit the first ones in order",
         [&] {
             TImageCollection* collection = StoredCollection(QStringLiteral("Limit"));
             AddImage(collection, QStringLiteral("l1.jpg"));
             // The hot image stands in the middle, so "the hot one" and "the first one" give
             // different results for a limit of 1.
             AddImage(collection, QStringLiteral("l2.jpg"), true);
             AddImage(collection, QStringLiteral("l3.jpg"));
             Catalog->StoreCollection(GalleryGUIDOf(collection), QString(), collection, true, false);
             // With three images, limit 1 gives l2.jpg, limit 2 gives l1.jpg and l2.jpg by place,
             // and -1 sets no limit.
             const std::vector<std::pair<int, QStringList>> limits = {
                 {1, {QStringLiteral("l2.jpg hot")}},
                 {2, {QStringLiteral("l1.jpg"), QStringLiteral("l2.jpg hot")}},
                 {-1, {QStringLiteral("l1.jpg"), QStringLiteral("l2.jpg hot"), QStringLiteral("l3.jpg")}}};
             for (const auto& [limit, expected] : limits) {
                 TImageCollection* read = LooseCollection(collection->GUID());
                 const bool complete = Catalog->EnumCollectionContent(read, true, false, 0, phtNone, false, limit);
                 QStringList got;
                 for (int i = 0; i < read->Items()->Count(); ++i)
                     got << read->Items()->Items(i)->FileNameOnly() +
                                (read->Items()->Items(i)->HotItem() ? QStringLiteral(" hot") : QString());
                 EXPECT_EQ(got, expected) << "limit " << limit;
                 // The answer tells whether the content is complete. Limit 2 leaves out l3.jpg, so
                 // it answers false, and ContentRead stays false with it: a collection read in
                 // part must not pass for one that was read in full.
                 EXPECT_EQ(complete, limit == -1) << "limit " << limit;
                 EXPECT_EQ(read->ContentRead, limit == -1) << "limit " << limit;
             }
         }},
        {"the marks flag fills rating, version and catalogued marks; a place-holder type shows the version",
         [&] {
             TImageCollection* collection = StoredCollection(QStringLiteral("Marks"));
             AddImage(collection, QStringLiteral("rated.jpg"));
             TImageItem* main = AddImage(collection, QStringLiteral("withversion.jpg"));
             // The store also writes the GUIDs of the new items into the records. The two
             // FindItemByGUID calls below depend on that.
             Catalog->StoreCollection(GalleryGUIDOf(collection), QString(), collection, true, false);
             TOwnedPtr<TCatalogItem> rated(NewObject<TCatalogItem>(nullptr));
             ASSERT_TRUE(Module->FindItemByGUID(collection->Items()->Items(0)->GUID(), rated.get()));
             rated->Rating = 4;
             Module->StoreItemToDataBase(rated.get(), 0);
             // The label gives rated.jpg its catalogued mark, while withversion.jpg gets none, so
             // the last number in the expected lines differs between the two.
             Module->AddPropToItem(rated.get(), UserLabel(QStringLiteral("Marked"), catalog_guids::Keywords));
             TOwnedPtr<TCatalogItem> mainItem(NewObject<TCatalogItem>(nullptr));
             ASSERT_TRUE(Module->FindItemByGUID(main->GUID(), mainItem.get()));
             // The version is bound to the album place-holder type. Only a read that asks for this
             // type shows album.jpg in place of withversion.jpg.
             ASSERT_TRUE(Catalog->AddVersion(mainItem.get(), Record(Jpeg(QStringLiteral("album.jpg"))).get(),
                                             {phtAlbumDisplay}, nullptr));
             // One read and the lines it should give, one per image in collection order.
             struct TMarks {
                 TCatalogVersionPlaceHolderType Type;
                 bool Marks;
                 QStringList Expected;  // file, rating, main version, version, catalogued
             };
             // "withversion.jpg 0 1 0 0" is an unrated main version; with the album type its place
             // is taken by "album.jpg 0 0 1 0", marked as a version and no longer as the main one.
             // Without the marks flag the rating is -1, which tells "not read" apart from 0, "read
             // and unrated", and the other marks stay off.
             const std::vector<TMarks> reads = {
                 {phtNone, true, {QStringLiteral("rated.jpg 4 0 0 1"), QStringLiteral("withversion.jpg 0 1 0 0")}},
                 {phtAlbumDisplay, true, {QStringLiteral("rated.jpg 4 0 0 1"), QStringLiteral("album.jpg 0 0 1 0")}},
                 {phtNone, false, {QStringLiteral("rated.jpg -1 0 0 0"), QStringLiteral("withversion.jpg -1 0 0 0")}}};
             for (const TMarks& r : reads) {
                 TImageCollection* read = LooseCollection(collection->GUID());
                 Catalog->EnumCollectionContent(read, true, false, 0, r.Type, r.Marks, -1);
                 QStringList got;
                 for (int i = 0; i < read->Items()->Count(); ++i) {
                     TImageItem* image = read->Items()->Items(i);
                     got << QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(image->FileNameOnly())
                                .arg(image->Rating())
                                .arg(int(image->IsMainVersion()))
                                .arg(int(image->IsVersion()))
                                .arg(int(image->IsPropped()));
                 }
                 EXPECT_EQ(got, r.Expected) << "type " << int(r.Type) << " marks " << r.Marks;
             }
         }},
        {"deleting a collection removes its sub-collections at every depth with their memberships; items stay",
         [&] {
             TImageModel* model = NewModel(QStringLiteral("Delete"));
             TImageGallery* gallery = model->Galleries()->Items(0);
             TImageCollection* top = NewCollection(gallery->Collections(), QStringLiteral("Top"));
             AddImage(top, QStringLiteral("del0.jpg"));
             TImageCollection* one = NewCollection(top->SubFolders(), QStringLiteral("One"));
             AddImage(one, QStringLiteral("del1.jpg"));
             TImageCollection* two = NewCollection(one->SubFolders(), QStringLiteral("Two"));
             AddImage(two, QStringLiteral("del2.jpg"));
             TImageCollection* keep = NewCollection(gallery->Collections(), QStringLiteral("Keep"));
             AddImage(keep, QStringLiteral("del3.jpg"));
             Catalog->StoreModelToDatabase(model);
             // Taken after the store, because earlier cases have left rows in these tables.
             const int items = Rows("kvCatalogItem");
             const int collections = Rows("kvImageCollection");
             const int memberships = Rows("kvImageCollectionItem");
             Catalog->DeleteCollection(top);
             // Top, One and Two make three collections with one image each, so three rows go from
             // both tables. Keep is a sibling of Top and must not be touched.
             EXPECT_EQ(Rows("kvImageCollection"), collections - 3);
             EXPECT_EQ(Rows("kvImageCollectionItem"), memberships - 3);
             EXPECT_EQ(Rows("kvCatalogItem"), items);
             EXPECT_EQ(Memberships(keep), QStringList{QStringLiteral("del3.jpg|0|0")});
             // The model goes with its galleries, the other collection and its membership.
             Catalog->DeleteModelFromDatabase(model);
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageModel WHERE GUID = '%1'").arg(model->GUID)), 0);
             // Deleting removes the rows only. The model object is still in memory, so its gallery
             // can be asked for the GUID to look for.
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageGallery WHERE GUID = '%1'").arg(gallery->GUID())),
                       0);
             // This query joins the catalogue items, so an empty answer could also come from a
             // deleted item. The unchanged item count in the next check leaves the removed
             // membership as the reason.
             EXPECT_TRUE(Memberships(keep).isEmpty());
             EXPECT_EQ(Rows("kvCatalogItem"), items);
         }},
        {"a folder collection without a details row shows by image name, ascending, as icons",
         [&] {
             const QString folder = Files + QStringLiteral("/Folder");
             // The folder must really exist, since the creation date expected below is the
             // folder's own time stamp.
             QDir().mkpath(folder);
             TImageCollection* view = LooseCollection();
             view->SetFromExplorer(true);
             view->CollectionSource = folder;
             // Sort, order and view are set away from the defaults, so the checks show that a
             // missing details row resets them and does not leave the old values standing.
             view->LastSort = csDate;
             view->LastSortOrder = stDescending;
             view->ViewStyle = vsReport;
             EXPECT_FALSE(Catalog->EnumCollectionDetails(view));
             EXPECT_EQ(view->LastSort, csImageName);
             EXPECT_EQ(view->LastSortOrder, stAscending);
             EXPECT_EQ(view->ViewStyle, vsIcon);
             EXPECT_EQ(view->Created, FileStamp(folder));
             // Its details are kept under its path, exactly; a folder of another letter case has none.
             view->CollectionName = QStringLiteral("My folder");
             view->LastSort = csRating;
             view->LastSortOrder = stDescending;
             view->ViewStyle = vsList;
             int beeps = 0;
             SetCatalogBeep([&] { ++beeps; });
             Catalog->UpdateCollectionDetails(view);
             // A folder collection has no gallery either, but that is no reason to beep here: its
             // details belong to the folder's path and no collection row is due, as the next check
             // confirms.
             EXPECT_EQ(beeps, 0);
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageCollection WHERE GUID = '%1'").arg(view->GUID())),
                       0);
             // A second object with the same path and nothing else in common, so the values it
             // shows come from the stored details.
             TImageCollection* again = LooseCollection();
             again->SetFromExplorer(true);
             again->CollectionSource = folder;
             Catalog->EnumCollectionDetails(again);
             EXPECT_EQ(again->CollectionName, QStringLiteral("My folder"));
             EXPECT_EQ(again->LastSort, csRating);
             EXPECT_EQ(again->LastSortOrder, stDescending);
             EXPECT_EQ(again->ViewStyle, vsList);
             TImageCollection* other = LooseCollection();
             other->SetFromExplorer(true);
             other->CollectionSource = Files + QStringLiteral("/folder");
             Catalog->EnumCollectionDetails(other);
             EXPECT_EQ(other->LastSort, csImageName);
             EXPECT_EQ(other->CollectionName, QString());
         }},
        {"a collection's details go under its GUID with its own row; without a gallery the catalogue beeps",
         [&] {
             int beeps = 0;
             SetCatalogBeep([&] { ++beeps; });
             TImageCollection* stored = StoredCollection(QStringLiteral("Details"));
             stored->CollectionName = QStringLiteral("Details renamed");
             stored->ViewStyle = vsSmallIcon;
             // One call writes to two tables: the name to the collection's own row and the view
             // style to the details row that has the GUID as its source.
             Catalog->UpdateCollectionDetails(stored);
             EXPECT_EQ(beeps, 0);
             EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CollectionName FROM kvImageCollection WHERE GUID = '%1'")
                                      .arg(stored->GUID())),
                       QStringLiteral("Details renamed"));
             EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ViewStyle FROM kvCollectionInfo WHERE CollectionSource = '%1'")
                                      .arg(stored->GUID())),
                       QStringLiteral("1"));
             TImageCollection* read = LooseCollection(stored->GUID());
             EXPECT_TRUE(Catalog->EnumCollectionDetails(read));
             EXPECT_EQ(read->CollectionName, QStringLiteral("Details renamed"));
             EXPECT_EQ(read->ViewStyle, vsSmallIcon);
             TImageCollection* loose = LooseCollection();
             loose->CollectionName = QStringLiteral("Nowhere");
             // Without a gallery there is no place to write a collection row, hence the one beep.
             // The details row is still written under the collection's GUID, as the two counts
             // below show.
             Catalog->UpdateCollectionDetails(loose);
             EXPECT_EQ(beeps, 1);
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageCollection WHERE GUID = '%1'").arg(loose->GUID())),
                       0);
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCollectionInfo WHERE CollectionSource = '%1'")
                                 .arg(loose->GUID())),
                       1);
         }},
        {"StoreHotItemForCollection of an image outside the collection answers false and changes nothing",
         [&] {
             TImageCollection* collection = StoredCollection(QStringLiteral("Outside"));
             // The collection starts with a hot image, so a call that cleared the old mark before
             // noticing the stranger would change the rows and fail the comparison.
             AddImage(collection, QStringLiteral("in.jpg"), true);
             Catalog->StoreCollection(GalleryGUIDOf(collection), QString(), collection, true, false);
             TImageItem* outside = LooseImage();
             outside->FileName = Jpeg(QStringLiteral("out.jpg"));
             // This image is a catalogue item but not a member of the collection. The one called
             // unknown further down is not in the catalogue at all, so both reasons for the answer
             // false are covered.
             Added(outside->FileName);
             // Whole rows in a fixed order, so the comparison at the end notices a change in
             // whichever column it happens.
             const QStringList before = Raw->Rows(QStringLiteral("SELECT * FROM kvImageCollectionItem ORDER BY rowid"));
             EXPECT_FALSE(Catalog->StoreHotItemForCollection(collection, outside));
             TImageItem* unknown = LooseImage();
             unknown->FileName = Jpeg(QStringLiteral("unknown.jpg"));
             EXPECT_FALSE(Catalog->StoreHotItemForCollection(collection, unknown));
             EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT * FROM kvImageCollectionItem ORDER BY rowid")), before);
         }},
        {"a second hot image clears the first",
         [&] {
             TImageCollection* collection = StoredCollection(QStringLiteral("Hot"));
             TImageItem* first = AddImage(collection, QStringLiteral("h1.jpg"));
             TImageItem* second = AddImage(collection, QStringLiteral("h2.jpg"));
             Catalog->StoreCollection(GalleryGUIDOf(collection), QString(), collection, true, false);
             EXPECT_TRUE(Catalog->StoreHotItemForCollection(collection, first));
             EXPECT_EQ(Memberships(collection), (QStringList{QStringLiteral("h1.jpg|0|1"), QStringLiteral("h2.jpg|1|0")}));
             EXPECT_TRUE(Catalog->StoreHotItemForCollection(collection, second));
             EXPECT_EQ(Memberships(collection), (QStringList{QStringLiteral("h1.jpg|0|0"), QStringLiteral("h2.jpg|1|1")}));
             // The records in memory follow the rows: marking the second image also took the mark
             // from the first record, which was not passed to that call.
             EXPECT_FALSE(first->HotItem());
             EXPECT_TRUE(second->HotItem());
             // A membership takes its record's place in its own collection and its hot flag.
             second->SetIndex(0);
             second->SetHotItem(false);
             Catalog->UpdateCollectionItem(second, collection);
             // Moving h2.jpg to the front pushed h1.jpg to index 1. Each call writes the
             // membership of one image, so both are needed for the places to end up as 0 and 1
             // without a gap or a double.
             Catalog->UpdateCollectionItem(first, collection);
             EXPECT_EQ(Memberships(collection), (QStringList{QStringLiteral("h2.jpg|0|0"), QStringLiteral("h1.jpg|1|0")}));
         }},
        {"PathNameForCollection two levels below a gallery gives model / gallery / parent / collection",
         [&] {
             TImageModel* model = NewModel(QStringLiteral("Family"), QStringLiteral("2025"));
             TImageCollection* parent = NewCollection(model->Galleries()->Items(0)->Collections(),
                                                      QStringLiteral("Wedding"));
             TImageCollection* child = NewCollection(parent->SubFolders(), QStringLiteral("Dinner"));
             // The names and parents are taken from stored rows, so the model has to be stored
             // before its paths can be asked for.
             Catalog->StoreModelToDatabase(model);
             EXPECT_EQ(Catalog->PathNameForCollection(child, QStringLiteral(" / ")),
                       QStringLiteral("Family / 2025 / Wedding / Dinner"));
             // A collection the catalogue does not hold gives an empty text and not a part of a
             // path.
             EXPECT_EQ(Catalog->PathNameForCollection(LooseCollection(), QStringLiteral(" / ")), QString());
             EXPECT_EQ(Catalog->PathNameForCollection(nullptr, QStringLiteral(" / ")), QString());
         }},
        {"AddPropToUser with -1 keeps the date",
         [&] {
             TCatalogItemProp* label = UserLabel(QStringLiteral("Shared"), catalog_guids::Keywords);
             // 45000.5 has an exact binary value, so the database gives it back as the same text
             // and the check below can compare strings.
             EXPECT_TRUE(Catalog->AddPropToUser(CurrentUser(), label, 45000.5));
             // The label is already shared with the user, and -1 stands for "no new date". The
             // call succeeds and the stored date stays at 45000.5.
             EXPECT_TRUE(Catalog->AddPropToUser(CurrentUser(), label, -1));
             EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ExpirationDate FROM kvUserProp WHERE GUID = '%1'").arg(label->GUID())),
                       QStringLiteral("45000.5"));
             TCatalogItemProps* shared = NewProps();
             Catalog->EnumPropsForUser(CurrentUser(), shared, true);
             EXPECT_NE(shared->FindPropByGUID(label->GUID(), false), nullptr);
             EXPECT_TRUE(Catalog->RemovePropFromUser(CurrentUser(), label));
             EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvUserProp WHERE GUID = '%1'").arg(label->GUID())), 0);
             // This label was made in memory with a new GUID and has no stored counterpart, so it
             // cannot be given to the user.
             TCatalogItemProp* missing = NewProp(TOMService::NewGUID(), QStringLiteral("Gone"));
             EXPECT_FALSE(Catalog->AddPropToUser(CurrentUser(), missing, -1));
         }},
        {"another user's model is neither read, listed, overwritten nor deleted",
         [&] {
             const QString guid = TOMService::NewGUID();
             // Written with plain SQL because the catalogue stores models for the current user
             // only, and this one has to belong to somebody else.
             Raw->Exec(QStringLiteral("INSERT INTO kvUser (GUID, kvUserName) VALUES ('{OTHER-USER}', 'other');"
                                      "INSERT INTO kvImageModel (GUID, UserGUID, ModelName) VALUES ('%1', "
                                      "'{OTHER-USER}', 'Theirs')")
                           .arg(guid));
             TImageModel* mine = NewModel(QStringLiteral("Mine"));
             // The current user's model takes the GUID of the foreign one, so the calls below aim
             // straight at that row.
             mine->GUID = guid;
             EXPECT_FALSE(Catalog->ReadModelFromDatabase(mine, true, true, true, -1, phtNone));
             EXPECT_EQ(mine->ModelName, QStringLiteral("Mine"));
             // Storing a model or a gallery under the foreign GUID raises an error, while the
             // update and the delete further down return without one. In both groups the row must
             // come out unchanged, which the last check of this case proves.
             EXPECT_THROW(Catalog->StoreModelToDatabase(mine), ECatalogError);
             EXPECT_THROW(Catalog->StoreGallery(guid, mine->Galleries()->Items(0), false), ECatalogError);
             Catalog->UpdateModelToDatabase(mine);
             Catalog->DeleteModelFromDatabase(mine);
             TOwnedPtr<TImageModelItems> listed(NewObject<TImageModelItems>());
             Catalog->EnumModels(listed.get(), false, false);
             // The list may hold models from earlier cases, so the test looks only for the foreign
             // GUID and does not count.
             for (int i = 0; i < listed->Count(); ++i) EXPECT_NE(listed->Items(i)->Model()->GUID, guid);
             EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ModelName || '|' || UserGUID FROM kvImageModel WHERE GUID = '%1'")
                                      .arg(guid)),
                       QStringLiteral("Theirs|{OTHER-USER}"));
         }},
    };
    for (const auto& [name, run] : cases) {
        // Adds the name of the case to the failure messages from run. A failed ASSERT inside a
        // case returns from its lambda only, so the remaining cases still run.
        SCOPED_TRACE(name);
        run();
    }
}

// EnumModels appends to the list it is given and fills only its own additions. The test calls it
// three times on one list, so the indices grow by two with each call, one for Alpha and one for
// Beta.
TEST_F(CatalogStoredModelsTest, EnumModelsReadsOnlyTheModelsItAddedAndRemoveLeavesTheItem)
{
    TImageModel* first = NewModel(QStringLiteral("Alpha"));
    TImageCollection* collection = NewCollection(first->Galleries()->Items(0)->Collections(), QStringLiteral("Album"));
    TImageItem* image = AddImage(collection, QStringLiteral("alpha.jpg"));
    Catalog->StoreModelToDatabase(first);
    Catalog->StoreModelToDatabase(NewModel(QStringLiteral("Beta")));

    TOwnedPtr<TImageModelItems> models(NewObject<TImageModelItems>());
    // An entry that was in the list before and has no stored model behind it. It must keep its
    // place and its content through the calls below.
    TImageModel* before = models->Add()->Model();
    before->ModelName = QStringLiteral("in memory");
    Catalog->EnumModels(models.get(), false, false);
    // The entry from memory plus Alpha and Beta, which follow it at indices 1 and 2.
    ASSERT_EQ(models->Count(), 3);
    EXPECT_EQ(models->Items(1)->Model()->ModelName, QStringLiteral("Alpha"));
    EXPECT_EQ(models->Items(1)->Model()->GUID, first->GUID);
    // Without the galleries flag the model gets its own values only and not even an empty gallery.
    EXPECT_EQ(models->Items(1)->Model()->Galleries()->Count(), 0);

    Catalog->EnumModels(models.get(), true, true);
    ASSERT_EQ(models->Count(), 5);
    // The earlier entry was not filled by a call that does read galleries.
    EXPECT_EQ(models->Items(0)->Model()->Galleries()->Count(), 0);
    // Three entries were there before this call, so Alpha's new copy is at index 3.
    TImageModel* read = models->Items(3)->Model();
    ASSERT_EQ(read->Galleries()->Count(), 1);
    ASSERT_EQ(read->Galleries()->Items(0)->Collections()->Count(), 1);
    EXPECT_EQ(read->Galleries()->Items(0)->Collections()->Items(0)->Items()->Items(0)->FileNameOnly(),
              QStringLiteral("alpha.jpg"));
    // With galleries only, a collection holds its cover and no more.
    Catalog->EnumModels(models.get(), true, false);
    // Five entries were there before the third call, which puts Alpha at index 5. Its only image
    // is also its cover.
    EXPECT_EQ(models->Items(5)->Model()->Galleries()->Items(0)->Collections()->Items(0)->Items()->Count(), 1);

    // The collections that hold an item; removing the membership leaves the item.
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    ASSERT_TRUE(Module->FindItemByGUID(image->GUID(), item.get()));
    TOwnedPtr<TImageCollections> holders(NewObject<TImageCollections>());
    EXPECT_TRUE(Catalog->EnumCollectionsForItem(item.get(), holders.get()));
    ASSERT_EQ(holders->Count(), 1);
    EXPECT_EQ(holders->Items(0)->CollectionName, QStringLiteral("Album"));
    // The plain pointer is passed to the calls while the line below takes ownership of the same
    // object.
    TImageItem* member = NewObject<TImageItem>(nullptr);
    TOwnedPtr<TImageItem> owned(member);
    EXPECT_TRUE(Catalog->EnumCollectionItem(collection->GUID(), item->GUID(), member));
    EXPECT_EQ(member->FileName, image->FileName);
    Catalog->RemoveItemFromCollection(image, collection);
    // The membership is gone, but the item must still be found by its GUID, as the last check of
    // this test shows.
    EXPECT_FALSE(Catalog->EnumCollectionItem(collection->GUID(), item->GUID(), member));
    EXPECT_FALSE(Catalog->EnumCollectionsForItem(item.get(), holders.get()));
    EXPECT_TRUE(Module->FindItemByGUID(image->GUID(), item.get()));
}

// Collection rows whose parents run in a circle: B and C name each other, D names itself.
TEST_F(CatalogStoredModelsTest, EveryWalkOverStoredParentsInACircleEndsWithAnErrorAndDeletesNothing)
{
    TImageCollection* top = StoredCollection(QStringLiteral("A"));
    // The sound collection needs one image so that a membership for B can be copied from it. A
    // walk that deleted before it noticed the circle would then lose a row that the count shows.
    AddImage(top, QStringLiteral("circle.jpg"));
    Catalog->StoreCollection(GalleryGUIDOf(top), QString(), top, true, false);
    // Inserted with plain SQL to give rows whose parents never lead to a top level or a gallery.
    Raw->Exec(QStringLiteral("INSERT INTO kvImageCollection (GUID, CollectionName, ParentGUID) VALUES "
                             "('{C-B}', 'B', '{C-C}'), ('{C-C}', 'C', '{C-B}'), ('{C-D}', 'D', '{C-D}');"
                             "INSERT INTO kvImageCollectionItem (GUID, ItemGUID) SELECT '{C-B}', ItemGUID FROM "
                             "kvImageCollectionItem WHERE GUID = '%1'")
                  .arg(top->GUID()));
    // Gives both counts as one text. With A, B, C and D and the memberships of A and B it reads
    // "4/2" before the walks.
    const QString rows = QStringLiteral("SELECT (SELECT count(*) FROM kvImageCollection) || '/' || "
                                        "(SELECT count(*) FROM kvImageCollectionItem)");
    const QString before = Raw->Value(rows);
    // B needs two steps to come round to itself and D only one, so both the longer circle and the
    // self-reference are covered.
    for (const char* guid : {"{C-B}", "{C-D}"}) {
        // Each walk starts from a fresh loose collection that knows nothing but its GUID, so it
        // has to follow the stored parents or children.
        const std::vector<std::pair<const char*, std::function<void()>>> walks = {
            {"DeleteCollection", [&] { Catalog->DeleteCollection(LooseCollection(QLatin1String(guid))); }},
            {"EnumCollectionContent",
             [&] { Catalog->EnumCollectionContent(LooseCollection(QLatin1String(guid)), true, true, -1, phtNone, false, -1); }},
            {"ReadCollectionFromDatabase",
             [&] { Catalog->ReadCollectionFromDatabase(LooseCollection(QLatin1String(guid)), false, phtNone); }},
            {"FindGalleryOfCollection",
             [&] {
                 TOwnedPtr<TImageGallery> gallery(NewObject<TImageGallery>(nullptr));
                 Module->FindGalleryOfCollection(LooseCollection(QLatin1String(guid)), gallery.get());
             }},
            {"PathNameForCollection",
             [&] { Catalog->PathNameForCollection(LooseCollection(QLatin1String(guid)), QStringLiteral("/")); }},
            {"UpdateCollectionDetails", [&] { Catalog->UpdateCollectionDetails(LooseCollection(QLatin1String(guid))); }},
        };
        for (const auto& [name, walk] : walks) {
            // The error is caught here and not with EXPECT_THROW, because its text is checked as
            // well: it has to name the circle and not some other failure. Reaching the line after
            // the walk means it ended without an error.
            try {
                walk();
                ADD_FAILURE() << name << " of " << guid << " did not stop";
            } catch (const ECatalogError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("circle"))) << name << ": " << e.Message().toStdString();
            }
            // Checked after each walk, not just at the end, so a failure names the walk that
            // changed the rows.
            EXPECT_EQ(Raw->Value(rows), before) << name << " of " << guid;
        }
    }
    // A single step up is no walk: the parent named is found.
    TImageCollection* parent = LooseCollection();
    // Finding the parent reads one row and does not go on from there, so the circle does no harm
    // and B answers with C.
    EXPECT_TRUE(Catalog->DataModule()->FindParentCollection(LooseCollection(QStringLiteral("{C-B}")), parent));
    EXPECT_EQ(parent->CollectionName, QStringLiteral("C"));
    // The gallery with the sound collection is deleted whole.
    Catalog->DeleteCollection(top);
    // A has no link to the circle, so the damaged rows elsewhere in the table do not stop its
    // deletion.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageCollection WHERE GUID = '%1'").arg(top->GUID())), 0);
}

TEST_F(CatalogStoredModelsTest, WithTheXMPFlagAnAddedImageStoresItsXMPRowsAndADamagedPacketAddsNothing)
{
    // A complete packet with two properties, a rating of 3 and the label Keep. The damaged file
    // further down uses the beginning of the same text.
    const QByteArray packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/'>"
        "<xap:Rating>3</xap:Rating><xap:Label>Keep</xap:Label>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    TImageCollection* collection = StoredCollection(QStringLiteral("XMP"));
    TImageItem* good = collection->Items()->Add();
    good->FileName = JpegWithXMP(QStringLiteral("good.jpg"), packet);
    // The last argument is the XMP flag. With it the packet is read while the image is added, so
    // an error in the packet can stop the adding.
    Catalog->AddItemToCollection(good, collection, true);
    // The packet's properties, and the title the reader gives an image from its file name.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT XMP_Property, XMP_Value FROM kvImageXMP WHERE ImageGUID = '%1' "
                                       "ORDER BY XMP_Property")
                            .arg(good->GUID())),
              (QStringList{QStringLiteral("dc:title|good"), QStringLiteral("xap:Label|Keep"),
                           QStringLiteral("xap:Rating|3")}));

    // A packet cut short: the error reaches the caller, and neither the item, its membership nor its thumbnail
    // is left; in a recursive store the images stored before it go too.
    const int items = Rows("kvCatalogItem");
    // These counts are taken before the collection for the damaged file exists. That collection is
    // stored empty and adds no rows to the tables counted here.
    const int memberships = Rows("kvImageCollectionItem");
    const int xmpRows = Rows("kvImageXMP");
    const QStringList thumbs = ThumbFiles();
    TImageCollection* second = StoredCollection(QStringLiteral("Damaged"));
    // fine.jpg stands before the damaged image, so in the recursive store it has already been
    // handled when the error comes. Its rows and thumbnail must go again.
    TImageItem* before = AddImage(second, QStringLiteral("fine.jpg"));
    // Both images bring a thumbnail, so a file written too early would show up in the thumbnail
    // folder.
    before->ThumbStream = JpegBytes(8, 8);
    TImageItem* damaged = second->Items()->Add();
    // The six extra bytes keep "</xap:" and cut the rest, so the packet ends inside a closing tag.
    // JpegWithXMP works out the length from the shortened text, so the JPEG itself stays well
    // formed and only the XML is broken.
    damaged->FileName = JpegWithXMP(QStringLiteral("damaged.jpg"), packet.left(packet.indexOf("</xap:Rating>") + 6));
    damaged->ThumbStream = JpegBytes(8, 8);
    // Kept to show that a failed add leaves the record as it was, and not with the GUID of an item
    // that does not exist.
    const QString damagedGUID = damaged->GUID();
    try {
        Catalog->AddItemToCollection(damaged, second, true);
        ADD_FAILURE() << "a damaged packet was taken";
    } catch (const ECatalogError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged.jpg"))) << e.Message().toStdString();
    }
    EXPECT_EQ(damaged->GUID(), damagedGUID);
    // The same damaged image, this time reached through a store of the whole collection. One bad
    // image ends the store with an error and the counts below match those from before it.
    EXPECT_THROW(Catalog->StoreCollection(GalleryGUIDOf(second), QString(), second, true, true), ECatalogError);
    EXPECT_EQ(Rows("kvCatalogItem"), items);
    EXPECT_EQ(Rows("kvImageCollectionItem"), memberships);
    EXPECT_EQ(Rows("kvImageXMP"), xmpRows);
    EXPECT_EQ(ThumbFiles(), thumbs);
    // Without the flag the file is added, with its thumbnail written after the rows.
    Catalog->StoreCollection(GalleryGUIDOf(second), QString(), second, true, false);
    EXPECT_EQ(Memberships(second), (QStringList{QStringLiteral("fine.jpg|0|0"), QStringLiteral("damaged.jpg|1|0")}));
    // One thumbnail for each of the two images. The failed attempts before left neither a file nor
    // anything that hinders this store.
    EXPECT_EQ(ThumbFiles().size(), thumbs.size() + 2);
}

// An emptied catalogue is not one without models. It keeps a single model with one empty gallery,
// so that there is something to show and to add to.
TEST_F(CatalogStoredModelsTest, EmptyingTheCatalogueLeavesOneEmptyModelOfTheCurrentUser)
{
    TImageCollection* collection = StoredCollection(QStringLiteral("Gone"));
    AddImage(collection, QStringLiteral("gone.jpg"));
    // The image is stored before the emptying, so the membership table has a row to lose.
    Catalog->StoreCollection(GalleryGUIDOf(collection), QString(), collection, true, false);
    Catalog->EmptyCatalog();
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT UserGUID FROM kvImageModel")), QStringList{CurrentUser()->GUID()});
    EXPECT_EQ(Rows("kvImageGallery"), 1);
    EXPECT_EQ(Rows("kvImageCollection"), 0);
    EXPECT_EQ(Rows("kvImageCollectionItem"), 0);
    TOwnedPtr<TImageModelItems> models(NewObject<TImageModelItems>());
    // The rows were counted with plain SQL above; this shows that the catalogue's own reader also
    // finds the new model and its gallery.
    Catalog->EnumModels(models.get(), true, true);
    ASSERT_EQ(models->Count(), 1);
    EXPECT_EQ(models->Items(0)->Model()->Galleries()->Count(), 1);
}

// Uses no fixture, so the catalogue object is created without an open database. A method that goes
// for the data module before it checks its arguments raises an error here, which is how the test
// tells the order of the two steps.
TEST(CatalogStoredModelsNil, NilArgumentsAnswerNothingBeforeTheDataModuleIsAsked)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    // The collection and the image are real objects for the calls that take two arguments, so the
    // nil in the other place is what has to end the call.
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    TCatalog* c = catalog.get();
    // Each entry gives a bool, and false counts as "nothing". A method with another result is
    // turned into one: for PathNameForCollection a text that is not empty would be true and fail.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"ReadModelFromDatabase", [&] { return c->ReadModelFromDatabase(nullptr, true, true, true, -1, phtNone); }},
        {"ReadCollectionFromDatabase", [&] { return c->ReadCollectionFromDatabase(nullptr, true, phtNone); }},
        {"EnumCollectionContent", [&] { return c->EnumCollectionContent(nullptr, true, true, -1, phtNone, true, -1); }},
        {"EnumCollectionItem", [&] { return c->EnumCollectionItem(QStringLiteral("{A}"), QStringLiteral("{B}"), nullptr); }},
        {"EnumHotItemForCollection", [&] { return c->EnumHotItemForCollection(nullptr, image.get()); }},
        {"EnumCollectionDetails", [&] { return c->EnumCollectionDetails(nullptr); }},
        {"EnumCollectionsForItem", [&] { return c->EnumCollectionsForItem(nullptr, nullptr); }},
        {"StoreHotItemForCollection", [&] { return c->StoreHotItemForCollection(collection.get(), nullptr); }},
        {"AddPropToUser", [&] { return c->AddPropToUser(nullptr, nullptr, -1); }},
        {"RemovePropFromUser", [&] { return c->RemovePropFromUser(nullptr, nullptr); }},
        {"PathNameForCollection", [&] { return !c->PathNameForCollection(nullptr, QStringLiteral("/")).isEmpty(); }},
        {"the rest",
         [&] {
             // These methods are grouped because their results are not checked, so the entry
             // answers false by itself and passes if none of them raises an error. The first one
             // that does ends the entry, and the ones after it are not tried in that run.
             c->StoreModelToDatabase(nullptr);
             c->UpdateModelToDatabase(nullptr);
             c->DeleteModelFromDatabase(nullptr);
             c->EnumModels(nullptr, true, true);
             c->StoreGallery(QStringLiteral("{M}"), nullptr, true);
             c->UpdateGalleryDetails(QStringLiteral("{M}"), nullptr);
             c->DeleteGallery(nullptr);
             c->ReadGalleryFromDatabase(nullptr, true, phtNone);
             c->StoreCollection(QString(), QString(), nullptr, true, true);
             c->DeleteCollection(nullptr);
             c->AddItemToCollection(image.get(), nullptr, true);
             c->RemoveItemFromCollection(nullptr, collection.get());
             c->UpdateCollectionItem(image.get(), nullptr);
             c->UpdateCollectionDetails(nullptr);
             c->EnumPropsForUser(nullptr, nullptr, true);
             return false;
         }},
    };
    for (const auto& [name, call] : calls) {
        // The error is caught for each entry, so a method that asks too early is reported by name
        // and the loop goes on with the next one.
        try {
            EXPECT_FALSE(call()) << name;
        } catch (const Exception& e) {
            ADD_FAILURE() << name << " asked for a data module: " << e.Message().toStdString();
        }
    }
    // A real argument reaches for the data module.
    EXPECT_THROW(c->PathNameForCollection(collection.get(), QStringLiteral("/")), ECatalogError);
}

}  // namespace
}  // namespace brs::test
