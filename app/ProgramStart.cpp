#include "ProgramStart.h"

#include "catalog/effectcalls/uCatalogEffectCalls.h"
#include "catalog/uCatalog.h"
#include "editors/EffectEditors.h"
#include "editors/dialogMemoEdit.h"
#include "effects/EnRawGr.h"
#include "effects/uEffectProcessor.h"
#include "foundation/gui/FileDialogs.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/keychain/KeychainSecretStore.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/setup/uPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnPixelMemory.h"
#include "imaging/formats/psd/GraphicEx.h"
#include "imaging/gui/ClipbrdQt.h"
#include "metadata/uXMP_schema.h"
#include "model/uCaptions.h"
#include "model/uWallSched_Files.h"
#include "scripting/MacroScripter.h"
#include "scripting/SourceScriptRunner.h"
#include "shell/OpenWith.h"
#include "shell/formSplash.h"
#include "shell/uBrisval.h"
#include "shell/ufCollectionViewer.h"
#include "shell/ufWebUpdate.h"
#include "viewer/uAudioDevices.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

#include <csignal>
#include <optional>

namespace brs::app {

namespace {
// The image library's wait cursor, shown by the GUI.
void ShowWaitCursor(bool Busy)
{
    if (Busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

// Images made without a resolution get the screen's; new captions and watermarks take its height as their
// reference height.
void UseScreenResolution()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetDefaultImageDpi(uint16_t(Round(screen->logicalDotsPerInchX())), uint16_t(Round(screen->logicalDotsPerInchY())));
        SetPositionedScreenHeight(screen->geometry().height());
    }
}
// The catalogue's long operations show the shared progress dialog, without animation.
std::unique_ptr<TProgressSink> ShowCatalogProgress()
{
    auto* dialog = NewForm<TdlgProgress>(nullptr);
    dialog->SetAnimation(aviNone);
    dialog->show();
    return std::unique_ptr<TProgressSink>(dialog);
}
// Lines edited in the memo dialog under the caption; false when the user cancelled.
bool EditLinesInMemo(const QString& Caption, QStringList& Lines)
{
    std::unique_ptr<editors::TdlgMemoEdit> dialog(NewForm<editors::TdlgMemoEdit>(nullptr));
    dialog->setWindowTitle(Caption);
    dialog->SetLines(Lines);
    if (dialog->exec() != QDialog::Accepted) return false;
    Lines = dialog->GetLines();
    return true;
}
// The collection viewer's script: edited in the memo dialog, run as a script item without a form.
void InstallCollectionScripting()
{
    SetCollectionScriptEditor(&EditLinesInMemo);
    SetCollectionScriptRunner(script::SourceScriptRunner());
}
// The main window's update check (a hidden frame; its server address, "WebUpdate"/"UpdateURL", is empty by
// default, and while it is empty no request is ever sent) and the Open With menu's "Customize..." list,
// edited in the memo dialog.
void InstallShellWindows()
{
    SetWebUpdateFactory([](QWidget* Owner) { return new TfraWebUpdate(Owner); });
    SetProgramListEditor(&EditLinesInMemo);
}
}  // namespace

void PrepareProcess()
{
    // A write past the file-size limit fails with an error the writers report (the file left as it was)
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepFreedHeapForPictures();
}

// The subsystems that live as long as the program, made in this order and gone in the reverse one.
struct TProgramStart::TSubsystems {
    std::optional<TFileFormatListSetup> PictureFormats;  // before the set-up collects the picture extensions
    std::optional<TPublicSetup> Public;
    std::optional<TXMPUnitSetup> XmpSchema;  // the XMP schema and mapping before the data model
    std::optional<TRawReaderSetup> RawReader;  // the converter found and the RAW class given to the data model
    std::optional<TDataModelSetup> DataModel;
    std::optional<TEffectsSetup> Effects;  // the shared resize settings, stale undo folders of crashed runs removed
    std::optional<TCatalogSetup> Catalog;  // the data module's unit, then the catalogue's

    ~TSubsystems()
    {
        Catalog.reset();
        Effects.reset();
        DataModel.reset();
        RawReader.reset();
        XmpSchema.reset();
        Public.reset();
        PictureFormats.reset();
    }
};

TProgramStart::TProgramStart() : FSubsystems(std::make_unique<TSubsystems>())
{
    QApplication::setApplicationName(QStringLiteral("Brisval"));
    QApplication::setOrganizationName(QStringLiteral("Velkin"));
    UseWidgetMessageDialogs();
    UseWidgetFileDialogs();
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    TSubsystems& s = *FSubsystems;
    s.PictureFormats.emplace();
    s.Public.emplace();
    InstallSecretStore(std::make_shared<TKeychainSecretStore>());
    s.XmpSchema.emplace();
    s.RawReader.emplace();
    s.DataModel.emplace();
    s.Effects.emplace();
    s.Catalog.emplace();
    InstallCatalogEffectCalls();  // the effect commands and the batch run reach the catalogue model
    SetCatalogProgressFactory(&ShowCatalogProgress);
    SetCatalogBeep(&QApplication::beep);
    SetHourglassHook(&ShowWaitCursor);
    UseQtClipboard();
    editors::InstallEffectEditors();  // the dialogs the effect objects ask their parameters in
    // The macros' code blocks run in the program's scripter, whose ShowSplash and SplashIsVisible reach the
    // shell's splash window.
    script::InstallProgramScripting({&ShowSplash, &SplashIsVisible});
    InstallCollectionScripting();
    InstallShellWindows();
    UseQtAudioDevices();  // sound comments play through the default output
    UseScreenResolution();
    // The main unit starts last; a start that fails ends the program before any window exists.
    if (!InitializeMainUnit()) return;
    QCoreApplication::processEvents();
    SetApplicationTitle(QStringLiteral("Brisval"));
    SetApplicationHelpFile(QStringLiteral("C:\\Velkin\\Brisval\\Help\\") + QLatin1String(DesignHelpFile));
    FStarted = true;
}

TProgramStart::~TProgramStart() = default;

}  // namespace brs::app
