// The viewer's selection commands over three images, two sub-collections and "Up (..)" with the events they
// fire; Copy, Cut and Paste through the offscreen clipboard; a pasted bitmap written as a new picture file;
// Open, Open With and the thumbnail popup's submenus.
#include "CollectionViewerSupport.h"

#include "shell/OpenWith.h"
#include "shell/uCollectionClipboard.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/gui/ClipbrdQt.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Settings.h"
#include "testing/PeerTool.h"

#include <QAction>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <atomic>

namespace brs::test {
namespace {

// The save settings dialog of a pasted bitmap, answered by the test: it notes the name proposed and chooses
// the name given (none: the proposal).
class TScriptedSaveEditors : public IEffectEditors {
public:
    TEditorAnswer EditNewFileSaveSettings(TSaveSettings& Settings, const TEditorPlace&) override
    {
        Proposed << Settings.FileName();
        ICMOffered << Settings.UseICM;
        if (!Choose.isEmpty()) Settings.SetFileName(Choose);
        return Answer;
    }
    QStringList Proposed;
    QList<bool> ICMOffered;
    QString Choose;
    TEditorAnswer Answer = eaOK;
};

// What `identify -format <Format>` says of a file; the test fails when ImageMagick cannot be run.
QString Identify(const QString& Format, const QString& FileName)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), Format, FileName});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "identify (ImageMagick) could not be run";
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class ViewerClipboardTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        FBeforeClipboard = SetClipboard(nullptr);
        UseQtClipboard();
        QGuiApplication::clipboard()->clear();
        ForgetOwnCut();
    }
    void TearDown() override
    {
        Viewer.reset();
        SetUrlOpener({});
        ResetImageItemHooks();
        SetClipboard(FBeforeClipboard);
        ForgetOwnCut();
        CollectionViewerTest::TearDown();
    }

    // The gallery shown: "Up (..)", album1, album2, then g01, g02, g03 (rows 3 to 5).
    TImageCollection* ShowGallery()
    {
        TImageCollection* gallery = MakeGallery(3, 2);
        gallery->LastSort = csNone;
        MakeViewer();
        Viewer->show();
        Viewer->SetCollection(gallery, false);
        Viewer->OnAddSelectedToCatalogTree = TNotifyEvent::FromFunction([this](TPersistent*) { Events << "add"; }, Viewer.get());
        Viewer->OnClearCatalogTree = TNotifyEvent::FromFunction([this](TPersistent*) { Events << "clear"; }, Viewer.get());
        return gallery;
    }
    // A folder collection of its own scratch folder, shown.
    TImageCollection* ShowFolder(const QString& Name)
    {
        QDir().mkpath(Scratch.path() + QLatin1Char('/') + Name);
        Folders.emplace_back(NewObject<TImageCollection>(nullptr));
        TImageCollection* folder = Folders.back().get();
        folder->SetGUID(NewGUID());
        folder->SetFromExplorer(true);
        folder->CollectionName = Name;
        folder->CollectionSource = Scratch.path() + QLatin1Char('/') + Name;
        if (!Viewer) {
            MakeViewer();
            Viewer->show();
        }
        Viewer->SetCollection(folder, false);
        return folder;
    }
    void Focus(int Row)
    {
        Viewer->ListView1->selectionModel()->setCurrentIndex(Viewer->ListModel->index(Row, 0),
                                                             QItemSelectionModel::NoUpdate);
    }
    QString Marks(TImageCollection* Collection) const
    {
        QString marks;
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            marks += Collection->SubFolders()->Items(i)->Marked() ? QLatin1Char('S') : QLatin1Char('s');
        marks += QLatin1Char('|');
        for (int i = 0; i < Collection->Images(); ++i)
            marks += Collection->Items()->Items(i)->Marked() ? QLatin1Char('I') : QLatin1Char('i');
        return marks;
    }
    void Run(const char* Action) { Viewer->Action(QLatin1String(Action))->trigger(); }

    QStringList Events;
    std::vector<TOwnedPtr<TImageCollection>> Folders;

