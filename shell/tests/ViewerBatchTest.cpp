// The viewer's commands that hand the marked images on: the batch dialog's collection, the user's collection
// script, the IPTC export file (bytes assembled by hand), the sRGB conversion (exiftool and ImageMagick read the
// results), the host's events, publishing, and the disc design of "Backup to CD or DVD" up to a burn.
#include "CollectionViewerSupport.h"
#include "BurnerTestSupport.h"

#include "shell/dialogBatchProcessor.h"
#include "shell/dialogBurner.h"
#include "shell/ufFileBurner.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/system/VolumeInfo.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ScriptObjects.h"
#include "model/uWallSched_Transfer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace brs::test {
namespace {

// xorriso's listing of an image written by a burn.
struct TIsoListing : BurnerFixture {
    using BurnerFixture::ImageFiles;
    // Gives the test base class's pure virtual method a body. The type is used only by name, as in
    // TIsoListing::ImageFiles(drive), after the using line has made that helper public.
    void TestBody() override {}
};

// Common ground for the batch, script, IPTC, sRGB, hand-off and backup tests. It makes effects and
// scripted file dialogs available, clears what earlier runs left in the registry, and offers
// helpers that build collections over real files in the scratch folder.
class ViewerBatchTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        Effects = std::make_unique<TEffectsSetup>();
        // The effect list is built only when there is none yet, so later tests in the same process
        // go on with the existing one.
        if (!AllEffects()) BuildAllEffects();
        FilesScope = std::make_unique<TFileDialogsScope>(&Files);
        // An answer ticked off as "do not ask again" is remembered in the registry. It is deleted,
        // with the stored script, its syntax and the last tag selection, so that a test starts
        // from the defaults whatever ran before it.
        for (const char* key : {"KVConvertSRGB", "KV_Res_ConvertSRGB"})
            DeleteFromRegistry(QStringLiteral("AskOnce"), QLatin1String(key));
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"));
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScriptSyntax"));
        DeleteFromRegistry(QStringLiteral("IPTCExport"), QStringLiteral("LastSelected"));
        WriteToRegistry(QStringLiteral("Burner"), QStringLiteral("LastDevice"), QString());
    }
    void TearDown() override
    {
        // The viewer goes first, while the hooks, the dialogs and the effects it may use still
        // exist. The base class is torn down last, the reverse of SetUp.
        Viewer.reset();
        // These hooks are global, and tests install lambdas that capture their own locals by
        // reference. If left in place, a later test could call into variables that are gone.
        SetAskIPTCExportTags({});
        SetCollectionScriptEditor({});
        SetCollectionScriptRunner({});
        ImageItemHooks().MediumLoaded = nullptr;
        FilesScope.reset();
        Effects.reset();
        CollectionViewerTest::TearDown();
    }

    QString Path(const QString& Name) const { return Scratch.path() + QLatin1Char('/') + Name; }
    // A generated JPEG at the path below the scratch folder, its folders made.
    QString Jpeg(const QString& Name)
    {
        // mkpath creates the missing parent folders and also succeeds when they exist, so
        // "inner/i1.jpg" and "inner/i2.jpg" can be made one after the other.
        QDir().mkpath(QFileInfo(Path(Name)).path());
        return WriteBytes(Path(Name), JpegBytes(40, 30));
    }
    TImageItem* Record(TImageCollection* Collection, const QString& FileName)
    {
        TImageItem* image = Collection->Items()->Add();
        image->FileName = FileName;
        image->SetGUID(NewGUID());
        return image;
    }
    // Without Folder the new entry is a gallery album that holds only the images recorded in it.
    // With Folder it is marked as coming from the explorer and points at a directory, whose
    // pictures the command under test has to read itself.
    TImageCollection* Sub(TImageCollection* Collection, const QString& Name, const QString& Folder = QString())
    {
        TImageCollection* sub = Collection->SubFolders()->Add();
        sub->SetGUID(NewGUID());
        sub->CollectionName = Name;
        if (!Folder.isEmpty()) {
            sub->SetFromExplorer(true);
            sub->CollectionSource = Folder;
        }
        return sub;
    }
    // A gallery collection of its own (no parent) named Name.
    TImageCollection* NewTop(const QString& Name)
    {
        // Tops owns the collection until the fixture is destroyed, which comes after TearDown has
        // released the viewer. The vector holds owning pointers, so a pointer returned earlier
        // stays valid when the vector grows.
        Tops.emplace_back(NewObject<TImageCollection>(nullptr));
        Tops.back()->CollectionName = Name;
        return Tops.back().get();
    }
    // A file that cannot be opened gives an empty array, the same as an empty file. Tests that
    // care about the difference check QFileInfo::exists.
    static QByteArray Content(const QString& File)
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TEffectsSetup> Effects;
    TScriptedFileDialogs Files;
    // Refers to Files, so it must end before Files does. TearDown resets it, and being declared
    // after Files gives the same order on destruction.
    std::unique_ptr<TFileDialogsScope> FilesScope;
    std::vector<TOwnedPtr<TImageCollection>> Tops;
};

// Keeps the order of the items and drops the folders, so tests can compare plain names without
// knowing the scratch path.
QStringList FileNames(TImageItems* Items)
{
    QStringList names;
    for (int i = 0; i < Items->Count(); ++i) names << QFileInfo(Items->Items(i)->FileName).fileName();
    return names;
}

// ---- Batch ------------------------------------------------------------------------------------------------------

