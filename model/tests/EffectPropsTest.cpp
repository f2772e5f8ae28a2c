// Asking an effect object for its parameters: which editor opens for every kind and what it gets, the copies
// taken back after OK and left after Cancel, the remembered values, the frame library, the preloaded
// pixels, the XMP file and the reload and rename settings. The editors are a recording fake.
#include "ImageModelSample.h"
#include "ModelTestSupport.h"
#include "testing/TestPrinters.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"

#include <QGuiApplication>
#include <cmath>
#include <deque>
#include <limits>

namespace brs::test {

using sample::TEffectListModel;

namespace {

// The editors as a recording fake: every call is logged with what it received; each answers the next
// queued answer (OK when none is queued) and, on OK, edits its copy in a fixed way.
class TFakeEditors : public IEffectEditors {
public:
    // One logged call. Received is the dialog's input flattened to text, so a test checks many
    // fields with one string comparison. Record and Monitor are plain pointers copied from the
    // place the dialog was given and are not owned here.
    struct TCall {
        QString Editor;
        QString Received;
        TImageItem* Record = nullptr;
        QScreen* Monitor = nullptr;
    };
    std::vector<TCall> Calls;
    // Taken from the front, one for each logged call. Answers that were not used stay queued for
    // the next dialog, which is why the tests assign the whole queue anew instead of appending to
    // it.
    std::deque<TEditorAnswer> Answers;
    // Makes Log throw after the call is recorded and OnCall has run, but before an answer is
    // taken, so a queued answer survives the exception.
    bool Raise = false;
    // What the dialogs take on OK.
    std::optional<int> TypedValue;        // the value editor's value (unset: kept)
    std::optional<bool> TypedRemember;    // the value editor's remember flag (unset: kept)
    std::function<void(TImageItem*)> OnCall;  // runs inside every dialog with the record it got
    QString RenameMask = QStringLiteral("%ImageName_x");
    // Empty stands for the "load from file" box being off; EditReload then returns a typed name
    // together with LoadFromFile false.
    QString ReloadFile = QStringLiteral("/photos/a.NEF");
    QString XMPChoice;                    // the file the open dialog chooses (empty: cancelled)
    // Applied at the end of Execute, whatever the answer, and after FrameAddsDesign, so with both
    // set the dialog ends without a selected design.
    bool FrameSelectsNone = false;
    bool FrameAddsDesign = false;
    // The model the frame dialog was last given, borrowed. Code in OnCall reads it while the
    // dialog is executing.
    TFrameDesignModel* FrameModel = nullptr;

    // The names in call order, so that one comparison covers which editors opened, how often and
    // in what sequence.
    QStringList Editors() const
    {
        QStringList names;
        for (const TCall& c : Calls) names << c.Editor;
        return names;
    }

    // The shared path of the fake's dialogs. The order is fixed: record the call, run OnCall,
    // raise, then take an answer. A dialog that raises is therefore still in Calls, and OnCall
    // sees the state the editor was opened in, before the fake edits anything.
    TEditorAnswer Log(const QString& Editor, const QString& Received, const TEditorPlace& Place)
    {
        Calls.push_back(TCall{Editor, Received, Place.Record, Place.Monitor});
        if (OnCall) OnCall(Place.Record);
        if (Raise) throw Exception(QStringLiteral("the editor failed"));
        if (Answers.empty()) return eaOK;
        const TEditorAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }

    TEditorAnswer EditEffectValue(TEffectValueEdit& E, const TEditorPlace& P) override
    {
        // Gives characters rather than numbers, so that arg() inserts a single 0 or 1 and the
        // three check marks run together as in ck101.
        auto yesNo = [](bool b) { return b ? '1' : '0'; };
        // The text the value tests match against, built before the fake changes E. The dash after
        // "ck" appears only when E.SetChecked is empty, giving ck-111 instead of ck111. The order
        // of the parts matters, because tests compare the beginning of the text or a run of
        // neighbouring parts.
        const QString received =
            QStringLiteral("%1 %2..%3 v%4 lv%5/%6/%7 ck%8%9%10%11 rem%12 ch%13 col%14 sign%15 inc%16")
                .arg(E.Caption)
                .arg(E.MinValue)
                .arg(E.MaxValue)
                .arg(E.Value)
                .arg(E.Levels[0])
                .arg(E.Levels[1])
                .arg(E.Levels[2])
                .arg(E.SetChecked ? QString() : QStringLiteral("-"))
                .arg(yesNo(E.Checked[0]))
                .arg(yesNo(E.Checked[1]))
                .arg(yesNo(E.Checked[2]))
                .arg(yesNo(E.Remember))
                .arg(yesNo(E.ChannelsVisible))
                .arg(int(E.CorrectionColor))
                .arg(E.Sign)
                .arg(E.Increment);
        const TEditorAnswer a = Log(QStringLiteral("Value"), received, P);
        if (a == eaOK) {
            if (TypedValue) E.Value = *TypedValue;
            if (TypedRemember) E.Remember = *TypedRemember;
            // Three different levels with the middle channel unchecked let a test tell the
            // channels apart: red 11 and blue 33 should arrive as checked, green 22 as unchecked.
            // They are written on each OK, even when TypedValue and TypedRemember are unset.
            E.Levels = {11, 22, 33};
            E.Checked = {true, false, true};
            E.CorrectionColor = TColor(0x123456);
        }
        return a;
    }
    // Start false means that the dialog should open at its own angle. The text is then "own" and
    // the passed angle is not logged, as it has no meaning for the dialog.
    TEditorAnswer EditFreeRotate(double& Angle, bool Start, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("Rotate"), Start ? QString::number(Angle) : QStringLiteral("own"), P);
        // Negative and fractional, so a caller that lost the sign or rounded to whole degrees
        // would be noticed.
        if (a == eaOK) Angle = -12.5;
        return a;
    }
    TEditorAnswer EditCanvasSize(TCanvasSizeEdit& E, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("CanvasSize"),
                                    QStringLiteral("%1x%2 %3 %4").arg(E.Width).arg(E.Height).arg(int(E.Color)).arg(int(E.WindDirection)), P);
        // All four fields are replaced at once. The values differ from the 640x480, clNone and
        // wdCenter that a new step hands in, so each field's way back into the step can be
        // checked.
        if (a == eaOK) E = TCanvasSizeEdit{321, 123, TColor(0x0000FF), wdN};
        return a;
    }
    TEditorAnswer EditResize(TResizeSettings& S, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("Resize"), QStringLiteral("%1x%2").arg(S.Width).arg(S.Height), P);
        // The edit has to alter the step's settings, since the test over all kinds expects the
        // text form to differ after OK. The same holds for the fixed edits of the other dialogs
        // here.
        if (a == eaOK) S.Width = 800;
        return a;
    }
    TEditorAnswer EditICSSettings(TICSSettings& S, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("ICS"), QString::number(int(S.Intent)), P);
        if (a == eaOK) S.Intent = iiSaturation;
        return a;
    }
    TEditorAnswer EditSaveSettings(TSaveSettings& S, bool ConvertOnly, const TEditorPlace& P) override
    {
        // The first word shows which form was asked for: "batch" when ConvertOnly is set, "file"
        // otherwise.
        const TEditorAnswer a = Log(QStringLiteral("SaveSettings"),
                                    QStringLiteral("%1 q%2").arg(ConvertOnly ? "batch" : "file").arg(S.JPGSaveQuality), P);
        if (a == eaOK) S.JPGSaveQuality = 55;
        return a;
    }
    TEditorAnswer EditRename(TRenameSettings& S, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("Rename"), S.Mask, P);
        if (a == eaOK) S.Mask = RenameMask;
        return a;
    }
    TEditorAnswer EditRedate(TRedateSettings& S, const TEditorPlace& P) override
    {
        // Four decimals make a time of day left in the date visible: 45000.75 split properly is
        // logged as 45000.0000, unsplit it would be 45000.7500.
        const TEditorAnswer a = Log(QStringLiteral("Redate"), QString::number(S.FileDate, 'f', 4), P);
        // Only the switch is changed and the dates are left alone, so a test can follow the step's
        // own dates through an OK.
        if (a == eaOK) S.ChangeFileDate = false;
        return a;
    }
    TEditorAnswer EditReload(TReloadEdit& E, const TEditorPlace& P) override
    {
        // The two switches print as 0 or 1. With no file name the text ends in a blank, as in "0 0
        // ".
        const TEditorAnswer a = Log(QStringLiteral("Reload"),
                                    QStringLiteral("%1 %2 %3").arg(E.FastRaw).arg(E.LoadFromFile).arg(E.FileName), P);
        // With ReloadFile empty the result is contradictory on purpose: LoadFromFile is false but
        // the name is "typed". The caller has to drop the name in that case.
        if (a == eaOK) E = TReloadEdit{true, !ReloadFile.isEmpty(), ReloadFile.isEmpty() ? QStringLiteral("typed") : ReloadFile};
        return a;
    }
    TEditorAnswer EditCaptions(TImageCaptions& C, TDibGraphic* Sample, const TEditorPlace& P) override
    {
        // Only the presence of the sample picture is logged, next to the number of captions before
        // the edit. On OK one caption is added, so a count of 0 here becomes 1 in the step.
        const TEditorAnswer a = Log(QStringLiteral("Captions"), QStringLiteral("%1 %2").arg(C.Count()).arg(Sample ? "sample" : "none"), P);
        if (a == eaOK) C.Add();
        return a;
    }
    TEditorAnswer EditWatermarks(TImageWatermarks& W, TDibGraphic* Sample, const TEditorPlace& P) override
    {
        const TEditorAnswer a = Log(QStringLiteral("Watermarks"), QStringLiteral("%1 %2").arg(W.Count()).arg(Sample ? "sample" : "none"), P);
        if (a == eaOK) W.Add();
        return a;
    }
    TEditorAnswer EditMetaProperties(TMetaPropertiesEdit& E, const TEditorPlace& P) override
    {
        // E.Record is the record being edited and is separate from P.Record, the sample the dialog
        // belongs to. The last part is 1 when the schema arrived with at least one group.
        const TEditorAnswer a = Log(QStringLiteral("Properties"),
                                    QStringLiteral("%1 [%2] %3").arg(E.Caption, E.Record->Remark).arg(E.Schema->Groups()->Count() > 0), P);
        if (a == eaOK) E.Record->Remark = QStringLiteral("edited remark");
        return a;
    }
    TEditorAnswer OpenXMPFile(TOpenDialog& D, QScreen* Monitor) override
    {
        // Logged before D.FileName is overwritten, so the last part is the name the dialog was to
        // start at. The place has no record, because this dialog is not given one.
        const TEditorAnswer a = Log(QStringLiteral("OpenXMP"), QStringLiteral("%1|%2|%3|%4").arg(D.Title, D.Filter, D.DefaultExt, D.FileName),
                                    TEditorPlace{nullptr, Monitor});
        // An empty XMPChoice counts as a cancelled dialog even if the queued answer was OK; that
        // answer has been used up by then.
        if (a != eaOK || XMPChoice.isEmpty()) return eaCancel;
        D.FileName = XMPChoice;
        return eaOK;
    }
    // Defined further down, because make_unique needs the complete TFakeFrameDialog, which in turn
    // uses this class.
    std::unique_ptr<IFrameDesignDialog> CreateFrameDesignDialog() override;
};

