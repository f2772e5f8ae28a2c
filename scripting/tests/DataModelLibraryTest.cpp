// The data model's script library ("uWallSched") on the program's scripter: what it registers against the
// hand-made table, the image record, collection and model members run from scripts against the C++
// answers, the edge cases of the unit's routines and variables, what a script keeps of the program's
// objects once they are gone, and script routines as handlers of the data model's events.
#include "DataModelLibraryTable.h"
#include "RegistrationTable.h"
#include "ScriptRun.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "foundation/planning/uPeriods.h"
#include "setup/uPublic.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP_schema.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/tests/FakeVolumes.h"
#include "testing/PeerTool.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Events.h"
#include "model/uWallSched_TemplateFiles.h"
#include "model/uWallSched_Wallpaper.h"
#include "model/uWaveFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

namespace brs::script::test {
namespace {

// A grey JPEG of w x h with the tags exiftool puts in ("-Make=Velkin").
QString MakeTaggedJpeg(const QString& path, int w, int h, const QStringList& assignments = {})
{
    // The picture is one flat grey at 72 dpi, true colour and without a palette. It goes to disk
    // before any tags are added, because exiftool edits a file that exists and does not make one.
    TJpegGraphic g;
    g.NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    g.Fill(MakeRgb(128, 128, 128));
    g.SaveToFile(path);
    // The tool starts only when there are tags to write, so untagged pictures cost no extra
    // process. The option -overwrite_original stops exiftool from leaving its backup copy beside
    // the file, which would otherwise sit in folders that some tests read as a whole.
    if (!assignments.isEmpty())
        brs::test::RunPeerTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                                                               + assignments + QStringList{path});
    return path;
}

// One tag's value as exiftool reads it (numbers as numbers); empty when absent.
QString TagOf(const QString& file, const QString& tag)
{
    // The option -s3 prints the bare value without the tag's name, and -n turns off exiftool's
    // conversion to readable words, so the text can be compared directly. The tag may carry a
    // group, as in "IPTC:ObjectName", to tell apart equal names in different metadata blocks.
    return brs::test::PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1Char('-') + tag, file});
}

// Writes the bytes as they are, zeros included, and hands the path back so the call can stand
// inside an expression. The file closes when the local QFile goes out of scope, so the contents
// are on disk before a caller opens it again. A failed open is recorded as a test failure but does
// not end the test.
QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// The data model's globals the library reads, made for a test and taken down after it: the current user,
// the effect catalogue, the field mappings and the extension lists (the picture classes of the program's
// start are left alone, as the other tests of this binary expect).
struct TModelGlobals {
    // The body may overwrite the extension lists at once: the member Saved has a default
    // initialiser, and such members are set up before the constructor's body runs, wherever they
    // are declared in the struct.
    TModelGlobals()
    {
        // The effect names are set up before the effects are built, and the destructor takes the
        // four globals down in the opposite order. A new global belongs at the mirrored place in
        // both.
        CreateCurrentUser();
        InitEffectNames();
        BuildAllEffects();
        CreateImageMappings();
        // The lists get small known contents in place of whatever the binary had. Several tests
        // count on them: the three phantom extensions, for example, are the 3 in the sum that the
        // thread test expects.
        UnSaveableExtentions = {QStringLiteral(".PSD")};
        PhantomExtentions = {QStringLiteral(".THM"), QStringLiteral(".WAV"), QStringLiteral(".XMP")};
        SupportedMusicExtentions = {QStringLiteral(".MP3"), QStringLiteral(".WAV")};
        SupportedExtentions = {QStringLiteral(".JPG"), QStringLiteral(".PNG")};
    }
    // Puts the lists back by position, so the indexes 0 to 3 must follow the order in which Saved
    // is filled. Swapping two names in one place alone would hand one list's contents to another
    // for the rest of the binary.
    ~TModelGlobals()
    {
        UnSaveableExtentions = Saved[0];
        PhantomExtentions = Saved[1];
        SupportedMusicExtentions = Saved[2];
        SupportedExtentions = Saved[3];
        FreeImageMappings();
        FreeAllEffects();
        ClearEffectNames();
        FreeCurrentUser();
    }
    // Copies of the lists as they were before this object was made. They are values, not
    // references, so later writes by a test or a script do not reach them.
    const QStringList Saved[4] = {UnSaveableExtentions, PhantomExtentions, SupportedMusicExtentions, SupportedExtentions};
};

// googletest makes a new fixture object for each test, so every test starts with fresh globals and
// an empty folder of its own, and no test sees files or list changes of an earlier one.
class DataModelLibrary : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test's body, so no test runs with a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    // Builds a name inside the temporary folder and touches nothing on disk. Several tests use it
    // on purpose for records whose file does not exist.
    QString Path(const QString& name) const { return Temp.filePath(name); }
    // A collection of the given files, in order.
    TOwnedPtr<TImageCollection> CollectionOf(const QStringList& files)
    {
        // The collection is made without an owner, so the returned pointer is what keeps it alive.
        // A script that was given the object by AddObject holds no share in it; the lifetime test
        // relies on this.
        TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
        // A record needs no more than a name here. The files are not opened or checked, so names
        // of missing files are accepted.
        for (const QString& f : files) c->Items()->Add()->FileName = f;
        return c;
    }
    // Members are destroyed in reverse order, after the locals of the test's body. The scripters
    // and collections of a test are therefore gone before the globals they read are freed.
    TModelGlobals Globals;
    QTemporaryDir Temp;
};

// A script's result (or its error) as text gtest prints.
std::string RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

// ---- The registration table ----------------------------------------------------------------------------

TEST_F(DataModelLibrary, RegistrationEqualsTheTableBothWays)
{
    TkvScripter s;
    // Compares the scripter's registration with the hand-made table and returns the names of the
    // event adapters found on the way. The count check below ties that set to the list of
    // signatures, so an adapter added to the library fails here until it gets a row of its own.
    const std::set<QString> adapters = ExpectRegistrationEqualsTable(s, DataModelLibraryTable, {"uWallSched"}, {});
    // The C++ function type expected behind each event name. The comparison is on exact types, so
    // an argument taken as const QString& and one taken as QString count as different signatures.
    const std::pair<const char*, std::type_index> signatures[] = {
        {"TGalleryEvent", typeid(void(TPersistent*, TImageGallery*))},
        {"TCollectionEvent", typeid(void(TPersistent*, TImageCollection*))},
        {"TImageEvent", typeid(void(TPersistent*, TImageItem*))},
        {"TCommandEvent", typeid(void(TPersistent*, const QString&))},
        {"TImageItemsEvent", typeid(void(TPersistent*, TImageItems*))},
    };
    EXPECT_EQ(adapters.size(), std::size(signatures));
    for (const auto& [name, sig] : signatures) {
        // The lookup gives an empty optional for a name without an adapter. The ASSERT must come
        // before the dereference, which would be undefined on an empty one.
        const auto got = TatEventAdapters::SignatureOf(QString::fromLatin1(name));
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_TRUE(*got == sig) << name;
    }
    // The library follows the foundation's "uPublic", so its SupportedExtentions is the one scripts name.
    QStringList order;
    // The other libraries are filtered out, so the check is about the relative order of these two
    // names and stays valid when further libraries come between or around them.
    for (const auto& l : s.Libraries())
        if (l->Name() == QLatin1String("uPublic") || l->Name() == QLatin1String("uWallSched")) order << l->Name();
    EXPECT_EQ(order, (QStringList{"uPublic", "uWallSched"}));
    // The effect constants are the kinds table's, by ordinal.
    for (const TEffectKind& kind : EffectKinds())
        EXPECT_EQ(RunText(s, QStringLiteral("result := %1").arg(QLatin1String(kind.Identifier))),
                  std::to_string(int(kind.Effect)));
}

// ---- Members against the C++ answers -------------------------------------------------------------------