TEST_F(ViewerBatchTest, BatchHandsTheMarkedObjectsOrEverythingWithFoldersReadIntoGalleryCopies)
{
    // A collection with "Up (..)", a folder sub-collection of two pictures on disk, a gallery album, two pictures.
    TImageCollection* top = NewTop(QStringLiteral("root"));
    TImageCollection* up = Sub(top, QStringLiteral("Up (..)"), QDir::tempPath());
    // This flag, not the caption, marks the entry that leads back up. The expected lists below
    // leave it out, so the folder it points to must not be read.
    up->UpToParentEntry = true;
    Jpeg(QStringLiteral("inner/i1.jpg"));
    Jpeg(QStringLiteral("inner/i2.jpg"));
    TImageCollection* inner = Sub(top, QStringLiteral("inner"), Path(QStringLiteral("inner")));
    TImageCollection* album = Sub(top, QStringLiteral("album"));
    Record(album, Jpeg(QStringLiteral("album.jpg")));
    TImageItem* r1 = Record(top, Jpeg(QStringLiteral("r1.jpg")));
    Record(top, Jpeg(QStringLiteral("r2.jpg")));

    // Holds plain strings taken while the dialog is open, so the checks afterwards do not touch
    // the collection the dialog was given.
    struct TSeen {
        QStringList Images;
        QStringList Subs;  // name: images, explorer flag, catalogue flag
        int Shown = 0;
    } seen;
    auto record = [&](TdlgBatchProcessor* Dialog) {
        TImageCollection* c = Dialog->GetCollection();
        seen.Images = FileNames(c->Items());
        seen.Subs.clear();
        for (int i = 0; i < c->SubFolders()->Count(); ++i) {
            TImageCollection* s = c->SubFolders()->Items(i);
            QStringList names = FileNames(s->Items());
            // The order in which a directory lists its files is not fixed, so the names are sorted
            // before they are compared.
            names.sort();
            seen.Subs << QStringLiteral("%1: %2 %3%4").arg(s->CollectionName, names.join(QLatin1Char(' ')))
                             .arg(int(s->FromExplorer())).arg(int(s->FromCatalog()));
        }
        ++seen.Shown;
        // Answering Rejected closes the dialog without any processing; only what was handed to it
        // matters here.
        return int(QDialog::Rejected);
    };
    Show(top);
    Mark({});
    Viewer->ExecBatchProcessor = record;

    Viewer->actBatchSelectedExecute();
    EXPECT_EQ(seen.Shown, 1);
    EXPECT_EQ(seen.Images, (QStringList{"r1.jpg", "r2.jpg"}));
    // The two zeros are the explorer and the catalogue flag. The folder "inner" was made with the
    // explorer flag on, so its 00 shows that the dialog gets a gallery copy with the two pictures
    // already read in.
    EXPECT_EQ(seen.Subs, (QStringList{"inner: i1.jpg i2.jpg 00", "album: album.jpg 00"}));
    EXPECT_EQ(inner->Images(), 0) << "the viewer's own sub-collection is left as it was";

    Mark({r1, inner});
    Viewer->actBatchSelectedExecute();
    EXPECT_EQ(seen.Shown, 2);
    // With r1 and inner marked, r2.jpg and the album drop out. The marked folder is still read
    // from disk into its copy.
    EXPECT_EQ(seen.Images, (QStringList{"r1.jpg"}));
    EXPECT_EQ(seen.Subs, (QStringList{"inner: i1.jpg i2.jpg 00"}));
}

// ---- Script -----------------------------------------------------------------------------------------------------

TEST_F(ViewerBatchTest, ScriptEditsTheStoredTextAndRunsItOverCopiesOfTheOnlineMarkedImages)
{
    TImageCollection* gallery = MakeGallery(4, 0);
    TImageItems* images = gallery->Items();
    TImageItem* offline = images->Items(1);
    // Stands in for a disc that is not in the drive: false for this one image, g02.jpg, and true
    // for the rest.
    ImageItemHooks().MediumLoaded = [offline](TImageItem& Image) { return &Image != offline; };
    Show(gallery);

    QStringList edited;
    QString caption;
    int edits = 0;
    bool answer = true;
    // Plays the user in the editor: it notes what was offered, replaces the text and returns the
    // answer. The text is replaced on Cancel too, so the test can tell that a cancelled edit does
    // not run.
    SetCollectionScriptEditor([&](const QString& Caption, QStringList& Lines, TScriptSyntax&) {
        ++edits;
        caption = Caption;
        edited = Lines;
        Lines = QStringList{"begin", "  Say(IntToStr(Selected.Count));", "end."};
        return answer;
    });
    QStringList ran, selected;
    QList<TImageItem*> handed;
    // Stands in for the script engine and looks up the object a script would know as Selected. The
    // ASSERTs may be used here because the lambda returns nothing.
    SetCollectionScriptRunner([&](const QStringList& Source, TScriptSyntax, TCustomScriptObjects* Objects) {
        ran = Source;
        TCustomScriptObject* entry = Objects->FindCustom(QStringLiteral("Selected"));
        ASSERT_NE(entry, nullptr);
        auto* list = dynamic_cast<TImageItems*>(entry->ObjectRef);
        ASSERT_NE(list, nullptr);
        selected = FileNames(list);
        // The addresses are kept only for comparing with the viewer's own images later. They are
        // not dereferenced after the run, when the copies may be gone.
        for (int i = 0; i < list->Count(); ++i) handed << list->Items(i);
    });

    // Only an offline image marked: nothing to run.
    Mark({offline});
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(Messages(), QStringList{"No images selected."});
    // The marked images are checked before the editor opens, so the user does not write a script
    // that has nothing to work on.
    EXPECT_EQ(edits, 0);

    // The default text, one line each; the edited text is stored and run over copies.
    Mark({images->Items(0), offline, images->Items(3)});
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(caption, QStringLiteral("Script selected items..."));
    EXPECT_EQ(edited, (QStringList{"var", "  i: Integer;", "begin", "  for i := 0 to Selected.Count - 1 do", "  begin",
                                   "    Say (Selected.Items[i].FileName);", " end;", "end;"}));
    // The lines are stored as one string with CR LF after each of them, the last one included:
    // three lines give three line ends.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"), QString()).ToString(),
              QStringLiteral("begin\r\n  Say(IntToStr(Selected.Count));\r\nend.\r\n"));
    EXPECT_EQ(ran, (QStringList{"begin", "  Say(IntToStr(Selected.Count));", "end."}));
    // Three images were marked and two arrive: g02.jpg is offline and is left out, while g01.jpg
    // and g04.jpg keep their order.
    EXPECT_EQ(selected, (QStringList{"g01.jpg", "g04.jpg"}));
    ASSERT_EQ(handed.size(), 2);
    // The script must not get the viewer's own image objects, since whatever it changes would
    // otherwise show up in the gallery.
    EXPECT_NE(handed[0], images->Items(0));
    EXPECT_NE(handed[1], images->Items(3));
    EXPECT_EQ(Messages().last(), QStringLiteral("Script finished."));

    // The next run starts from the stored text; Cancel stores and runs nothing.
    ran.clear();
    answer = false;
    // The count is taken before the cancelled run, so an added "Script finished." would be
    // noticed.
    const int messages = Messages().size();
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(edited, (QStringList{"begin", "  Say(IntToStr(Selected.Count));", "end."}));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(Messages().size(), messages);
}