// The frame library dialog as a fake: its steps go into the Received text of its one call.
class TFakeFrameDialog : public IFrameDesignDialog {
public:
    // Keeps a reference to the editors, so the fake must outlive each dialog it creates.
    explicit TFakeFrameDialog(TFakeEditors& Editors) : F(Editors) {}
    // Has to come before SelectDesign and before an Execute that adds a design, as both reach the
    // model through F.FrameModel. The number of designs logged here tells whether the library had
    // been loaded by then.
    void SetFrameModel(TFrameDesignModel* Model) override
    {
        F.FrameModel = Model;
        Steps << QStringLiteral("designs %1").arg(Model->FrameDesigns()->Count());
    }
    // Only the last part of the path is kept, so the expected text does not depend on where the
    // scratch folder lies.
    void SetTexturesFolder(const QString& Folder) override { Steps << QFileInfo(Folder).fileName(); }
    void SetMasksFolder(const QString& Folder) override { Steps << QFileInfo(Folder).fileName(); }
    void SetShowExample(bool Value) override { Steps << QStringLiteral("example %1").arg(Value); }
    void RefreshDesigns() override { Steps << QStringLiteral("refresh"); }
    // Searches by GUID and takes the first match. When nothing matches, the earlier selection
    // stays and "not found" is logged, after which the caller is expected to add a copy and select
    // again.
    bool SelectDesign(const QString& GUID) override
    {
        TFrameDesigns* designs = F.FrameModel->FrameDesigns();
        for (int i = 0; i < designs->Count(); ++i)
            if (designs->Items(i)->GUID() == GUID) {
                FSelected = designs->Items(i);
                Steps << QStringLiteral("select %1").arg(FSelected->FrameName);
                return true;
            }
        Steps << QStringLiteral("not found");
        return false;
    }
    // Differs from the "Mine" used in the frame test, so a copy that was moved to the dialog's
    // category can be recognised.
    QString DefaultCategory() const override { return QStringLiteral("Fancy"); }
    void SetExampleImage(TDibGraphic* Picture) override { Steps << (Picture ? QStringLiteral("picture") : QStringLiteral("no picture")); }
    TEditorAnswer Execute(QScreen* Monitor) override
    {
        // The steps are joined at this point, so what is called on the dialog after Execute does
        // not show up in the log.
        const TEditorAnswer a = F.Log(QStringLiteral("Frame"), Steps.join(QLatin1String(", ")), TEditorPlace{nullptr, Monitor});
        // Plays a user who creates a design and leaves it selected. Setting the modified flag
        // matters: the tests expect the library file to be written after such an addition, but not
        // when only the caller put a copy into the model.
        if (a == eaOK && F.FrameAddsDesign) {
            FSelected = F.FrameModel->FrameDesigns()->Add();
            FSelected->FrameName = QStringLiteral("Added");
            F.FrameModel->SetModified(true);
        }
        if (F.FrameSelectsNone) FSelected = nullptr;
        return a;
    }
    TFrameDesign* GetSelectedDesign() const override { return FSelected; }
    // Answers false although a fresh dialog is first told to show the example. After an OK the
    // stored ViewExample is therefore 0, and the next dialog receives "example 0" instead of
    // "example 1".
    bool GetShowExample() const override { return false; }

    QStringList Steps;

private:
    TFakeEditors& F;
    // Points into the model's list of designs and is not owned by the dialog.
    TFrameDesign* FSelected = nullptr;
};

// A new dialog for each call, so steps and selection of an earlier one never leak into the next.
std::unique_ptr<IFrameDesignDialog> TFakeEditors::CreateFrameDesignDialog() { return std::make_unique<TFakeFrameDialog>(*this); }

// A record that counts its loads (with their quick-read switch) and unloads.
class TCountingItem : public TImageItem {
public:
    using TImageItem::TImageItem;
    void Load(uint8_t QuickRead, uint8_t FastLoad) override
    {
        // Noted before the base class loads, so an attempt is counted even when the file turns out
        // to be damaged.
        QuickReads.push_back(QuickRead);
        TImageItem::Load(QuickRead, FastLoad);
    }
    void Unload() override
    {
        ++Unloads;
        TImageItem::Unload();
    }
    std::vector<int> QuickReads;
    int Unloads = 0;
};

