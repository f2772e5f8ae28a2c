// The Open With and Send To menus. What depends on the desktop's registrations runs in the probe program, each
// case in a process of its own with a desktop of its own (GIO reads the XDG folders once per process): fake
// desktop entries, a mimeapps.list and the system's MIME database. Programs started from the menus are the
// argument recorder, which tells exactly what it was given.
#include "shell/OpenWith.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_ImageItem.h"
#include "testing/ProbeDesktop.h"
#include "testing/TestPrinters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace brs {
namespace {

using test::DesktopEntry;
using test::ExecQuoted;

// Path of the recorder program, compiled in by the build. The tests put it behind desktop entries,
// program lists and send-to files, then compare the arguments it wrote down with the ones
// expected.
const QString Recorder = QStringLiteral(BRS_ARG_RECORDER);
// A file name that a shell would split, unquote, expand and glob.
const QString OddName = QStringLiteral(R"(a b 'single' "double" $(x) *.jpg)");

// A copy of the recorder at Path (its folder made).
void CopyRecorder(const QString& Path)
{
    // QFile::copy neither makes folders nor overwrites, so the folder comes first and Path must
    // not exist yet. The copy keeps the permissions and can therefore be started. A failed ASSERT
    // leaves only this helper, not the test that called it.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    ASSERT_TRUE(QFile::copy(Recorder, Path)) << Path.toStdString();
}

// The recorder's record at Out once it is there: its working folder, then its arguments. Waits at most 30 s,
// so that a start that never happens fails instead of hanging.
QStringList WaitForRecord(const QString& Out)
{
    // 3000 rounds of 10 ms make the 30 s. Because the file's existence ends the wait, an old
    // record at Out would be taken for the new one: callers use a fresh path for each run or
    // remove the file in between.
    for (int i = 0; i < 3000 && !QFileInfo::exists(Out); ++i) QThread::msleep(10);
    QFile file(Out);
    // The marker is a list of one entry. Callers drop the first entry as the working folder, so a
    // program that never started leaves no arguments and fails the comparison with the expected
    // file name.
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no record>")};
    QStringList record = QString::fromUtf8(file.readAll()).split(QChar(0));
    // Each entry ends in a NUL, so splitting leaves one empty string at the back: "dir NUL a.jpg
    // NUL" gives "dir", "a.jpg" and "". Removing just that one keeps an argument that is itself
    // empty. NUL cannot occur inside an argument, so blanks and line breaks in names survive.
    if (!record.isEmpty() && record.back().isEmpty()) record.removeLast();
    return record;
}

// The probe's own desktop (the program's send-to folder in its XDG_DATA_HOME).
class TProbeDesktop : public test::TProbeDesktop {
public:
    QString SendToDir() const { return DataHome() + "/Velkin/BRS/SendTo"; }

