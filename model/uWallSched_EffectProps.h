// Asking the user for the parameters of one effect object: the editor interface through which the data
// model opens the effect and settings dialogs (the editors library installs the real dialogs at start;
// without one installed every editor answers "not available"), the value kinds' scale, and the ask routines
// the kinds table names, which TEffectObject::AskEffectProps dispatches to. Each ask
// routine hands the dialog a copy and takes it back only on OK; Cancel and "not available" leave the effect
// object as it was (the redate presets and the rename settings of efSave excepted).
//
// TEffectObject::AskEffectProps and the ask routines the kinds table names (AskValue, AskFrameDesign, AskRename
// ...): the value kinds' scale, the remembered values of section "Effects", the frame library and detail profile
// they read and write, and the editor interface IEffectEditors (one call per dialog, "not available" until the
// editors library installs its dialogs; the colour-management dialog with a target label of the caller's and the
// colour-management frame IICSSettingsFrame made in a window of the caller's)
#pragma once

#include "uWallSched_EffectObjects.h"

#include <array>
#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace brs {

class TDibGraphic;
class TMetaSchemaModel;
class TOpenDialog;
class TXMP;

// ---- The editor interface ---------------------------------------------------------------------------------

// How a dialog ended; eaNotAvailable: no dialog for it is installed (nothing was shown).
enum TEditorAnswer { eaOK, eaCancel, eaNotAvailable };

// What every dialog takes besides its copy: the record it previews or samples (may be none; not owned) and
// the monitor it opens on (may be none: the primary one).
struct TEditorPlace {
    TImageItem* Record = nullptr;
    QScreen* Monitor = nullptr;
    TEffect Effect = efNone;  // the kind of the step being edited, when a step is
};

// The copy the effect value dialog edits. Levels and Checked are by channel (red, green, blue); with
// SetChecked off the dialog keeps its own check boxes.
struct TEffectValueEdit {
    TEffect Effect = efNone;
    QString Caption;
    int Sign = 1;
    int Increment = 1;
    int MinValue = 0;
    int MaxValue = 0;
    int Value = 0;
    std::array<int, 3> Levels{};
    std::array<bool, 3> Checked{true, true, true};
    bool SetChecked = false;
    bool Remember = false;
    bool ChannelsVisible = false;
    TColor CorrectionColor = TColor(-1);
};

// The canvas-size dialog's values.
struct TCanvasSizeEdit {
    int Width = 0;
    int Height = 0;
    TColor Color = clNone;
    TWindDirection WindDirection = wdCenter;
};

// The reload dialog's values: "Use FAST loading for RAW images", "Load from file" and the file name.
struct TReloadEdit {
    bool FastRaw = false;
    bool LoadFromFile = false;
    QString FileName;
};

// The image-properties dialog in its batch form (details and caption panels, previous, next and
// import-metadata hidden, reset shown) with its caption; the record, packet and profile are edited in place.
struct TMetaPropertiesEdit {
    QString Caption;
    TImageItem* Record = nullptr;
    TXMP* XMP = nullptr;
    TMetaSchemaModel* Schema = nullptr;
};

// The frame library dialog, driven step by step by AskFrameDesign.
class IFrameDesignDialog {
public:
    virtual ~IFrameDesignDialog() = default;
    virtual void SetFrameModel(TFrameDesignModel* Model) = 0;
    virtual void SetTexturesFolder(const QString& Folder) = 0;
    virtual void SetMasksFolder(const QString& Folder) = 0;
    virtual void SetShowExample(bool Value) = 0;
    virtual void RefreshDesigns() = 0;
    // False when the model holds no design with that GUID.
    virtual bool SelectDesign(const QString& GUID) = 0;
    virtual QString DefaultCategory() const = 0;
    virtual void SetExampleImage(TDibGraphic* Picture) = 0;
    // Placed on the monitor, brought to the front and shown modally: eaOK or eaCancel.
    virtual TEditorAnswer Execute(QScreen* Monitor) = 0;
    virtual TFrameDesign* GetSelectedDesign() const = 0;
    virtual bool GetShowExample() const = 0;
};