// Gives each test its own settings, XMP unit, edit files and effect list, and routes editors and
// message boxes to fakes. The tests work through one pattern: make a step, queue answers, call
// AskEffectProps, then compare the log, the step and the stored settings.
class EffectProps : public DataModelTest {
protected:
    void SetUp() override
    {
        DataModelTest::SetUp();
        FConfig = qgetenv("XDG_CONFIG_HOME");
        // Moves the settings below the scratch folder. Without this, values remembered by one run
        // would replace the defaults that the tests expect a new step to open with.
        qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toLocal8Bit());
        InitializeXMPUnit(Scratch.filePath(QStringLiteral("xmp")), Scratch.filePath(QStringLiteral("none")));
        // These are only paths; no file is created here. Tests that need a library or a profile
        // write it themselves, and others check that none has appeared.
        Files = TEffectEditFiles{Scratch.filePath(QStringLiteral("user/Frames/frames.fmd")),
                                 Scratch.filePath(QStringLiteral("installed/Frames/frames.inst")),
                                 Scratch.filePath(QStringLiteral("user/Textures")), Scratch.filePath(QStringLiteral("user/Masks")),
                                 Scratch.filePath(QStringLiteral("user/profile.kvxmpes"))};
        SetEffectEditFiles(Files);
        List.reset(NewObject<TEffectListModel>());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the list with its steps goes first, while the
        // edit files and the XMP unit are still set.
        List.reset();
        SetEffectEditFiles(std::nullopt);
        FinalizeXMPUnit();
        // If the variable was not set before, FConfig is empty and the variable stays defined with
        // an empty value, which the XDG standard treats like an unset one.
        qputenv("XDG_CONFIG_HOME", FConfig);
        DataModelTest::TearDown();
    }

    // A step of the kind in the list, so that its text form can be written.
    TEffectObject* NewStep(TEffect Kind)
    {
        // The step lives in the list's collection. Clearing the collection ends the use of earlier
        // step pointers, so tests call NewStep again after Clear.
        TEffectObject* e = List->Effects()->Add();
        e->SetEffect(Kind);
        return e;
    }
    // The text form of the list (every step with its settings objects).
    QString Text() { return ObjectBinaryToText(WriteComponentToBytes(*List)); }

    // A record of a small JPEG file; loaded when asked.
    template <class T = TImageItem>
    TOwnedPtr<T> Record(bool Loaded, const QByteArray& Bytes = sample::SampleJpeg(16, 12))
    {
        TOwnedPtr<T> r(NewObject<T>(nullptr));
        // Each call writes the same photo.jpg. A record that was left unloaded would read the
        // bytes of the latest call, so records with different content must not be kept waiting
        // side by side.
        r->FileName = Put(Scratch.filePath(QStringLiteral("photo.jpg")), Bytes);
        // The qualified name bypasses the override in TCountingItem, so loading done by the
        // fixture is not counted as loading done for a dialog.
        if (Loaded) r->TImageItem::Load(0, 0);
        return r;
    }

    static QString Setting(const QString& Section, const QString& Name)
    {
        return ReadFromRegistry(Section, Name, QStringLiteral("<none>")).ToString();
    }

    // The fakes are declared before the scopes that install them. Members are destroyed in reverse
    // order, so each scope ends while the fake it points to still exists.
    TFakeEditors Fake;
    TEffectEditorsScope Editors{&Fake};
    TScriptedMessageDialogs Messages;
    TMessageDialogsScope MessagesScope{&Messages};
    TEffectEditFiles Files;
    TOwnedPtr<TEffectListModel> List;

private:
    QByteArray FConfig;
};

}  // namespace

// Every kind: the editors it opens, with the record and the monitor, what it answers after OK and Cancel,
// and that Cancel leaves the step's text form as it was (the redate presets apart).
TEST_F(EffectProps, EveryKindOpensItsEditorAndCancelLeavesTheStep)
{
    // Editors holds the names joined by commas, as the log is joined for the comparison; an empty
    // text means that the kind opens no dialog.
    struct Row {
        TEffect Kind;
        const char* Editors;  // in call order
        bool Ok;              // the answer after OK (Cancel answers false where an editor opens)
    };
    const Row rows[] = {
        {efNone, "", false},                      {efBrightness, "Value", true},
        {efContrast, "Value", true},              {efGamma, "Value", true},
        {efLighten, "Value", true},               {efFillFlash, "Value", true},
        {efDarkenBackground, "Value", true},      {efAutoColorCorrection, "Value", true},
        {efEnrichShadow, "Value", true},          {efHighKey, "Value", true},
        {efGlamour, "Value", true},               {efEnhContrast, "", true},
        {efRotateRight, "", true},                {efRotateLeft, "", true},
        {efRotateFree, "Rotate", true},           {efFlipHorizontal, "", true},
        {efFlipVertical, "", true},               {efCrop, "", true},
        {efResize, "Resize", true},               {efSharpen, "Value", true},
        {efDynamicSharpen, "Value", true},        {efCanvasSize, "CanvasSize", true},
        {efSmooth, "Value", true},                {efGaussianBlur, "Value", true},
        {efGray, "Value", true},                  {efSephia, "Value", true},
        {efColorCorrection, "Value", true},       {efICSColors, "ICS", true},
        {efFrame, "Frame", true},                 {efCaption, "Captions", true},
        {efWatermark, "Watermarks", true},        {efRedEye, "", true},
        {efCropToRatio2_3, "", true},             {efCropToRatio3_4, "", true},
        {efCropToRatio9_16, "", true},            {efCropToRatio1_1, "", true},
        {efCropToRatio4_5, "", true},             {efCropToRatio5_7, "", true},
        {efSaturate, "Value", true},              {efAutoFix, "", true},
        {efEmboss, "", true},                     {efPolarize, "Value", true},
        {efNegative, "", true},                   {efAntiAlias, "", true},
        {efAutoLevels, "Value", true},            {efRename, "Rename", true},
        {efRedate, "Redate", true},               {efIPTC, "Properties", true},
        {efImportXMP, "OpenXMP", true},           {efRemoveExif, "", true},
        {efUpdateExifThumb, "", true},            {efConvertFile, "SaveSettings", true},
        {efSave, "Rename,SaveSettings", true},    {efLoad, "Reload", true},
        {efDenoise, "Value", true},               {efDynamicRange, "", true},
        {efAddNoise, "Value", true},              {efFilmGrain, "Value", true},
    };
    // A new kind needs a row here, and at its place in the enumeration: the loop uses the index as
    // the kind and checks it against the row.
    ASSERT_EQ(std::size(rows), size_t(EffectCount));
    // The file has to exist, because a chosen XMP file that is missing makes the answer false even
    // after OK.
    Fake.XMPChoice = Put(Scratch.filePath(QStringLiteral("chosen.xmp")), "<x/>");
    auto record = Record(true);
    QScreen* monitor = MonitorUnderMouse();
    for (int k = 0; k < EffectCount; ++k) {
        const Row& row = rows[k];
        ASSERT_EQ(row.Kind, TEffect(k));
        SCOPED_TRACE(EffectIdentifier(row.Kind).toStdString());
        for (const bool ok : {true, false}) {
            List->Effects()->Clear();
            TEffectObject* step = NewStep(row.Kind);
            // Set before the text form is taken, so that a later difference can only come from
            // AskEffectProps. The free rotation, for example, is handed 7 and returns with -12.5.
            step->EffectValue = 7;
            const QString before = Text();
            Fake.Calls.clear();
            // Two answers, because saving asks for the name and then for the save settings. Kinds
            // with one dialog leave the second unused and the next assign discards it.
            Fake.Answers.assign(2, ok ? eaOK : eaCancel);
            const bool answer = step->AskEffectProps(record.get(), false);
            // After Cancel only the first name is expected: "Rename,SaveSettings" shrinks to
            // "Rename", since the second dialog must not open once the first was cancelled.
            EXPECT_EQ(Fake.Editors().join(QLatin1Char(',')), ok ? row.Editors : QString::fromLatin1(row.Editors).section(QLatin1Char(','), 0, 0));
            for (const auto& call : Fake.Calls) {
                EXPECT_EQ(call.Monitor, monitor) << call.Editor.toStdString();
                // The fake logs these two without a record, so there is nothing to compare for
                // them.
                if (call.Editor != "Frame" && call.Editor != "OpenXMP") {
                    EXPECT_EQ(call.Record, record.get()) << call.Editor.toStdString();
                }
            }
            const bool asked = !QString::fromLatin1(row.Editors).isEmpty();
            // The conditional applies to the whole of "ok || !asked". A kind without a dialog
            // ignores the queued Cancel: efNegative gives true in both rounds and efNone gives
            // false in both, while efResize gives true and then false.
            EXPECT_EQ(answer, ok || !asked ? row.Ok : false);
            if (!ok && asked) {
                EXPECT_EQ(Text(), before);
            } else if (ok && asked && row.Kind != efFrame) {
                EXPECT_NE(Text(), before);
            }
            // Guards the one record shared by all rounds. If a dialog released pixels it had not
            // loaded itself, the later rounds would run on an empty picture.
            EXPECT_FALSE(record->Graphic()->IsEmpty());  // a loaded record stays loaded
        }
    }
}