// The syntax the editor hands back runs the text and is kept for the next edit; the first edit offers Pascal.
TEST_F(ViewerBatchTest, TheScriptsSyntaxChosenInTheEditorRunsItAndIsKept)
{
    TImageCollection* gallery = MakeGallery(1, 0);
    Show(gallery);
    Mark({gallery->Items()->Items(0)});
    // Four runs choose Basic, Basic, Pascal, Pascal. What a run offers is the choice of the run
    // before it, so the offers come one step later: Pascal by default, then Basic, Basic, Pascal.
    QList<TScriptSyntax> offered, ran;
    TScriptSyntax chosen = TScriptSyntax::Basic;
    SetCollectionScriptEditor([&](const QString&, QStringList&, TScriptSyntax& Syntax) {
        offered << Syntax;
        Syntax = chosen;
        return true;
    });
    SetCollectionScriptRunner([&](const QStringList&, TScriptSyntax Syntax, TCustomScriptObjects*) { ran << Syntax; });
    Viewer->actScriptSelectedExecute();
    Viewer->actScriptSelectedExecute();
    // The editor lambda captured chosen by reference, so the change takes effect from the third
    // run on.
    chosen = TScriptSyntax::Pascal;
    Viewer->actScriptSelectedExecute();
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(offered, (QList<TScriptSyntax>{TScriptSyntax::Pascal, TScriptSyntax::Basic, TScriptSyntax::Basic, TScriptSyntax::Pascal}));
    EXPECT_EQ(ran, (QList<TScriptSyntax>{TScriptSyntax::Basic, TScriptSyntax::Basic, TScriptSyntax::Pascal, TScriptSyntax::Pascal}));
    // The registry holds the syntax by its name. SetUp deleted the value, so what is read here was
    // written by the runs above.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScriptSyntax"), QString()).ToString(),
              QStringLiteral("Pascal"));
}

TEST_F(ViewerBatchTest, AScriptErrorIsShownInsteadOfTheEndMessage)
{
    TImageCollection* gallery = MakeGallery(1, 0);
    Show(gallery);
    Mark({gallery->Items()->Items(0)});
    // Accepts the text unchanged, so the run reaches the runner, which then throws.
    SetCollectionScriptEditor([](const QString&, QStringList&, TScriptSyntax&) { return true; });
    SetCollectionScriptRunner([](const QStringList&, TScriptSyntax, TCustomScriptObjects*) { throw Exception(QStringLiteral("Unknown identifier: Sya")); });
    Viewer->actScriptSelectedExecute();
    // The whole list is compared: the text of the exception is the only message, and "Script
    // finished." must not follow it.
    EXPECT_EQ(Messages(), QStringList{"Unknown identifier: Sya"});
}

// ---- IPTC export ------------------------------------------------------------------------------------------------

class ViewerIPTCExportTest : public ViewerBatchTest {
protected:
    // Prepares three tagged pictures and a scripted tag selection. The folder name has a space and
    // the values hold a comma, quotes, a line feed, a carriage return and an accented letter, so
    // that the quoting, replacing and encoding of the export are all exercised.
    void SetUp() override
    {
        ViewerBatchTest::SetUp();
        QDir().mkpath(Path(QStringLiteral("my photos")));
        A = Tagged(QStringLiteral("my photos/a.jpg"),
                   {"-IPTC:City=Paris, \"Left\" bank", "-IPTC:ObjectName=one\ntwo", "-IPTC:Headline=Caf\u00e9",
                    "-IPTC:Caption-Abstract=three\rfour"});
        B = Tagged(QStringLiteral("my photos/b.jpg"), {"-IPTC:ObjectName=b"});
        C = Tagged(QStringLiteral("c.jpg"), {"-IPTC:City=Rome"});
        Gallery = MakeGallery(0, 0);
        ItemA = Record(Gallery, A);
        ItemB = Record(Gallery, B);
        ItemC = Record(Gallery, C);
        Show(Gallery);
        Viewer->BeepHook = [this] { ++Beeps; };
        // Choice is read when the command asks, so a test can change it after SetUp. The answer is
        // true even for an empty Choice, which stands for confirming with no tag selected.
        SetAskIPTCExportTags([this](const QStringList& Preselected, QStringList& Chosen) {
            Preselections << Preselected;
            Chosen = Choice;
            return true;
        });
        Output = Path(QStringLiteral("export out.txt"));
    }
    // A JPEG with IPTC values in UTF-8, written by exiftool (the test fails when it is missing).
    QString Tagged(const QString& Name, const QStringList& Assignments)
    {
        const QString file = Jpeg(Name);
        // The charset option tells exiftool that the values passed in are UTF-8, and
        // CodedCharacterSet records the same in the file, so a reader knows how to decode the
        // accented letter. With overwrite_original no backup copies appear beside the pictures.
        Exiftool(QStringList{"-q", "-overwrite_original", "-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8"} +
                 Assignments + QStringList{file});
        return file;
    }

    QString A, B, C, Output;
    TImageItem *ItemA = nullptr, *ItemB = nullptr, *ItemC = nullptr;
    TImageCollection* Gallery = nullptr;
    // The tags the scripted selection returns. Their order is also the order of the columns in the
    // exported file.
    QStringList Choice{"City", "ObjectName", "ImageHeadline", "ImageCaption"};
    QList<QStringList> Preselections;
    int Beeps = 0;
};