// The colour-management settings frame placed in a window of the caller's (the RAW settings dialog embeds
// one): its settings go in and come out as copies.
class IICSSettingsFrame {
public:
    virtual ~IICSSettingsFrame() = default;
    // The frame's widget, a child of the parent it was made in.
    virtual QWidget* Widget() const = 0;
    // The frame takes a copy of Settings, lists the profiles and shows them.
    virtual void SetSettings(const TICSSettings& Settings) = 0;
    // Settings takes a copy of the frame's.
    virtual void GetSettings(TICSSettings& Settings) const = 0;
    // Hides the target profile list, its label and its filter button.
    virtual void HideTarget() = 0;
};

// One call per editor: each edits the copy it is given and answers how the dialog ended; the copy counts
// only after eaOK. Every call of this base answers eaNotAvailable, but for OpenXMPFile, which shows the
// open dialog through the file-dialog service. Exceptions of a dialog pass on.
class IEffectEditors {
public:
    virtual ~IEffectEditors() = default;
    virtual TEditorAnswer EditEffectValue(TEffectValueEdit& Edit, const TEditorPlace& Place);
    // Angle: negative turns to the left; with Start off the dialog starts at its own remembered angle.
    virtual TEditorAnswer EditFreeRotate(double& Angle, bool Start, const TEditorPlace& Place);
    virtual TEditorAnswer EditCanvasSize(TCanvasSizeEdit& Edit, const TEditorPlace& Place);
    virtual TEditorAnswer EditResize(TResizeSettings& Settings, const TEditorPlace& Place);
    virtual TEditorAnswer EditICSSettings(TICSSettings& Settings, const TEditorPlace& Place);
    // The same dialog with its target list's label reading TargetLabel (translated by the caller); this base
    // asks EditICSSettings.
    virtual TEditorAnswer EditICSSettingsLabelled(TICSSettings& Settings, const QString& TargetLabel,
                                                  const TEditorPlace& Place);
    // The colour-management frame made in Parent; none: not available.
    virtual std::unique_ptr<IICSSettingsFrame> CreateICSSettingsFrame(QWidget* Parent);
    // ConvertOnly: the batch form, with the file-name controls hidden and "Allow to overwrite original" shown
    // (the two save steps of a batch design ask so).
    virtual TEditorAnswer EditSaveSettings(TSaveSettings& Settings, bool ConvertOnly, const TEditorPlace& Place);
    // The save settings of an edited picture saved under a new name: with ColorPage the colour-management
    // page shows, its source and target lists both limited to the kinds the target list offers by
    // default; without it the page is hidden.
    virtual TEditorAnswer EditSaveAsSettings(TSaveSettings& Settings, bool ColorPage, const TEditorPlace& Place);
    // The save settings of a new picture file (a pasted bitmap): the colour-management page hidden.
    virtual TEditorAnswer EditNewFileSaveSettings(TSaveSettings& Settings, const TEditorPlace& Place);
    // The sample record, when given, is the dialog's one sample.
    virtual TEditorAnswer EditRename(TRenameSettings& Settings, const TEditorPlace& Place);
    virtual TEditorAnswer EditRedate(TRedateSettings& Settings, const TEditorPlace& Place);
    virtual TEditorAnswer EditReload(TReloadEdit& Edit, const TEditorPlace& Place);
    // Sample: the record's picture when it holds pixels, else none.
    virtual TEditorAnswer EditCaptions(TImageCaptions& Captions, TDibGraphic* Sample, const TEditorPlace& Place);
    virtual TEditorAnswer EditWatermarks(TImageWatermarks& Watermarks, TDibGraphic* Sample, const TEditorPlace& Place);
    virtual TEditorAnswer EditMetaProperties(TMetaPropertiesEdit& Edit, const TEditorPlace& Place);
    // None: the frame library dialog is not available.
    virtual std::unique_ptr<IFrameDesignDialog> CreateFrameDesignDialog();
    // The open dialog, set up by the caller; eaOK when a file was chosen (Dialog.FileName).
    virtual TEditorAnswer OpenXMPFile(TOpenDialog& Dialog, QScreen* Monitor);
};

// The editors in use (not owned); the base's when none is installed.
IEffectEditors& EffectEditors();
// Installs editors (none: the base's again) and answers the ones replaced.
IEffectEditors* SetEffectEditors(IEffectEditors* Editors);