// Text of a value as a script's result reads: Booleans as True/False, objects by identity.
QString Text(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// The overload follows the static type of the answer: a bool gives "True", an int such as 120
// gives its digits. A wider integer must be cast to int by the caller, because its conversions to
// bool and to int rank equally and the call would be ambiguous. A pointer would turn into a bool
// silently, so pointers are compared first.
QString Text(int i) { return QString::number(i); }

// Each row is a script expression beside the text of the C++ answer for the same member on the
// same object. Identity is tested inside the script, as in "Item.ImageCollection = Coll", which is
// True only if the object reached by two ways compares as one.
TEST_F(DataModelLibrary, MembersAnswerWhatTheDataModelAnswers)
{
    TkvScripter s;
    const QString jpeg = MakeTaggedJpeg(Path("a.jpg"), 40, 30, {"-Make=Velkin", "-Model=Bench One"});
    // The length 12 is given because the text holds zero bytes: without it the array would end
    // after "RIFF". The file has the picture's base name, which lets the HasWave row have a sound
    // to look for.
    WriteBytes(Path("a.WAV"), QByteArray("RIFF\0\0\0\0WAVE", 12));
    TImageModel model;
    TImageGallery* gallery = model.Galleries()->Add();
    gallery->GalleryName = QStringLiteral("Main");
    TImageCollection* coll = gallery->Collections()->Add();
    coll->CollectionName = QStringLiteral("Trip");
    // The source is the temporary folder itself, the value that the FindSource row searches for.
    coll->CollectionSource = Temp.path();
    TImageItem* item = coll->Items()->Add();
    item->FileName = jpeg;
    // A second record whose file is not on disk. It gives the index 1 that IsSameFileAs compares
    // with, and a second name for GetNames.
    coll->Items()->Add()->FileName = Path("b.png");
    // The subfolder gives the search by GUID something below the top level to find, and its links
    // to the parent are checked from the script.
    TImageCollection* sub = coll->SubFolders()->Add();
    sub->CollectionName = QStringLiteral("Sub");
    // The names are how the scripts below reach the program's objects. The model and what it holds
    // stay owned on the C++ side and live to the end of the test.
    s.AddObject(QStringLiteral("Model"), &model);
    s.AddObject(QStringLiteral("Gallery"), gallery);
    s.AddObject(QStringLiteral("Coll"), coll);
    s.AddObject(QStringLiteral("Item"), item);
    TImageCollections* lists = gallery->Collections();
    // The expected texts are computed while this array is filled, so every C++ answer is taken
    // before the first script runs. A row must therefore not change what a later row reads: a
    // script that renamed the item, say, would make the answers already stored for it stale.
    const struct {
        QString Script;
        QString Expected;
    } cases[] = {
        // The record.
        {"Item.IsJpeg", Text(item->IsJpeg())},
        {"Item.IsTif", Text(item->IsTif())},
        {"Item.IsCrw", Text(item->IsCrw())},
        {"Item.IsNef", Text(item->IsNef())},
        {"Item.IsRaw", Text(item->IsRaw())},
        {"Item.IsSaveable", Text(item->IsSaveable())},
        {"Item.CanUpdateExif", Text(item->CanUpdateExif())},
        {"Item.ExifFileName", item->ExifFileName()},
        {"Item.XMPFileName", item->XMPFileName()},
        {"Item.ImageFileSize", item->ImageFileSize()},
        {"Item.ImageDimensions", item->ImageDimensions()},
        {"Item.HasExif", Text(item->HasExif())},
        {"Item.HasExifThumb(True)", Text(item->HasExifThumb())},
        {"Item.ExifValue('Make')", item->ExifValue(QStringLiteral("Make"))},
        {"Item.ShortExif", item->ShortExif()},
        {"Item.HasIPTC", Text(item->HasIPTC())},
        {"Item.HasXMP", Text(item->HasXMP())},
        {"Item.MediumLoaded", Text(item->MediumLoaded())},
        {"Item.HasThumb", Text(item->HasThumb())},
        {"Item.HasWave", Text(item->HasWave())},
        {"Item._BuildThumbFileName('tmb', False)", item->_BuildThumbFileName(QStringLiteral("tmb"), false)},
        {"Item._BuildImageFileName('img')", item->_BuildImageFileName(QStringLiteral("img"))},
        {"Item.IsSameFileAs(Coll.Items.Items[1])", Text(item->IsSameFileAs(coll->Items()->Items(1)))},
        {"Item.ImageCollection = Coll", "True"},
        {"Item.ImageModel = nil", Text(item->ImageModel() == nullptr)},
        {"Item.ThumbWidth", Text(item->ThumbWidth())},
        {"Item.StatusBarHintText", item->StatusBarHintText()},
        {"Item.GetHintText = Item.HintText", "True"},
        {"Item._Rating", Text(item->Rating())},
        {"Item._IsMainVersion", Text(item->IsMainVersion())},
        {"Item._IsVersion", Text(item->IsVersion())},
        {"Item._IsPropped", Text(item->IsPropped())},
        {"Item.Graphic = nil", "True"},
        // The collection, its lists, the gallery and the model.
        {"Coll.Items.GetNames", coll->Items()->GetNames()},
        {"Coll.Items.CountLoaded", Text(coll->Items()->CountLoaded())},
        {"Coll.HasImages(False)", Text(coll->HasImages(false))},
        {"Coll.TopCollection = Coll", Text(coll->TopCollection() == coll)},
        {"Coll.FindFile('" + jpeg + "') = Item", Text(coll->FindFile(jpeg) == item)},
        {"Coll.FindFileName('" + jpeg + "', mtFixed, '', 0, True, False) = Item",
         Text(coll->FindFileName(jpeg, mtFixed, QString(), 0, true, false) == item)},
        {"Coll.CountFileName('" + jpeg + "', mtFixed, '', 0, True, False)",
         Text(coll->CountFileName(jpeg, mtFixed, QString(), 0, true, false))},
        {"Coll.FindItem('" + item->GUID() + "') = Item", Text(coll->FindItem(item->GUID()) == item)},
        {"Coll.FindCollection('" + sub->GUID() + "').CollectionName", "Sub"},
        {"Coll.FindHotItem = nil", Text(coll->FindHotItem() == nullptr)},
        {"Coll.SubFolders.Items[0].ParentCollection = Coll", "True"},
        {"Coll.SubFolders.ParentCollection = Coll", "True"},
        {"Coll.Gallery = Gallery", "True"},
        {"Coll.SearchCollection", Text(coll->SearchCollection)},
        {"Gallery.Collections.CountFilled", Text(lists->CountFilled())},
        {"Gallery.Collections.CountRelevant", Text(lists->CountRelevant())},
        {"Gallery.Collections.FindNamed('trip') = Coll", Text(lists->FindNamed(QStringLiteral("trip")) == coll)},
        {"Gallery.Collections.FindSource('" + Temp.path() + "') = Coll", Text(lists->FindSource(Temp.path()) == coll)},
        {"Gallery.Collections.UniqueCollectionName(Coll, 'x')", lists->UniqueCollectionName(coll, QStringLiteral("x"))},
        {"Gallery.Collections.Gallery = Gallery", "True"},
        {"Gallery.FilledCollections", Text(gallery->FilledCollections())},
        {"Gallery.UniqueCollectionName(Coll)", gallery->UniqueCollectionName(coll)},
        {"Gallery.FindCollection('" + coll->GUID() + "') = Coll", "True"},
        {"Gallery.FindItem('" + coll->GUID() + "', '" + item->GUID() + "') = Item",
         Text(gallery->FindItem(coll->GUID(), item->GUID()) == item)},
        {"Model.Galleries.FindCollection('" + coll->GUID() + "') = Coll", "True"},
        {"Model.FilledGalleries", Text(model.FilledGalleries())},
        {"Model.UniqueGalleryName(Gallery)", model.UniqueGalleryName(gallery)},
        {"Model.FindFileName('" + jpeg + "', mtFixed, '', 0) = Item", Text(model.FindFileName(jpeg, mtFixed, QString(), 0) == item)},
        {"Model.FileName", model.FileName},
        // Routines.
        {"IsSupportedImageFile('x.jpg')", Text(IsSupportedImageFile(QStringLiteral("x.jpg")))},
        {"IsPhantomFile('x.thm')", Text(IsPhantomFile(QStringLiteral("x.thm")))},
        {"IsSupportedMusicFile('x.mp3')", Text(IsSupportedMusicFile(QStringLiteral("x.mp3")))},
        {"IsSaveableImageFile('x.psd')", Text(IsSaveableImageFile(QStringLiteral("x.psd")))},
        {"UNCFileName('" + jpeg + "')", UNCFileName(jpeg)},
        {"CalculateTextLength(200, nil)", Text(CalculateTextLength(200))},
        {"NewGraphic('x.jpg') <> nil", Text(NewGraphic(QStringLiteral("x.jpg")) != nullptr)},
        {"WaterMarkText", WaterMarkText},
        {"ICMFolder", ICMFolder},
        {"AllowRAWMetaWriting", Text(AllowRAWMetaWriting)},
        {"DoBreak", Text(DoBreak)},
        {"PhantomExtentions.Text", PhantomExtentions.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")},
        {"CurrentUser.UserName", CurrentUser()->UserName},
        {"ImageIPTCMapping.Count", Text(ImageIPTCMapping()->Count())},
        {"OMService <> nil", "True"},
        {"ThumbCritical <> nil", "True"},
    };
    // One scripter runs the rows one after another, with the expression placed behind "result :=
    // ". The script's source is the failure message, so a broken row can be found without
    // counting.
    for (const auto& c : cases)
        EXPECT_EQ(RunText(s, QStringLiteral("result := ") + c.Script), c.Expected.toStdString()) << c.Script.toStdString();
}

// The desktop and the sound player, recorded.
struct TRecordingWallpaper : TWallpaperSetter {
    // Points at a list in the test and does not own it. The list must outlive the setter, which
    // the test ensures by putting the previous setter back before it ends.
    QStringList* Applied;
    explicit TRecordingWallpaper(QStringList* applied) : Applied(applied) {}
    // Notes the file name and reports success without touching the desktop, so the caller goes on
    // as it would after a real change of wallpaper.
    bool Apply(const QString& FileName) override
    {
        *Applied << FileName;
        return true;
    }
};

// The same chain of file operations is run once from C++ on a twin folder and once from a script,
// and the two sets of results are compared. Both sides must keep the same steps in the same order,
// since each step works on the file the one before it left.
TEST_F(DataModelLibrary, FileSoundAndDesktopOperationsFromScripts)
{
    QStringList applied;
    // The earlier setter is kept so that it can be put back at the end. An ASSERT added between
    // here and the end of the test would return early and leave the recording setter installed
    // with a dangling pointer.
    auto previousSetter = SetWallpaperSetter(std::make_unique<TRecordingWallpaper>(&applied));
    QByteArray played;
    // The player refers to a local variable, so it has to be removed before the test returns. It
    // keeps the last bytes it was given.
    SetSoundPlayer([&played](const QByteArray& wave) { played = wave; });
    TkvScripter s;
    const QString jpeg = MakeTaggedJpeg(Path("a.jpg"), 40, 30);
    // The four size bytes hold 4 in little-endian order, the length of "WAVE" that follows them.
    // With "RIFF" in front the whole array is 12 bytes, which is the number the script reports as
    // ms.Size.
    const QByteArray wave("RIFF\x04\0\0\0WAVE", 12);
    WriteBytes(Path("a.WAV"), wave);
    // The target folder of the later MoveFile call is made beforehand, here for the script and
    // below for the twin.
    QDir(Temp.path()).mkdir(QStringLiteral("sub"));
    auto coll = CollectionOf({jpeg});
    s.AddObject(QStringLiteral("Coll"), coll.get());
    // The slash at the end lets the script's text put a file name directly behind the marker, as
    // in '%1copy.jpg'.
    const QString dir = Temp.path() + QLatin1Char('/');
    // The C++ answers, on a twin folder.
    const QString twin = dir + QStringLiteral("twin/");
    QDir(Temp.path()).mkpath(QStringLiteral("twin/sub"));
    // A copy and not a second picture, so both sides start from the same bytes.
    QFile::copy(jpeg, twin + QStringLiteral("a.jpg"));
    WriteBytes(twin + QStringLiteral("a.WAV"), wave);
    auto twinColl = CollectionOf({twin + QStringLiteral("a.jpg")});
    QStringList answers;
    {
        TImageItem* it = twinColl->Items()->Items(0);
        // The operator << evaluates its left side first, so the wallpaper is set before the copy
        // is made. The copy is the file that the next steps rename, move and delete.
        answers << Text(it->SetAsWindowsWallpaper(8, 6, true, false)) << Text(it->CopyFile(twin + QStringLiteral("copy.jpg"), true, false));
        TImageItem* c = twinColl->AddImage(twin + QStringLiteral("copy.jpg"), false);
        answers << Text(c->RenameFile(QStringLiteral("renamed.jpg")));
        // The new path is set by hand, here and after the move, and the script does the same. The
        // next operation then starts from a known path whatever the call itself did to the record.
        // RenameFile is given a bare name, MoveFile a full path.
        c->FileName = twin + QStringLiteral("renamed.jpg");
        answers << Text(c->MoveFile(twin + QStringLiteral("sub/moved.jpg"), true));
        c->FileName = twin + QStringLiteral("sub/moved.jpg");
        answers << Text(c->DeleteFile(false, false));
    }
    // The C++ side has gone through the recording setter too. Its entry is dropped so that the
    // check for one entry further down speaks of the script's call alone.
    applied.clear();
    // The expected text has three parts: "True True 12" for the sound found, extracted and
    // measured, then the twin's five answers for wallpaper, copy, rename, move and delete, then
    // "False", because RemoveWav comes before the last HasWave.
    EXPECT_EQ(RunText(s, QStringLiteral(
                             "var it, ms, c; begin it := Coll.Items.Items[0]; ms := TMemoryStream.Create; "
                             "result := BoolToStr(it.HasWave, True) + ' ' + BoolToStr(it.ExtractWav(ms), True) + ' ' + IntToStr(ms.Size); "
                             "it.PlayEmbeddedWav; it.StoreWavToFile('%1out.wav'); "
                             "result := result + ' ' + BoolToStr(it.SetAsWindowsWallpaper(8, 6, True, False), True); "
                             "result := result + ' ' + BoolToStr(it.CopyFile('%1copy.jpg', True, False), True); "
                             "c := Coll.AddImage('%1copy.jpg', False); "
                             "result := result + ' ' + BoolToStr(c.RenameFile('renamed.jpg'), True); c.FileName := '%1renamed.jpg'; "
                             "result := result + ' ' + BoolToStr(c.MoveFile('%1sub/moved.jpg', True), True); c.FileName := '%1sub/moved.jpg'; "
                             "result := result + ' ' + BoolToStr(c.DeleteFile(False, False), True); it.RemoveWav; "
                             "result := result + ' ' + BoolToStr(it.HasWave, True); end.")
                             .arg(dir)),
              (QStringLiteral("True True 12 ") + answers.join(QLatin1Char(' ')) + QStringLiteral(" False")).toStdString());
    // The player got the whole file, header included, and not just the data inside it.
    EXPECT_EQ(played, wave);
    // The written file is read by another process, so the check is on what reached the disk and
    // not on anything the program still holds.
    EXPECT_EQ(brs::test::RunPeerTool(QStringLiteral("cat"), {dir + QStringLiteral("out.wav")}), wave);
    // A single entry shows that the script's call reached the desktop setter exactly once.
    EXPECT_EQ(applied.size(), 1);
    // For the working files the script's folder must match the twin's, whether the file is there
    // or not. The original a.jpg is required in any case, so the chain must not have consumed the
    // picture it started from.
    for (const char* name : {"copy.jpg", "renamed.jpg", "sub/moved.jpg", "a.jpg"})
        EXPECT_EQ(QFileInfo::exists(dir + QLatin1String(name)), QFileInfo::exists(twin + QLatin1String(name)) || QByteArray(name) == "a.jpg")
            << name;
    // RemoveWav took away the separate sound file as well as changing the answer of HasWave.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("a.WAV")));
    // Empties the player while the captured array still exists. Left in place, the lambda would
    // refer to a variable that is gone in the next test that plays a sound.
    SetSoundPlayer({});
    SetWallpaperSetter(std::move(previousSetter));
}

// Reads a folder into a collection from a script, works on the records, then saves the model and
// loads it into a second one. The numbers come from a C++ collection that reads the same folder.
TEST_F(DataModelLibrary, CollectionAndModelOperationsFromScripts)
{
    TkvScripter s;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) MakeTaggedJpeg(Path(QString::fromLatin1(name)), 16, 12);
    // Two models, one to save from and one to load into, so that the counts after loading cannot
    // come from records that were in memory already.
    TImageModel model, loaded;
    TImageCollection* coll = model.Galleries()->Add()->Collections()->Add();
    auto target = CollectionOf({});
    TPeriods periods;
    // One period with wide bounds, shared by the C++ calls and the script, so both sides ask the
    // same question of the same records.
    TPeriod* all = periods.AddPeriod(0, 1e6);
    s.AddObject(QStringLiteral("Model"), &model);
    s.AddObject(QStringLiteral("Loaded"), &loaded);
    s.AddObject(QStringLiteral("Coll"), coll);
    s.AddObject(QStringLiteral("Target"), target.get());
    s.AddObject(QStringLiteral("All"), all);
    // There is no slash at the end here; the script's text writes '%1/z.jpg' with its own.
    const QString dir = Temp.path();
    // The C++ answers over a collection read the same way.
    auto expected = CollectionOf({});
    // This runs before the script, which later saves m.vsk into the same folder. Both sides
    // therefore read the folder without that file.
    expected->ReadFolder(dir, false);
    auto enumerated = CollectionOf({});
    expected->EnumImagesForPeriod(all, enumerated.get());
    // The count is taken between the two calls because both fill the same collection. The script
    // does likewise with Target, so what EnumAllImages does to a target that already has records
    // is part of the comparison.
    const int inPeriod = enumerated->Images();
    expected->EnumAllImages(enumerated.get());
    // The fifth answer comes from renaming the first record to z.jpg and finding it by that name;
    // deleting that name must then leave one record less, 2 if 3 were read. The folder's path is
    // filled in last in the expected text, since chained arg calls scan text inserted earlier and
    // a percent sign in a path could be taken for a marker.
    EXPECT_EQ(RunText(s, QStringLiteral(
                             "var t, g; begin Coll.ReadFolder('%1', False); result := IntToStr(Coll.Images); "
                             "Coll.ReSort; Coll.ClearThumbs; g := Coll.GUID; Coll.BuildNewGUIDs; "
                             "result := result + ' ' + BoolToStr(g <> Coll.GUID, True); "
                             "t := Target; Coll.EnumImagesForPeriod(All, t); result := result + ' ' + IntToStr(Target.Images); "
                             "Coll.EnumAllImages(Target); result := result + ' ' + IntToStr(Target.Images); "
                             "Coll.UpdateFileName(Coll.Items.Items[0], '%1/z.jpg'); "
                             "result := result + ' ' + BoolToStr(Coll.FindFile('%1/z.jpg') <> nil, True); "
                             "Coll.DeleteFileName('%1/z.jpg'); result := result + ' ' + IntToStr(Coll.Images); "
                             "Coll.CleanUpParentEntries; Coll.CleanUpEmptyFolders; "
                             "Model.Save('%1/m.vsk', False); Loaded.Load('%1/m.vsk', False); "
                             "result := result + ' ' + IntToStr(Loaded.Galleries.Count) + ' ' + Loaded.FileName; end.")
                             .arg(dir)),
              QStringLiteral("%1 True %2 %3 True %4 %5 %6/m.vsk")
                  .arg(expected->Images())
                  .arg(inPeriod)
                  .arg(enumerated->Images())
                  .arg(expected->Images() - 1)
                  .arg(model.Galleries()->Count())
                  .arg(dir)
                  .toStdString());
}

// Covers routines that draw, write templates and reset objects. The drawing calls have no result
// to compare, so for them the test shows that they run from a script without an error; the file,
// template and reset calls are checked by what they return or leave behind.
TEST_F(DataModelLibrary, DrawingTemplateAndResetRoutinesFromScripts)
{
    TkvScripter s;
    const QString jpeg = MakeTaggedJpeg(Path("a.jpg"), 24, 18);
    TBitmap bitmap;
    // The picture and the overlay have real sizes for the watermark calls. The third graphic
    // starts empty and receives what the script's search in the stream finds, as the local scanned
    // does on the C++ side.
    TDibGraphic graphic, overlay, found;
    graphic.NewImage(40, 30, ifTrueColor, nullptr, 72, 72);
    overlay.NewImage(8, 6, ifTrueColor, nullptr, 72, 72);
    TOwnedPtr<THTMLTemplate> tem(NewObject<THTMLTemplate>(nullptr));
    TOwnedPtr<TEffectObject> effect(NewObject<TEffectObject>(nullptr));
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    s.AddObject(QStringLiteral("Bmp"), &bitmap);
    s.AddObject(QStringLiteral("G"), &graphic);
    s.AddObject(QStringLiteral("Overlay"), &overlay);
    s.AddObject(QStringLiteral("Found"), &found);
    s.AddObject(QStringLiteral("Tem"), tem.get());
    s.AddObject(QStringLiteral("Effect"), effect.get());
    s.AddObject(QStringLiteral("Design"), design.get());
    const QString dir = Temp.path() + QLatin1Char('/');
    // The C++ answers.
    QString size;
    // The C++ side stores under the prefix "q" and the script under "p", so neither writes over
    // the other's file. The expected name is this one with q replaced by p; the replacement hits
    // every q in the name, so what the routine appends must contain none. The size text comes back
    // through the second argument on both sides.
    const QString blank = StoreBlankThumb(dir + QStringLiteral("q"), size, 50, nullptr, false, TColor(0));
    TOwnedPtr<TEffectObject> reset(NewObject<TEffectObject>(nullptr));
    // A second effect, reset from C++, supplies the GUID that the script's reset effect must have
    // afterwards.
    ResetEffect(reset.get());
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int64_t start = 0, end = 0;
    TDibGraphic scanned;
    // The positions and the answer found here are the expected ones for the script, which searches
    // the same bytes from a memory stream. Both positions start from 0, as they do in the script.
    const bool inStream = FindJpegInStream(file, start, end, &scanned, 0, false, 0, 0);
    // The folder and the picture's path go in through a single call of arg with two values, which
    // fills both markers in one pass, so a percent sign in the first path cannot be mistaken for
    // the second marker. The file name and size returned for the blank thumbnail open the result,
    // and the two "True" at its end are the template stored and loaded.
    EXPECT_EQ(RunText(s, QStringLiteral(
                             "var sz, p, l, ms, t; begin CrossImage(Bmp, 20, 10, 'gone'); ApplyWatermark(G, 'mark'); "
                             "AddWatermark(G, Overlay, 1, 1); sz := ''; result := ExtractFileName(StoreBlankThumb('%1p', sz, 50, nil, False, 0)) + ' ' + sz; "
                             "ms := TMemoryStream.Create; ms.LoadFromFile('%2'); p := 0; l := 0; "
                             "result := result + ' ' + BoolToStr(FindJpegInStream(ms, p, l, Found, 0, False, 0, 0), True) + ' ' + IntToStr(p) + ' ' + IntToStr(l); "
                             "t := Tem; result := result + ' ' + BoolToStr(StoreTemplateToFile('%1t.tem', t), True) + ' ' + "
                             "BoolToStr(LoadTemplateFromFile('%1t.tem', t), True); StoreDefaultTemplate('%1', Tem); ReadDefaultTemplate('%1', Tem); "
                             "ResetEffect(Effect); ResetFrameDesign(Design); ReleaseBitmap(Bmp); end.")
                             .arg(dir, jpeg)),
              QStringLiteral("%1 %2 %3 %4 %5 True True").arg(QFileInfo(blank).fileName().replace(QLatin1Char('q'), QLatin1Char('p')), size,
                                                             inStream ? "True" : "False")
                  .arg(start)
                  .arg(end)
                  .toStdString());
    EXPECT_EQ(effect->GUID(), reset->GUID());
    // The last thing the script did to this object was to store and read the default template, so
    // it must now carry the default's GUID instead of the one it had.
    EXPECT_EQ(tem->GUID(), QString::fromLatin1(DefaultTemplateGUID));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("default.tem")));
    // A canvas the script cannot draw on is a script error.
    EXPECT_TRUE(RunText(s, QStringLiteral("CenterText(Bmp, 'x', 0, Rect(0, 0, 10, 10))")).starts_with("error:"));
}