private:
    TClipboard* FBeforeClipboard = nullptr;
};

// ---- Selection ------------------------------------------------------------------------------------------------

struct TSelectionCase {
    const char* Name;
    const char* Before;  // marks of album1, album2 | g01 g02 g03 (upper case: marked)
    int Focused;         // the focused row before, -1 for none
    const char* Action;
    const char* After;
    int FocusedAfter;
    QStringList Events;
};

TEST_F(ViewerClipboardTest, SelectionCommandsMarkImagesAndFireTheirEvents)
{
    const std::vector<TSelectionCase> cases = {
        {"Select All focuses the first image when none is", "Ss|iii", -1, "actSelectAll", "ss|III", 3,
         {"clear", "add"}},
        {"Select All marks every image, never a sub-collection", "Ss|iIi", 4, "actSelectAll", "ss|III", 4, {"add"}},
        {"Select All on a fully marked set deselects", "Ss|III", 5, "actSelectAll", "ss|iii", 5, {"clear", "add"}},
        {"Select All with one image left unmarked", "ss|IIi", 3, "actSelectAll", "ss|III", 3, {"add"}},
        {"Invert keeps the sub-collections' marks", "Ss|iIi", 4, "actInvertSelection", "Ss|IiI", 4, {"add"}},
        {"Invert is not offered while no image is marked", "Ss|iii", 3, "actInvertSelection", "Ss|iii", 3, {}},
        {"(De)Select marks the focused image", "sS|iii", 4, "actSelected", "sS|iIi", 4, {}},
        {"(De)Select unmarks the focused image", "ss|IIi", 4, "actSelected", "ss|Iii", 4, {}},
        {"Deselect All unmarks everything", "SS|III", 3, "actDeSelectAll", "ss|iii", 3, {"clear"}},
    };
    for (const TSelectionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Viewer.reset();
        TImageCollection* gallery = ShowGallery();
        const QString before = QLatin1String(c.Before);
        for (int i = 0; i < 2; ++i) gallery->SubFolders()->Items(i)->SetMarked(before[i] == QLatin1Char('S'));
        for (int i = 0; i < 3; ++i) gallery->Items()->Items(i)->SetMarked(before[3 + i] == QLatin1Char('I'));
        Viewer->UpEntry()->SetMarked(true);
        Viewer->SyncSelection();
        if (c.Focused >= 0) Focus(c.Focused);
        Events.clear();
        Viewer->UpdateActions();
        Run(c.Action);
        EXPECT_EQ(Marks(gallery), QLatin1String(c.After));
        if (QLatin1String(c.Action) != QLatin1String("actSelected") &&
            QLatin1String(c.Action) != QLatin1String("actInvertSelection"))
            EXPECT_FALSE(Viewer->UpEntry()->Marked());
        EXPECT_EQ(Viewer->ListView1->selectionModel()->currentIndex().row(), c.FocusedAfter);
        EXPECT_EQ(Events, c.Events);
        // The list shows the marks.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Viewer->ListView1->selectionModel()->isRowSelected(3 + i),
                      gallery->Items()->Items(i)->Marked())
                << i;
    }
}

// ---- Copy, cut and paste ----------------------------------------------------------------------------------------