// What the value editor gets for a new step without remembered values and for an existing one, and what
// the step stores from the dialog's maximum: the defaults, scales and ranges of every value kind.
TEST_F(EffectProps, ValueKindsOpenAtTheirDefaultsAndStoreTheScaledValue)
{
    // New and Opened are in the units of the dialog, Existing and StoredMax in those of the step.
    // The two scales differ for several kinds, so a number must not be moved from one column to
    // another.
    struct Row {
        TEffect Kind;
        const char* New;       // received by a new step
        double Existing;       // an existing step's EffectValue
        const char* Opened;    // received for it
        double StoredMax;      // EffectValue after OK at the maximum
    };
    // Examples of the scales: fill flash stores 256 x value / 100, so 128 opens at 50 and 100 is
    // stored as 256. Gamma stores tenths, so 2.5 opens at 25 and 70 is stored as 7. High key
    // stores 255 x value / 100 but ends at 80: a stored 255 would be 100 and is cut to 80, and the
    // maximum is stored as 204. Halves go to the even neighbour: 33.5 opens at 34, 32.5 at 32.
    const Row rows[] = {
        {efBrightness, "Brightness -100..100 v3 lv3/3/3 ck111 rem1 ch0", -7, "v-7 lv-7/-7/-7 ck000 rem0 ch0", 100},
        {efContrast, "Contrast -100..100 v5 lv5/5/5 ck111 rem1 ch0", 500, "v100 lv100/100/100 ck000 rem0 ch0", 100},
        {efGamma, "Gamma Correction 1..70 v12 lv12/12/12 ck111 rem1 ch0", 2.5, "v25 lv25/25/25", 7},
        {efLighten, "Lighten 0..7 v5 lv5/5/5 ck111 rem1 ch0", 2, "v2 lv2/2/2", 7},
        {efFillFlash, "Fill Flash 0..100 v100 lv100/100/100 ck111 rem1 ch0", 128, "v50 lv50/50/50", 256},
        {efDarkenBackground, "Darken Background 0..100 v100 lv100/100/100 ck111 rem1 ch0", 64, "v25", 256},
        {efAutoColorCorrection, "Auto Color Correction 0..100 v40 lv40/40/40 ck111 rem1 ch0", 256, "v100", 256},
        {efEnrichShadow, "Shadow Enriching 0..100 v3 lv3/3/3 ck111 rem1 ch0", 51, "v20", 255},
        {efHighKey, "High Key Filter 0..80 v60 lv60/60/60 ck111 rem1 ch0", 255, "v80", 204},
        {efGlamour, "Glamour Filter 1..100 v60 lv60/60/60 ck111 rem1 ch0", 0, "v1", 100},
        {efSharpen, "Sharpen 0..100 v80 lv80/80/80 ck111 rem1 ch0", 33.5, "v34", 100},
        {efDynamicSharpen, "Dynamic Sharpen 0..100 v50 lv50/50/50 ck111 rem1 ch0", 32.5, "v32", 100},
        {efSmooth, "Smooth 0..10 v3 lv3/3/3 ck111 rem1 ch0", 4, "v4", 10},
        {efGaussianBlur, "Gaussian Blur 1..100 v20 lv20/20/20 ck111 rem1 ch0", 2.5, "v25", 10},
        {efGray, "Gray Scale -5..5 v2 lv2/2/2 ck111 rem1 ch0", -9, "v-5", 5},
        {efSephia, "Sepia Duotone 0..200 v100 lv120/100/70 ck111 rem1 ch1", 90, "v90 lv90/90/90 ck000 rem0 ch1", 200},
        {efColorCorrection, "Color Correction -100..100 v0 lv0/0/0 ck111 rem1 ch1", 5, "v5 lv5/5/5 ck000 rem0 ch1", 100},
        {efSaturate, "Saturation -5..5 v1 lv1/1/1 ck111 rem1 ch0", 3, "v3", 5},
        {efPolarize, "Polarize 1..100 v25 lv25/25/25 ck111 rem1 ch0", 26, "v26", 100},
        {efAutoLevels, "Auto Levels -100..100 v0 lv0/0/0 ck-111 rem0 ch1", 4, "v4 lv4/4/4 ck000 rem0 ch1", 100},
        {efDenoise, "Noise Removal 2..20 v3 lv3/3/3 ck111 rem1 ch0", 1, "v2", 20},
        {efAddNoise, "Add Noise 0..255 v100 lv100/100/100 ck111 rem1 ch0", 300, "v255", 255},
        {efFilmGrain, "Film Grain 0..100 v30 lv30/30/30 ck111 rem1 ch0", 30, "v30", 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(EffectIdentifier(row.Kind).toStdString());
        const TEffectValueKind* kind = FindEffectValueKind(row.Kind);
        ASSERT_NE(kind, nullptr);
        TEffectObject* step = NewStep(row.Kind);
        Fake.Calls.clear();
        // Cancel keeps this first dialog from remembering anything and leaves the step free for
        // the second half of the round.
        Fake.Answers = {eaCancel};
        // The value dialogs open without a sample record as well; only the picture is missing.
        EXPECT_FALSE(step->AskEffectProps(nullptr, true));
        ASSERT_EQ(Fake.Calls.size(), 1u);
        EXPECT_TRUE(Fake.Calls[0].Received.startsWith(QString::fromLatin1(row.New) + " col536870911 sign1 inc1"))
            << Fake.Calls[0].Received.toStdString();

        // With the second argument false the step's own value is shown instead of the default or
        // the remembered one. Values outside the range are limited: contrast 500 opens at 100,
        // gray -9 at -5.
        step->EffectValue = row.Existing;
        Fake.Calls.clear();
        Fake.TypedValue = kind->MaxValue;
        Fake.TypedRemember = false;
        EXPECT_TRUE(step->AskEffectProps(nullptr, false));
        ASSERT_EQ(Fake.Calls.size(), 1u);
        // Searched anywhere in the text, because the caption and the range stand before it and
        // were checked with the new step.
        EXPECT_TRUE(Fake.Calls[0].Received.contains(QLatin1String(row.Opened))) << Fake.Calls[0].Received.toStdString();
        EXPECT_DOUBLE_EQ(step->EffectValue, row.StoredMax);
        EXPECT_EQ(step->Color, TColor(0x123456));
        // The channel kinds take the checked channels' levels; the others keep their list.
        const TAutoLevelColorValues* levels = step->AutoLevelColors();
        // The fake checked red and blue only, so two entries are expected and green has none,
        // although the dialog returned a level of 22 for it.
        if (kind->Channels) {
            ASSERT_EQ(levels->Count(), 2);
            EXPECT_EQ(levels->FindColor(alcRed)->FLevel, 11);
            EXPECT_EQ(levels->FindColor(alcGreen), nullptr);
            EXPECT_EQ(levels->FindColor(alcBlue)->FLevel, 33);
        } else {
            EXPECT_EQ(levels->Count(), 0);
        }
        // Remembered: nothing but the switch, which was off.
        EXPECT_EQ(Setting(QStringLiteral("Effects"), QStringLiteral("Stor") + EffectNames[row.Kind]), "0");
        // The table keeps its default in the dialog's units, while a step needs the stored scale:
        // the default 100 of fill flash means 256 in the step.
        EXPECT_EQ(DefaultEffectValue(row.Kind), EffectStoredValue(*kind, kind->Default));
        Fake.TypedValue.reset();
        Fake.TypedRemember.reset();
    }
}

TEST_F(EffectProps, TheEdgeCasesOfTheValueKinds)
{
    // A new brightness opens at 3; accepted at 42 with remembering on, the next new one opens at 42.
    TEffectObject* brightness = NewStep(efBrightness);
    // The parts of this test build on each other: the settings written by this first step are what
    // the second brightness opens with.
    Fake.TypedValue = 42;
    EXPECT_TRUE(brightness->AskEffectProps(nullptr, true));
    EXPECT_EQ(brightness->EffectValue, 42);
    EXPECT_TRUE(Fake.Calls[0].Received.contains(" v3 ")) << Fake.Calls[0].Received.toStdString();
    Fake.TypedValue.reset();
    EXPECT_TRUE(NewStep(efBrightness)->AskEffectProps(nullptr, true));
    // TypedValue was reset, so 42 can only come from the settings. Levels and checks are the
    // fake's fixed edit of the first OK, remembered along with the value.
    EXPECT_TRUE(Fake.Calls[1].Received.contains(" v42 lv11/22/33 ck101 rem1")) << Fake.Calls[1].Received.toStdString();
    // The suffixes _r, _g and _b hold the check marks and _rv, _gv and _bv the levels. The level
    // of green is stored even though green is unchecked, so it is still there when the channel is
    // checked again.
    const std::pair<const char*, const char*> keys[] = {{"Brightness", "42"},   {"StorBrightness", "1"},
                                                        {"Brightness_r", "1"},  {"Brightness_g", "0"},
                                                        {"Brightness_b", "1"},  {"Brightness_rv", "11"},
                                                        {"Brightness_gv", "22"}, {"Brightness_bv", "33"}};
    for (const auto& [key, value] : keys) EXPECT_EQ(Setting(QStringLiteral("Effects"), QLatin1String(key)), value) << key;

    // An existing fill flash of 128 opens at 50 and stores 256 x value / 100.
    TEffectObject* flash = NewStep(efFillFlash);
    flash->EffectValue = 128;
    Fake.TypedValue = 75;
    EXPECT_TRUE(flash->AskEffectProps(nullptr, false));
    EXPECT_TRUE(Fake.Calls.back().Received.contains(" v50 "));
    // 256 x 75 / 100 = 192.
    EXPECT_DOUBLE_EQ(flash->EffectValue, 192);

    // Gamma 1.25 opens at 12: 12.5 rounds to the even neighbour.
    TEffectObject* gamma = NewStep(efGamma);
    gamma->EffectValue = 1.25;
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(gamma->AskEffectProps(nullptr, false));
    EXPECT_TRUE(Fake.Calls.back().Received.contains(" v12 "));
    // Cancel must not write back the rounded 12, which would turn 1.25 into 1.2.
    EXPECT_EQ(gamma->EffectValue, 1.25);

    // Free rotate without a record asks nothing; the fixed turns store their angle without a dialog.
    Fake.Calls.clear();
    // Unlike the value dialogs, this one needs a picture: without a record the answer is false and
    // nothing is logged, as the empty Calls below confirms.
    EXPECT_FALSE(NewStep(efRotateFree)->AskEffectProps(nullptr, true));
    TEffectObject* right = NewStep(efRotateRight);
    TEffectObject* left = NewStep(efRotateLeft);
    EXPECT_TRUE(right->AskEffectProps(nullptr, true));
    EXPECT_TRUE(left->AskEffectProps(nullptr, true));
    EXPECT_EQ(right->EffectValue, 90);
    EXPECT_EQ(left->EffectValue, -90);
    EXPECT_FALSE(NewStep(efNone)->AskEffectProps(nullptr, true));
    EXPECT_TRUE(NewStep(efNegative)->AskEffectProps(nullptr, true));
    EXPECT_TRUE(Fake.Calls.empty());

    // A free rotation starts at the step's angle, or at the dialog's own when that is 0.
    auto record = Record(true);
    TEffectObject* rotate = NewStep(efRotateFree);
    EXPECT_TRUE(rotate->AskEffectProps(record.get(), true));
    EXPECT_EQ(rotate->EffectValue, -12.5);
    // Asked as a new step again, yet the angle from the first OK is used, because what counts is
    // whether the step's angle is 0.
    EXPECT_TRUE(rotate->AskEffectProps(record.get(), true));
    EXPECT_EQ(Fake.Editors(), QStringList({"Rotate", "Rotate"}));
    EXPECT_EQ(Fake.Calls[0].Received, "own");
    EXPECT_EQ(Fake.Calls[1].Received, "-12.5");
}

TEST_F(EffectProps, SaveCancelledInTheSaveSettingsKeepsTheRenameSettings)
{
    TEffectObject* save = NewStep(efSave);
    // The first answer goes to the rename dialog and the second to the save settings. The result
    // is false, but the accepted mask has already been taken into the step; only the save settings
    // stay at their defaults.
    Fake.Answers = {eaOK, eaCancel};
    EXPECT_FALSE(save->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Editors(), QStringList({"Rename", "SaveSettings"}));
    EXPECT_EQ(Fake.Calls[1].Received, "batch q98");  // no file name, overwriting offered
    EXPECT_EQ(save->RenameSettings()->Mask, "%ImageName_x");
    EXPECT_EQ(save->SaveSettings()->JPGSaveQuality, 98);
    // Cancelled in the rename dialog, the save settings are not asked.
    Fake.Calls.clear();
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(NewStep(efSave)->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Editors(), QStringList({"Rename"}));
    // The conversion asks the same batch form.
    Fake.Calls.clear();
    TEffectObject* convert = NewStep(efConvertFile);
    EXPECT_TRUE(convert->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Calls[0].Received, "batch q98");
    EXPECT_EQ(convert->SaveSettings()->JPGSaveQuality, 55);
}

TEST_F(EffectProps, RememberedValuesAndDamagedStartValues)
{
    // Auto levels is not remembered by default; with its switch on it is.
    TEffectObject* levels = NewStep(efAutoLevels);
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(levels->AskEffectProps(nullptr, true));
    EXPECT_TRUE(Fake.Calls.back().Received.contains(" rem0 "));
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("StorAuto Levels"), true);
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("Auto Levels"), 250);  // clamped to 100
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("Auto Levels_gv"), -7);
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("Auto Levels_b"), false);
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(levels->AskEffectProps(nullptr, true));
    // The value 250 is cut to 100, the green level is the stored -7 and the blue mark is the
    // stored false. Red and blue have no stored level and stay at 0, and red and green have no
    // stored mark and stay checked.
    EXPECT_TRUE(Fake.Calls.back().Received.contains(" v100 lv0/-7/0 ck110 rem1 ")) << Fake.Calls.back().Received.toStdString();

    // A remembered value that is not a number, and a stored value that is NaN or infinite, start at the
    // default.
    WriteToRegistry(QStringLiteral("Effects"), QStringLiteral("Contrast"), QStringLiteral("abc"));
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(NewStep(efContrast)->AskEffectProps(nullptr, true));
    EXPECT_TRUE(Fake.Calls.back().Received.contains(" v5 ")) << Fake.Calls.back().Received.toStdString();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        TEffectObject* gamma = NewStep(efGamma);
        // None of these can be turned into a position in the range 1..70, so the dialog has to
        // fall back to the default 12 instead of limiting them.
        gamma->EffectValue = bad;
        Fake.Answers = {eaCancel};
        EXPECT_FALSE(gamma->AskEffectProps(nullptr, false));
        EXPECT_TRUE(Fake.Calls.back().Received.contains(" v12 ")) << Fake.Calls.back().Received.toStdString();
    }

    // Names from the catalogue, one with characters the settings file treats specially, store and read back.
    UseTestLanguage();
    // Must follow the change of language, since this call fills EffectNames from the catalogue.
    // The settings keys are built from those names, so they change with them.
    InitEffectNames();
    const QString gammaName = EffectNames[efGamma];
    // Secures the premise: without these characters in the name, the round trip below would prove
    // nothing about special keys.
    ASSERT_TRUE(gammaName.contains(QLatin1Char('/')) && gammaName.contains(QLatin1Char('['))) << gammaName.toStdString();
    for (const TEffect kind : {efGamma, efBrightness}) {
        TEffectObject* step = NewStep(kind);
        // 7 lies within both ranges, 1..70 and -100..100, so it is not limited for either kind.
        Fake.TypedValue = 7;
        EXPECT_TRUE(step->AskEffectProps(nullptr, true));
        Fake.TypedValue.reset();
        EXPECT_EQ(Setting(QStringLiteral("Effects"), EffectNames[kind]), "7");
        EXPECT_EQ(Setting(QStringLiteral("Effects"), EffectNames[kind] + "_gv"), "22");
        Fake.Answers = {eaCancel};
        // A fresh step with TypedValue reset, so what the dialog receives was read back from the
        // settings under the translated name.
        EXPECT_FALSE(NewStep(kind)->AskEffectProps(nullptr, true));
        EXPECT_TRUE(Fake.Calls.back().Received.startsWith(EffectNames[kind] + " ")) << Fake.Calls.back().Received.toStdString();
        EXPECT_TRUE(Fake.Calls.back().Received.contains(" v7 lv11/22/33 ck101 rem1")) << Fake.Calls.back().Received.toStdString();
    }
    EXPECT_EQ(EffectNames[efBrightness], "BRIGHTNESS");
}