TEST_F(ViewerIPTCExportTest, TheFileHoldsTheHeaderAndOneQuotedLinePerMarkedImageInUtf8WithCrLf)
{
    // Stored as the selection of an earlier export. It is split at the comma and must arrive as
    // the preselection, although Choice then answers with other tags.
    WriteToRegistry(QStringLiteral("IPTCExport"), QStringLiteral("LastSelected"), QStringLiteral("City,Keywords"));
    Mark({ItemA, ItemB});
    // The file name and the answer to the question are prepared before the command runs, since it
    // asks for both on its way.
    Files.Choose(Output);
    Dialogs->Press(mbYes);
    Viewer->actExportIPTCExecute();

    ASSERT_EQ(Preselections.size(), 1);
    EXPECT_EQ(Preselections[0], (QStringList{"City", "Keywords"}));
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[0], "Are you sure you want to export the selected 4 tags to file " + Output + "?");
    EXPECT_EQ(Messages()[1], "The selected IPTC labels were exported to " + Output);
    const QByteArray folder = Path(QStringLiteral("my photos")).toUtf8();
    // The city holds a comma and quotes, so it is quoted and its quotes are doubled. The line feed
    // in "one\ntwo" becomes # and the carriage return in "three\rfour" becomes *, which keeps an
    // image on one line. The paths are quoted although they need it only for the space. For b.jpg
    // the empty tags keep their commas: ",,b,,".
    const QByteArray expected = "FileName,City,ObjectName,ImageHeadline,ImageCaption\r\n"
                                "\"" + folder + "/a.jpg\",\"Paris, \"\"Left\"\" bank\",one#two,Caf\xC3\xA9,three*four\r\n"
                                "\"" + folder + "/b.jpg\",,b,,\r\n";
    EXPECT_EQ(Content(Output), expected) << Content(Output).toStdString();
    // After a completed export the new choice replaces "City,Keywords" and will be the next
    // preselection.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("IPTCExport"), QStringLiteral("LastSelected"), QString()).ToString(),
              QStringLiteral("City,ObjectName,ImageHeadline,ImageCaption"));
}

TEST_F(ViewerIPTCExportTest, CancelAfterTheFirstImageKeepsTheLinesMadeSoFarAndSaysNothingMore)
{
    Choice = {"City"};
    Mark({ItemA, ItemC});
    Files.Choose(Output);
    Dialogs->Press(mbYes);
    int steps = 0;
    // c.jpg comes first in the collection, which the viewer sorts by file name.
    Viewer->ProgressStepped = [&](TdlgProgress* Progress) {
        ++steps;
        // The first step must name c.jpg although ItemA was listed first in Mark: the images go in
        // the order of the collection.
        EXPECT_EQ(Progress->ProgressText(), C);
        // Cancel is set during the step of the first image. Its line is still written, and the
        // loop ends before the second image.
        Progress->SetCancel(true);
    };
    Viewer->actExportIPTCExecute();
    EXPECT_EQ(steps, 1);
    // The header and the line for c.jpg stay in the file. The path of c.jpg is written without
    // quotes here, unlike those in "my photos".
    EXPECT_EQ(Content(Output), "FileName,City\r\n" + C.toUtf8() + ",Rome\r\n");
    // The one message is the question asked before the export; no closing message follows a
    // cancelled run.
    EXPECT_EQ(Messages().size(), 1) << Messages().join('|').toStdString();
}

TEST_F(ViewerIPTCExportTest, NoToTheQuestionOrNoTagChosenWritesNothing)
{
    WriteToRegistry(QStringLiteral("IPTCExport"), QStringLiteral("LastSelected"), QStringLiteral("City"));
    Mark({ItemA});
    Files.Choose(Output);
    Dialogs->Press(mbNo);
    Viewer->actExportIPTCExecute();
    EXPECT_FALSE(QFileInfo::exists(Output));
    // Choice held four tags, but the stored selection is still "City": a refused export does not
    // change the preselection.
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("IPTCExport"), QStringLiteral("LastSelected"), QString()).ToString(),
              QStringLiteral("City"));
    EXPECT_EQ(Beeps, 0);

    // The selection is confirmed with no tag in it. The command beeps and stops before the file
    // dialog, so the request count stays at the one from the first run.
    Choice.clear();
    Viewer->actExportIPTCExecute();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Files.Requests.size(), 1u) << "no file is asked for";
    EXPECT_FALSE(QFileInfo::exists(Output));

    // Cancel in the file dialog beeps too.
    Choice = {"City"};
    // Here a tag is chosen and the file dialog is the step that is given up, which raises the beep
    // count from 1 to 2.
    Files.Cancel();
    Viewer->actExportIPTCExecute();
    EXPECT_EQ(Beeps, 2);
    EXPECT_FALSE(QFileInfo::exists(Output));
}

TEST_F(ViewerIPTCExportTest, TheExportIsHiddenUntilATagSelectionIsInstalled)
{
    EXPECT_TRUE(UpdateActions(Viewer->ActionState()).value(QStringLiteral("actExportIPTC")).Visible);
    // The installed tag selection is what makes the export visible. Taking it away hides the
    // action, and the direct call that follows must also end before asking for a file.
    SetAskIPTCExportTags({});
    EXPECT_FALSE(UpdateActions(Viewer->ActionState()).value(QStringLiteral("actExportIPTC")).Visible);
    Viewer->actExportIPTCExecute();
    EXPECT_TRUE(Files.Requests.empty());
}

// ---- sRGB -------------------------------------------------------------------------------------------------------

