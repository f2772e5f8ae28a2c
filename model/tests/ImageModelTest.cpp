// The image model: galleries, loading older and damaged files, export and import of whole models, the list of
// models, the clipboard text form, and the web template's data.
#include "ModelTestSupport.h"

#include "foundation/settings/omPublic.h"

#include <QDirIterator>
#include <zlib.h>

namespace brs::test {

namespace {

// A model holding only galleries, for the stored form of a gallery.
class TGalleryModel : public TXOMModel {
    BRS_CLASS(TGalleryModel, TXOMModel)
public:
    // The galleries are built with this model as owner, but the member is still freed by hand: the
    // destructor body runs before the base destructor, so the list goes while the model is still
    // whole.
    explicit TGalleryModel(TComponent* Owner = nullptr)
        : TXOMModel(Owner), FGalleries(NewObject<TImageGalleries>(QStringLiteral("Galls"), this))
    {
    }
    ~TGalleryModel() override { Free(FGalleries); }
    TImageGalleries* Galleries() const { return FGalleries; }
    // Value is handed to the owned list's Assign and its pointer is not stored, so FGalleries
    // stays the object made in the constructor and remains the only one the destructor has to
    // free.
    void SetGalleries(TImageGalleries* Value) { FGalleries->Assign(Value); }

private:
    TImageGalleries* FGalleries;
};

// The name given here is the one written to the stream. The golden stream below opens with
// "Galleries", so renaming the property breaks that comparison.
BRS_PUBLISHED(TGalleryModel,
    prop("Galleries", &Self::Galleries, &Self::SetGalleries))

using TModel = TOwnedPtr<TImageModel>;
TModel NewModel() { return TModel(NewObject<TImageModel>()); }

TImageCollection* AddCollection(TImageGallery* Gallery, const QString& Name)
{
    TImageCollection* c = Gallery->Collections()->Add();
    c->CollectionName = Name;
    return c;
}

// Serves as a snapshot: tests take the text before an operation and compare it afterwards to show
// that a model came through unchanged.
QString ModelText(TImageModel& Model)
{
    QString text;
    Model.AsString(text);
    return text;
}

}  // namespace

class ImageModel : public DataModelTest {};

// ---- Galleries and the model ------------------------------------------------------------------------------

TEST_F(ImageModel, ANewModelHoldsTheMainGalleryAndAModelItemsModelNone)
{
    TModel model = NewModel();
    ASSERT_EQ(model->Galleries()->Count(), 1);
    EXPECT_EQ(model->Galleries()->Items(0)->GalleryName, QStringLiteral("Main Gallery"));
    EXPECT_EQ(model->Collections()->Count(), 0);
    EXPECT_EQ(model->HTMLTemplate()->GUID(), QLatin1String(DefaultTemplateGUID));
    EXPECT_TRUE(model->HTMLTemplate()->SquareThumbs);
    // A GUID in its text form with braces has 38 characters: 32 hex digits, 4 hyphens and the 2
    // braces.
    EXPECT_EQ(model->GUID.size(), 38);
    // Creating the main gallery is part of construction and must not leave the new model marked as
    // changed.
    EXPECT_FALSE(model->Modified());
    TOwnedPtr<TImageModelItems> items(NewObject<TImageModelItems>());
    EXPECT_EQ(items->Add()->Model()->Galleries()->Count(), 0);

    // The records' thumbnail width is the model's option.
    model->Options()->ThumbSize = 222;
    // The record is two levels below the gallery, so its answers depend on the chain of owners
    // from record to collection to gallery to model being intact.
    TImageItem* record = AddCollection(model->Galleries()->Items(0), "c")->Items()->Add();
    EXPECT_EQ(record->ImageModel(), model.get());
    EXPECT_EQ(record->ThumbWidth(), 222);
}

// InitMainGallery is checked from both states of the modified mark, since code that simply cleared
// or simply set the mark would pass one half only.
TEST_F(ImageModel, InitMainGalleryKeepsTheModifiedMarkAndFindModelGUIDTakesTheLast)
{
    TModel model = NewModel();
    // Gives the main gallery something to lose, so that the count of 0 after InitMainGallery shows
    // that the gallery was emptied.
    AddCollection(model->Galleries()->Items(0), "c");
    model->SetModified(false);
    model->Galleries()->InitMainGallery();
    EXPECT_FALSE(model->Modified());
    EXPECT_EQ(model->Galleries()->Items(0)->Collections()->Count(), 0);
    model->SetModified(true);
    model->Galleries()->InitMainGallery();
    EXPECT_TRUE(model->Modified());

    TOwnedPtr<TImageModelItems> items(NewObject<TImageModelItems>());
    TImageModelItem* first = items->Add();
    TImageModelItem* second = items->Add();
    // Two items share one GUID on purpose. The lookup has to return the later one, and the
    // lower-case spelling has to find nothing because the comparison is case-sensitive.
    first->Model()->GUID = second->Model()->GUID = QStringLiteral("{SAME}");
    EXPECT_EQ(items->FindModelGUID(QStringLiteral("{SAME}")), second);
    EXPECT_EQ(items->FindModelGUID(QStringLiteral("{same}")), nullptr);
}

// The fixture has two galleries with the same name and a third without one, and three records
// whose paths differ only in case: X.jpg in the first gallery, x.jpg in the second and x.JPG in a
// sub-folder of the second.
TEST_F(ImageModel, FindsSearchesAndNames)
{
    TModel model = NewModel();
    TImageGallery* main = model->Galleries()->Items(0);
    TImageGallery* second = model->Galleries()->Add();
    second->GalleryName = QStringLiteral("Main Gallery");
    TImageGallery* unnamed = model->Galleries()->Add();
    unnamed->GalleryName.clear();
    TImageCollection* a = AddCollection(main, "a");
    TImageCollection* b = AddCollection(second, "b");
    TImageItem* x = a->Items()->Add();
    x->FileName = QStringLiteral("/p/X.jpg");
    TImageItem* y = b->Items()->Add();
    y->FileName = QStringLiteral("/p/x.jpg");
    b->SubFolders()->Add()->Items()->Add()->FileName = QStringLiteral("/p/x.JPG");

    // An empty gallery or collection GUID leaves that level unrestricted, while a filled one
    // limits the search to that object. The record y lies in the second gallery, so naming the
    // first gallery or its collection yields null.
    EXPECT_EQ(model->FindItem(QString(), QString(), y->GUID()), y);
    EXPECT_EQ(model->FindItem(main->GUID(), QString(), y->GUID()), nullptr);
    EXPECT_EQ(model->FindItem(second->GUID(), b->GUID(), y->GUID()), y);
    EXPECT_EQ(model->FindItem(QString(), a->GUID(), y->GUID()), nullptr);
    // The record GUID is the one argument that does not act as a wildcard: left empty, it finds
    // nothing instead of the first record.
    EXPECT_EQ(model->FindItem(QString(), QString(), QString()), nullptr);
    // X.jpg stands earlier in the model, yet y is expected, so this lookup respects case, unlike
    // EnumCollectionsForImage below.
    EXPECT_EQ(model->FindFileName(QStringLiteral("/p/x.jpg"), mtFixed, QString(), 0), y);
    EXPECT_EQ(model->FindCollection(b->GUID()), b);
    // The unnamed gallery has no collections and is not counted, which leaves two of the three.
    EXPECT_EQ(model->FilledGalleries(), 2);
    EXPECT_EQ(main->FilledCollections(), 1);
    // These names have the blank replaced by an underscore. The second gallery of the same name
    // gets the suffix 2, and an empty name falls back to "Gall".
    EXPECT_EQ(model->UniqueGalleryName(main), QStringLiteral("Main_Gallery"));
    EXPECT_EQ(model->UniqueGalleryName(second), QStringLiteral("Main_Gallery2"));
    EXPECT_EQ(model->UniqueGalleryName(unnamed), QStringLiteral("Gall"));
    EXPECT_EQ(main->UniqueCollectionName(a), QStringLiteral("a"));

    TOwnedPtr<TImageCollections> found(NewObject<TImageCollections>());
    model->EnumCollectionsForImage(x, found.get());
    EXPECT_EQ(found->Count(), 3);  // once per matching record, case ignored
    TStringList hits;
    // The lower-case x misses the gallery whose only record is X.jpg and hits the one holding
    // x.jpg. The first call also passes null where the second passes a list.
    EXPECT_FALSE(main->SearchTitle(QStringLiteral("x"), nullptr, false, nullptr));
    EXPECT_TRUE(second->SearchTitle(QStringLiteral("x"), &hits, false, nullptr));

    // Records in galleries answer for a period too.
    TOwnedPtr<TImageCollection> period(NewObject<TImageCollection>(nullptr));
    TOwnedPtr<TPeriod> all(NewObject<TPeriod>(nullptr));
    // The bounds lie a million either side of zero, wide enough that the period itself should not
    // shut out a record.
    all->SetFromMoment(-1e6);
    all->SetToMoment(1e6);
    model->EnumImagesForPeriod(all.get(), period.get());
    // Two of the three records are expected here, whereas EnumCollectionsForImage above counted
    // three. The two walks do not count alike, so one cannot stand in for the other.
    EXPECT_EQ(period->Images(), 2);
}

// ---- Loading ---------------------------------------------------------------------------------------------------

TEST_F(ImageModel, LoadingOlderFilesNamesMovesAndUpgrades)
{
    // The load replaces the extension list only while this registry mark is unset. A mark left by
    // an earlier load would make it keep .XYZ, and the check for SupportedExtentions would fail.
    DeleteFromRegistry(QString(), QStringLiteral("AutoExt"));
    const QString file = Scratch.filePath(QStringLiteral("Holiday 2006.bvm"));
    {
        // Builds a model in the older layout: no GUID, no galleries, a collection at the top
        // level, and a template that still uses the passe-partout and ImageSize fields. The inner
        // scope ends before the file is read, so nothing of this object can leak into the result.
        TModel old = NewModel();
        old->GUID.clear();
        old->Galleries()->Clear();
        TImageCollection* top = old->Collections()->Add();
        top->CollectionName = QStringLiteral("old");
        top->Items()->Add()->FileName = QStringLiteral("/p/a.jpg");
        // In the older layout the gallery's name sits on the top-level list of collections. The
        // load makes it the name of the gallery that receives those collections.
        old->Collections()->GalleryName = QStringLiteral("Old gallery");
        THTMLTemplate* t = old->HTMLTemplates()->Add();
        t->PasseParToutWidth = 12;
        t->PasseParToutColor = TColor(0x0000FF);
        t->ImageSize = 800;
        old->Options()->CatalogAutoExtList()->SetList({QStringLiteral(".XYZ")});
        old->Save(file, true);
    }
    TModel model = NewModel();
    model->Load(file, true);
    EXPECT_EQ(model->FileName, file);
    // No model name was set before saving, so the load derives one from the file name without its
    // folder and extension.
    EXPECT_EQ(model->ModelName, QStringLiteral("Holiday 2006"));
    EXPECT_EQ(model->GUID.size(), 38);
    // Upgrading changes the model, so it counts as modified straight after the load. The second
    // load further down has nothing left to upgrade and must leave the mark clear.
    EXPECT_TRUE(model->Modified());
    EXPECT_EQ(model->Collections()->Count(), 0);
    ASSERT_EQ(model->Galleries()->Count(), 1);
    TImageGallery* first = model->Galleries()->Items(0);
    EXPECT_EQ(first->GalleryName, QStringLiteral("Old gallery"));
    ASSERT_EQ(first->Collections()->Count(), 1);
    EXPECT_EQ(first->Collections()->Items(0)->Items()->Items(0)->FileName, QStringLiteral("/p/a.jpg"));
    ASSERT_EQ(model->HTMLTemplates()->Count(), 1);
    THTMLTemplate* t = model->HTMLTemplates()->Items(0);
    // The passe-partout turns into one frame layer, with its width of 12 as a size in pixels and
    // its colour carried over.
    ASSERT_EQ(t->FrameDesign()->Framers()->Count(), 1);
    const TFramer* layer = t->FrameDesign()->Framers()->Items(0);
    EXPECT_EQ(layer->FrameSize, 12);
    EXPECT_EQ(layer->FrameUnit, fuPixels);
    EXPECT_EQ(layer->FrameColor, TColor(0x0000FF));
    // The converted field is reset to -1, not to the 0 a new template has. Saving and loading
    // again must then still give one layer, not a second one made from the same passe-partout.
    EXPECT_EQ(t->PasseParToutWidth, -1);
    EXPECT_EQ(t->PasseParToutColor, TColor(0x1FFFFFFF));
    // The older format knew a single size, so 800 becomes both the width and the height, and
    // ImageSize falls to 0 once it has been moved.
    EXPECT_EQ(t->ResizeSettings()->Width, 800);
    EXPECT_EQ(t->ResizeSettings()->Height, 800);
    EXPECT_EQ(t->ImageSize, 0);
    EXPECT_EQ(model->Options()->CatalogAutoExtList()->List(), SupportedExtentions);
    // The load has set the mark, which is why the second load below leaves the .XYZ list as it was
    // saved.
    EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("AutoExt"), 0).ToInt(), 1);

    // Saved and read again: no top-level collections, no second layer, the extension list left alone.
    model->Options()->CatalogAutoExtList()->SetList({QStringLiteral(".XYZ")});
    model->Save(file, false);
    TModel again = NewModel();
    again->Load(file, false);
    EXPECT_EQ(again->Collections()->Count(), 0);
    EXPECT_EQ(again->HTMLTemplates()->Items(0)->FrameDesign()->Framers()->Count(), 1);
    EXPECT_EQ(again->Options()->CatalogAutoExtList()->List(), QStringList{".XYZ"});
    EXPECT_EQ(again->ModelName, QStringLiteral("Holiday 2006"));
    EXPECT_FALSE(again->Modified());
    EXPECT_FALSE(ModelLoading());
    EXPECT_FALSE(ModelSaving());
}