TEST_F(EffectProps, EditorsNotInstalledAnswerFalseAndChangeNothing)
{
    // Takes the place of the fixture's fake for the rest of this test, so Fake receives no calls.
    TEffectEditorsScope none(nullptr);
    for (const TEffect kind : {efBrightness, efResize, efCaption, efWatermark, efRename, efRedate, efFrame, efIPTC, efLoad,
                               efSave, efConvertFile, efICSColors, efCanvasSize}) {
        SCOPED_TRACE(EffectIdentifier(kind).toStdString());
        List->Effects()->Clear();
        TEffectObject* step = NewStep(kind);
        auto record = Record(true);
        record->FileStamp = 45000.25;
        const QString before = Text();
        // Brightness is asked as an existing step and the other kinds as new ones. For redate this
        // matters: a cancelled dialog leaves the sample's dates in a new step, but without an
        // editor not even those may be filled in.
        EXPECT_FALSE(step->AskEffectProps(record.get(), kind != efBrightness));
        EXPECT_EQ(Text(), before);
    }
    EXPECT_TRUE(Messages.Requests.empty());
    // Asking for a frame without an editor must not set up the user's library as a side effect.
    EXPECT_FALSE(QFileInfo::exists(Files.FrameLibrary));
}

// A new step starts from the sample's dates and keeps them when cancelled; a step being edited shows its own
// dates, and Cancel leaves it exactly as it was (a hand-entered date is not replaced by the sample's).
TEST_F(EffectProps, RedatePresetsFillOnlyANewStep)
{
    auto record = Record(false);
    record->FileStamp = 45000.75;
    record->SetPhotoDate(44000.5);
    TEffectObject* redate = NewStep(efRedate);
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(redate->AskEffectProps(record.get(), true));
    // The stamp 45000.75 is split: the day 45000 goes to FileDate and 0.75, which is 18:00, to
    // FileTime. The photo date is not split, so ExifDateTime keeps 44000.5 whole.
    EXPECT_EQ(Fake.Calls[0].Received, "45000.0000");
    EXPECT_EQ(redate->RedateSettings()->FileDate, 45000);
    EXPECT_EQ(redate->RedateSettings()->FileTime, 0.75);
    EXPECT_EQ(redate->RedateSettings()->ExifDateTime, 44000.5);
    EXPECT_TRUE(redate->RedateSettings()->ChangeFileDate);

    TEffectObject* entered = NewStep(efRedate);
    // Day and time are negative or before 1900 on purpose and differ from the sample's, so a
    // preset written over them would be seen at once.
    entered->RedateSettings()->FileDate = -17897;
    entered->RedateSettings()->FileTime = 0.5;
    entered->RedateSettings()->ExifDateTime = -17897.5;
    const QString before = entered->RedateSettings()->AsString();
    // Cancel comes first and OK works on the same step, so damage done by the cancelled round
    // would also show in what the second dialog receives.
    for (const TEditorAnswer answer : {eaCancel, eaOK}) {
        Fake.Calls.clear();
        Fake.Answers = {answer};
        EXPECT_EQ(entered->AskEffectProps(record.get(), false), answer == eaOK);
        EXPECT_EQ(Fake.Calls[0].Received, "-17897.0000");
        EXPECT_EQ(entered->RedateSettings()->FileDate, -17897);
        EXPECT_EQ(entered->RedateSettings()->ExifDateTime, -17897.5);
        if (answer == eaCancel) EXPECT_EQ(entered->RedateSettings()->AsString(), before);
    }
    EXPECT_FALSE(entered->RedateSettings()->ChangeFileDate);  // the OK took the dialog's change
}