// The same members on a record of one folder from a script and on its twin in another folder from C++.
TEST_F(DataModelLibrary, SavingMetadataAndSearchMembersAnswerAsOnTheTwin)
{
    TkvScripter s;
    // Two folders keep the file names equal on both sides. An answer made from the bare name can
    // then be compared directly.
    QDir(Temp.path()).mkpath(QStringLiteral("mine"));
    QDir(Temp.path()).mkpath(QStringLiteral("twin"));
    const QString mine = MakeTaggedJpeg(Path("mine/a.jpg"), 24, 18, {"-Make=Velkin", "-IPTC:Keywords=boat"});
    const QString twin = Path("twin/a.jpg");
    // The copy is made after the tags were written, so both files carry the same metadata. Without
    // a twin there is nothing to compare with, hence the ASSERT.
    ASSERT_TRUE(QFile::copy(mine, twin));
    auto coll = CollectionOf({mine});
    auto twinColl = CollectionOf({twin});
    // Separate receivers for the two sides: a shared one would still hold the first side's tags or
    // hits when the second side is counted.
    TIPTCTags tags, twinTags;
    TImageModelItems models;
    TStringList found, twinFound;
    // One settings object serves both sides, so a difference in the thumbnails' answers cannot
    // come from the settings.
    TOwnedPtr<TResizeSettings> resize(NewObject<TResizeSettings>(nullptr));
    s.AddObject(QStringLiteral("Resize"), resize.get());
    s.AddObject(QStringLiteral("Coll"), coll.get());
    s.AddObject(QStringLiteral("Tags"), &tags);
    s.AddObject(QStringLiteral("Models"), &models);
    s.AddObject(QStringLiteral("Found"), &found);
    const QString dir = Path("mine/");
    // The positions matter, since some are checked by number at the end: 0 and 1 are the loaded
    // counts after Load and Unload, 2 and 3 the thumbnail's making and presence, 4 and 5 the IPTC
    // value written and read. A new step placed among these shifts the numbers used there.
    QStringList answers;
    {
        TImageItem* it = twinColl->Items()->Items(0);
        it->Load(0, 0);
        answers << Text(twinColl->Items()->CountLoaded());
        it->Unload();
        answers << Text(twinColl->Items()->CountLoaded());
        // The left side of << is evaluated before the right, so HasThumb is asked after
        // CreateThumb has run. The next statement depends on the same order: the value is added
        // first and read back second.
        answers << Text(it->CreateThumb(resize.get(), true, true, false, false)) << Text(it->HasThumb());
        answers << Text(it->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent"))) << it->IPTCValue(QStringLiteral("City"));
        it->RemoveIPTCValue(QStringLiteral("City"));
        // The value is read once more after its removal. If it comes back empty it still takes its
        // place between two separators, in the joined list here and in the script's text alike, so
        // the two strings stay aligned.
        answers << it->IPTCValue(QStringLiteral("City"));
        it->MapToIPTC(&twinTags, false);
        answers << Text(twinTags.Count());
        // The mask's "%FileName" also stands in the script's source, which goes through arg. It
        // comes through unchanged because a marker there is a percent sign followed by a digit.
        answers << it->ParseMask(QStringLiteral("%FileName"), nullptr, 0, 0, nullptr, nullptr);
        answers << Text(twinColl->SearchTitle(QStringLiteral("a"), &twinFound, false, nullptr)) << Text(twinFound.Count());
        answers << Text(it->RemoveExifAndIPTC());
        // The record was unloaded further up, so it is loaded again before the conversion and the
        // save, after the metadata has been removed from it.
        it->Load(0, 0);
        answers << Text(it->ConvertTo(Path("twin/a.png"), true, QString(), 90, 0, true, true, tcNone));
        answers << Text(it->Save(90, 0, QString(), true, true, false, tcNone));
    }
    // The script passes 0 where the C++ block passes tcNone. The last "True" has no twin: it is
    // the search for an unknown GUID among the empty list of models, which must give nil.
    EXPECT_EQ(RunText(s, QStringLiteral(
                             "var it, r; begin it := Coll.Items.Items[0]; "
                             "it.Load(0, 0); r := IntToStr(Coll.Items.CountLoaded); it.Unload; r := r + ' ' + IntToStr(Coll.Items.CountLoaded); "
                             "r := r + ' ' + BoolToStr(it.CreateThumb(Resize, True, True, False, False), True) + ' ' + BoolToStr(it.HasThumb, True); "
                             "r := r + ' ' + BoolToStr(it.AddIPTCValue('City', 'Ghent'), True) + ' ' + it.IPTCValue('City'); "
                             "it.RemoveIPTCValue('City'); r := r + ' ' + it.IPTCValue('City'); "
                             "it.MapToIPTC(Tags, False); r := r + ' ' + IntToStr(Tags.Count); "
                             "r := r + ' ' + it.ParseMask('%FileName', nil, 0, 0, nil, nil); "
                             "r := r + ' ' + BoolToStr(Coll.SearchTitle('a', Found, False, nil), True) + ' ' + IntToStr(Found.Count); "
                             "r := r + ' ' + BoolToStr(it.RemoveExifAndIPTC, True); it.Load(0, 0); r := r + ' ' + BoolToStr(it.ConvertTo('%1a.png', True, '', 90, 0, True, True, 0), True); "
                             "r := r + ' ' + BoolToStr(it.Save(90, 0, '', True, True, False, 0), True); "
                             "result := r + ' ' + BoolToStr(Models.FindModelGUID('{none}') = nil, True); end.")
                             .arg(dir)),
              (answers.join(QLatin1Char(' ')) + QStringLiteral(" True")).toStdString());
    // The conversion's result is compared on disk too, so a script call that answers like the twin
    // but writes no file would be noticed.
    EXPECT_EQ(QFileInfo::exists(Path("mine/a.png")), QFileInfo::exists(Path("twin/a.png")));
    // The answers that show work done: loaded, unloaded, a thumbnail made, the IPTC value written and read.
    EXPECT_EQ((QStringList{answers[0], answers[1], answers[3], answers[4], answers[5]}), (QStringList{"1", "0", "True", "True", "Ghent"}));
}

// The structure is built twice by the same lines and then taken through the same steps, from C++
// on the twin and from a script on the other. Answers that depend on the files rest on both
// pictures being made in the same way.
TEST_F(DataModelLibrary, CopyInfoAndListMembersAnswerAsOnTheTwin)
{
    TkvScripter s;
    QStringList answers;
    // One model per side: a gallery with a collection of two records, the first a real JPEG.
    struct TSide {
        // The model is the first member and is therefore destroyed last, after the two separate
        // receivers below, which are filled with results taken from it.
        TImageModel Model;
        // Borrowed: the collection belongs to the gallery it was added to and goes with the model.
        TImageCollection* Coll = nullptr;
        TOwnedPtr<TImageCollections> Holding{NewObject<TImageCollections>()};
        TOwnedPtr<TImageCollection> Target{NewObject<TImageCollection>(nullptr)};
        TStringList Files;
    };
    TSide mine, twin;
    // Sharing one loop body keeps the two sides from drifting apart; the folder's name is the one
    // difference between them.
    for (auto [side, folder] : {std::pair{&mine, "mine"}, std::pair{&twin, "twin"}}) {
        QDir(Temp.path()).mkpath(QString::fromLatin1(folder));
        const QString jpeg = MakeTaggedJpeg(Path(QStringLiteral("%1/a.jpg").arg(QLatin1String(folder))), 20, 16, {"-IPTC:ObjectName=Quay"});
        side->Coll = side->Model.Galleries()->Add()->Collections()->Add();
        side->Coll->Items()->Add()->FileName = jpeg;
        // The second record has a name and no file. It is there to be assigned to and later
        // deleted.
        side->Coll->Items()->Add()->FileName = Path(QStringLiteral("%1/b.jpg").arg(QLatin1String(folder)));
        // The list names the picture the collection already contains, so reading it also covers
        // how ReadFromFileList treats a file that is present.
        side->Files.Add(jpeg);
    }
    s.AddObject(QStringLiteral("Model"), &mine.Model);
    s.AddObject(QStringLiteral("Coll"), mine.Coll);
    s.AddObject(QStringLiteral("Holding"), mine.Holding.get());
    s.AddObject(QStringLiteral("Target"), mine.Target.get());
    s.AddObject(QStringLiteral("Files"), &mine.Files);
    {
        TImageItem* a = twin.Coll->Items()->Items(0);
        TImageItem* b = twin.Coll->Items()->Items(1);
        // Assign brings over the first record's file name, as the next answer shows. The name is
        // then set back, so that the two records stand for different files again before the
        // searches and the deletion.
        b->Assign(a);
        answers << Text(b->FileName == a->FileName);
        b->FileName = Path("twin/b.jpg");
        a->UpdateFileInfoBase();
        a->UpdateFileInfo(false);
        // The cast picks the overload for int. The script's IntToStr prints the same digits, since
        // the two pictures are of equal size.
        answers << Text(int(a->FileSize));
        a->RetrieveResolution();
        a->CheckExpired();
        answers << Text(a->MustUpdateThumb());
        // ReadFromIPTC is evaluated first, so GetImageName already sees what was read from the
        // file. The script reads the same text through the property ImageName.
        answers << Text(a->ReadFromIPTC(false)) << a->GetImageName();
        a->ReadFromXMP(false);
        twin.Model.EnumCollectionsForImage(a, twin.Holding.get());
        answers << Text(twin.Holding->Count());
        TPeriods periods;
        // The period belongs to a local list here, while the script makes its own TPeriod and sets
        // the bounds 0 and 1000000 by hand. Equal bounds are what make the counts comparable.
        twin.Model.EnumImagesForPeriod(periods.AddPeriod(0, 1e6), twin.Target.get());
        answers << Text(twin.Target->Images());
        // The search takes the GUIDs of gallery, collection and record in that order. The
        // comparison with the pointer shows that the very record is found and not one with equal
        // contents.
        answers << Text(twin.Model.FindItem(twin.Model.Galleries()->Items(0)->GUID(), twin.Coll->GUID(), a->GUID()) == a);
        twin.Coll->DeleteImage(b, false);
        answers << Text(twin.Coll->Images());
        // The count is taken right after the deletion and again after this call, so the pair shows
        // what the call added.
        twin.Coll->ReadFromFileList(&twin.Files);
        answers << Text(twin.Coll->Images());
        TStringList hits;
        answers << Text(twin.Coll->SearchDescription(QStringLiteral("x"), &hits, false, nullptr));
    }
    // The receivers are first put into the variable h and counted through their own names, which
    // shows that the calls filled the program's objects and not some copy held by the script.
    EXPECT_EQ(RunText(s, QStringLiteral(
                             "var a, b, r, h, p; begin a := Coll.Items.Items[0]; b := Coll.Items.Items[1]; b.Assign(a); "
                             "r := BoolToStr(b.FileName = a.FileName, True); b.FileName := '%1'; "
                             "a.UpdateFileInfoBase; a.UpdateFileInfo(False); r := r + ' ' + IntToStr(a.FileSize); "
                             "a.RetrieveResolution; a.CheckExpired; r := r + ' ' + BoolToStr(a.MustUpdateThumb, True); "
                             "r := r + ' ' + BoolToStr(a.ReadFromIPTC(False), True) + ' ' + a.ImageName; a.ReadFromXMP(False); "
                             "h := Holding; Model.EnumCollectionsForImage(a, h); r := r + ' ' + IntToStr(Holding.Count); "
                             "p := TPeriod.Create(nil); p.FromMoment := 0; p.ToMoment := 1000000; "
                             "h := Target; Model.EnumImagesForPeriod(p, h); r := r + ' ' + IntToStr(Target.Images); "
                             "r := r + ' ' + BoolToStr(Model.FindItem(Model.Galleries.Items[0].GUID, Coll.GUID, a.GUID) = a, True); "
                             "Coll.DeleteImage(b, False); r := r + ' ' + IntToStr(Coll.Images); "
                             "Coll.ReadFromFileList(Files); r := r + ' ' + IntToStr(Coll.Images); "
                             "h := TStringList.Create; result := r + ' ' + BoolToStr(Coll.SearchDescription('x', h, False, nil), True); end.")
                             .arg(Path("mine/b.jpg"))),
              answers.join(QLatin1Char(' ')).toStdString());
    // Guards against both sides agreeing on an empty name: the picture was made with ObjectName
    // "Quay", and the fifth answer must be that text.
    EXPECT_EQ(answers[4], "Quay") << "the IPTC name was read";
}

// ---- Edge cases of the Parts ---------------------------------------------------------------------------

TEST_F(DataModelLibrary, EdgeCasesOfTheUnitAndTheMembers)
{
    TkvScripter s;
    const QString jpeg = MakeTaggedJpeg(Path("a.jpg"), 32, 24, {"-Make=Velkin"});
    // Sixty-four equal bytes are no real RAW picture. The row that uses the file asks about its
    // kind, for which the extension is what the test provides.
    const QString raw = WriteBytes(Path("b.CR2"), QByteArray(64, 'x'));
    auto coll = CollectionOf({jpeg});
    auto target = CollectionOf({});
    // A list that belongs to the program. Two rows use it, and the search for an unknown name runs
    // after another row has already put an entry in.
    TOwnedPtr<TCustomScriptObjects> customs(NewObject<TCustomScriptObjects>());
    s.AddObject(QStringLiteral("Coll"), coll.get());
    s.AddObject(QStringLiteral("Target"), target.get());
    s.AddObject(QStringLiteral("Customs"), customs.get());
    // One row writes to this global from a script, so its value is kept here and put back after
    // the loop for the tests that follow.
    const bool allowRaw = AllowRAWMetaWriting;
    // Texts are joined without gaps in places: "009" is csNone 0, csSingle 0 and csFileName 9, and
    // "0True" is a count of 0 followed by the comparison. In the typed EXIF row, 256 + 255 is 511,
    // whose low byte is 255, so both calls must answer alike. Adding 'ALPHA' after 'Alpha' leaves
    // one entry, which now refers to the second object.
    const struct {
        const char* Case;
        QString Script;
        QString Expected;
    } cases[] = {
        {"an unlisted extension is saveable", "result := IsSaveableImageFile('a.qqq')", "True"},
        {"and in no other list",
         "result := IsSupportedImageFile('a.qqq') or IsPhantomFile('a.qqq') or IsSupportedMusicFile('a.qqq')", "False"},
        {"54 effects", "result := AllEffects.Count", "54"},
        {"csNone and csSingle", "result := IntToStr(csNone) + IntToStr(csSingle) + IntToStr(csFileName)", "009"},
        {"ThumbWidth outside a model", "var i; begin i := TImageItem.Create(nil); result := i.ThumbWidth; end.", "120"},
        {"InitExif then DeInitExif",
         "var d; begin Coll.Items.Items[0].InitExif(d, 5120); result := Assigned(d); "
         "Coll.Items.Items[0].DeInitExif(d); result := BoolToStr(result, True) + ' ' + BoolToStr(d = nil, True); end.",
         "True True"},
        {"EnumExif refuses literals by reference",
         "var a, b; begin a := TStringList.Create; b := TStringList.Create; "
         "Coll.Items.Items[0].EnumExif(a, b, '', '', nil); end.",
         "error: Method expects argument 2 as variable reference"},
        {"EnumExif writes its object back",
         "var a, b, t1, t2, o; begin a := TStringList.Create; b := TStringList.Create; t1 := 'x'; t2 := 'y'; "
         "result := Coll.Items.Items[0].EnumExif(a, b, t1, t2, o); "
         "result := BoolToStr(result, True) + ' ' + t1 + t2 + ' ' + o.ClassName + ' ' + BoolToStr(a.Count + b.Count > 0, True); end.",
         "True xy TDibGraphic True"},
        {"AddCustom twice in other letter case",
         "Customs.AddCustom('Alpha', Coll); Customs.AddCustom('ALPHA', Target); "
         "result := IntToStr(Customs.Count) + ' ' + BoolToStr(Customs.FindCustom('alpha').ObjectRef = Target, True)",
         "1 True"},
        {"FindCustom of an unknown name", "result := Customs.FindCustom('nobody') = nil", "True"},
        {"EnumImagesForPeriod with nil leaves the target",
         "var t; begin t := Target; Coll.EnumImagesForPeriod(nil, t); result := IntToStr(Target.Images) + BoolToStr(t = Target, True); end.",
         "0True"},
        {"CanUpdateExif of a RAW file follows AllowRAWMetaWriting",
         "var i, a; begin i := TImageItem.Create(nil); i.FileName := '" + raw + "'; AllowRAWMetaWriting := False; "
         "a := i.CanUpdateExif; AllowRAWMetaWriting := True; result := BoolToStr(a, True) + ' ' + BoolToStr(i.CanUpdateExif, True); "
         "end.",
         "False True"},
        {"ExifValueTyped takes the low byte",
         "result := Coll.Items.Items[0].ExifValueTyped('Make', 256 + 255) = Coll.Items.Items[0].ExifValueTyped('Make', 255)",
         "True"},
        {"NewGraphic of an unknown format is nil", "result := NewGraphic('a.qqq') = nil", "True"},
    };
    // Errors come back as text that starts with "error:", so a row that expects a refusal is
    // compared in the same way as one that expects a value.
    for (const auto& c : cases) EXPECT_EQ(RunText(s, c.Script), c.Expected.toStdString()) << c.Case;
    AllowRAWMetaWriting = allowRaw;
}

// The routine returns a record through a reference argument. The test holds that the script gets a
// usable object there even when the answer is False, so a script may read its fields without
// testing for nil first.
TEST_F(DataModelLibrary, VolumeInformationWritesANewWrapperAlsoOnFalse)
{
    // A fake provider stands in for the machine's real drives, which makes the answers the same
    // wherever the test runs.
    auto volumes = std::make_unique<brs::test::TFakeVolumes>();
    TVolumeInformation cam;
    cam.VolumeName = QStringLiteral("CAM");
    cam.VolumeSerialNumber = 77;
    // Two swappable media that differ in their last field: the one set to true carries volume data
    // and is found, the one set to false has an empty record and is not. This gives one case for
    // each answer.
    volumes->Media.push_back({QStringLiteral("/media/cam"), mtSwapable, cam, true});
    volumes->Media.push_back({QStringLiteral("/media/gone"), mtSwapable, {}, false});
    auto previous = SetVolumeProvider(std::move(volumes));
    TkvScripter s;
    // The variables start with values the call has to replace: v is nil and t is 9. A binding that
    // wrote its results back only on success would leave both as they were for the second file,
    // and the comparison with the routine's own type and name would fail.
    const QString script = QStringLiteral(
        "var t, v, w; begin w := nil; v := w; t := 9; result := BoolToStr(VolumeInformation('%1', t, v), True) + ' ' + "
        "IntToStr(t) + ' ' + BoolToStr(v <> nil, True) + ' ' + v.VolumeName; end.");
    // The script's answer is the routine's: result, media type as its byte, and the record in a new wrapper.
    for (const char* file : {"/media/cam/a.jpg", "/media/gone/a.jpg"}) {
        // Type and record are made anew in each pass, so nothing from the first file can show up
        // in the answer for the second.
        TMediumType type = mtFixed;
        TVolumeInformation info;
        const bool found = VolumeInformation(QString::fromLatin1(file), type, info);
        EXPECT_EQ(RunText(s, script.arg(QLatin1String(file))),
                  QStringLiteral("%1 %2 True %3").arg(found ? "True" : "False").arg(int(type)).arg(info.VolumeName).toStdString())
            << file;
        // Pins the C++ answer itself, true for the first path and false for the second. Without it
        // the test could pass with two equal answers and the False case would go unseen.
        EXPECT_EQ(found, QByteArray(file).contains("cam"));
    }
    // Puts the earlier provider back; the fake one was moved in and is not needed after this
    // point.
    SetVolumeProvider(std::move(previous));
}

// ---- Unit variables: the program's objects stay the program's ------------------------------------------

TEST_F(DataModelLibrary, ListVariablesCopyWhatScriptsWriteAndRefuseTheRest)
{
    TkvScripter s;
    // The same rules are checked for four lists, each through its script name and its C++
    // variable. Naming the pair's type in the first entry is what lets the others be written as
    // bare braces.
    for (const auto& [name, global] : {std::pair<const char*, QStringList*>{"SupportedMusicExtentions", &SupportedMusicExtentions},
                                       {"UnSaveableExtentions", &UnSaveableExtentions},
                                       {"PhantomExtentions", &PhantomExtentions},
                                       {"SupportedExtentions", &SupportedExtentions}}) {
        SCOPED_TRACE(name);
        // A copy by value, used to see that refused writes changed nothing and to restore the list
        // before the next pass.
        const QStringList kept = *global;
        const QString n = QString::fromLatin1(name);
        // A list variable refuses nil, and below it an object of an unrelated class. The
        // comparison that follows makes sure the refusal came before any change to the list.
        EXPECT_TRUE(RunScriptText(s, n + QStringLiteral(" := nil")).startsWith(QLatin1String("error:")));
        EXPECT_TRUE(RunScriptText(s, QStringLiteral("var p; begin p := TPeriod.Create(nil); %1 := p; end.").arg(n))
                        .startsWith(QLatin1String("error:")));
        EXPECT_EQ(*global, kept);
        // The source list is freed straight after the assignment, and the global still reads
        // ".ZZZ", so the lines were copied and the list object was not taken over. The variable
        // also keeps its identity: the object read before the write equals the one read after it.
        // Text ends each line with CR and LF.
        EXPECT_EQ(RunText(s, QStringLiteral("var l, before; begin before := %1; l := TStringList.Create; l.Add('.ZZZ'); "
                                                  "%1 := l; l.Free; result := BoolToStr(%1 = before, True) + ' ' + %1.Text; end.")
                                       .arg(n)),
                  "True .ZZZ\r\n");
        EXPECT_EQ(*global, QStringList{".ZZZ"});
        *global = kept;
        // The list was restored from C++ just before, and the script sees it at once, for instance
        // 3 entries for the phantom extensions. The variable reads the live global and keeps no
        // snapshot from the earlier run.
        EXPECT_EQ(RunText(s, QStringLiteral("result := ") + n + QStringLiteral(".Count")), std::to_string(kept.size()));
    }
}

// Writing an object variable copies the fields into the object the program already has. C++ code
// that holds a pointer to the current user therefore stays valid across such a write.
TEST_F(DataModelLibrary, ObjectVariablesCopyIntoTheProgramsObject)
{
    TkvScripter s;
    TkvUser* user = CurrentUser();
    ASSERT_NE(user, nullptr);
    // Kept so that the name can be set back once the script has overwritten it.
    const QString name = user->UserName;
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("CurrentUser := nil")).startsWith(QLatin1String("error:")));
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("var p; begin p := TPeriod.Create(nil); CurrentUser := p; end."))
                    .startsWith(QLatin1String("error:")));
    // The source object is changed again after the assignment. The result must stay at 'Script':
    // had the variable taken the reference, it would read 'Changed'.
    EXPECT_EQ(RunText(s, QStringLiteral("var u, before; begin before := CurrentUser; u := TkvUser.Create(nil); "
                                              "u.UserName := 'Script'; CurrentUser := u; u.UserName := 'Changed'; "
                                              "result := BoolToStr(CurrentUser = before, True) + ' ' + CurrentUser.UserName; end.")),
              "True Script");
    // The pointer fetched before the scripts is still the current one, and it carries the new
    // name.
    EXPECT_EQ(CurrentUser(), user);
    EXPECT_EQ(user->UserName, "Script");
    user->UserName = name;
    // The second object variable of the unit refuses nil in the same way.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("ThumbCritical := nil")).startsWith(QLatin1String("error:")));
}

