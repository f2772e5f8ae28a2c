// The batch run on real files: a generated tree with metadata checked by exiftool, the effect lists that
// only copy, rename, end by saving or by loading, catalogue versions, the targets a run refuses, a save
// failing under a file size limit, Cancel with the progress sink, and the read ahead.
#include "EffectTestSupport.h"

#include "effects/uEffectProcessor_batch.h"
#include "effects/uEffectProcessor_readahead.h"
#include "testing/HandMadePng.h"
#include "transforms/tests/ICSTestProfiles.h"
#include "imaging/core/EnParallel.h"
#include "metadata/uXMP_schema.h"
#include "model/tests/MetaTestSupport.h"
#include "model/uImageSave.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_Thumbs.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"

#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <lcms2.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brs::test {

namespace {

// A progress sink that records what it is told and answers Cancel from a rule.
class TRecordingSink : public TProgressSink {
public:
    void SetProgressText(const QString& Value) override { Calls << QStringLiteral("text ") + QFileInfo(Value).fileName(); }
    bool Cancel() const override { return CancelWhen && CancelWhen(); }
    void SetMax(int Value) override { Calls << QStringLiteral("max %1").arg(Value); }
    void SetPos(int Value) override
    {
        Pos = Value;
        Calls << QStringLiteral("pos %1").arg(Value);
    }
    QStringList Calls;
    int Pos = 0;
    std::function<bool()> CancelWhen;
};

// The host a program gives a run over a sink, whose owner hears each image and step, and the run's start
// and end (a hook left empty is passed over).
class THookHost : public TSinkBatchHost {
public:
    explicit THookHost(TProgressSink* Sink = nullptr) : TSinkBatchHost(Sink) {}
    std::function<void()> Started, Ended;
    std::function<void(TImageItem&)> Image;
    std::function<void(TEffectObject&)> Step;
    void RunStarted() override
    {
        if (Started) Started();
    }
    void ImageStarted(TImageItem& Source) override
    {
        if (Image) Image(Source);
    }
    void StepStarted(TEffectObject& Effect) override
    {
        if (Step) Step(Effect);
    }
    void RunEnded() override
    {
        if (Ended) Ended();
    }
};

class BatchRun : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        InitializeXMPUnit(FXmpData.path(), FXmpInstalled.path());
        In = Scratch.filePath(QStringLiteral("in"));
        Out = Scratch.filePath(QStringLiteral("out"));
        QDir().mkpath(In);
    }
    void TearDown() override
    {
        FinalizeXMPUnit();
        EffectTest::TearDown();
    }
    TOwnedPtr<TBatchEffectProcessor> NewBatch(std::initializer_list<TEffect> Kinds, const QString& Output = {})
    {
        TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
        for (TEffect kind : Kinds) batch->Effects()->Add()->SetEffect(kind);
        batch->OutputFolder = Output;
        return batch;
    }
    static TImageItem* Add(TImageCollection* Collection, const QString& FileName)
    {
        TImageItem* item = Collection->Items()->Add();
        item->FileName = FileName;
        return item;
    }
    QString InFile(const QString& Name) const { return In + QLatin1Char('/') + Name; }
    QString OutFile(const QString& Name) const { return Out + QLatin1Char('/') + Name; }
    // A JPEG of w x h whose pixels differ (so that a negative shows).
    static QString Jpeg(const QString& Path, int w = 24, int h = 16) { return Put(Path, JpegBytes(w, h)); }
    // The detail of an efIPTC step: the XMP city "Ghent".
    static void SetCityDetail(TEffectObject* Step)
    {
        Step->Properties()->XMP()->SetList(
            {"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
             "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">",
             "<photoshop:City>Ghent</photoshop:City>", "</rdf:Description>", "</rdf:RDF>", "</x:xmpmeta>"});
    }
    // The reader's message for a file that does not load.
    static QString LoadMessageOf(const QString& File)
    {
        TOwnedPtr<TImageItem> probe(NewObject<TImageItem>(nullptr));
        probe->FileName = File;
        probe->Load(0, 0);
        return probe->LoadMessage();
    }
    QString In, Out;

private:
    QTemporaryDir FXmpData, FXmpInstalled;
};

// An sRGB profile written by the colour engine.
QString WriteProfile(const QString& Path)
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSaveProfileToFile(p, QFile::encodeName(Path).constData());
    cmsCloseProfile(p);
    return Path;
}

// ImageMagick's view of a file: turned upright by its EXIF orientation, then the operations given, as a
// picture. The test fails when ImageMagick is missing.
std::unique_ptr<TDibGraphic> UprightByImageMagick(const QString& File, const QStringList& Operations = {})
{
    const QString convert = testing::Tool("convert");
    EXPECT_FALSE(convert.isEmpty()) << "ImageMagick is not installed";
    if (convert.isEmpty()) return nullptr;
    const testing::TToolResult r =
        testing::RunTool(convert, QStringList{File, "-auto-orient"} + Operations + QStringList{"-depth", "8", "ppm:-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return PpmPicture(r.Out);
}

// The JPEG file shows the picture: its size, its pixels within what the compression changes.
::testing::AssertionResult ShowsPicture(const QString& File, const TDibGraphic& Expected)
{
    const auto written = DecodedJpeg(ReadBytes(File));
    if (written->Width() != Expected.Width() || written->Height() != Expected.Height())
        return ::testing::AssertionFailure() << "size " << written->Width() << "x" << written->Height() << " vs "
                                             << Expected.Width() << "x" << Expected.Height();
    if (const double d = MeanDifference(*written, Expected); d >= 3.0)
        return ::testing::AssertionFailure() << "mean difference " << d;
    return ::testing::AssertionSuccess();
}

// Lines of a run (error lines, results) with its output folder written OUT, so that runs into other folders compare.
QStringList WithOutFolderNamed(QStringList Lines, const QString& Out)
{
    for (QString& line : Lines) line.replace(Out, QStringLiteral("OUT"));
    return Lines;
}

// After a run every record of the collection is still there, its picture freed.
void ExpectEveryPictureFreed(TBatchEffectProcessor& Batch, int Count)
{
    for (int i = 0; i < Batch.Collection()->Images(); ++i)
        EXPECT_TRUE(Batch.Collection()->Items()->Items(i)->Graphic()->IsEmpty()) << i;
    EXPECT_EQ(Batch.Collection()->Images(), Count);
}

}  // namespace

// ---- A generated tree ----------------------------------------------------------------------------------

TEST_F(BatchRun, ATreeIsWrittenBelowTheOutputFolderWithItsMetadataAndOneErrorLine)
{
    const QString profile = WriteProfile(Scratch.filePath(QStringLiteral("srgb.icc")));
    const QString camera = Jpeg(InFile("a.jpg"), 32, 20);
    SetTags(camera, {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:06", "-GPSLatitude=51.05", "-GPSLatitudeRef=N",
                     "-IPTC:City=Bruges", "-XMP-dc:Title=Harbour", "-Orientation=6", "-ICC_Profile<=" + profile});
    {
        std::unique_ptr<TDibGraphic> png = NewDibGraphic(InFile("b.png"));
        png->Assign(FormatPicture(ifTrueColor, 12, 8).get());
        png->SaveToFile(InFile("b.png"));
        std::unique_ptr<TDibGraphic> tif = NewDibGraphic(InFile("c.tif"));
        tif->Assign(FormatPicture(ifTrueColor, 12, 8).get());
        tif->SaveToFile(InFile("c.tif"));
    }
    Put(InFile("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no JPEG"));
    Jpeg(InFile("s1/d.jpg"));
    Jpeg(InFile("s2/e.jpg"));
    Jpeg(InFile("hol/f.jpg"));
    const auto sources = Tree(In);

    auto batch = NewBatch({efNegative, efIPTC}, Out);
    SetCityDetail(batch->Effects()->Items(1));
    TImageCollection* top = batch->Collection();
    for (const char* name : {"a.jpg", "bad.jpg", "b.png", "c.tif"}) Add(top, InFile(name));
    Add(top->SubFolders()->Add(), InFile("s1/d.jpg"));
    Add(top->SubFolders()->Add(), InFile("s2/e.jpg"))->SetImageName(QStringLiteral("e"));
    TImageCollection* named = top->SubFolders()->Add();
    named->CollectionName = QStringLiteral("Holiday: 2020");
    Add(named, InFile("hol/f.jpg"));

    QStringList events;
    THookHost host;
    host.Started = [&] { events << "before"; };
    host.Ended = [&] { events << "after"; };
    host.Image = [&](TImageItem& s) { events << QFileInfo(s.FileName).fileName(); };
    host.Step = [&](TEffectObject& s) { events << EffectIdentifier(s.Effect()); };
    batch->SetHost(&host);
    TStringList results;
    EXPECT_EQ(batch->Apply(&results, true), TBatchOutcome::Finished);

    ASSERT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
    EXPECT_EQ(batch->ErrorLog()->Get(0), InFile("bad.jpg") + ": " + LoadMessageOf(InFile("bad.jpg")) + " (0)");
    EXPECT_EQ(events.mid(0, 5), QStringList({"before", "a.jpg", "efNegative", "efIPTC", "bad.jpg"}));
    EXPECT_EQ(events.mid(5, 3), QStringList({"b.png", "efNegative", "efIPTC"}));
    EXPECT_EQ(events.last(), QStringLiteral("after"));
    EXPECT_EQ(events.count(QStringLiteral("efNegative")), 6);

    // Every other result (the PNG with its XMP side file), nothing else (no temporary file); the sources as
    // they were.
    EXPECT_EQ(Names(Tree(Out)), QStringLiteral("Holiday__2020/f.jpg SubFolder1/d.jpg SubFolder2/e.jpg a.jpg b.png b.xmp c.tif"));
    EXPECT_EQ(results.List(), QStringList({OutFile("a.jpg"), OutFile("b.png"), OutFile("c.tif"), OutFile("SubFolder1/d.jpg"),
                                           OutFile("SubFolder2/e.jpg"), OutFile("Holiday__2020/f.jpg")}));
    EXPECT_EQ(Tree(In), sources);
    EXPECT_EQ(top->Images(), 4);
    EXPECT_EQ(top->Items()->Items(0)->FileName, InFile("a.jpg"));
    EXPECT_TRUE(top->Items()->Items(0)->Graphic()->IsEmpty());

    // The pixels went through the effect; the metadata the save settings keep came along; the pending
    // properties reached the result only.
    // The portrait photo was worked on upright and is written so.
    const auto result = DecodedJpeg(ReadBytes(OutFile("a.jpg")));
    const auto source = UprightByImageMagick(camera);
    ASSERT_TRUE(result && source);
    EXPECT_EQ(result->Width(), 20);
    EXPECT_GT(MeanDifference(*result, *source), 60.0);
    const QJsonObject tags = ExiftoolJson(OutFile("a.jpg"));
    EXPECT_EQ(tags.value("IFD0:Model").toString(), QStringLiteral("Cam"));
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), QStringLiteral("2020:01:02 03:04:06"));
    EXPECT_TRUE(tags.contains("GPS:GPSLatitude"));
    EXPECT_EQ(tags.value("IFD0:Orientation").toString(), QStringLiteral("Horizontal (normal)"));
    EXPECT_EQ(tags.value("IPTC:City").toString(), QStringLiteral("Ghent"));
    EXPECT_EQ(tags.value("XMP-photoshop:City").toString(), QStringLiteral("Ghent"));
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Harbour"));
    EXPECT_TRUE(tags.contains("ICC-header:ProfileVersion")) << "no ICC profile";
    EXPECT_EQ(TagOf(camera, "XMP-photoshop:City"), QString());
    EXPECT_EQ(TagOf(OutFile("SubFolder1/d.jpg"), "XMP-photoshop:City"), QStringLiteral("Ghent"));
}

