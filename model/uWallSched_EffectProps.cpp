// TEffectObject::AskEffectProps and its ask routines: which editor opens for which kind, what goes into it
// and what comes back, with the remembered values of the settings store.
#include "uWallSched_EffectProps.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "imaging/core/EnMisc.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

// ---- The editor interface ---------------------------------------------------------------------------------

TEditorAnswer IEffectEditors::EditEffectValue(TEffectValueEdit&, const TEditorPlace&) { return eaNotAvailable; }
// None of these default answers is eaOK, so an ask routine that meets one returns false and stores
// nothing. AskRedate also tells eaNotAvailable from eaCancel and then leaves even a new step
// alone.
TEditorAnswer IEffectEditors::EditFreeRotate(double&, bool, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditCanvasSize(TCanvasSizeEdit&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditResize(TResizeSettings&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditICSSettings(TICSSettings&, const TEditorPlace&) { return eaNotAvailable; }
// The label is dropped here, so an implementation that supplies only EditICSSettings serves both
// calls.
TEditorAnswer IEffectEditors::EditICSSettingsLabelled(TICSSettings& Settings, const QString&, const TEditorPlace& Place)
{
    return EditICSSettings(Settings, Place);
}
std::unique_ptr<IICSSettingsFrame> IEffectEditors::CreateICSSettingsFrame(QWidget*) { return nullptr; }
TEditorAnswer IEffectEditors::EditSaveSettings(TSaveSettings&, bool, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditSaveAsSettings(TSaveSettings&, bool, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditNewFileSaveSettings(TSaveSettings&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditRename(TRenameSettings&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditRedate(TRedateSettings&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditReload(TReloadEdit&, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditCaptions(TImageCaptions&, TDibGraphic*, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditWatermarks(TImageWatermarks&, TDibGraphic*, const TEditorPlace&) { return eaNotAvailable; }
TEditorAnswer IEffectEditors::EditMetaProperties(TMetaPropertiesEdit&, const TEditorPlace&) { return eaNotAvailable; }
// Without a dialog AskFrameDesign returns false before it installs or loads the frame library.
std::unique_ptr<IFrameDesignDialog> IEffectEditors::CreateFrameDesignDialog() { return nullptr; }
// The one question with a working default: it runs the prepared dialog itself and ignores the
// screen.
TEditorAnswer IEffectEditors::OpenXMPFile(TOpenDialog& Dialog, QScreen*) { return Dialog.Execute() ? eaOK : eaCancel; }

namespace {

IEffectEditors& NoEditors()
{
    // Made at the first call, so EffectEditors() has an object to refer to even when nothing is
    // installed.
    static IEffectEditors editors;
    return editors;
}
// Not owned and not freed here: whoever installs the editors keeps them alive until they are
// replaced.
IEffectEditors* InstalledEditors = nullptr;

// When set, it replaces all the paths of EffectEditFiles() together; single paths cannot be
// overridden.
std::optional<TEffectEditFiles> EditFilesOverride;

// ---- Settings: a damaged value gives the default, a failed write is logged ----

const QString EffectsSection = QStringLiteral("Effects");

bool ReadBool(const QString& Section, const QString& Name, bool Default)
{
    try {
        // Reading and conversion both stand inside the try, so a stored value of the wrong type
        // also ends in Default.
        return ReadFromRegistry(Section, Name, Default).ToBool();
    } catch (const Exception& e) {
        qCWarning(lcModel).noquote() << "The setting" << Section << Name << "is not a switch:" << e.Message();
        return Default;
    }
}

QString ReadText(const QString& Section, const QString& Name)
{
    try {
        return ReadFromRegistry(Section, Name, QString()).ToString();
    } catch (const Exception& e) {
        qCWarning(lcModel).noquote() << "The setting" << Section << Name << "is not a text:" << e.Message();
        return {};
    }
}

// Called after the user has accepted: an exception passed on from here would keep AskEffectValue
// from handing the accepted values back to the step, so a failed write costs only the remembered
// setting.
void WriteSetting(const QString& Section, const QString& Name, const Variant& Value)
{
    try {
        WriteToRegistry(Section, Name, Value);
    } catch (const Exception& e) {
        qCWarning(lcModel).noquote() << "The setting" << Section << Name << "could not be stored:" << e.Message();
    }
}

void ShowError(const QString& Text, TMsgDlgType Type) { MessageDlg(Text, Type, {mbOK}); }

// ---- Copies in and out ----

// Hands Edit a copy of Target and assigns it back when the dialog ended with OK.
template <class T, class F>
bool EditCopy(T* Target, F&& Edit)
{
    // The editor changes only this copy. After Cancel, without an editor, or when Edit throws,
    // Target still holds what it held before.
    TOwnedPtr<T> copy(NewObject<T>());
    copy->Assign(Target);
    if (Edit(*copy) != eaOK) return false;
    Target->Assign(copy.get());
    return true;
}

// The record's pixels for the time of the ask, when the effect needs them and the record holds none.
class TPreload {
public:
    TPreload(const TEffectObject& Effect, TImageItem* Record)
    {
        // A record that already holds pixels is left out, and FRecord then stays null, so the
        // destructor does not take pixels away that somebody else loaded.
        if (!Record || !Effect.NeedsPixels || !Record->Graphic()->IsEmpty()) return;
        FRecord = Record;
        const THourglassScope hourglass;
        Record->Load(1, 0);
    }
    ~TPreload()
    {
        if (FRecord) FRecord->Unload();
    }
    // A copy would unload the same record a second time.
    TPreload(const TPreload&) = delete;
    TPreload& operator=(const TPreload&) = delete;

private:
    TImageItem* FRecord = nullptr;
};

constexpr TAutoLevelColor Channels[3] = {alcRed, alcGreen, alcBlue};
// The three arrays share one index, 0 to 2 for red, green and blue. The suffixes are appended to
// the effect's name: a kind named Tint would keep its red switch under Tint_r and its red level
// under Tint_rv.
const char* const CheckSuffix[3] = {"_r", "_g", "_b"};
const char* const LevelSuffix[3] = {"_rv", "_gv", "_bv"};

// ---- The value kinds ----

int ClampToKind(const TEffectValueKind& Kind, double Value)
{
    // First against the maximum, then the minimum.
    return int(std::max(std::min(Value, double(Kind.MaxValue)), double(Kind.MinValue)));
}

bool AskValueKind(TEffectObject& Effect, const TAskContext& Context, const TEffectValueKind& Kind)
{
    TOwnedPtr<TAutoLevelColorValues> levels(NewObject<TAutoLevelColorValues>());
    // A step being edited brings its own channel entries, and a channel without one counts as
    // switched off later. A new step gets the kind's default levels instead, and only where the
    // kind has channels.
    if (!Context.New)
        levels->Assign(Effect.AutoLevelColors());
    else if (Kind.Channels)
        for (int c = 0; c < 3; ++c) levels->SetLevel(Channels[c], Kind.DefaultLevels[c]);
    // Value is in dialog units from here on. For a new step the kind's default is already in these
    // units and the step's own EffectValue is not looked at.
    int value = Context.New ? Kind.Default : EffectDialogValue(Kind, Effect.EffectValue);
    if (!AskEffectValue(Effect, Context, Kind, *levels, value)) return false;
    Effect.EffectValue = EffectStoredValue(Kind, value);
    // A kind without channels keeps the step's levels as they were, although AskEffectValue has
    // refilled the local list.
    if (Kind.Channels) Effect.SetAutoLevelColors(levels.get());
    return true;
}

}  // namespace

// ---- The ask routines without an editor of their own ----

bool AskValue(TEffectObject& Effect, const TAskContext& Context)
{
    const TEffectValueKind* kind = FindEffectValueKind(Effect.Effect());
    // A kind without a value description counts as not accepted.
    return kind && AskValueKind(Effect, Context, *kind);
}

bool AskNothing(TEffectObject&, const TAskContext&) { return true; }

bool AskRotateRight(TEffectObject& Effect, const TAskContext&)
{
    Effect.EffectValue = 90;
    return true;
}

bool AskRotateLeft(TEffectObject& Effect, const TAskContext&)
{
    Effect.EffectValue = -90;
    return true;
}

bool AskSave(TEffectObject& Effect, const TAskContext& Context)
{
    return AskRename(Effect, Context) && AskSaveSettings(Effect, Context);
}

IEffectEditors& EffectEditors() { return InstalledEditors ? *InstalledEditors : NoEditors(); }

IEffectEditors* SetEffectEditors(IEffectEditors* Editors)
{
    // The previous editors are returned so that a caller can put them back; a null pointer
    // restores the defaults that answer eaNotAvailable.
    IEffectEditors* previous = InstalledEditors;
    InstalledEditors = Editors;
    return previous;
}

TEffectEditFiles EffectEditFiles()
{
    if (EditFilesOverride) return *EditFilesOverride;
    // The folder names are appended without a separator, so this path has to end in one.
    const QString data = UserDataDir();
    return TEffectEditFiles{UserFrameLibraryFile(), InstalledFrameLibraryFile(), data + QLatin1String("Textures"),
                            data + QLatin1String("Masks"), MetaSchemaDetailFile};
}

std::optional<TEffectEditFiles> SetEffectEditFiles(std::optional<TEffectEditFiles> Files)
{
    // Returns the override that was in force, for restoring it later; an empty optional brings the
    // standard paths back.
    return std::exchange(EditFilesOverride, std::move(Files));
}

// ---- The value kinds ----------------------------------------------------------------------------------

const TEffectValueKind* FindEffectValueKind(TEffect Effect)
{
    const TEffectKind* kind = FindEffectKind(Effect);
    // Null both for a kind the table does not know and for one without a value. The pointer leads
    // into the table's entry, so the caller must not free it.
    return kind && kind->Value ? &*kind->Value : nullptr;
}

int EffectDialogValue(const TEffectValueKind& Kind, double EffectValue)
{
    // NaN and the infinities have to go first: neither the scaling nor the clamping below would
    // make a usable number of NaN.
    if (!std::isfinite(EffectValue)) return Kind.Default;
    // With Numerator 100, Denominator 1 and a range of 0 to 200, a stored 0.25 shows as 25, and a
    // stored 2.5 becomes 250 and is limited to 200. The clamp to one thousand million either way
    // keeps huge values within the 32-bit range before they are rounded.
    const double scaled = EffectValue * Kind.Numerator / Kind.Denominator;
    return ClampToKind(Kind, Round(std::clamp(scaled, -1e9, 1e9)));
}

double EffectStoredValue(const TEffectValueKind& Kind, int DialogValue)
{
    // The inverse of EffectDialogValue: with Numerator 100 and Denominator 1, 25 gives 0.25. The
    // conversion to double comes first so that the fraction survives. A value finer than one
    // dialog step is not restored: 0.256 shows as 26 and is stored as 0.26 on OK, even if the user
    // changed nothing.
    return double(DialogValue) * Kind.Denominator / Kind.Numerator;
}

double DefaultEffectValue(TEffect Effect)
{
    const TEffectValueKind* kind = FindEffectValueKind(Effect);
    // Default is kept in dialog units and must be converted like an accepted value; kinds without
    // a value start at 0.
    return kind ? EffectStoredValue(*kind, kind->Default) : 0;
}

// ---- AskEffectProps ----------------------------------------------------------------------------------

QScreen* MonitorUnderMouse()
{
    // Screens and the cursor position need a QGuiApplication; a console program or one without an
    // application object gets no screen.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    // There is no screen under the pointer when it lies outside them all, and the primary screen
    // is taken then.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

// The kinds table names the ask routine of each kind. The routine fills a copy or an edit record
// from the step, passes it to EffectEditors() and writes back after eaOK; a new step may also
// start from remembered settings. The screen is determined once, before loading, so the dialog
// opens where the mouse was when the user asked.
bool TEffectObject::AskEffectProps(TImageItem* Item, bool New)
{
    const TAskContext context{Item, New, MonitorUnderMouse(), Effect()};
    // Lives until the function returns, so the pixels are there while the ask routine runs and are
    // unloaded only after it, also when it throws.
    const TPreload preload(*this, Item);
    const TEffectKind* kind = FindEffectKind(Effect());
    // Unknown kinds and kinds without an ask routine give false.
    return kind && kind->Ask && kind->Ask(*this, context);
}

bool AskEffectValue(TEffectObject& Effect, const TAskContext& Context, const TEffectValueKind& Kind,
                    TAutoLevelColorValues& Levels, int& Value)
{
    // The setting names are built from this translated name, so values remembered under one
    // interface language are not found under another.
    const QString name = Effect.EffectName();
    // Remembered values are for new steps only; a step being edited shows its own.
    const bool remember = Context.New && ReadBool(EffectsSection, QStringLiteral("Stor") + name, Kind.RememberByDefault);
    int start = Value;
    // The stored number may be missing or lie outside the kind's range, so it falls back to the
    // caller's start value and is clamped.
    if (remember) start = ClampToKind(Kind, ReadStoredNumber(EffectsSection, name).value_or(start));

    TEffectValueEdit edit;
    edit.Effect = Effect.Effect();
    edit.Caption = name;
    edit.MinValue = Kind.MinValue;
    edit.MaxValue = Kind.MaxValue;
    // Sign is applied here and once more to the accepted value, which cancels out as long as it is
    // 1 or -1: with -1, a start of 30 is shown as -30 and comes back as 30. The range and the
    // channel levels are passed without it.
    edit.Value = start * edit.Sign;
    edit.Levels = {edit.Value, edit.Value, edit.Value};
    // A new step without remembered values skips this block: its three levels equal the main
    // value, and the kind's default levels serve only as a fallback for remembered levels that are
    // missing.
    if (remember || !Context.New) {
        edit.SetChecked = true;
        for (int c = 0; c < 3; ++c) {
            const TAutoLevelColorValue* entry = Levels.FindColor(Channels[c]);
            const int level = entry ? entry->FLevel : start;
            if (remember) {
                edit.Checked[c] = ReadBool(EffectsSection, name + QLatin1String(CheckSuffix[c]), true);
                edit.Levels[c] = ReadStoredNumber(EffectsSection, name + QLatin1String(LevelSuffix[c])).value_or(level);
            } else {
                // A missing entry is how an unticked channel is stored, see the rebuilding of
                // Levels below.
                edit.Checked[c] = entry != nullptr;
                edit.Levels[c] = level;
            }
            // Stored settings and the step's own levels can both lie outside the kind's range.
            edit.Levels[c] = ClampToKind(Kind, edit.Levels[c]);
        }
    }
    edit.Remember = remember;
    edit.ChannelsVisible = Kind.Channels;
    edit.CorrectionColor = Effect.Color;
    if (EffectEditors().EditEffectValue(edit, Context.Place()) != eaOK) return false;

    const int accepted = edit.Sign * edit.Value;
    // Values are written only when the user wants them remembered. The switch itself is written
    // below in either case, so unticking it lasts; old values then stay in the store but are not
    // read.
    if (edit.Remember) {
        WriteSetting(EffectsSection, name, accepted);
        for (int c = 0; c < 3; ++c) {
            WriteSetting(EffectsSection, name + QLatin1String(CheckSuffix[c]), edit.Checked[c]);
            WriteSetting(EffectsSection, name + QLatin1String(LevelSuffix[c]), edit.Levels[c]);
        }
    }
    WriteSetting(EffectsSection, QStringLiteral("Stor") + name, edit.Remember);
    Effect.Color = edit.CorrectionColor;
    // Rebuilt from nothing, so that an unticked channel has no entry and shows as unticked when
    // the step is edited again.
    Levels.Clear();
    for (int c = 0; c < 3; ++c)
        if (edit.Checked[c]) Levels.SetLevel(Channels[c], edit.Levels[c]);
    Value = accepted;
    return true;
}

bool AskFreeRotate(TEffectObject& Effect, const TAskContext& Context)
{
    // A free rotation cannot be asked for without a picture.
    if (!Context.Record) return false;
    // A stored value that is no number would reach the editor as an angle; 0 replaces it, and the
    // second argument below then says that there is no angle yet.
    double angle = std::isfinite(Effect.EffectValue) ? Effect.EffectValue : 0;
    if (EffectEditors().EditFreeRotate(angle, angle != 0, Context.Place()) != eaOK) return false;
    Effect.EffectValue = angle;
    return true;
}

bool AskCanvasSize(TEffectObject& Effect, const TAskContext& Context)
{
    // The canvas size shares the step's resize settings but touches only Width and Height. Colour
    // and direction belong to the step itself, so an edit record is used instead of EditCopy.
    TResizeSettings* size = Effect.ResizeSettings();
    TCanvasSizeEdit edit{size->Width, size->Height, Effect.Color, Effect.WindDirection};
    if (EffectEditors().EditCanvasSize(edit, Context.Place()) != eaOK) return false;
    size->Width = edit.Width;
    size->Height = edit.Height;
    Effect.Color = edit.Color;
    Effect.WindDirection = edit.WindDirection;
    return true;
}

bool AskResize(TEffectObject& Effect, const TAskContext& Context)
{
    return EditCopy(Effect.ResizeSettings(), [&](TResizeSettings& s) { return EffectEditors().EditResize(s, Context.Place()); });
}

bool AskICSSettings(TEffectObject& Effect, const TAskContext& Context)
{
    return EditCopy(Effect.ICSSettings(), [&](TICSSettings& s) { return EffectEditors().EditICSSettings(s, Context.Place()); });
}

// Both save steps edit their settings in the batch form of the dialog: the batch makes the file names, so
// there is no name to enter, and the step may write over its source.
bool AskSaveSettings(TEffectObject& Effect, const TAskContext& Context)
{
    return EditCopy(Effect.SaveSettings(), [&](TSaveSettings& s) {
        return EffectEditors().EditSaveSettings(s, true, Context.Place());
    });
}

bool AskCaptions(TEffectObject& Effect, const TAskContext& Context)
{
    // The sample stays the record's property. It is null when there is no record or no pixels,
    // which an editor has to cope with.
    TDibGraphic* sample = Context.Record && !Context.Record->Graphic()->IsEmpty() ? Context.Record->Graphic() : nullptr;
    // Only the captions of the design are copied and assigned back; its frame and watermarks stay
    // untouched.
    return EditCopy(Effect.EffectFrameDesign()->Captions(), [&](TImageCaptions& c) {
        return EffectEditors().EditCaptions(c, sample, Context.Place());
    });
}

bool AskWatermarks(TEffectObject& Effect, const TAskContext& Context)
{
    TDibGraphic* sample = Context.Record && !Context.Record->Graphic()->IsEmpty() ? Context.Record->Graphic() : nullptr;
    return EditCopy(Effect.EffectFrameDesign()->Watermarks(), [&](TImageWatermarks& w) {
        return EffectEditors().EditWatermarks(w, sample, Context.Place());
    });
}

bool AskRename(TEffectObject& Effect, const TAskContext& Context)
{
    return EditCopy(Effect.RenameSettings(), [&](TRenameSettings& s) {
        const TEditorAnswer answer = EffectEditors().EditRename(s, Context.Place());
        // A mask without a percent sign is accepted for this step, but the last remembered mask
        // stays in the settings.
        if (answer == eaOK && s.Mask.contains(QLatin1Char('%')))
            WriteSetting(QStringLiteral("Rename"), QStringLiteral("Mask"), s.Mask);
        return answer;
    });
}

namespace {
// The record's file date and time and its photo date. The whole-day part is the truncated value, the time of
// day its fraction, counted away from zero before 1899-12-30 as the date itself counts.
void PresetRedate(TRedateSettings& Settings, TImageItem& Record)
{
    Settings.FileDate = std::trunc(Record.FileStamp);
    // A stamp of 45000.75 gives the date 45000 and the time 0.75; -1.25 gives the date -1 and the
    // time 0.25, not -0.25.
    Settings.FileTime = std::fabs(Record.FileStamp - Settings.FileDate);
    Settings.ExifDateTime = Record.GetPhotoDate();
}

// A new step offers no date of 1899-12-30: a date the sample cannot give (no sample, a photo without a date,
// a step reset to nothing) is the settings' own, the clock's.
void FillUnsetDates(TRedateSettings& Settings)
{
    TOwnedPtr<TRedateSettings> fresh(NewObject<TRedateSettings>());
    if (Settings.FileDate == 0) {
        Settings.FileDate = fresh->FileDate;
        // The time is filled only together with a missing date, since 0 is midnight and valid
        // beside a real date. A time of 0.5 without a date gets today's date and stays 0.5.
        if (Settings.FileTime == 0) Settings.FileTime = fresh->FileTime;
    }
    if (Settings.ExifDateTime == 0) Settings.ExifDateTime = fresh->ExifDateTime;
}
}  // namespace

bool AskRedate(TEffectObject& Effect, const TAskContext& Context)
{
    // A new step starts from the sample's dates, and keeps them also when cancelled; a step being edited
    // shows its own dates and stays exactly as it was when cancelled.
    TOwnedPtr<TRedateSettings> copy(NewObject<TRedateSettings>());
    copy->Assign(Effect.RedateSettings());
    const bool preset = Context.New && Context.Record;
    if (preset) PresetRedate(*copy, *Context.Record);
    if (Context.New) FillUnsetDates(*copy);
    const TEditorAnswer answer = EffectEditors().EditRedate(*copy, Context.Place());
    if (answer == eaOK) {
        Effect.RedateSettings()->Assign(copy.get());
        return true;
    }
    // The dialog's changes in the copy are dropped and the starting dates are worked out again on
    // the step itself. A missing editor does not count as Cancel and changes nothing.
    if (answer == eaCancel && Context.New) {
        if (preset) PresetRedate(*Effect.RedateSettings(), *Context.Record);
        FillUnsetDates(*Effect.RedateSettings());
    }
    return false;
}

bool AskReload(TEffectObject& Effect, const TAskContext& Context)
{
    TSaveSettings* save = Effect.SaveSettings();
    // The step has no switch for loading from a file: a file name that is not empty is the switch.
    TReloadEdit edit{Effect.EffectBoolValue, !save->FileName().isEmpty(), save->FileName()};
    if (EffectEditors().EditReload(edit, Context.Place()) != eaOK) return false;
    Effect.EffectBoolValue = edit.FastRaw;
    // Unticking clears the name, so the switch is off when the step is edited again.
    save->StoreFileName(edit.LoadFromFile ? edit.FileName : QString());
    return true;
}

bool AskXMPFile(TEffectObject& Effect, const TAskContext& Context)
{
    TOwnedPtr<TOpenDialog> dialog(NewObject<TOpenDialog>(nullptr));
    dialog->Filter = TranslateText(QStringLiteral("XMP Files|*.xmp|All Files|*.*"));
    dialog->DefaultExt = QStringLiteral("xmp");
    dialog->Title = TranslateText(QStringLiteral("Open an existing XMP file"));
    const QString current = Effect.SaveSettings()->FileName();
    // A stored file that no longer exists is not offered; the dialog then opens without a preset
    // name or folder.
    if (!current.isEmpty() && QFileInfo(current).isFile()) {
        dialog->FileName = current;
        dialog->InitialDir = QFileInfo(current).absolutePath();
    }
    if (EffectEditors().OpenXMPFile(*dialog, Context.Monitor) != eaOK) return false;
    // An accepted dialog may still hold no name or the name of a missing file. The step then keeps
    // its former file.
    if (dialog->FileName.isEmpty() || !QFileInfo(dialog->FileName).isFile()) return false;
    Effect.SaveSettings()->StoreFileName(dialog->FileName);
    return true;
}

bool AskFrameDesign(TEffectObject& Effect, const TAskContext& Context)
{
    std::unique_ptr<IFrameDesignDialog> dialog = EffectEditors().CreateFrameDesignDialog();
    if (!dialog) return false;
    const TEffectEditFiles files = EffectEditFiles();
    const QString framer = QStringLiteral("Framer");
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>(nullptr));
    QString damage;  // why an existing library could not be read
    {
        const THourglassScope hourglass;
        // The installed library is copied into place, so that the installation keeps its own.
        InstallFrameLibrary(files.FrameLibrary, files.InstalledFrameLibrary);
        try {
            model->Load(files.FrameLibrary, true);
        } catch (const Exception& e) {
            // Throws away what a failed load may have left in the model. The dialog still opens,
            // and the text in damage later prevents saving over the unreadable file.
            model->Reset();
            damage = e.Message();
        }
        dialog->SetFrameModel(model.get());
        dialog->SetTexturesFolder(files.TexturesFolder);
        dialog->SetMasksFolder(files.MasksFolder);
        dialog->SetShowExample(ReadBool(framer, QStringLiteral("ViewExample"), true));
        dialog->RefreshDesigns();
        if (Context.New) {
            const QString last = ReadText(framer, QStringLiteral("LastFrame"));
            if (!last.isEmpty()) dialog->SelectDesign(last);
        } else if (!dialog->SelectDesign(Effect.EffectFrameDesign()->GUID())) {
            // The copy in the library takes the category; the effect's own design stays as it is.
            TFrameDesign* copy = model->FrameDesigns()->Add();
            copy->Assign(Effect.EffectFrameDesign());
            copy->Category = dialog->DefaultCategory();
            // Listed first, so that the dialog selects it and shows it in the designer.
            dialog->RefreshDesigns();
            dialog->SelectDesign(copy->GUID());
        }
        if (Context.Record) dialog->SetExampleImage(Context.Record->Graphic());
    }
    // Shown after the block above has ended, so the hourglass is gone while the message waits for
    // an answer.
    if (!damage.isEmpty())
        ShowError(TranslateText(QStringLiteral("The frame library \"%1\" could not be read and will not be saved: %2"))
                      .arg(QDir::toNativeSeparators(files.FrameLibrary), damage),
                  mtError);
    if (dialog->Execute(Context.Monitor) != eaOK) return false;
    TFrameDesign* selected = dialog->GetSelectedDesign();
    if (!selected) {
        ShowError(TranslateText(QStringLiteral("No frame selected.")), mtInformation);
        return false;
    }
    {
        const THourglassScope hourglass;
        Effect.EffectFrameDesign()->Assign(selected);
    }
    // Only a new step writes the library and the remembered choice. While an existing step is
    // edited, its design may have been added to the model just to be shown, and that copy is not
    // saved.
    if (Context.New) {
        if (model->Modified() && damage.isEmpty()) {
            // The step already has its frame at this point, so a failed save only warns and the
            // answer stays true.
            try {
                QDir().mkpath(QFileInfo(files.FrameLibrary).absolutePath());
                model->Save(files.FrameLibrary, true);
            } catch (const Exception& e) {
                ShowError(TranslateText(QStringLiteral("The frame library \"%1\" could not be saved: %2"))
                              .arg(QDir::toNativeSeparators(files.FrameLibrary), e.Message()),
                          mtWarning);
            }
        }
        WriteSetting(framer, QStringLiteral("LastFrame"), selected->GUID());
        WriteSetting(framer, QStringLiteral("ViewExample"), dialog->GetShowExample());
    }
    return true;
}

bool AskMetaProperties(TEffectObject& Effect, const TAskContext& Context)
{
    const TEffectEditFiles files = EffectEditFiles();
    // The editor works on a scratch record and a scratch XMP object; the step's own properties
    // change only after OK.
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    TXMP xmp(true);
    if (TImageDetail* properties = Effect.Properties()) {
        record->Assign(properties->ImageItem());
        if (properties->XMP()->Count() > 0) xmp.LoadFromStrings(properties->XMP()->List());
    }
    TOwnedPtr<TMetaSchemaModel> schema(NewObject<TMetaSchemaModel>(nullptr));
    // A missing profile is not damage: the schema starts from its initial state and may be saved.
    // Only a file that exists and could not be read is reported and kept from being overwritten.
    const bool damaged = !schema->LoadOrInitialize(files.DetailProfile) && QFileInfo::exists(files.DetailProfile);
    if (damaged)
        ShowError(TranslateText(QStringLiteral("The detail profile \"%1\" could not be read and will not be saved."))
                      .arg(QDir::toNativeSeparators(files.DetailProfile)),
                  mtError);
    TMetaPropertiesEdit edit{TranslateText(QStringLiteral("Batch Image Properties (IPTC/XMP)...")), record.get(), &xmp,
                             schema.get()};
    if (EffectEditors().EditMetaProperties(edit, Context.Place()) != eaOK) return false;

    if (!Effect.Properties()) {
        // Serves only as a source and is freed at the end of this block; SetProperties makes the
        // object that the step keeps.
        TOwnedPtr<TImageDetail> fresh(NewObject<TImageDetail>(nullptr));
        Effect.SetProperties(fresh.get());
    }
    Effect.Properties()->ImageItem()->Assign(record.get());
    QStringList lines;
    xmp.SaveToStrings(lines);
    Effect.Properties()->XMP()->SetList(lines);
    // An empty path means that there is no profile to save.
    if (!damaged && !files.DetailProfile.isEmpty()) {
        try {
            QDir().mkpath(QFileInfo(files.DetailProfile).absolutePath());
            schema->Save(files.DetailProfile, true);
        } catch (const Exception& e) {
            ShowError(TranslateText(QStringLiteral("The detail profile \"%1\" could not be saved: %2"))
                          .arg(QDir::toNativeSeparators(files.DetailProfile), e.Message()),
                      mtWarning);
        }
    }
    return true;
}

}  // namespace brs