TEST_F(DataModelLibrary, GraphicAndThumbStreamWritesCopyIntoTheRecord)
{
    TkvScripter s;
    // Two records that exist in name only; the bitmap and the thumbnail bytes are given to the
    // second one in memory, so no file is needed.
    auto coll = CollectionOf({Path("a.jpg"), Path("b.jpg")});
    TImageItem* a = coll->Items()->Items(0);
    TImageItem* b = coll->Items()->Items(1);
    b->Graphic()->NewImage(4, 3, ifTrueColor, nullptr, 72, 72);
    b->ThumbStream = QByteArray("thumb");
    s.AddObject(QStringLiteral("Coll"), coll.get());
    // Remembered before the script runs, so that a replaced bitmap can be told from one that was
    // filled.
    TDibGraphic* own = a->Graphic();
    // "False" means the two records still have different bitmap objects after the assignment, and
    // 5 is the length of "thumb", now in the first record's stream.
    EXPECT_EQ(RunText(s, QStringLiteral("var a, b; begin a := Coll.Items.Items[0]; b := Coll.Items.Items[1]; "
                                        "a.Graphic := b.Graphic; a.ThumbStream := b.ThumbStream; "
                                        "result := BoolToStr(a.Graphic = b.Graphic, True) + ' ' + IntToStr(a.ThumbStream.Size); end.")),
              "False 5");
    EXPECT_EQ(a->Graphic(), own) << "the record keeps its own bitmap";
    // The width 4 is that of the second record's bitmap, so the contents did arrive.
    EXPECT_EQ(a->Graphic()->Width(), 4);
    EXPECT_EQ(a->ThumbStream, QByteArray("thumb"));
    // Unlike the unit's variables, these two properties accept nil, and it means emptying the
    // record's data. The script sets no result, so its text is empty; an error would show up here
    // as text.
    EXPECT_EQ(RunText(s, QStringLiteral("Coll.Items.Items[0].Graphic := nil; Coll.Items.Items[0].ThumbStream := nil")), "");
    EXPECT_TRUE(a->Graphic()->IsEmpty());
    EXPECT_TRUE(a->ThumbStream.isEmpty());
    // Emptying the first record must not reach the second, which shows that the bytes were not
    // shared.
    EXPECT_EQ(b->ThumbStream, QByteArray("thumb"));
}