TEST_F(BatchRun, PendingMetadataStepsReachTheResultNeverTheSource)
{
    struct Row {
        TEffect Kind;
        const char* Tag;        // checked on both files
        const char* Source;     // its value on the source (and before)
        const char* Result;     // its value on the result
    };
    const Row rows[] = {
        {efRemoveExif, "Model", "Cam", ""},
        {efRedate, "DateTimeOriginal", "2020:01:02 03:04:06", "2020:01:02 05:04:06"},
        {efUpdateExifThumb, "ThumbnailLength", "", "*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(EffectIdentifier(row.Kind).toStdString());
        QDir(Out).removeRecursively();
        const QString file = Jpeg(InFile("m.jpg"), 40, 30);
        SetTags(file, {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:06", "-ThumbnailImage="});
        const QByteArray before = ReadBytes(file);
        auto batch = NewBatch({efNegative, row.Kind}, Out);
        TRedateSettings* redate = batch->Effects()->Items(1)->RedateSettings();
        redate->ExifShiftHours = 2;
        redate->ChangeFileDate = false;
        Add(batch->Collection(), file);
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(TagOf(file, row.Tag), QLatin1String(row.Source));
        const QString written = TagOf(OutFile("m.jpg"), row.Tag);
        if (QLatin1String(row.Result) == QLatin1String("*"))
            EXPECT_FALSE(written.isEmpty());
        else
            EXPECT_EQ(written, QLatin1String(row.Result));
    }
}

// ---- Lists that only copy, rename, end by saving or by loading -----------------------------------------

TEST_F(BatchRun, AListWithoutPixelStepsCopiesOrRenamesWithoutDecoding)
{
    // The files are no pictures at all: a decode would fail and log a line.
    const QByteArray one("not decoded 1"), two("not decoded 2");
    for (const bool output : {true, false}) {
        for (const bool rename : {true, false}) {
            SCOPED_TRACE(std::string(output ? "output folder" : "in place") + (rename ? ", renamed" : ", empty list"));
            QDir(In).removeRecursively();
            QDir(Out).removeRecursively();
            Put(InFile("x1.jpg"), one);
            Put(InFile("x2.jpg"), two);
            auto batch = NewBatch({}, output ? Out : QString());
            if (rename) {
                TEffectObject* step = batch->Effects()->Add();
                step->SetEffect(efRename);
                step->RenameSettings()->Mask = QStringLiteral("r_%FileName");
            }
            TImageItem* a = Add(batch->Collection(), InFile("x1.jpg"));
            a->SetImageName(QStringLiteral("x1.jpg"));
            TImageItem* b = Add(batch->Collection(), InFile("x2.jpg"));
            b->SetImageName(QStringLiteral("Second"));
            TStringList results;
            batch->Apply(&results, true);
            EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
            const QString n1 = rename ? "r_x1.jpg" : "x1.jpg", n2 = rename ? "r_x2.jpg" : "x2.jpg";
            if (output) {
                EXPECT_EQ(Tree(Out), (std::map<QString, QByteArray>{{n1, one}, {n2, two}}));
                EXPECT_EQ(Tree(In), (std::map<QString, QByteArray>{{"x1.jpg", one}, {"x2.jpg", two}}));
                EXPECT_EQ(a->FileName, InFile("x1.jpg"));
                EXPECT_EQ(results.List(), QStringList({OutFile(n1), OutFile(n2)}));
            } else {
                EXPECT_EQ(Tree(In), (std::map<QString, QByteArray>{{n1, one}, {n2, two}}));
                // The records follow; a name of its own stays.
                EXPECT_EQ(a->FileName, InFile(n1));
                EXPECT_EQ(a->GetImageName(), n1);
                EXPECT_EQ(b->FileName, InFile(n2));
                EXPECT_EQ(b->GetImageName(), QStringLiteral("Second"));
                EXPECT_EQ(results.List(), QStringList({InFile(n1), InFile(n2)}));
            }
            EXPECT_TRUE(a->Graphic()->IsEmpty());
        }
    }
}

// A batch file from elsewhere whose rename mask holds a code block: its code runs only once the user said
// yes for that file, which is then remembered; a batch composed here runs without a question.
TEST_F(BatchRun, CodeABatchFileCarriesRunsOnlyAfterTheUserAgreed)
{
    DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("TrustedBatchFiles"));
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    const QByteArray bytes("not decoded");
    const auto composed = [&] {
        auto batch = NewBatch({}, Out);
        TEffectObject* step = batch->Effects()->Add();
        step->SetEffect(efRename);
        step->RenameSettings()->Mask = QStringLiteral("%code result := 'ran'; %/code_%FileName");
        return batch;
    };
    const QString file = Scratch.filePath(QStringLiteral("hostile.batch"));
    composed()->Save(file, false);
    TBatchOutcome outcome = TBatchOutcome::NotStarted;
    const auto run = [&](TBatchEffectProcessor& batch) {
        QDir(Out).removeRecursively();
        Put(InFile("x1.jpg"), bytes);
        batch.Collection()->Items()->Clear();
        Add(batch.Collection(), InFile("x1.jpg"));
        TStringList results;
        outcome = batch.Apply(&results, true);
        return Names(Tree(Out));
    };

    auto loaded = NewBatch({});
    loaded->Load(file, false);
    ASSERT_TRUE(loaded->CarriedScript().has_value());
    dialogs.Press(mbNo);
    EXPECT_EQ(run(*loaded), QString());
    EXPECT_EQ(outcome, TBatchOutcome::Canceled);
    ASSERT_EQ(dialogs.Requests.size(), 1U);
    const QString question = dialogs.Requests[0].Message;
    EXPECT_TRUE(question.startsWith(QStringLiteral("This batch file contains script code. Run it?"))) << question.toStdString();
    EXPECT_TRUE(question.contains(file));
    EXPECT_TRUE(question.contains(QStringLiteral("result := 'ran';"))) << question.toStdString();

    dialogs.Press(mbYes);
    EXPECT_EQ(run(*loaded), QStringLiteral("ran_x1.jpg"));
    EXPECT_EQ(dialogs.Requests.size(), 2U);
    // The same file loaded again runs without asking; the batch composed here never asks.
    auto again = NewBatch({});
    again->Load(file, false);
    EXPECT_EQ(run(*again), QStringLiteral("ran_x1.jpg"));
    EXPECT_EQ(run(*composed()), QStringLiteral("ran_x1.jpg"));
    EXPECT_EQ(dialogs.Requests.size(), 2U);
    // Reset leaves nothing to ask about.
    again->Reset();
    EXPECT_FALSE(again->CarriedScript().has_value());
    DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("TrustedBatchFiles"));
}

TEST_F(BatchRun, AListEndingBySavingWritesOnceAndItsPendingStepsReachThatFile)
{
    const QString file = Jpeg(InFile("a.jpg"));
    auto batch = NewBatch({efNegative, efIPTC, efSave}, Out);
    SetCityDetail(batch->Effects()->Items(1));
    batch->Effects()->Items(2)->RenameSettings()->Mask = QStringLiteral("%FileName_s");
    Add(batch->Collection(), file);
    TStringList results;
    batch->Apply(&results, true);
    EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
    EXPECT_EQ(Names(Tree(Out)), QStringLiteral("a_s.JPG"));
    EXPECT_EQ(results.List(), QStringList{OutFile("a_s.JPG")});
    EXPECT_EQ(TagOf(OutFile("a_s.JPG"), "XMP-photoshop:City"), QStringLiteral("Ghent"));
    EXPECT_EQ(TagOf(file, "XMP-photoshop:City"), QString());

    // Ending by loading writes nothing.
    QDir(Out).removeRecursively();
    auto loading = NewBatch({efNegative, efLoad}, Out);
    Add(loading->Collection(), file);
    loading->Apply(&results, true);
    EXPECT_EQ(loading->ErrorLog()->Count(), 0) << loading->ErrorLog()->Text().toStdString();
    EXPECT_EQ(Names(Tree(Out)), QString());
}

TEST_F(BatchRun, ResultsBecomeVersionsExceptOneWrittenOverItsSource)
{
    QStringList calls;
    EffectCatalogCalls().AddVersionFile = [&](TCatalog* C, const QString& Source, const QString& Version, bool Flag) {
        EXPECT_EQ(C, FakeCatalog());
        calls << QStringLiteral("file %1 %2 %3").arg(QFileInfo(Source).fileName(), QDir(Scratch.path()).relativeFilePath(Version)).arg(Flag);
    };
    EffectCatalogCalls().AddVersionForImage = [&](TCatalog*, TImageItem* Source, TImageItem* Result, bool Flag) {
        calls << QStringLiteral("image %1 %2 %3")
                     .arg(QFileInfo(Source->FileName).fileName(), QDir(Scratch.path()).relativeFilePath(Result->FileName))
                     .arg(Flag);
    };
    struct Row {
        std::vector<TEffect> Kinds;
        bool Output;
        QStringList Calls;
    };
    const Row rows[] = {
        {{efNegative}, true, {"file a.jpg out/a.jpg 1", "file b.jpg out/b.jpg 1"}},
        {{efNegative}, false, {}},
        {{}, true, {"image a.jpg out/a.jpg 1", "image b.jpg out/b.jpg 1"}},
    };
    for (const Row& row : rows) {
        calls.clear();
        QDir(Out).removeRecursively();
        Jpeg(InFile("a.jpg"));
        Jpeg(InFile("b.jpg"));
        auto batch = NewBatch({}, row.Output ? Out : QString());
        for (TEffect kind : row.Kinds) batch->Effects()->Add()->SetEffect(kind);
        batch->StoreResultsAsVersion = true;
        batch->SetCatalog(FakeCatalog());
        Add(batch->Collection(), InFile("a.jpg"));
        Add(batch->Collection(), InFile("b.jpg"));
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0);
        EXPECT_EQ(calls, row.Calls);
    }
}

// ---- Targets a run refuses ------------------------------------------------------------------------------

TEST_F(BatchRun, ASiblingFolderIsNotInPlaceAndNoResultReplacesAnotherImage)
{
    const QString sibling = Scratch.filePath(QStringLiteral("out2/a.jpg"));
    Jpeg(sibling);
    const QByteArray siblingBytes = ReadBytes(sibling);
    auto batch = NewBatch({efNegative}, Out);
    EXPECT_FALSE(batch->IsInPlace(Add(batch->Collection(), sibling)));
    EXPECT_TRUE(batch->IsInPlace(batch->Collection()->Items()->Items(0)) == false);
    batch->Apply(nullptr, true);
    EXPECT_EQ(batch->ErrorLog()->Count(), 0);
    EXPECT_EQ(ReadBytes(sibling), siblingBytes);
    EXPECT_TRUE(QFileInfo::exists(OutFile("a.jpg")));
    {
        // A file below the output folder is not in place (its result goes directly into the folder); one
        // directly in it is.
        TOwnedPtr<TImageItem> inside(RecordFor(OutFile("deep/a.jpg")));
        EXPECT_FALSE(batch->IsInPlace(inside.get()));
        EXPECT_TRUE(NewBatch({})->IsInPlace(inside.get()));
        TOwnedPtr<TImageItem> direct(RecordFor(OutFile("a.jpg")));
        EXPECT_TRUE(batch->IsInPlace(direct.get()));
    }

    // Two sources of one name into one folder, and a result that would be another image's file.
    QDir(Out).removeRecursively();
    Jpeg(InFile("p1/a.jpg"), 20, 10);
    Jpeg(InFile("p2/a.jpg"), 30, 10);
    Jpeg(OutFile("b.jpg"), 8, 8);
    Jpeg(InFile("b.jpg"), 12, 8);
    const QByteArray other = ReadBytes(OutFile("b.jpg"));
    auto twice = NewBatch({efNegative}, Out);
    Add(twice->Collection(), InFile("p1/a.jpg"));
    Add(twice->Collection(), InFile("p2/a.jpg"));
    Add(twice->Collection(), OutFile("b.jpg"));
    Add(twice->Collection(), InFile("b.jpg"));
    twice->Apply(nullptr, true);
    ASSERT_EQ(twice->ErrorLog()->Count(), 2) << twice->ErrorLog()->Text().toStdString();
    const QString first = twice->ErrorLog()->Get(0), second = twice->ErrorLog()->Get(1);
    EXPECT_TRUE(first.startsWith(InFile("p2/a.jpg") + ": ")) << first.toStdString();
    EXPECT_TRUE(first.contains(OutFile("a.jpg")) && first.contains(InFile("p1/a.jpg"))) << first.toStdString();
    EXPECT_TRUE(second.startsWith(InFile("b.jpg") + ": ")) << second.toStdString();
    EXPECT_TRUE(second.contains(OutFile("b.jpg"))) << second.toStdString();
    EXPECT_EQ(JpegSize(ReadBytes(OutFile("a.jpg"))), QSize(20, 10));
    // The image in the output folder is its own result (in place); the other b.jpg did not replace it.
    EXPECT_EQ(JpegSize(ReadBytes(OutFile("b.jpg"))), QSize(8, 8));
    EXPECT_NE(ReadBytes(OutFile("b.jpg")), other);
}

TEST_F(BatchRun, ASaveStepInTheListWritesOverNoOtherImageNorAnotherImagesResult)
{
    // In place, a save step whose name is another source's file or the file an earlier image's step wrote.
    Jpeg(InFile("a.JPG"), 20, 10);
    Jpeg(InFile("b.JPG"), 30, 10);
    Jpeg(InFile("c.JPG"), 40, 10);
    const QByteArray bBytes = ReadBytes(InFile("b.JPG"));
    struct TCase {
        const char* Mask;
        const char* Refused;  // the source whose step is refused
        const char* Kept;     // the file that must keep its first bytes
    };
    for (const TCase c : {TCase{"b", "a.JPG", "b.JPG"}, TCase{"shared", "b.JPG", "shared.JPG"}}) {
        SCOPED_TRACE(c.Mask);
        QFile::remove(InFile("shared.JPG"));
        auto batch = NewBatch({efNegative, efSave});
        batch->Effects()->Items(1)->RenameSettings()->Mask = QString::fromLatin1(c.Mask);
        for (const char* name : {"a.JPG", "b.JPG", "c.JPG"}) Add(batch->Collection(), InFile(name));
        batch->Apply(nullptr, true);
        const QStringList lines = batch->ErrorLog()->List();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(InFile(c.Refused) + ": ")) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(InFile(c.Kept))) << lines.first().toStdString();
        if (QString::fromLatin1(c.Kept) == QLatin1String("b.JPG")) {
            EXPECT_EQ(ReadBytes(InFile("b.JPG")), bBytes);  // b's own step may not replace its source either
        } else {
            EXPECT_EQ(JpegSize(ReadBytes(InFile("shared.JPG"))), QSize(20, 10));  // a's result, not b's or c's
            EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        }
    }
}

TEST_F(BatchRun, AnOutputFolderThatCannotBeMadeStopsBeforeAnyEvent)
{
    Put(Scratch.filePath(QStringLiteral("file")), "x");
    const QString folder = Scratch.filePath(QStringLiteral("file/out"));
    auto batch = NewBatch({efNegative}, folder);
    Add(batch->Collection(), Jpeg(InFile("a.jpg")));
    batch->ErrorLog()->Add(QStringLiteral("old line"));
    int fired = 0;
    THookHost host;
    host.Started = host.Ended = [&] { ++fired; };
    host.Image = [&](TImageItem&) { ++fired; };
    host.Step = [&](TEffectObject&) { ++fired; };
    batch->SetHost(&host);
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::NotStarted);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, QStringLiteral("Can not create output folder ") + folder);
    EXPECT_EQ(dialogs.Requests[0].DlgType, mtInformation);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(batch->ErrorLog()->Count(), 0);
}

namespace {

// The child of AnInPlaceSaveFailingUnderASizeLimitKeepsTheOriginal: its exit code names the first check that
// failed (0: all held).
[[noreturn]] void FailingInPlaceChild(const QString& Folder)
{
    int failed = 0;
    auto check = [&failed](bool Held, int Number) {
        if (!Held && failed == 0) failed = Number;
    };
    const QByteArray noise = ReadBytes(Folder + "/noise.jpg");
    const QByteArray small = ReadBytes(Folder + "/small.jpg");
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    batch->Effects()->Add()->SetEffect(efNegative);
    batch->Collection()->Items()->Add()->FileName = Folder + "/noise.jpg";
    batch->Collection()->Items()->Add()->FileName = Folder + "/small.jpg";
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    check(setrlimit(RLIMIT_FSIZE, &limit) == 0, 1);
    batch->Apply(nullptr, true);
    check(batch->ErrorLog()->Count() == 1, 2);
    check(batch->ErrorLog()->Count() > 0 && batch->ErrorLog()->Get(0).startsWith(Folder + "/noise.jpg: "), 3);
    check(ReadBytes(Folder + "/noise.jpg") == noise, 4);
    check(ReadBytes(Folder + "/small.jpg") != small && !ReadBytes(Folder + "/small.jpg").isEmpty(), 5);
    check(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size() == 2, 6);
    _exit(failed);
}

}  // namespace

// A result that cannot hold what its source holds (three pages): beside the source a warning line for that
// image; over the source no write, and the line that says so.
TEST_F(BatchRun, WhatAResultCannotHoldIsAWarningLineAndOverItsSourceTheFileIsLeft)
{
    const QString pages = InFile("pages.tif");
    test::RunPeerTool(QStringLiteral("convert"), {"-size", "24x16", "xc:red", "xc:green", "xc:blue", "-depth", "8", pages});
    const QByteArray original = ReadBytes(pages);
    const auto lineWith = [](TBatchEffectProcessor& Batch, const QString& Text) {
        for (int i = 0; i < Batch.ErrorLog()->Count(); ++i)
            if (Batch.ErrorLog()->Get(i).contains(Text)) return true;
        return false;
    };

    auto beside = NewBatch({efNegative}, Out);
    Add(beside->Collection(), pages);
    TStringList written;
    beside->Apply(&written, true);
    EXPECT_EQ(written.List(), QStringList{OutFile("pages.tif")});
    EXPECT_TRUE(lineWith(*beside, "Warning: pages.tif holds 3 pages, which pages.tif does not keep"))
        << beside->ErrorLog()->Text().toStdString();
    EXPECT_EQ(test::PeerToolText(QStringLiteral("identify"), {OutFile("pages.tif")}).split('\n').size(), 1);

    auto inPlace = NewBatch({efNegative});
    Add(inPlace->Collection(), pages);
    TStringList none;
    inPlace->Apply(&none, true);
    EXPECT_TRUE(lineWith(*inPlace, "pages.tif holds 3 pages, which saving the result over it would lose. It is left as it is."))
        << inPlace->ErrorLog()->Text().toStdString();
    EXPECT_EQ(ReadBytes(pages), original);
}