TEST_F(ViewerClipboardTest, CopyPutsTheModelTextOnTheClipboardAndPasteCopiesTheFiles)
{
    TImageCollection* src = ShowFolder(QStringLiteral("src"));
    TImageItem* a = AddPicture(src, QStringLiteral("src/a.jpg"));
    AddPicture(src, QStringLiteral("src/b.jpg"));
    a->SetMarked(true);
    Viewer->SetCollection(src, false);
    Run("actCopySelected");
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("object TImageModel\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("CollectionName = 'C'")));

    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    Viewer->SetModel(model.get());
    TImageCollection* dst = ShowFolder(QStringLiteral("dst"));
    QStringList steps;
    Viewer->PasteProgress = [&](int Done, int Total, const QString&) {
        steps << QStringLiteral("%1/%2").arg(Done).arg(Total);
        return true;
    };
    Viewer->UpdateActions();
    ASSERT_TRUE(Viewer->Action(QStringLiteral("actPasteSelected"))->isEnabled());
    Run("actPasteSelected");
    EXPECT_EQ(FilesBelow(dst->CollectionSource), QStringList({"a.jpg"}));
    EXPECT_EQ(FilesBelow(src->CollectionSource), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(steps, QStringList({"0/1"}));
    EXPECT_TRUE(model->Modified());
    EXPECT_EQ(Messages(), QStringList());

    // A cut pasted: the file moves, and a second paste of the same text moves nothing and says what failed.
    Viewer->SetCollection(src, false);
    Run("actCutSelected");
    Viewer->SetCollection(dst, false);
    Run("actPasteSelected");
    EXPECT_EQ(FilesBelow(dst->CollectionSource), QStringList({"a(1).jpg", "a.jpg"}));
    EXPECT_EQ(FilesBelow(src->CollectionSource), QStringList({"b.jpg"}));
    Run("actPasteSelected");
    EXPECT_EQ(FilesBelow(dst->CollectionSource), QStringList({"a(1).jpg", "a.jpg"}));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("These files and folders could not be pasted:\n")));
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("a.jpg")));

    // Text that is not a model is refused with the reader's error; nothing changes.
    QGuiApplication::clipboard()->setText(QStringLiteral("object TImageModel\r\n  Broken = {{{\r\n"));
    Dialogs->Requests.clear();
    Run("actPasteSelected");
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Dialogs->Requests[0].DlgType, mtError);
    EXPECT_EQ(FilesBelow(dst->CollectionSource), QStringList({"a(1).jpg", "a.jpg"}));
    Viewer->SetModel(nullptr);
}

// ---- A bitmap pasted --------------------------------------------------------------------------------------------