// For each damaged input a model is first filled from the good file, then asked to load the bad
// one. If that raises, the message must name the file, and the content and FileName must be those
// of the good file; the loading flag is cleared and the file's bytes are untouched either way.
TEST_F(ImageModel, DamagedFilesRaiseNamingTheFileAndChangeNothing)
{
    TModel source = NewModel();
    source->ModelName = QStringLiteral("kept");
    AddCollection(source->Galleries()->Items(0), "c")->Items()->Add()->FileName = QStringLiteral("/p/a.jpg");
    const QString good = Scratch.filePath(QStringLiteral("good.bvm"));
    source->Save(good, true);
    const QByteArray packed = Content(good);
    source->Save(good, false);
    const QByteArray plain = Content(good);

    QByteArray flipped = packed;
    // An exclusive-or with a non-zero value is certain to change the byte, whatever the compressed
    // data holds at that place.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    QByteArray flippedPlain = plain;
    flippedPlain[40] = char(0x7F);
    QByteArray bomb;
    {
        const QByteArray zeros(4 << 20, '\0');
        // compressBound gives the worst-case size for the buffer. compress2 then replaces it with
        // the length really written, and the second resize cuts the unused tail, so the file holds
        // the zlib stream alone.
        uLongf size = compressBound(zeros.size());
        bomb.resize(size);
        compress2(reinterpret_cast<Bytef*>(bomb.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
                  zeros.size(), 9);
        bomb.resize(size);
    }
    // Galleries holding collections nested far deeper than any stream may.
    const QByteArray nested = ModelStream("TImageModel", [](TBytes& b) {
        // The two bytes open a collection and its first item. The loop repeats this 3000 times
        // without writing an end mark, so each SubFolders lies inside the item before it.
        b.Name("Galleries").Raw({vaCollection, vaList});
        b.Name("Collections").Raw({vaCollection, vaList});
        for (int i = 0; i < 3000; ++i) b.Name("SubFolders").Raw({vaCollection, vaList});
    });
    const std::pair<const char*, QByteArray> damaged[] = {
        {"truncated", packed.left(packed.size() / 2)}, {"truncated plain", plain.left(plain.size() - 9)},
        {"bit-flipped", flipped},                      {"bit-flipped plain", flippedPlain},
        {"zlib bomb", bomb},                           {"nested", nested}};

    DeleteFromRegistry(QString(), QStringLiteral("AutoExt"));
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        const QString file = Put(Scratch.filePath(QStringLiteral("damaged %1.bvm").arg(QLatin1String(name))), bytes);
        TModel model = NewModel();
        // The limit of 1048576 bytes must be set before loading. The bomb is small on disk but
        // unpacks to 4194304 bytes, so it has to be refused by its unpacked size.
        model->MaxStreamSize = 1 << 20;
        model->Load(good, false);
        model->SetModified(false);
        // Taken after the good file is in, so the comparison in the handler covers a filled model
        // and not merely an empty one.
        const QString before = ModelText(*model);
        try {
            model->Load(file, true);
            // A damaged file may still read as a model (a flip inside a string); it must read back alike.
            EXPECT_NE(QString::fromLatin1(name), QStringLiteral("zlib bomb"));
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
            EXPECT_EQ(ModelText(*model), before);
            // The name must still be that of the last good load, so FileName may not be left
            // changed by a load that fails.
            EXPECT_EQ(model->FileName, good);
        }
        EXPECT_FALSE(ModelLoading());
        EXPECT_EQ(Content(file), bytes);
    }
    // The model file read above set the extension list; nothing raised wrote it again (checked by removing it).
    DeleteFromRegistry(QString(), QStringLiteral("AutoExt"));
    TModel model = NewModel();
    const QString bad = Put(Scratch.filePath(QStringLiteral("bad.bvm")), packed.left(20));
    EXPECT_THROW(model->Load(bad, true), EReadError);
    // Reading a missing value yields the default 0, so this shows that the failed load did not set
    // the mark. Had it done so, a later good load would skip refreshing the extension list.
    EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("AutoExt"), 0).ToInt(), 0);
    EXPECT_FALSE(ModelLoading());

    // A save that fails clears its flag too.
    EXPECT_THROW(model->Save(Scratch.filePath(QStringLiteral("no such folder/m.bvm")), false), Exception);
    EXPECT_FALSE(ModelSaving());
}