// Writing the Gallery property changes which gallery owns the collection. The count falls to 0 in
// the first gallery and the same pointer turns up in the second, so the object is moved and not
// copied.
TEST_F(DataModelLibrary, GalleryWriteMovesTheCollectionAndNamedObjectsStayInTheirRun)
{
    TkvScripter s;
    TImageModel model;
    TImageGallery* first = model.Galleries()->Add();
    TImageGallery* second = model.Galleries()->Add();
    TImageCollection* coll = first->Collections()->Add();
    s.AddObject(QStringLiteral("Coll"), coll);
    s.AddObject(QStringLiteral("Second"), second);
    EXPECT_EQ(RunText(s, QStringLiteral("Coll.Gallery := Second; result := Coll.Gallery = Second")), "True");
    EXPECT_EQ(first->Collections()->Count(), 0);
    // An ASSERT, because the next line reads entry 0.
    ASSERT_EQ(second->Collections()->Count(), 1);
    EXPECT_EQ(second->Collections()->Items(0), coll);
    // A list of the program's keeps its objects past the run: an object the script made is refused there,
    // and taken in a list the script made (both go with the run).
    TOwnedPtr<TCustomScriptObjects> customs(NewObject<TCustomScriptObjects>());
    s.AddObject(QStringLiteral("Customs"), customs.get());
    EXPECT_TRUE(RunText(s, QStringLiteral("var l; begin l := TStringList.Create; Customs.AddCustom('Mine', l); end."))
                    .starts_with("error:"));
    // The refused call must not leave an entry without an object behind.
    EXPECT_EQ(customs->Count(), 0);
    // Here the receiving list is made by the script, so the list and its object end together. The
    // lookup with 'MINE' for 'Mine' ignores letter case.
    EXPECT_EQ(RunText(s, QStringLiteral("var c, l; begin c := TCustomScriptObjects.Create(TCustomScriptObject, 'Mine'); l := TStringList.Create; "
                                        "c.AddCustom('Mine', l); result := c.FindCustom('MINE').ObjectRef = l; end.")),
              "True");
    // The program's list does take an object that belongs to the program, since that one outlives
    // the run.
    EXPECT_EQ(RunText(s, QStringLiteral("Customs.AddCustom('Coll', Coll); result := Customs.Items[0].ObjectRef = Coll")), "True");
}

