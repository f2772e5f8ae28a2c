/*
 * Stores scripts as published records and runs them. A run first passes the consent check, then
 * builds a temporary form with a scripter, gives it the script's global objects, compiles, and
 * calls Initialize, the form or the main body, and Finalize in that order. Items reach their
 * siblings and resources by climbing from their collection to the script and on to the collection
 * of scripts, so an item outside these finds nothing. Temporary forms own their scripters, so an
 * exception frees them on its way to the caller. The installed studio is the one piece of global
 * state and is guarded by a mutex.
 */
#include "uScripting.h"

#include "model/uWallSched_Files.h"
#include "model/uScriptConsent.h"
#include "model/uWallSched_ScriptObjects.h"
#include "scripting/forms/SSEventSaver.h"
#include "scripting/ukvScripter.h"

#include <mutex>

namespace brs::script {

namespace {

std::mutex StudioLock;
// Hands out a reference to the shared function, so a caller must hold StudioLock for as long as it
// uses it. Being local to the function, the object is made on first use, whatever the order of
// static initialization.
TScriptStudio& Studio()
{
    static TScriptStudio studio;
    return studio;
}

}  // namespace

// The old studio is moved out, not dropped, so a caller can put it back later. An empty function
// uninstalls.
TScriptStudio SetScriptStudio(TScriptStudio studio)
{
    std::lock_guard lock(StudioLock);
    return std::exchange(Studio(), std::move(studio));
}

// ---- TScriptItem ----------------------------------------------------------------------------------------

BRS_PUBLISHED(TScriptItem,
    prop("ItemName", &Self::ItemName),
    prop("Author", &Self::Author),
    prop("AuthorInfo", &Self::AuthorInfo, &Self::SetAuthorInfo),
    prop("ShortDescription", &Self::ShortDescription),
    prop("SourceCode", &Self::SourceCode, &Self::SetSourceCode),
    prop("Version", &Self::Version),
    prop("WithGUI", &Self::WithGUI).Default(true),
    prop("LastUpdated", &Self::LastUpdated).Type(TypeInfoTDateTime()))

TScriptItem::TScriptItem(TCollection* Collection)
    : TXOMObject(Collection),
      LastUpdated(ModelNow()),
      FAuthorInfo(std::make_unique<TStringList>()),
      FSourceCode(std::make_unique<TStringList>())
{
}

TScriptItem::~TScriptItem() = default;

void TScriptItem::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // The form stream is not a published property, so it is copied here. Building the array from
    // pointer and size makes a separate buffer instead of a shared one and keeps zero bytes. A
    // source of another class leaves the stream as it is.
    if (auto* item = dynamic_cast<TScriptItem*>(Source)) FormStream = QByteArray(item->FormStream.constData(), item->FormStream.size());
}

void TScriptItem::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    Filer.DefineBinaryProperty(QStringLiteral("FormStream"), [this](const QByteArray& bytes) { FormStream.append(bytes); },
                               [this] { return FormStream; }, true);
}

TScript* TScriptItem::OwnerScript() const
{
    // The cast also gives null for an item without a collection, so both cases end in null.
    auto* items = dynamic_cast<TScriptItems*>(Collection());
    return items ? items->Script : nullptr;
}

TScriptItem* TScriptItem::RequestScriptItem(const QString& GUID) const
{
    TScript* script = OwnerScript();
    auto* scripts = script ? dynamic_cast<TScripts*>(script->Collection()) : nullptr;
    return scripts ? scripts->FindItem(GUID) : nullptr;
}

THTMLResource* TScriptItem::RequestResource(const QString& Name) const
{
    TScript* script = OwnerScript();
    return script ? script->ScriptResources()->FindResource(Name) : nullptr;
}