// A new step never offers 1899-12-30: where the sample has no photo date, or there is no sample, the date
// is today's.
TEST_F(EffectProps, ANewRedateStepWithoutSampleDatesStartsToday)
{
    auto undated = Record(false);
    undated->FileStamp = 45000.75;
    undated->SetPhotoDate(0);
    // The cast gives both list elements the type TImageItem*; a bare nullptr would keep the
    // compiler from deducing the type of the list.
    for (TImageItem* sample : {undated.get(), static_cast<TImageItem*>(nullptr)}) {
        SCOPED_TRACE(sample ? "a photo without a date" : "no sample");
        Fake.Calls.clear();
        Fake.Answers = {eaCancel};
        TEffectObject* redate = NewStep(efRedate);
        ResetEffect(redate);
        EXPECT_FALSE(redate->AskEffectProps(sample, true));
        const TDateTime now = ModelNow();
        // The clock is read again after the call, so the two times differ slightly; the tolerance
        // is one hour, 1/24 of a day.
        EXPECT_NEAR(redate->RedateSettings()->ExifDateTime, now, 1.0 / 24);
        // Only the photo date is missing from the sample. Its file stamp 45000.75 still gives the
        // day 45000, and today's whole day is used only when there is no sample.
        EXPECT_EQ(redate->RedateSettings()->FileDate, sample ? 45000 : std::trunc(now));
        ASSERT_EQ(Fake.Calls.size(), 1u);
        EXPECT_NE(Fake.Calls[0].Received, "0.0000");
    }
}

// A sample stamped before 1899-12-30 presets its day and its time of day, the time counted away from zero.
TEST_F(EffectProps, RedatePresetsOfASampleBefore1900)
{
    auto record = Record(false);
    record->FileStamp = -17897.25;  // 1850-12-30 06:00
    Fake.Answers = {eaCancel};
    TEffectObject* redate = NewStep(efRedate);
    EXPECT_FALSE(redate->AskEffectProps(record.get(), true));
    // The day is cut towards zero. Rounding down would give -17898 and a time of 0.75, which is
    // 18:00 instead of 06:00.
    EXPECT_EQ(redate->RedateSettings()->FileDate, -17897);
    EXPECT_EQ(redate->RedateSettings()->FileTime, 0.25);
}

