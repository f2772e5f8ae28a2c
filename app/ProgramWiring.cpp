#include "ProgramWiring.h"

#include "ClassifyParts.h"

#include "catalog/effectcalls/uCatalogEffectCalls.h"
#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "editors/EffectEditors.h"
#include "editors/dialogMemoEdit.h"
#include "editors/metadata/uImagePropsInstall.h"
#include "effects/uEffectProcessor.h"
#include "foundation/gui/FileDialogs.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/keychain/KeychainSecretStore.h"
#include "foundation/settings/SecretStore.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/core/EnMisc.h"
#include "imaging/gui/ClipbrdQt.h"
#include "metadata/uMacroParser_expand.h"
#include "model/uImagePropsPart.h"
#include "model/uImageSave.h"
#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Macros.h"
#include "model/uWallSched_MetadataWritten.h"
#include "model/uWallSched_Thumbs.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Transfer.h"
#include "model/uWaveFiles.h"
#include "scripting/MacroScripter.h"
#include "scripting/ScriptBinding.h"
#include "scripting/ap_Libraries.h"
#include "scripting/forms/ScriptControls.h"
#include "scripting/SourceScriptRunner.h"
#include "scripting/studio/ScriptStudio.h"
#include "scripting/uScripting.h"
#include "shell/OpenWith.h"
#include "shell/formAlphaImagePreview.h"
#include "shell/formSplash.h"
#include "shell/uBrisval.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "shell/ufFileBurner.h"
#include "shell/ufWebUpdate.h"
#include "viewer/dialogs/dialogEffectRedEye.h"
#include "viewer/uAudioDevices.h"
#include "viewer/view/formZoomWindow.h"
#include "viewer/window/formImageViewerFull.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcWiring, "brs.app.wiring")

