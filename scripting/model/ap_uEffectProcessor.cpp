// The script library "uEffectProcessor": the single-image effect processor (TEffectProcessor, through its
// holder) with one member per effect and command and its undo stack, the batch processor
// (TBatchEffectProcessor), the effects unit's resize settings and the undo files' extension. Every effect
// and command member takes the image record first and the operation's values after it.
#include "ap_uEffectProcessor.h"
#include "ap_uWallSched.h"

#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/gui/dialogProgress.h"
#include "model/uWallSched_Model.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <optional>
#include <unordered_map>

namespace brs::script {

BRS_PUBLISHED(TScriptEffectProcessor)

TScriptEffectProcessor::TScriptEffectProcessor(TImageModel* Model, bool UseUndo)
    : FProcessor(std::make_unique<TEffectProcessor>(Model, UseUndo)), FModel(HandleOf(Model))
{
}

TScriptEffectProcessor::~TScriptEffectProcessor()
{
    Processor();   // the processor's last steps see no model that is gone
}

TEffectProcessor& TScriptEffectProcessor::Processor()
{
    FProcessor->Model = Model();
    FProcessor->Catalog = Catalog();
    return *FProcessor;
}

TImageModel* TScriptEffectProcessor::Model() const { return static_cast<TImageModel*>(ResolveHandle(FModel)); }

void TScriptEffectProcessor::SetModel(TImageModel* Value)
{
    FModel = HandleOf(Value);
    FProcessor->Model = Value;
}

TCatalog* TScriptEffectProcessor::Catalog() const { return static_cast<TCatalog*>(ResolveHandle(FCatalog)); }

void TScriptEffectProcessor::SetCatalog(TCatalog* Value)
{
    FCatalog = HandleOf(Value);
    FProcessor->Catalog = Value;
}

namespace binding {

// A rectangle: the four fields of a rectangle record; a result is a new record.
template <>
struct Conv<TGeometryRect> {
    static TGeometryRect From(const Variant& v, int index)
    {
        const TRectWrapper& r = RecordArg<TRectWrapper>(v, index);
        return {r.Left, r.Top, r.Right, r.Bottom};
    }
    static Variant To(const TGeometryRect& r)
    {
        auto* rect = new TRectWrapper;
        rect->Left = r.Left;
        rect->Top = r.Top;
        rect->Right = r.Right;
        rect->Bottom = r.Bottom;
        return Variant(static_cast<TPersistent*>(rect));
    }
};

}  // namespace binding

namespace {

using namespace wallsched;

// ---- TEffectProcessor ----------------------------------------------------------------------------------

TatRoutine& DefineOp(TatScriptClass& cls, const char* name, int argCount, const QString& resultKind, uint64_t mask,
                     std::initializer_list<int> byRef, TatNativeProc proc)
{
    binding::CheckByRef(QString::fromLatin1(name), binding::MaskOfIndexes(byRef), mask);
    TatRoutine& r = cls.DefineMethod(QString::fromLatin1(name), argCount, resultKind != QLatin1String("none"), std::move(proc));
    r.ByRefMask = mask;
    r.ResultKind = resultKind;
    return r;
}

TEffectProcessor& ProcessorOf(TatCall& call) { return binding::Self<TScriptEffectProcessor>(call).Processor(); }

// A member that calls the processor's operation of the same name with the script's arguments.
template <class R, class... A>
void Op(TatScriptClass& cls, const char* name, R (TEffectProcessor::*op)(A...), std::initializer_list<int> byRef = {})
{
    DefineOp(cls, name, int(sizeof...(A)), binding::KindOf<R>(), binding::ByRefMaskOf<A...>(), byRef, [op](TatCall& call) {
        TEffectProcessor& p = ProcessorOf(call);
        binding::Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return (p.*op)(a...); }, std::index_sequence_for<A...>{});
    });
}