// ---- Export and import of whole models ---------------------------------------------------------------------

TEST_F(ImageModel, ExportAndImportWithADifferentAndWithTheSameGUID)
{
    const QString src = Scratch.filePath(QStringLiteral("src"));
    TModel model = NewModel();
    model->ModelName = QStringLiteral("trip");
    TImageCollection* c = AddCollection(model->Galleries()->Items(0), "day 1");
    for (const char* n : {"a.jpg", "b.jpg"}) {
        // Each file contains its own name, so comparing contents later tells which source file a
        // copy came from.
        const QString f = Put(src + QLatin1Char('/') + QLatin1String(n), QByteArray(n));
        TImageItem* item = c->Items()->Add();
        item->FileName = f;
    }
    model->Galleries()->Add()->GalleryName = QStringLiteral("second");
    // This collection stays empty, to show that export makes a folder, Gall1/Coll0, even where
    // there are no files to copy.
    AddCollection(model->Galleries()->Items(1), "day 2");

    const QString out = Scratch.filePath(QStringLiteral("out"));
    // The output folder does not exist yet, and export must then leave the target model empty. For
    // that reason the folder is created only after this check.
    TModel nowhere = NewModel();
    nowhere->Galleries()->Clear();
    model->ExportToFolder(out, nowhere.get());
    EXPECT_EQ(nowhere->Galleries()->Count(), 0);

    QDir().mkpath(out);
    TModel exported = NewModel();
    // A new model starts with a main gallery. Without clearing it, the count below would be 3 and
    // the exported galleries would not start at index 0.
    exported->Galleries()->Clear();
    model->ExportToFolder(out, exported.get());
    EXPECT_EQ(exported->GUID, model->GUID);
    EXPECT_EQ(exported->ModelName, QStringLiteral("trip"));
    ASSERT_EQ(exported->Galleries()->Count(), 2);
    // Folders are numbered from zero by position; the names "Main Gallery" and "day 1" play no
    // part in the path.
    EXPECT_EQ(Content(out + QStringLiteral("/Gall0/Coll0/a.jpg")), QByteArray("a.jpg"));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Gall1/Coll0")).isDir());

    // Into another model: everything comes as new objects.
    TModel other = NewModel();
    const int before = other->Galleries()->Count();
    // Must be read before the import, because importing into a different model gives the objects
    // of the exported model new GUIDs.
    const QString firstGUID = exported->Galleries()->Items(0)->GUID();
    other->ImportFromFolder(out, exported.get(), QString());
    EXPECT_NE(exported->Galleries()->Items(0)->GUID(), firstGUID);
    EXPECT_EQ(other->Galleries()->Count(), before + 2);
    EXPECT_EQ(other->ModelName, QStringLiteral("trip"));
    // The imported galleries follow the existing ones, so the first of them is at index before.
    // Its record points to the exported copy, not to the file in the source folder.
    EXPECT_EQ(other->Galleries()->Items(before)->Collections()->Items(0)->Items()->Items(0)->FileName,
              out + QStringLiteral("/Gall0/Coll0/a.jpg"));

    // Into the model it came from: the objects with matching GUIDs are updated.
    TModel again = NewModel();
    again->Galleries()->Clear();
    model->ExportToFolder(out, again.get());
    // Changes the exported copy only, so that its content turning up in the source folder proves
    // the import carried the file back.
    Put(out + QStringLiteral("/Gall0/Coll0/a.jpg"), "changed");
    model->ImportFromFolder(out, again.get(), QString());
    EXPECT_EQ(model->Galleries()->Count(), 2);
    EXPECT_EQ(model->Galleries()->Items(0)->Collections()->Count(), 1);
    // Matching by GUID updates the existing records, so the count stays at 2 instead of growing to
    // 4.
    EXPECT_EQ(c->Images(), 2);
    EXPECT_EQ(Content(src + QStringLiteral("/a.jpg")), QByteArray("changed"));
}