TEST_F(BatchRun, AnInPlaceSaveFailingUnderASizeLimitKeepsTheOriginal)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    TJpegGraphic jpeg;
    jpeg.Assign(NoisePicture(200, 200, 68).get());
    jpeg.SaveToFile(InFile("noise.jpg"));
    Jpeg(InFile("small.jpg"));
    EXPECT_EXIT(FailingInPlaceChild(In), ::testing::ExitedWithCode(0), "");
}

// ---- Cancel and the progress sink ----------------------------------------------------------------------

namespace {

// A host of its own: records what the run reports and asks, answers from its settings, shows nothing.
class TRecordingHost final : public IBatchHost {
public:
    QStringList Calls;
    int CancelAtStep = -1;  // answers Cancel once this many steps started
    bool Agree = true;
    bool FailAtProgress = false;  // the first progress report raises
    void RunStarted() override { Calls << "started"; }
    void Progress(int Position, int Count, const QString& Text) override
    {
        if (FailAtProgress) throw Exception(QStringLiteral("the host failed"));
        Calls << QStringLiteral("progress %1/%2 %3").arg(Position).arg(Count).arg(QFileInfo(Text).fileName());
    }
    void ImageStarted(TImageItem& Source) override { Calls << "image " + QFileInfo(Source.FileName).fileName(); }
    void StepStarted(TEffectObject& Step) override
    {
        ++Steps;
        Calls << "step " + EffectIdentifier(Step.Effect());
    }
    bool CancelRequested() override { return CancelAtStep >= 0 && Steps >= CancelAtStep; }
    bool AgreeToScript(const TCarriedScript&) override
    {
        Calls << "script?";
        return Agree;
    }
    void Inform(const QString& Message) override { Calls << "inform " + Message; }
    void RunEnded() override { Calls << "ended"; }

private:
    int Steps = 0;
};

}  // namespace

// A run with a host of its own goes through it alone: not through a message window.
TEST_F(BatchRun, AHostOfItsOwnHearsTheRunAndAnswersForIt)
{
    const QString a = Jpeg(InFile("a.jpg")), b = Jpeg(InFile("b.jpg"));
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    const auto attach = [&](TBatchEffectProcessor& batch, TRecordingHost& host) {
        EXPECT_EQ(batch.SetHost(&host), nullptr);
        EXPECT_EQ(batch.Host(), &host);
    };
    {
        auto batch = NewBatch({efNegative, efGray}, Out);
        Add(batch->Collection(), a);
        Add(batch->Collection(), b);
        TRecordingHost host;
        attach(*batch, host);
        EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::Finished);
        EXPECT_EQ(host.Calls, QStringList({"started", "progress 0/2 ", "progress 1/2 a.jpg", "image a.jpg",
                                           "step efNegative", "step efGray", "progress 2/2 b.jpg", "image b.jpg",
                                           "step efNegative", "step efGray", "ended"}));
        EXPECT_EQ(Names(Tree(Out)), QStringLiteral("a.jpg b.jpg"));
    }
    {
        // Cancel answered between the two steps of the first image: that image is finished, the run ends.
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efNegative, efGray}, Out);
        Add(batch->Collection(), a);
        Add(batch->Collection(), b);
        TRecordingHost host;
        host.CancelAtStep = 1;
        attach(*batch, host);
        EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::Canceled);
        EXPECT_EQ(host.Calls.count(QStringLiteral("step efNegative")), 1);
        EXPECT_EQ(host.Calls.count(QStringLiteral("step efGray")), 1);
        EXPECT_EQ(host.Calls.last(), QStringLiteral("ended"));
        EXPECT_EQ(Names(Tree(Out)), QStringLiteral("a.jpg"));
    }
    {
        // An output folder that cannot be made is told to the host, not shown.
        Put(Scratch.filePath(QStringLiteral("file")), "x");
        const QString folder = Scratch.filePath(QStringLiteral("file/out"));
        auto batch = NewBatch({efNegative}, folder);
        Add(batch->Collection(), a);
        TRecordingHost host;
        attach(*batch, host);
        EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::NotStarted);
        EXPECT_EQ(host.Calls, QStringList({"inform Can not create output folder " + folder}));
    }
    {
        // A run an error stops still ends for its host, which may have shut its windows for the run.
        auto batch = NewBatch({efNegative}, Out);
        Add(batch->Collection(), a);
        TRecordingHost host;
        host.FailAtProgress = true;
        attach(*batch, host);
        EXPECT_THROW(batch->Apply(nullptr, true), Exception);
        EXPECT_EQ(host.Calls, QStringList({"started", "ended"}));
    }
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(BatchRun, TheSinkShowsEachCollectionAndCancelStopsBeforeTheNextImage)
{
    QStringList names;
    for (int i = 1; i <= 5; ++i) names << Jpeg(InFile(QStringLiteral("%1.jpg").arg(i)));
    Jpeg(InFile("sub/6.jpg"));
    const auto sources = Tree(In);

    // Without Cancel: the bar counts each collection's own images.
    {
        auto batch = NewBatch({efNegative}, Out);
        Add(batch->Collection(), names[0]);
        Add(batch->Collection(), names[1]);
        Add(batch->Collection()->SubFolders()->Add(), InFile("sub/6.jpg"));
        TRecordingSink sink;
        TSinkBatchHost host(&sink);
        batch->SetHost(&host);
        EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::Finished);
        EXPECT_EQ(sink.Calls, QStringList({"max 2", "pos 0", "pos 1", "text 1.jpg", "pos 2", "text 2.jpg", "max 1",
                                           "pos 0", "pos 1", "text 6.jpg"}));
    }
    // Cancel seen at image 2 of 5, and between the two steps of image 2 (which is finished).
    for (const bool betweenSteps : {false, true}) {
        SCOPED_TRACE(betweenSteps ? "between steps" : "at image 2");
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efNegative, efGray}, Out);
        for (const QString& name : names) Add(batch->Collection(), name);
        TRecordingSink sink;
        int steps = 0;
        THookHost host(&sink);
        host.Step = [&](TEffectObject&) { ++steps; };
        sink.CancelWhen = [&] { return betweenSteps ? steps >= 3 : sink.Pos >= 2; };
        batch->SetHost(&host);
        EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::Canceled);
        EXPECT_EQ(Names(Tree(Out)), betweenSteps ? QStringLiteral("1.jpg 2.jpg") : QStringLiteral("1.jpg"));
        EXPECT_EQ(steps, betweenSteps ? 4 : 2);
        EXPECT_EQ(sink.Calls.last(), betweenSteps ? QStringLiteral("text 3.jpg") : QStringLiteral("text 2.jpg"));
        EXPECT_EQ(batch->ErrorLog()->Count(), 0);
        EXPECT_EQ(Tree(In), sources);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(batch->Collection()->Items()->Items(i)->Graphic()->IsEmpty());
    }
}

// Cancel pressed while the third of ten images is in work: that image is finished and written, no other starts;
// so with one image in work at a time and with the saves of the earlier ones on save threads.
TEST_F(BatchRun, CancelDuringAnImageFinishesThatImage)
{
    for (const auto& [stepsPerImage, inWork] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 3}, {1, 0}}) {
        SCOPED_TRACE(::testing::Message() << stepsPerImage << " steps, images in work " << inWork);
        QDir(Out).removeRecursively();
        QStringList names;
        for (int i = 1; i <= 10; ++i) names << Jpeg(InFile(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
        auto batch = stepsPerImage == 1 ? NewBatch({efNegative}, Out) : NewBatch({efNegative, efGray}, Out);
        batch->ImagesInWork = inWork;
        for (const QString& name : names) Add(batch->Collection(), name);
        int started = 0;
        bool pressed = false;
        // Pressed in the first step of image 3.
        TRecordingSink sink;
        THookHost host(&sink);
        host.Step = [&](TEffectObject&) {
            if (++started == 2 * stepsPerImage + 1) pressed = true;
        };
        sink.CancelWhen = [&] { return pressed; };
        batch->SetHost(&host);
        TStringList results;
        EXPECT_EQ(batch->Apply(&results, true), TBatchOutcome::Canceled);
        EXPECT_EQ(Names(Tree(Out)), QStringLiteral("01.jpg 02.jpg 03.jpg"));
        EXPECT_EQ(results.Count(), 3);
        EXPECT_EQ(started, 3 * stepsPerImage);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0);
        EXPECT_EQ(batch->SavedAside(), inWork == 1 || (inWork == 0 && ImagingThreadLimit() == 1) ? 0 : 3);
        EXPECT_EQ(batch->SteppedAside(), batch->SavedAside());
    }
}

// ---- Read ahead ----------------------------------------------------------------------------------------

TEST_F(BatchRun, ReadAheadGivesTheSameBytesAndAFileRewrittenMeanwhileIsReadAgain)
{
    for (int i = 1; i <= 3; ++i) Jpeg(InFile(QStringLiteral("%1.jpg").arg(i)), 20 + i, 12);
    std::map<QString, QByteArray> outputs[2];
    for (const bool ahead : {false, true}) {
        const QString out = Scratch.filePath(ahead ? QStringLiteral("ahead") : QStringLiteral("serial"));
        auto batch = NewBatch({efNegative, efGaussianBlur}, out);
        batch->Effects()->Items(1)->EffectValue = 2;
        batch->ReadAhead = ahead;
        for (int i = 1; i <= 3; ++i) Add(batch->Collection(), InFile(QStringLiteral("%1.jpg").arg(i)));
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0);
        outputs[ahead] = Tree(out);
    }
    EXPECT_EQ(outputs[0].size(), 3u);
    EXPECT_TRUE(outputs[0] == outputs[1]);

    // Image 2 is rewritten while image 1 is processed, after its read ahead started.
    auto batch = NewBatch({efNegative}, Out);
    for (int i = 1; i <= 3; ++i) Add(batch->Collection(), InFile(QStringLiteral("%1.jpg").arg(i)));
    bool rewritten = false;
    THookHost host;
    host.Step = [&](TEffectObject&) {
        if (rewritten) return;
        rewritten = true;
        usleep(20000);
        Put(InFile("2.jpg.new"), JpegBytes(40, 30));
        QFile::remove(InFile("2.jpg"));
        QFile::rename(InFile("2.jpg.new"), InFile("2.jpg"));
    };
    batch->SetHost(&host);
    batch->Apply(nullptr, true);
    EXPECT_EQ(batch->ErrorLog()->Count(), 0);
    EXPECT_EQ(JpegSize(ReadBytes(OutFile("2.jpg"))), QSize(40, 30));
    EXPECT_EQ(JpegSize(ReadBytes(OutFile("3.jpg"))), QSize(23, 12));
}

// A list that starts by shrinking: JPEGs are resized while they are decoded, with and without the read
// ahead, and every output, error line and event is what the resize of the whole picture gives. A PNG, a
// damaged and a truncated JPEG take the whole load; so does an image whose resize settings an event
// changes after its file was read.
TEST_F(BatchRun, AFirstResizeMadeWhileDecodingGivesTheBytesOfTheWholePicture)
{
    Put(InFile("a.jpg"), JpegBytes(401, 300));
    SetTags(InFile("a.jpg"), {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05", "-Orientation=6"});
    Put(InFile("b.jpg"), JpegBytes(300, 401));
    Put(InFile("c.jpg"), JpegBytes(640, 480, 75));
    Put(InFile("cut.jpg"), JpegBytes(320, 240).chopped(900));
    Put(InFile("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no JPEG"));
    {
        std::unique_ptr<TDibGraphic> png = NewDibGraphic(InFile("d.png"));
        png->Assign(FormatPicture(ifTrueColor, 120, 80).get());
        png->SaveToFile(InFile("d.png"));
    }
    const QStringList names{"a.jpg", "bad.jpg", "b.jpg", "cut.jpg", "d.png", "c.jpg"};
    struct TOutcome {
        std::map<QString, QByteArray> Files;
        QStringList Errors, Events;
        int Resized = 0;
    };
    // Image ChangeAt's resize step finds its settings changed (0: never).
    const auto run = [&](bool onLoad, bool ahead, int changeAt, int readers = 0, int inWork = 0) {
        const QString out = Scratch.filePath(
            QStringLiteral("out-%1%2%3-%4-%5").arg(onLoad).arg(ahead).arg(changeAt).arg(readers).arg(inWork));
        auto batch = NewBatch({efResize, efSharpen, efConvertFile}, out);
        TResizeSettings* size = batch->Effects()->Items(0)->ResizeSettings();
        size->Width = 100;
        size->Height = 100;
        size->Proportional = true;
        size->MaintainRatio = true;
        size->Filter = ifLanczos3;
        size->EnlargeSmallImages = false;
        batch->Effects()->Items(1)->EffectValue = 10;
        TSaveSettings* save = batch->Effects()->Items(2)->SaveSettings();
        save->JPGSaveQuality = 85;
        save->JPGKeepExif = true;
        save->OutputFormat = QStringLiteral(".JPG");
        batch->ResizeOnLoad = onLoad;
        // The resize from the rows of the decode in full: the reduced decode has a test of its own.
        batch->ReducedDecode = false;
        batch->ReadAhead = ahead;
        batch->ReadAheadReaders = readers;
        batch->ImagesInWork = inWork;
        for (const QString& name : names) Add(batch->Collection(), InFile(name));
        TOutcome o;
        int image = 0;
        THookHost host;
        host.Image = [&](TImageItem& s) {
            ++image;
            o.Events << QFileInfo(s.FileName).fileName();
        };
        host.Step = [&](TEffectObject& step) {
            o.Events << EffectIdentifier(step.Effect());
            if (step.Effect() == efResize) {
                const int side = image >= changeAt && changeAt > 0 ? 90 : 100;
                step.ResizeSettings()->Width = side;
                step.ResizeSettings()->Height = side;
            }
        };
        batch->SetHost(&host);
        batch->Apply(nullptr, true);
        o.Files = Tree(out);
        o.Errors = WithOutFolderNamed(batch->ErrorLog()->List(), out);
        o.Resized = batch->ResizedOnLoad();
        return o;
    };
    // The GUI thread's own load makes the resize while decoding only when the transforms run on one thread.
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    SetImagingThreadLimit(4);
    const TOutcome threaded = run(true, false, 0);
    SetImagingThreadLimit(1);
    const TOutcome whole = run(false, false, 0);
    ASSERT_EQ(whole.Files.size(), 4u) << whole.Errors.join('\n').toStdString();
    EXPECT_EQ(threaded.Resized, 0);
    EXPECT_TRUE(threaded.Files == whole.Files);
    EXPECT_EQ(threaded.Errors, whole.Errors);
    // The file that is no JPEG and the one whose data ends early give a line each and no result.
    ASSERT_EQ(whole.Errors.size(), 2);
    EXPECT_EQ(whole.Errors[0], InFile("bad.jpg") + ": " + LoadMessageOf(InFile("bad.jpg")) + " (0)");
    EXPECT_TRUE(whole.Errors[1].startsWith(InFile("cut.jpg") + ": ")) << whole.Errors[1].toStdString();
    // a.jpg is stored turned: it is turned upright first, so never resized while it is decoded.
    EXPECT_EQ(JpegSize(whole.Files.at("a.JPG")), QSize(75, 100));
    EXPECT_EQ(JpegSize(whole.Files.at("b.JPG")), QSize(75, 100));
    EXPECT_EQ(TagOf(InFile("a.jpg"), "Orientation"), QStringLiteral("6"));
    EXPECT_EQ(whole.Resized, 0);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "serial");
        const TOutcome streamed = run(true, ahead, 0);
        EXPECT_EQ(streamed.Resized, 2) << "b.jpg and c.jpg";
        EXPECT_TRUE(streamed.Files == whole.Files);
        EXPECT_EQ(streamed.Errors, whole.Errors);
        EXPECT_EQ(streamed.Events, whole.Events);
        // From the third image on the settings change at the step: b.jpg, read for the old ones, is read
        // again whole; c.jpg is read for the new ones.
        const TOutcome changedWhole = run(false, ahead, 3);
        const TOutcome changed = run(true, ahead, 3);
        EXPECT_EQ(changed.Resized, 1) << "c.jpg";
        EXPECT_EQ(JpegSize(changed.Files.at("b.JPG")).height(), 90);
        EXPECT_EQ(JpegSize(changed.Files.at("c.JPG")).width(), 90);
        EXPECT_TRUE(changed.Files == changedWhole.Files);
        EXPECT_EQ(changed.Errors, changedWhole.Errors);
    }
    // Several readers, with the transforms on four threads: each reader makes the resize while decoding.
    // Images read ahead for the settings before the change are read again whole. One image in work at a
    // time, two, and the machine's count (the saves beside the next images' steps).
    SetImagingThreadLimit(4);
    const TOutcome changedWhole = run(false, false, 3, 0, 1);
    for (const int readers : {2, 3})
        for (const int inWork : {1, 2, 0}) {
            SCOPED_TRACE(::testing::Message() << readers << " readers, images in work " << inWork);
            const TOutcome several = run(true, true, 0, readers, inWork);
            EXPECT_EQ(several.Resized, 2) << "b.jpg and c.jpg";
            EXPECT_TRUE(several.Files == whole.Files);
            EXPECT_EQ(several.Errors, whole.Errors);
            EXPECT_EQ(several.Events, whole.Events);
            const TOutcome changed = run(true, true, 3, readers, inWork);
            EXPECT_TRUE(changed.Files == changedWhole.Files);
            EXPECT_EQ(changed.Errors, changedWhole.Errors);
            EXPECT_EQ(changed.Events, changedWhole.Events);
        }
}

