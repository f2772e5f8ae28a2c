// Drives the program as a user does, on the real X server the entry runs under (xvfb-run): the program is
// started through the same start as main() (app/ProgramStart) in this process, and the tests act on its
// windows with QTest's mouse and key input, which passes through the application's event filters (the input
// gate of long runs included) as the window system's input does. Modal windows (questions, editors, the
// first start's update question) are answered by TModalAnswers, which watches for them on a timer while the
// command that opened them runs its own event loop.
#pragma once

#include "app/ProgramStart.h"
#include "app/ProgramWiring.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "shell/uBrisval.h"
#include "shell/classify/dialogSelectDate.h"
#include "shell/classify/ufExif.h"
#include "shell/dialogImportFolder.h"
#include "effects/uEffectProcessor_batch.h"
#include "shell/ufBatchEffectSelector.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "model/uWallSched_Collections.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanels.h"
#include "viewer/view/EnImgScr.h"
#include "viewer/window/formImageViewerFull.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QToolBar>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSize>
#include <QTest>
#include <QToolButton>
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <optional>
#include <QWindow>
#include <QStandardPaths>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace brs::test::e2e {

// Sanitizer builds run the program several times slower: a wait on the program's background work (a reader
// thread decoding a picture) allows this many times as long there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int SlowBuildFactor = 4;
#else
constexpr int SlowBuildFactor = 1;
#endif

// Runs the event loop until Done holds; false after LimitMs.
template <class Condition> bool WaitFor(Condition Done, int LimitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > LimitMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// A click in the middle of a widget, as the mouse gives it.
inline void Click(QWidget* Widget)
{
    ASSERT_NE(Widget, nullptr);
    ASSERT_TRUE(Widget->isVisible()) << Widget->objectName().toStdString();
    QTest::mouseClick(Widget, Qt::LeftButton, {}, Widget->rect().center());
}

// Text typed into a field that the user first empties (select all, then the new text).
inline void TypeInto(QWidget* Field, const QString& Text)
{
    Field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Delete);
    QTest::keyClicks(Field, Text);
}