// ---- Stored forms -------------------------------------------------------------------------------------------

// A new gallery holding one new collection, assembled from the stream format and the stream order of the
// gallery's and the collection's properties.
TEST_F(ImageModel, ANewGalleryWithAnEmptyCollectionIsItsGoldenStreamAndReadsBack)
{
    TOwnedPtr<TGalleryModel> model(NewObject<TGalleryModel>());
    TImageGallery* gallery = model->Galleries()->Add();
    // New objects get GUIDs of their own, which would differ from run to run. Fixed ones make the
    // expected bytes repeatable.
    gallery->SetGUID(QStringLiteral("G"));
    gallery->Collections()->Add()->SetGUID(QStringLiteral("C"));
    // The calls follow the order in which the properties are written. A property added, removed or
    // moved in the gallery or the collection must be changed here at the same position.
    const QByteArray expected = ModelStream("TGalleryModel", [](TBytes& b) {
        b.Name("Galleries").Raw({vaCollection, vaList});
        b.Identity("", "G", "omInserted");
        b.Name("GalleryName").Str("(new gallery)");
        // A string of length one whose single character is zero; the property is written in this
        // form and not left out.
        b.Name("Collections.GalleryName").Raw({vaString, 1, 0});
        b.Name("Collections").Raw({vaCollection, vaList});
        b.Identity("", "C", "omInserted");
        // A collection without items is its opening byte followed at once by the end mark, whereas
        // vaList in that place announces an item.
        b.Name("Items").Raw({vaCollection, vaNull});
        b.Name("FromExplorer").Raw({vaFalse});
        b.Name("FromCatalog").Raw({vaFalse});
        b.Name("FromGallery").Raw({vaTrue});
        b.Name("ViewStyle").Ident("vsIcon");
        b.Name("IsStatic").Raw({vaFalse});
        b.Name("LastSort").Ident("csFileName");
        b.Name("LastSortOrder").Ident("stAscending");
        b.Name("SubFolders.GalleryName").Raw({vaString, 1, 0});
        b.Name("SubFolders").Raw({vaCollection, vaNull});
        b.Name("UpToParentEntry").Raw({vaFalse});
        b.Name("Locked").Raw({vaFalse});
        // The first zero closes the property list of the item and the second closes the list of
        // items. Both are needed before LastOpenState, which belongs to the gallery again.
        b.Raw({0, 0});  // end of the collection, end of the collections
        b.Name("LastOpenState").Raw({vaTrue});
        b.Raw({0, 0});  // end of the gallery, end of the galleries
    });
    const QString file = Scratch.filePath(QStringLiteral("gallery.brs"));
    model->Save(file, false);
    // Comparing as spaced hex makes a failure show the differing bytes in readable form.
    EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));

    TOwnedPtr<TGalleryModel> loaded(NewObject<TGalleryModel>());
    loaded->Load(file, false);
    ASSERT_EQ(loaded->Galleries()->Count(), 1);
    EXPECT_EQ(loaded->Galleries()->Items(0)->Collections()->Count(), 1);
    // The link from a collection to its gallery does not appear in the stream above, so it has to
    // be re-established while loading.
    EXPECT_EQ(loaded->Galleries()->Items(0)->Collections()->Items(0)->Gallery(), loaded->Galleries()->Items(0));
    const QString again = Scratch.filePath(QStringLiteral("again.brs"));
    loaded->Save(again, false);
    EXPECT_EQ(Content(again).toHex(' '), expected.toHex(' '));
}