// A list that shrinks JPEGs to a quarter of their sides or less decodes them at a reduced DCT scale, on the
// batch thread and on the readers alike: the run gives the same bytes, error lines and events with the read
// ahead off and on, with one reader, several and as many as the machine gives, its transforms on one thread
// or several. Its pictures stay within 45 dB PSNR of the decode in full; a file shrunk less is the same.
TEST_F(BatchRun, AReducedDecodeGivesTheSameBytesWhateverTheReadersAndStaysCloseToTheFullDecode)
{
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names << QStringLiteral("%1.jpg").arg(i);
        Put(InFile(names.back()), JpegBytes(640 + 8 * i, 480 + 4 * i, 92));
    }
    names.insert(2, QStringLiteral("less.jpg"));
    Put(InFile("less.jpg"), JpegBytes(400, 300));
    names.insert(5, QStringLiteral("cut.jpg"));
    Put(InFile("cut.jpg"), JpegBytes(800, 600).chopped(2000));
    struct TOutcome {
        std::map<QString, QByteArray> Files;
        QStringList Errors, Events;
        int Resized = 0;
    };
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    int runs = 0;
    const auto run = [&](bool ahead, int readers, int threads, bool reduced, const QString& format, int inWork = 0) {
        SetImagingThreadLimit(threads);
        const QString out = Scratch.filePath(QStringLiteral("out-%1").arg(++runs));
        auto batch = NewBatch({efResize, efSharpen, efConvertFile}, out);
        TResizeSettings* size = batch->Effects()->Items(0)->ResizeSettings();
        size->Width = 160;
        size->Height = 160;
        size->Proportional = true;
        size->MaintainRatio = true;
        size->Filter = ifLanczos3;
        size->EnlargeSmallImages = false;
        batch->Effects()->Items(1)->EffectValue = 10;
        TSaveSettings* save = batch->Effects()->Items(2)->SaveSettings();
        save->JPGSaveQuality = 85;
        save->JPGKeepExif = true;
        save->OutputFormat = format;
        batch->ReducedDecode = reduced;
        batch->ReadAhead = ahead;
        batch->ReadAheadReaders = readers;
        batch->ImagesInWork = inWork;
        for (const QString& name : names) Add(batch->Collection(), InFile(name));
        TOutcome o;
        THookHost host;
        host.Image = [&](TImageItem& s) { o.Events << QFileInfo(s.FileName).fileName(); };
        host.Step = [&](TEffectObject& step) { o.Events << EffectIdentifier(step.Effect()); };
        batch->SetHost(&host);
        batch->Apply(nullptr, true);
        o.Files = Tree(out);
        o.Errors = WithOutFolderNamed(batch->ErrorLog()->List(), out);
        o.Resized = batch->ResizedOnLoad();
        return o;
    };
    const TOutcome one = run(false, 0, 1, true, QStringLiteral(".JPG"));
    ASSERT_EQ(one.Files.size(), 8u) << one.Errors.join('\n').toStdString();
    ASSERT_EQ(one.Errors.size(), 1);
    EXPECT_TRUE(one.Errors[0].startsWith(InFile("cut.jpg") + ": ")) << one.Errors[0].toStdString();
    EXPECT_EQ(JpegSize(one.Files.at("1.JPG")), QSize(160, 120));
    EXPECT_EQ(JpegSize(one.Files.at("less.JPG")), QSize(160, 120));
    EXPECT_EQ(one.Resized, 8) << "every whole JPEG, on one thread";
    // Images in work 0: the machine's count for the threads.
    const struct {
        bool Ahead;
        int Readers, Threads, Resized, InWork = 0;
    } cases[] = {
        {false, 0, 4, 7},  // the batch thread decodes reduced only what shrinks four times
        {true, 1, 4, 8},   {true, 3, 4, 8}, {true, 0, 4, 8}, {true, 0, 8, 8}, {true, 2, 1, 8}, {true, 0, 1, 8},
        {true, 0, 4, 8, 1}, {true, 0, 4, 8, 2}, {true, 3, 8, 8, 4}, {false, 0, 4, 7, 2}, {true, 2, 1, 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ahead " << c.Ahead << " readers " << c.Readers << " threads " << c.Threads
                                          << " images in work " << c.InWork);
        const TOutcome o = run(c.Ahead, c.Readers, c.Threads, true, QStringLiteral(".JPG"), c.InWork);
        EXPECT_TRUE(o.Files == one.Files);
        EXPECT_EQ(o.Errors, one.Errors);
        EXPECT_EQ(o.Events, one.Events);
        EXPECT_EQ(o.Resized, c.Resized);
    }
    // The pictures themselves, written losslessly.
    const TOutcome full = run(true, 0, 4, false, QStringLiteral(".PNG"));
    const TOutcome reduced = run(true, 0, 4, true, QStringLiteral(".PNG"));
    ASSERT_EQ(full.Files.size(), 8u);
    ASSERT_EQ(reduced.Files.size(), 8u);
    for (const auto& [name, bytes] : full.Files) {
        SCOPED_TRACE(name.toStdString());
        const QString a = Scratch.filePath(QStringLiteral("a.png")), b = Scratch.filePath(QStringLiteral("b.png"));
        Put(a, bytes);
        Put(b, reduced.Files.at(name));
        std::unique_ptr<TDibGraphic> fullPicture = NewDibGraphic(a), reducedPicture = NewDibGraphic(b);
        fullPicture->LoadFromFile(a);
        reducedPicture->LoadFromFile(b);
        ASSERT_EQ(fullPicture->Width(), 160);
        ASSERT_EQ(reducedPicture->Width(), 160);
        ASSERT_EQ(fullPicture->Height(), reducedPicture->Height());
        ASSERT_EQ(fullPicture->ImageFormat(), ifTrueColor);
        ASSERT_EQ(reducedPicture->ImageFormat(), ifTrueColor);
        double sum = 0;
        for (int y = 0; y < fullPicture->Height(); ++y)
            for (int i = 0; i < 160 * 3; ++i) {
                const double d = double(fullPicture->ScanLine(y)[i]) - reducedPicture->ScanLine(y)[i];
                sum += d * d;
            }
        const double mse = sum / (160.0 * fullPicture->Height() * 3);
        if (name.startsWith(QStringLiteral("less"))) {
            EXPECT_EQ(mse, 0.0);
        } else {
            EXPECT_GT(mse, 0.0) << "decoded at a reduced scale";
            EXPECT_GE(10 * std::log10(255.0 * 255.0 / mse), 45.0);
        }
    }
}

TEST_F(BatchRun, TheWaitForAReadAheadCallsBackWithNoLockHeld)
{
    // A whole 12 MP decode takes far longer than the 20 ms between calls.
    Jpeg(InFile(QStringLiteral("big.jpg")), 4000, 3000);
    const TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->FileName = InFile(QStringLiteral("big.jpg"));
    TBatchReadAhead ahead;
    ahead.Start(*record);
    int calls = 0;
    // HasRoom takes the read ahead's lock: it would hang here if the wait held it.
    ASSERT_TRUE(ahead.TakeInto(*record, [&] {
        ++calls;
        EXPECT_FALSE(ahead.HasRoom());
    }));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(record->Graphic()->Width(), 4000);
    EXPECT_EQ(record->Graphic()->Height(), 3000);
}

TEST_F(BatchRun, OneReaderServesTheWholeRunAndEndsWithAReadInHand)
{
    for (int i = 1; i <= 4; ++i) Jpeg(InFile(QStringLiteral("%1.jpg").arg(i)), 30 + i, 20);
    std::vector<TOwnedPtr<TImageItem>> records;
    for (int i = 1; i <= 4; ++i) {
        records.emplace_back(NewObject<TImageItem>(nullptr));
        records.back()->FileName = InFile(QStringLiteral("%1.jpg").arg(i));
    }
    {
        TBatchReadAhead ahead;
        for (int i = 0; i < 4; ++i) {
            ahead.Start(*records[size_t(i)]);
            // A record of another file does not take the read; the read is dropped.
            if (i == 2) {
                const TOwnedPtr<TImageItem> other(NewObject<TImageItem>(nullptr));
                other->FileName = records[0]->FileName;
                EXPECT_FALSE(ahead.TakeInto(*other));
                EXPECT_TRUE(other->Graphic()->IsEmpty());
                continue;
            }
            ASSERT_TRUE(ahead.TakeInto(*records[size_t(i)])) << i;
            EXPECT_EQ(records[size_t(i)]->Graphic()->Width(), 31 + i);
        }
        EXPECT_EQ(ahead.Taken(), 3);
        EXPECT_TRUE(records[2]->Graphic()->IsEmpty());
        // Destroyed with a read started and never taken: it waits for the read and ends its thread.
        ahead.Start(*records[2]);
    }
    {
        TBatchReadAhead unused;  // never started: nothing to end
    }
}

namespace {

// A load resize to a quarter (Lanczos3) whose first Gate calls wait, up to five seconds, until that many
// reads have come into it (or, Held, until Open): it shows how many readers decode at the same moment.
struct TGatedQuarter {
    explicit TGatedQuarter(int Gate, bool Held = false) : Gate(Gate), Held(Held) {}
    const int Gate;
    const bool Held;
    std::atomic<int> Entered{0}, Inside{0}, MostInside{0};
    std::atomic<bool> Open{false};
    TBatchReadAhead::TLoadResize Plan()
    {
        return [this](int w, int h, TResizeTransform& t) {
            const int now = ++Inside;
            for (int most = MostInside; now > most && !MostInside.compare_exchange_weak(most, now);) {}
            if (++Entered <= Gate) {
                QElapsedTimer waited;
                waited.start();
                while (!Open && (Held || Entered < Gate) && waited.elapsed() < 5000) usleep(1000);
            }
            --Inside;
            return ToQuarter(w, h, t);
        };
    }
    // The resize to a quarter, Lanczos3.
    static bool ToQuarter(int w, int h, TResizeTransform& t)
    {
        t.TargetWidth = w / 4;
        t.TargetHeight = h / 4;
        t.Resample = true;
        t.FilterIndex = 4;
        return true;
    }
};

}  // namespace

// Several readers: the pictures reach their records in the order they are asked for, a damaged file among
// them is left to its record's own load, a truncated one comes whole, never more than the hold is in hand,
// three readers decode at once; whole pictures are decoded one at a time whatever the readers.
TEST_F(BatchRun, SeveralReadersHandPicturesOverInOrderWithinTheHold)
{
    std::vector<TOwnedPtr<TImageItem>> records;
    for (int i = 1; i <= 8; ++i) {
        const QString name = InFile(QStringLiteral("%1.jpg").arg(i));
        if (i == 3)
            Put(name, QByteArray("\xFF\xD8\xFF\xE0 this is no JPEG"));
        else if (i == 6)
            Put(name, JpegBytes(320, 240).chopped(900));
        else
            Put(name, JpegBytes(200 + 4 * i, 100));
        records.emplace_back(NewObject<TImageItem>(nullptr));
        records.back()->FileName = name;
    }
    // As the batch asks: the image at its turn, then those after it while the hold has room.
    // Slow: each turn waits before it takes its picture, so that the readers fill the hold.
    const auto runAll = [&](TBatchReadAhead& Ahead, const TBatchReadAhead::TLoadResize& Plan, bool Shrinks, bool Slow = false) {
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i + 1);
            Ahead.Start(*records[i], Plan);
            for (size_t k = i + 1; k < records.size() && Ahead.HasRoom(); ++k) Ahead.Start(*records[k], Plan);
            if (Slow) usleep(30000);
            const bool took = Ahead.TakeInto(*records[i]);
            EXPECT_EQ(took, i != 2);
            if (i == 5)
                EXPECT_EQ(records[i]->Graphic()->Width(), 320);
            else if (took)
                EXPECT_EQ(records[i]->Graphic()->Width(), Shrinks ? 50 + int(i) + 1 : 200 + 4 * int(i + 1));
            EXPECT_LE(Ahead.MostHeld(), Ahead.Hold());
            records[i]->Unload();
        }
    };
    {
        TGatedQuarter quarter(3);
        TBatchReadAhead ahead(3, 4);
        runAll(ahead, quarter.Plan(), true);
        EXPECT_EQ(quarter.MostInside, 3);
        EXPECT_EQ(ahead.MostReading(), 3);
        EXPECT_EQ(ahead.MostHeld(), 4);
        EXPECT_EQ(ahead.Taken(), 7);
    }
    {
        TBatchReadAhead whole(3, 4);
        runAll(whole, nullptr, false);
        EXPECT_EQ(whole.MostReading(), 1);
        EXPECT_LE(whole.MostWholeHeld(), 1);
        EXPECT_EQ(whole.Taken(), 7);
    }
    // JPEGs expected small that come whole (the plan declines): one wave of the three readers, then one by
    // one, even when the turns are slow to take their pictures.
    {
        TBatchReadAhead declined(3, 4);
        runAll(declined, [](int, int, TResizeTransform&) { return false; }, false, true);
        EXPECT_LE(declined.MostWholeHeld(), 3);
        EXPECT_EQ(declined.Taken(), 7);
    }
    // Ended with three reads being decoded and one queued: it waits for them, no record gets a picture.
    {
        TGatedQuarter quarter(3, true);
        {
            TBatchReadAhead ahead(3, 4);
            for (size_t i = 0; i < 4; ++i) ahead.Start(*records[i + 3], quarter.Plan());
            QElapsedTimer waited;
            waited.start();
            while (quarter.Inside < 3 && waited.elapsed() < 5000) usleep(1000);
            EXPECT_EQ(quarter.Inside, 3);
            quarter.Open = true;
        }
        for (const auto& record : records) EXPECT_TRUE(record->Graphic()->IsEmpty());
    }
}