class ViewerSRGBTest : public ViewerBatchTest {
protected:
    void SetUp() override
    {
        ViewerBatchTest::SetUp();
        // The profile path is a global setting, so it is kept and put back in TearDown. That also
        // happens when one of the ASSERTs below fails, because googletest runs TearDown after a
        // failed SetUp.
        KeptProfile = sRGBICMFile;
        sRGBICMFile = QStringLiteral("/usr/share/color/icc/sRGB.icc");
        ASSERT_TRUE(QFileInfo::exists(sRGBICMFile)) << "icc-profiles-free is not installed";
        ASSERT_TRUE(QFileInfo::exists(AdobeProfile)) << "icc-profiles-free is not installed";
    }
    void TearDown() override
    {
        sRGBICMFile = KeptProfile;
        ViewerBatchTest::TearDown();
    }
    // A colourful camera JPEG (with EXIF) with the Adobe RGB profile embedded.
    QString AdobeJpeg(const QString& Name)
    {
        // The colours run across the picture within the valid range: red from 0 to 252, green from
        // 255 down to 20, blue fixed at 40. Strong colours make a conversion between profiles
        // change the pixels.
        QImage picture(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(x * 4, 255 - y * 5, 40));
        const QString file = Path(Name);
        EXPECT_TRUE(picture.save(file, "JPG", 95));
        // In exiftool "<=" reads the value of a tag from the named file, which is how the profile
        // gets embedded.
        Exiftool({"-q", "-overwrite_original", "-Make=Velkin", "-ICC_Profile<=" + AdobeProfile, file});
        return file;
    }
    // ImageMagick's estimate of a JPEG's quality (the test fails when identify is missing).
    static QString Quality(const QString& File)
    {
        const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
        EXPECT_FALSE(identify.isEmpty()) << "ImageMagick is not installed";
        QProcess p;
        p.start(identify, {QStringLiteral("-format"), QStringLiteral("%Q"), File});
        // Waits at most a minute. If identify fails or takes longer, the result is not the
        // expected number and the comparison in the test fails.
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString Description(const QString& File) { return TagOf(File, QStringLiteral("ProfileDescription")); }

    const QString AdobeProfile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    QString KeptProfile;
};

// Uses three files: a marked Adobe RGB picture, a marked sRGB picture and an Adobe RGB picture
// left unmarked. Only the first may change on disk, and comparing the bytes shows that the other
// two are not even saved again.
TEST_F(ViewerSRGBTest, AnAdobeRgbImageIsConvertedAtTheSaveQualityAndAnSrgbOneStaysAsItWas)
{
    const QString adobe = AdobeJpeg(QStringLiteral("adobe.jpg"));
    // Makes sure the profile really is in the file. Without it there would be nothing to convert
    // and the later checks would mislead.
    ASSERT_EQ(Description(adobe), QStringLiteral("Compatible with Adobe RGB (1998)"));
    const QByteArray adobeBytes = Content(adobe);
    const QString plain = MakeTaggedJpeg(Path(QStringLiteral("plain.jpg")), 40, 30, {"-ColorSpace=1"});
    const QByteArray plainBytes = Content(plain);
    const QString unmarked = AdobeJpeg(QStringLiteral("unmarked.jpg"));
    const QByteArray unmarkedBytes = Content(unmarked);
    TImageCollection* gallery = MakeGallery(0, 0);
    TImageItem* a = Record(gallery, adobe);
    TImageItem* p = Record(gallery, plain);
    Record(gallery, unmarked);
    Show(gallery);
    // The pictures were saved at 95, so an estimate of 77 afterwards can only come from this
    // option.
    Viewer->Options()->JPGSaveQuality = 77;
    Mark({a, p});
    // The second argument ticks the question off as well as answering it, which the second half of
    // the test depends on.
    Dialogs->Press(mbYes, true);
    Viewer->actConvertTosRGBExecute();

    ASSERT_EQ(Dialogs->AskOnceRequests.size(), 1u);
    EXPECT_EQ(Dialogs->AskOnceRequests[0].Message, QStringLiteral("Are you sure you want to convert all selected images to sRGB?"));
    EXPECT_EQ(Messages(), QStringList{"Finished"});
    EXPECT_NE(Content(adobe), adobeBytes) << "the converted picture is written";
    EXPECT_EQ(Quality(adobe), QStringLiteral("77"));
    EXPECT_EQ(Content(plain), plainBytes) << "an sRGB picture is not saved again";
    EXPECT_EQ(Content(unmarked), unmarkedBytes);
    EXPECT_TRUE(a->Graphic()->IsEmpty()) << "the image is unloaded again";

    // With the question ticked off the command goes on without asking.
    const QString again = AdobeJpeg(QStringLiteral("again.jpg"));
    const QByteArray againBytes = Content(again);
    TImageItem* next = Record(gallery, again);
    // The collection is shown again after a record was added, so that the new image is part of the
    // view before it is marked.
    Show(gallery);
    Mark({next});
    Viewer->actConvertTosRGBExecute();
    // Still the single request from the first run, while "Finished" now appears twice: the command
    // ran without asking.
    EXPECT_EQ(Dialogs->AskOnceRequests.size(), 1u);
    EXPECT_EQ(Messages(), (QStringList{"Finished", "Finished"}));
    EXPECT_NE(Content(again), againBytes);
}

// The data model's save keeps the source file's embedded profile in place of the one it is given (the file
// written then holds sRGB pixels described as Adobe RGB); enabled once the save embeds the given profile.
TEST_F(ViewerSRGBTest, TheConvertedFileCarriesTheSrgbProfile)
{
    const QString adobe = AdobeJpeg(QStringLiteral("adobe.jpg"));
    TImageCollection* gallery = MakeGallery(0, 0);
    TImageItem* a = Record(gallery, adobe);
    Show(gallery);
    Mark({a});
    Dialogs->Press(mbYes);
    Viewer->actConvertTosRGBExecute();
    EXPECT_EQ(Description(adobe), QStringLiteral("sRGB"));
}

TEST_F(ViewerSRGBTest, ADamagedFileEndsTheRunNamingItAndCancelSaysCanceled)
{
    // Names in collection order, as the viewer sorts by file name.
    const QString first = AdobeJpeg(QStringLiteral("1first.jpg"));
    // Starts like a JPEG file but holds no picture, so the file is accepted by its name and fails
    // only when it is loaded.
    const QByteArray junk("\xFF\xD8\xFF\xE0 not a picture");
    const QString damaged = WriteBytes(Path(QStringLiteral("2damaged.jpg")), junk);
    const QString last = AdobeJpeg(QStringLiteral("3last.jpg"));
    const QByteArray firstBytes = Content(first), lastBytes = Content(last);
    TImageCollection* gallery = MakeGallery(0, 0);
    for (const QString& file : {first, damaged, last}) Record(gallery, file);
    Show(gallery);
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(1), gallery->Items()->Items(2)});
    Dialogs->Press(mbYes);
    Viewer->actConvertTosRGBExecute();
    ASSERT_EQ(Messages().size(), 1);
    // Only the start of the message is compared, because the rest is the loader's own error text.
    EXPECT_TRUE(Messages()[0].startsWith(damaged + QStringLiteral(" could not be converted to sRGB: "))) << Messages()[0].toStdString();
    // The first picture was already written when the second failed and stays converted: the run is
    // not undone as a whole.
    EXPECT_NE(Content(first), firstBytes);
    EXPECT_EQ(Content(last), lastBytes) << "the run ended at the damaged file";
    EXPECT_EQ(Content(damaged), junk);

    // Cancel after the first image.
    const QString p1 = AdobeJpeg(QStringLiteral("p1.jpg"));
    const QString p2 = AdobeJpeg(QStringLiteral("p2.jpg"));
    const QByteArray p1Bytes = Content(p1), p2Bytes = Content(p2);
    TImageCollection* other = NewTop(QStringLiteral("other"));
    Record(other, p1);
    Record(other, p2);
    Show(other);
    Mark({other->Items()->Items(0), other->Items()->Items(1)});
    // The hook sets Cancel on the first step it sees. The picture in work, p1, is still finished
    // and written, and p2 is not started.
    Viewer->ProgressStepped = [](TdlgProgress* Progress) { Progress->SetCancel(true); };
    Dialogs->Press(mbYes);
    Viewer->actConvertTosRGBExecute();
    EXPECT_EQ(Messages().last(), QStringLiteral("Canceled"));
    EXPECT_NE(Content(p1), p1Bytes);
    EXPECT_EQ(Content(p2), p2Bytes);

    // No to the question converts nothing.
    const int messages = Messages().size();
    Dialogs->Press(mbNo);
    Viewer->actConvertTosRGBExecute();
    // The question goes to AskOnceRequests and not to Messages, so after No the message count must
    // be unchanged.
    EXPECT_EQ(Messages().size(), messages);
    EXPECT_EQ(Content(p2), p2Bytes);
}