TEST_F(ViewerClipboardTest, APastedBitmapBecomesANewPictureFileOfTheCollection)
{
    TScriptedSaveEditors editors;
    TEffectEditorsScope scope(&editors);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    TImageCollection* folder = ShowFolder(QStringLiteral("shots"));
    const QString dir = folder->CollectionSource + QLatin1Char('/');
    auto paste = [&] {
        QGuiApplication::clipboard()->setImage(picture);
        Viewer->actPasteSelectedExecute();
    };

    // newphoto.jpg, then numbered names; the colour page is off and the JPEG quality is the options'.
    Viewer->Options()->JPGSaveQuality = 77;
    for (int i = 0; i < 3; ++i) paste();
    EXPECT_EQ(editors.Proposed, QStringList({dir + "newphoto.jpg", dir + "newphoto(1).jpg", dir + "newphoto(2).jpg"}));
    EXPECT_EQ(editors.ICMOffered, QList<bool>({false, false, false}));
    EXPECT_EQ(FilesBelow(dir), QStringList({"newphoto(1).jpg", "newphoto(2).jpg", "newphoto.jpg"}));
    EXPECT_EQ(folder->Images(), 3);
    EXPECT_EQ(Identify(QStringLiteral("%m %Q %wx%h"), dir + "newphoto.jpg"), "JPEG 77 40x30");

    // A GIF and a PNG name are written in their formats.
    for (const char* name : {"clip.gif", "clip.png"}) {
        editors.Choose = dir + QLatin1String(name);
        paste();
    }
    EXPECT_EQ(Identify(QStringLiteral("%m %wx%h"), dir + "clip.gif"), "GIF 40x30");
    EXPECT_EQ(Identify(QStringLiteral("%m %wx%h"), dir + "clip.png"), "PNG 40x30");
    EXPECT_EQ(folder->Images(), 5);

    // A name that exists is replaced only after a yes; a no leaves it byte for byte.
    WriteBytes(dir + "keep.jpg", QByteArray("not a picture"));
    editors.Choose = dir + "keep.jpg";
    Dialogs->Press(mbNo);
    paste();
    EXPECT_EQ(Content(dir + "keep.jpg"), "not a picture");
    EXPECT_EQ(Messages().last(), "The file \"" + dir + "keep.jpg\" already exists. Do you want to replace it?");
    EXPECT_EQ(folder->Images(), 5);
    Dialogs->Press(mbYes);
    paste();
    EXPECT_EQ(Identify(QStringLiteral("%m"), dir + "keep.jpg"), "JPEG");

    // A photo replaced by the pasted picture gives it nothing of its own: not its camera, position, date,
    // orientation (the pasted picture would show sideways), keywords or colour profile.
    const QString photo = dir + "photo.jpg";
    RunPeerTool(QStringLiteral("convert"), {"-size", "64x48", "xc:blue", "-profile",
                                            "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", photo});
    RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-n", "-IFD0:Orientation=6", "-IFD0:Make=Velkin",
                                             "-ExifIFD:DateTimeOriginal=2021:02:03 04:05:06", "-GPS:GPSLatitude=47.5",
                                             "-GPS:GPSLatitudeRef=N", "-IPTC:Keywords=harbour", "-XMP-dc:Title=Harbour", photo});
    ASSERT_FALSE(HasFailure());
    editors.Choose = photo;
    Dialogs->Press(mbYes);
    paste();
    EXPECT_EQ(Identify(QStringLiteral("%m %wx%h"), photo), "JPEG 40x30");
    const QJsonObject tags =
        QJsonDocument::fromJson(RunPeerTool(QStringLiteral("exiftool"), {"-j", "-G1", "-n", "-a", photo})).array().first().toObject();
    for (const char* key : {"IFD0:Orientation", "IFD0:Make", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude", "IPTC:Keywords",
                            "XMP-dc:Title"})
        EXPECT_FALSE(tags.contains(QLatin1String(key))) << key << " of the replaced photo went with the pasted picture";
    for (const QString& key : tags.keys()) EXPECT_FALSE(key.startsWith(u"ICC")) << key.toStdString() << ": the replaced photo's profile";

    // Cancelled: nothing is written.
    editors.Choose = dir + "cancelled.jpg";
    editors.Answer = eaCancel;
    paste();
    EXPECT_FALSE(QFileInfo::exists(dir + "cancelled.jpg"));

    // A locked collection refuses before anything is asked.
    editors.Answer = eaOK;
    editors.Proposed.clear();
    folder->SetLocked(true);
    paste();
    EXPECT_EQ(Messages().last(), "This collection is currently locked.");
    EXPECT_TRUE(editors.Proposed.isEmpty());
    folder->SetLocked(false);
}

// ---- Open, Open With and the popup ------------------------------------------------------------------------------

TEST_F(ViewerClipboardTest, OpenFiresTheRequestsAndOpenWithNeedsTheMedium)
{
    TImageCollection* gallery = ShowGallery();
    QList<TPersistent*> opened;
    Viewer->OnOpenImageRequest = TNotifyEvent2::FromFunction(
        [&](TPersistent* Sender, TPersistent* Sender2) { opened << Sender << Sender2; }, Viewer.get());
    Viewer->OnOpenCollectionRequest =
        TNotifyEvent::FromFunction([&](TPersistent* Sender) { opened << Sender; }, Viewer.get());
    Focus(4);
    Viewer->actOpenImageExecute();
    Focus(1);
    Viewer->actOpenImageExecute();
    EXPECT_EQ(opened, QList<TPersistent*>({gallery->Items()->Items(1), nullptr, gallery->SubFolders()->Items(0)}));

    // An Open With entry runs its program on the file unless the medium is missing and no catalogue brings it.
    const QString out = Scratch.path() + QStringLiteral("/opened");
    qputenv("BRS_RECORDER_OUT", QFile::encodeName(out));
    QAction entry(QStringLiteral("recorder"));
    entry.setStatusTip(QStringLiteral(BRS_ARG_RECORDER) + QStringLiteral(" \"%1\""));
    std::atomic<bool> present{false};  // read on reader threads
    // The hook is set only while no reader thread can call it.
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    ImageItemHooks().MediumLoaded = [&](TImageItem&) { return present.load(); };
    QList<QUrl> urls;
    SetUrlOpener([&](const QUrl& Url) {
        urls << Url;
        return true;
    });
    // The first image lies on a disc that is not in the drive.
    gallery->Items()->Items(0)->SetMediumType(mtSwapable);
    gallery->Items()->Items(0)->SetMediumName(QStringLiteral("HOLIDAY"));
    Focus(3);
    Viewer->OpenWithClick(&entry);
    Viewer->actOpenWithExecute();
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    catalog->MediaPresent = false;
    Viewer->SetCatalog(catalog.get());
    catalog->Calls.clear();
    Viewer->OpenWithClick(&entry);
    EXPECT_TRUE(catalog->Calls.contains(QStringLiteral("RequestMedium")));
    Viewer->SetCatalog(nullptr);
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(urls.isEmpty());
    present = true;
    Viewer->OpenWithClick(&entry);
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(out); }));
    EXPECT_TRUE(Content(out).contains(QFile::encodeName(gallery->Items()->Items(0)->FileName)));
    qunsetenv("BRS_RECORDER_OUT");
}