// A progressive JPEG holds all its coefficients while it is decoded, whatever size it is decoded at: its reads
// count as heavy from the start and go one at a time through one reader, while baseline JPEGs of the same
// pictures fill every reader. The frame reader tells them apart behind large metadata too.
TEST_F(BatchRun, ProgressiveJpegsAreDecodedOneAtATimeWhateverTheReaders)
{
    struct TCase {
        const char* Name;
        bool Progressive;
        int MostReading;  // the most reads decoded at once
    };
    for (const TCase& c : {TCase{"baseline", false, 4}, TCase{"progressive", true, 1}}) {
        SCOPED_TRACE(c.Name);
        std::vector<TOwnedPtr<TImageItem>> records;
        for (int i = 1; i <= 8; ++i) {
            TJpegGraphic picture;
            picture.Assign(NoisePicture(256, 192, uint32_t(i)).get());
            picture.SetSaveProgressive(c.Progressive);
            const QString name = InFile(QStringLiteral("%1-%2.jpg").arg(QLatin1String(c.Name)).arg(i));
            picture.SaveToFile(name);
            if (i == 1) SetTags(name, {"-UserComment=" + QString(60000, QLatin1Char('x'))});
            EXPECT_EQ(JpegFrameOf(name).Progressive, c.Progressive) << i;
            records.emplace_back(NewObject<TImageItem>(nullptr));
            records.back()->FileName = name;
        }
        // Each read waits until four are decoding (or half a second has gone): the most decoded at once shows.
        std::atomic<int> inside{0}, mostInside{0};
        const TBatchReadAhead::TLoadResize quarter = [&](int w, int h, TResizeTransform& t) {
            const int now = ++inside;
            for (int most = mostInside; now > most && !mostInside.compare_exchange_weak(most, now);) {}
            QElapsedTimer waited;
            waited.start();
            while (inside < 4 && mostInside < 4 && waited.elapsed() < 500) usleep(1000);
            --inside;
            return TGatedQuarter::ToQuarter(w, h, t);
        };
        TBatchReadAhead ahead(4, 6);
        for (size_t i = 0; i < records.size(); ++i) {
            ahead.Start(*records[i], quarter);
            for (size_t k = i + 1; k < records.size() && ahead.HasRoom(); ++k) ahead.Start(*records[k], quarter);
            ASSERT_TRUE(ahead.TakeInto(*records[i])) << i;
            EXPECT_EQ(records[i]->Graphic()->Width(), 64);
            records[i]->Unload();
        }
        EXPECT_EQ(ahead.MostReading(), c.MostReading);
        EXPECT_EQ(mostInside, c.MostReading);
        EXPECT_EQ(ahead.Taken(), 8);
    }
}

// Cancel at image 2 of 6 with several images read ahead: nothing after image 1 is written, the sources stay
// as they were and no record keeps a picture.
TEST_F(BatchRun, CancelWithSeveralReadsInHandWritesNothingMore)
{
    for (int i = 1; i <= 6; ++i) Put(InFile(QStringLiteral("%1.jpg").arg(i)), JpegBytes(160, 120));
    const auto sources = Tree(In);
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    SetImagingThreadLimit(4);
    auto batch = NewBatch({efResize, efNegative}, Out);
    batch->Effects()->Items(0)->ResizeSettings()->Width = 40;
    batch->Effects()->Items(0)->ResizeSettings()->Height = 30;
    batch->Effects()->Items(0)->ResizeSettings()->Filter = ifLanczos3;
    batch->ReadAheadReaders = 3;
    for (int i = 1; i <= 6; ++i) Add(batch->Collection(), InFile(QStringLiteral("%1.jpg").arg(i)));
    TRecordingSink sink;
    sink.CancelWhen = [&] { return sink.Pos >= 2; };
    TSinkBatchHost host(&sink);
    batch->SetHost(&host);
    EXPECT_EQ(batch->Apply(nullptr, true), TBatchOutcome::Canceled);
    EXPECT_EQ(Names(Tree(Out)), QStringLiteral("1.jpg"));
    EXPECT_EQ(JpegSize(ReadBytes(OutFile("1.jpg"))), QSize(40, 30));
    EXPECT_EQ(batch->ResizedOnLoad(), 1);
    EXPECT_EQ(Tree(In), sources);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(batch->Collection()->Items()->Items(i)->Graphic()->IsEmpty());
}

// Four readers read ahead while the GUI thread, at every image and step, decodes the thumbnails of every
// record of the run (run it under ThreadSanitizer as well): the results are those of a serial run, no
// record is left holding a picture and every thumbnail still decodes to its own size.
TEST_F(BatchRun, FourReadersReadAheadWhileTheGUIThreadReadsTheRecordsThumbnails)
{
    constexpr int Count = 16;
    for (int i = 0; i < Count; ++i) Put(InFile(QStringLiteral("%1.jpg").arg(i)), JpegBytes(160 + 8 * i, 120));
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    SetImagingThreadLimit(4);
    const auto run = [&](int round) {
        const bool ahead = round > 0;
        const QString out = Scratch.filePath(QStringLiteral("out%1").arg(round));
        auto batch = NewBatch({efResize, efNegative}, out);
        TResizeSettings* size = batch->Effects()->Items(0)->ResizeSettings();
        size->Width = 40;
        size->Height = 30;
        size->Filter = ifLanczos3;
        batch->ReadAhead = ahead;
        batch->ReadAheadReaders = 4;
        TImageItems* records = batch->Collection()->Items();
        for (int i = 0; i < Count; ++i)
            Add(batch->Collection(), InFile(QStringLiteral("%1.jpg").arg(i)))->ThumbStream = JpegBytes(16 + i, 12);
        QStringList wrongThumbs;
        const auto readThumbs = [&] {
            for (int i = 0; i < records->Count(); ++i) {
                TImageItem* record = records->Items(i);
                TDibGraphic thumb;
                record->EnumThumbnail(&thumb);
                if (thumb.Width() != 16 + QFileInfo(record->FileName).baseName().toInt() || thumb.Height() != 12)
                    wrongThumbs << QStringLiteral("%1: %2 x %3").arg(record->FileName).arg(thumb.Width()).arg(thumb.Height());
            }
        };
        THookHost host;
        host.Image = [&](TImageItem&) { readThumbs(); };
        host.Step = [&](TEffectObject&) { readThumbs(); };
        batch->SetHost(&host);
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->List(), QStringList());
        EXPECT_EQ(wrongThumbs, QStringList());
        for (int i = 0; i < Count; ++i) EXPECT_TRUE(records->Items(i)->Graphic()->IsEmpty()) << i;
        return Tree(out);
    };
    const auto serial = run(0);
    ASSERT_EQ(serial.size(), size_t(Count));
    for (int round = 1; round <= 3; ++round) EXPECT_TRUE(run(round) == serial) << "round " << round;
}

// ---- Images in work --------------------------------------------------------------------------------------

// With several images in work the final saves go to save threads while the next images' steps run: the run
// gives the bytes, error lines (the warnings of those saves among them), events and result list of a run of one
// image at a time, in the collection's order; an image whose result would replace one still being written is
// refused as it is once that is written; a result there already is replaced on the run's thread; the saves held
// stay below the images in work, and every result is on disk when the host hears the run end.
TEST_F(BatchRun, SavesBesideTheStepsKeepTheCollectionsOrder)
{
    Put(InFile("1.jpg"), JpegBytes(64, 48));
    Put(InFile("2.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no JPEG"));
    Put(InFile("3.jpg"), JpegBytes(60, 40));
    SetTags(InFile("3.jpg"), {"-IPTC:City=Ghent"});
    Put(InFile("x/dup.jpg"), JpegBytes(40, 30));
    Put(InFile("4.jpg"), JpegBytes(320, 240).chopped(900));
    Put(InFile("y/dup.jpg"), JpegBytes(44, 30));
    Put(InFile("5.jpg"), JpegBytes(50, 50));
    Put(InFile("6.jpg"), JpegBytes(52, 50));
    const QStringList names{"1.jpg", "2.jpg", "3.jpg", "x/dup.jpg", "4.jpg", "y/dup.jpg", "5.jpg", "6.jpg"};
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    SetImagingThreadLimit(8);
    ASSERT_EQ(DefaultImagesInWork(8), 5);
    struct TOutcome {
        std::map<QString, QByteArray> Files;
        QStringList Errors, Events, Results;
        QString AtEnd;
        int Aside = 0, MostAside = 0, OffThread = 0, Stepped = 0;
    };
    const auto run = [&](int inWork) {
        const QString out = Scratch.filePath(QStringLiteral("out-%1").arg(inWork));
        QDir().mkpath(out);
        Put(out + "/6.PNG", "an earlier result");
        auto batch = NewBatch({efNegative, efConvertFile}, out);
        TSaveSettings* save = batch->Effects()->Items(1)->SaveSettings();
        save->OutputFormat = QStringLiteral(".PNG");
        save->JPGKeepExif = true;
        save->JPGKeepIPTC = true;
        batch->ImagesInWork = inWork;
        for (const QString& name : names) Add(batch->Collection(), InFile(name));
        TOutcome o;
        // Each write heard off the test's thread takes a while, so that saves pile up.
        const std::thread::id main = std::this_thread::get_id();
        const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) {
            if (std::this_thread::get_id() == main || Write.Kind != TImageWriteKind::Picture) return;
            ++o.OffThread;
            usleep(100000);
        });
        THookHost host;
        host.Image = [&](TImageItem& s) { o.Events << QDir(In).relativeFilePath(s.FileName); };
        host.Step = [&](TEffectObject& step) { o.Events << EffectIdentifier(step.Effect()); };
        host.Ended = [&] { o.AtEnd = Names(Tree(out)); };
        batch->SetHost(&host);
        TStringList results;
        EXPECT_EQ(batch->Apply(&results, true), TBatchOutcome::Finished);
        SetImageWriteRecorder(old);
        o.Files = Tree(out);
        o.Errors = WithOutFolderNamed(batch->ErrorLog()->List(), out);
        o.Results = WithOutFolderNamed(results.List(), out);
        o.Aside = batch->SavedAside();
        o.MostAside = batch->MostSavesAside();
        o.Stepped = batch->SteppedAside();
        ExpectEveryPictureFreed(*batch, int(names.size()));
        return o;
    };
    const TOutcome one = run(1);
    EXPECT_EQ(one.Aside, 0);
    EXPECT_EQ(one.Stepped, 0);
    EXPECT_EQ(one.OffThread, 0);
    EXPECT_EQ(one.AtEnd, QStringLiteral("1.PNG 3.PNG 5.PNG 6.PNG dup.PNG"));
    EXPECT_EQ(one.Results, QStringList({"OUT/1.PNG", "OUT/3.PNG", "OUT/dup.PNG", "OUT/5.PNG", "OUT/6.PNG"}));
    // The lines in the collection's order: the damaged file, the IPTC the PNG cannot hold, the truncated file,
    // the second dup.jpg.
    QStringList lineFiles;
    for (const QString& e : one.Errors) lineFiles << QDir(In).relativeFilePath(e.section(QStringLiteral(": "), 0, 0));
    lineFiles.removeDuplicates();
    EXPECT_EQ(lineFiles, QStringList({"2.jpg", "3.jpg", "4.jpg", "y/dup.jpg"})) << one.Errors.join('\n').toStdString();
    EXPECT_TRUE(one.Errors.filter(InFile("3.jpg") + ": Warning: ").size() > 0);
    EXPECT_EQ(one.Errors.last(), InFile("y/dup.jpg") + ": " + InFile("y/dup.jpg") +
                                     " is not written over OUT/dup.PNG, the result of " + InFile("x/dup.jpg") + " (0)");
    const struct {
        int InWork, MostAside;
    } cases[] = {{2, 1}, {3, 2}, {0, 3}, {6, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.InWork);
        const TOutcome o = run(c.InWork);
        // 1, 3, x/dup and 5 are saved aside; 6 replaces the file there on the run's thread. The steps of every
        // image that loads ran on a step thread (y/dup's target is refused after them).
        EXPECT_EQ(o.Aside, 4);
        EXPECT_EQ(o.Stepped, 6);
        EXPECT_EQ(o.OffThread, 4);
        EXPECT_EQ(o.MostAside, c.MostAside);
        EXPECT_EQ(o.AtEnd, one.AtEnd);
        EXPECT_TRUE(o.Files == one.Files);
        EXPECT_EQ(o.Errors, one.Errors);
        EXPECT_EQ(o.Events, one.Events);
        EXPECT_EQ(o.Results, one.Results);
    }
    // Pictures of 8 megapixels and more are saved one at a time, whatever the images in work.
    for (int i = 1; i <= 3; ++i) Put(InFile(QStringLiteral("big/%1.jpg").arg(i)), JpegBytes(2900, 2800));
    auto batch = NewBatch({efNegative}, Scratch.filePath(QStringLiteral("out-big")));
    batch->ImagesInWork = 4;
    for (int i = 1; i <= 3; ++i) Add(batch->Collection(), InFile(QStringLiteral("big/%1.jpg").arg(i)));
    const TImageWriteRecorder old = SetImageWriteRecorder([](const TImageWrite&) { usleep(100000); });
    batch->Apply(nullptr, true);
    SetImageWriteRecorder(old);
    EXPECT_EQ(batch->ErrorLog()->List(), QStringList());
    EXPECT_EQ(batch->SavedAside(), 3);
    EXPECT_EQ(batch->MostSavesAside(), 1);

    // A save that fails on a save thread (its name leaves no room for the file written first) gives the line
    // the run's own save gives, in its place, and no result.
    const QString longName = QString(250, QLatin1Char('n')) + QStringLiteral(".jpg");
    const QStringList failing{"fail/a.jpg", "fail/" + longName, "fail/c.jpg"};
    for (const QString& name : failing) Put(InFile(name), JpegBytes(30, 20));
    QStringList lines[2];
    for (const int inWork : {1, 3}) {
        SCOPED_TRACE(inWork);
        const QString out = Scratch.filePath(QStringLiteral("out-fail-%1").arg(inWork));
        auto failed = NewBatch({efNegative}, out);
        failed->ImagesInWork = inWork;
        for (const QString& name : failing) Add(failed->Collection(), InFile(name));
        TStringList results;
        failed->Apply(&results, true);
        EXPECT_EQ(results.Count(), 2);
        EXPECT_EQ(Names(Tree(out)), QStringLiteral("a.jpg c.jpg"));
        EXPECT_EQ(failed->SavedAside(), inWork == 1 ? 0 : 3);
        lines[inWork > 1] = failed->ErrorLog()->List();
        for (QString& e : lines[inWork > 1]) e.replace(out, QStringLiteral("OUT"));
    }
    ASSERT_EQ(lines[0].size(), 1);
    EXPECT_TRUE(lines[0][0].startsWith(InFile("fail/" + longName) + ": ")) << lines[0][0].toStdString();
    EXPECT_EQ(lines[1], lines[0]);
}

