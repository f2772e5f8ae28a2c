// Stored scripts: the records that hold a script's source, author data, manual, resources and designed form
// (TScripts, TScript, TScriptItems, TScriptItem), the runs of an item with and without its form, and the
// design surface TScriptDesign that loads, hosts and saves a designed form with its palette and the placing
// of new components.
#pragma once

#include "foundation/objects/XOM.h"
#include "setup/uResources.h"
#include "scripting/forms/ScriptControls.h"

#include <QByteArray>
#include <functional>

class QAbstractButton;
class QTabWidget;

namespace brs {
class TCustomScriptObjects;
}

namespace brs::script {

class TkvScripter;
class TSSEventSaver;
class TFormDesigner;
class TScript;
class TScriptItems;

BRS_ENUM(TScriptManualFormat, smfText, smfHTML, smfRTF)

class TScriptItem : public TXOMObject {
    BRS_CLASS(TScriptItem, TXOMObject)
public:
    explicit TScriptItem(TCollection* Collection);
    ~TScriptItem() override;

    QString ItemName;
    QString Author;
    TStringList* AuthorInfo() const { return FAuthorInfo.get(); }
    void SetAuthorInfo(TStringList* v) { FAuthorInfo->Assign(v); }
    QString ShortDescription;
    TStringList* SourceCode() const { return FSourceCode.get(); }
    void SetSourceCode(TStringList* v) { FSourceCode->Assign(v); }
    QString Version = QStringLiteral("1.0");
    bool WithGUI = true;
    TDateTime LastUpdated;
    // The designed form as a component stream (empty: none designed yet).
    QByteArray FormStream;

    // The object-model values, then a copy of the source's form stream.
    void Assign(TPersistent* Source) override;
    // "FormStream": always written; read bytes are appended to the (empty) stream.
    void DefineProperties(TFiler& Filer) override;

    // Runs the item: with its form when WithGUI, else without one. Each pair of AObjects (may be null) is a
    // global object of the run. Script errors reach the caller; everything the run made is freed. An item of
    // a model read from a file runs only once the user agreed to that file's code (asked once per content);
    // declined, nothing runs.
    void Execute(TCustomScriptObjects* AObjects);
    // Opens the item in the Script Studio; always true.
    bool Edit();
    // The starting source (Initialize and Finalize) and an empty designed form.
    void InitializeTemplate();

    // The script whose Items hold this item; null elsewhere.
    TScript* OwnerScript() const;
    // The item of the same TScripts with that GUID, or null when none or the item is not in a TScripts.
    TScriptItem* RequestScriptItem(const QString& GUID) const;
    // The resource of the owning script with that name (ignoring case, the first), or null.
    THTMLResource* RequestResource(const QString& Name) const;

private:
    void RunWithForm(TCustomScriptObjects* AObjects);
    void RunWithoutForm(TCustomScriptObjects* AObjects);
    void GiveObjects(TkvScripter& Scripter, TCustomScriptObjects* AObjects);
    bool MayRun() const;
    std::unique_ptr<TStringList> FAuthorInfo;
    std::unique_ptr<TStringList> FSourceCode;
};

// The items of one script; Script is the owning script (null for a collection made elsewhere).
class TScriptItems : public TXOMClass {
    BRS_CLASS(TScriptItems, TXOMClass)
public:
    explicit TScriptItems(const QString& Name = QStringLiteral("ScriptItems"), TPersistent* Owner = nullptr);
    TScriptItem* GetItems(int Index) const override { return static_cast<TScriptItem*>(GetItem(Index)); }
    TScriptItem* Items(int Index) const { return GetItems(Index); }
    TScriptItem* Add() override { return static_cast<TScriptItem*>(TXOMClass::Add()); }
    TScript* Script = nullptr;
};

class TScript : public TXOMObject {
    BRS_CLASS(TScript, TXOMObject)
public:
    explicit TScript(TCollection* Collection);
    ~TScript() override;

    QString ScriptName;
    QString Author;
    TStringList* AuthorInfo() const { return FAuthorInfo.get(); }
    void SetAuthorInfo(TStringList* v) { FAuthorInfo->Assign(v); }
    QString ShortDescription;
    TScriptItems* Items() const { return FItems; }
    void SetItems(TScriptItems* v) { FItems->Assign(v); }
    TStringList* Manual() const { return FManual.get(); }
    void SetManual(TStringList* v) { FManual->Assign(v); }
    TScriptManualFormat ManualFormat = smfText;
    THTMLResources* ScriptResources() const { return FScriptResources; }
    void SetScriptResources(THTMLResources* v) { FScriptResources->Assign(v); }
    QString Version = QStringLiteral("1.0");