    // The probe's output lines; RecorderOut is where a started recorder writes.
    QStringList Run(const QStringList& Arguments, const QString& RecorderOut = QString()) const
    {
        // The qualification with test:: is needed: this class has the same name as its base, and
        // its Run hides the inherited one.
        return test::TProbeDesktop::Run(QStringLiteral(BRS_OPENWITH_PROBE), Arguments,
                                        Environment(QStringLiteral("config-home"), RecorderOut))
            .Lines;
    }
};

// ---- The Open With menu -------------------------------------------------------------------------------

TEST(OpenWithMenu, OffersTheDefaultTheRegisteredAndTheUsersProgramsThenChooseAndCustomize)
{
    // The expected menu has one string per line of the probe's output: an item's text, a tab and
    // its hint, or "-" for a separator. The hint is what the run tests below use to pick an item.
    struct Case {
        const char* name;
        QByteArray mimeApps;
        bool registered;             // the two entries that name image/jpeg among their types
        QStringList personal;        // "OpenWith"/".jpg"
        QString file;
        QStringList menu;
    };
    // The groups keep a fixed order: default, registered programs, the user's programs, then
    // Choose and Customize. A known type without registered programs still shows two separators in
    // a row. In the second case Zeta precedes Alpha because mimeapps.list says so, and only the
    // user's path with a blank gets quotes in its hint. Without an extension there is no Customize
    // item, as there is no list to edit.
    const Case cases[] = {
        {"a default and no other program",
         "[Default Applications]\nimage/jpeg=photo-viewer.desktop\n", false, {}, "/pictures/a.jpg",
         {"&Open With...", "&Open With... JPEG image\tDefaultHandler", "-", "-", "Choose program...\t",
          "Customize...\t.jpg"}},
        {"two registered programs in GIO's order and two of the user's",
         "[Added Associations]\nimage/jpeg=zeta.desktop;alpha.desktop;\n", true,
         {"/opt/tools/viewer", "/opt/my tools/editor"}, "/pictures/a.jpg",
         {"&Open With...", "&Open With... JPEG image\tDefaultHandler", "-", "Zeta Editor\tzeta.desktop",
          "Alpha Viewer\talpha.desktop", "-", "viewer\t/opt/tools/viewer \"%1\"",
          "editor\t\"/opt/my tools/editor\" \"%1\"", "-", "Choose program...\t", "Customize...\t.jpg"}},
        {"an upper-case extension shares the lower-case list",
         "[Default Applications]\nimage/jpeg=photo-viewer.desktop\n", false, {"/opt/tools/viewer"}, "/pictures/B.JPG",
         {"&Open With...", "&Open With... JPEG image\tDefaultHandler", "-", "-", "viewer\t/opt/tools/viewer \"%1\"",
          "-", "Choose program...\t", "Customize...\t.jpg"}},
        {"an extension the MIME database does not know", {}, true, {}, "/pictures/a.xyz",
         {"&Open With...", "-", "Choose program...\t", "Customize...\t.xyz"}},
        {"no extension", {}, true, {}, "/pictures/noext", {"&Open With...", "-", "Choose program...\t"}},
        {"a dot in the folder only", {}, true, {}, "/pic.tures/noext", {"&Open With...", "-", "Choose program...\t"}},
        {"a bare dot", {}, true, {}, "/pictures/a.", {"&Open With...", "-", "Choose program...\t"}},
    };
    for (const Case& c : cases) {
        TProbeDesktop desktop;
        // This entry names no MIME types, so it is tied to JPEG images only where a case's
        // mimeapps.list makes it the default. That keeps it out of the registered group.
        desktop.AddApp("photo-viewer.desktop", DesktopEntry("Photo Viewer", ExecQuoted(Recorder) + " %f"));
        if (c.registered) {
            desktop.AddApp("alpha.desktop", DesktopEntry("Alpha Viewer", ExecQuoted(Recorder) + " %f", "image/jpeg;"));
            desktop.AddApp("zeta.desktop", DesktopEntry("Zeta Editor", ExecQuoted(Recorder) + " %U", "image/jpeg;"));
        }
        if (!c.mimeApps.isEmpty()) desktop.SetMimeApps(c.mimeApps);
        QStringList arguments;
        // The key is ".jpg" for every case, also for B.JPG: its viewer item appears only if the
        // menu looks the list up under the lower-case extension.
        for (const QString& program : c.personal) arguments << "--program" << ".jpg" << program;
        EXPECT_EQ(desktop.Run(arguments << "menu" << c.file), c.menu) << c.name;
    }
}

TEST(OpenWithMenu, FileTypeInfoIsTheMimeTypeItsCommentIconAndDefaultCommand)
{
    TProbeDesktop desktop;
    // Kept in a variable because the open command is expected exactly as the entry has it, with
    // "%f" not yet replaced by a file.
    const QByteArray exec = ExecQuoted(Recorder) + " --open %f";
    desktop.AddApp("photo-viewer.desktop", DesktopEntry("Photo Viewer", exec));
    desktop.SetMimeApps("[Default Applications]\nimage/jpeg=photo-viewer.desktop\n");
    struct Case {
        const char* extension;
        QString info;  // type, description, icon, open command
    };
    // Four fields need three tabs, so "\t\t\t" means that nothing was found. The .png case still
    // has its type, description and icon from the MIME database; only the command is empty, since
    // the one entry is registered for image/jpeg alone.
    const Case cases[] = {
        {".jpg", "image/jpeg\tJPEG image\timage-jpeg\t" + QString::fromUtf8(exec)},
        {".JPEG", "image/jpeg\tJPEG image\timage-jpeg\t" + QString::fromUtf8(exec)},
        {".png", "image/png\tPNG image\timage-png\t"},  // no application at all
        {".xyz", "\t\t\t"},
        {"jpg", "\t\t\t"},  // no dot: no extension
        {".", "\t\t\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop.Run({"info", c.extension}), QStringList{c.info}) << c.extension;
}

TEST(OpenWithMenu, ItemsCallTheHandlerWithThemselves)
{
    QMenu menu;
    BuildSendToMenu(&menu, nullptr, nullptr);  // a handler may be missing
    // The send-to folder is shared by the tests that run in this process, so each one clears it
    // before filling it. Otherwise files of an earlier test would change the number and order of
    // the items.
    QDir(WindowsSendToDir()).removeRecursively();
    test::WriteTestFile(WindowsSendToDir() + "/one.desktop", "[Desktop Entry]\n");
    test::WriteTestFile(WindowsSendToDir() + "/two.desktop", "[Desktop Entry]\n");
    // Declared outside the block because the handler holds a reference to it and the menu outlives
    // the owner. The last click can then be checked against the same list.
    QList<QAction*> clicked;
    {
        QObject owner;
        BuildSendToMenu(&menu, [&clicked](QAction* item) { clicked << item; }, &owner);
        ASSERT_EQ(menu.actions().size(), 2);
        // Clicked in reverse order, so the expected list is second, first. A handler that was
        // always given the same item, or the items in menu order, would not match.
        menu.actions()[1]->trigger();
        menu.actions()[0]->trigger();
        EXPECT_EQ(clicked, (QList<QAction*>{menu.actions()[1], menu.actions()[0]}));
    }
    menu.actions()[0]->trigger();  // the owner is gone: no call
    EXPECT_EQ(clicked.size(), 2);
}

// ---- Command lines ------------------------------------------------------------------------------------

TEST(OpenWithCommands, BuildCommandLineKeepsTheFileOneArgument)
{
    struct Case {
        QString command;
        QString file;
        QStringList arguments;
    };
    // The command is split into words first and "%1" is replaced afterwards, once per occurrence.
    // So --title "%1 (copy)" stays one argument even when the file name holds blanks and quotes.
    // Without a "%1" the file is added at the end; if the program ends in ".exe" in any case, what
    // follows it is dropped first. A semicolon or "~" is ordinary text, as no shell reads the
    // line.
    const Case cases[] = {
        // a registered command: quoted program path, a blank and "%1" in quotes
        {R"("/opt/photo tools/view.exe" "%1")", "/home/me/My Pictures/a.jpg",
         {"/opt/photo tools/view.exe", "/home/me/My Pictures/a.jpg"}},
        // a chosen program's path, no "%1"
        {"/opt/tools/view.exe", "/home/me/My Pictures/a.jpg", {"/opt/tools/view.exe", "/home/me/My Pictures/a.jpg"}},
        // arguments after the program and no "%1": they go
        {"/opt/tools/View.EXE /fast /quiet", "/p/a.jpg", {"/opt/tools/View.EXE", "/p/a.jpg"}},
        // no ".exe" and no "%1": the whole command stays
        {"viewer --fast", "/p/a.jpg", {"viewer", "--fast", "/p/a.jpg"}},
        // "%1" inside words, twice
        {R"x(viewer --input=%1 --title "%1 (copy)")x", OddName,
         {"viewer", "--input=" + OddName, "--title", OddName + " (copy)"}},
        // the file's own "%1" is not replaced again
        {R"(view "%1")", "/p/100%1.jpg", {"view", "/p/100%1.jpg"}},
        {"view; rm -rf ~", "/p/a.jpg", {"view;", "rm", "-rf", "~", "/p/a.jpg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildCommandLine(c.command, c.file), c.arguments) << c.command.toStdString();
}

// ---- Starting programs --------------------------------------------------------------------------------

TEST(OpenWithRun, AFileNamedForAShellReachesEveryProgramAsOneArgument)
{
    TProbeDesktop desktop;
    const QString image = desktop.Path("pictures/" + OddName);
    test::WriteTestFile(image, "not really a JPEG");
    // A blank in both the folder and the file name, so a program path that is split anywhere on
    // its way fails to start.
    const QString spacedRecorder = desktop.Path("my programs/arg recorder");
    CopyRecorder(spacedRecorder);
    desktop.AddApp("plain.desktop", DesktopEntry("Plain", ExecQuoted(Recorder) + " %f", "image/jpeg;"));
    desktop.AddApp("spaced.desktop",
                   DesktopEntry("Spaced", ExecQuoted(spacedRecorder) + " --from-entry %f", "image/jpeg;"));
    // The index of the entries' types, as update-desktop-database writes it: GIO looks types up there.
    desktop.AddApp("mimeinfo.cache", "[MIME Cache]\nimage/jpeg=plain.desktop;spaced.desktop;\n");
    test::WriteTestFile(desktop.SendToDir() + "/mail.desktop", DesktopEntry("Mail", ExecQuoted(Recorder) + " --mail %f"));
    CopyRecorder(desktop.SendToDir() + "/arg recorder");
    // The recorder reports its real working folder, so symbolic links in the temporary path must
    // be resolved before comparing. This has to follow the writes above: canonicalPath gives an
    // empty string for a folder that does not exist, and an empty folder in a case means "not
    // checked".
    const QString sendToDir = QDir(desktop.SendToDir()).canonicalPath();

    struct Case {
        const char* route;
        QStringList probe;
        QStringList arguments;
        QString folder;  // the working folder; empty: not checked
    };
    // The first word of each probe list that is not an option chooses the route: "run" takes the
    // hint of an Open With item, "send" the path of a send-to file. For the personal program the
    // hint must be spelled as the menu builds it, with the path in quotes followed by a quoted
    // "%1".
    const Case cases[] = {
        {"a desktop entry with %f", {"run", image, "plain.desktop"}, {image}, {}},
        {"a desktop entry whose quoted program path holds a blank", {"run", image, "spaced.desktop"},
         {"--from-entry", image}, {}},
        {"a personal program", {"--program", ".jpg", spacedRecorder, "run", image, "\"" + spacedRecorder + "\" \"%1\""},
         {image}, {}},
        {"a send-to desktop entry", {"send", image, desktop.SendToDir() + "/mail.desktop"}, {"--mail", image}, {}},
        {"a send-to program", {"send", image, desktop.SendToDir() + "/arg recorder"}, {image}, sendToDir},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A record file of its own for each case, because a leftover from the case before would
        // end the wait at once.
        const QString out = desktop.Path(QString("record-%1").arg(n++));
        EXPECT_EQ(desktop.Run(c.probe, out), QStringList()) << c.route;  // no notice, no missing item
        QStringList record = WaitForRecord(out);
        // An empty record file gives an empty list, and takeFirst needs at least one entry.
        ASSERT_FALSE(record.isEmpty()) << c.route;
        const QString folder = record.takeFirst();
        EXPECT_EQ(record, c.arguments) << c.route;
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(folder, c.folder) << c.route;
        }
    }
}

TEST(OpenWithRun, TheDefaultEntryOpensTheFileWithTheDesktopsApplication)
{
    TProbeDesktop desktop;
    desktop.AddApp("photo-viewer.desktop", DesktopEntry("Photo Viewer", ExecQuoted(Recorder) + " %f"));
    desktop.SetMimeApps("[Default Applications]\nimage/jpeg=photo-viewer.desktop\n");
    const QString image = desktop.Path(OddName);
    test::WriteTestFile(image, "not really a JPEG");
    // The default item is checked by the probe's "opened" line and not by a recorder file. The
    // address is percent-encoded, so a blank in the name appears as %20.
    EXPECT_EQ(desktop.Run({"run", image, "DefaultHandler"}),
              QStringList{"opened\t" + QUrl::fromLocalFile(image).toString(QUrl::FullyEncoded)});
}

TEST(OpenWithRun, TheViewersOpenWithHandsTheDesktopALocalFileUrl)
{
    TProbeDesktop desktop;
    desktop.AddApp("photo-viewer.desktop", DesktopEntry("Photo Viewer", ExecQuoted(Recorder) + " %f"));
    const QString image = desktop.Path(QStringLiteral("Ferien 2024 – Zürich/Bild ä ö 1.jpg"));
    test::WriteTestFile(image, "not really a JPEG");
    const QString url = QUrl::fromLocalFile(image).toString(QUrl::FullyEncoded);
    // Never written, though its folder exists because of the image above. Only the file itself is
    // missing.
    const QString missing = desktop.Path(QStringLiteral("Ferien 2024 – Zürich/weg.jpg"));
    const QString launch = "notice\tCould not launch ";
    // A missing application is silent: neither an "opened" line nor a notice. A missing file and a
    // refusal both give the notice, but only the refusal adds a line with the address, which shows
    // that the desktop was asked.
    const struct {
        const char* Case;
        bool Registered;  // the desktop has a default application for JPEG images
        QStringList Arguments;
        QStringList Output;
    } cases[] = {
        {"opened", true, {"viewer-open", image}, {"opened\t" + url}},
        {"no application for the type", false, {"viewer-open", image}, {}},
        {"the file is gone", true, {"viewer-open", missing}, {launch + missing + "!"}},
        {"the desktop refuses", true, {"--refuse", "viewer-open", image}, {launch + image + "!", "refused\t" + url}},
    };
    QString opened;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The cases share one desktop, so the file is rewritten before each run. The empty text
        // removes the default that the previous case registered.
        desktop.SetMimeApps(c.Registered ? "[Default Applications]\nimage/jpeg=photo-viewer.desktop\n" : "");
        const QStringList output = desktop.Run(c.Arguments);
        EXPECT_EQ(output, c.Output);
        // Keeps the address of the first successful case; 7 is the length of "opened" plus the
        // tab. value(0) gives an empty string when the probe printed nothing, where output[0]
        // would be out of range.
        if (opened.isEmpty() && output.value(0).startsWith("opened\t")) opened = output[0].mid(7);
    }
    // The address handed over names the very file: blanks and letters beyond ASCII come back unchanged.
    const QUrl handed(opened, QUrl::StrictMode);
    // Also catches the case that nothing was opened: the address is then empty, and an empty QUrl
    // is not valid.
    EXPECT_TRUE(handed.isValid());
    EXPECT_TRUE(handed.isLocalFile());
    EXPECT_EQ(handed.toLocalFile(), image);
    EXPECT_FALSE(opened.contains(' '));
}

// The recorder's output for the life of the scope (the variable is inherited by programs this process starts).
class TRecorderScope {
public:
    // FDir is a member and therefore exists before this body calls Out(). The variable belongs to
    // the whole process and is removed, not restored, at the end, so these scopes must not be
    // nested.
    TRecorderScope() { qputenv("BRS_RECORDER_OUT", Out().toLocal8Bit()); }
    ~TRecorderScope() { qunsetenv("BRS_RECORDER_OUT"); }
    QString Out() const { return FDir.filePath("record"); }
    // The arguments of the run recorded (its working folder dropped), ready for the next one.
    QStringList TakeArguments()
    {
        QStringList record = WaitForRecord(Out());
        // Without the removal the next call would return this record again instead of waiting for
        // the next program.
        QFile::remove(Out());
        return record.mid(1);
    }

private:
    QTemporaryDir FDir;
};

// An image item that is only a file name; the file need not exist. The hooks are shared by the
// process, so the destructor resets them, before the item itself is released, and a hook set in
// one test does not reach the next.
struct TImageScope {
    TImageScope(const QString& FileName) : Image(NewObject<TImageItem>(nullptr)) { Image->FileName = FileName; }
    ~TImageScope() { ResetImageItemHooks(); }
    TOwnedPtr<TImageItem> Image;
};

QAction* ItemWithHint(QMenu& Menu, const QString& Hint)
{
    QAction* item = Menu.addAction(QStringLiteral("item"));
    // The status tip carries the hint that decides what an item does. Setting it by hand lets a
    // test run one item without building the menu from the desktop's registrations.
    item->setStatusTip(Hint);
    return item;
}

QString Programs(const QString& Extension)
{
    // The default tells an extension that has no entry from one whose stored list is empty.
    return ReadFromRegistry(QStringLiteral("OpenWith"), Extension, QStringLiteral("<none>")).ToString();
}

QByteArray SettingsBytes()
{
    QFile file(GetSettingsFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OpenWithRun, CustomizeStoresTheEditedLinesOfTheExtension)
{
    QMenu menu;
    QAction* customize = ItemWithHint(menu, ".jpg");
    TImageScope image("/pictures/a.png");  // the item's extension counts, not the image's
    WriteToRegistry("OpenWith", ".jpg", Variant(QStringLiteral("/usr/bin/first\n/usr/bin/second")));
    WriteToRegistry("OpenWith", ".png", Variant(QStringLiteral("/usr/bin/other")));

    // Without an editor nothing opens and nothing changes.
    RunOpenWithItem(image.Image.get(), customize);
    EXPECT_EQ(Programs(".jpg"), "/usr/bin/first\n/usr/bin/second");

    QStringList shown;
    QString caption;
    bool confirm = false;
    const TProgramListEditor previous = SetProgramListEditor([&](const QString& Caption, QStringList& Lines) {
        caption = Caption;
        shown = Lines;
        // The lines are changed even when the editor then returns false, so the cancelled run
        // shows that the edits are thrown away. The blank line in the middle must vanish on
        // storing: three lines go in and "/usr/bin/second\n/opt/my tools/third" comes out.
        Lines = QStringList{"/usr/bin/second", "", "/opt/my tools/third"};
        return confirm;
    });
    RunOpenWithItem(image.Image.get(), customize);  // cancelled
    EXPECT_EQ(caption, "Customize...");
    EXPECT_EQ(shown, (QStringList{"/usr/bin/first", "/usr/bin/second"}));
    EXPECT_EQ(Programs(".jpg"), "/usr/bin/first\n/usr/bin/second");
    confirm = true;
    RunOpenWithItem(image.Image.get(), customize);
    EXPECT_EQ(Programs(".jpg"), "/usr/bin/second\n/opt/my tools/third");
    EXPECT_EQ(Programs(".png"), "/usr/bin/other");
    // The editor refers to local variables of this test and must not stay installed after it
    // returns.
    SetProgramListEditor(previous);
}

TEST(OpenWithRun, ChooseProgramRunsTheChoiceAndAddsItToTheListOnce)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("my programs/arg recorder");
    CopyRecorder(program);
    const QString file = dir.filePath(OddName);
    TImageScope image(file);
    QMenu menu;
    // In the Open With menu an empty hint means Choose program, while a hint such as ".jpg" means
    // Customize and others name a program or entry.
    QAction* choose = ItemWithHint(menu, "");
    TRecorderScope recorder;
    // Each script is declared before the scope that installs it, so the scope ends first and the
    // installed dialogs never outlive their object.
    TScriptedFileDialogs dialogs;
    TFileDialogsScope dialogScope(&dialogs);
    TScriptedMessageDialogs notices;
    TMessageDialogsScope noticeScope(&notices);

    // Already in the list: run, and the settings file stays byte for byte.
    WriteToRegistry("OpenWith", ".jpg", Variant("/usr/bin/first\n" + program));
    // Read after the list is written, so a difference later can come only from running the item.
    const QByteArray before = SettingsBytes();
    dialogs.Choose(program);
    RunOpenWithItem(image.Image.get(), choose);
    EXPECT_EQ(recorder.TakeArguments(), QStringList{file});
    EXPECT_EQ(SettingsBytes(), before);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Title, "Choose program...");
    EXPECT_EQ(dialogs.Requests[0].Filter, "All Files (*)|*");
    EXPECT_EQ(dialogs.Requests[0].DefaultExt, "");

    // New: appended once, however often it is chosen.
    WriteToRegistry("OpenWith", ".jpg", Variant(QStringLiteral("/usr/bin/first")));
    // The first round appends the program to "/usr/bin/first"; the second finds it there. The list
    // is therefore the same two lines after both rounds.
    for (int i = 0; i < 2; ++i) {
        dialogs.Choose(program);
        RunOpenWithItem(image.Image.get(), choose);
        EXPECT_EQ(recorder.TakeArguments(), QStringList{file});
        EXPECT_EQ(Programs(".jpg"), "/usr/bin/first\n" + program);
    }

    // Cancelled: nothing stored, nothing started.
    dialogs.Cancel();
    RunOpenWithItem(image.Image.get(), choose);
    EXPECT_EQ(Programs(".jpg"), "/usr/bin/first\n" + program);
    EXPECT_TRUE(notices.Requests.empty());
}

TEST(OpenWithRun, NothingWithoutImageOrItem)
{
    TScriptedMessageDialogs notices;
    TMessageDialogsScope noticeScope(&notices);
    TImageScope image("/pictures/a.jpg");
    QMenu menu;
    // This program cannot be started, so a call that got as far as starting it would leave a
    // notice. The empty list after the four calls with a null shows that they returned earlier,
    // and the last call proves that the same item does give a notice.
    QAction* item = ItemWithHint(menu, "/nonexistent/program");
    RunOpenWithItem(nullptr, item);
    RunOpenWithItem(image.Image.get(), nullptr);
    RunSendToItem(nullptr, item);
    RunSendToItem(image.Image.get(), nullptr);
    EXPECT_TRUE(notices.Requests.empty());
    RunOpenWithItem(image.Image.get(), item);
    ASSERT_EQ(notices.Requests.size(), 1u);
    // The hint has no "%1", so the file is added at the end, and the notice shows both arguments
    // in quotes although neither holds a blank.
    EXPECT_EQ(notices.Requests[0].Message, R"(Could not launch "/nonexistent/program" "/pictures/a.jpg"!)");
}

// ---- Send To ------------------------------------------------------------------------------------------

TEST(SendTo, OffersDesktopEntriesAndExecutablesSortedByName)
{
    const QString folder = WindowsSendToDir();
    QDir(folder).removeRecursively();
    test::WriteTestFile(folder + "/zip it", "#!/bin/sh\n", true);
    test::WriteTestFile(folder + "/Mail.desktop", "[Desktop Entry]\n");
    test::WriteTestFile(folder + "/notes.txt", "plain text\n");
    test::WriteTestFile(folder + "/.hidden", "#!/bin/sh\n", true);
    test::WriteTestFile(folder + "/.hidden.desktop", "[Desktop Entry]\n");
    test::WriteTestFile(folder + "/backup.sh", "#!/bin/sh\n", true);
    // A folder is not offered, even if it is executable by its permissions or its name ends in
    // ".desktop".
    QDir().mkpath(folder + "/sub folder");
    QDir().mkpath(folder + "/folder.desktop");
    QMenu menu;
    // Must be gone afterwards: building replaces what the menu held.
    menu.addAction("left over");
    BuildSendToMenu(&menu, nullptr, nullptr);
    QStringList items;
    for (const QAction* item : menu.actions()) items << item->text() + "\t" + item->statusTip();
    EXPECT_EQ(menu.title(), "&Send To...");
    // Upper-case letters sort before lower-case ones, hence "Mail" before "backup". The text loses
    // the extension, as in "backup" for backup.sh, but the hint keeps the full path. The text file
    // without execute permission and the hidden files are left out.
    EXPECT_EQ(items, (QStringList{"Mail\t" + folder + "/Mail.desktop", "backup\t" + folder + "/backup.sh",
                                  "zip it\t" + folder + "/zip it"}));
}

TEST(SendTo, RunsAProgramWithTheFileInTheSendToFolder)
{
    const QString folder = WindowsSendToDir();
    QDir(folder).removeRecursively();
    CopyRecorder(folder + "/arg recorder");
    // Executable, so the menu offers it, but its interpreter does not exist and the start fails.
    test::WriteTestFile(folder + "/broken", "#!/nonexistent/interpreter\n", true);
    QTemporaryDir dir;
    const QString file = dir.filePath(OddName);
    TImageScope image(file);
    TRecorderScope recorder;
    TScriptedMessageDialogs notices;
    TMessageDialogsScope noticeScope(&notices);
    QMenu menu;
    BuildSendToMenu(&menu, nullptr, nullptr);
    ASSERT_EQ(menu.actions().size(), 2);
    // The items are sorted by name, so "arg recorder" is first and "broken" second.
    QAction* program = menu.actions()[0];
    QAction* broken = menu.actions()[1];
    QAction* empty = ItemWithHint(menu, "");

    RunSendToItem(image.Image.get(), program);
    QStringList record = WaitForRecord(recorder.Out());
    // The record's first entry is the working folder, which is the send-to folder and not the
    // folder of the image.
    EXPECT_EQ(record, (QStringList{QDir(folder).canonicalPath(), file}));

    // A program that cannot start: the notice.
    RunSendToItem(image.Image.get(), broken);
    ASSERT_EQ(notices.Requests.size(), 1u);
    EXPECT_EQ(notices.Requests[0].Message, "Could not launch " + JoinCommandLine({folder + "/broken", file}) + "!");

    // An empty hint, or an image whose medium is absent: nothing at all.
    RunSendToItem(image.Image.get(), empty);
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    // The broken program is used on purpose: an attempt to start it would add a second notice, so
    // a count that stays at 1 shows that the absent medium stopped the call before that.
    RunSendToItem(image.Image.get(), broken);
    EXPECT_EQ(notices.Requests.size(), 1u);
}

}  // namespace
}  // namespace brs
