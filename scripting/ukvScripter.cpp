#include "ukvScripter.h"

#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/objects/XOM.h"
#include "setup/uPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "scripting/engine/ScriptRuntime.h"
#include "scripting/forms/ControlsLibrary.h"
#include "scripting/uScripting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <mutex>

namespace brs::script {

namespace {

// The libraries of designed forms, registered with this unit so that every program with a scripter has them.
TatRegisteredLibrary ControlsLibrary("Controls", InitControlsLibrary);
TatRegisteredLibrary FormsLibrary("Forms", InitFormsLibrary);
TatRegisteredLibrary GraphicsLibrary("Graphics", InitGraphicsLibrary);

std::mutex LauncherLock;
TProgramLauncher& Launcher()
{
    static TProgramLauncher launcher;
    return launcher;
}

bool Launch(const QString& program, const QStringList& arguments)
{
    TProgramLauncher launcher;
    {
        std::lock_guard lock(LauncherLock);
        launcher = Launcher();
    }
    if (launcher) return launcher(program, arguments);
    return QProcess::startDetached(program, arguments);
}

// A file that runs as a program: an executable regular file, or a name found on PATH without a folder.
QString ExecutableFor(const QString& name)
{
    const QFileInfo info(name);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
        return QStandardPaths::findExecutable(name);
    return {};
}

// ShellExecute: a program runs with its parameters split into arguments (never through a shell); anything
// else opens through the desktop (http, https, existing files), and the parameters are not used.
void ShellExecuteScript(const QString& fileName, const QString& parameters)
{
    const QString program = ExecutableFor(fileName);
    if (!program.isEmpty()) {
        Launch(program, SplitCommandLine(parameters));
        return;
    }
    const QString scheme = QUrl(fileName).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) OpenHTTPAddress(0, fileName);
    else ShellDoExecute(0, fileName);
}

// RunAppAndWait: the run breathes while it waits. A Stop of the user asks whether to stop waiting (the
// program keeps running; no goes on waiting); any other Cancel stops waiting at once. Either way the
// program is left running and the run ends.
void RunAppAndWaitScript(TatCall& c)
{
    TatPascalScripter& s = c.Scripter();
    const QString commandLine = c.Arg(0).ToString();
    bool stopped = false;
    RunAppAndWait(commandLine, 1, [&] {
        s.Breathe();
        if (!s.CancelRequested()) return false;
        if (s.CancelledByUser()
            && Ask(QStringLiteral("Stop waiting for \"%1\"? The program keeps running.").arg(commandLine)) != mrYes) {
            s.ClearCancel();
            return false;
        }
        return stopped = true;
    });
    if (stopped) s.ThrowCancelled();
}

thread_local int ScriptItemDepth = 0;

// Windows exist only in a widget application, on its main thread.
bool OnWidgetThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

// ---- Application and Progress ------------------------------------------------------------------------

BRS_PUBLISHED(TApplication)

QString TApplication::Title() const { return QGuiApplication::applicationDisplayName(); }

void TApplication::SetTitle(const QString& Value)
{
    if (QCoreApplication::instance() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(Value);
}

QString TApplication::ExeName() const
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void TApplication::ProcessMessages()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

TApplication& Application()
{
    static TApplication application;
    return application;
}

BRS_PUBLISHED(TScriptProgress, prop("ProgressText", &Self::ProgressText, &Self::SetProgressText),
              prop("Max", &Self::Max, &Self::SetMax), prop("Pos", &Self::Pos, &Self::SetPos),
              prop("Cancel", &Self::Cancel, &Self::SetCancel))

TScriptProgress::TScriptProgress() = default;
TScriptProgress::~TScriptProgress()
{
    // A scripter that ends on another thread leaves its window to the main thread's event loop.
    if (FDialog && !OnWidgetThread()) FDialog.release()->deleteLater();
}

TdlgProgress& TScriptProgress::Dialog() const
{
    if (!FDialog) {
        if (!OnWidgetThread()) throw Exception(QStringLiteral("The progress window can only be used on the program's main thread"));
        FDialog.reset(NewForm<TdlgProgress>(nullptr));
        FDialog->setObjectName(QStringLiteral("Progress"));
    } else if (!OnWidgetThread()) {
        throw Exception(QStringLiteral("The progress window can only be used on the program's main thread"));
    }
    return *FDialog;
}

QString TScriptProgress::ProgressText() const { return Dialog().ProgressText(); }
void TScriptProgress::SetProgressText(const QString& Value) { Dialog().SetProgressText(Value); }
int TScriptProgress::Max() const { return Dialog().Max(); }
void TScriptProgress::SetMax(int Value) { Dialog().SetMax(Value); }
int TScriptProgress::Pos() const { return Dialog().Pos(); }
void TScriptProgress::SetPos(int Value) { Dialog().SetPos(Value); }
bool TScriptProgress::Cancel() const { return Dialog().Cancel(); }
void TScriptProgress::SetCancel(bool Value) { Dialog().SetCancel(Value); }
bool TScriptProgress::Visible() const { return FDialog && Dialog().isVisible(); }
void TScriptProgress::Show() { Dialog().show(); }
void TScriptProgress::Hide()
{
    if (FDialog) Dialog().hide();
}

void TScriptProgress::HideAndReset()
{
    if (!FDialog || !OnWidgetThread()) return;
    FDialog->hide();
    // Reset repaints and handles the pending events: only when there is something to clear.
    if (FDialog->Cancel() || !FDialog->ProgressText().isEmpty()) FDialog->Reset();
}

TProgramLauncher SetProgramLauncher(TProgramLauncher launcher)
{
    std::lock_guard lock(LauncherLock);
    return std::exchange(Launcher(), std::move(launcher));
}

const QStringList& ScripterLibraryOrder()
{
    static const QStringList order = {
        // the engine's standard libraries
        QStringLiteral("VBScript"), QStringLiteral("SysUtils"), QStringLiteral("StrUtils"), QStringLiteral("DateUtils"),
        QStringLiteral("FileCtrl"), QStringLiteral("Controls"), QStringLiteral("System"), QStringLiteral("Classes"),
        QStringLiteral("Math"), QStringLiteral("Forms"), QStringLiteral("Dialogs"), QStringLiteral("Graphics"),
        QStringLiteral("Masks"), QStringLiteral("XMLDoc"), QStringLiteral("XMLIntf"), QStringLiteral("Printers"),
        QStringLiteral("DB"), QStringLiteral("DBCommon"), QStringLiteral("ADODB"), QStringLiteral("DBClient"),
        QStringLiteral("DBGrids"), QStringLiteral("DBCtrls"),
        // the image library
        QStringLiteral("EnDiGrph"), QStringLiteral("EnJpgGr"), QStringLiteral("EnWmfGr"), QStringLiteral("EnBmpGr"),
        QStringLiteral("EnDcxGr"), QStringLiteral("EnEpsGr"), QStringLiteral("EnIcoGr"), QStringLiteral("EnMisc"),
        QStringLiteral("EnPcxGr"), QStringLiteral("EnPngGr"), QStringLiteral("EnPpmGr"), QStringLiteral("EnPsdGr"),
        QStringLiteral("EnPspGr"), QStringLiteral("EnRawGr"), QStringLiteral("EnSTNGr"), QStringLiteral("EnTgaGr"),
        QStringLiteral("EnTifGr"),
        // the foundation
        QStringLiteral("omPublic"), QStringLiteral("XOM"), QStringLiteral("PublicTypes"), QStringLiteral("uPeriods"),
        // the program's own, after the global functions
        QStringLiteral("uPublic"), QStringLiteral("uWallSched"), QStringLiteral("uResources"), QStringLiteral("uCatalog"),
        QStringLiteral("ukvTif"), QStringLiteral("uXMP"), QStringLiteral("uMacroParser"), QStringLiteral("uCaptions"),
        QStringLiteral("uEffectProcessor"), QStringLiteral("uFileOperation"), QStringLiteral("uMacroParamEditorHandler"),
    };
    return order;
}

QString UserScriptLibsDir()
{
    const QString dir = UserDataDir() + QStringLiteral("ScriptLibs");
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        // Seeded from the program's own copy, when it has one.
        const QString installed = InstalledDataDir();
        if (!installed.isEmpty())
            for (const QFileInfo& f : QDir(installed + QStringLiteral("/ScriptLibs")).entryInfoList(QDir::Files))
                QFile::copy(f.absoluteFilePath(), dir + QLatin1Char('/') + f.fileName());
    }
    return dir;
}

BRS_PUBLISHED(TkvBaseScripter)
BRS_PUBLISHED(TkvScripter)

TkvBaseScripter::TkvBaseScripter(TComponent* AOwner) : TatPascalFormScripter(AOwner)
{
    OnRunStart = [this](bool mainBlock) { RunStarting(mainBlock); };
    OnRunEnd = [this](bool mainBlock) { RunEnded(mainBlock); };
    OnBreathe = [this] { FWatch.Breathe(); };
    MemoryBudget = ConfiguredMemoryBudget();
    LinkFoundationLibraries();
    LinkProgramLibraries();
    DefineApplicationAndProgress();
    // The run-time libraries, then every library of the order that the catalogue has; the global functions
    // sit between the foundation's libraries and the program's own.
    InstallRuntimeLibraries(*this);
    const QStringList& order = ScripterLibraryOrder();
    const qsizetype programOwn = order.indexOf(QStringLiteral("uPublic"));
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i == programOwn) DefineGlobalFunctions();
        AddLibrary(order[i]);
    }
    OrderLibraries(order);
    DefineStandardClassExtras(*this);
    LibOptions.SearchPath = QStringList{UserScriptLibsDir()};
    LibOptions.UseScriptFiles = true;
}