TEST_F(ViewerClipboardTest, ThePopupHoldsEachSubmenuOnceInOrder)
{
    QDir(WindowsSendToDir()).removeRecursively();  // an empty Send To folder
    ShowGallery();
    Focus(3);
    for (int i = 0; i < 2; ++i) Viewer->pmThumbImagePopup();
    const QList<QAction*> entries = Viewer->pmThumbImage->actions();
    const auto count = [&](QMenu* Menu) { return entries.count(Menu->menuAction()); };
    EXPECT_EQ(count(Viewer->pmOpenWith), 1);
    EXPECT_EQ(count(Viewer->pmSendTo), 1);
    EXPECT_EQ(count(Viewer->pmAlbumLoc), 1);
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries[0], Viewer->Action(QStringLiteral("actOpenImage")));
    EXPECT_EQ(entries[1], Viewer->pmOpenWith->menuAction());
    EXPECT_EQ(entries[2], Viewer->pmSendTo->menuAction());
    EXPECT_EQ(entries[3], Viewer->pmAlbumLoc->menuAction());
    // A submenu shows only with entries: "Go to collection", Rating (no catalogue) and Send To
    // (an empty folder) have none and stay hidden; Open With has entries.
    EXPECT_FALSE(Viewer->pmAlbumLoc->menuAction()->isVisible());
    EXPECT_FALSE(Viewer->pmRating->menuAction()->isVisible());
    EXPECT_FALSE(Viewer->pmSendTo->menuAction()->isVisible());
    EXPECT_FALSE(Viewer->pmOpenWith->isEmpty());
    EXPECT_TRUE(Viewer->pmOpenWith->menuAction()->isVisible());
    // A program in the Send To folder shows the submenu with its entry.
    const QString entry = WindowsSendToDir() + QStringLiteral("/Mail.desktop");
    WriteBytes(entry, QByteArray("[Desktop Entry]\nType=Application\nName=Mail\nExec=true %f\n"));
    Viewer->pmThumbImagePopup();
    EXPECT_TRUE(Viewer->pmSendTo->menuAction()->isVisible());
    EXPECT_EQ(Viewer->pmSendTo->actions().size(), 1);
    QFile::remove(entry);
}

// The image menu as the user opens it: no blank, captionless rows (each command says what it does), and
// "&Open With" answers Ctrl+Enter on the focused image without waiting for UpdateActions.
TEST_F(ViewerClipboardTest, TheImageMenuHasNoBlankRowsAndOpenWithIsEnabledAsMade)
{
    ShowGallery();
    Focus(3);
    Viewer->pmThumbImagePopup();
    for (QAction* entry : Viewer->pmThumbImage->actions()) {
        if (entry->isSeparator()) continue;
        EXPECT_FALSE(entry->text().remove(QLatin1Char('&')).trimmed().isEmpty()) << entry->objectName().toStdString();
    }
    QAction* openWith = Viewer->Action(QStringLiteral("actOpenWith"));
    EXPECT_TRUE(openWith->isEnabled());
    EXPECT_EQ(openWith->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Return)});
}

}  // namespace
}  // namespace brs::test