// A member whose C++ form differs from the script's: a function of the processor.
template <class R, class... A>
void Op(TatScriptClass& cls, const char* name, R (*fn)(TEffectProcessor&, A...), std::initializer_list<int> byRef = {})
{
    DefineOp(cls, name, int(sizeof...(A)), binding::KindOf<R>(), binding::ByRefMaskOf<A...>(), byRef, [fn](TatCall& call) {
        TEffectProcessor& p = ProcessorOf(call);
        binding::Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return fn(p, a...); }, std::index_sequence_for<A...>{});
    });
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The record is the script's first argument; the question's owner window is the program's.
int EffectSaveCheckV(TEffectProcessor& p, TNilable<TImageItem>, bool allowCancel) { return p.EffectSaveCheck(nullptr, allowCancel); }
void EffectUndoV(TEffectProcessor& p, TImageItem* item, int step) { p.EffectUndo(item, step); }
void EffectCropV(TEffectProcessor& p, TImageItem* item, TGeometryRect rect) { p.EffectCrop(item, rect); }
void EffectResizeV(TEffectProcessor& p, TImageItem* item, TResizeSettings* settings) { p.EffectResize(item, settings); }
void EffectSepiaV(TEffectProcessor& p, TImageItem* item, TNilable<TAutoLevelColorValues> levels) { p.EffectSepia(item, levels); }
void EffectColorCorrectionV(TEffectProcessor& p, TImageItem* item, TNilable<TAutoLevelColorValues> levels)
{
    p.EffectColorCorrection(item, levels);
}
void EffectAutoLevelsV(TEffectProcessor& p, TImageItem* item, int value, TNilable<TAutoLevelColorValues> levels)
{
    p.EffectAutoLevels(item, value, levels);
}
void EffectFrameV(TEffectProcessor& p, TImageItem* item, TFrameDesign* design, TNilable<TOptions> options)
{
    p.EffectFrame(item, design, options);
}
void EffectCaptionsV(TEffectProcessor& p, TImageItem* item, TImageCaptions* captions, TNilable<TOptions> options)
{
    p.EffectCaptions(item, captions, options);
}
// The dialog is modal and lives on the GUI thread: elsewhere the edit is never accepted and nothing changes.
void EffectRedEyeV(TEffectProcessor& p, TImageItem* item, TDibGraphic* bitmap, bool& accepted)
{
    accepted = false;
    if (OnMainThread()) p.EffectRedEye(item, bitmap, accepted);
}
void CommandPropertiesV(TEffectProcessor& p, TImageItem* item, TImageDetail* detail, bool skipEmpty, bool unused,
                        TNilable<TStrings> outputLines)
{
    p.CommandProperties(item, detail, skipEmpty, unused, outputLines);
}
// A new rectangle record of the script's.
Variant RatioRectV(TEffectProcessor& p, TDibGraphic* graphic, double widthPart, double heightPart, bool turnForPortrait)
{
    return binding::Conv<TGeometryRect>::To(p.RatioRect(graphic, turnForPortrait, widthPart, heightPart));
}

void DefineProcessorLifecycle(TatScriptClass& cls)
{
    // Create runs on the class the script named and gives the script a processor of its own.
    TatRoutine& create = cls.DefineMethod(QStringLiteral("Create"), 2, true, [](TatCall& call) {
        auto* model = static_cast<TImageModel*>(binding::ToObjectArg(call.Arg(0), 0, TImageModel::StaticClass(), true));
        call.Result = Variant(Constructed(new TScriptEffectProcessor(model, call.Arg(1).ToBool())));
    }, true);
    create.ResultKind = QStringLiteral("object TEffectProcessor");
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
}