TkvBaseScripter::~TkvBaseScripter()
{
    // No hook may reach the members that go first.
    OnRunStart = nullptr;
    OnRunEnd = nullptr;
    OnBreathe = nullptr;
}

// `Application` and `Progress`, both refused to the script's Free (the host handed them in).
void TkvBaseScripter::DefineApplicationAndProgress()
{
    TatScriptClass& app = DefineClass(QStringLiteral("TApplication"), nullptr, &TApplication::StaticClass());
    BindProperty(app, QStringLiteral("Title"), &TApplication::Title, &TApplication::SetTitle);
    BindProperty(app, QStringLiteral("ExeName"), &TApplication::ExeName);
    BindMethod(app, QStringLiteral("ProcessMessages"), &TApplication::ProcessMessages);
    AddObject(QStringLiteral("Application"), &Application());

    // ProgressText, Max, Pos and Cancel are the class's published properties.
    TatScriptClass& progress = DefineClass(QStringLiteral("TdlgProgress"), nullptr, &TScriptProgress::StaticClass());
    BindMethod(progress, QStringLiteral("Show"), &TScriptProgress::Show);
    BindMethod(progress, QStringLiteral("Hide"), &TScriptProgress::Hide);
    BindProperty(progress, QStringLiteral("Visible"), &TScriptProgress::Visible);
    AddObject(QStringLiteral("Progress"), &FProgress);
}

