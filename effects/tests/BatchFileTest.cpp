// The batch processor as a model: its batch file against bytes assembled by hand, the collection set aside
// around saving and by Reset, and damaged files that change nothing.
#include "EffectTestSupport.h"

#include "model/tests/EffectObjectBytes.h"

#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_Model.h"
#include "foundation/objects/TextDefaults.h"

#include <QRandomGenerator>
#include <functional>

namespace brs::test {

namespace {

class BatchFile : public EffectTest {
protected:
    TOwnedPtr<TBatchEffectProcessor> NewBatch() { return TOwnedPtr<TBatchEffectProcessor>(NewObject<TBatchEffectProcessor>()); }
    // Adds records with these file names to the collection, and a sub-folder holding one more.
    static void AddImages(TImageCollection* Collection, const QStringList& Names)
    {
        for (const QString& name : Names) Collection->Items()->Add()->FileName = name;
    }
    static QStringList ImageNames(TImageCollection* Collection)
    {
        QStringList names;
        for (int i = 0; i < Collection->Images(); ++i) names << Collection->Items()->Items(i)->FileName;
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            names << QStringLiteral("[%1]").arg(Collection->SubFolders()->Items(i)->CollectionName);
        return names;
    }
    QString File(const char* Name) const { return Scratch.filePath(QLatin1String(Name)); }
};

// Two resize steps, an output folder and the version switch, images left out of the file.
void FillDesign(TBatchEffectProcessor& Batch)
{
    for (int i = 0; i < 2; ++i) {
        TEffectObject* step = Batch.Effects()->Add();
        step->SetEffect(efResize);
        step->ResizeSettings()->Width = 800;
        ResetEffect(step);
    }
    Batch.Collection()->SetGUID(QStringLiteral("C"));
    Batch.OutputFolder = QStringLiteral("/out");
    Batch.StoreResultsAsVersion = true;
}

// The stored form of an empty batch collection (a standalone object, State omCreated) under "Collection.".
void EmptyCollectionBytes(TBytes& b)
{
    b.Identity("Collection.", "C");
    b.Name("Collection.Items").Raw({vaCollection, vaNull});
    b.Name("Collection.FromExplorer").Raw({vaFalse});
    b.Name("Collection.FromCatalog").Raw({vaFalse});
    b.Name("Collection.FromGallery").Raw({vaTrue});
    b.Name("Collection.ViewStyle").Ident("vsIcon");
    b.Name("Collection.IsStatic").Raw({vaFalse});
    b.Name("Collection.LastSort").Ident("csFileName");
    b.Name("Collection.LastSortOrder").Ident("stAscending");
    b.Name("Collection.SubFolders.GalleryName").Raw({vaString, 1, 0});
    b.Name("Collection.SubFolders").Raw({vaCollection, vaNull});
    b.Name("Collection.UpToParentEntry").Raw({vaFalse});
    b.Name("Collection.Locked").Raw({vaFalse});
}

}  // namespace

TEST_F(BatchFile, ADesignWithoutImagesIsItsGoldenStreamAndReadsBack)
{
    const TFixedEffectDefaults fixed;
    auto batch = NewBatch();
    FillDesign(*batch);
    AddImages(batch->Collection(), {"/p/a.jpg", "/p/b.jpg"});
    const QByteArray expected = ModelStream("TBatchEffectProcessor", [](TBytes& b) {
        b.Name("Effects").Raw({vaCollection, vaList});
        ResizeEffectBytes(b);
        b.Raw({0, vaList});
        ResizeEffectBytes(b);
        b.Raw({0, 0});  // end of the second step, end of the list
        EmptyCollectionBytes(b);
        b.Name("OutputFolder").Str("/out");
        b.Name("StoreResultsAsVersion").Raw({vaTrue});
    });
    const QString file = File("design.vskbatch");
    batch->Save(file, false);
    EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));
    // The images in memory stay where they were.
    EXPECT_EQ(ImageNames(batch->Collection()), QStringList({"/p/a.jpg", "/p/b.jpg"}));
    EXPECT_EQ(batch->SpareCollection()->Images(), 0);

    // Opened and saved again: the same bytes; the compressed form reads alike.
    for (const bool compressed : {false, true}) {
        const QString from = compressed ? File("packed.vskbatch") : file;
        if (compressed) batch->Save(from, true);
        auto loaded = NewBatch();
        loaded->Load(from, compressed);
        ASSERT_EQ(loaded->Effects()->Count(), 2) << compressed;
        EXPECT_EQ(loaded->Effects()->Items(1)->ResizeSettings()->Width, 800);
        EXPECT_EQ(loaded->OutputFolder, QStringLiteral("/out"));
        EXPECT_TRUE(loaded->StoreResultsAsVersion);
        EXPECT_FALSE(loaded->SaveImages);
        EXPECT_EQ(loaded->Collection()->GUID(), QStringLiteral("C"));
        EXPECT_FALSE(loaded->Modified());
        for (int i = 0; i < 2; ++i) ResetEffect(loaded->Effects()->Items(i));
        const QString again = File("again.vskbatch");
        loaded->Save(again, false);
        EXPECT_EQ(Content(again).toHex(' '), expected.toHex(' ')) << compressed;
    }
}