TEST_F(ImageModel, TheClipboardFormStartsWithTheClassAndReadsBack)
{
    TModel model = NewModel();
    AddCollection(model->Galleries()->Items(0), "c")->Items()->Add()->FileName = QStringLiteral("/p/a.jpg");
    const QString text = ModelText(*model);
    // "object TImageModel" is exactly 18 characters long: 6 for the keyword, 1 blank and 11 for
    // the class name.
    EXPECT_EQ(text.left(18), QStringLiteral("object TImageModel"));
    EXPECT_TRUE(IsImageModelText(text));
    // The check is case-sensitive and needs the whole class name: a capital O fails, and so does a
    // name one letter short.
    EXPECT_FALSE(IsImageModelText(QStringLiteral("Object TImageModel")));
    EXPECT_FALSE(IsImageModelText(QStringLiteral("object TImageMode")));

    TModel pasted = NewModel();
    pasted->FromString(text);
    EXPECT_EQ(ModelText(*pasted), text);

    // Text of another class is not offered; an unknown class inside raises and leaves the model as it was.
    QString unknown = text;
    unknown.replace(QStringLiteral("object TImageModel"), QStringLiteral("object TNoSuchModel"));
    EXPECT_FALSE(IsImageModelText(unknown));
    TModel kept = NewModel();
    const QString before = ModelText(*kept);
    QString inner = text;
    // The last "end" closes the model itself, so the unknown object is its final child. The reader
    // has gone through the model's other content by then, which makes the unchanged text below a
    // real test of restoring.
    inner.insert(inner.lastIndexOf(QStringLiteral("end")), QStringLiteral("  object X: TNoSuchThing\n  end\n"));
    EXPECT_THROW(kept->FromString(inner), Exception);
    EXPECT_EQ(ModelText(*kept), before);
}