void DefineProcessorMethods(TatScriptClass& cls)
{
    using P = TEffectProcessor;
    Op(cls, "Reset", &P::Reset);
    Op(cls, "FindAvgImageColor", &P::FindAvgImageColor);
    Op(cls, "EffectSaveCheck", &EffectSaveCheckV);
    Op(cls, "EffectSave", &P::EffectSave);
    Op(cls, "EffectUndo", &EffectUndoV);
    Op(cls, "EffectRedo", &P::EffectRedo);
    Op(cls, "EffectBrightness", &P::EffectBrightness);
    Op(cls, "EffectContrast", &P::EffectContrast);
    Op(cls, "EffectGamma", &P::EffectGamma);
    Op(cls, "EffectLighten", &P::EffectLighten);
    Op(cls, "EffectFillFlash", &P::EffectFillFlash);
    Op(cls, "EffectAutoColorCorrection", &P::EffectAutoColorCorrection);
    Op(cls, "EffectDarkenBackground", &P::EffectDarkenBackground);
    Op(cls, "EffectEnrichShadow", &P::EffectEnrichShadow);
    Op(cls, "EffectHighKey", &P::EffectHighKey);
    Op(cls, "EffectGlamour", &P::EffectGlamour);
    Op(cls, "EffectEnhContrast", &P::EffectEnhContrast);
    Op(cls, "EffectRotate", &P::EffectRotate);
    Op(cls, "EffectFlip", &P::EffectFlip);
    Op(cls, "EffectCrop", &EffectCropV);
    Op(cls, "EffectResize", &EffectResizeV);
    Op(cls, "EffectCanvasSize", &P::EffectCanvasSize);
    Op(cls, "EffectBlend", &P::EffectBlend);
    Op(cls, "EffectSharpen", &P::EffectSharpen);
    Op(cls, "EffectDynamicSharpen", &P::EffectDynamicSharpen);
    Op(cls, "EffectSmooth", &P::EffectSmooth);
    Op(cls, "EffectGaussianBlur", &P::EffectGaussianBlur);
    Op(cls, "EffectGray", &P::EffectGray);
    Op(cls, "EffectMono", &P::EffectMono);
    Op(cls, "EffectSepia", &EffectSepiaV);
    Op(cls, "EffectColorCorrection", &EffectColorCorrectionV);
    Op(cls, "EffectICSColors", &P::EffectICSColors, {2, 3});
    Op(cls, "EffectFrame", &EffectFrameV);
    Op(cls, "EffectCaption", &P::EffectCaption);
    Op(cls, "EffectCaptions", &EffectCaptionsV);
    Op(cls, "EffectWatermarks", &P::EffectWatermarks);
    Op(cls, "EffectDenoise", &P::EffectDenoise);
    Op(cls, "EffectAddNoise", &P::EffectAddNoise);
    Op(cls, "EffectFilmGrain", &P::EffectFilmGrain);
    Op(cls, "EffectRedEye", &EffectRedEyeV, {2});
    Op(cls, "EffectCropToRatio", &P::EffectCropToRatio);
    Op(cls, "EffectSaturate", &P::EffectSaturate);
    Op(cls, "EffectAutoFix", &P::EffectAutoFix);
    Op(cls, "EffectEmboss", &P::EffectEmboss);
    Op(cls, "EffectPolarize", &P::EffectPolarize);
    Op(cls, "EffectPolarizeAdv", &P::EffectPolarizeAdv);
    Op(cls, "EffectNegative", &P::EffectNegative);
    Op(cls, "EffectAntiAlias", &P::EffectAntiAlias);
    Op(cls, "EffectAutoLevels", &EffectAutoLevelsV);
    Op(cls, "EffectDynamicRange", &P::EffectDynamicRange);
    Op(cls, "EffectMask", &P::EffectMask);
    Op(cls, "CommandRename", &P::CommandRename);
    Op(cls, "CommandRedate", &P::CommandRedate);
    Op(cls, "CommandConvert", &P::CommandConvert);
    Op(cls, "CommandProperties", &CommandPropertiesV);
    Op(cls, "CommandImportXMP", &P::CommandImportXMP);
    Op(cls, "CommandRemoveExif", &P::CommandRemoveExif);
    Op(cls, "CommandSave", &P::CommandSave);
    Op(cls, "CommandLoad", &P::CommandLoad);
    Op(cls, "AddUndoGraphic", &P::AddUndoGraphic);
    Op(cls, "RatioRect", &RatioRectV);
}