// With several images in work the pixel steps of several images run at once on step threads, each image
// through all of its steps with the settings each step had when the host heard it start (an event changes
// them from the third image on): the run gives the bytes, error lines, events, results and resizes made while
// decoding of a run of one image at a time; the transforms' progress reaches the run's event on the run's
// thread only; no more images are in their steps at once than the images in work less one. A list with a
// step that must run on the run's thread, or a resize to 256 colours (which tells the user), keeps one
// image's steps at a time.
TEST_F(BatchRun, StepsOfSeveralImagesRunAtOnceWithTheSettingsEachStepStartedWith)
{
    // One image at a time on one thread, else one for every two threads and one more, two to eight.
    for (const auto& [threads, inWork] : {std::pair{1, 1}, {2, 2}, {3, 2}, {4, 3}, {8, 5}, {15, 8}, {16, 8}, {64, 8}})
        EXPECT_EQ(DefaultImagesInWork(threads), inWork) << threads << " threads";
    QStringList names;
    for (int i = 1; i <= 6; ++i) {
        names << QStringLiteral("%1.jpg").arg(i);
        Put(InFile(names.back()), JpegBytes(320 + 16 * i, 240 + 8 * i, 90));
    }
    SetTags(InFile("2.jpg"), {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05"});
    SetTags(InFile("5.jpg"), {"-Orientation=6"});
    names.insert(2, QStringLiteral("bad.jpg"));
    Put(InFile("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no JPEG"));
    names.insert(5, QStringLiteral("cut.jpg"));
    Put(InFile("cut.jpg"), JpegBytes(320, 240).chopped(900));
    struct TThreadLimit {
        const int Before = ImagingThreadLimit();
        ~TThreadLimit() { SetImagingThreadLimit(Before); }
    } restore;
    SetImagingThreadLimit(8);
    enum TList { ShrinkSharpenConvert, NegativeBlurGray, WithFlip, ToPalette };
    struct TOutcome {
        std::map<QString, QByteArray> Files;
        QStringList Errors, Events, Results;
        int Resized = 0, Stepped = 0, MostStepped = 0, Progress = 0, ProgressOffThread = 0;
        size_t Notices = 0;
    };
    // The resize to 256 colours tells the user, each image.
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    int runs = 0;
    const auto run = [&](TList list, int inWork, bool change) {
        const QString out = Scratch.filePath(QStringLiteral("out-%1").arg(++runs));
        TOwnedPtr<TBatchEffectProcessor> batch;
        switch (list) {
        case ShrinkSharpenConvert:
        case ToPalette: {
            batch = NewBatch({efResize, efSharpen, efConvertFile}, out);
            TResizeSettings* size = batch->Effects()->Items(0)->ResizeSettings();
            size->Width = 160;
            size->Height = 160;
            size->Proportional = true;
            size->MaintainRatio = true;
            size->Filter = ifLanczos3;
            size->EnlargeSmallImages = false;
            if (list == ToPalette) {
                size->Interpolated = true;
                size->Format = ifColor256;
            }
            batch->Effects()->Items(1)->EffectValue = 10;
            TSaveSettings* save = batch->Effects()->Items(2)->SaveSettings();
            save->JPGSaveQuality = 85;
            save->JPGKeepExif = true;
            save->OutputFormat = list == ToPalette ? QStringLiteral(".PNG") : QStringLiteral(".JPG");
            break;
        }
        case NegativeBlurGray:
            batch = NewBatch({efNegative, efGaussianBlur, efGray}, out);
            batch->Effects()->Items(1)->EffectValue = 2;
            batch->Effects()->Items(2)->EffectValue = 50;
            break;
        case WithFlip:
            batch = NewBatch({efNegative, efFlipHorizontal}, out);
            break;
        }
        batch->ImagesInWork = inWork;
        for (const QString& name : names) Add(batch->Collection(), InFile(name));
        TOutcome o;
        int image = 0;
        THookHost host;
        host.Image = [&](TImageItem& s) {
            ++image;
            o.Events << QFileInfo(s.FileName).fileName();
        };
        host.Step = [&](TEffectObject& step) {
            o.Events << EffectIdentifier(step.Effect());
            if (!change) return;
            if (step.Effect() == efResize) {
                step.ResizeSettings()->Width = image >= 3 ? 120 : 160;
                step.ResizeSettings()->Height = image >= 3 ? 120 : 160;
            }
            if (step.Effect() == efGaussianBlur) step.EffectValue = image >= 3 ? 5 : 2;
        };
        batch->SetHost(&host);
        const std::thread::id main = std::this_thread::get_id();
        batch->SetOnProgress(TVavuvuroProgressEvent::FromFunction(
            [&](TPersistent*, uint8_t) {
                ++o.Progress;
                if (std::this_thread::get_id() != main) ++o.ProgressOffThread;
            },
            &o));
        TStringList results;
        dialogs.Requests.clear();
        EXPECT_EQ(batch->Apply(&results, true), TBatchOutcome::Finished);
        o.Notices = dialogs.Requests.size();
        o.Files = Tree(out);
        o.Errors = WithOutFolderNamed(batch->ErrorLog()->List(), out);
        o.Results = WithOutFolderNamed(results.List(), out);
        o.Resized = batch->ResizedOnLoad();
        o.Stepped = batch->SteppedAside();
        o.MostStepped = batch->MostStepsAside();
        ExpectEveryPictureFreed(*batch, int(names.size()));
        return o;
    };
    const struct {
        TList List;
        bool Change;
        int Stepped;  // with more than one image in work: every image that loads, or none
    } lists[] = {
        {ShrinkSharpenConvert, false, 6}, {ShrinkSharpenConvert, true, 6}, {NegativeBlurGray, false, 6},
        {NegativeBlurGray, true, 6},      {WithFlip, false, 0},            {ToPalette, false, 0},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(::testing::Message() << "list " << int(l.List) << " changed " << l.Change);
        const TOutcome one = run(l.List, 1, l.Change);
        ASSERT_EQ(one.Files.size(), 6u) << one.Errors.join('\n').toStdString();
        ASSERT_EQ(one.Errors.size(), 2) << one.Errors.join('\n').toStdString();
        EXPECT_TRUE(one.Errors[0].startsWith(InFile("bad.jpg") + ": "));
        EXPECT_TRUE(one.Errors[1].startsWith(InFile("cut.jpg") + ": "));
        EXPECT_EQ(one.Results.size(), 6);
        EXPECT_EQ(one.Stepped, 0);
        EXPECT_EQ(one.Notices, l.List == ToPalette ? 6u : 0u);
        EXPECT_GT(one.Progress, 0);
        EXPECT_EQ(one.ProgressOffThread, 0);
        if (l.List == ShrinkSharpenConvert) {
            // 336 x 248 into 160 x 160: 160 x 118.1.
            EXPECT_EQ(JpegSize(one.Files.at("1.JPG")), QSize(160, 118));
            EXPECT_EQ(JpegSize(one.Files.at("6.JPG")).width(), l.Change ? 120 : 160);
        }
        for (const int inWork : {2, 3, 0, 6}) {
            SCOPED_TRACE(::testing::Message() << "images in work " << inWork);
            const TOutcome o = run(l.List, inWork, l.Change);
            EXPECT_TRUE(o.Files == one.Files);
            EXPECT_EQ(o.Errors, one.Errors);
            EXPECT_EQ(o.Events, one.Events);
            EXPECT_EQ(o.Results, one.Results);
            EXPECT_EQ(o.Resized, one.Resized);
            EXPECT_EQ(o.Notices, one.Notices);
            EXPECT_EQ(o.Stepped, l.Stepped);
            EXPECT_LE(o.MostStepped, (inWork == 0 ? DefaultImagesInWork(8) : inWork) - 1);
            EXPECT_EQ(o.ProgressOffThread, 0);
        }
    }
    // Pictures above a megapixel keep their steps on the run's thread (their saves still go aside); one of a
    // megapixel goes.
    for (const auto& [width, height, stepped] : {std::tuple{1001, 1000, 0}, {1000, 1000, 2}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        QStringList large;
        for (int i = 1; i <= 2; ++i) large << Put(InFile(QStringLiteral("large/%1-%2.jpg").arg(width).arg(i)), JpegBytes(width, height));
        auto batch = NewBatch({efNegative}, Scratch.filePath(QStringLiteral("out-large-%1").arg(width)));
        batch->ImagesInWork = 3;
        for (const QString& name : large) Add(batch->Collection(), name);
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->List(), QStringList());
        EXPECT_EQ(batch->SteppedAside(), stepped);
        EXPECT_EQ(batch->SavedAside(), 2);
    }
}

// ---- The web images' step --------------------------------------------------------------------------------

TEST_F(BatchRun, TheWebImageStepRunsTheListOnTheCopyAndKeepsOnlyWhatItsStepsSave)
{
    ASSERT_TRUE(ThumbHooks().Effects);
    const QString folder = Scratch.filePath(QStringLiteral("web")) + QLatin1Char('/');
    QDir().mkpath(folder);
    TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
    copy->FileName = InFile("w.jpg");
    copy->Graphic()->Assign(FormatPicture(ifTrueColor, 16, 10).get());
    TOwnedPtr<TEffectObjects> list(NewObject<TEffectObjects>());
    list->Add()->SetEffect(efNegative);
    TEffectObject* save = list->Add();
    save->SetEffect(efSave);
    save->RenameSettings()->Mask = QStringLiteral("%FileName_web");
    TStringList results;
    ThumbHooks().Effects(list.get(), *copy, folder, &results);
    EXPECT_EQ(results.List(), QStringList{folder + "w_web.JPG"});
    EXPECT_EQ(Names(Tree(folder)), QStringLiteral("w_web.JPG"));
    // The copy keeps its picture, processed, and leaves the batch's collection again.
    EXPECT_EQ(copy->Collection(), nullptr);
    ASSERT_FALSE(copy->Graphic()->IsEmpty());
    EXPECT_NE(copy->Graphic()->GetRGB(0, 0), FormatPicture(ifTrueColor, 16, 10)->GetRGB(0, 0));
}

}  // namespace brs::test

// ---- What a run writes over, and what it works on --------------------------------------------------------

namespace brs::test {

TEST_F(BatchRun, AnOutputFolderNamingTheSourceFileAnotherWayOverwritesNoOriginal)
{
    // The output folder is the source folder through a symbolic link, or holds a hard link of a source.
    for (const bool hardLink : {false, true}) {
        for (const bool pixels : {true, false}) {
            SCOPED_TRACE(std::string(hardLink ? "hard link" : "symbolic link") + (pixels ? ", negative" : ", copy"));
            QDir(In).removeRecursively();
            QDir(Out).removeRecursively();
            QFile::remove(Out);
            Jpeg(InFile("a.jpg"), 20, 10);
            Jpeg(InFile("b.jpg"), 30, 10);
            if (hardLink) {
                QDir().mkpath(Out);
                ASSERT_EQ(::link(QFile::encodeName(InFile("a.jpg")).constData(), QFile::encodeName(OutFile("a.jpg")).constData()), 0);
            } else {
                ASSERT_TRUE(QFile::link(In, Out));
            }
            const auto before = Tree(In);
            auto batch = NewBatch(pixels ? std::initializer_list<TEffect>{efNegative} : std::initializer_list<TEffect>{}, Out);
            Add(batch->Collection(), InFile("a.jpg"));
            if (!hardLink) Add(batch->Collection(), InFile("b.jpg"));
            EXPECT_FALSE(batch->IsInPlace(batch->Collection()->Items()->Items(0)));
            TStringList results;
            batch->Apply(&results, true);
            EXPECT_EQ(Tree(In), before) << "no source was written over";
            EXPECT_EQ(results.Count(), 0) << results.Text().toStdString();
            const int images = hardLink ? 1 : 2;
            ASSERT_EQ(batch->ErrorLog()->Count(), images) << batch->ErrorLog()->Text().toStdString();
            for (int i = 0; i < images; ++i) {
                const QString line = batch->ErrorLog()->Get(i);
                EXPECT_TRUE(line.startsWith(InFile(i == 0 ? "a.jpg" : "b.jpg") + ": ")) << line.toStdString();
                EXPECT_TRUE(line.contains(OutFile(i == 0 ? "a.jpg" : "b.jpg"))) << line.toStdString();
            }
        }
    }
    QFile::remove(Out);
}

TEST_F(BatchRun, ASourceBelowTheOutputFolderIsCopiedNeverMoved)
{
    // The target lies directly in the output folder, so the file below it is not its own target.
    const QString source = Jpeg(OutFile("deep/a.jpg"), 20, 10);
    const QByteArray bytes = ReadBytes(source);
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed" : "empty list");
        QFile::remove(OutFile("a.jpg"));
        QFile::remove(OutFile("r_a.jpg"));
        auto batch = NewBatch({}, Out);
        if (rename) {
            TEffectObject* step = batch->Effects()->Add();
            step->SetEffect(efRename);
            step->RenameSettings()->Mask = QStringLiteral("r_%FileName");
        }
        TImageItem* item = Add(batch->Collection(), source);
        EXPECT_FALSE(batch->IsInPlace(item));
        TStringList results;
        batch->Apply(&results, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        const QString result = OutFile(rename ? "r_a.jpg" : "a.jpg");
        EXPECT_EQ(results.List(), QStringList{result});
        EXPECT_EQ(ReadBytes(result), bytes) << "the reported result exists";
        EXPECT_EQ(ReadBytes(source), bytes) << "the original stays in its folder";
        EXPECT_EQ(item->FileName, source);
    }
}

TEST_F(BatchRun, ASaveStepBeforeTheLastStepLeavesTheFinalSaveItsTarget)
{
    const QString file = Jpeg(InFile("a.jpg"), 24, 16);
    const QByteArray bytes = ReadBytes(file);
    auto batch = NewBatch({efNegative, efSave, efNegative}, Out);
    batch->Effects()->Items(1)->RenameSettings()->Mask = QStringLiteral("%FileName_s");
    Add(batch->Collection(), file);
    TStringList results;
    batch->Apply(&results, true);
    EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
    EXPECT_EQ(results.List(), QStringList({OutFile("a_s.JPG"), OutFile("a.jpg")}));
    EXPECT_EQ(Names(Tree(Out)), QStringLiteral("a.jpg a_s.JPG"));
    EXPECT_EQ(ReadBytes(file), bytes);
}

TEST_F(BatchRun, ATruncatedJpegGivesAnErrorLineAndNoResult)
{
    TJpegGraphic whole;
    whole.Assign(NoisePicture(96, 64, 5).get());
    whole.SaveToFile(InFile("cut.jpg"));
    QByteArray bytes = ReadBytes(InFile("cut.jpg"));
    bytes.truncate(bytes.size() / 2);
    Put(InFile("cut.jpg"), bytes);
    const QString good = Jpeg(InFile("good.jpg"));
    auto batch = NewBatch({efNegative}, Out);
    Add(batch->Collection(), InFile("cut.jpg"));
    Add(batch->Collection(), good);
    TStringList results;
    batch->Apply(&results, true);
    ASSERT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
    EXPECT_TRUE(batch->ErrorLog()->Get(0).startsWith(InFile("cut.jpg") + ": ")) << batch->ErrorLog()->Get(0).toStdString();
    EXPECT_EQ(results.List(), QStringList{OutFile("good.jpg")});
    EXPECT_EQ(Names(Tree(Out)), QStringLiteral("good.jpg"));
    EXPECT_EQ(ReadBytes(InFile("cut.jpg")), bytes);
}

TEST_F(BatchRun, DroppedExifTakesTheGpsPositionAndSerialNumberOutOfTheXmpPacketToo)
{
    const QString file = MakeTaggedJpeg(InFile("gps.jpg"), 24, 16,
                                        {"-GPSLatitude=47.3769", "-GPSLatitudeRef=N", "-GPSLongitude=8.5417",
                                         "-GPSLongitudeRef=E", "-SerialNumber=CAM123", "-XMP-exif:GPSLatitude=47.3769",
                                         "-XMP-exif:GPSLongitude=8.5417", "-XMP-aux:SerialNumber=CAM123",
                                         "-XMP-tiff:Make=Maker", "-XMP-dc:Title=Kept title", "-IPTC:City=Zurich"});
    const QByteArray bytes = ReadBytes(file);
    ASSERT_FALSE(QString::fromUtf8(Exiftool({"-a", "-G1", "-gps*", "-*serial*", file})).trimmed().isEmpty());
    for (const bool removeStep : {false, true}) {
        SCOPED_TRACE(removeStep ? "Remove EXIF step" : "keep EXIF off");
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efNegative}, Out);
        if (removeStep) {
            batch->Effects()->Add()->SetEffect(efRemoveExif);
        } else {
            TEffectObject* convert = batch->Effects()->Add();
            convert->SetEffect(efConvertFile);
            convert->SaveSettings()->JPGKeepExif = false;
        }
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        const QString result = results.Get(0);
        EXPECT_EQ(QString::fromUtf8(Exiftool({"-a", "-G1", "-gps*", "-*serial*", "-XMP-tiff:all", result})).trimmed(), QString());
        // What the camera did not write stays.
        EXPECT_EQ(TagOf(result, "XMP-dc:Title"), QStringLiteral("Kept title"));
        if (!removeStep) {
            EXPECT_EQ(TagOf(result, "IPTC:City"), QStringLiteral("Zurich"));
        }
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// The EXIF a PNG cannot carry, and a size budget that cannot be met, are warnings: the result is written and
// its line says so.
TEST_F(BatchRun, APngResultsExifLineAndAnUnmetSizeBudgetReadAsWarnings)
{
    const QString file = MakeTaggedJpeg(InFile("tagged.jpg"), 48, 32, {"-Model=Camera", "-IPTC:City=Ghent"});
    auto png = NewBatch({efNegative, efConvertFile}, Out);
    png->Effects()->Items(1)->SaveSettings()->OutputFormat = QStringLiteral(".PNG");
    Add(png->Collection(), file);
    TStringList results;
    png->Apply(&results, true);
    ASSERT_EQ(png->ErrorLog()->Count(), 1) << png->ErrorLog()->Text().toStdString();
    EXPECT_TRUE(png->ErrorLog()->Get(0).startsWith(file + ": Warning: ")) << png->ErrorLog()->Get(0).toStdString();
    ASSERT_EQ(results.Count(), 1);
    EXPECT_TRUE(results.Get(0).endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) << results.Get(0).toStdString();
    EXPECT_TRUE(QFileInfo(results.Get(0)).size() > 0);

    QDir(Out).removeRecursively();
    auto small = NewBatch({efNegative, efConvertFile}, Out);
    TSaveSettings* settings = small->Effects()->Items(1)->SaveSettings();
    settings->JPGFileSized = true;
    settings->JPGMaxFileSize = 10;
    Add(small->Collection(), file);
    small->Apply(nullptr, true);
    ASSERT_EQ(small->ErrorLog()->Count(), 1) << small->ErrorLog()->Text().toStdString();
    EXPECT_TRUE(small->ErrorLog()->Get(0).startsWith(file + ": Warning: ")) << small->ErrorLog()->Get(0).toStdString();
    EXPECT_TRUE(QFileInfo::exists(OutFile("tagged.JPG")));
}

// A PNG result warns only of metadata the run was told to keep and the source has: with Keep EXIF off nothing
// is said of EXIF, whatever else the camera file holds; kept IPTC that cannot go along gets its own line.
TEST_F(BatchRun, APngResultWarnsOnlyOfMetadataTheRunKeeps)
{
    testing::TProfiles profiles;
    struct TCase {
        const char* Name;
        QStringList Tags;
        bool KeepExif, KeepIptc;
        const char* Warning;  // what the one line names, or none
    };
    const QStringList camera{"-Make=Velkin", "-Model=Cam 7", "-DateTimeOriginal=2021:05:06 07:08:09"};
    const QStringList withProfile = camera + QStringList{"-icc_profile<=" + profiles.Path("adobe.icc")};
    const QStringList withIptc = camera + QStringList{"-IPTC:City=Ghent", "-XMP-dc:Title=Quay"};
    for (const TCase& c : {TCase{"exif.jpg", camera, false, true, nullptr},
                           TCase{"profile.jpg", withProfile, false, true, nullptr},
                           TCase{"profile.jpg", withProfile, false, false, nullptr},
                           TCase{"iptc.jpg", withIptc, false, false, nullptr},
                           TCase{"iptc.jpg", withIptc, false, true, "IPTC"},
                           TCase{"exif.jpg", camera, true, false, nullptr}}) {
        SCOPED_TRACE(QStringLiteral("%1, keep EXIF %2, keep IPTC %3").arg(c.Name).arg(c.KeepExif).arg(c.KeepIptc).toStdString());
        const QString file = MakeTaggedJpeg(InFile(c.Name), 48, 32, c.Tags);
        const QByteArray bytes = ReadBytes(file);
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efNegative, efConvertFile}, Out);
        TSaveSettings* settings = batch->Effects()->Items(1)->SaveSettings();
        settings->OutputFormat = QStringLiteral(".PNG");
        settings->JPGKeepExif = c.KeepExif;
        settings->JPGKeepIPTC = c.KeepIptc;
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        EXPECT_EQ(PeerToolText(QStringLiteral("identify"), {"-format", "%m", results.Get(0)}), QStringLiteral("PNG"));
        if (!c.Warning) {
            EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        } else {
            ASSERT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
            const QString line = batch->ErrorLog()->Get(0);
            EXPECT_TRUE(line.startsWith(file + ": Warning: ")) << line.toStdString();
            EXPECT_TRUE(line.contains(QLatin1String(c.Warning))) << line.toStdString();
        }
        // A PNG carries the EXIF data kept, in its eXIf chunk.
        EXPECT_EQ(TagOf(results.Get(0), QStringLiteral("Model")), c.KeepExif ? QStringLiteral("Cam 7") : QString());
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

}  // namespace brs::test

namespace brs::test {

// A camera photo stored turned is worked on as it is seen: a flip mirrors what the user sees, and the result is
// written upright with Orientation 1, whether read ahead or not. A list without pixel steps copies the file as
// it is, tag and all.
TEST_F(BatchRun, PixelStepsActOnThePictureUprightAndTheResultSaysOrientation1)
{
    for (const int orientation : {1, 3, 6, 8}) {
        const QString file = MakeTaggedJpeg(InFile(QStringLiteral("o%1.jpg").arg(orientation)), 48, 32,
                                            {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05",
                                             QStringLiteral("-Orientation=%1").arg(orientation)});
        const QByteArray bytes = ReadBytes(file);
        const auto expected = UprightByImageMagick(file, {"-flop"});
        ASSERT_TRUE(expected);
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(QStringLiteral("orientation %1, %2").arg(orientation).arg(ahead ? "read ahead" : "serial").toStdString());
            QDir(Out).removeRecursively();
            auto batch = NewBatch({efFlipHorizontal}, Out);
            batch->ReadAhead = ahead;
            Add(batch->Collection(), file);
            TStringList results;
            batch->Apply(&results, true);
            ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
            const QString result = results.Get(0);
            EXPECT_TRUE(ShowsPicture(result, *expected));
            EXPECT_EQ(TagOf(result, "Orientation"), QStringLiteral("1"));
            EXPECT_EQ(TagOf(result, "Model"), QStringLiteral("Cam"));
            EXPECT_EQ(ReadBytes(file), bytes);
        }
        QDir(Out).removeRecursively();
        auto copy = NewBatch({efRename}, Out);
        copy->Effects()->Items(0)->RenameSettings()->Mask = QStringLiteral("c_%FileName");
        Add(copy->Collection(), file);
        copy->Apply(nullptr, true);
        EXPECT_EQ(Tree(Out), (std::map<QString, QByteArray>{{QStringLiteral("c_o%1.jpg").arg(orientation), bytes}}));
    }
}

// Removing EXIF leaves an upright picture with orientation 1: a portrait photo is turned upright first,
// whether the list has pixel steps or not. A JPEG of whole blocks turns losslessly; one of partial blocks is turned through its
// pixels, so that no edge is trimmed.
TEST_F(BatchRun, RemovingExifTurnsThePictureUprightFirst)
{
    struct TCase {
        const char* Name;
        int Width, Height, Orientation;
        bool Negative;
    };
    for (const TCase& c : {TCase{"blocks.jpg", 48, 32, 6, false}, TCase{"partial.jpg", 40, 20, 8, false},
                           TCase{"negative.jpg", 40, 20, 6, true}, TCase{"upright.jpg", 40, 20, 1, false}}) {
        SCOPED_TRACE(c.Name);
        const QString file = MakeTaggedJpeg(InFile(c.Name), c.Width, c.Height,
                                            {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05", "-GPSLatitude=47.3",
                                             QStringLiteral("-Orientation=%1").arg(c.Orientation)});
        const QByteArray bytes = ReadBytes(file);
        const auto expected = UprightByImageMagick(file, c.Negative ? QStringList{"-negate"} : QStringList{});
        ASSERT_TRUE(expected);
        QDir(Out).removeRecursively();
        auto batch = c.Negative ? NewBatch({efNegative, efRemoveExif}, Out) : NewBatch({efRemoveExif}, Out);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        ASSERT_EQ(results.Count(), 1);
        EXPECT_TRUE(ShowsPicture(results.Get(0), *expected));
        // The orientation stays with the pixels it describes, upright now; the camera's data goes.
        EXPECT_EQ(QString::fromUtf8(Exiftool({"-s3", "-n", "-Orientation", results.Get(0)})).trimmed(), QStringLiteral("1"));
        EXPECT_EQ(QString::fromUtf8(Exiftool({"-s3", "-Model", "-GPS:all", results.Get(0)})).trimmed(), QString());
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// A colour-profile step followed by Convert File: the result carries the profile its pixels were converted to,
// in every format that holds a profile, never the source's.
TEST_F(BatchRun, AConvertAfterAColourProfileStepEmbedsTheConvertedProfile)
{
    testing::TProfiles profiles;
    const QString file = MakeTaggedJpeg(InFile("adobe.jpg"), 48, 32,
                                        {"-Model=Cam7", "-icc_profile<=" + profiles.Path("adobe.icc")});
    const QByteArray bytes = ReadBytes(file);
    for (const char* format : {".JPG", ".TIF", ".PNG"}) {
        SCOPED_TRACE(format);
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efICSColors, efConvertFile}, Out);
        TICSSettings* colours = batch->Effects()->Items(0)->ICSSettings();
        colours->AutoInputProfile = true;
        colours->SourceICSFile = profiles.Path("adobe.icc");
        colours->TargetICSFile = profiles.Path("srgb.icc");
        colours->Precalculation = pcNone;
        batch->Effects()->Items(1)->SaveSettings()->OutputFormat = QString::fromLatin1(format);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        EXPECT_EQ(QString::fromUtf8(Exiftool({"-s3", "-ICC_Profile:ProfileDescription", results.Get(0)})).trimmed(),
                  QStringLiteral("Test sRGB"));
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// Grey PNGs of 1, 2, 4 and 8 bits whose tRNS level makes every third pixel transparent, converted to PNG by a run:
// each result is grey of its picture's depth with the file's level in its tRNS chunk, and its transparent pixels
// are the file's.
TEST_F(BatchRun, ALowDepthGreyPngKeepsItsTransparentPixelsThroughAConvertToPng)
{
    int n = 0;
    for (const auto& c : GreyKeyCases()) {
        SCOPED_TRACE(::testing::Message() << c.Depth << " bits, key " << int(c.Key));
        QDir(Out).removeRecursively();
        const QString file = InFile(QStringLiteral("grey%1.png").arg(++n));
        ASSERT_TRUE(WriteGreyKeyCase(file, c));
        auto batch = NewBatch({efConvertFile}, Out);
        batch->Effects()->Items(0)->SaveSettings()->OutputFormat = QStringLiteral(".PNG");
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        EXPECT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        if (results.Count() != 1) continue;
        ExpectGreyKeyCaseSaved(results.Get(0), c);
    }
}

// A PNG through a colour-profile step, saved as PNG (the step alone, and with Convert File): the iCCP chunk holds
// the profile its pixels were converted to, byte for byte, its pixels are the converted ones, and its EXIF data
// and packet stay, the EXIF colour space saying sRGB.
TEST_F(BatchRun, APngThroughAColourProfileStepCarriesTheConvertedProfileAndItsMetadata)
{
    testing::TProfiles profiles;
    const QString file = InFile(QStringLiteral("adobe.png"));
    RunPeerTool(QStringLiteral("convert"), {"-size", "48x32", "xc:rgb(200,60,30)", "-depth", "8", file});
    SetTags(file, {"-icc_profile<=" + profiles.Path("adobe.icc"), "-IFD0:Artist=Ann Marsh", "-ExifIFD:ColorSpace=65535",
                   "-XMP-dc:Title=Pier"});
    ASSERT_EQ(TagOf(file, QStringLiteral("ICC_Profile:ProfileDescription")), QStringLiteral("Test AdobeRGB"));
    const QByteArray bytes = ReadBytes(file);
    const QByteArray srgb = ReadBytes(profiles.Path("srgb.icc"));
    const struct {
        const char* Case;
        bool Convert;  // Convert File to PNG after the step
    } rows[] = {{"the step alone", false}, {"with Convert File to PNG", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        QDir(Out).removeRecursively();
        auto batch = row.Convert ? NewBatch({efICSColors, efConvertFile}, Out) : NewBatch({efICSColors}, Out);
        TICSSettings* colours = batch->Effects()->Items(0)->ICSSettings();
        colours->AutoInputProfile = true;
        colours->SourceICSFile = profiles.Path("adobe.icc");
        colours->TargetICSFile = profiles.Path("srgb.icc");
        colours->Precalculation = pcNone;
        if (row.Convert) batch->Effects()->Items(1)->SaveSettings()->OutputFormat = QStringLiteral(".PNG");
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        const QString result = results.Get(0);
        ASSERT_TRUE(result.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) << result.toStdString();
        RunPeerTool(QStringLiteral("pngcheck"), {result});
        // The embedded profile as ImageMagick takes it out of the file.
        const QString extracted = Out + QStringLiteral("/extracted.icc");
        RunPeerTool(QStringLiteral("convert"), {result, extracted});
        EXPECT_EQ(ReadBytes(extracted), srgb) << "the iCCP chunk is not the converted profile";
        EXPECT_EQ(TagOf(result, QStringLiteral("ICC_Profile:ProfileDescription")), QStringLiteral("Test sRGB"));
        // The colours were converted: the pixel ImageMagick sees differs from the Adobe RGB value stored.
        EXPECT_NE(PeerToolText(QStringLiteral("convert"), {result, "-format", "%[pixel:p{1,1}]", "info:"}),
                  QStringLiteral("srgb(200,60,30)"));
        EXPECT_EQ(TagOf(result, QStringLiteral("IFD0:Artist")), QStringLiteral("Ann Marsh"));
        EXPECT_EQ(TagOf(result, QStringLiteral("ExifIFD:ColorSpace")), QStringLiteral("1"));
        EXPECT_EQ(TagOf(result, QStringLiteral("XMP-dc:Title")), QStringLiteral("Pier"));
        EXPECT_EQ(ReadBytes(file), bytes);
    }
}

// A result whose second write (the EXIF thumbnail refresh) fails: a new result is removed and reported failed;
// a file written over its source cannot be given back, so it stays and is a reported result with a warning.
TEST_F(BatchRun, AResultWhoseThumbnailRefreshFailsIsEitherGoneAndFailedOrReported)
{
    // Noise gives a large thumbnail; an EXIF comment fills the segment so that the source's tiny thumbnail
    // fits and the refreshed one does not.
    QImage noise(480, 320, QImage::Format_RGB32);
    uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    const QString tiny = Scratch.filePath(QStringLiteral("tiny.jpg"));
    ASSERT_TRUE(noise.scaled(8, 8).save(tiny, "JPG"));
    const struct {
        const char* Road;
        bool InPlace;
    } cases[] = {{"output folder", false}, {"in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Road);
        QDir(Out).removeRecursively();
        const QString file = InFile(QStringLiteral("full.jpg"));
        ASSERT_TRUE(noise.save(file, "JPG", 95));
        SetTags(file, {"-Model=Cam7", "-UserComment=" + QString(62000, QLatin1Char('c')), "-ThumbnailImage<=" + tiny});
        ASSERT_FALSE(TagOf(file, "ThumbnailLength").isEmpty());
        auto batch = NewBatch({efNegative}, c.InPlace ? QString() : Out);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
        if (c.InPlace) {
            ASSERT_EQ(results.Count(), 1);
            EXPECT_EQ(results.Get(0), file);
            EXPECT_TRUE(batch->ErrorLog()->Get(0).startsWith(file + ": Warning: ")) << batch->ErrorLog()->Get(0).toStdString();
            EXPECT_EQ(TagOf(file, "Model"), QStringLiteral("Cam7"));
        } else {
            EXPECT_EQ(results.Count(), 0);
            EXPECT_FALSE(batch->ErrorLog()->Get(0).contains(QStringLiteral("Warning"))) << batch->ErrorLog()->Get(0).toStdString();
            EXPECT_TRUE(QDir(Out).entryList(QDir::Files).isEmpty()) << QDir(Out).entryList(QDir::Files).join(' ').toStdString();
        }
    }
}

// No result is written through a symbolic link inside the output folder (one named like the result, a linked
// sub-folder), on the save road and on the copy road: the file it points to stays, the image gets an error line.
// An output folder that is itself a link is written where it points.
TEST_F(BatchRun, NoResultIsWrittenThroughALinkInsideTheOutputFolder)
{
    const QString elsewhere = Scratch.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString victim = Put(elsewhere + QStringLiteral("/a.jpg"), "not to be replaced");
    const QString file = Jpeg(InFile("a.jpg"));
    const struct {
        const char* Road;
        bool Pixels;
    } roads[] = {{"save after a pixel step", true}, {"copy", false}};
    const struct {
        const char* Link;
        bool SubFolder;
    } links[] = {{"the result's name", false}, {"a sub-folder", true}};
    for (const auto& road : roads)
        for (const auto& link : links) {
            SCOPED_TRACE(std::string(road.Road) + ", link at " + link.Link);
            QDir(Out).removeRecursively();
            QDir().mkpath(Out);
            const QString linked = link.SubFolder ? OutFile("SubFolder1") : OutFile("a.jpg");
            ASSERT_TRUE(QFile::link(link.SubFolder ? elsewhere : victim, linked));
            auto batch = road.Pixels ? NewBatch({efNegative}, Out) : NewBatch({}, Out);
            Add(link.SubFolder ? batch->Collection()->SubFolders()->Add() : batch->Collection(), file);
            TStringList results;
            batch->Apply(&results, true);
            EXPECT_EQ(results.Count(), 0) << results.Text().toStdString();
            ASSERT_EQ(batch->ErrorLog()->Count(), 1);
            EXPECT_TRUE(batch->ErrorLog()->Get(0).contains(linked + QStringLiteral(" is a symbolic link")))
                << batch->ErrorLog()->Get(0).toStdString();
            EXPECT_EQ(ReadBytes(victim), QByteArray("not to be replaced"));
            EXPECT_TRUE(QFileInfo(linked).isSymLink());
            EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")});
        }
    // The folder the user chose may be a link: the results go where it points.
    QDir(Out).removeRecursively();
    const QString real = Scratch.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, Out));
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        QFile::remove(real + QStringLiteral("/a.jpg"));
        auto batch = road.Pixels ? NewBatch({efNegative}, Out) : NewBatch({}, Out);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        EXPECT_EQ(results.List(), QStringList{OutFile("a.jpg")});
        EXPECT_FALSE(QFileInfo(real + QStringLiteral("/a.jpg")).isSymLink());
        EXPECT_GT(QFileInfo(real + QStringLiteral("/a.jpg")).size(), 100);
    }
    QFile::remove(Out);
}

// The copy road (a list without pixel steps) replaces another image's side file in the output folder only when
// the user says so, as the rename step asks; a side file that does not go along (a FIFO) gets a warning line.
TEST_F(BatchRun, TheCopyRoadAsksBeforeReplacingAnotherImagesSideFileAndSaysWhatItLeft)
{
    const QByteArray packet("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"), others("another image's packet");
    const struct {
        const char* Answer;
        TMsgDlgBtn Button;
        bool Copied;
    } cases[] = {{"No", mbNo, false}, {"Yes", mbYes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        QDir(In).removeRecursively();
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        const QString file = Jpeg(InFile("a.jpg"));
        Put(InFile("a.xmp"), packet);
        Put(OutFile("a.xmp"), others);
        TScriptedMessageDialogs dialogs;
        const TMessageDialogsScope scope(&dialogs);
        dialogs.Press(c.Button);
        auto batch = NewBatch({}, Out);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Message,
                  QStringLiteral("The specified file name %1 already exists. Overwrite?").arg(OutFile("a.xmp")));
        EXPECT_EQ(ReadBytes(OutFile("a.xmp")), c.Copied ? packet : others);
        EXPECT_EQ(QFileInfo::exists(OutFile("a.jpg")), c.Copied);
        EXPECT_EQ(results.Count(), c.Copied ? 1 : 0);
        EXPECT_EQ(batch->ErrorLog()->Count(), c.Copied ? 0 : 1) << batch->ErrorLog()->Text().toStdString();
    }
    // A sound comment that is a FIFO is not copied, and the image's line says so.
    QDir(Out).removeRecursively();
    const QString file = Jpeg(InFile("c.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(InFile("c.wav")).constData(), 0600), 0);
    auto batch = NewBatch({}, Out);
    Add(batch->Collection(), file);
    TStringList results;
    batch->Apply(&results, true);
    EXPECT_EQ(results.List(), QStringList{OutFile("c.jpg")});
    ASSERT_EQ(batch->ErrorLog()->Count(), 1);
    EXPECT_TRUE(batch->ErrorLog()->Get(0).startsWith(file + ": Warning: ")) << batch->ErrorLog()->Get(0).toStdString();
    EXPECT_TRUE(batch->ErrorLog()->Get(0).contains(InFile("c.wav"))) << batch->ErrorLog()->Get(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(OutFile("c.wav")));
}

// With an output folder the work copy is named after its target, which is not written yet: the colour
// conversion still finds the source's embedded profile, and the rename mask the source's EXIF, IPTC and XMP
// values, with pixel steps and without.
TEST_F(BatchRun, StepsReadTheSourcesMetadataAndProfileWhileTheResultGoesToTheOutputFolder)
{
    testing::TProfiles profiles;
    const QString file = MakeTaggedJpeg(InFile("cam.jpg"), 48, 32,
                                        {"-Model=Cam7", "-DateTimeOriginal=2020:01:02 03:04:05",
                                         "-IPTC:Caption-Abstract=Harbour", "-XMP-photoshop:City=Ghent",
                                         "-icc_profile<=" + profiles.Path("adobe.icc")});
    const QByteArray bytes = ReadBytes(file);
    const QString mask = QStringLiteral("%exif:Model_%iptc:ImageCaption_%xmp:photoshop:City_%FileName");
    for (const bool pixels : {false, true}) {
        SCOPED_TRACE(pixels ? "colour conversion" : "rename only");
        QDir(Out).removeRecursively();
        auto batch = pixels ? NewBatch({efICSColors, efRename}, Out) : NewBatch({efRename}, Out);
        if (pixels) {
            TICSSettings* colours = batch->Effects()->Items(0)->ICSSettings();
            colours->AutoInputProfile = true;
            colours->SourceICSFile = profiles.Path("srgb.icc");
            colours->TargetICSFile = profiles.Path("srgb.icc");
            colours->Precalculation = pcNone;
        }
        batch->Effects()->Items(pixels ? 1 : 0)->RenameSettings()->Mask = mask;
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        ASSERT_EQ(results.Count(), 1);
        EXPECT_EQ(QFileInfo(results.Get(0)).fileName(), QStringLiteral("Cam7_Harbour_Ghent_cam.jpg"));
        if (pixels) {
            // ImageMagick's conversion from the embedded profile; the unconverted pixels are far from it.
            const auto converted = UprightByImageMagick(file, {"-intent", "Perceptual", "-black-point-compensation",
                                                               "-profile", profiles.Path("srgb.icc")});
            const auto unconverted = UprightByImageMagick(file);
            ASSERT_TRUE(converted && unconverted);
            const auto written = DecodedJpeg(ReadBytes(results.Get(0)));
            EXPECT_LT(MeanDifference(*written, *converted), 2.0);
            EXPECT_GT(MeanDifference(*written, *unconverted), 2 * MeanDifference(*written, *converted) + 2.0);
        }
        EXPECT_EQ(ReadBytes(file), bytes);
    }
    // A packet in a side file beside the source is read there.
    const QString side = MakeTaggedJpeg(InFile("side.jpg"), 24, 16, {"-Model=Cam8"});
    Put(InFile("side.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                            "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
                            "<photoshop:City>Bruges</photoshop:City></rdf:Description></rdf:RDF></x:xmpmeta>");
    QDir(Out).removeRecursively();
    auto rename = NewBatch({efNegative, efRename}, Out);
    rename->Effects()->Items(1)->RenameSettings()->Mask = QStringLiteral("%xmp:photoshop:City_%exif:Model_%FileName");
    Add(rename->Collection(), side);
    TStringList results;
    rename->Apply(&results, true);
    ASSERT_EQ(results.Count(), 1) << rename->ErrorLog()->Text().toStdString();
    EXPECT_EQ(QFileInfo(results.Get(0)).fileName(), QStringLiteral("Bruges_Cam8_side.jpg"));
}

// The source's colour profile goes with the result only when it describes pixels like those written: a grey
// or CMYK profile never labels RGB pixels; an RGB profile stays with RGB pixels and a grey one with grey pixels.
TEST_F(BatchRun, TheSourceProfileIsWrittenOnlyWithPixelsOfItsColourSpace)
{
    testing::TProfiles profiles;
    struct TCase {
        const char* Name;
        const char* Profile;
        bool Grey;
        const char* Written;  // exiftool's ColorSpaceData of the result, empty for none
    };
    for (const TCase& c : {TCase{"rgb.jpg", "adobe.icc", false, "RGB"}, TCase{"grey-on-rgb.jpg", "grey.icc", false, ""},
                           TCase{"cmyk-on-rgb.jpg", "cmyk.icc", false, ""}, TCase{"grey.jpg", "grey.icc", true, "GRAY"}}) {
        SCOPED_TRACE(c.Name);
        const QString file = InFile(c.Name);
        TJpegGraphic picture;
        picture.Assign(FormatPicture(c.Grey ? ifGray256 : ifTrueColor, 32, 16).get());
        picture.SaveToFile(file);
        SetTags(file, {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05",
                       "-icc_profile<=" + profiles.Path(c.Profile)});
        ASSERT_FALSE(TagOf(file, "ProfileDescription").isEmpty());
        QDir(Out).removeRecursively();
        auto batch = NewBatch({efNegative}, Out);
        Add(batch->Collection(), file);
        TStringList results;
        batch->Apply(&results, true);
        ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
        EXPECT_EQ(TagOf(results.Get(0), "ColorSpaceData"), QString::fromLatin1(c.Written));
        EXPECT_EQ(TagOf(results.Get(0), "Model"), QStringLiteral("Cam"));
    }
}

// An EXIF block that only just fits in its segment (a long user comment) grows past it when written again: the
// result keeps its IPTC, XMP and colour profile, says what it left out, and its pixels are upright whatever
// became of the orientation tag.
TEST_F(BatchRun, ANearlyFullExifBlockLeavesTheOtherMetadataAndAnUprightPicture)
{
    testing::TProfiles profiles;
    const QString file = MakeTaggedJpeg(InFile("full.jpg"), 48, 32,
                                        {"-Model=Cam", "-DateTimeOriginal=2020:01:02 03:04:05", "-Orientation=6",
                                         "-UserComment=" + QString(65300, QLatin1Char('a')), "-IPTC:City=Ghent",
                                         "-XMP-dc:Title=Harbour", "-icc_profile<=" + profiles.Path("adobe.icc")});
    ASSERT_EQ(TagOf(file, "UserComment").size(), 65300) << "the fixture's EXIF block did not fit";
    const QByteArray bytes = ReadBytes(file);
    const auto expected = UprightByImageMagick(file, {"-negate"});
    ASSERT_TRUE(expected);
    auto batch = NewBatch({efNegative}, Out);
    Add(batch->Collection(), file);
    TStringList results;
    batch->Apply(&results, true);
    ASSERT_EQ(results.Count(), 1) << batch->ErrorLog()->Text().toStdString();
    const QString result = results.Get(0);
    EXPECT_EQ(expected->Width(), 32);
    EXPECT_TRUE(ShowsPicture(result, *expected));
    const QString orientation = TagOf(result, "Orientation");
    EXPECT_TRUE(orientation.isEmpty() || orientation == QStringLiteral("1")) << orientation.toStdString();
    EXPECT_EQ(TagOf(result, "IPTC:City"), QStringLiteral("Ghent"));
    EXPECT_EQ(TagOf(result, "XMP-dc:Title"), QStringLiteral("Harbour"));
    EXPECT_EQ(TagOf(result, "ColorSpaceData"), QStringLiteral("RGB"));
    // Whatever EXIF did not come along is said in a warning line.
    if (TagOf(result, "UserComment").size() != 65300) {
        ASSERT_EQ(batch->ErrorLog()->Count(), 1) << batch->ErrorLog()->Text().toStdString();
        EXPECT_TRUE(batch->ErrorLog()->Get(0).startsWith(file + ": Warning: ")) << batch->ErrorLog()->Get(0).toStdString();
    }
    EXPECT_EQ(ReadBytes(file), bytes);
}

}  // namespace brs::test
