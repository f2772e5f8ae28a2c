/*
 * Runs the document commands on a model by funnelling them into two workers: Open and LoadFile end
 * in Load, Save and SaveAs end in SaveTo. Load first reads the file into a throw-away model, then
 * goes through New, which resets the real one, and reads the file again into that. Use makes a
 * model passed to a command the current one. Work on the model runs inside Failure, which turns an
 * exception into text, and that text is shown after the command's after-event.
 */
#include "ModelEngine.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QFileInfo>

namespace brs {

BRS_PUBLISHED(TDialogSettings,
    prop("DefaultExt", &Self::DefaultExt),
    prop("Filter", &Self::Filter),
    prop("FilterIndex", &Self::FilterIndex).Default(1),
    prop("InitialDir", &Self::InitialDir),
    prop("Title", &Self::Title))

BRS_PUBLISHED(TModelEngine,
    prop("PreLoadedMenu", &Self::PreLoadedMenu, &Self::SetPreLoadedMenu),
    prop("OnBeforeLoad", &Self::OnBeforeLoad),
    prop("OnAfterLoad", &Self::OnAfterLoad),
    prop("OnBeforeSave", &Self::OnBeforeSave),
    prop("OnAfterSave", &Self::OnAfterSave),
    prop("OnAfterNew", &Self::OnAfterNew),
    prop("OnNewFileName", &Self::OnNewFileName),
    prop("OnBeforeNew", &Self::OnBeforeNew),
    prop("OpenDialogSettings", &Self::OpenDialogSettings, &Self::SetOpenDialogSettings),
    prop("SaveDialogSettings", &Self::SaveDialogSettings, &Self::SetSaveDialogSettings),
    prop("Model", &Self::Model),
    prop("UseCompression", &Self::UseCompression).Default(false))

namespace {

// The model's notifications off while it is reset or loaded; loading also marks its collections as being
// replaced, so the items a load replaces go without checks. Everything is put back at the end.
class TQuietModel {
public:
    // The old setting is copied in the initialiser list, before the body switches it off, so a
    // model that was already quiet stays quiet afterwards.
    TQuietModel(TXOMModel* model, bool loading) : FModel(model), FNotification(model->UseNotification), FLoading(loading)
    {
        FModel->UseNotification = false;
        if (FLoading)
            FModel->RegisteredClasses()->SetDestroying(true);
    }
    // Runs when Reset or Load throws as well: the guard lives inside the work given to Failure, so
    // the model's state is restored before the error is turned into text.
    ~TQuietModel()
    {
        if (FLoading)
            FModel->RegisteredClasses()->SetDestroying(false);
        FModel->UseNotification = FNotification;
    }
    // A copy would put the state back a second time, possibly in the middle of a load.
    TQuietModel(const TQuietModel&) = delete;
    TQuietModel& operator=(const TQuietModel&) = delete;

private:
    TXOMModel* FModel;
    bool FNotification;
    bool FLoading;
};

// Runs a model operation; the error's text when it fails, else nothing.
template <class Work>
std::optional<QString> Failure(Work work)
{
    // An error with an empty text still counts as a failure, because callers test whether the
    // optional holds a value, not what the text says.
    try {
        work();
        return std::nullopt;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The model's own scratch model (a new, empty model of its class; none when the class cannot make one),
// reached through its class's protected member.
struct TScratchMaker : TXOMModel {
    // C++ lets a derived class name a protected member through itself; the pointer obtained
    // belongs to the base, so it can be applied to a model that is no TScratchMaker.
    static TOMModel* For(const TXOMModel& Model) { return (Model.*&TScratchMaker::CreateScratchModel)(); }
};

// Reads the file into a scratch model of the model's class, which raises what the file's load would raise:
// a file that cannot be read is found before the model is reset.
void TryRead(const TXOMModel& Model, const QString& FileName, bool Compressed)
{
    TOMModel* scratch = TScratchMaker::For(Model);
    // Without a scratch model the check counts as passed, and a bad file is found only by the real
    // load, after New has reset the model.
    if (!scratch)
        return;
    // Frees the scratch model when Load throws, too.
    const std::unique_ptr<TOMModel, void (*)(TOMModel*)> owned(scratch, [](TOMModel* m) { Free(m); });
    static_cast<TXOMModel*>(scratch)->Load(FileName, Compressed);
}

void ReportFailure(const char* message, const QString& fileName, const QString& cause)
{
    // Both values go into one arg call, so a file name such as "a%2.txt" is not itself taken for a
    // placeholder.
    Say(TranslateText(QString::fromLatin1(message)).arg(fileName, cause), {mbOK}, mtError);
}

}  // namespace

void TDialogSettings::Assign(TPersistent* Source)
{
    // A null Source or one of another class fails the cast and is left to the base class.
    if (auto* s = dynamic_cast<TDialogSettings*>(Source)) {
        DefaultExt = s->DefaultExt;
        Filter = s->Filter;
        FilterIndex = s->FilterIndex;
        InitialDir = s->InitialDir;
        Title = s->Title;
        return;
    }
    TPersistent::Assign(Source);
}

void TDialogSettings::ApplyTo(TOpenDialog& Dialog) const
{
    Dialog.DefaultExt = DefaultExt;
    Dialog.Filter = Filter;
    Dialog.FilterIndex = FilterIndex;
    Dialog.InitialDir = InitialDir.isEmpty() ? QStringLiteral(".") : InitialDir;
    Dialog.Title = Title;
}

TModelEngine::TModelEngine(TComponent* Owner)
    : TComponent(Owner),
      FOpenDialogSettings(std::make_unique<TDialogSettings>()),
      FSaveDialogSettings(std::make_unique<TDialogSettings>()),
      FOpenDialog(new TOpenDialog(this)),
      FSaveDialog(new TSaveDialog(this))
{
}

// Detaching clears the click handler, which holds a pointer to this engine; a list that outlives
// the engine would otherwise call into a freed object.
TModelEngine::~TModelEngine() { SetPreLoadedMenu(nullptr); }

void TModelEngine::Loaded()
{
    if (TPreLoadedMenu* menu = PreLoadedMenu())
        menu->UpdateEntries();
}

void TModelEngine::Raise(const TCallBack& Event)
{
    if (Event)
        Event();
}

void TModelEngine::SetFileName(const QString& Value)
{
    // Stored before the event, so a handler that reads FileName() sees the new name.
    FFileName = Value;
    Raise(OnNewFileName);
}

TPreLoadedMenu* TModelEngine::PreLoadedMenu() const
{
    return FPreLoadedMenuLifetime.expired() ? nullptr : FPreLoadedMenu;
}

void TModelEngine::SetPreLoadedMenu(TPreLoadedMenu* Value)
{
    // Takes back the handler only while it is still the one installed below, recognised by this
    // engine as its Data; a handler set by someone else stays.
    if (TPreLoadedMenu* old = PreLoadedMenu(); old && old != Value && old->ClickHandler.Method().Data == this)
        old->ClickHandler = nullptr;
    FPreLoadedMenu = Value;
    FPreLoadedMenuLifetime = Value ? Value->Lifetime() : std::weak_ptr<void>();
    if (Value)
        Value->ClickHandler = TPreLoadedClickHandler::FromFunction([this](const QString& f) { LoadFile(f); }, this);
}

TXOMModel* TModelEngine::Use(TXOMModel* AModel)
{
    // The model stays current even when the command is then cancelled or fails.
    if (AModel)
        Model = AModel;
    return Model;
}

bool TModelEngine::New(TXOMModel* AModel)
{
    TXOMModel* model = Use(AModel);
    if (OnBeforeNew) {
        bool cancel = false;
        OnBeforeNew(cancel);
        if (cancel)
            return false;
    }
    std::optional<QString> failure;
    SetFileName(QString());
    if (model)
        failure = Failure([&] {
            TQuietModel quiet(model, false);
            model->Reset();
        });
    // Raised after a failed reset too, and once the guard has gone, so the handler runs with the
    // notification setting restored.
    Raise(OnAfterNew);
    if (failure)
        Say(*failure, {mbOK}, mtError);
    return !failure;
}

bool TModelEngine::Load(const QString& AFileName, TXOMModel* AModel)
{
    TXOMModel* model = Use(AModel);
    if (!model || !QFileInfo(AFileName).isFile())
        return false;
    // A file that cannot be read leaves the model and its file name as they were.
    std::optional<QString> failure = Failure([&] { TryRead(*model, AFileName, UseCompression); });
    bool loaded = false;
    // New answers false when it was cancelled or the reset failed. It has shown its own error by
    // then, so failure stays empty here and no second box appears.
    if (!failure && New(model)) {
        Raise(OnBeforeLoad);
        SetFileName(AFileName);
        failure = Failure([&] {
            TQuietModel quiet(model, true);
            model->Load(AFileName, UseCompression);
        });
        loaded = !failure;
        if (loaded) {
            if (TPreLoadedMenu* menu = PreLoadedMenu())
                menu->AddFile(AFileName);
        } else {
            SetFileName(QString());  // a later Save must not write over the file that could not be read
        }
    }
    Raise(OnAfterLoad);
    if (failure)
        ReportFailure("The file \"%1\" could not be opened.\n%2", AFileName, *failure);
    return loaded;
}

bool TModelEngine::Open(TXOMModel* AModel)
{
    TXOMModel* model = Use(AModel);
    if (!model)
        return false;
    FOpenDialogSettings->ApplyTo(*FOpenDialog);
    return FOpenDialog->Execute() && Load(FOpenDialog->FileName, model);
}

bool TModelEngine::LoadFile(const QString& AFileName) { return Model && Load(AFileName, Model); }

bool TModelEngine::Save(const QString& AFileName, TXOMModel* AModel)
{
    TXOMModel* model = Use(AModel);
    if (!model)
        return false;
    // FFileName does not stand in for an empty name, so a caller who wants to save under the
    // current name passes FileName().
    return AFileName.isEmpty() ? SaveAs(model) : SaveTo(model, AFileName);
}

bool TModelEngine::SaveAs(TXOMModel* AModel)
{
    TXOMModel* model = Use(AModel);
    if (!model)
        return false;
    FSaveDialogSettings->ApplyTo(*FSaveDialog);
    FSaveDialog->Options.Include(ofOverwritePrompt);
    return FSaveDialog->Execute() && SaveTo(model, FSaveDialog->FileName);
}

bool TModelEngine::SaveTo(TXOMModel* AModel, const QString& AFileName)
{
    if (!AModel || AFileName.isEmpty())
        return false;
    Raise(OnBeforeSave);
    const std::optional<QString> failure = Failure([&] { AModel->Save(AFileName, UseCompression); });
    // Set before OnAfterSave, so that handler already reads the new name.
    if (!failure)
        SetFileName(AFileName);
    Raise(OnAfterSave);
    if (failure)
        ReportFailure("The file \"%1\" could not be saved.\n%2", AFileName, *failure);
    return !failure;
}

}  // namespace brs