// A property of the processor from a getter and, optionally, a setter of the holder.
template <class R>
TatProperty& ProcessorProp(TatScriptClass& cls, const char* name, R (*get)(TScriptEffectProcessor&))
{
    TatProperty& p = cls.DefineProp(QString::fromLatin1(name), 0, [get](TatCall& call) {
        call.Result = binding::Conv<std::remove_cvref_t<R>>::To(get(binding::Self<TScriptEffectProcessor>(call)));
    });
    p.Kind = binding::KindOf<R>();
    return p;
}

template <class R, class V>
void ProcessorProp(TatScriptClass& cls, const char* name, R (*get)(TScriptEffectProcessor&), void (*set)(TScriptEffectProcessor&, V))
{
    ProcessorProp(cls, name, get).Setter = [set](TatCall& call) {
        set(binding::Self<TScriptEffectProcessor>(call), binding::Conv<std::remove_cvref_t<V>>::From(call.Value(), 0));
    };
}

bool UseUndoP(TScriptEffectProcessor& h) { return h.Processor().UseUndo; }
void SetUseUndoP(TScriptEffectProcessor& h, bool value) { h.Processor().UseUndo = value; }
bool CanUndoP(TScriptEffectProcessor& h) { return h.Processor().CanUndo(); }
bool CanRedoP(TScriptEffectProcessor& h) { return h.Processor().CanRedo(); }
QString UndoHintP(TScriptEffectProcessor& h) { return h.Processor().UndoHint(); }
QString RedoHintP(TScriptEffectProcessor& h) { return h.Processor().RedoHint(); }
TNilable<TImageModel> ModelP(TScriptEffectProcessor& h) { return h.Model(); }
void SetModelP(TScriptEffectProcessor& h, TNilable<TImageModel> value) { h.SetModel(value); }
TNilable<TCatalog> CatalogP(TScriptEffectProcessor& h) { return h.Catalog(); }
void SetCatalogP(TScriptEffectProcessor& h, TNilable<TCatalog> value) { h.SetCatalog(value); }
TOptions* OptionsP(TScriptEffectProcessor& h) { return h.Processor().Options(); }

void DefineProcessorProps(TatScriptClass& cls)
{
    ProcessorProp(cls, "UseUndo", &UseUndoP, &SetUseUndoP);
    ProcessorProp(cls, "CanUndo", &CanUndoP);
    ProcessorProp(cls, "CanRedo", &CanRedoP);
    ProcessorProp(cls, "UndoHint", &UndoHintP);
    ProcessorProp(cls, "RedoHint", &RedoHintP);
    ProcessorProp(cls, "Model", &ModelP, &SetModelP);
    ProcessorProp(cls, "Catalog", &CatalogP, &SetCatalogP);
    ProcessorProp(cls, "Options", &OptionsP);
}

// ---- TBatchEffectProcessor -----------------------------------------------------------------------------

// The catalogue and progress window scripts gave a batch, by handle: a batch reads them again before each
// use, so one that is gone reads as nil and the batch works without it. With them the script's Canceled
// flag, which a run clears as it starts and sets when it was cancelled. Keyed by the batch's handle.
struct TBatchRefs {
    std::optional<TObjectHandle> Catalog;
    std::optional<TObjectHandle> Progress;
    bool Canceled = false;
};

std::mutex BatchRefsLock;
std::unordered_map<uint64_t, TBatchRefs>& BatchRefTable()
{
    static std::unordered_map<uint64_t, TBatchRefs> table;
    return table;
}

TBatchRefs RefsOf(const TBatchEffectProcessor& batch)
{
    std::lock_guard lock(BatchRefsLock);
    const auto it = BatchRefTable().find(HandleOf(&batch).Bits());
    return it == BatchRefTable().end() ? TBatchRefs{} : it->second;
}