// A file dialog (the widget file dialog) answered with a file's path pasted into the name field (Ctrl+V) and
// its Open (or Save) button. Pasted, not typed: typed key by key, the path's first "/" names the root folder,
// which the dialog selects in its list while its folder model reads it, and under load that selection can
// outlive the rest of the typing, so that Open goes to the root folder instead. The field's completer is
// taken off first: its list pops up late under load and a popup takes the next key or click.
inline void AnswerFileDialog(QWidget* Dialog, const QString& File)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog));
    auto* name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    if (QCompleter* completer = name->completer()) {
        if (completer->popup()) completer->popup()->hide();
        name->setCompleter(nullptr);
    }
    name->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(File);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    // The dialog may put the file's name in place of the path once its list has the file: either way, Open
    // is to take that file.
    auto* files = qobject_cast<QFileDialog*>(Dialog);
    ASSERT_NE(files, nullptr);
    const QString wanted = QFileInfo(File).absoluteFilePath();
    ASSERT_TRUE(WaitFor([&] { return files->selectedFiles() == QStringList{wanted}; }, 10000))
        << "the dialog holds " << files->selectedFiles().join(QLatin1Char('|')).toStdString() << ", not "
        << wanted.toStdString();
    auto* box = Dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton* accept = box->button(QDialogButtonBox::Open);
    if (!accept) accept = box->button(QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled()) << "the dialog refuses " << File.toStdString();
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
    if (!WaitFor([Dialog] { return !Dialog->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the file dialog stays open after its button: name \"" << name->text().toStdString()
                      << "\", folder " << (files ? files->directory().absolutePath().toStdString() : std::string())
                      << ", selected " << (files ? files->selectedFiles().join(QLatin1Char('|')).toStdString() : std::string())
                      << ", button enabled " << accept->isEnabled() << ", focus "
                      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// A click on a check box's box. The box spans its row of the dialog, but takes a click only on its square and
// its text: a click in its middle is lost beside a short text.
inline void ClickBox(QCheckBox* Box)
{
    ASSERT_NE(Box, nullptr);
    ASSERT_TRUE(Box->isVisible()) << Box->objectName().toStdString();
    QStyleOptionButton option;
    option.initFrom(Box);
    const QRect square = Box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, Box);
    QTest::mouseClick(Box, Qt::LeftButton, {}, square.center());
}

// The button of a message dialog (its object name is the button's name, e.g. mbYes's "Yes").
inline QAbstractButton* MessageButton(QWidget* Dialog, TMsgDlgBtn Button)
{
    return Dialog->findChild<QAbstractButton*>(MsgDlgButtonName(Button));
}

// The modal windows a command is expected to open, answered in order. A modal window that matches none
// of the expected ones is noted (title and class) and closed, so that the test fails with what it saw
// instead of hanging.
class TModalAnswers {
public:
    using TMatch = std::function<bool(QWidget*)>;
    using TAnswer = std::function<void(QWidget*)>;

    // A modal window open when the answers are made (the window a command runs in, answered by answers of
    // its own) is passed over: these answer only the windows opened above it.
    TModalAnswers() : FOpenBefore(QApplication::activeModalWidget())
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(50);
    }
    // Expects a modal window that Match accepts; Answer acts on it (and should close it).
    void Expect(const QString& What, TMatch Match, TAnswer Answer)
    {
        FExpected.push_back({What, std::move(Match), std::move(Answer)});
    }
    // Expects a message dialog whose text holds Text, answered with the button.
    void ExpectMessage(const QString& Text, TMsgDlgBtn Button)
    {
        Expect(QStringLiteral("message \"%1\"").arg(Text), [Text](QWidget* W) { return MessageText(W).contains(Text); },
               [Button](QWidget* W) { Click(MessageButton(W, Button)); });
    }
    // A modal window the commands run in (a window answered by other answers, still open): left alone while it
    // is the active modal window, as when a command works a while before it opens the expected windows.
    void Beneath(QWidget* Window) { FBeneath << Window; }
    bool AllAnswered() const { return FExpected.empty(); }
    // Waits until every expected window was answered.
    bool WaitAllAnswered(int LimitMs = 60000)
    {
        return WaitFor([this] { return AllAnswered(); }, LimitMs);
    }
    QStringList Pending() const
    {
        QStringList names;
        for (const TExpected& e : FExpected) names << e.What;
        return names;
    }
    const QStringList& Unexpected() const { return FUnexpected; }
    QStringList Answered;

    // The text a message dialog shows (empty for other windows).
    static QString MessageText(QWidget* Window)
    {
        const QVariant text = Window->property("text");
        return text.isValid() ? text.toString() : QString();
    }

private:
    struct TExpected {
        QString What;
        TMatch Match;
        TAnswer Answer;
    };

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || FBusy || modal == FOpenBefore || FBeneath.contains(modal)) return;
        if (qobject_cast<TdlgProgress*>(modal)) return;  // a run's progress: it goes by itself
        // An answer that failed half way (an assertion in it returned early) leaves its window open: it is
        // closed, so that the test ends with that failure instead of hanging in the window's loop.
        // A window that stays open long after its answer (the answer's click did not take) is closed too, as
        // a failure of its own.
        const int seen = FSeen.indexOf(modal);
        if (seen >= 0 && (::testing::Test::HasFailure() || FSeenAt[seen].elapsed() > StillOpenLimitMs)) {
            const QString what = QStringLiteral("%1 (%2)").arg(modal->windowTitle(),
                                                               QString::fromLatin1(modal->metaObject()->className()));
            if (!::testing::Test::HasFailure())
                ADD_FAILURE() << "still open " << StillOpenLimitMs / 1000 << " s after its answer: " << what.toStdString();
            FUnexpected << QStringLiteral("left open: %1").arg(what);
            FSeenAt[seen].restart();
            modal->close();
            return;
        }
        if (seen >= 0) return;  // answered, and closing
        FSeen << modal;
        FSeenAt.emplace_back();
        FSeenAt.back().start();
        FBusy = true;
        if (!FExpected.empty() && FExpected.front().Match(modal)) {
            TExpected next = std::move(FExpected.front());
            FExpected.pop_front();
            Answered << next.What;
            next.Answer(modal);
        } else {
            FUnexpected << QStringLiteral("%1 (%2): %3")
                               .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className()),
                                    MessageText(modal));
            modal->close();
        }
        FBusy = false;
    }

    QPointer<QWidget> FOpenBefore;
    QTimer FTimer;
    std::deque<TExpected> FExpected;
    static constexpr int StillOpenLimitMs = 60000;
    QList<QPointer<QWidget>> FSeen;
    QList<QPointer<QWidget>> FBeneath;
    std::vector<QElapsedTimer> FSeenAt;  // when each of FSeen was answered
    QStringList FUnexpected;
    bool FBusy = false;
};