// ---- Lifetime: what a script keeps of objects that are gone ---------------------------------------------

TEST_F(DataModelLibrary, ObjectsKeptPastTheirOwnerReadAsFreed)
{
    TkvScripter s;
    const QString freed = QStringLiteral("The object was freed");
    auto coll = CollectionOf({Path("a.jpg"), Path("b.jpg")});
    coll->Items()->Items(0)->ThumbStream = QByteArray("abc");
    s.AddObject(QStringLiteral("Coll"), coll.get());
    // A second collection, because the earlier script has emptied the first one by the time the
    // record case runs.
    auto coll2 = CollectionOf({Path("b.jpg")});
    s.AddObject(QStringLiteral("Coll2"), coll2.get());
    // The thumbnail stream is the record's own bytes.
    EXPECT_EQ(RunText(s, QStringLiteral("var st; begin st := Coll.Items.Items[0].ThumbStream; result := st.Size; end.")), "3");
    // A thumbnail stream kept after its record is freed.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("var st; begin st := Coll.Items.Items[0].ThumbStream; Coll.Clear; result := st.Size; end."))
                    .contains(freed));
    // A record kept after Clear.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("var it; begin it := Coll2.Items.Items[0]; Coll2.Clear; result := it.FileName; end."))
                    .contains(freed));
    // A global holding a record, read in the next run of the same program after the program freed it.
    auto selected = CollectionOf({Path("c.jpg")});
    s.AddObject(QStringLiteral("Selected"), selected->Items());
    // The main block fills the global and the function reads it. Execute runs the block once, and
    // ExecuteSubroutine then calls the function alone, so Kept still holds the reference from the
    // first run.
    s.SetSourceText(QStringLiteral("var Kept; function Name: String; begin result := Kept.FileName; end;\n"
                                   "begin Kept := Selected.Items[0]; end."));
    s.Execute();
    // Reading succeeds while the record exists. This shows that the error expected after Clear
    // comes from the freed record and not from the script itself.
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("Name")).ToString(), Path("c.jpg"));
    selected->Items()->Clear();
    EXPECT_THROW(s.ExecuteSubroutine(QStringLiteral("Name")), EScriptError);
    // A collection kept after its model.
    auto model = std::make_unique<TImageModel>();
    // The collection is added to the model's own list, so it is the model that frees it.
    model->Collections()->Add()->CollectionName = QStringLiteral("First");
    s.AddObject(QStringLiteral("Model"), model.get());
    s.SetSourceText(QStringLiteral("var Kept; function Name: String; begin result := Kept.CollectionName; end;\n"
                                   "begin Kept := Model.Collections.Items[0]; end."));
    s.Execute();
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("Name")).ToString(), "First");
    // Frees the model together with its collection while the script's global still refers to the
    // latter.
    model.reset();
    // Written as try and catch because the message matters as well as the exception. ADD_FAILURE
    // covers the path on which nothing is thrown, which would otherwise pass unnoticed.
    try {
        s.ExecuteSubroutine(QStringLiteral("Name"));
        ADD_FAILURE() << "a collection of a freed model was read";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.Message().contains(freed)) << e.Message().toStdString();
    }
}