// Changes the batch's entry; the entries of batches that are gone are dropped on the way.
void UpdateRefs(const TBatchEffectProcessor& batch, const std::function<void(TBatchRefs&)>& change)
{
    std::lock_guard lock(BatchRefsLock);
    auto& table = BatchRefTable();
    std::erase_if(table, [](const auto& entry) { return !ResolveHandle(TObjectHandle::FromBits(entry.first)); });
    change(table[HandleOf(&batch).Bits()]);
}

TScriptProgress* ProgressOf(const TBatchRefs& refs)
{
    return refs.Progress ? static_cast<TScriptProgress*>(ResolveHandle(*refs.Progress)) : nullptr;
}

// Brings the batch's catalogue up to date with what the script gave it.
TBatchEffectProcessor& Synced(TBatchEffectProcessor& batch)
{
    const TBatchRefs refs = RefsOf(batch);
    if (refs.Catalog) batch.SetCatalog(static_cast<TCatalog*>(ResolveHandle(*refs.Catalog)));
    return batch;
}

bool CanceledP(const TBatchEffectProcessor& batch) { return RefsOf(batch).Canceled; }
void SetCanceledP(TBatchEffectProcessor& batch, bool canceled)
{
    UpdateRefs(batch, [&](TBatchRefs& refs) { refs.Canceled = canceled; });
}

// The host of a run a script starts: the run shows in the progress window the script gave the batch and
// stops at the next check once the script's Canceled is set (or that window's Cancel). A batch the program
// handed in with a host of its own keeps it: that host hears the run too, may cancel it and answers the
// questions.
class TScriptBatchHost final : public IBatchHost {
public:
    TScriptBatchHost(TBatchEffectProcessor& batch, IBatchHost* program, TProgressSink* sink)
        : FBatch(batch), FProgram(program), FSink(sink)
    {
    }
    void RunStarted() override
    {
        if (FProgram) FProgram->RunStarted();
    }
    void Progress(int position, int count, const QString& text) override
    {
        FSink.Progress(position, count, text);
        if (FProgram) FProgram->Progress(position, count, text);
    }
    void ImageStarted(TImageItem& source) override
    {
        if (FProgram) FProgram->ImageStarted(source);
    }
    void StepStarted(TEffectObject& step) override
    {
        if (FProgram) FProgram->StepStarted(step);
    }
    bool CancelRequested() override
    {
        return CanceledP(FBatch) || FSink.CancelRequested() || (FProgram && FProgram->CancelRequested());
    }
    void Waiting() override
    {
        if (FProgram) FProgram->Waiting();
    }
    bool AgreeToScript(const TCarriedScript& script) override
    {
        return FProgram ? FProgram->AgreeToScript(script) : FSink.AgreeToScript(script);
    }
    void Inform(const QString& message) override { FProgram ? FProgram->Inform(message) : FSink.Inform(message); }
    void RunEnded() override
    {
        if (FProgram) FProgram->RunEnded();
    }

private:
    TBatchEffectProcessor& FBatch;
    IBatchHost* FProgram;
    TSinkBatchHost FSink;
};

void ApplyV(TBatchEffectProcessor& batch, TNilable<TStrings> results, bool saveAtEnd)
{
    const TBatchRefs refs = RefsOf(Synced(batch));
    TScriptProgress* progress = ProgressOf(refs);
    TScriptBatchHost host(batch, batch.Host(), progress ? progress->Made() : nullptr);
    SetCanceledP(batch, false);
    IBatchHost* program = batch.SetHost(&host);
    const auto back = qScopeGuard([&] { batch.SetHost(program); });
    if (batch.Apply(results, saveAtEnd) == TBatchOutcome::Canceled) SetCanceledP(batch, true);
}