// Expects a message holding Contains, keeps its whole text in Said and answers it OK.
inline void ExpectMessageKept(TModalAnswers& Answers, const QString& What, const QString& Contains, QString& Said)
{
    Answers.Expect(What, [Contains](QWidget* W) { return TModalAnswers::MessageText(W).contains(Contains); },
                   [&Said](QWidget* W) {
                       Said = TModalAnswers::MessageText(W);
                       Click(MessageButton(W, mbOK));
                   });
}

// Add Folder of the batch frame with the path typed into the folder field (sub-folders left out), then the new
// sub-collection opened with a double click on its tile. Damaged: the files the import's end names as unreadable
// (its message answered OK), none when empty.
inline void AddFolderAndOpenIt(TfraBatchProcessor* Frame, const QString& Folder, const QStringList& Damaged = {})
{
    {
        QString said;
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [Folder](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, Folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                           ASSERT_FALSE(dialog->cbSubFoldersAlso->isChecked()) << "the sub-folders stay ticked";
                           Click(dialog->Button1);
                       });
        if (!Damaged.isEmpty())
            ExpectMessageKept(answers, QStringLiteral("the damaged files"), QStringLiteral("could not be read"), said);
        ASSERT_TRUE(WaitFor([Frame] { return Frame->actAddFolder->isEnabled(); })) << "Add Folder stays disabled";
        Click(Frame->ToolBar1->widgetForAction(Frame->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        if (!Damaged.isEmpty()) {
            QStringList named = said.split(QLatin1Char('\n')).mid(2);
            named.sort();
            QStringList expected = Damaged;
            expected.sort();
            EXPECT_EQ(named, expected) << said.toStdString();
        }
    }
    TImageCollection* top = Frame->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    QAbstractItemView* view = Frame->fraCollectionViewer1->ActiveView();
    const QModelIndex tile = view->model()->index(0, 0);
    const QPoint at = view->visualRect(tile).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(300);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return Frame->fraCollectionViewer1->CurrentCollection == top->SubFolders()->Items(0); }, 5000))
        << "tile at " << at.x() << ", " << at.y() << " of " << view->metaObject()->className() << " rows "
        << view->model()->rowCount() << " open enabled "
        << Frame->fraCollectionViewer1->Action(QStringLiteral("actOpenImage"))->isEnabled();
}