TEST_F(DataModelLibrary, DataHoldsAHandleAndOwnerLinksAreReadOnly)
{
    TkvScripter s;
    auto coll = CollectionOf({});
    s.AddObject(QStringLiteral("Coll"), coll.get());
    // After l.Free the property reads as nil although the script did not clear it, so Data has to
    // notice when its object goes. A plain stored pointer would still compare as something other
    // than nil.
    EXPECT_EQ(RunText(s, QStringLiteral("var l; begin l := TStringList.Create; Coll.Data := l; "
                                              "result := BoolToStr(Coll.Data = l, True); l.Free; "
                                              "result := result + ' ' + BoolToStr(Coll.Data = nil, True); end.")),
              "True True");
    // The links to owners cannot be written from a script, neither with nil nor with an object.
    // The last check makes sure that the refused write left the link as it was.
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("Coll.Items.Collection := nil")).startsWith(QLatin1String("error:")));
    EXPECT_TRUE(RunScriptText(s, QStringLiteral("Coll.SubFolders.ParentCollection := Coll")).startsWith(QLatin1String("error:")));
    EXPECT_EQ(RunText(s, QStringLiteral("result := Coll.Items.Collection = Coll")), "True");
}

// ---- Written files, checked with exiftool --------------------------------------------------------------

TEST_F(DataModelLibrary, MetadataWritesFromScriptsReachTheFile)
{
    // The XMP unit with its schema folders of its own.
    QTemporaryDir xmpData, xmpInstalled;
    // The XMP unit is set up before the first record reads or writes metadata and is closed at the
    // end of the test. Its two folders are locals declared before the call, so they still exist
    // when it is closed.
    InitializeXMPUnit(xmpData.path(), xmpInstalled.path());
    TkvScripter s;
    // The tags start with old values, so the checks further down can tell a rewritten tag from one
    // that was left alone.
    const QString file = MakeTaggedJpeg(Path("w.jpg"), 32, 24,
                                        {"-UserComment=old", "-ModifyDate=2001:01:01 00:00:00", "-DateTimeOriginal=2001:01:01 00:00:00"});
    auto coll = CollectionOf({file});
    s.AddObject(QStringLiteral("Coll"), coll.get());
    // The date and the time are added to make one moment, 2 January 2020 at 03:04:05, which EXIF
    // writes as "2020:01:02 03:04:05".
    EXPECT_EQ(RunText(s, QStringLiteral("var i; begin i := Coll.Items.Items[0]; "
                                        "result := BoolToStr(i.WriteExifComment('Hello there'), True) + ' ' + "
                                        "BoolToStr(i.WriteExifDateTime(EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 0)), True); end.")),
              "True True");
    // The file is read by a separate program, so an error shared by the unit's own writing and
    // reading would not be hidden.
    EXPECT_EQ(TagOf(file, QStringLiteral("UserComment")), "Hello there");
    // One call of WriteExifDateTime has to change both dates, each of which stood at 2001 before.
    EXPECT_EQ(TagOf(file, QStringLiteral("ModifyDate")), "2020:01:02 03:04:05");
    EXPECT_EQ(TagOf(file, QStringLiteral("DateTimeOriginal")), "2020:01:02 03:04:05");
    // The record's mapped fields (ImageName: IPTC ObjectName, XMP photoshop:Headline).
    EXPECT_EQ(RunText(s, QStringLiteral("var i; begin i := Coll.Items.Items[0]; i.ImageName := 'Harbour'; "
                                        "result := BoolToStr(i.WriteIPTC, True) + ' ' + BoolToStr(i.WriteXMP, True); end.")),
              "True True");
    // The group in front of the tag's name makes sure that each block was written: the IPTC value
    // alone would not satisfy the XMP check on the next line.
    EXPECT_EQ(TagOf(file, QStringLiteral("IPTC:ObjectName")), "Harbour");
    EXPECT_EQ(TagOf(file, QStringLiteral("XMP-photoshop:Headline")), "Harbour");
    // What the record reads back is what exiftool read.
    EXPECT_EQ(RunText(s, QStringLiteral("result := Coll.Items.Items[0].IPTCValue('ObjectName') + '/' + "
                                        "Coll.Items.Items[0].XMPValue('photoshop:Headline')")),
              "Harbour/Harbour");
    // Closes what InitializeXMPUnit opened, so the tests after this one do not meet a unit that
    // points at deleted folders.
    FinalizeXMPUnit();
}