// ---- The web template's data ------------------------------------------------------------------------------

TEST_F(ImageModel, TemplatePatternAndOlderImageSize)
{
    TOwnedPtr<THTMLTemplate> t(NewObject<THTMLTemplate>(nullptr));
    EXPECT_EQ(t->PatternCount(), 20);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_TRUE(t->XYValue(x, y)) << x << "," << y;
    // Widening the pattern keeps the existing 20 cells and adds an unset sixth column, so the
    // count does not move.
    t->SetTemplateCols(6);
    EXPECT_EQ(t->Pattern()->Width(), 6);
    EXPECT_EQ(t->PatternCount(), 20);
    for (int y = 0; y < 4; ++y) EXPECT_FALSE(t->XYValue(5, y));
    t->SetTemplateRows(2);
    // Cutting the rows from 4 to 2 leaves 5 set cells in each, hence 10; the sixth column stays
    // unset.
    EXPECT_EQ(t->PatternCount(), 10);
    // A position outside the pattern reads as unset and does not raise.
    EXPECT_FALSE(t->XYValue(-1, 0));

    EXPECT_EQ(t->ResizeSettings()->Width, 480);
    // The older fields are converted without any load: by the time ResizeSettings() returns, 800
    // has become the width and height and the format has moved too. ImageSize is therefore checked
    // after those calls.
    t->ImageSize = 800;
    t->Format = ifGray256;
    EXPECT_EQ(t->ResizeSettings()->Width, 800);
    EXPECT_EQ(t->ResizeSettings()->Height, 800);
    EXPECT_EQ(t->ResizeSettings()->Format, ifGray256);
    EXPECT_EQ(t->ImageSize, 0);

    EXPECT_TRUE(t->Thumb()->Graphic() && !t->Thumb()->Graphic()->Empty());
    EXPECT_EQ(t->TemplateBackColor, TColor(0x3FA7FF));
    EXPECT_EQ(t->FrameDesign()->FramingStyle, frAdditive);
    EXPECT_EQ(t->ThumbFrameDesign()->FrameName, QStringLiteral("Thumb Frame"));
    EXPECT_TRUE(t->TemplateBody.startsWith(QStringLiteral("\"%<tr>\",\"<td align=\"\"center\"\">\"")));
    EXPECT_EQ(t->FolderResource(), nullptr);
    THTMLResource* r = t->Resources()->New();
    r->SetResourceName(QStringLiteral("Folder"));
    // The spelling differs from the resource's name in case only, so finding it shows that
    // resources are matched without regard to case.
    t->FolderRes = QStringLiteral("FOLDER");
    EXPECT_EQ(t->FolderResource(), r);
    EXPECT_EQ(t->InprintResource(), nullptr);

    // Through a template file: the picture streams, the pattern and the sizes come back.
    TOwnedPtr<TTemplateModel> file(NewObject<TTemplateModel>());
    file->Template()->SetTemplateCols(3);
    const QString name = Scratch.filePath(QStringLiteral("t.tem"));
    file->Save(name, true);
    TOwnedPtr<TTemplateModel> read(NewObject<TTemplateModel>());
    read->Load(name, true);
    EXPECT_EQ(read->Template()->TemplateCols(), 3);
    // Three columns by the default four rows, with each cell still set, give 12.
    EXPECT_EQ(read->Template()->PatternCount(), 12);
    EXPECT_EQ(read->Template()->Thumb()->Width(), file->Template()->Thumb()->Width());
}