// ---- Hand-off -----------------------------------------------------------------------------------------------------

TEST_F(ViewerBatchTest, EachHandOffCommandFiresItsEventWithItsArgument)
{
    TImageCollection* gallery = MakeGallery(3, 1);
    TImageCollection* parent = GalleryParent.get();
    Show(gallery);
    // One record for each event that fires. Print and mail pass the collection as a separate
    // argument, and that collection is what goes into Sender; the event's real sender is checked
    // against the viewer on the spot.
    struct TFired {
        QString Event;
        TPersistent* Sender = nullptr;
        QStringList Images;  // a temporary collection's images when fired
    };
    std::vector<TFired> fired;
    // The names are read while the event is firing, since a temporary collection may not outlive
    // the call. A sender that is not a collection gives an empty list.
    auto imagesOf = [](TPersistent* Sender) {
        auto* c = dynamic_cast<TImageCollection*>(Sender);
        return c ? FileNames(c->Items()) : QStringList();
    };
    Viewer->OnCommand = TCommandEvent::FromFunction(
        [&](TPersistent* Sender, const QString& Command) { fired.push_back({Command, Sender, imagesOf(Sender)}); }, this);
    Viewer->OnPrintImages = TCollectionEvent::FromFunction(
        [&](TPersistent* Sender, TImageCollection* C) { fired.push_back({QStringLiteral("print"), C, {}}); EXPECT_EQ(Sender, TQtObjectRef::Of(Viewer.get())); }, this);
    Viewer->OnMailImages = TCollectionEvent::FromFunction(
        [&](TPersistent* Sender, TImageCollection* C) { fired.push_back({QStringLiteral("mail"), C, {}}); EXPECT_EQ(Sender, TQtObjectRef::Of(Viewer.get())); }, this);
    Viewer->OnCreateCollection = TNotifyEvent::FromFunction(
        [&](TPersistent* Sender) { fired.push_back({QStringLiteral("create"), Sender, imagesOf(Sender)}); }, this);
    Viewer->OnOpenCollectionRequest = TNotifyEvent::FromFunction(
        [&](TPersistent* Sender) { fired.push_back({QStringLiteral("open"), Sender, {}}); }, this);

    // A temporary collection stands for the marked images; nullptr marks it in the table.
    const struct {
        const char* Action;
        const char* Event;
        TPersistent* Sender;
    } table[] = {
        {"actPrintSelected", "print", gallery},
        {"actMailSelected", "mail", gallery},
        {"actAddSelectedToCollection", "col.AddToCollection", nullptr},
        {"actCreateCollectionFromSelected", "create", nullptr},
        {"actShowExif", "col.Exif", gallery},
        {"actShowHistogram", "col.Histogram", gallery},
        {"actBackToGallery", "open", parent},
        {"actBackToParent", "open", parent},
    };
    Mark({gallery->Items()->Items(0), gallery->Items()->Items(2)});
    for (const auto& row : table) {
        SCOPED_TRACE(row.Action);
        fired.clear();
        const QString name = QString::fromLatin1(row.Action);
        ASSERT_TRUE(Viewer->HasHandler(name));
        // QAction::trigger() does nothing on a disabled action. Enabling it by hand leaves the
        // enabling rules out of this test, which is only about what a command fires.
        Viewer->Action(name)->setEnabled(true);
        Viewer->Action(name)->trigger();
        // Exactly one event: a command that fired two, or the wrong one as well, fails here before
        // the details are looked at.
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].Event, QString::fromLatin1(row.Event));
        if (row.Sender) {
            EXPECT_EQ(fired[0].Sender, row.Sender);
        } else {
            // The address is only compared. It must not be the shown gallery, and the two marked
            // names were noted when the event fired.
            EXPECT_NE(fired[0].Sender, gallery);
            EXPECT_EQ(fired[0].Images, (QStringList{"g01.jpg", "g03.jpg"}));
        }
    }

    // Nothing marked: the two temporary collections are not handed over.
    Mark({});
    fired.clear();
    // Called directly and not through the action, so the methods themselves have to notice that
    // nothing is marked.
    Viewer->actAddSelectedToCollectionExecute();
    Viewer->actCreateCollectionFromSelectedExecute();
    EXPECT_TRUE(fired.empty());

    // Back to Higher Level at the top names the kind of collection.
    const struct {
        const char* Kind;
        const char* Command;
    } tops[] = {{"catalog", "col.ToCatalog"}, {"gallery", "col.ToGallery"}, {"folder", "col.ToExplorer"}};
    // Each collection has no parent, so there is nothing to open and the command tells the host
    // where to go instead. The flags decide: the catalogue flag gives col.ToCatalog, the explorer
    // flag col.ToExplorer, and neither of them col.ToGallery.
    for (const auto& row : tops) {
        TImageCollection* top = NewTop(QString::fromLatin1(row.Kind));
        if (QLatin1String(row.Kind) == QLatin1String("catalog")) top->SetFromCatalog(true);
        if (QLatin1String(row.Kind) == QLatin1String("folder")) top->SetFromExplorer(true);
        Viewer->SetCollection(top, false);
        fired.clear();
        Viewer->actBackToGalleryExecute();
        ASSERT_EQ(fired.size(), 1u) << row.Kind;
        EXPECT_EQ(fired[0].Event, QString::fromLatin1(row.Command));
        EXPECT_EQ(fired[0].Sender, top);
        fired.clear();
        // Unlike the command above, this one has no fallback: without a parent it fires nothing.
        Viewer->actBackToParentExecute();
        EXPECT_TRUE(fired.empty()) << "no parent to open";
    }
}