void TkvBaseScripter::RunStarting(bool mainBlock)
{
    FWatch.Start();
    FProgress.HideAndReset();
    FFocus = mainBlock && OnWidgetThread() ? QApplication::focusWidget() : nullptr;
}

// A failure to focus is ignored (the engine drops what this throws).
void TkvBaseScripter::RunEnded(bool mainBlock)
{
    FWatch.Stop();
    QWidget* focus = std::exchange(FFocus, nullptr);
    if (!mainBlock || !focus || !OnWidgetThread() || QApplication::focusWidget() == focus) return;
    QWidget* window = focus->window();
    if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
}

// Create makes a new, empty collection of the class the script named, with the item class and the name given,
// no owner and no options; Sort sorts by one published property.
void DefineStandardClassExtras(TatPascalScripter& Scripter)
{
    DefineRecordClasses(Scripter.Globals());   // TPoint and TRect with Point and Rect
    TatScriptClass& collection = Scripter.DefineClass(QStringLiteral("TCollection"));
    collection.DefineMethod(QStringLiteral("Count"), 0, true, [](TatCall& c) {
        c.Result = binding::Self<TCollection>(c).Count();
    }).ResultKind = QStringLiteral("integer");
    TatScriptClass& xomClass = Scripter.DefineClass(QStringLiteral("TXOMClass"), &collection, &TXOMClass::StaticClass());
    TatRoutine& create = xomClass.DefineMethod(QStringLiteral("Create"), 2, true, [](TatCall& c) {
        const TatScriptClass* named = c.Class();
        const TClassInfo* info = named ? named->Info() : nullptr;
        const auto* itemRef = c.Arg(0).IsObject() ? dynamic_cast<TatClassRef*>(c.Arg(0).ToObject()) : nullptr;
        const TClassInfo* item = itemRef ? itemRef->Class.Info() : nullptr;
        if (!item || !item->InheritsFrom(&TCollectionItem::StaticClass()))
            binding::ArgError(0, QStringLiteral("an item class"), c.Arg(0).ToString());
        const QString name = c.Arg(1).ToString();
        TXOMClass* made = nullptr;
        if (!info || info == &TXOMClass::StaticClass()) {
            made = new TXOMClass(item, name);
        } else if (info->CanCreate()) {
            TPersistent* p = info->CreateInstance(nullptr);
            made = dynamic_cast<TXOMClass*>(p);
            if (!made) { delete p; throw Exception(QStringLiteral("Class %1 is no collection").arg(named->Name())); }
            if (made->ItemClass() != item && !item->InheritsFrom(made->ItemClass())) {
                delete made;
                throw Exception(QStringLiteral("Class %1 keeps items of class %2").arg(named->Name(), made->ItemClass()->ClassName()));
            }
            made->SetName(name);
        } else {
            throw Exception(QStringLiteral("Class %1 cannot be created by scripts").arg(named ? named->Name() : QString()));
        }
        c.Result = Variant(static_cast<TPersistent*>(Constructed(made)));
    }, true);
    create.ResultKind = QStringLiteral("object TXOMClass");
    xomClass.DefineMethod(QStringLiteral("Sort"), 2, false, [](TatCall& c) {
        binding::Self<TXOMClass>(c).Sort(QStringList{c.Arg(0).ToString()}, c.Arg(1).ToBool() ? stDescending : stAscending);
    }).ResultKind = QStringLiteral("none");
}