// A step added to the batch as a user adds it: its row among the available effects double-clicked.
inline void AddStepByDoubleClick(TfraBatchProcessor* Frame, const QString& Caption)
{
    QTreeWidget* list = Frame->fraBatchEffectSelector1->lvUnSelected;
    const QList<QTreeWidgetItem*> rows = list->findItems(Caption, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << Caption.toStdString();
    list->scrollToItem(rows.first());
    const QPoint at = list->visualItemRect(rows.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The batch's output folder field emptied with its button at the end of a case, as a user does: a case's
// output folder lies in its scratch folder, which goes with the case, and a field still naming it says so (a
// message of its own) whenever it loses the keyboard focus in a later case. The next case starts with a new
// batch (the one the emptied field changed is not kept).
inline void ClearOutputFolder(TfraBatchProcessor* Frame)
{
    if (Frame->dfOutputFolder->text().isEmpty()) return;
    Click(Frame->pbDeleteOutputFolder);
    EXPECT_TRUE(Frame->dfOutputFolder->text().isEmpty()) << "the output folder field stays filled";
}

// The program as main() starts it, on the X server: the subsystems up, the main window made and shown. The
// program ships without an update address, so its first start asks nothing; BeforeWindow (set settings, expect
// the windows the main window's making opens) runs between the start and the window.
class TRunningProgram {
public:
    using TBeforeWindow = std::function<void(TModalAnswers& First)>;
    explicit TRunningProgram(const TBeforeWindow& BeforeWindow = {})
    {
        // The cases' scratch files go to a folder of their own beside the binary, not to the system's temporary
        // folder: the file dialogs' completer lists and watches every folder of a typed path, and the
        // temporary folder changes all the time while the rest of the suite runs beside this entry.
        FQuietTemp = QCoreApplication::applicationDirPath() +
                     QStringLiteral("/e2e-tmp-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(FQuietTemp);
        FSystemTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FQuietTemp));
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            ADD_FAILURE() << "the end-to-end tests need an X server (xvfb-run with QT_QPA_PLATFORM=xcb), not "
                          << QGuiApplication::platformName().toStdString();
        FStart = std::make_unique<app::TProgramStart>();
        if (!FStart->Started()) {
            ADD_FAILURE() << "the program did not start";
            return;
        }
        const QStringList empty = app::EmptyRequiredSeams();
        EXPECT_TRUE(empty.isEmpty()) << "required seams left empty: " << empty.join(QLatin1String(", ")).toStdString();
        // A fresh home is a first start: what the update frame asks comes before the window shows.
        TModalAnswers first;
        if (BeforeWindow) BeforeWindow(first);
        Window = std::make_unique<TfrmBrisval>();
        EXPECT_TRUE(first.AllAnswered()) << first.Pending().join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(first.Unexpected().isEmpty()) << first.Unexpected().join(" | ").toStdString();
        FirstStartAnswered = first.Answered;
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->activateWindow();
        QTest::qWait(200);  // the window manager's placement, if any, arrives
    }
    ~TRunningProgram()
    {
        Window.reset();
        FStart.reset();
        QDir(FQuietTemp).removeRecursively();
        if (FSystemTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FSystemTemp);
    }
    std::unique_ptr<TfrmBrisval> Window;
    // The windows the first start opened, as they were answered.
    QStringList FirstStartAnswered;

private:
    QString FQuietTemp;
    QByteArray FSystemTemp;
    std::unique_ptr<app::TProgramStart> FStart;
};

// A peer tool run to its end while the program's events go on (xdotool's input reaches the program only
// through its event loop), then SettleMs more of them for the input it made to arrive; the test fails when the
// tool is missing or fails. Its output, trimmed.
inline QString RunPeerWithEvents(const QString& Tool, const QStringList& Arguments, int SettleMs = 100)
{
    const QString path = QStandardPaths::findExecutable(Tool);
    EXPECT_FALSE(path.isEmpty()) << Tool.toStdString() << " is not installed";
    if (path.isEmpty()) return QString();
    QProcess process;
    process.start(path, Arguments);
    EXPECT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) << Tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    if (SettleMs > 0) QTest::qWait(SettleMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Keys pressed on the keyboard, to the window that has the focus (xdotool's names: "plus", "ctrl+z").
inline void PressKeys(const QString& Keys) { RunPeerWithEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), Keys}); }

// The mouse moved to a point of the screen and a button clicked there (3 the right button, 4 and 5 the wheel's
// turns), through the window system.
inline void ClickScreenAt(const QPoint& At, int Button = 1)
{
    RunPeerWithEvents(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()),
                                                  QStringLiteral("click"), QString::number(Button)});
}

// A click at a point of a widget that enters at its window, as the window system gives it: the program
// routes it to the widget under the point.
inline void ClickThroughWindow(QWidget* Widget, const QPoint& At, Qt::MouseButton Button = Qt::LeftButton)
{
    ASSERT_NE(Widget, nullptr);
    ASSERT_TRUE(Widget->isVisible());
    QWindow* window = Widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint inWindow = window->mapFromGlobal(Widget->mapToGlobal(At));
    QTest::mouseClick(window, Button, {}, inWindow);
}

// The X window the window manager has made active.
inline WId ActiveXWindow()
{
    return RunPeerWithEvents(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong();
}

// A window made active again (after the windows a command opened went), as a click on it would; Focus, when
// given, then takes the keys.
inline void ActivateWindow(QWidget* Window, QWidget* Focus = nullptr)
{
    ASSERT_NE(Window, nullptr);
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window, 10000)) << Window->metaObject()->className() << " never became active";
    if (Focus) Focus->setFocus(Qt::OtherFocusReason);
}