TEST_F(ViewerBatchTest, RefreshEmptiesTheMediumCache)
{
    Show(MakeGallery(1, 0));
    TVolumeInformation info;
    info.VolumeName = QStringLiteral("DISC");
    AddDriveToMediaCache(QStringLiteral("/media/disc"), mtSwapable, info);
    TMediumType type;
    // Proves that the entry was in the cache, so that not finding it after the refresh means it
    // was removed.
    ASSERT_TRUE(FindDriveInMediaCache(QStringLiteral("/media/disc"), type, info));
    Viewer->actRefreshExecute();
    EXPECT_FALSE(FindDriveInMediaCache(QStringLiteral("/media/disc"), type, info));
}

TEST_F(ViewerBatchTest, PublishHandsACopyNamedSelectedImagesOrSaysNothingIsSelected)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    // An empty name makes the copy take the fallback "Selected images". The second publish below,
    // with the name set, uses that name.
    gallery->CollectionName.clear();
    Show(gallery);
    QStringList names;
    QStringList images;
    int published = 0;
    Viewer->OnPublishImages = TImageItemsEvent::FromFunction(
        [&](TPersistent* Sender, TImageItems* Items) {
            ++published;
            auto* c = dynamic_cast<TImageCollection*>(Sender);
            ASSERT_NE(c, nullptr);
            // The item list handed over is the sender's own list, so a receiver may use either
            // argument.
            EXPECT_EQ(c->Items(), Items);
            names << c->CollectionName;
            images = FileNames(Items);
        },
        this);
    // Nothing has been marked yet, so the command gives its message and must not fire the event.
    Viewer->actPublishSelectedExecute();
    EXPECT_EQ(published, 0);
    EXPECT_EQ(Messages(), QStringList{"No images selected to publish."});

    Mark({gallery->Items()->Items(1), gallery->Items()->Items(2)});
    Viewer->actPublishSelectedExecute();
    gallery->CollectionName = QStringLiteral("Harbour");
    Viewer->actPublishSelectedExecute();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(names, (QStringList{"Selected images", "Harbour"}));
    EXPECT_EQ(images, (QStringList{"g02.jpg", "g03.jpg"}));
}

// ---- Backup to disc -------------------------------------------------------------------------------------------------

class ViewerBackupTest : public ViewerBatchTest {
protected:
    void SetUp() override
    {
        ViewerBatchTest::SetUp();
        // Pseudo drives are registered on the class and not on a burner, so they are cleared
        // before and after each test to keep one test's drive out of the next.
        TDiscBurner::ClearPseudoDrives();
        // "Trip: 2024/08": a picture with two side files, a gallery album, a folder on disk and "Up (..)".
        Trip = NewTop(QStringLiteral("Trip: 2024/08"));
        Photo = Record(Trip, Jpeg(QStringLiteral("trip/photo.jpg")));
        WriteBytes(Path(QStringLiteral("trip/photo.xmp")), "<x/>");
        WriteBytes(Path(QStringLiteral("trip/photo.WAV")), "RIFF");
        WriteBytes(Path(QStringLiteral("trip/photo.txt")), "not a side file");
        TImageCollection* up = Sub(Trip, QStringLiteral("Up (..)"));
        // The picture recorded in this entry must never reach the disc; the designs expected below
        // do not contain up.jpg.
        up->UpToParentEntry = true;
        Record(up, Jpeg(QStringLiteral("up.jpg")));
        Album = Sub(Trip, QStringLiteral("Day 1"));
        Record(Album, Jpeg(QStringLiteral("day1/beach.jpg")));
        Jpeg(QStringLiteral("disk/d1.jpg"));
        Jpeg(QStringLiteral("disk/d2.jpg"));
        Disk = Sub(Trip, QStringLiteral("disk"), Path(QStringLiteral("disk")));
        Show(Trip);
        Mark({});
        // Takes the place of showing the burner dialog. It notes the volume name and the files
        // laid out for the disc, then hands over to Burn if a test has set it, and otherwise
        // declines.
        Viewer->ExecBurner = [this](TdlgBurner* Burner) {
            ++Opened;
            Volume = Burner->VolumeName();
            Design.clear();
            TBurnFiles* files = Burner->BurnFiles();
            for (int i = 0; i < files->Count(); ++i)
                Design << files->Items(i)->TargetFolder() + QLatin1Char('|') +
                              QDir(Scratch.path()).relativeFilePath(files->Items(i)->FileName());
            // Sorted so that the comparison does not depend on the order in which folders and side
            // files were added.
            Design.sort();
            // Taken while the burner is open. Zero means that the folder's images were read for
            // the design and already let go again.
            DiskItemsWhileOpen = Disk->Images();
            return Burn ? Burn(Burner) : int(QDialog::Rejected);
        };
        Viewer->OnFilesBurned = TNotifyEvent::FromFunction([this](TPersistent* Sender) { BurnedSender = Sender; ++Burned; }, this);
    }
    void TearDown() override
    {
        TDiscBurner::ClearPseudoDrives();
        ViewerBatchTest::TearDown();
    }

