// Stored scripts: the records that hold a script's source, author data, manual, resources and designed form
// (TScripts, TScript, TScriptItems, TScriptItem), the runs of an item with and without its form, and the
// design surface TScriptDesign that loads, hosts and saves a designed form with its palette and the placing
// of new components.
#pragma once

#include "foundation/objects/XOM.h"
#include "setup/uResources.h"
#include "scripting/forms/ScriptControls.h"

#include <QByteArray>
#include <algorithm>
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
// place the chosen palette class); the designed controls do not react as they do in run mode. Selected
// controls carry grab handles: dragging a control moves the selection, dragging a handle sizes the control,
// both snapped to the grid. The selection travels through the clipboard as form-stream bytes.
class TFormDesigner : public TComponent {
    BRS_CLASS(TFormDesigner, TComponent)
public:
    explicit TFormDesigner(TComponent* AOwner = nullptr);
    ~TFormDesigner() override;

    // The clipboard type of copied components.
    static constexpr const char* ComponentsMimeType = "application/x-brisval-script-components";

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
    // After every change of the selection, and after components were moved, sized, pasted or deleted.
    std::function<void()> OnChange;

    // ---- Selection
    // The first selected component, or null.
    TComponent* Selected() const;
    // The selected components that still live, in the order they were selected.
    std::vector<TComponent*> Selection() const;
    // Selects the one component (the form or null clears the selection of controls).
    void Select(TComponent* Component);
    // Adds the component to the selection, or takes it out when it is selected already.
    void ToggleSelection(TComponent* Component);
    // Selects every editable component of the form but the form itself.
    void SelectAll();
    // Whether anything but the form is selected.
    bool HasSelection() const;

    // ---- Editing
    // Frees the selected components, one by one until none is selected.
    void DeleteSelection();
    // The selected components (with the controls they hold) as form-stream bytes.
    QByteArray SelectionBytes() const;
    // Adds the components of form-stream bytes to the form under fresh names, selected; controls keep their
    // place when they came from the form itself, else go onto the form. Raises the reader's error on bytes that
    // do not read as components, and then changes nothing. Answers the components added.
    std::vector<TComponent*> PasteBytes(const QByteArray& Bytes);
    void CopyToClipboard();
    void CutToClipboard();
    // Pastes what the clipboard holds under ComponentsMimeType; bytes that do not read are reported in a
    // message and change nothing. Anything else on the clipboard is left alone.
    void PasteFromClipboard();
    // The dialogs on the selection.
    void ShowAlignmentDialog();
    void ShowSizingDialog();
    void ShowTabOrderDialog();
    // Aligns the selected controls to the first one's edge or centre (Horizontal: 0 none, 1 lefts, 2 centres,
    // 3 rights; Vertical: 0 none, 1 tops, 2 centres, 3 bottoms).
    void AlignSelection(int Horizontal, int Vertical);
    // Sizes the selected controls: 0 no change, 1 shrink to the smallest, 2 grow to the largest, 3 the value.
    void SizeSelection(int WidthMode, int Width, int HeightMode, int Height);

    // ---- Display settings (virtual, so that a recording designer can log the writes)
    bool DisplayGrid() const { return FDisplayGrid; }
    virtual void SetDisplayGrid(bool v) { FDisplayGrid = v; }
    virtual void SetSnapToGrid(bool v) { SnapToGrid = v; }
    virtual void SetGridSize(int v) { GridSize = std::clamp(v, 2, 128); }
    TColor DesignerColor() const { return FDesignerColor; }
    virtual void SetDesignerColor(TColor v) { FDesignerColor = v; }
    TColor GridColor() const { return FGridColor; }
    virtual void SetGridColor(TColor v) { FGridColor = v; }
    TColor NormalGrabBorder() const { return FNormalGrabBorder; }
    virtual void SetNormalGrabBorder(TColor v) { FNormalGrabBorder = v; }
    TColor NormalGrabFill() const { return FNormalGrabFill; }
    virtual void SetNormalGrabFill(TColor v) { FNormalGrabFill = v; }
    TColor LockedGrabBorder() const { return FLockedGrabBorder; }
    virtual void SetLockedGrabBorder(TColor v) { FLockedGrabBorder = v; }
    TColor LockedGrabFill() const { return FLockedGrabFill; }
    virtual void SetLockedGrabFill(TColor v) { FLockedGrabFill = v; }
    int GrabSize() const { return FGrabSize; }
    virtual void SetGrabSize(int v) { FGrabSize = std::clamp(v, 2, 128); }
    bool ShowMoveSizeHint() const { return FShowMoveSizeHint; }
    virtual void SetShowMoveSizeHint(bool v) { FShowMoveSizeHint = v; }
    bool ShowComponentHint() const { return FShowComponentHint; }
    virtual void SetShowComponentHint(bool v) { FShowComponentHint = v; }
    bool ShowNonVisual() const { return FShowNonVisual; }
    virtual void SetShowNonVisual(bool v) { FShowNonVisual = v; }
    // Redraws the surface, its grid and the grab handles after settings changed.
    void Update();

private:
    friend class TDesignerFilter;
    bool Filter(QObject* Watched, QEvent* Event);
    bool MouseOnSurface(QWidget* Clicked, QEvent* Event);
    TComponent* ComponentAt(QWidget* Clicked) const;
    void Changed();
    void ShowGrabs();
    void PaintGrid(QWidget* Surface);
    bool FActive = false;
    std::vector<TComponentRef<TComponent>> FSelection;
    QObject* FFilter = nullptr;
    // A drag in progress: moving the selection (FGrab -1) or sizing a control by handle FGrab (0..7).
    struct TDrag {
        bool On = false;
        int Grab = -1;
        QPoint Start;                          // in surface coordinates
        std::vector<std::pair<TComponentRef<TControl>, QRect>> Bounds;  // each control's bounds at the start
    } FDrag;
    std::vector<QPointer<QWidget>> FGrabs;
    bool FDisplayGrid = true;
    TColor FDesignerColor = clNone;
    TColor FGridColor = clNone;
    TColor FNormalGrabBorder = clBlack;
    TColor FNormalGrabFill = clNavy;
    TColor FLockedGrabBorder = clBlack;
    TColor FLockedGrabFill = clGray;
    int FGrabSize = 5;
    bool FShowMoveSizeHint = true;
    bool FShowComponentHint = false;
    bool FShowNonVisual = true;
};

}  // namespace brs::script