namespace brs::app {

namespace {

// ---- What the program installs ----------------------------------------------------------------------------

// The image library's wait cursor, shown by the GUI.
void ShowWaitCursor(bool Busy)
{
    if (Busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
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

void InstallKeychain() { InstallSecretStore(std::make_shared<TKeychainSecretStore>()); }
void InstallCatalogProgress() { SetCatalogProgressFactory(&ShowCatalogProgress); }
void InstallCatalogBeep() { SetCatalogBeep(&QApplication::beep); }
// A file whose metadata was written in place (the Exif window's date, comment, orientation) keeps its
// catalogue row's size and photo date in line.
void InstallCatalogFileFacts() { SetMetadataWrittenHook(&UpdateCatalogFileFacts); }
bool CatalogFileFactsInstalled() { return static_cast<bool>(MetadataWrittenHook()); }
void InstallWaitCursor() { SetHourglassHook(&ShowWaitCursor); }
// The macros' code blocks run in the program's scripter, whose ShowSplash and SplashIsVisible reach the
// shell's splash window.
void InstallScripting() { script::InstallProgramScripting({&ShowSplash, &SplashIsVisible}); }
// The collection viewer's script: edited in the memo dialog with its syntax beside it, run as a script item
// without a form in that syntax.
// The dialog is owned by the window it is opened from, so that the window manager hands the activation
// back to that window when it closes.
bool EditScriptInMemo(const QString& Caption, QStringList& Lines, TScriptSyntax& Syntax)
{
    std::unique_ptr<editors::TdlgMemoEdit> dialog(NewForm<editors::TdlgMemoEdit>(QApplication::activeWindow()));
    dialog->setWindowTitle(Caption);
    dialog->SetLines(Lines);
    dialog->OfferChoice(QStringLiteral("Syntax:"), {QStringLiteral("Pascal"), QStringLiteral("Basic")},
                        Syntax == TScriptSyntax::Basic ? 1 : 0);
    if (dialog->exec() != QDialog::Accepted) return false;
    Lines = dialog->GetLines();
    Syntax = dialog->Choice() == 1 ? TScriptSyntax::Basic : TScriptSyntax::Pascal;
    return true;
}
void InstallCollectionScriptEditor() { SetCollectionScriptEditor(&EditScriptInMemo); }
// The control, form and menu arguments of the script routines stand for the widgets of the designed forms.
void InstallWidgetResolver() { script::SetWidgetResolver(&script::ScriptObjectWidget); }
void InstallCollectionScriptRunner()
{
    SetCollectionScriptRunner([](const QStringList& Source, TScriptSyntax Syntax, TCustomScriptObjects* Objects) {
        script::SourceScriptRunner(Syntax == TScriptSyntax::Basic ? script::slBasic : script::slPascal)(Source, Objects);
    });
}
// CenterText of the data model's script library draws on the bitmap library's canvas objects.
void InstallScriptCanvas() { script::InstallCanvasResolver(); }
// The main window's update check is a hidden frame; its server address ("WebUpdate"/"UpdateURL") is empty
// by default, and while it is empty no request is ever sent.
void InstallWebUpdate()
{
    SetWebUpdateFactory([](QWidget* Owner) { return new TfraWebUpdate(Owner); });
}
// The Script Studio edits script items, and the main window's "Script Studio..." the user's studio script.
void InstallStudio()
{
    script::InstallScriptStudio();
    SetScriptStudioCommand(&script::EditUserStudioScript);
}
// The viewer's saves over a file that would lose part of it (pages, frames, depth, transparency, marks) ask
// the user first.
bool AskBeforeSaveLoss(const QString& FileName, const QString& Lost)
{
    const QString question = Format(
        TranslateText(QStringLiteral("%s holds %s, which saving the result over it would lose. Save it all the same?")),
        {QFileInfo(FileName).fileName(), Lost});
    return Ask(question, {mbYes, mbNo}, mtWarning) == mrYes;
}
void InstallSaveLossQuestion() { SetWindowSaveLossQuestion(&AskBeforeSaveLoss); }
void InstallProgramListEditor() { SetProgramListEditor(&EditLinesInMemo); }
void InstallBurnerDrives() { SetDriveLetterResolver(&BurnerDriveMount); }

// ---- Whether a seam holds something -----------------------------------------------------------------------

// A seam whose setter hands back what it replaces: filled when that was not empty. What was there is put
// straight back.
template <auto Set>
bool Holds()
{
    auto held = Set({});
    const bool filled = static_cast<bool>(held);
    Set(std::move(held));
    return filled;
}

bool ModelMacrosInstalled() { return Holds<&SetOptionsMacroExpander>() && Holds<&macros::SetMacroFileValuesFactory>(); }
bool AudioInstalled() { return Holds<&SetAudioDevices>() && Holds<&SetSoundPlayer>(); }
bool StudioInstalled() { return Holds<&script::SetScriptStudio>() && Holds<&SetScriptStudioCommand>(); }
bool ImagePropsPartsInstalled()
{
    return static_cast<bool>(ImagePropsPartFactory()) && static_cast<bool>(IPTCEditorRun()) &&
           static_cast<bool>(ImagePropsDialog());
}
bool PreviewMagnifierInstalled() { return static_cast<bool>(PreviewMagnifierFactory()); }
bool WidgetMessageDialogs() { return dynamic_cast<TWidgetMessageDialogs*>(&MessageDialogs()) != nullptr; }
bool WidgetFileDialogs() { return dynamic_cast<TWidgetFileDialogs*>(&FileDialogs()) != nullptr; }
bool KeychainStore() { return dynamic_cast<TKeychainSecretStore*>(SecretStore().get()) != nullptr; }
bool CatalogCalls()
{
    const TEffectCatalogCalls& calls = EffectCatalogCalls();
    return calls.FindOrAddImageItem && calls.AddVersionForImage && calls.AddVersionFile && calls.RenameFileName &&
           calls.StoreItemToDataBase && calls.WriteXMPTagsForItem && calls.PopFromImage;
}
// The data model's and the effects' own hooks filled with the processor's operations.
bool EffectOperations()
{
    return EffectApplyHook() && EffectHooks().Frame && EffectHooks().Denoise && ThumbHooks().Effects &&
           ThumbHooks().Captions && ThumbHooks().ColorManagement && EffectOverlayHooks().Captions &&
           EffectOverlayHooks().Watermarks;
}

// ---- The table ---------------------------------------------------------------------------------------------
// One row per installable seam or hook table, naming the setters and hook tables it stands for. A window or
// command that needs a seam filled adds its row here (required when the program cannot reach it otherwise)
// with the install beside the ones above; nothing outside this file and the tests installs a seam. Rows
// without an install keep their default.
const TSeamRow Seams[] = {
    // Services the subsystems may already use while they come up.
    {"message dialogs", "SetMessageDialogs", true, &UseWidgetMessageDialogs, &WidgetMessageDialogs},
    {"file dialogs", "SetFileDialogs", true, &UseWidgetFileDialogs, &WidgetFileDialogs},
    {"secret store (the keychain)", "InstallSecretStore", true, &InstallKeychain, &KeychainStore},
    {"wait cursor", "SetHourglassHook", true, &InstallWaitCursor, &Holds<&SetHourglassHook>},
    {"clipboard", "SetClipboard", true, &UseQtClipboard, &Holds<&SetClipboard>},
    // The catalogue.
    {"catalogue calls of the effect commands and the batch run", "EffectCatalogCalls", true,
     &InstallCatalogEffectCalls, &CatalogCalls},
    {"catalogue progress dialog", "SetCatalogProgressFactory", true, &InstallCatalogProgress,
     &Holds<&SetCatalogProgressFactory>},
    {"catalogue beep", "SetCatalogBeep", true, &InstallCatalogBeep, &Holds<&SetCatalogBeep>},
    {"catalogue rows after metadata written in place", "SetMetadataWrittenHook", true, &InstallCatalogFileFacts,
     &CatalogFileFactsInstalled},
    {"catalogue IPTC value reader", "SetIPTCValueReader", false, nullptr, nullptr},  // default: the record's file
    {"catalogue SQL prepare hook", "SetPrepareHook", false, nullptr, nullptr},       // for tests only
    // Effects and their editors.
    {"effect operations of the data model", "EffectHooks ThumbHooks EffectOverlayHooks SetEffectApplyHook", true,
     &InstallEffectOperations, &EffectOperations},
    {"effect editors", "SetEffectEditors", true, &editors::InstallEffectEditors, &Holds<&SetEffectEditors>},
    {"effect edit files", "SetEffectEditFiles", false, nullptr, nullptr},  // default: the program's files
    {"red-eye dialog", "SetRedEyeDialogFactory", true, &InstallRedEyeDialog, &Holds<&SetRedEyeDialogFactory>},
    {"image item hooks", "ImageItemHooks", false, nullptr, nullptr},      // default: the data model's answers
    {"EXIF and XMP hooks", "ExifXmpHooks", false, nullptr, nullptr},      // default: the data model's answers
    {"data model start hooks", "DataModelHooks", false, nullptr, nullptr}, // for tests only
    {"image write recorder", "SetImageWriteRecorder", false, nullptr, nullptr},  // for tests only
    // Scripting and macros.
    {"program scripting (macro scripter, splash)", "SetMacroScripterFactory InstallSplashRoutines", true,
     &InstallScripting, &Holds<&macros::SetMacroScripterFactory>},
    {"model macros", "SetOptionsMacroExpander SetMacroFileValuesFactory", true, &InstallModelMacros,
     &ModelMacrosInstalled},
    {"script canvas resolver", "SetCanvasResolver", true, &InstallScriptCanvas, &Holds<&script::SetCanvasResolver>},
    {"collection script editor", "SetCollectionScriptEditor", true, &InstallCollectionScriptEditor,
     &Holds<&SetCollectionScriptEditor>},
    {"collection script runner", "SetCollectionScriptRunner", true, &InstallCollectionScriptRunner,
     &Holds<&SetCollectionScriptRunner>},
    {"script studio and the main window's Script Studio command", "SetScriptStudio SetScriptStudioCommand", true,
     &InstallStudio, &StudioInstalled},
    {"script widget resolver", "SetWidgetResolver", true, &InstallWidgetResolver, &Holds<&script::SetWidgetResolver>},
    {"script program launcher", "SetProgramLauncher", false, nullptr, nullptr},  // default: a detached process
    {"script ExecWait runner", "SetExecWaitRunner", false, nullptr, nullptr},    // default: the program waited for
    // The shell's windows.
    {"update check frame", "SetWebUpdateFactory", true, &InstallWebUpdate, &Holds<&SetWebUpdateFactory>},
    {"update dialog runner", "TfraWebUpdate::SetDialogRunner", false, nullptr, nullptr},  // default: modal dialog
    {"Open With list editor", "SetProgramListEditor", true, &InstallProgramListEditor, &Holds<&SetProgramListEditor>},
    {"URL opener", "SetUrlOpener", false, nullptr, nullptr},  // default: the desktop's services
    {"save-loss question of the viewer's saves", "SetWindowSaveLossQuestion", true, &InstallSaveLossQuestion,
     &Holds<&SetWindowSaveLossQuestion>},
    {"batch image window", "SetOpenImageWindow", true, &InstallImageViewerWindow, &Holds<&SetOpenImageWindow>},
    {"IPTC export tags question", "SetAskIPTCExportTags", true, &editors::InstallIPTCExportTags,
     &HasIPTCExportTagsAsker},
    {"image properties part, IPTC editor and image properties dialog",
     "SetImagePropsPartFactory SetIPTCEditorRun SetImagePropsDialog", true, &editors::InstallImagePropsPart,
     &ImagePropsPartsInstalled},
    {"alpha preview magnifier", "PreviewMagnifierFactory", true, &InstallPreviewMagnifier, &PreviewMagnifierInstalled},
    {"burner drive letters", "SetDriveLetterResolver", true, &InstallBurnerDrives, &Holds<&SetDriveLetterResolver>},
    {"classify manager image view and histogram chart", "SetClassifyViewerFactory SetClassifyHistogramFactory", true,
     &InstallClassifyParts, &ClassifyPartsInstalled},
    {"screen source of the colour picker", "SetScreenSource", false, nullptr, nullptr},  // default: the platform's
    {"print service", "SetPrintService", false, nullptr, nullptr},  // default: the print dialog
    // Sound.
    {"audio devices and sound player", "SetAudioDevices SetSoundPlayer", true, &UseQtAudioDevices,
     &AudioInstalled},
    // Clocks, probes and system stand-ins: the system's own unless a test puts one in.
    {"volume provider", "SetVolumeProvider", false, nullptr, nullptr},
    {"mount information", "SetMountInformation", false, nullptr, nullptr},
    {"folder device", "SetFolderDevice", false, nullptr, nullptr},
    {"wallpaper setter", "SetWallpaperSetter", false, nullptr, nullptr},
    {"physical memory probe", "SetPhysicalMemoryProbe", false, nullptr, nullptr},
    {"schedule clock", "SetScheduleClock", false, nullptr, nullptr},
    {"timer clock", "SetTimerClock", false, nullptr, nullptr},
    {"model clock", "SetModelClock", false, nullptr, nullptr},
    {"XMP schema clock", "SetXMPSchemaClock", false, nullptr, nullptr},
    {"macro clock", "TMacroParser::SetClock", false, nullptr, nullptr},
};

bool Empty(const TSeamRow& Row) { return Row.Filled ? !Row.Filled() : Row.Install == nullptr; }

}  // namespace

std::span<const TSeamRow> SeamTable() { return Seams; }

void WireProgram()
{
    for (const TSeamRow& row : Seams)
        if (row.Install) row.Install();
}

QStringList EmptyRequiredSeams()
{
    QStringList empty;
    for (const TSeamRow& row : Seams) {
        if (!row.Required || !Empty(row)) continue;
        qCCritical(lcWiring) << "required seam left empty:" << row.Seam;
        empty << QString::fromUtf8(row.Seam);
    }
    return empty;
}

}  // namespace brs::app
