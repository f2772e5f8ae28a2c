// Brisval's executable: starts the application and shows the main window.
#include "catalog/effectcalls/uCatalogEffectCalls.h"
#include "catalog/uCatalog.h"
#include "effects/EnRawGr.h"
#include "editors/EffectEditors.h"
#include "editors/dialogMemoEdit.h"
#include "effects/uEffectProcessor.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnPixelMemory.h"
#include "imaging/formats/psd/GraphicEx.h"
#include "imaging/gui/ClipbrdQt.h"
#include "foundation/gui/FileDialogs.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/keychain/KeychainSecretStore.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/setup/uPublic.h"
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
        brs::SetDefaultImageDpi(uint16_t(brs::Round(screen->logicalDotsPerInchX())),
                                uint16_t(brs::Round(screen->logicalDotsPerInchY())));
        brs::SetPositionedScreenHeight(screen->geometry().height());
    }
}
// The catalogue's long operations show the shared progress dialog, without animation.
std::unique_ptr<brs::TProgressSink> ShowCatalogProgress()
{
    auto* dialog = brs::NewForm<brs::TdlgProgress>(nullptr);
    dialog->SetAnimation(brs::aviNone);
    dialog->show();
    return std::unique_ptr<brs::TProgressSink>(dialog);
}
// Lines edited in the memo dialog under the caption; false when the user cancelled.
bool EditLinesInMemo(const QString& Caption, QStringList& Lines)
{
    std::unique_ptr<brs::editors::TdlgMemoEdit> dialog(brs::NewForm<brs::editors::TdlgMemoEdit>(nullptr));
    dialog->setWindowTitle(Caption);
    dialog->SetLines(Lines);
    if (dialog->exec() != QDialog::Accepted) return false;
    Lines = dialog->GetLines();
    return true;
}
// The collection viewer's script: edited in the memo dialog, run as a script item without a form.
void InstallCollectionScripting()
{
    brs::SetCollectionScriptEditor(&EditLinesInMemo);
    brs::SetCollectionScriptRunner(brs::script::SourceScriptRunner());
}
// The main window's update check (a hidden frame; its server address, "WebUpdate"/"UpdateURL", is empty by
// default, and while it is empty no request is ever sent) and the Open With menu's "Customize..." list,
// edited in the memo dialog.
void InstallShellWindows()
{
    brs::SetWebUpdateFactory([](QWidget* Owner) { return new brs::TfraWebUpdate(Owner); });
    brs::SetProgramListEditor(&EditLinesInMemo);
}
}  // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails with an error the writers report (the file left as it was)
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    brs::KeepFreedHeapForPictures();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisval"));
    QApplication::setOrganizationName(QStringLiteral("Velkin"));
    brs::UseWidgetMessageDialogs();
    brs::UseWidgetFileDialogs();
    brs::SetCompany(QStringLiteral("Velkin"));
    brs::SetApplicationCode(QStringLiteral("BRS"));
    const brs::TFileFormatListSetup pictureFormats;  // before the set-up collects the picture extensions
    const brs::TPublicSetup setup;
    brs::InstallSecretStore(std::make_shared<brs::TKeychainSecretStore>());
    const brs::TXMPUnitSetup xmpSchema;  // the XMP schema and mapping before the data model
    const brs::TRawReaderSetup rawReader;  // the converter found and the RAW class given to the data model
    const brs::TDataModelSetup dataModel;
    const brs::TEffectsSetup effects;  // the shared resize settings, stale undo folders of crashed runs removed
    const brs::TCatalogSetup catalog;  // the data module's unit, then the catalogue's
    brs::InstallCatalogEffectCalls();  // the effect commands and the batch run reach the catalogue model
    brs::SetCatalogProgressFactory(&ShowCatalogProgress);
    brs::SetCatalogBeep(&QApplication::beep);
    brs::SetHourglassHook(&ShowWaitCursor);
    brs::UseQtClipboard();
    brs::editors::InstallEffectEditors();  // the dialogs the effect objects ask their parameters in
    // The macros' code blocks run in the program's scripter, whose ShowSplash and SplashIsVisible reach the
    // shell's splash window.
    brs::script::InstallProgramScripting({&brs::ShowSplash, &brs::SplashIsVisible});
    InstallCollectionScripting();
    InstallShellWindows();
    brs::UseQtAudioDevices();  // sound comments play through the default output
    UseScreenResolution();
    // The main unit starts last; a start that fails ends the program before any window exists.
    if (!brs::InitializeMainUnit()) return 1;
    QCoreApplication::processEvents();
    brs::SetApplicationTitle(QStringLiteral("Brisval"));
    brs::SetApplicationHelpFile(QStringLiteral("C:\\Velkin\\Brisval\\Help\\") + QLatin1String(brs::DesignHelpFile));
    brs::TfrmBrisval window;
    window.show();
    return app.exec();
}