TNilable<TStringList> ErrorLogP(const TBatchEffectProcessor& batch) { return batch.ErrorLog(); }
// The script's lines are copied into the batch's own list (nil empties it).
void SetErrorLogP(TBatchEffectProcessor& batch, TNilable<TStrings> lines)
{
    if (lines) batch.ErrorLog()->Assign(lines);
    else batch.ErrorLog()->Clear();
}

TNilable<TCatalog> BatchCatalogP(const TBatchEffectProcessor& batch)
{
    return Synced(const_cast<TBatchEffectProcessor&>(batch)).Catalog();
}
void SetBatchCatalogP(TBatchEffectProcessor& batch, TNilable<TCatalog> catalog)
{
    UpdateRefs(batch, [&](TBatchRefs& refs) { refs.Catalog = HandleOf(catalog); });
    batch.SetCatalog(catalog);
}

TNilable<TScriptProgress> ProgressDialogP(const TBatchEffectProcessor& batch) { return ProgressOf(RefsOf(batch)); }
void SetProgressDialogP(TBatchEffectProcessor& batch, TNilable<TScriptProgress> progress)
{
    // The window is made now, on the thread that can make it; the run shows in it.
    if (progress) progress.Object->Dialog();
    UpdateRefs(batch, [&](TBatchRefs& refs) { refs.Progress = HandleOf(progress); });
}

// A property whose setter may keep what the script made (held by handle, or copied).
template <class R, class V>
TatProperty& BatchProp(TatScriptClass& cls, const char* name, R (*get)(const TBatchEffectProcessor&), void (*set)(TBatchEffectProcessor&, V))
{
    TatProperty& p = BindSelfProperty(cls, QString::fromLatin1(name), get);
    p.Setter = [set](TatCall& call) {
        set(binding::Self<TBatchEffectProcessor>(call), binding::Conv<std::remove_cvref_t<V>>::From(call.Value(), 0));
    };
    return p;
}

void DefineBatch(TatLibrary& lib)
{
    using B = TBatchEffectProcessor;
    TatScriptClass& cls =
        lib.DefineClass(QStringLiteral("TBatchEffectProcessor"), &lib.DefineClass(QStringLiteral("TXOMModel")), &B::StaticClass());
    BindOwnedConstructor(cls);
    BindLifecycle(cls, {QStringLiteral("Destroy"), QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(cls, "Apply", &ApplyV);
    BindMember(cls, "Save", &B::Save);
    BindMember(cls, "Load", &B::Load);
    BindMember(cls, "Reset", &B::Reset);
    BatchProp(cls, "ErrorLog", &ErrorLogP, &SetErrorLogP);
    BatchProp(cls, "Catalog", &BatchCatalogP, &SetBatchCatalogP);
    BatchProp(cls, "Canceled", &CanceledP, &SetCanceledP);
    BatchProp(cls, "ProgressDialog", &ProgressDialogP, &SetProgressDialogP).Kind = QStringLiteral("object TdlgProgress");
}

// ---- The library ---------------------------------------------------------------------------------------

void InitUEffectProcessor(TatLibrary& lib)
{
    // The catalogue's class is named as a type; its members are the catalogue library's.
    lib.DefineClass(QStringLiteral("TCatalog"), &lib.DefineClass(QStringLiteral("TXOMModel")), &TCatalog::StaticClass());
    TatScriptClass& processor = lib.DefineClass(QStringLiteral("TEffectProcessor"), &lib.DefineClass(QStringLiteral("TObject")),
                                                &TScriptEffectProcessor::StaticClass());
    DefineProcessorLifecycle(processor);
    DefineProcessorMethods(processor);
    DefineProcessorProps(processor);
    DefineBatch(lib);
    DefineObjectVariable(lib, "ResizeSettings", &ResizeSettings);
    lib.AddConstant(QStringLiteral("UndoExtension"), Variant(QStringLiteral(".tif")));
}

TatRegisteredLibrary UEffectProcessorLibrary("uEffectProcessor", InitUEffectProcessor);

}  // namespace

void LinkUEffectProcessorLibrary() {}

}  // namespace brs::script