    TImageCollection* Trip = nullptr;
    TImageCollection* Album = nullptr;
    TImageCollection* Disk = nullptr;
    TImageItem* Photo = nullptr;
    int Opened = 0;
    int Burned = 0;
    TPersistent* BurnedSender = nullptr;
    // Starts at -1, which no image count can be, so a burner that never opened is not mistaken for
    // an emptied folder.
    int DiskItemsWhileOpen = -1;
    QString Volume;
    QStringList Design;
    std::function<int(TdlgBurner*)> Burn;
};

TEST_F(ViewerBackupTest, NothingMarkedPutsEverythingInACleanedFolderWithTheSideFiles)
{
    Viewer->BackupToDisc();
    EXPECT_TRUE(Dialogs->Requests.empty()) << "nothing marked asks nothing" << Messages().join('|').toStdString();
    ASSERT_EQ(Opened, 1);
    EXPECT_TRUE(Volume.startsWith(QStringLiteral("QCD_")));
    // The colon, the space and the slash in "Trip: 2024/08" each become an underscore, which gives
    // Trip__2024_08. The .xmp and .WAV files go along with photo.jpg because they share its base
    // name, while photo.txt is left out. A backslash sorts before the bar, so the subfolders come
    // first.
    EXPECT_EQ(Design, (QStringList{
                          "Trip__2024_08\\Day_1|day1/beach.jpg",
                          "Trip__2024_08\\disk|disk/d1.jpg",
                          "Trip__2024_08\\disk|disk/d2.jpg",
                          "Trip__2024_08|trip/photo.WAV",
                          "Trip__2024_08|trip/photo.jpg",
                          "Trip__2024_08|trip/photo.xmp",
                      }));
    EXPECT_EQ(DiskItemsWhileOpen, 0) << "the folder was read for the design and emptied again";
    EXPECT_EQ(Burned, 0) << "a declined burn fires nothing";
}

TEST_F(ViewerBackupTest, TheQuestionLimitsTheDesignToTheMarkedObjectsOrEndsTheCommand)
{
    Mark({Album});
    Dialogs->Press(mbYes);
    Viewer->BackupToDisc();
    ASSERT_EQ(Messages(), QStringList{"There are multiple images and/or folders selected. Backup only the selected items?"});
    EXPECT_EQ(Dialogs->Requests[0].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
    // Only the album is marked, and its picture still lands below the folder of the whole trip:
    // the selection limits the files but not their place on the disc.
    EXPECT_EQ(Design, QStringList{"Trip__2024_08\\Day_1|day1/beach.jpg"});

    Dialogs->Press(mbNo);
    Viewer->BackupToDisc();
    EXPECT_EQ(Opened, 2);
    // Three files for the photo with its side files, one in the album and two from the disk
    // folder.
    EXPECT_EQ(Design.size(), 6) << "No: everything";

    Dialogs->Press(mbCancel);
    Viewer->BackupToDisc();
    EXPECT_EQ(Opened, 2) << "Cancel opens no burner";
    EXPECT_EQ(Messages().size(), 3);
}

TEST_F(ViewerBackupTest, ABurnToAPseudoDriveFiresFilesBurnedWithTheBurnedList)
{
    const QString drive = Path(QStringLiteral("drive.iso"));
    // The drive is a file of 100 MiB, 104857600 bytes, so the burn writes a disc image that can be
    // read back below.
    TDiscBurner::AddPseudoDrive(drive, int64_t(100) * 1048576);
    Mark({Photo});
    Dialogs->Press(mbYes);  // only the selected items
    QStringList burned;
    // Runs inside ExecBurner, after the design has been noted, and carries a burn through as a
    // user would: show the dialog, confirm, wait for the end, accept.
    Burn = [&](TdlgBurner* Burner) {
        Burner->show();
        Dialogs->Press(mbYes);  // burn now
        Burner->fraFileBurner1->BurnDisc(1);
        // The burn goes on while events are processed, so the test keeps them running until
        // writing has stopped and files are marked as burned. Reading the list earlier could miss
        // some of them.
        EXPECT_TRUE(RunUntil([&] { return !Burner->fraFileBurner1->mcdb->Writing() && Burner->BurnFiles()->HasBurnedFiles(); }));
        EXPECT_TRUE(RunUntil([&] { return !Burner->fraFileBurner1->mcdb->Writing(); }));
        TBurnFiles* files = Burner->BurnFiles();
        for (int i = 0; i < files->Count(); ++i)
            if (files->Items(i)->IsBurned()) burned << QFileInfo(files->Items(i)->FileName()).fileName();
        // Accepted is the counterpart of the declined burn in the first test. Here the viewer must
        // fire OnFilesBurned once.
        Burner->done(QDialog::Accepted);
        return Burner->result();
    };
    Viewer->BackupToDisc();
    ASSERT_EQ(Opened, 1);
    EXPECT_EQ(Burned, 1);
    EXPECT_NE(BurnedSender, nullptr);
    burned.sort();
    EXPECT_EQ(burned, (QStringList{"photo.WAV", "photo.jpg", "photo.xmp"}));
    // Reads the finished image with a separate tool, so the result does not rest on the burner's
    // own report. The design's backslash folders have become directories, written with forward
    // slashes in the listing.
    EXPECT_EQ(TIsoListing::ImageFiles(drive),
              (QStringList{"/Trip__2024_08/photo.WAV", "/Trip__2024_08/photo.jpg", "/Trip__2024_08/photo.xmp"}));
}

}  // namespace
}  // namespace brs::test