void TScriptItem::GiveObjects(TkvScripter& Scripter, TCustomScriptObjects* AObjects)
{
    // The lambdas hold this item, so it must outlive the scripter; both runs free theirs before
    // they return. Call this before compiling, so that the names are known to the compiler.
    TkvBaseScripter::TScriptObjects objects{{QStringLiteral("ScriptItem"), this}};
    Scripter.OnRequestScriptItem = [this](const QString& guid, TPersistent*& item) { item = RequestScriptItem(guid); };
    Scripter.OnRequestResource = [this](const QString& name, TPersistent*& item) { item = RequestResource(name); };
    if (AObjects)
        for (int i = 0; i < AObjects->Count(); ++i)
            objects.emplace_back(AObjects->Items(i)->ObjectName, AObjects->Items(i)->ObjectRef);
    Scripter.AddScriptObjects(&objects);
}

bool TScriptItem::MayRun() const
{
    // The search starts at the script where there is one: a script's item collection is created
    // without an owner, while the collection holding the script can have the model as its owner.
    TXOMModel* model = OwningModel(OwnerScript() ? static_cast<TPersistent*>(OwnerScript()) : const_cast<TScriptItem*>(this));
    if (!model || model->LoadedFile.isEmpty()) return true;
    const TCarriedScript carried{QStringLiteral("This file contains script code. Run it?"), model->LoadedFile,
                                 model->LoadedHash, ShownScriptLines(FSourceCode->Text())};
    // The agreement is tied to the file's content, not to the item. Once given, other items of the
    // same file, including those called during the run, pass without a question.
    if (AgreeToCarriedScript(carried)) return true;
    qCInfo(lcScriptForms) << "Script item" << ItemName << "of" << model->LoadedFile << "not run: the user declined";
    return false;
}

void TScriptItem::Execute(TCustomScriptObjects* AObjects)
{
    // A refusal returns quietly, so the caller cannot tell it from a finished run.
    if (!MayRun()) return;
    if (WithGUI) RunWithForm(AObjects);
    else RunWithoutForm(AObjects);
}

void TScriptItem::RunWithForm(TCustomScriptObjects* AObjects)
{
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    // The order matters: loading supplies source and language, the objects must be there for the
    // compiler, and the events are bound to the compiled script before the form is shown.
    design->LoadFromScriptItem(this);
    TkvScripter& scripter = *design->Scripter;
    GiveObjects(scripter, AObjects);
    if (!scripter.Compiled()) scripter.Compile();
    design->EventSaver->BindEvents();
    // On and off once: the loaded form is in run mode.
    design->FormDesigner->SetActive(true);
    design->FormDesigner->SetActive(false);
    // The main body is not executed in a run with the form. If Initialize raises, the form is not
    // shown and Finalize does not run.
    if (scripter.RoutineExists(QStringLiteral("Initialize"))) scripter.ExecuteSubroutine(QStringLiteral("Initialize"));
    design->ShowModal();
    if (scripter.RoutineExists(QStringLiteral("Finalize"))) scripter.ExecuteSubroutine(QStringLiteral("Finalize"));
}

namespace {

// The syntax of an item's script: as the scripter of its stored form has it, Pascal without a form.
TScriptLanguage StoredLanguage(TScriptItem* item)
{
    // Without a stored form the answer needs no design. Otherwise the whole form is loaded just to
    // read one value, and freed again.
    if (item->FormStream.isEmpty()) return slPascal;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->LoadFromScriptItem(item);
    return design->Scripter->Language();
}

}  // namespace

void TScriptItem::RunWithoutForm(TCustomScriptObjects* AObjects)
{
    // This form is not shown; it only owns the scripter, which is freed with it when the run ends
    // or fails.
    TOwnedPtr<TForm> form(NewObject<TForm>(nullptr));
    TkvScripter& scripter = *NewObject<TkvScripter>(form.get());
    scripter.SetLanguage(StoredLanguage(this));
    GiveObjects(scripter, AObjects);
    scripter.SetSourceCode(FSourceCode->List());
    if (!scripter.Compiled()) scripter.Compile();
    // Finalize depends on Initialize: a script with only Finalize and a main body runs just the
    // main body. An exception in Initialize or the main body skips Finalize.
    if (scripter.RoutineExists(QStringLiteral("Initialize"))) {
        scripter.ExecuteSubroutine(QStringLiteral("Initialize"));
        scripter.Execute();
        if (scripter.RoutineExists(QStringLiteral("Finalize"))) scripter.ExecuteSubroutine(QStringLiteral("Finalize"));
    } else {
        scripter.Execute();
    }
}