// A new template in a template file, its page texts emptied, its preview dropped and its identities fixed,
// assembled from the stream format, the template's stream order and its defaults: what is left is every
// setting a template carries, the frame designs, the caption and the layout pattern (a 5 x 4 bitmap of the
// cell colour, written as the picture's class name, the bitmap file's size and the file).
TEST_F(ImageModel, ANewTemplateIsItsGoldenStream)
{
    TOwnedPtr<TTemplateModel> model(NewObject<TTemplateModel>());
    THTMLTemplate* t = model->Template();
    // Empty texts are left out of the stream, which keeps the long default pages out of the
    // expected bytes. The loop works on the addresses of the fields, so it changes the template
    // itself.
    for (QString* text : {&t->TemplateHeader, &t->TemplateBody, &t->TemplateFooter, &t->ImageHeader, &t->ImageBody,
                          &t->ImageFooter, &t->GalleryHeader, &t->GalleryBody, &t->GalleryFooter, &t->AlbumHeader,
                          &t->AlbumBody, &t->AlbumFooter})
        text->clear();
    t->Thumb()->SetGraphic(nullptr);
    t->SetGUID(QStringLiteral("T"));
    t->ResizeSettings()->SetGUID(QStringLiteral("R"));
    t->FrameDesign()->SetGUID(QStringLiteral("F"));
    t->ThumbFrameDesign()->SetGUID(QStringLiteral("TF"));
    t->ImageCaption()->SetGUID(QStringLiteral("C"));
    t->ImageCaption()->RelativityHeight = 480;

    // The pattern as a bitmap file: 14-byte file header, 40-byte info header, four bottom-up rows of five
    // pixels (blue, green, red of $FF973F) padded to 16 bytes.
    TBytes bmp;
    bmp.Data = "BM";
    bmp.Raw({0x76, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0});                          // file size 118, pixels at 54
    bmp.Raw({0x28, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0x18, 0, 0, 0, 0, 0});  // 5 x 4, 1 plane, 24 bits
    // The image size is 4 rows of 16 bytes. The resolution 0x0EC4 is 3780 pixels per metre, which
    // is 96 per inch.
    bmp.Raw({0x40, 0, 0, 0, 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // 64 bytes, 96 dpi
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) bmp.Raw({0xFF, 0x97, 0x3F});
        // Bitmap rows are padded to a multiple of four bytes, so the 15 bytes of five pixels need
        // one more.
        bmp.Raw({0});
    }
    TBytes picture;
    // 0x76 is 118, the whole bitmap file: 54 bytes of headers and 64 of pixels, stored low byte
    // first.
    picture.Short("TBitmap").Raw({0x76, 0, 0, 0});
    picture.Data.append(bmp.Data);

    // Writes the part both frame designs share. Path is put before each property name, because a
    // nested object's properties are stored flat under dotted names.
    const auto frameDesign = [](TBytes& b, const QByteArray& Path, const QByteArray& GUID, const QByteArray& Name,
                                const QByteArray& Style) {
        b.Identity(Path, GUID);
        b.Name(Path + "FrameName").Str(Name);
        b.Name(Path + "FramingStyle").Ident(Style);
        b.Name(Path + "FramingMethod").Ident("fmNormal");
        for (const char* list : {"Framers", "Captions", "Watermarks"}) b.Name(Path + list).Raw({vaCollection, 0});
    };
    const QByteArray expected = ModelStream("TTemplateModel", [&](TBytes& b) {
        b.Identity("Template.", "T");
        // The colour 0x3FA7FF does not fit into 16 bits, so it takes four bytes, low byte first.
        b.Name("Template.TemplateBackColor").Raw({vaInt32, 0xFF, 0xA7, 0x3F, 0});
        b.Name("Template.TemplateCols").Raw({vaInt8, 5});
        b.Name("Template.TemplateRows").Raw({vaInt8, 4});
        b.Name("Template.ThumbSize").Raw({vaInt8, 100});
        b.Name("Template.ImageSize").Raw({vaInt8, 0});
        b.Name("Template.Format").Ident("ifBlackWhite");
        b.Name("Template.Interpolated").Raw({vaFalse});
        b.Name("Template.Filter").Ident("ifTriangle");
        b.Identity("Template.ResizeSettings.", "R");
        // 480 is 0x01E0, beyond the 127 an 8-bit value can hold, so it is written as 16 bits, low
        // byte first.
        b.Name("Template.ResizeSettings.Width").Raw({vaInt16, 0xE0, 0x01});  // 480
        // An 80-bit float, low byte first: the exponent 0x4006 less the bias 0x3FFF is 7, and the
        // leading mantissa byte 0xC8 stands for 1.5625, so the value is 1.5625 times 128, or 200.
        b.Name("Template.ResizeSettings.Resolution").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x06, 0x40});
        b.Name("Template.ResizeSettings.Filter").Ident("ifTriangle");
        b.Name("Template.Resources").Raw({vaCollection, 0});
        b.Name("Template.InprintLocation").Ident("olUpperLeft");
        b.Name("Template.InprintOffsetX").Raw({vaInt8, 10});
        b.Name("Template.InprintOffsetY").Raw({vaInt8, 5});
        b.Name("Template.InprintWatermark").Raw({vaFalse});
        b.Name("Template.HTMLExtension").Str(".htm");
        b.Name("Template.HTMLBaseName").Str("index");
        b.Name("Template.PasseParToutColor").Ident("clCream");  // $F0FBFF
        b.Name("Template.PasseParToutWidth").Raw({vaInt8, 0});
        frameDesign(b, "Template.FrameDesign.", "F", "Image Frame", "frAdditive");
        frameDesign(b, "Template.ThumbFrameDesign.", "TF", "Thumb Frame", "frFit");
        b.Identity("Template.ImageCaption.", "C");
        b.Name("Template.ImageCaption.RelativityHeight").Raw({vaInt16, 0xE0, 0x01});
        b.Name("Template.ImageCaption.CaptionsFont.Charset").Ident("DEFAULT_CHARSET");
        b.Name("Template.ImageCaption.CaptionsFont.Color").Ident("clWhite");
        b.Name("Template.ImageCaption.CaptionsFont.Height").Raw({vaInt8, 0xF5});  // -11
        b.Name("Template.ImageCaption.CaptionsFont.Name").Str("Arial");
        // The empty set is its type byte followed directly by the end mark, with no element names
        // between.
        b.Name("Template.ImageCaption.CaptionsFont.Style").Raw({vaSet, 0});
        b.Name("Template.ImageCaptions").Raw({vaCollection, 0});
        b.Name("Template.SquareThumbs").Raw({vaFalse});
        b.Name("Template.Pattern.Data").Binary(picture.Data);
        b.Name("Template.ColorScheme1").Ident("clNavy");
        b.Name("Template.ColorScheme2").Ident("clYellow");
        b.Name("Template.ColorScheme3").Ident("clWhite");
        b.Name("Template.ColorScheme4").Ident("clBlack");
        b.Name("Template.ColorScheme5").Ident("clRed");
        b.Name("Template.PreBatchEffects").Raw({vaCollection, 0});
        b.Name("Template.BatchEffects").Raw({vaCollection, 0});
    });
    const QString file = Scratch.filePath(QStringLiteral("template.tem"));
    model->Save(file, false);
    EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));

    // Read back: the pattern, the identities and the settings.
    TOwnedPtr<TTemplateModel> read(NewObject<TTemplateModel>());
    read->Load(file, false);
    THTMLTemplate* r = read->Template();
    EXPECT_EQ(r->PatternCount(), 20);
    EXPECT_EQ(r->GUID(), "T");
    EXPECT_EQ(r->ThumbFrameDesign()->GUID(), "TF");
    EXPECT_EQ(r->ResizeSettings()->Width, 480);
    EXPECT_EQ(r->PasseParToutColor, TColor(0xF0FBFF));
    // An empty text is not stored: a page text emptied comes back as a new template's.
    EXPECT_EQ(r->AlbumBody, QuotedLines(DefaultTemplateLines(QStringLiteral("AlbumBody"))));
}

}  // namespace brs::test