TEST_F(BatchFile, ImagesAreSetAsideByResetAndComeBackUnlessTheFileHoldsImages)
{
    TOwnedPtr<TImageModel> owned(NewObject<TImageModel>());
    TImageModel* model = owned.get();
    model->SetName(QStringLiteral("Photos"));
    TCatalog* catalog = FakeCatalog();
    const QString without = File("without.vskbatch"), with = File("with.vskbatch");
    {
        auto writer = NewBatch();
        writer->Effects()->Add()->SetEffect(efGray);
        writer->Save(without, false);
        writer->SaveImages = true;
        AddImages(writer->Collection(), {"/f/x.jpg"});
        writer->Collection()->SubFolders()->Add()->CollectionName = QStringLiteral("fx");
        writer->Save(with, false);
    }

    auto batch = NewBatch();
    batch->SetModel(model);
    batch->SetCatalog(catalog);
    batch->Effects()->Add()->SetEffect(efNegative);
    AddImages(batch->Collection(), {"/p/a.jpg", "/p/b.jpg"});
    batch->Collection()->SubFolders()->Add()->CollectionName = QStringLiteral("sub");

    // New: the design goes, the images wait aside.
    batch->Reset();
    EXPECT_EQ(batch->Effects()->Count(), 0);
    EXPECT_EQ(ImageNames(batch->Collection()), QStringList());
    EXPECT_EQ(ImageNames(batch->SpareCollection()), QStringList({"/p/a.jpg", "/p/b.jpg", "[sub]"}));
    EXPECT_FALSE(batch->Modified());

    // A file without images brings them back.
    batch->Load(without, false);
    ASSERT_EQ(batch->Effects()->Count(), 1);
    EXPECT_EQ(batch->Effects()->Items(0)->Effect(), efGray);
    EXPECT_EQ(ImageNames(batch->Collection()), QStringList({"/p/a.jpg", "/p/b.jpg", "[sub]"}));
    EXPECT_EQ(batch->SpareCollection()->Images(), 0);
    EXPECT_EQ(batch->Model(), model);
    EXPECT_EQ(batch->Catalog(), catalog);
    EXPECT_EQ(batch->Processor()->Model, model);

    // A file with images replaces them and drops those set aside.
    batch->Reset();
    batch->Load(with, false);
    EXPECT_TRUE(batch->SaveImages);
    EXPECT_EQ(ImageNames(batch->Collection()), QStringList({"/f/x.jpg", "[fx]"}));
    EXPECT_EQ(batch->SpareCollection()->Images(), 0);
    EXPECT_EQ(batch->SpareCollection()->SubFolders()->Count(), 0);
    EXPECT_EQ(batch->Model(), model);
    EXPECT_EQ(batch->Catalog(), catalog);

    // A file naming a model: the current one, or another that is not followed; the model stays either way.
    for (const char* name : {"Photos", "Other"}) {
        const QByteArray named = ModelStream("TBatchEffectProcessor", [name](TBytes& b) { b.Name("Model").Ident(name); });
        Put(File("named.vskbatch"), named);
        batch->Load(File("named.vskbatch"), false);
        EXPECT_EQ(batch->Model(), model) << name;
        EXPECT_EQ(batch->Effects()->Count(), 0);
    }
}

// A stored efLoad or efImportXMP step names the file it reads: read as it was written, not as a save name.
TEST_F(BatchFile, AStoredFileNameIsReadAsWritten)
{
    for (const char* name : {"/p/a.NEF", "/p/a.xmp", "/p/a.png"}) {
        const QByteArray stream = ModelStream("TBatchEffectProcessor", [name](TBytes& b) {
            b.Name("Effects").Raw({vaCollection, vaList});
            b.Name("Effect").Ident("efLoad");
            b.Name("SaveSettings.OutputFormat").Str(".JPG");
            b.Name("SaveSettings.FileName").Str(name);
            b.Raw({0, 0});
        });
        Put(File("load.vskbatch"), stream);
        auto batch = NewBatch();
        batch->Load(File("load.vskbatch"), false);
        ASSERT_EQ(batch->Effects()->Count(), 1);
        EXPECT_EQ(batch->Effects()->Items(0)->SaveSettings()->FileName(), QLatin1String(name));
        EXPECT_EQ(batch->Effects()->Items(0)->SaveSettings()->OutputFormat, QStringLiteral(".JPG")) << name;
    }
}