bool TScriptItem::Edit()
{
    TScriptStudio studio;
    {
        // The function is copied under the lock and called after it is released. The studio can
        // therefore replace itself through SetScriptStudio without blocking on the mutex, and the
        // copy stays alive until the call returns.
        std::lock_guard lock(StudioLock);
        studio = Studio();
    }
    if (!studio) {
        qCInfo(lcScriptForms) << "Script item" << ItemName << "not edited: no script studio is installed";
        return true;
    }
    studio(*this);
    // The time is stamped after the studio returns, whether or not anything was changed. Without a
    // studio it keeps its old value.
    LastUpdated = ModelNow();
    return true;
}

void TScriptItem::InitializeTemplate()
{
    // The design serves only to produce the stored form and source, and is freed afterwards; the
    // save puts both into the item.
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->Scripter->SetSourceCode({
        QStringLiteral("procedure Initialize;    // use this procedure for global initialization"),
        QStringLiteral("begin"),
        QStringLiteral("end;"),
        QString(),
        QStringLiteral("procedure Finalize;      // use this procedure for global finalization"),
        QStringLiteral("begin"),
        QStringLiteral("end;"),
    });
    design->SaveToScriptItem(this);
}

// ---- TScriptItems, TScript, TScripts --------------------------------------------------------------------------

BRS_PUBLISHED(TScriptItems)

TScriptItems::TScriptItems(const QString& Name, TPersistent* Owner) : TXOMClass(&TScriptItem::StaticClass(), Name, {}, Owner) {}

// The entries are written in this order, so moving one changes the stored bytes. ManualFormat is
// left out of the stream while it is smfText.
BRS_PUBLISHED(TScript,
    prop("ScriptName", &Self::ScriptName),
    prop("Author", &Self::Author),
    prop("AuthorInfo", &Self::AuthorInfo, &Self::SetAuthorInfo),
    prop("ShortDescription", &Self::ShortDescription),
    prop("Items", &Self::Items, &Self::SetItems),
    prop("Manual", &Self::Manual, &Self::SetManual),
    prop("ManualFormat", &Self::ManualFormat).Default(smfText),
    prop("ScriptResources", &Self::ScriptResources, &Self::SetScriptResources),
    prop("Version", &Self::Version))

TScript::TScript(TCollection* Collection)
    : TXOMObject(Collection),
      FAuthorInfo(std::make_unique<TStringList>()),
      FItems(NewObject<TScriptItems>()),
      FManual(std::make_unique<TStringList>()),
      FScriptResources(NewObject<THTMLResources>(QStringLiteral("ScriptResources")))
{
    // Set once for the script's lifetime: SetItems copies into this collection and does not
    // replace it.
    FItems->Script = this;
}

TScript::~TScript()
{
    Free(FScriptResources);
    Free(FItems);
}

void TScript::ExecuteAll()
{
    // An exception in one item ends the loop, and the later items do not run. A refused item is
    // just passed over.
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->Execute(nullptr);
}

bool TScript::Edit()
{
    if (FItems->Count() == 0) return false;
    TScriptItem* first = FItems->Items(0);
    // The first item is renamed before the studio opens, and keeps the new name even when none is
    // installed.
    first->ItemName = ScriptName;
    return first->Edit();
}

BRS_PUBLISHED(TScripts)

TScripts::TScripts(const QString& Name, TPersistent* Owner) : TXOMClass(&TScript::StaticClass(), Name, {}, Owner) {}

TScriptItem* TScripts::FindItem(const QString& GUID) const
{
    // A script without a match gives null, which the cast passes on, and the search goes to the
    // next script.
    for (int i = 0; i < Count(); ++i)
        if (auto* item = dynamic_cast<TScriptItem*>(Items(i)->Items()->FindByGUID(GUID))) return item;
    return nullptr;
}

}  // namespace brs::script