void TkvBaseScripter::DefineGlobalFunctions()
{
    DefineMethod(QStringLiteral("StrTran"), 3, true, [](TatCall& c) {
        c.Result = StrTran(c.Arg(0).ToString(), c.Arg(1).ToString(), c.Arg(2).ToString());
    });
    DefineMethod(QStringLiteral("iif"), 3, true, [](TatCall& c) { c.Result = iif(c.Arg(0).ToBool(), c.Arg(1), c.Arg(2)); });
    // After the dialog, the run's time limit (which closes it) or the user's Stop ends the run.
    DefineMethod(QStringLiteral("Ask"), 1, true, [](TatCall& c) {
        c.Result = Ask(c.Arg(0)) == mrYes;
        c.Scripter().Breathe();
    });
    DefineMethod(QStringLiteral("Say"), 1, false, [](TatCall& c) {
        Say(c.Arg(0));
        c.Scripter().Breathe();
    });
    DefineMethod(QStringLiteral("ShellExecute"), 2, false,
                 [](TatCall& c) { ShellExecuteScript(c.Arg(0).ToString(), c.Arg(1).ToString()); });
    DefineMethod(QStringLiteral("RunAppAndWait"), 1, false, [](TatCall& c) { RunAppAndWaitScript(c); });
    DefineMethod(QStringLiteral("ExecuteScriptItem"), 1, false, [this](TatCall& c) {
        if (!OnRequestScriptItem) return;
        const QString guid = c.Arg(0).ToString();
        TPersistent* item = nullptr;
        OnRequestScriptItem(guid, item);
        if (ScriptItemDepth >= MaxScriptItemDepth)
            throw Exception(QStringLiteral("Script items nest deeper than %1").arg(MaxScriptItemDepth));
        ++ScriptItemDepth;
        bool ran = false;
        try {
            if (auto* scriptItem = dynamic_cast<TScriptItem*>(item)) {
                scriptItem->Execute(nullptr);
                ran = true;
            }
        } catch (...) {
            --ScriptItemDepth;
            throw;
        }
        --ScriptItemDepth;
        if (!ran) Say(QStringLiteral("Requested script \"%1\" not found.").arg(guid));
    });
    DefineMethod(QStringLiteral("FindScriptResource"), 1, true, [this](TatCall& c) {
        if (!OnRequestResource) return;
        TPersistent* item = nullptr;
        OnRequestResource(c.Arg(0).ToString(), item);
        const TClassInfo* resource = FindClassInfo(QStringLiteral("THTMLResource"));
        const bool isResource = item && resource && item->InheritsFrom(*resource);
        c.Result = Variant(isResource ? item : static_cast<TPersistent*>(nullptr));
    });
}

void TkvBaseScripter::AddScriptObjects(const TScriptObjects* objects)
{
    if (!objects) return;
    for (const auto& [name, object] : *objects) AddObject(name, object);
}

void TkvBaseScripter::RemoveScriptObjects(const TScriptObjects* objects)
{
    if (!objects) return;
    for (const auto& entry : *objects) RemoveObject(entry.first);
}

}  // namespace brs::script