// A window kept the active one for SettleMs running: made active again (as a click on it would) whenever
// another window takes the activation meanwhile.
inline void KeepActive(QWidget* Window, int SettleMs = 400)
{
    QElapsedTimer steady;
    steady.start();
    QElapsedTimer limit;
    limit.start();
    while (steady.elapsed() < SettleMs && limit.elapsed() < 10000) {
        if (!Window->isActiveWindow()) {
            Window->activateWindow();
            steady.restart();
        }
        QTest::qWait(20);
    }
    EXPECT_TRUE(Window->isActiveWindow()) << Window->metaObject()->className() << " does not stay the active window";
}

// Pictures made by ImageMagick in Folder, one per name: gradients of Size, the n-th (from 1) from
// rgb(n * Step, 80, 40) to rgb(30, 200, n * Step). Their paths.
inline QStringList MakeGradientPictures(const QString& Folder, const QStringList& Names, const QSize& Size, int Step)
{
    QDir().mkpath(Folder);
    QStringList files;
    int n = 0;
    for (const QString& name : Names) {
        const QString file = Folder + QLatin1Char('/') + name;
        ++n;
        RunPeerWithEvents(QStringLiteral("convert"),
                          {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height()),
                           QStringLiteral("gradient:rgb(%1,80,40)-rgb(30,200,%1)").arg(Step * n), file});
        files << file;
    }
    return files;
}

// The collection viewer's tile at Row (-1: the last) clicked, then double-clicked, once the viewer lists Tiles
// tiles: the viewer window opens modally over the main window, and InWindow acts on it once it shows its
// picture and the window manager has made it the active window. The window is closed unsaved after, if
// InWindow left it open. Returns when the window has gone; the tile is not left in rename mode then (the
// click before the double click would start its delayed caption edit).
inline void OpenTileInViewerWindow(TfraCollectionViewer* Viewer, int Tiles, int Row,
                                   const std::function<void(TfrmImageViewerFull*)>& InWindow)
{
    QAbstractItemView* view = Viewer->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= Tiles; }, 10000));
    const QModelIndex tile = view->model()->index(Row < 0 ? view->model()->rowCount() + Row : Row, 0);
    view->scrollTo(tile);
    const QPoint at = view->visualRect(tile).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([Viewer] { return Viewer->FocusedImage() != nullptr; }, 5000));
    QTest::qWait(300);
    TModalAnswers answers;
    answers.Expect(QStringLiteral("the viewer window"), [](QWidget* W) { return qobject_cast<TfrmImageViewerFull*>(W); },
                   [&](QWidget* W) {
                       auto* window = static_cast<TfrmImageViewerFull*>(W);
                       // A case stopped half way leaves the window open: it is closed without saving.
                       const auto closeLeftOpen = qScopeGuard([window] {
                           if (!window->isVisible()) return;
                           TModalAnswers discard;
                           discard.ExpectMessage(QStringLiteral("Changes to the image have not been saved yet"), mbNo);
                           window->close();
                           WaitFor([window] { return !window->isVisible(); }, 10000);
                       });
                       TfraImageViewer* frame = window->fraImageViewer1;
                       ASSERT_TRUE(WaitFor([&] {
                           return !frame->timRefresh->isActive() && frame->CurrentImage() &&
                                  !frame->isbFull->Graphic()->IsEmpty();
                       }, 15000)) << "no picture shown";
                       ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                       ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == window->winId(); }, 5000))
                           << "the window manager did not make the viewer window active";
                       InWindow(window);
                   });
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    EXPECT_EQ(editor, nullptr) << "the tile is left in rename mode";
    if (editor) QTest::keyClick(editor, Qt::Key_Escape);
}