    // Runs every item in order, each without extra objects.
    void ExecuteAll();
    // False without items; else names the first item after the script and edits it.
    bool Edit();

private:
    std::unique_ptr<TStringList> FAuthorInfo;
    TScriptItems* FItems;
    std::unique_ptr<TStringList> FManual;
    THTMLResources* FScriptResources;
};

class TScripts : public TXOMClass {
    BRS_CLASS(TScripts, TXOMClass)
public:
    explicit TScripts(const QString& Name = QStringLiteral("Scripts"), TPersistent* Owner = nullptr);
    TScript* GetItems(int Index) const override { return static_cast<TScript*>(GetItem(Index)); }
    TScript* Items(int Index) const { return GetItems(Index); }
    TScript* Add() override { return static_cast<TScript*>(TXOMClass::Add()); }
    // The first item with that GUID, scripts in order and then items in order; null when none.
    TScriptItem* FindItem(const QString& GUID) const;
};

// What TScriptItem::Edit opens: the Script Studio installs itself here. Without one, Edit only logs.
using TScriptStudio = std::function<void(TScriptItem& Item)>;
TScriptStudio SetScriptStudio(TScriptStudio Studio);   // answers the one replaced

// ---- The design surface ---------------------------------------------------------------------------------

// The form that hosts a designed script form: loading an item replaces its components by the item's form,
// saving writes them back. It owns the designer, the form's scripter and its event saver.
class TScriptDesign : public TForm {
    BRS_CLASS(TScriptDesign, TForm)
public:
    explicit TScriptDesign(TComponent* AOwner = nullptr);
    ~TScriptDesign() override;

    TFormDesigner* FormDesigner = nullptr;
    TkvScripter* Scripter = nullptr;
    TSSEventSaver* EventSaver = nullptr;
    TNotifyEvent OnInitialize;
    // The palette class chosen for the next placement (empty: none).
    QString PaletteClass;
    QTabWidget* PalettePageControl = nullptr;

    void LoadFromScriptItem(TScriptItem* AItem);
    void SaveToScriptItem(TScriptItem* AItem);
    // One page per palette page: the pointer button, then a tool button per class.
    void SetPalettePages(QTabWidget* APageControl);
    // Chooses a class to place next (starts placing); an empty name is the pointer (ends placing).
    void ChoosePaletteClass(const QString& ClassName);

    // The name a new component of the class gets: the class name without its first letter and the smallest
    // number from 1 to 32768 that no component of the surface has; empty when all are taken.
    QString NewComponentName(const QString& ClassName) const;
    // The designer placeholder of a non-visual component (while designing), or null.
    QWidget* Placeholder(TComponent* Component) const;

private:
    friend class TFormDesigner;
    void ClearContent();
    void CreateFreshContent();
    bool DesignerMessage(QWidget* Clicked, QEvent* Event);
    TComponent* PlaceComponent(TWinControl& Target, QPoint Point);
    void PressPointerButtons();
    void DesignerActivated(bool Active);
    std::vector<QAbstractButton*> FPointerButtons;
};

// The designer of a surface: while active, presses on the surface select components (or, while placing,
// place the chosen palette class); the designed controls do not react as they do in run mode.
class TFormDesigner : public TComponent {
    BRS_CLASS(TFormDesigner, TComponent)
public:
    explicit TFormDesigner(TComponent* AOwner = nullptr);
    ~TFormDesigner() override;

    TScriptDesign* Form = nullptr;
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Placing = false;
    int GridSize = 8;
    bool SnapToGrid = true;
    QPoint Snap(QPoint p) const;

    // Whether the designer may select and change a component.
    std::function<bool(TComponent*)> OnComponentEditable;
    // Mouse messages while placing: true when handled (swallowed).
    std::function<bool(QWidget* Clicked, QEvent* Event)> OnMessage;
    std::function<void(TComponent*)> OnSelectControl;
    TComponent* Selected() const { return FSelected; }
    void Select(TComponent* Component);

private:
    friend class TDesignerFilter;
    bool Filter(QObject* Watched, QEvent* Event);
    bool FActive = false;
    TComponent* FSelected = nullptr;
    QObject* FFilter = nullptr;
};

}  // namespace brs::script
