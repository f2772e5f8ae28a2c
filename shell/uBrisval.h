// The main window and the program's start: TfrmBrisval hosts the batch design frame (the whole interface),
// the hidden update frame and the bottom strip, owns the program's image model and, when the catalogue is
// switched on, the catalogue it hands to the frame. The start routine gives the user every right first;
// a start that fails ends the program before any window exists.
//
// TfrmBrisval, the main window (placed first at its design size inside the screen's available area,
// FirstPlacement, its smallest size kept inside it too; the batch frame, the hidden update frame from
// SetWebUpdateFactory, "Script &Studio..." after a separator at the end of the batch frame's tool bar when
// SetScriptStudioCommand holds a command, the strip with product and version and the links to the home page and
// the contact address (ProductHomePage, ProductContactAddress), the program's image model, and with
// "DBSettings"/"OpenCatalog" 1 the catalogue over a connected data module) and the start: InitializeMainUnit (the
// settings key, every right for the user), the application title and help file (ReRootHelpFile),
// MainWindowCaption.
#pragma once

#include "foundation/objects/Classes.h"
#include "shell/docking/uDockForm.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;

namespace brs {

class TCatalog;
class TCatalogItemProp;
class TImageCollection;
class TdlgCatalogTree;
class TImageModel;
class TPersistent;
class TKVDM;
class TfraBatchProcessor;
class TfraWebUpdate;

// ---- The start --------------------------------------------------------------------------------------------

// The main unit's start: the settings key "BRS", and every right (level 1000) for the current user. False,
// with the reason logged, when it fails; the program then ends without a window.
bool InitializeMainUnit();

// The application's title ("Brisval" until the main window sets its full title) and help file.
QString ApplicationTitle();
void SetApplicationTitle(const QString& Title);
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& FileName);
// The help file's design-time name.
inline constexpr const char* DesignHelpFile = "ZARORODOV.HLP";
// The home page and contact address the main window's bottom strip links to.
inline constexpr const char* ProductHomePage = "https://brisval.example.org/";
inline constexpr const char* ProductContactAddress = "contact@brisval.example.org";

// The help file re-rooted: the executable's folder, a separator and the file name of HelpFile, with every
// backslash turned into a slash.
QString ReRootHelpFile(const QString& ExecutableFolder, const QString& HelpFile);
// The main window's caption: the program's title, " - " and the version text.
QString MainWindowCaption(const QString& VersionText);

// The update frame comes from the update check's unit; without a factory no update frame is made and no
// check runs.
using TWebUpdateFactory = std::function<TfraWebUpdate*(QWidget* Owner)>;
TWebUpdateFactory SetWebUpdateFactory(TWebUpdateFactory Factory);

// The main window's "Script &Studio..." command edits the user's studio script through this hook, which the
// program fills (the shell does not link the scripting subsystem); without one the command is not offered.
using TScriptStudioCommand = std::function<void()>;
TScriptStudioCommand SetScriptStudioCommand(TScriptStudioCommand Command);   // answers the one replaced

// ---- The main window ----------------------------------------------------------------------------------------

// Where the main window goes before it is first shown: its design size, no larger than the screen's
// available area less the window frame's margins, centred in that area.
QRect FirstPlacement(const QSize& Design, const QMargins& Frame, const QRect& Available);

// The main window's left, right and bottom areas are the tool windows' panels.
class TfrmBrisval : public QMainWindow, public TDockPanelHost {
    Q_OBJECT
public:
    explicit TfrmBrisval(QWidget* Owner = nullptr);
    ~TfrmBrisval() override;

    // Translation, titles, help file, caption, the frame library, the image model (and catalogue), the
    // viewer's options. The constructor runs it.
    void FormCreate();
    // To the front, the silent update check when allowed, the batch frame initialised.
    void FormShow();
    // False when the user kept an unsaved batch (Cancel, or a save that did not happen).
    bool FormCloseQuery();

    TImageModel* Model() const { return FModel.get(); }
    TCatalog* Catalog() const { return FCatalog.get(); }

    TfraBatchProcessor* fraBatchProcessor1;
    TfraWebUpdate* fraWebUpdate1 = nullptr;  // none without an update factory
    QLabel* HTMLStaticText1;
    // The catalogue switch, checkable, after a separator at the end of the batch frame's tool bar; checked
    // while a catalogue is attached.
    QAction* actUseCatalog = nullptr;
    // "Script &Studio...", after the catalogue switch; none without the hook.
    QAction* actScriptStudio = nullptr;

    // The switch's step: on attaches the catalogue at once (a file the data module refuses leaves it off),
    // off closes the catalogue windows and detaches and frees the catalogue; the setting follows.
    void SetUseCatalog(bool On);

    // The label editor of the batch frame's viewer: the one catalogue tree window, made on first use and
    // docked where it was kept (the right area at first), filled with the viewer's marked images and shown.
    void OpenCatalogTree(QObject* Sender);
    TdlgCatalogTree* CatalogTree() const { return FCatalogTree; }
    // Handled by nothing.
    void DockPanelChanged(bool Shown, TDockableForm* Window) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void OpenCatalog();
    void CloseCatalog();
    bool CatalogTreeShown() const;
    // The viewer's catalogue-tree events while the window is shown.
    void CatalogTreeAdd(TPersistent* Sender);
    void CatalogTreeRemove(TPersistent* Sender);
    void CatalogTreeAddSelected(TPersistent* Sender);
    void CatalogTreeClear(TPersistent* Sender);
    void FillCatalogTreeSelection();
    // After a label changed in the tree: the viewer asks the catalogue for its ratings again.
    void CatalogTreePropChanged();
    // A label or rating picked in the tree's browse mode: its photos in the viewer as a catalogue collection.
    // Another node gives the viewer the batch's collection again.
    void CatalogTreeItemChanged();
    // The viewer back on the batch's collection when it shows the catalogue's; the catalogue collection goes.
    void LeaveCatalogCollection();
    // The first placement on the window's screen; the smallest size is kept inside that screen too, so
    // that the contents shrink rather than reach past its edges (a maximized window that the window system
    // does not maximize stays inside as well).
    void FitToScreen();

    TOwnedPtr<TImageModel> FModel;
    TOwnedPtr<TKVDM> FDataModule;
    TOwnedPtr<TCatalog> FCatalog;
    TdlgCatalogTree* FCatalogTree = nullptr;
    // The catalogue collection the viewer shows for the tree's picked label (its node kept with it).
    TOwnedPtr<TImageCollection> FCatalogCollection;
    TOwnedPtr<TCatalogItemProp> FCatalogLabel;
    const void* FCatalogTreePressed = nullptr;  // the tree's node pressed last with the mouse (only compared)
    bool FShown = false;
};

}  // namespace brs
