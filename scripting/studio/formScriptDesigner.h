// TfrmScriptStudio: the window in which the user designs a script item's form and writes its source. The
// "Form Design" page hosts a design surface (TScriptDesign) under the component palette, beside the object
// inspector; the "Source Code" page holds the code editor. The studio runs modally (ShowModal) and stays in
// its loop while a Run hides it; closing it copies the editor's lines into the surface's scripter.
#pragma once

#include <optional>

#include "foundation/objects/TypInfo.h"

#include <QDialog>
#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QTabBar;
class QTabWidget;
class QToolBar;

namespace brs::script {

class TObjectInspector;
class TPascalStyler;
class TScriptDesign;
class TScriptItem;
class TSourceMemo;

// The find dialog of the code editor: the text, whole words, case, and Find Next from the caret on.
class TSourceFindDialog : public QDialog {
public:
    explicit TSourceFindDialog(TSourceMemo* Memo, QWidget* Parent = nullptr);
    static constexpr const char* NotFoundText = "Finished searching the document. The search item was not found.";
    // Finds the next occurrence after the caret and selects it; false (with the not-found message) when none.
    bool FindNext();
    QLineEdit* edtFind;
    QCheckBox* chbCase;
    QCheckBox* chbWholeWord;

private:
    TSourceMemo* FMemo;
};

class TfrmScriptStudio : public QMainWindow {
public:
    explicit TfrmScriptStudio(QWidget* Owner = nullptr);
    ~TfrmScriptStudio() override;

    // The design surface (owned by the studio).
    TScriptDesign* Surface() const { return FSurface; }
    // Loads the item into the surface (the loader fills the editor and the inspector).
    void LoadItem(TScriptItem& Item);
    // Shows the studio maximised and returns when it is closed (also when a Run hid it in between). Closed
    // with the design or the source changed, it asks whether to save the changes: Cancel keeps it open, No
    // closes it with Discarded set.
    void ShowModal();
    // The user closed the studio refusing to save the changes: the edited item is to stay as it was.
    bool Discarded() const { return FDiscarded; }
    static constexpr const char* SaveChangesText = "The script has been changed. Do you want to save the changes?";
    // Copies the editor's lines into the surface's scripter (done on closing and before a Run).
    void StoreSource();
    // Runs the enabling rules of every command.
    void UpdateActions();
    // Puts the surface into "Form Design" and restarts its designer (what showing the studio queues).
    void ShowDesign();

    QWidget* pnlObjectInspector;
    QSplitter* Splitter1;
    QWidget* Panel2;
    QComboBox* cmbObjectInspector;
    QTabBar* tbcObjectInspector;
    TObjectInspector* cmpObjectInspector;
    QWidget* pnlPages;
    QTabWidget* pcTabs;
    QWidget* pnlDesign;
    QTabWidget* pcDesign;
    QWidget* tsDesign;
    QScrollArea* sbDesign;
    QWidget* tsSource;
    TSourceMemo* mmSource;
    QToolBar* ToolBar1;
    // The syntax the script is written in ("Pascal", "Basic"), kept with the form.
    QComboBox* cmbSyntax;
    QMenuBar* AdvMainMenu1;
    TPascalStyler* AdvPascalMemoStyler1;
    TSourceFindDialog* AdvMemoFindDialog1;

    QAction* actFind;
    QAction* actRun;
    QAction* actToggleDesignSource;
    QAction* actDelete;
    QAction* actCopy;
    QAction* actCut;
    QAction* actPaste;
    QAction* actAlign;
    QAction* actSelectAll;
    QAction* actSizing;
    QAction* actTabOrder;
    QAction* actSetup;

    void actFindExecute();
    void actRunExecute();
    void actToggleDesignSourceExecute();
    void actDeleteExecute();
    void actSetupExecute();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAction* MakeAction(const QString& Caption, const QKeySequence& Shortcut, const QString& Hint);
    void BuildWindow();
    void BuildCommands();
    void SurfaceLoaded();
    void FillComponentCombo();
    void SelectionChanged();
    void SyntaxChosen(int Index);
    bool Active() const;
    // The design with the editor's source, as saving would store it.
    QByteArray DesignBytes();
    TScriptDesign* FSurface = nullptr;
    bool FAskOnClose = false;
    bool FDiscarded = false;
    std::optional<QByteArray> FShownDesign;  // as it was when the studio first showed it
    QEventLoop* FLoop = nullptr;
};

}  // namespace brs::script