// ---- Basic-syntax scripts ------------------------------------------------------------------------------

TEST_F(DataModelLibrary, BasicScriptsReachTheSameMembers)
{
    TkvScripter s;
    // The syntax is chosen before the first source text is set. The libraries and objects are used
    // as in the Pascal tests; what differs is the language of the scripts.
    s.SetLanguage(slBasic);
    const QString jpeg = MakeTaggedJpeg(Path("a.jpg"), 40, 30);
    auto coll = CollectionOf({jpeg, Path("b.png")});
    TOwnedPtr<TCustomScriptObjects> customs(NewObject<TCustomScriptObjects>());
    s.AddObject(QStringLiteral("Coll"), coll.get());
    s.AddObject(QStringLiteral("Customs"), customs.get());
    // Basic indexes with round brackets, so Items(0) here has to reach the same indexed property
    // as Items[0] in Pascal. The by-reference row checks that InitExif can hand an object back
    // into a Basic variable and DeInitExif can set it to Nothing. Adding "One" and then "ONE" must
    // leave a count of 1.
    const struct {
        const char* Case;
        QString Script;
        std::string Expected;
    } cases[] = {
        {"record members", "Dim i\nSet i = Coll.Items.Items(0)\nResult = CStr(i.IsJpeg) & \" \" & i.ImageDimensions & \" \" & CStr(i.ThumbWidth)",
         "True " + coll->Items()->Items(0)->ImageDimensions().toStdString() + " 120"},
        {"list members", "Result = Coll.Items.GetNames & \" \" & CStr(Coll.Items.CountLoaded)",
         coll->Items()->GetNames().toStdString() + " 0"},
        {"unit routines and constants", "Result = CStr(IsSaveableImageFile(\"x.qqq\")) & \" \" & CStr(efFilmGrain) & \" \" & defaultExt",
         "True 57 .jpg"},
        {"by reference", "Dim d\nCall Coll.Items.Items(0).InitExif(d, 5120)\nResult = CStr(IsObject(d))\n"
                         "Call Coll.Items.Items(0).DeInitExif(d)\nResult = Result & \" \" & CStr(d Is Nothing)",
         "True True"},
        {"named objects", "Call Customs.AddCustom(\"One\", Coll)\nCall Customs.AddCustom(\"ONE\", Coll)\nResult = Customs.Count", "1"},
    };
    // Every source runs on the same scripter. An error is turned into text, so a failing row shows
    // its message in the comparison and the remaining rows still run.
    for (const auto& c : cases) {
        s.SetSourceText(c.Script);
        std::string got;
        try {
            got = s.Execute().ToString().toStdString();
        } catch (const EScriptError& e) {
            got = "error: " + e.Message().toStdString();
        }
        EXPECT_EQ(got, c.Expected) << c.Case;
    }
}

// ---- Threads -------------------------------------------------------------------------------------------

// The macro engine makes scripters on batch threads: four scripters with every library, made and run at
// once, each over a collection of its own and the shared unit variables.
TEST_F(DataModelLibrary, ScriptersOnFourThreadsAtOnce)
{
    // The four collections name the same picture, so the threads read one file at the same time,
    // beside a second record whose name differs from thread to thread.
    const QString jpeg = MakeTaggedJpeg(Path("t.jpg"), 16, 12);
    std::vector<TOwnedPtr<TImageCollection>> colls;
    // The vector has its four places before a thread starts, and each thread writes its own place
    // alone. That needs no lock, whereas adding elements from the threads could move the vector's
    // storage under another thread.
    std::vector<QString> results(4);
    // The collections are complete before the first thread starts, so this vector does not grow
    // while others refer to it.
    for (int t = 0; t < 4; ++t) colls.push_back(CollectionOf({jpeg, Path(QStringLiteral("t%1.png").arg(t))}));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing its own copy; everything
    // else is captured by reference and must outlive the threads.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The scripter is made inside the thread, so setting up its libraries is part of what
            // happens at once, not just the running of the scripts.
            TkvScripter s;
            s.AddObject(QStringLiteral("Coll"), colls[t].get());
            results[t] = RunScriptText(
                s, QStringLiteral("var i, n; begin n := 0; for i := 1 to 20 do begin n := n + AllEffects.Count + PhantomExtentions.Count; "
                                  "Coll.Items.Items[0].ImageDimensions; Coll.Items.Items[1].HintText := 'x'; end; "
                                  "result := IntToStr(n) + ' ' + Coll.Items.GetNames + ' ' + BoolToStr(Coll.Items.Items[0].IsJpeg, True); end."));
        });
    // The joins come before the results are read and before the captured locals go out of scope.
    for (std::thread& t : threads) t.join();
    // Each of the 20 rounds adds 54 effects and 3 phantom extensions, so n is 20 * 57 = 1140. The
    // names must be those of the thread's own collection, t0.png to t3.png, which would show a
    // mix-up between scripters. The comparisons run on the main thread, where a failure can be
    // tied to its index.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(results[t].toStdString(), QStringLiteral("%1 %2 True").arg(20 * (54 + 3)).arg(colls[t]->Items()->GetNames()).toStdString());
}

// ---- Events --------------------------------------------------------------------------------------------

class TModelEventHost : public TPersistent {
    BRS_CLASS(TModelEventHost, TPersistent)
public:
    // Five events, one for each signature of the registration test. They are public fields, so the
    // test can call them directly as the program would.
    TGalleryEvent OnGallery;
    TCollectionEvent OnCollection;
    TImageEvent OnImage;
    TCommandEvent OnCommand;
    TImageItemsEvent OnImages;
};
BRS_PUBLISHED(TModelEventHost)

TatRegisteredLibrary ModelEventLibrary("DataModelEvents", [](TatLibrary& lib) {
    // The script class is tied to the C++ class through StaticClass, which is how the object named
    // Host gets these event properties in a script.
    TatScriptClass& host = lib.DefineClass(QStringLiteral("TModelEventHost"), nullptr, &TModelEventHost::StaticClass());
    // The last argument names the adapter that the data model's library registered. It has to be
    // the one for the field's own type, since the adapter turns a call with those C++ arguments
    // into a call of the script's routine.
    BindEvent(host, QStringLiteral("OnGallery"), &TModelEventHost::OnGallery, QStringLiteral("TGalleryEvent"));
    BindEvent(host, QStringLiteral("OnCollection"), &TModelEventHost::OnCollection, QStringLiteral("TCollectionEvent"));
    BindEvent(host, QStringLiteral("OnImage"), &TModelEventHost::OnImage, QStringLiteral("TImageEvent"));
    BindEvent(host, QStringLiteral("OnCommand"), &TModelEventHost::OnCommand, QStringLiteral("TCommandEvent"));
    BindEvent(host, QStringLiteral("OnImages"), &TModelEventHost::OnImages, QStringLiteral("TImageItemsEvent"));
});

TEST_F(DataModelLibrary, ScriptRoutinesHandleTheFiveEventTypes)
{
    TkvScripter s;
    // This library is added by name to the one scripter that needs it. If that failed, the
    // script's assignments to Host could not work, so the test stops here.
    ASSERT_TRUE(s.AddLibrary(QStringLiteral("DataModelEvents")));
    TModelEventHost host;
    s.AddObject(QStringLiteral("Host"), &host);
    // Note serves four of the events because it asks its arguments for nothing but ClassName.
    // OnCommand passes a text, which has no class, and so gets a routine of its own. Both append
    // to the global Seen, which the function GetSeen hands out afterwards.
    s.SetSourceText(QStringLiteral(
        "var Seen;\n"
        "procedure Note(Sender, A); begin Seen := Seen + Sender.ClassName + ' ' + A.ClassName + ';'; end;\n"
        "procedure Command(Sender, ACommand); begin Seen := Seen + Sender.ClassName + ' ' + ACommand + ';'; end;\n"
        "function GetSeen: String; begin result := Seen; end;\n"
        "begin Seen := ''; Host.OnGallery := @Note; Host.OnCollection := @Note; Host.OnImage := @Note;\n"
        "Host.OnCommand := @Command; Host.OnImages := @Note; end."));
    // Running the main block only connects the handlers and empties Seen. The routines themselves
    // run later, when the C++ side fires the events.
    s.Execute();
    TImageModel model;
    TImageGallery* gallery = model.Galleries()->Add();
    auto coll = CollectionOf({Path("a.jpg")});
    // The calls are made from C++ after the script's main block has ended, so the handlers must
    // stay connected and keep access to the script's global. The host passes itself as the sender.
    host.OnGallery(&host, gallery);
    host.OnCollection(&host, coll.get());
    host.OnImage(&host, coll->Items()->Items(0));
    host.OnCommand(&host, QStringLiteral("C"));
    host.OnImages(&host, coll->Items());
    // The text has one entry per call in the order of firing, such as "TModelEventHost C;" for the
    // command. Each object must arrive under its actual class name, so an argument wrapped as a
    // base class would fail here.
    EXPECT_EQ(s.ExecuteSubroutine(QStringLiteral("GetSeen")).ToString(),
              "TModelEventHost TImageGallery;TModelEventHost TImageCollection;TModelEventHost TImageItem;"
              "TModelEventHost C;TModelEventHost TImageItems;");
}

}  // namespace
}  // namespace brs::script::test
