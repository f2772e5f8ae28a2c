// The catalogue's script library ("uCatalog") on the program's scripter: what it registers against the
// hand-made table, the members run from scripts against the C++ answers on a real catalogue in a private
// scratch folder, the by-reference and fixed parameters, the unit's routine and variables, labels written into
// image files (read back by exiftool), a script's own catalogue with the setting off, what a script keeps of the
// catalogue's objects once they are gone, and the cataloguing lock a script leaves held.
#include "CatalogueLibraryTable.h"
#include "RegistrationTable.h"
#include "ScriptRun.h"

#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/planning/uPeriods.h"
#include "foundation/settings/omPublic.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Files.h"
#include "testing/PeerTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <thread>

namespace brs::script::test {
namespace {

// Runs short scripts on the program's scripter against a catalogue built in a temporary folder,
// and compares each result, as text, with what the C++ objects answer. The fixture redirects
// process-wide settings, starts the units, and puts everything back afterwards; a test calls Fill
// first when it needs records. Program objects reach a script by name through AddObject and stay
// owned by C++, so a script and the test look at the same instances. A script failure comes back
// as text starting with "error", which is why many checks look at the beginning of the answer.
QString Text(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// Which overload is picked decides how a boolean reads. Text(b) gives "True" or "False", as a
// script's boolean Result does, while Text(int(b)) gives "1" or "0", matching IntToStr(Ord(...))
// in the scripts. Mixing the two makes equal answers compare as different.
QString Text(int i) { return QString::number(i); }
// Returns a std::string so that results compare directly with literals and print readably on
// failure. The recurring test rfind("error", 0) == 0 asks whether the text begins with "error";
// npos means that it does not.
std::string RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

// The GUID of the n-th test image's item.
QString ItemGUID(int n) { return QStringLiteral("{00000000-0000-4000-8000-0000000000%1}").arg(n, 2, 10, QLatin1Char('0')); }

// The catalogue's units, the data model's globals and a scratch catalogue folder with the setting that opens
// the catalogue (on unless a test turns it off), dialogs answered by the test.
class CatalogueLibrary : public ::testing::Test {
protected:
    // Everything changed here is process-wide and shared with the other tests of the binary, so
    // each step has its counterpart in TearDown. A new global setting needs both halves.
    void SetUp() override
    {
        // Checked before any global is touched, because every path used below lies inside this
        // folder.
        ASSERT_TRUE(Temp.isValid());
        // The old values have to be read before the next lines overwrite them, since TearDown puts
        // back exactly what is stored here.
        FSavedDir = CatalogDir;
        FSavedLevel = CatalogThumbStorageLevel;
        CatalogDir = Temp.filePath(QStringLiteral("catalog"));
        CatalogThumbStorageLevel = 3;
        // The picture classes of the program's start are left alone, as the other tests of this binary expect.
        SupportedExtentions = {QStringLiteral(".JPG"), QStringLiteral(".PNG")};
        // The units start in this order and TearDown ends them in the reverse one: catalogue, data
        // module, XMP, image mappings, user. A unit added here belongs at the mirrored place
        // there.
        CreateCurrentUser();
        CreateImageMappings();
        InitializeXMPUnit(Temp.filePath(QStringLiteral("xmp-data")), Temp.filePath(QStringLiteral("xmp-installed")));
        InitializeDataModule();
        InitializeCatalog();
        // Scripts that create their own TCatalog depend on this setting: with 1 they reach the
        // catalogue, with 0 they get "No catalogue is open." One test overwrites it with 0, and
        // TearDown deletes the entry, whichever value it has by then.
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        // The path names a file that nothing in these tests creates.
        SetCatalogTemplateFileName(Temp.filePath(QStringLiteral("no-template.empty")));
        // The call hands back the dialogs used before, which must be kept: Dialogs is a member of
        // the fixture and dies with it, so the global pointer has to be moved off it in TearDown.
        FPreviousDialogs = SetMessageDialogs(&Dialogs);
        // Jpeg saves into this folder and does not create it, so it must exist before the first
        // picture is written.
        QDir().mkpath(Temp.filePath(QStringLiteral("img")));
    }
    void TearDown() override
    {
        // Test-owned objects go first, then the catalogue, then the data module, because the
        // catalogue was constructed on that module. From here on the raw pointers in Items,
        // Versions, Model, Gallery and Collection are stale.
        Objects.clear();
        Catalog.reset();
        Module.reset();
        // Must come before the fixture is destroyed, as the global would otherwise still point at
        // its Dialogs member.
        SetMessageDialogs(FPreviousDialogs);
        DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
        SetCatalogTemplateFileName(QString());
        FinalizeCatalog();
        FinalizeDataModule();
        FinalizeXMPUnit();
        FreeImageMappings();
        FreeCurrentUser();
        SupportedExtentions = FSavedExtensions;
        // Scripts can write this variable, since the table lists it as read-write. It goes to a
        // fixed false and not to a saved value, unlike the folder and the level below.
        CatalogStoreMetaForOffline = false;
        CatalogDir = FSavedDir;
        CatalogThumbStorageLevel = FSavedLevel;
    }

    // Only builds a name inside the scratch folder; neither the file nor its parent folder is
    // created.
    QString Path(const QString& name) const { return Temp.filePath(name); }
    // Where the catalogue database is expected when the folder is the one set in SetUp. The test
    // with the setting off uses it to show that no database appeared.
    QString CatalogueFile() const { return Temp.filePath(QStringLiteral("catalog/tamsor.qvocat")); }
    // A small grey JPEG.
    QString Jpeg(const QString& name, int shade = 128)
    {
        // A 16 by 12 picture keeps encoding quick. The equal red, green and blue values make it
        // grey, and callers vary the shade so that the files differ: 10 to 100 for the catalogued
        // images, 201 and 202 for the two versions.
        TJpegGraphic g;
        g.NewImage(16, 12, ifTrueColor, nullptr, 72, 72);
        g.Fill(MakeRgb(shade, shade, shade));
        const QString path = Path(QStringLiteral("img/") + name);
        g.SaveToFile(path);
        return path;
    }
    // Creates an object and gives it to Objects, which frees it in TearDown or at an earlier
    // Objects.clear(). The returned pointer is borrowed, so do not delete it, and do not use this
    // for an object that something else frees, such as a label passed to DeleteProp. T must be
    // convertible to TPersistent.
    template <class T, class... A>
    T* Own(A&&... args)
    {
        T* made = NewObject<T>(std::forward<A>(args)...);
        Objects.emplace_back(made);
        return made;
    }

    // The program's catalogue, filled: three labels in two categories (Anna and Ben among the persons, Sea
    // among the keywords), twelve images (ten files on the fixed disk, two on the card "CARD" 77), two
    // versions of the first image, a stored model with a gallery and a collection of two images.
    void Fill()
    {
        // The module comes first because the catalogue is built on it. Both stay null in a test
        // that does not call Fill.
        Module.reset(NewObject<TKVDM>(nullptr, false));
        ASSERT_TRUE(Module->Connected());
        Catalog.reset(NewObject<TCatalog>(nullptr, Module.get()));
        // Add creates the label inside its category, which owns it, so the returned pointer is
        // borrowed from the catalogue. The GUID and name are set before the store, as the store
        // writes the label as it stands under the category's GUID.
        const auto label = [this](TCatalogItemProps* category, const char* guid, const char* name) {
            TCatalogItemProp* prop = category->Add();
            prop->SetGUID(QString::fromLatin1(guid));
            prop->PropName = QString::fromLatin1(name);
            Catalog->StorePropToDatabase(prop, category->GUID(), false);
            return prop;
        };
        // Anna is added before Ben, and that order is visible later: the category's list reads
        // "Anna,Ben" and Items[1] of the persons is Ben.
        Anna = label(Catalog->Entities(), "{AAAA0000-0000-4000-8000-000000000001}", "Anna");
        Ben = label(Catalog->Entities(), "{AAAA0000-0000-4000-8000-000000000002}", "Ben");
        Sea = label(Catalog->Keywords(), "{AAAA0000-0000-4000-8000-000000000003}", "Sea");
        // The numbers count from 1 but the vector from 0: image 1 is Items[0] and image 11 is
        // Items[10]. The scripts' names follow the image numbers, so I11 is Items[10].
        for (int n = 1; n <= 12; ++n) {
            TCatalogItem* item = Own<TCatalogItem>(nullptr);
            item->SetGUID(ItemGUID(n));
            if (n <= 10) {
                // Images 1 to 10 have real files, p01.jpg to p10.jpg, because the clean-up,
                // metadata and thumbnail tests open or remove them.
                item->FileName = Jpeg(QStringLiteral("p%1.jpg").arg(n, 2, 10, QLatin1Char('0')), 10 * n);
                item->FileSize = static_cast<uint32_t>(QFileInfo(item->FileName).size());
            } else {
                // Images 11 and 12 are only records, with no file made for them. They exercise the
                // medium part of the key: scripts find image 11 with the medium values 1, 'CARD'
                // and 77 next to its file name.
                item->FileName = QStringLiteral("/media/card/c%1.jpg").arg(n);
                item->MediumType = mtSwapable;
                item->MediumName = QStringLiteral("CARD");
                item->MediumSerial = 77;
            }
            item->ImageName = QStringLiteral("Image %1").arg(n);
            // Images 1 to 3 get rating 3, image 4 gets 5 and the rest 0. Later checks use these
            // numbers: image 2's file must show rating 3, and image 4 must still read 5 after a
            // refused SQL text.
            item->Rating = n <= 3 ? 3 : (n == 4 ? 5 : 0);
            // The record is complete before it is stored, and it joins Items only after the store
            // succeeded. The streamed n names the image in a failure.
            ASSERT_TRUE(Catalog->StoreItemToDataBase(item, false)) << n;
            Items.push_back(item);
        }
        // Image 1 carries Anna, image 2 Anna and Sea, image 3 Ben. So Anna counts two photos,
        // image 2 has two labels, and Sea on image 1 is the case of a label that is absent.
        Catalog->AddPropToItem(Items[0], Anna, false, false);
        Catalog->AddPropToItem(Items[1], Anna, false, false);
        Catalog->AddPropToItem(Items[1], Sea, false, false);
        Catalog->AddPropToItem(Items[2], Ben, false, false);
        // The two versions of the first image.
        for (int v = 1; v <= 2; ++v) {
            // A bare image record with just the file name is enough to name the main image, since
            // the catalogue already holds a record for that file.
            TImageItem* main = Own<TImageItem>(nullptr);
            main->FileName = Items[0]->FileName;
            TImageItem* version = Own<TImageItem>(nullptr);
            version->FileName = Jpeg(QStringLiteral("v%1.jpg").arg(v), 200 + v);
            version->UpdateFileInfo(true);
            // The first version takes the album display and the second the web display, so a
            // search by place-holder type can tell them apart.
            Catalog->AddVersionForImage(main, version, {v == 1 ? phtAlbumDisplay : phtWebDisplay});
            Versions.push_back(version);
        }
        // The stored model.
        Model = Own<TImageModel>(nullptr);
        Model->ModelName = QStringLiteral("Trips");
        // The first gallery is used without being added, because a new model already has one. The
        // gallery and the collection below belong to the model, which Objects owns.
        Gallery = Model->Galleries()->Items(0);
        Gallery->GalleryName = QStringLiteral("Summer");
        Collection = Gallery->Collections()->Add();
        Collection->CollectionName = QStringLiteral("Beach");
        // The collection shows the files of images 1 and 2, so EnumCollectionItem can be asked
        // with the GUIDs of the collection and of image 1.
        for (int n = 0; n < 2; ++n) {
            TImageItem* image = Collection->Items()->Add();
            image->FileName = Items[n]->FileName;
            image->UpdateFileInfo(true);
        }
        // Stored last, when the gallery, the collection and both images are in place, because one
        // call writes the model as it is at that moment.
        Catalog->StoreModelToDatabase(Model);
    }

    // Declared before the objects below. Members are destroyed in reverse order, so the folder
    // outlasts what may still have files open in it.
    QTemporaryDir Temp;
    TScriptedMessageDialogs Dialogs;
    // Module stands before Catalog and Objects after both, which makes the implicit destruction
    // follow the same order as TearDown: objects, catalogue, module.
    TOwnedPtr<TKVDM> Module;
    TOwnedPtr<TCatalog> Catalog;
    std::vector<TOwnedPtr<TPersistent>> Objects;
    // The three labels are borrowed from the catalogue's categories and become invalid when
    // Catalog is reset. They are null until Fill has run.
    TCatalogItemProp* Anna = nullptr;
    TCatalogItemProp* Ben = nullptr;
    TCatalogItemProp* Sea = nullptr;
    // These vectors hold borrowed pointers into Objects, in the order of creation. After
    // Objects.clear() they still have their size but must not be followed.
    std::vector<TCatalogItem*> Items;
    std::vector<TImageItem*> Versions;
    TImageModel* Model = nullptr;
    TImageGallery* Gallery = nullptr;
    TImageCollection* Collection = nullptr;

private:
    QString FSavedDir;
    int FSavedLevel = 3;
    // Initialised when the fixture is constructed, which is before SetUp replaces the list, so
    // SetUp needs no saving line for it.
    const QStringList FSavedExtensions = SupportedExtentions;
    IMessageDialogs* FPreviousDialogs = nullptr;
};

// ---- The registration table ----------------------------------------------------------------------------

TEST_F(CatalogueLibrary, RegistrationEqualsTheTableBothWays)
{
    // No catalogue is filled here: the registration belongs to the scripter and can be compared
    // without records.
    TkvScripter s;
    EXPECT_TRUE(ExpectRegistrationEqualsTable(s, CatalogueLibraryTable, {"uCatalog"}, {}).empty());
    const QString table = QString::fromLatin1(CatalogueLibraryTable);
    // The comparison above cannot notice a member that is absent from both the library and the
    // table; the fixed totals can. The space after TCatalog keeps the lines of TCatalogItem and
    // its relatives out of the count.
    EXPECT_EQ(table.count(QStringLiteral("\nM TCatalog ")), 171);
    EXPECT_EQ(table.count(QStringLiteral("\nP TCatalog ")), 6);
    // The 171 methods of TCatalog, 36 of the other classes and the one routine Register make 208.
    EXPECT_EQ(table.count(QStringLiteral("\nM ")) + table.count(QStringLiteral("\nR ")), 208);
    // Six properties of TCatalog, 11 of the other classes and six unit variables make 23.
    EXPECT_EQ(table.count(QStringLiteral("\nP ")) + table.count(QStringLiteral("\nU ")), 23);
    // The library comes after "uResources" in the program's order, before the effects.
    QStringList order;
    // Other libraries are skipped, so new ones may be registered between these three without
    // breaking the test; what is checked is their relative order.
    for (const auto& l : s.Libraries())
        if (l->Name() == QLatin1String("uResources") || l->Name() == QLatin1String("uCatalog") ||
            l->Name() == QLatin1String("uEffectProcessor"))
            order << l->Name();
    // The comparison also fails when one of the three is missing or is registered twice.
    EXPECT_EQ(order, (QStringList{"uResources", "uCatalog", "uEffectProcessor"}));
}


// ---- Members against the C++ answers -------------------------------------------------------------------

// The fresh objects one case passes: the script gets one set by name, the C++ call its own.
struct TFresh {
    // Two item lists exist because some cases need a source and a target, or compare two
    // enumerations in one result. New objects for every case mean that no count can carry over
    // from the case before.
    TOwnedPtr<TCatalogItems> L{NewObject<TCatalogItems>()};
    TOwnedPtr<TCatalogItems> L2{NewObject<TCatalogItems>()};
    TOwnedPtr<TCatalogItemProps> P{NewObject<TCatalogItemProps>()};
    TOwnedPtr<TStringList> S{NewObject<TStringList>()};
    TOwnedPtr<TCatalogItem> Found{NewObject<TCatalogItem>(nullptr)};
    TOwnedPtr<TCatalogItemProp> FoundProp{NewObject<TCatalogItemProp>(nullptr)};
    TOwnedPtr<TCatalogMediums> Media{NewObject<TCatalogMediums>()};
    TOwnedPtr<TIPTCTags> Tags{NewObject<TIPTCTags>()};
    TOwnedPtr<TImageCollection> Col{NewObject<TImageCollection>(nullptr)};
    TOwnedPtr<TImageItem> Img{NewObject<TImageItem>(nullptr)};
    TOwnedPtr<TImageModel> ModelF{NewObject<TImageModel>(nullptr)};
    TOwnedPtr<TImageModelItems> Models{NewObject<TImageModelItems>()};
    // The scripter gets borrowed pointers, so the set has to outlive the run that uses it. Every
    // case adds the same names again, and its script then works on the newest set.
    void AddTo(TatPascalScripter& s)
    {
        s.AddObject(QStringLiteral("L"), L.get());
        s.AddObject(QStringLiteral("L2"), L2.get());
        s.AddObject(QStringLiteral("P"), P.get());
        s.AddObject(QStringLiteral("S"), S.get());
        s.AddObject(QStringLiteral("Found"), Found.get());
        s.AddObject(QStringLiteral("FoundProp"), FoundProp.get());
        s.AddObject(QStringLiteral("Media"), Media.get());
        s.AddObject(QStringLiteral("Tags"), Tags.get());
        s.AddObject(QStringLiteral("Col"), Col.get());
        s.AddObject(QStringLiteral("Img"), Img.get());
        s.AddObject(QStringLiteral("ModelF"), ModelF.get());
        s.AddObject(QStringLiteral("Models"), Models.get());
    }
};

// Each case's script sets Result; the C++ call answers the same text from its own fresh objects. The
// catalogue's queries here change nothing, so both see the same catalogue.
struct TCallCase {
    // The script text must leave its answer in Result. It may name the objects of TFresh and those
    // the test adds before the loop.
    const char* Script;
    // Must build the same text as the script, including separators and the order of the parts,
    // from the TFresh it is given.
    std::function<QString(TFresh&)> Cpp;
};

// The C++ answer serves as the expected value, so this test proves that the binding passes
// arguments and results through, not that the catalogue's answers are right. A new query needs one
// more row, provided that it leaves the catalogue as it found it.
TEST_F(CatalogueLibrary, QueriesAnswerWhatTheCatalogueAnswers)
{
    Fill();
    TkvScripter s;
    TCatalog& c = *Catalog;
    TImageItem* img1 = Own<TImageItem>(nullptr);
    // A separate image record for the file of image 1. It lets the calls that take an image, not a
    // catalogue item, find their record through the file name.
    img1->FileName = Items[0]->FileName;
    img1->UpdateFileInfo(true);
    s.AddObject(QStringLiteral("Cat"), &c);
    s.AddObject(QStringLiteral("Anna"), Anna);
    s.AddObject(QStringLiteral("Ben"), Ben);
    s.AddObject(QStringLiteral("Sea"), Sea);
    s.AddObject(QStringLiteral("I1"), Items[0]);
    s.AddObject(QStringLiteral("I2"), Items[1]);
    s.AddObject(QStringLiteral("I11"), Items[10]);
    s.AddObject(QStringLiteral("Img1"), img1);
    s.AddObject(QStringLiteral("V1"), Versions[0]);
    s.AddObject(QStringLiteral("Coll"), Collection);
    // The rows' lambdas capture these locals by reference, so they must stay alive and unchanged
    // until the loop at the end has run.
    const QString f1 = Items[0]->FileName;
    const QString v1 = Versions[0]->FileName;
    const QString folder = QFileInfo(f1).absolutePath();
    const QString persons = c.Entities()->GUID();
    const QString modelGUID = Model->GUID;
    const QString gallery = Gallery->GUID();
    const QString coll = Collection->GUID();
    // Clears before adding, so the list holds exactly the given lines. On a fresh list that equals
    // the script's single S.Add.
    const auto fill = [](TStrings* list, const QStringList& lines) {
        list->Clear();
        for (const QString& l : lines) list->Add(l);
    };
    const TCallCase cases[] = {
        // The catalogue object and its database.
        {"Result := Cat.IsValidPathString('ab1:')", [&](TFresh&) { return Text(TCatalog::IsValidPathString(QStringLiteral("ab1:"))); }},
        {"Result := TCatalog.IsValidPathString('a:')", [&](TFresh&) { return Text(TCatalog::IsValidPathString(QStringLiteral("a:"))); }},
        {"Result := Cat.CatalogFileName", [&](TFresh&) { return c.CatalogFileName(); }},
        {"Result := Cat.DBVersion", [&](TFresh&) { return Text(c.DBVersion()); }},
        {"Result := Cat.MustCatalog(Img1.FileName)", [&](TFresh&) { return Text(c.MustCatalog(f1)); }},
        {"Result := Cat.MustAutoCatalog", [&](TFresh&) { return Text(c.MustAutoCatalog()); }},
        {"Result := Cat.TotalImages", [&](TFresh&) { return Text(c.TotalImages()); }},
        {"Result := Cat.CatUser = nil", [&](TFresh&) { return Text(c.CatUser() == nullptr); }},
        {"Result := Cat.AutoCatalogGUID + Cat.UnProppedGUID", [&](TFresh&) { return c.AutoCatalogGUID() + c.UnProppedGUID(); }},
        {"Result := Cat.ModelFileName + '|' + IntToStr(Ord(Cat.Loading))", [&](TFresh&) { return c.ModelFileName + QStringLiteral("|") + Text(int(c.Loading)); }},
        // Labels.
        {"Result := Cat.FindPropByGUID(Sea.GUID).PropName", [&](TFresh&) { return c.FindPropByGUID(Sea->GUID())->PropName; }},
        {"Result := IntToStr(Ord(Cat.FindPropsByName('N', P, Cat.Entities.GUID, 2, False, 10))) + IntToStr(P.Count)",
         [&](TFresh& f) { const bool found = c.FindPropsByName(QStringLiteral("N"), f.P.get(), persons, 2, false, 10); return Text(int(found)) + Text(f.P->Count()); }},
        {"Result := Cat.PropsHasSubs(Cat.Entities)", [&](TFresh&) { return Text(c.PropsHasSubs(c.Entities())); }},
        {"Cat.EnumAllItems(L, True); Cat.StoreItemsToTempList(L); Result := Cat.CountPhotosForItems(L, Anna); Cat.RemoveItemsFromTempList(L)",
         [&](TFresh& f) {
             // The temporary list is filled before the count and emptied after it, as in the
             // script. Leaving it filled would let the C++ side, which runs first, change what the
             // script sees.
             c.EnumAllItems(f.L.get(), true);
             c.StoreItemsToTempList(f.L.get());
             const int n = c.CountPhotosForItems(f.L.get(), Anna);
             c.RemoveItemsFromTempList(f.L.get());
             return Text(n);
         }},
        {"Result := Cat.ItemHasProp(I1, Anna, True)", [&](TFresh&) { return Text(c.ItemHasProp(Items[0], Anna, true)); }},
        {"Result := Cat.ItemHasProp(I1, Sea, False)", [&](TFresh&) { return Text(c.ItemHasProp(Items[0], Sea, false)); }},
        {"Result := IntToStr(Ord(Cat.FindPropForItem(I2, Sea, FoundProp, False))) + FoundProp.GUID",
         [&](TFresh& f) { const bool r = c.FindPropForItem(Items[1], Sea, f.FoundProp.get(), false); return Text(int(r)) + f.FoundProp->GUID(); }},
        {"Result := Cat.ItemPropsAsString(I2, True, False)", [&](TFresh&) { return c.ItemPropsAsString(Items[1], true, false); }},
        {"Result := Cat.ItemPropsAsString(I2, False, True)", [&](TFresh&) { return c.ItemPropsAsString(Items[1], false, true); }},
        {"Result := Cat.IsItemPropped(I1)", [&](TFresh&) { return Text(c.IsItemPropped(Items[0])); }},
        {"Result := Cat.PathNameForProp(Anna, '/')", [&](TFresh&) { return c.PathNameForProp(Anna, QStringLiteral("/"), false); }},
        {"Result := Cat.PropHasSubs(Anna)", [&](TFresh&) { return Text(c.PropHasSubs(Anna)); }},
        {"Result := Cat.PropIsChildOf(Anna, Cat.Entities.GUID, True)", [&](TFresh&) { return Text(c.PropIsChildOf(Anna, persons, true)); }},
        {"Result := Cat.PropIsParentOf(Anna, Ben)", [&](TFresh&) { return Text(c.PropIsParentOf(Anna, Ben)); }},
        {"Result := Cat.PropParentGUID(Anna)", [&](TFresh&) { return c.PropParentGUID(Anna); }},
        {"Cat.EnumParentGUIDsForProp(Anna, S); Result := S.Text", [&](TFresh& f) { c.EnumParentGUIDsForProp(Anna, f.S.get()); return f.S->Text(); }},
        {"Result := Cat.TopParentGUIDForProp(Sea)", [&](TFresh&) { return c.TopParentGUIDForProp(Sea); }},
        {"Result := IntToStr(Cat.CountPhotosForProp(Anna)) + '/' + IntToStr(Cat.CountPhotos(Sea))",
         [&](TFresh&) { return Text(c.CountPhotosForProp(Anna)) + QStringLiteral("/") + Text(c.CountPhotos(Sea)); }},
        {"Cat.EnumPropsForParent(Cat.Entities.GUID, P, False); Result := P.PropList",
         [&](TFresh& f) { c.EnumPropsForParent(persons, f.P.get(), false); return f.P->PropList(); }},
        {"Cat.EnumQuickProps(P); Result := P.Count", [&](TFresh& f) { c.EnumQuickProps(f.P.get()); return Text(f.P->Count()); }},
        {"Result := IntToStr(Ord(Cat.EnumProp(Ben.GUID, FoundProp))) + FoundProp.PropName",
         [&](TFresh& f) { const bool r = c.EnumProp(Ben->GUID(), f.FoundProp.get()); return Text(int(r)) + f.FoundProp->PropName; }},
        {"Result := IntToStr(Ord(Cat.EnumPropName(Cat.Keywords.GUID, 'sea', FoundProp))) + FoundProp.GUID",
         [&](TFresh& f) { const bool r = c.EnumPropName(c.Keywords()->GUID(), QStringLiteral("sea"), f.FoundProp.get()); return Text(int(r)) + f.FoundProp->GUID(); }},
        {"Result := IntToStr(Ord(Cat.EnumCategoryNamed('Keywords', P))) + P.GUID",
         [&](TFresh& f) { const bool r = c.EnumCategoryNamed(QStringLiteral("Keywords"), f.P.get()); return Text(int(r)) + f.P->GUID(); }},
        {"Cat.EnumPropsForItem(I2, P, False, True); Result := P.PropList",
         [&](TFresh& f) { c.EnumPropsForItem(Items[1], f.P.get(), false, true); return f.P->PropList(); }},
        {"Cat.EnumPropsForUser(Cat.CatUser, P, True); Result := P.Count",
         [&](TFresh& f) { c.EnumPropsForUser(c.CatUser(), f.P.get(), true); return Text(f.P->Count()); }},
        {"P.GUID := Cat.Keywords.GUID; Result := IntToStr(Ord(Cat.EnumProps(P))) + P.PropList",
         [&](TFresh& f) { f.P->SetGUID(c.Keywords()->GUID()); return Text(int(c.EnumProps(f.P.get()))) + f.P->PropList(); }},
        {"Result := Cat.IsExistingPropName(Cat.Entities.GUID, 'ANNA', nil)", [&](TFresh&) { return Text(c.IsExistingPropName(persons, QStringLiteral("ANNA"), nullptr)); }},
        {"Result := Cat.IsExistingPropName(Cat.Entities.GUID, 'ANNA', Anna)", [&](TFresh&) { return Text(c.IsExistingPropName(persons, QStringLiteral("ANNA"), Anna)); }},
        {"Result := IntToStr(Ord(Cat.EnumUnproppedLabel(FoundProp))) + FoundProp.GUID",
         [&](TFresh& f) { const bool r = c.EnumUnproppedLabel(f.FoundProp.get()); return Text(int(r)) + f.FoundProp->GUID(); }},
        {"Cat.BuildNewPropNameForProp(FoundProp, Cat.Entities.GUID); Result := FoundProp.PropName",
         [&](TFresh& f) { c.BuildNewPropNameForProp(f.FoundProp.get(), persons); return f.FoundProp->PropName; }},
        {"Result := Cat.AddPropToProps(P, Cat.Entities.GUID).PropName + IntToStr(P.Count)",
         [&](TFresh& f) { const QString name = c.AddPropToProps(f.P.get(), persons)->PropName; return name + Text(f.P->Count()); }},
        // Image records and files.
        {"Result := IntToStr(Ord(Cat.FindItemByGUID(I2.GUID, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindItemByGUID(Items[1]->GUID(), f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindImage(Img1, Found, True))) + Found.GUID",
         [&](TFresh& f) { const bool r = c.FindImage(img1, f.Found.get(), true); return Text(int(r)) + f.Found->GUID(); }},
        {"Result := IntToStr(Ord(Cat.FindFileName(I11.FileName, 1, 'CARD', 77, Found, False))) + Found.GUID",
         [&](TFresh& f) { const bool r = c.FindFileName(Items[10]->Key(), f.Found.get(), false); return Text(int(r)) + f.Found->GUID(); }},
        {"Result := IntToStr(Ord(Cat.FindFileQuick(Img1.FileName, Found, True))) + Found.GUID",
         [&](TFresh& f) { const bool r = c.FindFileQuick(f1, f.Found.get(), true); return Text(int(r)) + f.Found->GUID(); }},
        {"Result := IntToStr(Ord(Cat.FindItemCombined(V1.FileName, 0, '', 0, Found, True, phtNone))) + Found.GUID",
         [&](TFresh& f) { const bool r = c.FindItemCombined(TMediumKey{v1, mtFixed, {}, 0}, f.Found.get(), true, phtNone); return Text(int(r)) + f.Found->GUID(); }},
        {"Result := Cat.ItemHasType(I1, citEntity)", [&](TFresh&) { return Text(c.ItemHasType(Items[0], citEntity)); }},
        {"Result := Cat.FindRatingFor(I1.FileName, 0, '', 0)", [&](TFresh&) { return Text(c.FindRatingFor(Items[0]->Key())); }},
        // Versions.
        {"Result := IntToStr(Ord(Cat.ItemHasVersions(I1))) + IntToStr(Ord(Cat.ItemIsVersion(I1))) + IntToStr(Ord(Cat.ImageIsVersion(V1))) + IntToStr(Ord(Cat.ImageHasVersions(Img1)))",
         [&](TFresh&) {
             // Four yes-or-no answers become four digits in a fixed order. Since position matters,
             // two answers that changed places would be noticed.
             return Text(int(c.ItemHasVersions(Items[0]))) + Text(int(c.ItemIsVersion(Items[0]))) +
                    Text(int(c.ImageIsVersion(Versions[0]))) + Text(int(c.ImageHasVersions(img1)));
         }},
        {"Cat.EnumVersionsForItem(I1, L); Cat.EnumVersionsForImage(Img1, L2); Result := IntToStr(L.Count) + IntToStr(L2.Count)",
         [&](TFresh& f) { c.EnumVersionsForItem(Items[0], f.L.get()); c.EnumVersionsForImage(img1, f.L2.get()); return Text(f.L->Count()) + Text(f.L2->Count()); }},
        {"Cat.EnumAllVersions(L); Result := L.Count", [&](TFresh& f) { c.EnumAllVersions(f.L.get()); return Text(f.L->Count()); }},
        {"Result := IntToStr(Ord(Cat.FindVersion(V1.FileName, 0, '', 0, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindVersion(TMediumKey{v1, mtFixed, {}, 0}, f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindVersionInMain(I1, V1.FileName, 0, '', 0, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindVersionInMain(Items[0], TMediumKey{v1, mtFixed, {}, 0}, f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindVersionTypeInMain(I1, phtWebDisplay, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindVersionTypeInMain(Items[0], phtWebDisplay, f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindVersionTypeInMainImage(Img1, phtAlbumDisplay, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindVersionTypeInMainImage(img1, phtAlbumDisplay, f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindVersionImage(V1, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindVersionImage(Versions[0], f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        {"Result := IntToStr(Ord(Cat.FindMainVersion(V1.FileName, 0, '', 0, Found))) + Found.FileName",
         [&](TFresh& f) { const bool r = c.FindMainVersion(TMediumKey{v1, mtFixed, {}, 0}, f.Found.get()); return Text(int(r)) + f.Found->FileName; }},
        // Media.
        {"Cat.EnumAllMedia(Media); Cat.EnumMediumItems(Media.Items[0], L); Result := IntToStr(Media.Count) + IntToStr(L.Count)",
         [&](TFresh& f) { c.EnumAllMedia(f.Media.get()); c.EnumMediumItems(f.Media->Items(0), f.L.get()); return Text(f.Media->Count()) + Text(f.L->Count()); }},
        {"Result := Cat.AlternateNameForMedium(1, 'CARD', 77)", [&](TFresh&) { return c.AlternateNameForMedium(mtSwapable, QStringLiteral("CARD"), 77); }},
        // Photo lists and searches.
        {"Cat.EnumAllItems(L, True); Cat.EnumPhotosForItems(L, Anna, L2, False, True); Result := L2.Count",
         [&](TFresh& f) { c.EnumAllItems(f.L.get(), true); c.EnumPhotosForItems(f.L.get(), Anna, f.L2.get(), false, true); return Text(f.L2->Count()); }},
        {"Cat.EnumPhotos(Anna, L, False, True); Result := L.Count", [&](TFresh& f) { c.EnumPhotos(Anna, f.L.get(), false, true, true); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosForFolder(ExtractFileDir(Img1.FileName), L); Result := L.Count",
         [&](TFresh& f) { c.EnumPhotosForFolder(folder, f.L.get()); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosRating(3, L, False, False); Result := L.Count", [&](TFresh& f) { c.EnumPhotosRating(3, f.L.get(), false, false); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosProps(Cat.Entities, '', L, False, True, True); Result := L.Count",
         [&](TFresh& f) { c.EnumPhotosProps(c.Entities(), QString(), f.L.get(), false, true, true, true); return Text(f.L->Count()); }},
        {"S.Add('3'); S.Add('5'); Cat.EnumPhotosRatings(S, L, False, True, False); Result := L.Count",
         [&](TFresh& f) { c.EnumPhotosRatings({QStringLiteral("3"), QStringLiteral("5")}, f.L.get(), false, true, false); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosSearch(Cat.Entities, nil, nil, '', '', '', L, False, False, False, True, False, nil); Result := L.Count",
         [&](TFresh& f) {
             // The C++ call has one argument more than the script's thirteen, and the script form
             // stands for true in that last place. EnumPhotos differs in the same way, with four
             // arguments against five.
             c.EnumPhotosSearch(c.Entities(), nullptr, nullptr, {}, {}, {}, f.L.get(), false, false, false, true, false, nullptr, true);
             return Text(f.L->Count());
         }},
        {"S.Add('Image'); Result := IntToStr(Cat.EnumPhotosSearchDesc(S, L, True, True, False, nil, False, '', True, 100)) + '/' + IntToStr(L.Count)",
         [&](TFresh& f) {
             fill(f.S.get(), {QStringLiteral("Image")});
             // Both the returned number and the length of the list go into the text, so a right
             // count over a wrongly filled list still fails.
             const int n = c.EnumPhotosSearchDesc(f.S.get(), f.L.get(), true, true, false, nullptr, false, {}, true, 100);
             return Text(n) + QStringLiteral("/") + Text(f.L->Count());
         }},
        {"Cat.EnumPhotosSearchXMP(S, L, False, nil, True); Result := L.Count",
         [&](TFresh& f) { c.EnumPhotosSearchXMP({}, f.L.get(), false, nullptr, true); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosAll(L, False, True, True); Result := L.Count", [&](TFresh& f) { c.EnumPhotosAll(f.L.get(), false, true, true); return Text(f.L->Count()); }},
        {"Cat.EnumPhotosWithoutProp(L, True); Result := L.Count", [&](TFresh& f) { c.EnumPhotosWithoutProp(f.L.get(), true); return Text(f.L->Count()); }},
        {"Result := Cat.CountRating(3)", [&](TFresh&) { return Text(c.CountRating(3)); }},
        {"Cat.ReadCatalogIntoCollection(nil, Anna, nil, Col, True, True, False); Result := Col.Items.Count",
         [&](TFresh& f) { c.ReadCatalogIntoCollection(nullptr, Anna, nullptr, f.Col.get(), true, true, false); return Text(f.Col->Items()->Count()); }},
        // Stored models, galleries and collections.
        {"Col.GUID := Coll.GUID; Result := IntToStr(Ord(Cat.EnumCollectionDetails(Col))) + Col.CollectionName",
         [&](TFresh& f) { f.Col->SetGUID(coll); return Text(int(c.EnumCollectionDetails(f.Col.get()))) + f.Col->CollectionName; }},
        {"Result := IntToStr(Ord(Cat.ReadModelFromDatabase(ModelF, True, True, True, -1, phtNone))) + IntToStr(ModelF.Galleries.Count)",
         [&](TFresh& f) { const bool read = c.ReadModelFromDatabase(f.ModelF.get(), true, true, true, -1, phtNone); return Text(int(read)) + Text(f.ModelF->Galleries()->Count()); }},
        {"Col.GUID := Coll.GUID; Result := IntToStr(Ord(Cat.ReadCollectionFromDatabase(Col, True, phtNone))) + IntToStr(Col.Items.Count)",
         [&](TFresh& f) { f.Col->SetGUID(coll); const bool read = c.ReadCollectionFromDatabase(f.Col.get(), true, phtNone); return Text(int(read)) + Text(f.Col->Items()->Count()); }},
        {"Cat.EnumModels(Models, False, False); Result := Models.Count", [&](TFresh& f) { c.EnumModels(f.Models.get(), false, false); return Text(f.Models->Count()); }},
        {"Col.GUID := Coll.GUID; Result := IntToStr(Ord(Cat.EnumCollectionContent(Col, True, False, 0, phtNone))) + IntToStr(Col.Items.Count)",
         [&](TFresh& f) { f.Col->SetGUID(coll); const bool read = c.EnumCollectionContent(f.Col.get(), true, false, 0, phtNone, false, -1); return Text(int(read)) + Text(f.Col->Items()->Count()); }},
        {"Result := IntToStr(Ord(Cat.EnumCollectionItem(Coll.GUID, I1.GUID, Img))) + Img.FileName",
         [&](TFresh& f) { const bool r = c.EnumCollectionItem(coll, Items[0]->GUID(), f.Img.get()); return Text(int(r)) + f.Img->FileName; }},
        {"Result := IntToStr(Ord(Cat.EnumHotItemForCollection(Coll, Img))) + Img.FileName",
         [&](TFresh& f) { const bool r = c.EnumHotItemForCollection(Collection, f.Img.get()); return Text(int(r)) + f.Img->FileName; }},
        // The items' own list.
        {"Cat.EnumAllItems(L, False); Result := IntToStr(L.CountRating(3)) + L.FindFileName(I11.FileName, 1, 'CARD', 77).GUID",
         [&](TFresh& f) { c.EnumAllItems(f.L.get(), false); return Text(f.L->CountRating(3)) + f.L->FindFileName(Items[10]->Key())->GUID(); }},
        {"Cat.EnumAllVersions(L); Result := L.FindPlaceHolder(phtWebDisplay).FileName",
         [&](TFresh& f) { c.EnumAllVersions(f.L.get()); return f.L->FindPlaceHolder(phtWebDisplay)->FileName; }},
    };
    (void)modelGUID;
    (void)gallery;
    // Cases run one after the other on a single scripter, which also shows that a run leaves
    // nothing behind that disturbs the next one.
    for (const TCallCase& k : cases) {
        SCOPED_TRACE(k.Script);
        // One set goes to the C++ call and the other to the script. With a shared set, the script
        // could find lists already filled by the C++ call and pass without having done anything.
        TFresh mine, theirs;
        // The row that reads a stored model uses ModelF without setting its GUID, so both sides
        // get it here. Rows about collections set the GUID in their own script.
        mine.ModelF->GUID = theirs.ModelF->GUID = modelGUID;
        // Computed before the script runs. That is sound because the queries, including the one
        // that borrows the temporary list, leave the catalogue as it was.
        const QString want = k.Cpp(mine);
        theirs.AddTo(s);
        EXPECT_EQ(RunText(s, QString::fromLatin1(k.Script)), want.toStdString());
    }
}


// ---- Edge cases ----------------------------------------------------------------------------------------

TEST_F(CatalogueLibrary, EdgeCasesOfTheUnitAndTheFixedAndByReferenceParameters)
{
    // The steps below build on each other: files are removed, records cleaned up and a folder
    // renamed. Moving one of them can change the counts that the later ones expect.
    Fill();
    TkvScripter s;
    TCatalog& c = *Catalog;
    s.AddObject(QStringLiteral("Cat"), &c);
    s.AddObject(QStringLiteral("Anna"), Anna);
    s.AddObject(QStringLiteral("I3"), Items[2]);
    // Register raises a catchable error and changes nothing (qualified: a library added later has one too).
    const QString names[] = {ComputerGUID, SearchInclFileName, SearchExclFileName, SearchHavingFileName, ImportCamFileName};
    EXPECT_EQ(RunText(s, "try uCatalog.Register; Result := 'ran' except on E: Exception do Result := E.Message; end"),
              "Components cannot be registered while the program runs");
    // Joining two variables in one expression shows that each name reads its own value and not its
    // neighbour's.
    EXPECT_EQ(RunText(s, "Result := ComputerGUID + SearchInclFileName"), (names[0] + names[1]).toStdString());
    // The base classes are types scripts can name, with no members of their own.
    EXPECT_EQ(RunText(s, "Result := (Anna is TBaseCatalogItem) and (Cat.Entities is TBaseCatalogItems) and not (Anna is TBaseCatalogItems)"),
              "True");
    // Writing ComputerGUID changes the variable only: the list names and the setting keep their values.
    const QString stored = ReadFromRegistry(QString(), QStringLiteral("ReferenceID"), QString()).ToString();
    EXPECT_EQ(RunText(s, "ComputerGUID := '{11111111-2222-3333-4444-555555555555}'; Result := ComputerGUID"),
              "{11111111-2222-3333-4444-555555555555}");
    // These four list names were read before the script wrote ComputerGUID, so equality here means
    // that none of them is rebuilt from it on the fly.
    EXPECT_EQ(SearchInclFileName, names[1]);
    EXPECT_EQ(SearchExclFileName, names[2]);
    EXPECT_EQ(SearchHavingFileName, names[3]);
    EXPECT_EQ(ImportCamFileName, names[4]);
    EXPECT_EQ(ReadFromRegistry(QString(), QStringLiteral("ReferenceID"), QString()).ToString(), stored);
    // The variable is global to the process and TearDown does not reset it, so the test has to put
    // the old value back itself.
    ComputerGUID = names[0];
    // The four read-only properties have no write form.
    for (const char* write : {"Cat.CatUser := nil", "Cat.TotalImages := 3", "Cat.AutoCatalogGUID := 'x'", "Cat.UnProppedGUID := 'x'"}) {
        SCOPED_TRACE(write);
        // The answer "written" would mean that the assignment was accepted. Only the prefix is
        // compared, because the four messages differ in their wording.
        EXPECT_EQ(RunText(s, QString::fromLatin1(write) + "; Result := 'written'").rfind("error: ", 0), 0u);
    }
    // EnumPhotos with four arguments is the operation with true: Anna's first image has an album-display
    // version, which only that form lists.
    TOwnedPtr<TCatalogItems> withVersions(NewObject<TCatalogItems>()), without(NewObject<TCatalogItems>()),
        fromScript(NewObject<TCatalogItems>());
    // The two calls differ just in the last argument, and the two lists become the reference for
    // the script's four-argument form.
    c.EnumPhotos(Anna, withVersions.get(), false, true, true);
    c.EnumPhotos(Anna, without.get(), false, true, false);
    // Joins bare file names in list order, so both membership and order take part in the
    // comparison.
    const auto fileNames = [](const TCatalogItems* list) {
        QStringList n;
        for (int i = 0; i < list->Count(); ++i) n << QFileInfo(list->Items(i)->FileName).fileName();
        return n.join(QLatin1Char(','));
    };
    // A precondition of the check that follows: if both forms listed the same files, a match with
    // the first would not tell which form the script had called.
    ASSERT_NE(fileNames(withVersions.get()), fileNames(without.get()));
    s.AddObject(QStringLiteral("L"), fromScript.get());
    EXPECT_EQ(RunText(s, "Cat.EnumPhotos(Anna, L, False, True); Result := L.Count"), std::to_string(withVersions->Count()));
    EXPECT_EQ(fileNames(fromScript.get()), fileNames(withVersions.get()));
    // CleanUp with two variables gets the operation's two counts: the item of a file that is gone is deleted.
    const int before = c.TotalImages();
    // Items[9] is image 10, one with no label and no version, so its removal leaves the label
    // counts used further down alone.
    ASSERT_TRUE(QFile::remove(Items[9]->FileName));
    // Both variables start at -1, a value that the counts cannot be confused with. "1,0" therefore
    // shows that each of them was written and that the two were not swapped.
    EXPECT_EQ(RunText(s, "var A, B: Integer; A := -1; B := -1; Cat.CleanUp(A, B); Result := IntToStr(A) + ',' + IntToStr(B)"), "1,0");
    EXPECT_EQ(c.TotalImages(), before - 1);
    // With constants the clean-up runs, then the write-back is refused.
    ASSERT_TRUE(QFile::remove(Items[8]->FileName));
    EXPECT_EQ(RunText(s, "Cat.CleanUp(1, 2); Result := 'written'"), "error: Method expects argument 0 as variable reference");
    // Two records fewer than at the start: one from the first clean-up and one from this call,
    // whose error came only after the work was done.
    EXPECT_EQ(c.TotalImages(), before - 2);
    // The same rule for UpdateFileFolder: the folder is renamed in the catalogue, the count refused.
    const QString folder = QFileInfo(Items[0]->FileName).absolutePath();
    // The placeholder appears twice and arg fills both, so the target is the old folder with
    // "-moved" behind it. N receives the count by reference.
    const std::string moved = RunText(s, QStringLiteral("var N: Integer; Cat.UpdateFileFolder('%1', '%1-moved', N); Result := N").arg(folder));
    EXPECT_NE(moved, "0");
    // An error text also differs from "0", so the check above would accept it; this one rules that
    // out.
    EXPECT_EQ(moved.rfind("error", 0), std::string::npos) << moved;
    EXPECT_EQ(RunText(s, QStringLiteral("Cat.UpdateFileFolder('%1-moved', '%1', 5)").arg(folder)),
              "error: Method expects argument 2 as variable reference");
    TOwnedPtr<TCatalogItem> found(NewObject<TCatalogItem>(nullptr));
    // Image 1 is found again under its original path. That proves that the refused call had
    // already renamed the folder back, and it restores the paths for the steps below.
    EXPECT_TRUE(c.FindFileName(Items[0]->Key(), found.get(), false));
    // AddVersion's place-holder set is a bit mask: 0 the empty set, 6 the album and web displays.
    for (const int mask : {0, 6}) {
        // The bit of a place holder is 1 shifted by its position in the enumeration: album display
        // is 1 and gives 2, web display is 2 and gives 4. Together they make 6, while mask 0 sets
        // no bit.
        SCOPED_TRACE(mask);
        TOwnedPtr<TImageItem> version(NewObject<TImageItem>(nullptr));
        version->FileName = Jpeg(QStringLiteral("w%1.jpg").arg(mask));
        version->UpdateFileInfo(true);
        TOwnedPtr<TCatalogItem> result(NewObject<TCatalogItem>(nullptr));
        // The names W and R are added again in every pass, because the objects of the previous
        // pass are gone by then.
        s.AddObject(QStringLiteral("W"), version.get());
        s.AddObject(QStringLiteral("R"), result.get());
        EXPECT_EQ(RunText(s, QStringLiteral("Result := Cat.AddVersion(I3, W, %1, R)").arg(mask)), "True");
        TOwnedPtr<TCatalogItem> stored(NewObject<TCatalogItem>(nullptr));
        // The version is read back from the catalogue into a new record, so the mask is checked as
        // stored and not as echoed in the script's R.
        ASSERT_TRUE(c.FindVersion(TMediumKey::Of(version.get()), stored.get()));
        const TCatalogVersionPlaceHolderTypes want =
            mask == 0 ? TCatalogVersionPlaceHolderTypes{} : TCatalogVersionPlaceHolderTypes{phtAlbumDisplay, phtWebDisplay};
        EXPECT_EQ(stored->PlaceHolders.Bits(), want.Bits());
    }
    // DBExecuteSQL runs one statement; a text of two is refused and changes nothing.
    EXPECT_EQ(RunText(s, "Cat.DBExecuteSQL('update kvCatalogItem set Rating = 4 where FileName = ''nothing'''); Result := 'ran'"), "ran");
    EXPECT_EQ(RunText(s, "Cat.DBExecuteSQL('update kvCatalogItem set Rating = 1; delete from kvProp'); Result := 'ran'").rfind("error: ", 0), 0u);
    // Image 4 keeps its 5. Had the first half of the refused text run, it would read 1.
    EXPECT_EQ(c.FindRatingFor(Items[3]->Key()), 5);
    // Anna still has her two photos, so the delete in the second half did not run either.
    EXPECT_EQ(c.CountPhotosForProp(Anna), 2);
    // A medium type beyond the two is the script's error.
    EXPECT_EQ(RunText(s, "Result := Cat.FindRatingFor('x', 7, '', 0)"), "error: 7 is no medium type (0 fixed, 1 swappable)");
}

// ---- Labels written into image files -------------------------------------------------------------------

TEST_F(CatalogueLibrary, LabelsWrittenIntoFilesAreReadBackByExiftool)
{
    Fill();
    TkvScripter s;
    TCatalog& c = *Catalog;
    // A label with characters beyond Latin-1 shows that IPTC keywords go in UTF-8.
    TCatalogItemProp* lake = c.Keywords()->Add();
    // A fixed GUID that none of the labels from Fill uses.
    lake->SetGUID(QStringLiteral("{AAAA0000-0000-4000-8000-000000000004}"));
    lake->PropName = QStringLiteral("Jezioro Łańsk");
    c.StorePropToDatabase(lake, c.Keywords()->GUID(), false);
    // Image 2 now carries Anna, Sea and the new label, and the three are looked for one by one in
    // the file below.
    c.AddPropToItem(Items[1], lake, false, false);
    TImageItem* image = Own<TImageItem>(nullptr);
    // An image record for the same file, needed because WriteIPTCTagsToImage takes an image where
    // WriteItemToXMP takes a catalogue item.
    image->FileName = Items[1]->FileName;
    image->UpdateFileInfo(true);
    s.AddObject(QStringLiteral("Cat"), &c);
    s.AddObject(QStringLiteral("I2"), Items[1]);
    s.AddObject(QStringLiteral("Img2"), image);
    // The operation answers false whatever it wrote; the file tells.
    EXPECT_EQ(RunText(s, "Result := Cat.WriteItemToXMP(I2, True)"), Text(false).toStdString());
    const QString file = Items[1]->FileName;
    // Asks exiftool for one tag of the file: -s3 prints the bare value, -n leaves numbers
    // unconverted, and the charset option decodes IPTC text as UTF-8. An independent reader is
    // used so that a mistake shared by the program's own writer and reader cannot hide.
    const auto tag = [&](const char* name) {
        return brs::test::PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                                     QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                                     QLatin1Char('-') + QString::fromLatin1(name), file});
    };
    // The subject is a list that comes back as one text, so each label is searched for inside it
    // and its order does not matter.
    const QString subject = tag("XMP-dc:Subject");
    EXPECT_TRUE(subject.contains(QStringLiteral("Anna"))) << subject.toStdString();
    EXPECT_TRUE(subject.contains(QStringLiteral("Sea"))) << subject.toStdString();
    EXPECT_TRUE(subject.contains(QStringLiteral("Jezioro Łańsk"))) << subject.toStdString();
    EXPECT_EQ(tag("XMP-xmp:Rating"), QStringLiteral("3"));
    // IPTC takes the rating (as the urgency) and the program's marks, never the labels; the file's own UTF-8
    // keywords stay as they were.
    brs::test::RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                        QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"),
                                                        QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
                                                        QStringLiteral("-IPTC:Keywords=Jezioro Łańsk"), file});
    // Runs after exiftool put a keyword into the file, so that there is something this call could
    // damage. Its answer is false here too, which is why the tags are read afterwards.
    EXPECT_EQ(RunText(s, "Result := Cat.WriteIPTCTagsToImage(Img2)"), Text(false).toStdString());
    EXPECT_EQ(tag("IPTC:Urgency"), QStringLiteral("3"));
    // The value is not compared; it is enough that the mark is present.
    EXPECT_FALSE(tag("IPTC:OriginatingProgram").isEmpty());
    EXPECT_EQ(tag("IPTC:Keywords"), QStringLiteral("Jezioro Łańsk"));
    // The labels written earlier as XMP must survive the IPTC write into the same file.
    EXPECT_TRUE(tag("XMP-dc:Subject").contains(QStringLiteral("Anna")));
}

// ---- A script's own catalogue ---------------------------------------------------------------------------

TEST_F(CatalogueLibrary, AScriptsCatalogueReachesTheCatalogueOnlyWithTheSettingOn)
{
    {
        // The first half runs with the setting on. The inner block limits its scripter, so that it
        // is gone before the units are shut down and started again.
        Fill();
        TkvScripter s;
        // The script's catalogue is made with nil, without the program's module, and still sees
        // the stored data: 12 images, the GUID of the persons category, and 1 for 'anna', which
        // matches Anna whatever the case.
        EXPECT_EQ(RunText(s, "var C: TCatalog; C := TCatalog.Create(nil); try Result := IntToStr(C.TotalImages) + ' ' + "
                             "C.Entities.GUID + ' ' + IntToStr(Ord(C.IsExistingPropName(C.Entities.GUID, 'anna', nil))) finally C.Free end"),
                  ("12 " + catalog_guids::Entities + " 1").toStdString());
        // Everything that may hold the database is released first; the folder is deleted below and
        // has to be free by then.
        Catalog.reset();
        Objects.clear();
        Module.reset();
    }
    // The units are ended and started around the removal, so the second half begins with an empty
    // folder and no state from the first. TearDown still finds them running and ends them once
    // more.
    FinalizeCatalog();
    FinalizeDataModule();
    QDir(CatalogDir).removeRecursively();
    InitializeDataModule();
    InitializeCatalog();
    // Replaces the 1 written in SetUp, and does so before the second scripter and its scripts
    // exist.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
    TkvScripter s;
    // The inner try turns the exception into its message, and the outer one frees the catalogue in
    // either case. Creating the object succeeds; it is the first access to the data that is
    // refused.
    EXPECT_EQ(RunText(s, "var C: TCatalog; C := TCatalog.Create(nil); try try Result := C.TotalImages except "
                         "on E: Exception do Result := E.Message; end finally C.Free end"),
              "No catalogue is open.");
    // A statement that would create a table is tried as well, since writing must not open or
    // create a database either.
    EXPECT_EQ(RunText(s, "var C: TCatalog; C := TCatalog.Create(nil); try try C.DBExecuteSQL('create table t(a)'); "
                         "Result := 'ran' except on E: Exception do Result := E.Message; end finally C.Free end"),
              "No catalogue is open.");
    EXPECT_FALSE(QFileInfo::exists(CatalogueFile()));
    // The folder itself may exist, as the units can create it when they start, but nothing may be
    // in it.
    EXPECT_FALSE(QFileInfo::exists(CatalogDir) && !QDir(CatalogDir).isEmpty());
}

// ---- Lifetime ------------------------------------------------------------------------------------------

TEST_F(CatalogueLibrary, ObjectsKeptPastTheirCatalogueReadAsFreed)
{
    Fill();
    TkvScripter s;
    // All rows run on one scripter. The first three keep a label, a list and a stream of a freed
    // catalogue, and each must answer with the script error instead of reading released memory.
    const struct {
        const char* Script;
        const char* Expected;
    } cases[] = {
        {"var C: TCatalog; P: TCatalogItemProp; C := TCatalog.Create(nil); P := TCatalogItemProp.Create(C.Entities); "
         "P.PropName := 'Kept'; C.Free; Result := P.PropName",
         "error: The object was freed"},
        {"var C: TCatalog; L: TCatalogItems; C := TCatalog.Create(nil); L := C.CatalogItems; C.Free; Result := L.Count",
         "error: The object was freed"},
        {"var C: TCatalog; I: TCatalogItem; S: TMemoryStream; C := TCatalog.Create(nil); I := C.CatalogItems.Add; "
         "S := I.ThumbStream; C.Free; Result := S.Size",
         "error: The object was freed"},
        // A label the script made without a collection is the script's to free; one in a category is not.
        {"var P: TCatalogItemProp; P := TCatalogItemProp.Create(nil); P.Destroy; Result := 'destroyed'", "destroyed"},
        // A label made into a category belongs to it, past the run.
        {"var C: TCatalog; P: TCatalogItemProp; C := TCatalog.Create(nil); P := TCatalogItemProp.Create(C.Entities); "
         "P.PropName := 'Kept'; Result := C.Entities.PropList; C.Free",
         "Kept"},
        {"var R: TRatingObject; R := TRatingObject.Create(4, 'Four'); Result := R.GUID + ' ' + R.Caption + ' ' + IntToStr(R.PhotoCount)",
         "{4} Four -1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Script);
        EXPECT_EQ(RunText(s, QString::fromLatin1(k.Script)), k.Expected);
    }
    // The program's own objects cannot be destroyed by scripts.
    s.AddObject(QStringLiteral("Anna"), Anna);
    // A category belongs to the catalogue, and so does a label inside it. Both reach the script by
    // name, so neither is the script's to end.
    s.AddObject(QStringLiteral("Persons"), Catalog->Entities());
    EXPECT_EQ(RunText(s, "try Persons.Destroy; Result := 'destroyed' except on E: Exception do Result := E.Message; end"),
              "Destroy refused: the object is owned by the program");
    EXPECT_EQ(RunText(s, "try Anna.BeforeDestruction; Result := 'ran' except on E: Exception do Result := E.Message; end"),
              "BeforeDestruction refused: the object is owned by the program");
    // The category is read from C++ after both refusals to make sure that no label was lost on the
    // way to the error.
    EXPECT_EQ(Catalog->Entities()->PropList(), QStringLiteral("Anna,Ben"));
}

// A script that ends holding the cataloguing lock leaves it free; one that releases a lock it does not hold is
// refused.
TEST_F(CatalogueLibrary, ALockTheScriptLeavesIsReleasedWhenTheRunEnds)
{
    Fill();
    TkvScripter s;
    s.AddObject(QStringLiteral("Cat"), Catalog.get());
    // Taking the lock twice on one thread does not block, so it is re-entrant. The script releases
    // neither hold, so two have to be undone when the run ends.
    EXPECT_EQ(RunText(s, "Cat.LockAutoThread; Cat.LockAutoThread; Result := Cat.TotalImages"), "12");
    bool taken = false;
    // The attempt has to come from another thread: on this one a re-entrant lock could be taken
    // again even if the script's holds were still there.
    std::thread reader([&taken] {
        taken = AutoThreadLock().try_lock();
        // Released on the thread that took it, as a mutex requires, so that the scripts below can
        // lock again.
        if (taken) AutoThreadLock().unlock();
    });
    // After the join the plain bool can be read without a race.
    reader.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(RunText(s, "Cat.LockAutoThread; Cat.UnLockAutoThread; Result := 'paired'"), "paired");
    // The balanced pair just before leaves the count at zero, so this release has nothing to undo
    // and must be refused rather than reach the lock.
    EXPECT_EQ(RunText(s, "try Cat.UnLockAutoThread; Result := 'released' except on E: Exception do Result := E.Message; end"),
              "The cataloguing lock is not held by this script");
    // A lock held by the script can still be entered by what the script calls (AddCollection takes it too).
    TImageCollection* collection = Own<TImageCollection>(nullptr);
    // The picture is a real file that the catalogue does not know yet, which gives AddCollection
    // something to add.
    collection->Items()->Add()->FileName = Jpeg(QStringLiteral("added.jpg"));
    s.AddObject(QStringLiteral("Added"), collection);
    EXPECT_EQ(RunText(s, "Cat.LockAutoThread; Result := Cat.AddCollection(Added); Cat.UnLockAutoThread"), "True");
}

// ---- Threads -------------------------------------------------------------------------------------------

// A script's catalogue queries on this thread while two readers query through modules of their own.
TEST_F(CatalogueLibrary, ScriptQueriesBesideReaderThreads)
{
    Fill();
    // Read by the readers while this thread writes it, hence atomic. It is also what ends their
    // loops.
    std::atomic<bool> stop{false};
    std::atomic<int> readerErrors{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            // An exception that leaves a thread function ends the whole process. Catching it turns
            // it into a counted error that the test can report.
            try {
                // Each reader asks the catalogue for a module of its own, made on the reader's
                // thread, and does not share the one the fixture opened.
                TOwnedPtr<TKVDM> module(Catalog->NewThreadDataModule());
                TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
                while (!stop.load()) {
                    // Image 2 is stored before the readers start and nothing here deletes it, so a
                    // single miss counts as an error.
                    if (!module->FindItemByGUID(ItemGUID(2), item.get())) ++readerErrors;
                }
            } catch (...) {
                ++readerErrors;
            }
        });
    TkvScripter s;
    // Twenty rounds over 12 images add up to 240. L.Clear at the start of a round keeps the count
    // of one round out of the next, and the script frees its list and its catalogue itself.
    const std::string answer = RunText(s, "var C: TCatalog; L: TCatalogItems; N, K: Integer; C := TCatalog.Create(nil); "
                                          "L := TCatalogItems.Create(TCatalogItem, 'Items'); try for K := 1 to 20 do begin L.Clear; "
                                          "C.EnumAllItems(L, True); N := N + L.Count end; Result := N finally L.Free; C.Free end");
    stop = true;
    // The readers must be joined before the test returns, because they use the fixture's catalogue
    // and the two local atomics.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(answer, "240");
    // Checked on this thread after the joins, when the counter can no longer change.
    EXPECT_EQ(readerErrors.load(), 0);
}

// The fuzz target's catalogue seed runs to its end on a filled catalogue (the fuzz input swallows errors).
TEST_F(CatalogueLibrary, TheCatalogueFuzzSeedRunsToItsEnd)
{
    Fill();
    // The folder macro is a string literal and is joined to the file name at compile time.
    QFile seed(QStringLiteral(BRS_BINDING_SEEDS_DIR "/catalogue.psc"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    TkvScripter s;
    // The seed finds the filled catalogue under this one name; whatever else it needs, it has to
    // create itself.
    s.AddObject(QStringLiteral("Cat"), Catalog.get());
    const std::string result = RunText(s, QString::fromUtf8(seed.readAll()));
    EXPECT_EQ(result.rfind("error", 0), std::string::npos) << result;
    // The two searches look for traces that the seed leaves in its result. They show that it
    // really got as far as those steps, which the absence of an error alone would not prove.
    EXPECT_NE(result.find("refused unregistered"), std::string::npos) << result;
    EXPECT_NE(result.find(" freed freed"), std::string::npos) << result;
}

// ---- Members that change the catalogue -----------------------------------------------------------------

// Each script changes the catalogue through one or more members; the C++ side then reads what changed.
TEST_F(CatalogueLibrary, ChangesFromScriptsReachTheCatalogue)
{
    // One long sequence on one catalogue: later steps rely on what earlier ones left behind, and
    // the emptying and closing come last because nothing else would work after them. Insert new
    // steps with that in mind.
    Fill();
    TkvScripter s;
    TCatalog& c = *Catalog;
    // Copied as text, so it can be used for a lookup without going through the category object.
    const QString keywords = c.Keywords()->GUID();
    const auto image = [this](const QString& file) {
        TImageItem* i = Own<TImageItem>(nullptr);
        i->FileName = file;
        i->UpdateFileInfo(true);
        return i;
    };
    // The numbering follows Fill: Img1 and Img6 are image records for the files of images 1 and 6.
    TImageItem* img1 = image(Items[0]->FileName);
    TImageItem* img6 = image(Items[5]->FileName);
    TImageItem* fresh = image(Jpeg(QStringLiteral("fresh.jpg"), 90));
    TImageItem* card = Own<TImageItem>(nullptr);
    // Lets image 11 fill the record, so that Card stands for a picture on the swappable medium
    // when RequestMedium is tried.
    Items[10]->PushToImage(card, false);
    // DeleteProp frees the label it deletes: this one is not the test's to free.
    TCatalogItemProp* newLabel = NewObject<TCatalogItemProp>(nullptr);
    newLabel->SetGUID(QStringLiteral("{BBBB0000-0000-4000-8000-000000000001}"));
    TCatalogItem* found = Own<TCatalogItem>(nullptr);
    TCatalogItems* list = Own<TCatalogItems>();
    TStringList* lines = Own<TStringList>();
    TIPTCTags* tags = Own<TIPTCTags>();
    TXMP xmp(true);
    TCatalogMediums* media = Own<TCatalogMediums>();
    TImageModel* second = Own<TImageModel>(nullptr);
    second->ModelName = QStringLiteral("Second");
    TImageCollection* newCollection = Own<TImageCollection>(nullptr);
    newCollection->CollectionName = QStringLiteral("Rocks");
    TImageGallery* galleryCopy = Own<TImageGallery>(nullptr);
    // Registers the objects in one loop, each as a TPersistent pointer. I7 and I8 are left out on
    // purpose: a step below needs I8 to be unknown first.
    for (const auto& [name, object] : std::initializer_list<std::pair<const char*, TPersistent*>>{
             {"Cat", &c}, {"Anna", Anna}, {"Ben", Ben}, {"Sea", Sea}, {"I1", Items[0]}, {"I2", Items[1]},
             {"I3", Items[2]}, {"I4", Items[3]}, {"I5", Items[4]}, {"I6", Items[5]}, {"Img1", img1}, {"Img6", img6},
             {"Fresh", fresh}, {"Card", card}, {"NewLabel", newLabel}, {"Found", found}, {"L", list}, {"S", lines},
             {"Tags", tags}, {"X", &xmp}, {"Media", media}, {"Second", second}, {"Coll", Collection},
             {"Gallery", Gallery}, {"Model", Model}, {"NewColl", newCollection}, {"GalleryCopy", galleryCopy}})
        s.AddObject(QString::fromLatin1(name), object);
    s.AddObject(QStringLiteral("V2"), Versions[1]);
    const auto run = [&s](const QString& script) { return RunText(s, script); };

    // Labels and links.
    EXPECT_EQ(run("Result := Cat.AddPropToItem(I4, Sea, False, False)"), "1");
    // The C++ side asks the catalogue itself, so the script's answer of 1 is confirmed by the
    // stored link.
    EXPECT_TRUE(c.ItemHasProp(Items[3], Sea, true));
    EXPECT_EQ(run("Result := Cat.RemovePropFromItem(I4, Sea, False, False)"), "True");
    EXPECT_FALSE(c.ItemHasProp(Items[3], Sea, true));
    // Anna and Sea, the two labels that Fill gave to image 2.
    EXPECT_EQ(run("Cat.EnumDefinitionForItem(I2); Result := I2.Definition.Count"), "2");
    EXPECT_EQ(run("Result := Cat.CopyItemLabels(I2, I5)"), "True");
    // Image 5 had no label at first, so finding Sea on it shows that the copy took place.
    EXPECT_TRUE(c.ItemHasProp(Items[4], Sea, true));
    // L and the C++ variable list are the same object, so the number the script returns can be
    // compared with the list it has just filled.
    const std::string linked = run("Cat.EnumAllItems(L, True); Cat.StoreItemsToTempList(L); Cat.AddPropToItems(L, Ben); "
                                   "Result := Cat.CountPhotosForItems(L, Ben); Cat.RemoveItemsFromTempList(L)");
    EXPECT_EQ(linked, std::to_string(list->Count()));
    // Guards the comparison above, which would also hold if the list were empty and both numbers
    // were 0.
    EXPECT_GT(list->Count(), 1);
    // L is still filled, but the temporary list was emptied at the end of the previous script and
    // must be stored again. The result is 0 because Ben also goes from image 3, where Fill had put
    // him.
    EXPECT_EQ(run("Cat.StoreItemsToTempList(L); Cat.DeletePropFromItems(L, Ben); Cat.RemoveItemsFromTempList(L); "
                  "Result := Cat.CountPhotosForProp(Ben)"),
              "0");
    // The label is stored as 'Dune' and looked up as 'dune', so the check covers the store and the
    // search that ignores case.
    EXPECT_EQ(run("NewLabel.PropName := 'Dune'; Cat.StorePropToDatabase(NewLabel, Cat.Keywords.GUID, False); "
                  "Result := Cat.IsExistingPropName(Cat.Keywords.GUID, 'dune', nil)"),
              "True");
    EXPECT_EQ(run("Cat.StorePropsToDatabase(Cat.Keywords); Cat.ReadPropsFromDatabase(Cat.Keywords); Result := 'ran'"), "ran");
    // A lambda called on the spot, which keeps the helper list local. The count is taken before
    // the label is shared and compared again afterwards.
    const int shared = [&] {
        TOwnedPtr<TCatalogItemProps> props(NewObject<TCatalogItemProps>());
        c.EnumPropsForUser(c.CatUser(), props.get(), true);
        return props->Count();
    }();
    EXPECT_EQ(run("Cat.AddPropToUser(Cat.CatUser, Anna, Now + 1); Result := Cat.RemovePropFromUser(Cat.CatUser, Anna)"), "True");
    {
        TOwnedPtr<TCatalogItemProps> props(NewObject<TCatalogItemProps>());
        c.EnumPropsForUser(c.CatUser(), props.get(), true);
        // Adding and removing must cancel out. Comparing with the earlier count avoids assuming
        // how many labels the user has.
        EXPECT_EQ(props->Count(), shared);
    }
    // Removes the link by file key instead of by item: image 1 lies on the fixed disk, so its
    // medium values are 0, an empty name and 0.
    EXPECT_EQ(run("Cat.RemoveProp(I1.FileName, 0, '', 0, Anna); Result := Cat.ItemHasProp(I1, Anna, True)"), "False");
    // After DeleteProp the script name NewLabel refers to an object that no longer exists, so no
    // later step may use it.
    EXPECT_EQ(run("Cat.DeleteTimeLine; Cat.DeleteProp(NewLabel); Result := 'ran'"), "ran");
    EXPECT_FALSE(c.IsExistingPropName(keywords, QStringLiteral("Dune"), nullptr));

    // Automatic cataloguing and metadata.
    EXPECT_EQ(run("S.Clear; S.Add('Make'); Cat.AutoStoreTimeLineForItem(I6); Cat.AutoStoreExifForItem(I6, S); "
                  "Cat.AutoStoreIPTCForItem(I6, S); S.Clear; S.Add('.JPG'); Cat.AutoStoreExtensionsForItem(I6, S); Result := 'ran'"),
              "ran");
    // Each digit is one answer in the order of the calls, so "0100" means that only
    // ReadIPTCForItem says true.
    EXPECT_EQ(run("Result := IntToStr(Ord(Cat.WriteItemToIPTC(I6))) + IntToStr(Ord(Cat.ReadIPTCForItem(I6))) + "
                  "IntToStr(Ord(Cat.ReadXMPForItem(I6))) + IntToStr(Ord(Cat.WriteXMPForItem(I6)))"),
              "0100");
    // Only the absence of an error is checked here: the step shows that the calls accept these
    // objects, not what they answer.
    EXPECT_EQ(run("Result := IntToStr(Ord(Cat.EnumIPTCTagsForItem(I6, Tags))) + IntToStr(Ord(Cat.WriteIPTCTagsForItem(I6, Tags))) + "
                  "IntToStr(Ord(Cat.WriteXMPTagsForItem(I6, X))) + IntToStr(Ord(Cat.WriteXMPTagsToImage(Img6)))")
                  .rfind("error", 0),
              std::string::npos);
    // The text 'sun,moon' is split at the comma into labels. The second one is looked up, because
    // it exists only if the splitting worked.
    EXPECT_EQ(run("Cat.ReConstructFromKeywords(I6, '', 'sun,moon'); Result := Cat.IsExistingPropName(Cat.Keywords.GUID, 'moon', nil)"), "True");
    EXPECT_EQ(run("Result := IntToStr(Ord(Cat.ReConstructFromIPTC(Img6.FileName))) + IntToStr(Ord(Cat.ReConstructFromXMP(Img6.FileName))); "
                  "Cat.ReConstructFromIPTCKeywords(Img6.FileName, ''); Cat.ReConstructFromXMPKeywords(Img6.FileName, '')")
                  .rfind("error", 0),
              std::string::npos);

    // Image records and files.
    EXPECT_EQ(run("Cat.FindItemByGUID(I3.GUID, Found); Found.ImageName := 'Renamed'; Result := Cat.StoreItemToDataBase(Found, False)"), "True");
    {
        TOwnedPtr<TCatalogItem> again(NewObject<TCatalogItem>(nullptr));
        // Read into a new record, so the name comes from the database and not from Found, which
        // the script changed in memory.
        ASSERT_TRUE(c.FindItemByGUID(Items[2]->GUID(), again.get()));
        EXPECT_EQ(again->ImageName, QStringLiteral("Renamed"));
    }
    const QString moved = Path(QStringLiteral("img/moved.jpg"));
    // The catalogue's name for image 6 goes to moved.jpg and the next script takes it back. Both
    // keys use I6.FileName, which stays the original path throughout.
    EXPECT_EQ(run(QStringLiteral("Result := Cat.UpdateFileName(I6.FileName, 0, '', 0, '%1')").arg(moved)), "True");
    EXPECT_EQ(run(QStringLiteral("Result := Cat.RenameFileName('%1', 0, '', 0, I6.FileName)").arg(moved)), "True");
    EXPECT_EQ(c.FindRatingFor(Items[5]->Key()), 0);
    // Taken before the deletions, so that the checks below can speak of differences and do not
    // depend on what earlier steps added.
    const int total = c.TotalImages();
    EXPECT_EQ(run("Result := Cat.DeleteFileItem(I8.FileName, 0, '', 0, True)").rfind("error", 0), 0u);   // no I8 given
    // From here on I8 and I7 are known, and the call that has just failed for want of the name can
    // run.
    s.AddObject(QStringLiteral("I8"), Items[7]);
    s.AddObject(QStringLiteral("I7"), Items[6]);
    EXPECT_EQ(run("Result := Cat.DeleteFileItem(I8.FileName, 0, '', 0, True)").rfind("error", 0), std::string::npos);
    EXPECT_EQ(run("Result := Cat.DeleteFileName(I7.FileName, True)").rfind("error", 0), std::string::npos);
    EXPECT_EQ(run("Result := Cat.DeleteFolder('/nothing/here')"), Text(false).toStdString());
    // Two fewer: one for image 8 and one for image 7. The failed first attempt and the unknown
    // folder removed nothing.
    EXPECT_EQ(c.TotalImages(), total - 2);
    EXPECT_EQ(run("Cat.UpdateItemFromImageItem(Fresh, True); Result := Cat.FindFileQuick(Fresh.FileName, Found, False)"), "True");
    // Fresh was entered two lines up and leaves again here, which is why the total below is
    // unchanged. Later steps need it outside the catalogue to make it a version.
    EXPECT_EQ(run("Result := Cat.DeleteItem(Fresh, True)"), "True");
    EXPECT_EQ(c.TotalImages(), total - 2);

    // Versions.
    EXPECT_EQ(run("Result := Cat.CopyImageLabels(Img6, Fresh)"), "True");
    // Copying labels from one image to another also makes the second a version of the first, and
    // this line checks that side effect.
    EXPECT_TRUE(c.ImageIsVersion(fresh));
    EXPECT_EQ(run("Cat.FindVersionImage(Fresh, Found); Found.ImageName := 'Copy'; Cat.UpdateVersionFromItem(Found); "
                  "Result := Cat.UpdateVersionFromImage(Fresh, Fresh)")
                  .rfind("error", 0),
              std::string::npos);
    // Ends that relation, so the next step can make Fresh a version of a different image from a
    // clean start.
    EXPECT_EQ(run("Result := Cat.DeleteVersion(Fresh)"), "True");
    EXPECT_FALSE(c.ImageIsVersion(fresh));
    EXPECT_EQ(run("Result := Cat.AddVersionFile(I5.FileName, Fresh.FileName, 4)"), "False");
    // AddVersionFile answered False although the version was made, so its effect is what has to be
    // checked.
    EXPECT_TRUE(c.ImageIsVersion(fresh));
    // The mask comes back as it was passed: 4 is 1 shifted by 2, the position of the web display.
    EXPECT_EQ(run("Cat.FindVersionImage(Fresh, Found); Result := Found.PlaceHolders"), "4");
    EXPECT_EQ(run("Result := Cat.AddVersionItem(I5, Found)").rfind("error", 0), std::string::npos);
    // The typed text is queued before the script runs, because the script opens the dialog and
    // waits for its answer.
    Dialogs.Type(QStringLiteral("Print copy"));
    EXPECT_EQ(run("Result := Cat.AskVersionNameForImage(Fresh) and (Fresh.ImageName = 'Print copy')"), "True");
    EXPECT_EQ(run("Cat.FindVersionImage(V2, Found); Result := Cat.UpdateMainVersion(I1, Found)"), "True");
    // V2 has taken over as the main version, so the former main image, image 1, now counts as a
    // version.
    EXPECT_TRUE(c.ImageIsVersion(img1));

    // Media and ratings.
    EXPECT_EQ(run("Cat.EnumAllMedia(Media); Media.Items[0].AlternateName := 'Card A'; Cat.UpdateMedium(Media.Items[0]); "
                  "Result := Cat.AlternateNameForMedium(1, 'CARD', 77)"),
              "Card A");
    // Queued in advance like the typed name above. Cancelling must end the request with False
    // instead of asking again.
    Dialogs.Press(mbCancel);
    EXPECT_EQ(run("Result := Cat.RequestMedium(Card)"), "False");
    // Image 4 had rating 5 from Fill, so the 0 is the work of RemoveRating.
    EXPECT_EQ(run("Cat.RemoveRating(I4.FileName, 0, '', 0); Result := Cat.FindRatingFor(I4.FileName, 0, '', 0)"), "0");

    // Stored models, galleries and collections.
    EXPECT_EQ(run("Coll.CollectionName := 'Shore'; Cat.UpdateCollectionDetails(Coll); Result := 'ran'"), "ran");
    // The collection's own first image is made its hot item; the check is only that the call is
    // accepted.
    EXPECT_EQ(run("Result := Cat.StoreHotItemForCollection(Coll, Coll.Items.Items[0])").rfind("error", 0), std::string::npos);
    EXPECT_EQ(run("Cat.UpdateCollectionItem(Coll.Items.Items[1], Coll); Cat.AddItemToCollection(Img6, Coll, False); "
                  "Cat.RemoveItemFromCollection(Img6, Coll); Result := 'ran'"),
              "ran");
    // NewColl is stored and deleted within one script, so the gallery is left without it.
    // GalleryCopy gets the GUID first, because that is how the read knows which stored gallery to
    // fetch.
    EXPECT_EQ(run("Cat.StoreCollection(Gallery.GUID, '', NewColl, False, False); Cat.DeleteCollection(NewColl); "
                  "Cat.UpdateGalleryDetails(Model.GUID, Gallery); Cat.UpdateModelToDatabase(Model); "
                  "GalleryCopy.GUID := Gallery.GUID; Cat.ReadGalleryFromDatabase(GalleryCopy, True, phtNone); "
                  "Result := GalleryCopy.GalleryName").rfind("error", 0),
              std::string::npos);
    // The second model brings its own first gallery, as any new model does. The gallery is deleted
    // before the model that contains it.
    EXPECT_EQ(run("Cat.StoreModelToDatabase(Second); Cat.StoreGallery(Second.GUID, Second.Galleries.Items[0], False); "
                  "Cat.DeleteGallery(Second.Galleries.Items[0]); Cat.DeleteModelFromDatabase(Second); Result := 'ran'"),
              "ran");
    EXPECT_EQ(run("Result := Cat.RemoveImagesInCollection(Coll)").rfind("error", 0), std::string::npos);

    // The catalogue object and its database.
    EXPECT_EQ(run("var C: TCatalog; C := TCatalog.Create(nil); C.AfterConstruction; C.DoInitialize; C.BeforeDestruction; "
                  "C.Free; Result := 'ran'"),
              "ran");
    // The exported lines stay in S, and the next script feeds the same list to the import, so the
    // export doubles as its input.
    EXPECT_EQ(run("S.Clear; Cat.ExportToCSV(S); Result := S.Count > 0"), "True");
    const std::string imported = run("Cat.ImportFromCSV(S); Result := 'ran'");
    EXPECT_EQ(imported, "ran");
    // Four upkeep operations run in a row, and then the script and the C++ side must agree on the
    // number of images.
    EXPECT_EQ(run("Cat.CatalogAlterDatabase; Cat.ReorganizeCatalog; Cat.RenameThumbs; Cat.CompactAndRepairDatabase; "
                  "Result := Cat.TotalImages"),
              std::to_string(c.TotalImages()));
    // The file does not exist. Both 'loaded' and 'refused' are accepted; what must not happen is
    // an error that escapes the script's own handler.
    EXPECT_EQ(run("try Cat.Load('" + Path("missing.model") + "', False); Result := 'loaded' except Result := 'refused' end")
                  .rfind("error", 0),
              std::string::npos);
    EXPECT_EQ(run("Cat.ConvertFromFlatFile; Result := 'ran'").rfind("error", 0), std::string::npos);
    // Placed near the end because it removes the records that the steps above depend on.
    EXPECT_EQ(run("Cat.EmptyCatalog; Result := Cat.TotalImages"), "0");
    const QString other = Path(QStringLiteral("other/other.qvocat"));
    // The folder is made beforehand, so that the switch has to create just the database file.
    QDir().mkpath(Path(QStringLiteral("other")));
    EXPECT_EQ(run("Cat.CatalogDatabaseFileName('" + other + "'); Result := Cat.TotalImages"), "0");
    // Naming another file creates a new, empty catalogue there, which fits the 0 images that the
    // script has just read.
    EXPECT_TRUE(QFileInfo::exists(other));
    // After the close a query is an ordinary exception that the script can catch. It carries the
    // same message as when the setting is off.
    EXPECT_EQ(run("Cat.CloseCatalogDatabase; try Result := Cat.TotalImages except on E: Exception do Result := E.Message; end"),
              "No catalogue is open.");
}

// ---- The records' own members --------------------------------------------------------------------------

TEST_F(CatalogueLibrary, ItemLabelCategoryAndListMembersAnswerAsTheRecords)
{
    Fill();
    TkvScripter s;
    TCatalog& c = *Catalog;
    // Image 1, the subject of most rows. Later steps give it other file names and another medium,
    // so the rows that read its file come first.
    TCatalogItem* item = Items[0];
    TImageItem* image = Own<TImageItem>(nullptr);
    TImageCollection* collection = Own<TImageCollection>(nullptr);
    TCatalogItems* list = Own<TCatalogItems>();
    TStringList* names = Own<TStringList>();
    TCatalogMediums* media = Own<TCatalogMediums>();
    // Filled before the rows are built, because their expected values are taken from these same
    // lists.
    c.EnumAllItems(list, false);
    c.EnumAllMedia(media);
    for (const auto& [name, object] : std::initializer_list<std::pair<const char*, TPersistent*>>{
             {"Cat", &c}, {"I1", item}, {"I11", Items[10]}, {"Anna", Anna}, {"Persons", c.Entities()}, {"Img", image},
             {"Coll", collection}, {"L", list}, {"S", names}, {"Media", media}})
        s.AddObject(QString::fromLatin1(name), object);
    // The expected texts are evaluated while the array is built, before any script runs. A row
    // must therefore not change what a later row reads.
    const struct {
        const char* Script;
        QString Expected;
    } reads[] = {
        {"Result := I1.ExifFileName", item->ExifFileName()},
        {"Result := I1.XMPFileName", item->XMPFileName()},
        {"Result := I1.CanUpdateExif", Text(item->CanUpdateExif())},
        {"Result := I1.IsFileChanged", Text(item->IsFileChanged())},
        {"Result := I1.HasSmall", Text(item->HasSmall())},
        {"Result := I1.MediumLoaded", Text(item->MediumLoaded())},
        {"Result := I11.MediumLoaded", Text(Items[10]->MediumLoaded())},
        {"Result := I1.IsJpeg", Text(item->IsJpeg())},
        {"Result := I1.ThumbFileName", item->ThumbFileName()},
        {"Result := I1.SmallFileName", item->SmallFileName()},
        {"Result := I1.HotItem", Text(item->HotItem)},
        {"Result := Anna.IsAutoProp", Text(Anna->IsAutoProp())},
        {"Result := Persons.PropList", c.Entities()->PropList()},
        {"Result := Persons.FindPropByGUID(Anna.GUID, False).PropName", QStringLiteral("Anna")},
        {"Result := Persons.FindPropByGUID('{none}', True) = nil", QStringLiteral("True")},
        {"Result := Persons.Items[1].PropName", c.Entities()->Items(1)->PropName},
        {"Result := Persons.DefaultType", Text(int(c.Entities()->DefaultType))},
        {"Result := IntToStr(Ord(Persons.Changed)) + IntToStr(Ord(Persons.Visible))",
         Text(int(c.Entities()->Changed)) + Text(int(c.Entities()->Visible))},
        {"Result := Media.Items[0].MediumName", media->Items(0)->MediumName},
        {"Result := L.CountRating(3)", Text(list->CountRating(3))},
        {"Result := L.FindPlaceHolder(phtNone) = nil", Text(list->FindPlaceHolder(phtNone) == nullptr)},
        {"L.PopulateFileNames(S); Result := S.Count", Text(list->Count())},
    };
    for (const auto& k : reads) {
        SCOPED_TRACE(k.Script);
        // Image 1 stands for a fixed file and image 11 for a card, so MediumLoaded is compared for
        // both kinds of medium.
        EXPECT_EQ(RunText(s, QString::fromLatin1(k.Script)), k.Expected.toStdString());
    }
    // Writes and what they change.
    EXPECT_EQ(RunText(s, "Anna.PhotoCount := 7; Persons.DefaultType := citPlaces; Persons.Changed := True; I1.HotItem := 1; "
                         "Result := Anna.PhotoCount"),
              "7");
    // Read from C++ as well, since the script's own Result covers just the photo count.
    EXPECT_EQ(c.Entities()->DefaultType, citPlaces);
    EXPECT_TRUE(c.Entities()->Changed);
    EXPECT_EQ(item->HotItem, 1);
    // The type has eight values, 0 to 7, with citAuto the last, so 9 must be refused and not
    // stored.
    EXPECT_EQ(RunText(s, "Persons.DefaultType := 9").rfind("error", 0), 0u);   // beyond the type
    // Items out of range are the script's errors; nil written into one changes nothing.
    EXPECT_EQ(RunText(s, "Result := Persons.Items[99].PropName").rfind("error", 0), 0u);
    // The answer is left unread on purpose. What counts is that the category still lists both
    // labels, which the check two lines below shows.
    RunText(s, "Persons.Items[0] := nil");
    EXPECT_EQ(RunText(s, "Result := Cat.EnumPhotosRating(3, nil, False, False)").rfind("error", 0), 0u);
    EXPECT_EQ(c.Entities()->PropList(), QStringLiteral("Anna,Ben"));
    // The thumbnail: made as the C++ call makes one, then the file's bytes saved, loaded again, deleted.
    const QString made = Text(Items[2]->CreateThumb(nullptr));
    EXPECT_EQ(RunText(s, "Result := Cat.FindPropByGUID(Anna.GUID).PropName"), "Anna");
    s.AddObject(QStringLiteral("I2"), Items[1]);
    // CreateThumb is tried on image 2 and must answer as the C++ call did for image 3; the two are
    // pictures of the same size and kind.
    EXPECT_EQ(RunText(s, "Result := I2.CreateThumb(nil)"), made.toStdString());
    {
        QFile f(item->FileName);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file's own JPEG bytes serve as the thumbnail, which gives the save below real
        // picture data without depending on CreateThumb.
        item->ThumbStream = f.readAll();
    }
    // The first digit says that the file was written and the second that it is now found.
    EXPECT_EQ(RunText(s, "Result := IntToStr(Ord(I1.SaveThumbToFile(nil))) + IntToStr(Ord(I1.HasThumb))"), "11");
    EXPECT_TRUE(QFileInfo::exists(item->ThumbFileName()));
    EXPECT_EQ(RunText(s, "Result := I1.SaveThumbToFile(nil)"), "False");   // the file holds these bytes already
    // Loading again re-encodes the file's picture, as a twin of the item does.
    TOwnedPtr<TCatalogItem> twin(NewObject<TCatalogItem>(nullptr));
    // Sharing the GUID makes the twin refer to the same thumbnail file, so its answer can be
    // expected from image 1 too.
    twin->SetGUID(item->GUID());
    const QString loaded = Text(twin->LoadThumb());
    EXPECT_EQ(RunText(s, "Result := I1.LoadThumb"), loaded.toStdString());
    const QString small = Path(QStringLiteral("small.jpg"));
    // Measured after loading, because loading re-encodes the picture and the size may differ from
    // the bytes saved before.
    const int thumbSize = static_cast<int>(item->ThumbStream.size());
    EXPECT_EQ(RunText(s, QStringLiteral("Result := I1.SaveSmallToFile(I1.ThumbStream, '%1')").arg(small)), Text(thumbSize > 0).toStdString());
    // A missing file counts as size 0, so the line holds for an empty thumbnail too, when nothing
    // is written.
    EXPECT_EQ(QFileInfo(small).exists() ? QFileInfo(small).size() : 0, thumbSize);
    // M is freed before the size is read, so the answer 3 shows that the item took a copy of the
    // bytes and does not hold the script's stream.
    EXPECT_EQ(RunText(s, "var M: TMemoryStream; M := TMemoryStream.Create; M.Write('abc', 3); I1.ThumbStream := M; M.Free; "
                         "Result := I1.ThumbStream.Size"),
              "3");
    // Assigning nil empties the thumbnail (0), deleting its file succeeds (1), and afterwards none
    // is found (0), which gives "010".
    EXPECT_EQ(RunText(s, "I1.ThumbStream := nil; Result := IntToStr(I1.ThumbStream.Size) + IntToStr(Ord(I1.DeleteThumb)) + "
                         "IntToStr(Ord(I1.HasThumb))"),
              "010");
    // The item and the image record in both directions; the item list and a collection.
    EXPECT_EQ(RunText(s, "I1.PushToImage(Img, False); Result := Img.FileName"), item->FileName.toStdString());
    // The opposite direction: the image's new name goes back into the item. Image 1 is called
    // x.jpg from here on.
    EXPECT_EQ(RunText(s, "Img.FileName := 'x.jpg'; I1.PopFromImage(Img, False); Result := I1.FileName"), "x.jpg");
    // Image 11 comes from the card, so its medium name is the visible sign that the fields were
    // copied.
    EXPECT_EQ(RunText(s, "I1.Assign(I11); Result := I1.MediumName"), "CARD");
    // Img still holds x.jpg, a bare name without a folder, so this shows that the update runs
    // through for such a name as well.
    EXPECT_EQ(RunText(s, "I1.FileName := Img.FileName; I1.UpdateFileInfo; Result := 'ran'"), "ran");
    EXPECT_EQ(RunText(s, "L.PushToCollection(Coll); Result := Coll.Items.Count"), std::to_string(list->Count()));
    // Items pair up by position: the first image of the collection changes the first entry of the
    // list.
    EXPECT_EQ(RunText(s, "Coll.Items.Items[0].FileName := 'moved.jpg'; L.PopFromCollection(Coll); Result := L.Items[0].FileName"),
              "moved.jpg");
    // The list is source and target at once. Its length plus the number of entries rated 3 is the
    // right total only if matches are appended and the appended ones are not visited again. Both
    // numbers must be read before the script runs.
    const int before = list->Count() + list->CountRating(3);
    EXPECT_EQ(RunText(s, "L.EnumPhotosRating(3, L, False, True); Result := L.Count"), std::to_string(before));
    // Media written through Items copy into the list's medium.
    EXPECT_EQ(RunText(s, "Media.Items[0] := Media.Items[0]; Result := Media.Count"), std::to_string(media->Count()));

    // The members that read a folder, apply queued IPTC changes and add a version of an image record.
    TOwnedPtr<TCatalogItemProp> folderLabel(NewObject<TCatalogItemProp>(nullptr));
    // Owned by the test and not by a category, so folderLabel frees it. It is stored under the
    // keywords all the same, to give the folder's pictures a label to link to.
    folderLabel->SetGUID(QStringLiteral("{CCCC0000-0000-4000-8000-000000000001}"));
    folderLabel->PropName = QStringLiteral("Folder");
    c.StorePropToDatabase(folderLabel.get(), c.Keywords()->GUID(), false);
    s.AddObject(QStringLiteral("Folder"), folderLabel.get());
    // A separate folder with a single picture in it makes the expected count exactly 1.
    QDir().mkpath(Path(QStringLiteral("more")));
    TJpegGraphic jpeg;
    jpeg.NewImage(8, 6, ifTrueColor, nullptr, 72, 72);
    jpeg.SaveToFile(Path(QStringLiteral("more/m1.jpg")));
    // Cancelled is passed by reference and read afterwards. False means that the reading came to
    // its end.
    EXPECT_EQ(RunText(s, QStringLiteral("var Cancelled: Boolean; Cancelled := False; Cat.ReadFolderIntoProp('%1', Folder, "
                                        "Cancelled, False, False); Result := Cancelled")
                             .arg(Path(QStringLiteral("more")))),
              "False");
    EXPECT_EQ(c.CountPhotosForProp(folderLabel.get()), 1);
    // A constant cannot take the value written back, so the argument at position 2, counted from
    // 0, is refused.
    EXPECT_EQ(RunText(s, QStringLiteral("Cat.ReadFolderIntoProp('%1', Folder, False, False, False)").arg(Path(QStringLiteral("more")))),
              "error: Method expects argument 2 as variable reference");
    EXPECT_EQ(RunText(s, "Cat.SyncIPTC; Result := 'ran'"), "ran");
    TImageItem* main = Own<TImageItem>(nullptr);
    // The picture that the folder read has just catalogued, so the version below gets a main image
    // the catalogue knows.
    main->FileName = Path(QStringLiteral("more/m1.jpg"));
    TImageItem* copy = Own<TImageItem>(nullptr);
    copy->FileName = Jpeg(QStringLiteral("m1-copy.jpg"));
    copy->UpdateFileInfo(true);
    s.AddObject(QStringLiteral("Main"), main);
    s.AddObject(QStringLiteral("Copy"), copy);
    // phtEmail is at position 4, so the script's 1 shl phtEmail passes 16, the mask with that one
    // place holder.
    EXPECT_EQ(RunText(s, "Result := Cat.AddVersionForImage(Main, Copy, 1 shl phtEmail)").rfind("error", 0), std::string::npos);
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    ASSERT_TRUE(c.FindVersionImage(copy, version.get()));
    // Compared as bits, so a place holder set in addition to the e-mail one would be noticed too.
    EXPECT_EQ(version->PlaceHolders.Bits(), TCatalogVersionPlaceHolderTypes{phtEmail}.Bits());
}

}  // namespace
}  // namespace brs::script::test