class TEffectEditorsScope {
public:
    explicit TEffectEditorsScope(IEffectEditors* Editors) : FPrevious(SetEffectEditors(Editors)) {}
    ~TEffectEditorsScope() { SetEffectEditors(FPrevious); }
    TEffectEditorsScope(const TEffectEditorsScope&) = delete;
    TEffectEditorsScope& operator=(const TEffectEditorsScope&) = delete;

private:
    IEffectEditors* FPrevious;
};

// ---- The files the editors read and write --------------------------------------------------------------

// The frame library and its installed copy, the textures and masks folders the frame dialog offers, and the
// detail profile of the image-properties dialog. Defaults: UserFrameLibraryFile, InstalledFrameLibraryFile,
// the user data folder's "Textures" and "Masks", MetaSchemaDetailFile.
struct TEffectEditFiles {
    QString FrameLibrary;
    QString InstalledFrameLibrary;
    QString TexturesFolder;
    QString MasksFolder;
    QString DetailProfile;
};
TEffectEditFiles EffectEditFiles();
// Replaces the defaults (tests); none restores them.
std::optional<TEffectEditFiles> SetEffectEditFiles(std::optional<TEffectEditFiles> Files);

// ---- The value kinds ----------------------------------------------------------------------------------

// The value editor's row of a value kind (the kinds table's); none for the other kinds.
const TEffectValueKind* FindEffectValueKind(TEffect Effect);
// The dialog value of a stored value: NaN and infinities give the default, then clamped to the range.
int EffectDialogValue(const TEffectValueKind& Kind, double EffectValue);
// The stored value of a dialog value.
double EffectStoredValue(const TEffectValueKind& Kind, int DialogValue);

// ---- The ask routines ----------------------------------------------------------------------------------

// The editors of the kinds table's rows (uWallSched_Effects.cpp).

// What AskEffectProps passes on: the sample record, the new-effect flag, the monitor taken when it started and
// the step's kind.
struct TAskContext {
    TImageItem* Record = nullptr;
    bool New = false;
    QScreen* Monitor = nullptr;
    TEffect Effect = efNone;
    TEditorPlace Place() const { return TEditorPlace{Record, Monitor, Effect}; }
};

// The monitor under the mouse pointer, else the primary one (none without a GUI).
QScreen* MonitorUnderMouse();

// The generic value editor: the remembered values of settings section "Effects" under the display name,
// then the dialog; on OK Value, Levels (one entry per checked channel) and the effect's Color take the
// dialog's values and the remembered values are written. True on OK.
bool AskEffectValue(TEffectObject& Effect, const TAskContext& Context, const TEffectValueKind& Kind,
                    TAutoLevelColorValues& Levels, int& Value);
// The value editor with the value kind's defaults, scale and range (AskEffectValue).
bool AskValue(TEffectObject& Effect, const TAskContext& Context);
// Nothing to ask: accepted.
bool AskNothing(TEffectObject& Effect, const TAskContext& Context);
// The turns a quarter to the right (90) and to the left (-90).
bool AskRotateRight(TEffectObject& Effect, const TAskContext& Context);
bool AskRotateLeft(TEffectObject& Effect, const TAskContext& Context);
// The rename settings, then the save settings.
bool AskSave(TEffectObject& Effect, const TAskContext& Context);
bool AskFreeRotate(TEffectObject& Effect, const TAskContext& Context);
bool AskCanvasSize(TEffectObject& Effect, const TAskContext& Context);
bool AskResize(TEffectObject& Effect, const TAskContext& Context);
bool AskICSSettings(TEffectObject& Effect, const TAskContext& Context);
bool AskFrameDesign(TEffectObject& Effect, const TAskContext& Context);
bool AskCaptions(TEffectObject& Effect, const TAskContext& Context);
bool AskWatermarks(TEffectObject& Effect, const TAskContext& Context);
bool AskRename(TEffectObject& Effect, const TAskContext& Context);
bool AskRedate(TEffectObject& Effect, const TAskContext& Context);
bool AskReload(TEffectObject& Effect, const TAskContext& Context);
bool AskXMPFile(TEffectObject& Effect, const TAskContext& Context);
bool AskSaveSettings(TEffectObject& Effect, const TAskContext& Context);
bool AskMetaProperties(TEffectObject& Effect, const TAskContext& Context);

}  // namespace brs