TEST_F(EffectProps, FrameDesignsComeFromTheUserLibrary)
{
    // The installed library, one design.
    TOwnedPtr<TFrameDesignModel> installed(NewObject<TFrameDesignModel>());
    TFrameDesign* shipped = installed->FrameDesigns()->Add();
    shipped->FrameName = QStringLiteral("Shipped");
    // The folder has to exist before the library is saved into it, as SetUp only names the paths.
    QDir().mkpath(QFileInfo(Files.InstalledFrameLibrary).absolutePath());
    installed->Save(Files.InstalledFrameLibrary, true);
    // Kept to show later that the user's additions went to the copy and the installed file was not
    // touched.
    const QByteArray installedBytes = Content(Files.InstalledFrameLibrary);

    // A new step on a fresh user folder: the installed library is copied into place and the last frame
    // selected; a design added in the dialog is saved to the user's library.
    WriteToRegistry(QStringLiteral("Framer"), QStringLiteral("LastFrame"), shipped->GUID());
    auto record = Record(true);
    TEffectObject* frame = NewStep(efFrame);
    Fake.FrameAddsDesign = true;
    EXPECT_TRUE(frame->AskEffectProps(record.get(), true));
    Fake.FrameAddsDesign = false;
    // "designs 1" shows that the shipped library was in the model before the dialog got it.
    // "example 1" is the default, as ViewExample has not been stored yet, and "picture" comes from
    // the loaded record.
    EXPECT_EQ(Fake.Calls[0].Received, "designs 1, Textures, Masks, example 1, refresh, select Shipped, picture");
    EXPECT_EQ(Content(Files.InstalledFrameLibrary), installedBytes);
    EXPECT_EQ(frame->EffectFrameDesign()->FrameName, "Added");
    TOwnedPtr<TFrameDesignModel> user(NewObject<TFrameDesignModel>());
    user->Load(Files.FrameLibrary, true);
    ASSERT_EQ(user->FrameDesigns()->Count(), 2);
    // The design selected on OK is remembered, here the added one, and no longer the shipped one
    // the dialog started with.
    EXPECT_EQ(Setting(QStringLiteral("Framer"), QStringLiteral("LastFrame")), frame->EffectFrameDesign()->GUID());
    EXPECT_EQ(Setting(QStringLiteral("Framer"), QStringLiteral("ViewExample")), "0");

    // An existing step whose design the library lacks: a copy takes the dialog's category; after Cancel
    // the step is as it was and neither the library nor the settings change.
    List->Effects()->Clear();
    TEffectObject* existing = NewStep(efFrame);
    existing->EffectFrameDesign()->FrameName = QStringLiteral("Own");
    existing->EffectFrameDesign()->Category = QStringLiteral("Mine");
    const QString before = Text();
    const QByteArray library = Content(Files.FrameLibrary);
    // A marker that matches no design, so any write to the setting would be noticed.
    WriteToRegistry(QStringLiteral("Framer"), QStringLiteral("LastFrame"), QStringLiteral("kept"));
    Fake.Calls.clear();
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(existing->AskEffectProps(nullptr, false));
    // The two designs are the shipped and the added one. The step's GUID is not among them, so a
    // copy is added, the dialog refreshed to show it, and the selection repeated. There is no
    // picture step, because no record was given.
    EXPECT_EQ(Fake.Calls[0].Received, "designs 2, Textures, Masks, example 0, refresh, not found, refresh, select Own")
        << Fake.Calls[0].Received.toStdString();
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Content(Files.FrameLibrary), library);
    // After OK the step takes the copy, whose category is the dialog's; the library is not saved.
    Fake.OnCall = [this](TImageItem*) {
        TFrameDesigns* d = Fake.FrameModel->FrameDesigns();
        EXPECT_EQ(d->Items(d->Count() - 1)->Category, "Fancy");
    };
    EXPECT_TRUE(existing->AskEffectProps(nullptr, false));
    Fake.OnCall = nullptr;
    EXPECT_EQ(existing->EffectFrameDesign()->FrameName, "Own");
    EXPECT_EQ(existing->EffectFrameDesign()->Category, "Fancy");
    EXPECT_EQ(Content(Files.FrameLibrary), library);
    // Accepting an existing step does not change which frame the next new step starts with.
    EXPECT_EQ(Setting(QStringLiteral("Framer"), QStringLiteral("LastFrame")), "kept");

    // OK without a design: the notice, false, the step unchanged.
    Fake.FrameSelectsNone = true;
    const QString now = Text();
    EXPECT_FALSE(existing->AskEffectProps(nullptr, false));
    Fake.FrameSelectsNone = false;
    // Exactly one request, so none of the dialogs before this one showed a message either.
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].Message, "No frame selected.");
    EXPECT_EQ(Messages.Requests[0].DlgType, mtInformation);
    EXPECT_EQ(Text(), now);
}

TEST_F(EffectProps, ADamagedFrameLibraryIsNeverSavedOver)
{
    // Begins with the signature of a binary component stream, but what follows is no model, so
    // loading has to fail.
    const QByteArray damaged = "TPF0\x0bnot a model at all";
    Put(Files.FrameLibrary, damaged);
    // An installed library is at hand, yet it must not replace the damaged one: it is copied only
    // when the user has no library file.
    Put(Files.InstalledFrameLibrary, "installed");
    TEffectObject* frame = NewStep(efFrame);
    Fake.FrameAddsDesign = true;
    EXPECT_TRUE(frame->AskEffectProps(nullptr, true));
    // The dialog still opens, on an empty model. Nothing is selected, as no last frame is stored.
    EXPECT_EQ(Fake.Calls[0].Received, "designs 0, Textures, Masks, example 1, refresh");
    // The fake added a design and marked the model as modified, which would normally lead to a
    // save. After a failed load the save has to be skipped, or the user's damaged but perhaps
    // recoverable file would be lost.
    EXPECT_EQ(Content(Files.FrameLibrary), damaged);
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].DlgType, mtError);
    EXPECT_TRUE(Messages.Requests[0].Message.contains(QLatin1String("frames.fmd"))) << Messages.Requests[0].Message.toStdString();
    EXPECT_EQ(frame->EffectFrameDesign()->FrameName, "Added");
}

TEST_F(EffectProps, AFailedLibrarySaveIsAWarningAndTheStepKeepsItsDesign)
{
    // The library's folder is a file, so nothing can be written there.
    Put(Scratch.filePath(QStringLiteral("blocked")), "file");
    Files.FrameLibrary = Scratch.filePath(QStringLiteral("blocked/frames.fmd"));
    SetEffectEditFiles(Files);
    TEffectObject* frame = NewStep(efFrame);
    Fake.FrameAddsDesign = true;
    // The answer is still true: the step has its own design and does not depend on the library
    // file.
    EXPECT_TRUE(frame->AskEffectProps(nullptr, true));
    EXPECT_EQ(frame->EffectFrameDesign()->FrameName, "Added");
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].DlgType, mtWarning);
}

TEST_F(EffectProps, ARecordWithoutPixelsIsLoadedQuickAndReleasedAgain)
{
    for (const TEditorAnswer answer : {eaOK, eaCancel}) {
        auto record = Record<TCountingItem>(false);
        bool loaded = false;
        // Checked from within the dialog, since the pixels are gone again once AskEffectProps
        // returns.
        Fake.OnCall = [&](TImageItem* r) { loaded = r && !r->Graphic()->IsEmpty() && !r->IsLoadPlaceholder(); };
        Fake.Answers = {answer};
        EXPECT_EQ(NewStep(efSharpen)->AskEffectProps(record.get(), true), answer == eaOK);
        EXPECT_TRUE(loaded);
        // Exactly one load, with the quick-read switch set to 1.
        EXPECT_EQ(record->QuickReads, std::vector<int>{1});
        EXPECT_EQ(record->Unloads, 1);
        EXPECT_TRUE(record->Graphic()->IsEmpty());
        // The function refers to the local variable "loaded", so it must be removed before this
        // round of the loop ends.
        Fake.OnCall = nullptr;
    }
    // An editor that raises: the exception passes on after the pixels are released; the step is as before.
    auto record = Record<TCountingItem>(false);
    TEffectObject* step = NewStep(efSharpen);
    const QString before = Text();
    Fake.Raise = true;
    EXPECT_THROW(step->AskEffectProps(record.get(), false), Exception);
    Fake.Raise = false;
    // The release has to happen on the way out of the exception too, otherwise each failing editor
    // would leave a picture in memory.
    EXPECT_EQ(record->Unloads, 1);
    EXPECT_TRUE(record->Graphic()->IsEmpty());
    EXPECT_EQ(Text(), before);
    // A damaged file gives the placeholder and the dialog still opens; a kind that needs no pixels and a
    // loaded record load nothing.
    auto damaged = Record<TCountingItem>(false, "not a JPEG");
    bool placeholder = false;
    Fake.OnCall = [&](TImageItem* r) { placeholder = r->IsLoadPlaceholder(); };
    EXPECT_TRUE(NewStep(efSharpen)->AskEffectProps(damaged.get(), true));
    EXPECT_TRUE(placeholder);
    // The placeholder is released like real pixels.
    EXPECT_EQ(damaged->Unloads, 1);
    Fake.OnCall = nullptr;
    // Writes a valid photo.jpg over the damaged one; the test then shows that renaming does not
    // read it at all.
    auto fileOnly = Record<TCountingItem>(false);
    EXPECT_TRUE(NewStep(efRename)->AskEffectProps(fileOnly.get(), true));
    EXPECT_TRUE(fileOnly->QuickReads.empty());
    EXPECT_EQ(fileOnly->Unloads, 0);
}