// The button of an entry of the viewer window's "Image Editing" panel, by its caption, once the entry is
// enabled; its category is opened first when it is shut.
inline QToolButton* EditingPanelEntry(TfrmImageViewerFull* Window, const QString& Caption)
{
    TSectionPanel* sections = Window->spnEffects->Sections();
    for (int s = 0; s < sections->SectionCount(); ++s)
        for (int i = 0; i < sections->ItemCount(s); ++i) {
            if (sections->Item(s, i).Caption != Caption) continue;
            if (!sections->Expanded(s)) Click(sections->SectionHeader(s)->findChild<QToolButton*>());
            EXPECT_TRUE(WaitFor([&] { return sections->Item(s, i).Enabled; }, 5000)) << Caption.toStdString();
            return sections->ItemButton(s, i);
        }
    ADD_FAILURE() << "no entry " << Caption.toStdString();
    return nullptr;
}

// A right click on the middle of the picture: the menu that opens (null when none), left open.
inline QMenu* RightClickPicture(TfraImageViewer* Frame)
{
    QWidget* picture = Frame->isbFull->ImageControl();
    QMenu* shown = nullptr;
    ClickScreenAt(picture->mapToGlobal(picture->rect().center()), 3);
    WaitFor([&] { return (shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000);
    if (!shown) {
        std::string chain;
        for (const QWidget* w = QApplication::widgetAt(picture->mapToGlobal(picture->rect().center())); w; w = w->parentWidget())
            chain += std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " < ";
        ADD_FAILURE() << "no menu after a right click on the picture; under the point: " << chain
                      << "; the picture control " << (picture->isVisible() ? "visible" : "hidden") << " at "
                      << picture->geometry().x() << "," << picture->geometry().y() << " " << picture->width() << "x"
                      << picture->height() << ", the image menu " << (Frame->pmImage->isVisible() ? "visible" : "hidden");
        // Handed to the control itself instead: whether the frame opens its menu at all.
        QTest::mouseClick(picture, Qt::RightButton, {}, picture->rect().center());
        QTest::qWait(500);
        ADD_FAILURE() << "a right click handed to the control " << (QApplication::activePopupWidget() ? "opens " : "opens no ")
                      << "menu";
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    }
    return shown;
}

// The entry of a menu shown that carries Action, clicked with the mouse.
inline void ChooseInMenu(QMenu* Menu, QAction* Action)
{
    ASSERT_TRUE(Menu->actions().contains(Action)) << Action->text().toStdString();
    ASSERT_TRUE(Action->isEnabled()) << Action->text().toStdString();
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Action).center());
}

// A suite whose cases share one program run, started before the first case and ended after the last.
class TProgramSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Program = new TRunningProgram; }
    static void TearDownTestSuite()
    {
        delete Program;
        Program = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Program && Program->Window) << "the program did not start"; }
    static inline TRunningProgram* Program = nullptr;
};


// The catalogue in a folder of the case's own while the scope lasts; the folder before comes back after.
class TCatalogueFolder {
public:
    explicit TCatalogueFolder(const QString& Folder) : FSaved(CatalogDir) { CatalogDir = Folder; }
    ~TCatalogueFolder() { CatalogDir = FSaved; }
    TCatalogueFolder(const TCatalogueFolder&) = delete;
    TCatalogueFolder& operator=(const TCatalogueFolder&) = delete;

private:
    QString FSaved;
};

// Clicks and double-clicks Row of the Exif window's list, as a user opens a tag's editor there; with a date given,
// the "Select a date..." dialog that opens is set to it and closed with OK.
inline void DoubleClickExifRow(TfraExif* Panel, QTreeWidgetItem* Row, const std::optional<QDateTime>& Date = {})
{
    TModalAnswers date;
    if (Date)
        date.Expect(QStringLiteral("Select a date..."), [](QWidget* D) { return qobject_cast<TdlgSelectDate*>(D) != nullptr; },
                    [Date](QWidget* D) {
                        auto* dialog = static_cast<TdlgSelectDate*>(D);
                        dialog->dtDate->setDate(Date->date());
                        dialog->dtTime->setTime(Date->time());
                        Click(dialog->OKBtn);
                    });
    Panel->lvExif->scrollToItem(Row);
    const QPoint at = Panel->lvExif->visualItemRect(Row).center();
    QTest::mouseClick(Panel->lvExif->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Panel->lvExif->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(date.WaitAllAnswered()) << date.Pending().join(", ").toStdString();
    EXPECT_TRUE(date.Unexpected().isEmpty()) << date.Unexpected().join(" | ").toStdString();
}

}  // namespace brs::test::e2e