TEST_F(BatchFile, ADamagedFileRaisesAndChangesNothing)
{
    const QString good = File("good.vskbatch");
    QByteArray bytes;
    {
        auto writer = NewBatch();
        FillDesign(*writer);
        writer->SaveImages = true;
        AddImages(writer->Collection(), {"/f/x.jpg", "/f/y.jpg"});
        writer->Save(good, false);
        bytes = Content(good);
    }
    const auto prepare = [this]() {
        auto batch = NewBatch();
        batch->Effects()->Add()->SetEffect(efNegative);
        batch->OutputFolder = QStringLiteral("/keep");
        AddImages(batch->Collection(), {"/p/a.jpg"});
        AddImages(batch->SpareCollection(), {"/p/aside.jpg"});
        return batch;
    };
    const auto unchanged = [](TBatchEffectProcessor& Batch, const std::string& Case) {
        ASSERT_EQ(Batch.Effects()->Count(), 1) << Case;
        EXPECT_EQ(Batch.Effects()->Items(0)->Effect(), efNegative) << Case;
        EXPECT_EQ(Batch.OutputFolder, QStringLiteral("/keep")) << Case;
        EXPECT_EQ(ImageNames(Batch.Collection()), QStringList{"/p/a.jpg"}) << Case;
        EXPECT_EQ(ImageNames(Batch.SpareCollection()), QStringList{"/p/aside.jpg"}) << Case;
    };
    struct Row {
        std::string Case;
        QByteArray Data;
    };
    std::vector<Row> rows = {
        {"truncated", bytes.left(bytes.size() / 2)},
        {"one byte short", bytes.left(bytes.size() - 1)},
        {"a JPEG", JpegBytes(8, 8)},
        {"another model", ModelStream("TEffectListModel", [](TBytes& b) { b.Name("Galleries").Raw({vaCollection, 0}); })},
        {"an unknown property", ModelStream("TBatchEffectProcessor", [](TBytes& b) { b.Name("Teleport").Raw({vaTrue}); })},
    };
    for (const Row& row : rows) {
        Put(File("bad.vskbatch"), row.Data);
        auto batch = prepare();
        EXPECT_THROW(batch->Load(File("bad.vskbatch"), false), Exception) << row.Case;
        unchanged(*batch, row.Case);
    }
    // A missing file reads nothing and changes nothing.
    {
        auto batch = prepare();
        batch->Load(File("missing.vskbatch"), false);
        unchanged(*batch, "missing");
    }
    // Bytes changed at random: either the whole file reads, or nothing changes.
    QRandomGenerator random(68);
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray fuzzed = bytes;
        for (int n = 0; n < 3; ++n) fuzzed[random.bounded(int(fuzzed.size()))] = char(random.bounded(256));
        Put(File("fuzzed.vskbatch"), fuzzed);
        auto batch = prepare();
        try {
            batch->Load(File("fuzzed.vskbatch"), false);
        } catch (const Exception& x) {
            ++failed;
            EXPECT_FALSE(x.Message().isEmpty());
            unchanged(*batch, "round " + std::to_string(round));
        }
    }
    EXPECT_GT(failed, 0);
}

// A text that new steps hold other than empty (a rename mask, an output format) is written when the user
// empties it, so that it reads back empty instead of as the default. Every such text of a step declares it.
TEST_F(BatchFile, AnEmptiedTextReadsBackEmpty)
{
    auto batch = NewBatch();
    TEffectObject* rename = batch->Effects()->Add();
    rename->SetEffect(efRename);
    rename->RenameSettings()->Mask.clear();
    TEffectObject* convert = batch->Effects()->Add();
    convert->SetEffect(efConvertFile);
    convert->SaveSettings()->OutputFormat.clear();
    const QString file = File("emptied.vskbatch");
    batch->Save(file, false);
    auto loaded = NewBatch();
    loaded->Load(file, false);
    ASSERT_EQ(loaded->Effects()->Count(), 2);
    EXPECT_EQ(loaded->Effects()->Items(0)->RenameSettings()->Mask, QString());
    EXPECT_EQ(loaded->Effects()->Items(1)->SaveSettings()->OutputFormat, QString());

    // Every text of a step and of the settings it holds, walked from a new step.
    QStringList undeclared;
    std::function<void(TPersistent&, const QString&)> walk = [&](TPersistent& Object, const QString& Path) {
        const TClassInfo& c = Object.ClassType();
        for (const TPropInfo* prop : c.Properties()) {
            const TTypeKind kind = prop->Kind();
            if (kind == tkClass && prop->GetObj) {
                if (TPersistent* inner = prop->GetObj(Object)) walk(*inner, Path + prop->Name + QLatin1Char('.'));
                continue;
            }
            // A GUID is each object's own, never a default; the profiles of colour settings are the installed
            // sRGB profile where the machine has one (an empty default elsewhere, so not declared).
            if ((kind != tkString && kind != tkLString && kind != tkWString) || !prop->GetStr || !prop->HasWrite() ||
                prop->Name == QLatin1String("GUID") || prop->Name.endsWith(QLatin1String("ICSFile")))
                continue;
            if (!prop->IsStored(Object) || prop->GetStr(Object).isEmpty()) continue;
            if (!IsTextDefaultDeclared(c, *prop)) undeclared << Path + prop->Name;
        }
    };
    TOwnedPtr<TEffectObject> fresh(NewObject<TEffectObject>(nullptr));
    walk(*fresh, QString());
    EXPECT_TRUE(undeclared.isEmpty()) << undeclared.join(QStringLiteral(", ")).toStdString();
}

}  // namespace brs::test