TEST_F(EffectProps, TheXMPFileIsOneThatExists)
{
    const QString existing = Put(Scratch.filePath(QStringLiteral("a.xmp")), "<x/>");
    TEffectObject* import = NewStep(efImportXMP);
    // A file that does not exist is not taken; the name stays as chosen, its extension too.
    Fake.XMPChoice = Scratch.filePath(QStringLiteral("missing.xmp"));
    // The fake answered OK with this name, so the refusal comes from the step's own check that the
    // file exists.
    EXPECT_FALSE(import->AskEffectProps(nullptr, true));
    // Title, filter, extension and start name, joined by bars. The filter contains bars itself,
    // and the empty last part means that the step has no file yet.
    EXPECT_EQ(Fake.Calls[0].Received, "Open an existing XMP file|XMP Files|*.xmp|All Files|*.*|xmp|");
    Fake.XMPChoice = existing;
    EXPECT_TRUE(import->AskEffectProps(nullptr, true));
    EXPECT_EQ(import->SaveSettings()->FileName(), existing);
    // The next time the dialog starts at that file; cancelled, the step keeps it.
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(import->AskEffectProps(nullptr, true));
    EXPECT_TRUE(Fake.Calls[2].Received.endsWith(QLatin1Char('|') + existing));
    EXPECT_EQ(import->SaveSettings()->FileName(), existing);

    // Through the file-dialog service of the editors' base.
    TEffectEditorsScope base(nullptr);
    TScriptedFileDialogs files;
    TFileDialogsScope filesScope(&files);
    files.Choose(Scratch.filePath(QStringLiteral("b.xmp")));
    // The chosen b.xmp was never created, so the check for an existing file applies on this path
    // as well.
    EXPECT_FALSE(import->AskEffectProps(nullptr, true));
    ASSERT_EQ(files.Requests.size(), 1u);
    EXPECT_EQ(files.Requests[0].FileName, existing);
    EXPECT_EQ(files.Requests[0].Title, "Open an existing XMP file");
}

TEST_F(EffectProps, ReloadAndRenameStoreWhatTheDialogsGave)
{
    TEffectObject* load = NewStep(efLoad);
    EXPECT_TRUE(load->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Calls[0].Received, "0 0 ");
    EXPECT_TRUE(load->EffectBoolValue);
    EXPECT_EQ(load->SaveSettings()->FileName(), "/photos/a.NEF");  // kept as given, not turned into a JPEG name
    EXPECT_TRUE(load->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Calls[1].Received, "1 1 /photos/a.NEF");
    Fake.ReloadFile.clear();  // "Load from file" unchecked with a name typed
    // The dialog returns the name "typed" with LoadFromFile off. The step has to clear its name,
    // because a leftover one would be taken as the file to load from.
    EXPECT_TRUE(load->AskEffectProps(nullptr, true));
    EXPECT_TRUE(load->SaveSettings()->FileName().isEmpty());

    TEffectObject* rename = NewStep(efRename);
    Fake.RenameMask = QStringLiteral("plain");
    EXPECT_TRUE(rename->AskEffectProps(nullptr, true));
    EXPECT_EQ(rename->RenameSettings()->Mask, "plain");
    // The step accepts the plain mask, but it is not remembered for later steps, unlike the mask
    // with placeholders below.
    EXPECT_EQ(Setting(QStringLiteral("Rename"), QStringLiteral("Mask")), "<none>");
    Fake.RenameMask = QStringLiteral("%ImageName_%Counter");
    EXPECT_TRUE(rename->AskEffectProps(nullptr, true));
    EXPECT_EQ(Setting(QStringLiteral("Rename"), QStringLiteral("Mask")), "%ImageName_%Counter");
    Fake.RenameMask = QStringLiteral("%cancelled");
    Fake.Answers = {eaCancel};
    // The mask "%cancelled" never reaches the step, since the fake edits only on OK; the last
    // accepted mask stays remembered.
    EXPECT_FALSE(rename->AskEffectProps(nullptr, true));
    EXPECT_EQ(Setting(QStringLiteral("Rename"), QStringLiteral("Mask")), "%ImageName_%Counter");
}

TEST_F(EffectProps, MetaPropertiesEditAScratchRecordAndTheDetailProfile)
{
    TEffectObject* iptc = NewStep(efIPTC);
    iptc->Properties()->ImageItem()->Remark = QStringLiteral("start");
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(iptc->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Calls[0].Received, "Batch Image Properties (IPTC/XMP)... [start] 1");
    EXPECT_EQ(iptc->Properties()->ImageItem()->Remark, "start");
    // The detail profile is first written by an OK; a cancelled dialog leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(Files.DetailProfile));
    EXPECT_TRUE(iptc->AskEffectProps(nullptr, true));
    EXPECT_EQ(iptc->Properties()->ImageItem()->Remark, "edited remark");
    // Taking the edited record over also fills the step's XMP data, not only the remark.
    EXPECT_FALSE(iptc->Properties()->XMP()->List().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Files.DetailProfile));
    // A damaged profile: the error once, the file left as it was after OK.
    Put(Files.DetailProfile, "damaged");
    // The damaged profile is reported but does not stop the edit: the answer is true and the step
    // is updated, while the profile is not written.
    EXPECT_TRUE(iptc->AskEffectProps(nullptr, true));
    EXPECT_EQ(Content(Files.DetailProfile), "damaged");
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].DlgType, mtError);
    // A step without meta properties gets them on OK only.
    ResetEffect(iptc);
    // The reset removed the meta properties, which is the state the rest of this test needs. The
    // dialog must then work on a record of its own, because the step has none to copy.
    ASSERT_EQ(iptc->Properties(), nullptr);
    Fake.Answers = {eaCancel};
    EXPECT_FALSE(iptc->AskEffectProps(nullptr, true));
    EXPECT_EQ(iptc->Properties(), nullptr);
    EXPECT_TRUE(iptc->AskEffectProps(nullptr, true));
    ASSERT_NE(iptc->Properties(), nullptr);
    EXPECT_EQ(iptc->Properties()->ImageItem()->Remark, "edited remark");
}

TEST_F(EffectProps, CaptionsAndWatermarksTakeThePictureAsSample)
{
    auto loaded = Record(true);
    TEffectObject* caption = NewStep(efCaption);
    EXPECT_TRUE(caption->AskEffectProps(loaded.get(), true));
    EXPECT_EQ(caption->EffectFrameDesign()->Captions()->Count(), 1);
    TEffectObject* watermark = NewStep(efWatermark);
    auto unloaded = Record(false);
    EXPECT_TRUE(watermark->AskEffectProps(unloaded.get(), true));
    EXPECT_EQ(watermark->EffectFrameDesign()->Watermarks()->Count(), 1);
    EXPECT_EQ(Fake.Calls[0].Received, "0 sample");
    EXPECT_EQ(Fake.Calls[1].Received, "0 sample");  // loaded for the dialog
    // The pixels were loaded only for the dialog, so the record must be empty again afterwards.
    EXPECT_TRUE(unloaded->Graphic()->IsEmpty());
    // Canvas size: the resize settings' size, the colour and the anchor, back on OK.
    TEffectObject* canvas = NewStep(efCanvasSize);
    EXPECT_TRUE(canvas->AskEffectProps(nullptr, true));
    EXPECT_EQ(Fake.Calls[2].Received, QStringLiteral("640x480 %1 %2").arg(int(clNone)).arg(int(wdCenter)));
    // The canvas size has no fields of its own in the step: width and height go back into the
    // resize settings, the colour and the anchor into the step itself.
    EXPECT_EQ(canvas->ResizeSettings()->Width, 321);
    EXPECT_EQ(canvas->ResizeSettings()->Height, 123);
    EXPECT_EQ(canvas->Color, TColor(0x0000FF));
    EXPECT_EQ(canvas->WindDirection, wdN);
}

}  // namespace brs::test
