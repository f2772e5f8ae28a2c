/*
 * Builds and drives the script editing window: a visual form designer and a source editor that
 * share one design surface, FSurface, and its scripter. Loading an item fills the surface, and
 * SurfaceLoaded then copies its source, syntax and component names into the widgets. Until
 * StoreSource runs, edited text lives only in the editor, so saving, running and comparing go
 * through that call first. Selection changes flow from the surface's designer into the component
 * combo, the inspector and the enabled state of the commands. An application-wide event filter
 * decides whether a key edits text or triggers a command.
 */
#include "formScriptDesigner.h"

#include "ObjectInspector.h"
#include "PascalStyler.h"
#include "SourceMemo.h"
#include "formSetup.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "scripting/engine/ScriptError.h"
#include "scripting/uScripting.h"
#include "scripting/ukvScripter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace brs::script {

// ---- The find dialog ------------------------------------------------------------------------------------------

TSourceFindDialog::TSourceFindDialog(TSourceMemo* Memo, QWidget* Parent) : QDialog(Parent), FMemo(Memo)
{
    setWindowTitle(QStringLiteral("Find"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    grid->addWidget(edtFind, 0, 1);
    chbWholeWord = new QCheckBox(QStringLiteral("Match whole word only"), this);
    chbCase = new QCheckBox(QStringLiteral("Match case"), this);
    grid->addWidget(chbWholeWord, 1, 0, 1, 2);
    grid->addWidget(chbCase, 2, 0, 1, 2);
    auto* next = new QPushButton(QStringLiteral("Find Next"), this);
    next->setObjectName(QStringLiteral("btnFindNext"));
    next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(next, 0, 2);
    grid->addWidget(cancel, 1, 2);
    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The search runs forward from the editor's caret to the end of the document and does not wrap. A
// hit becomes the editor's selection, so calling again carries on behind it.
bool TSourceFindDialog::FindNext()
{
    const QString text = edtFind->text();
    // Empty text ends the call quietly: no search and no message.
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (chbCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (chbWholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
    if (FMemo->find(text, flags)) return true;
    MessageDlg(QString::fromLatin1(NotFoundText), mtInformation, {mbOK});
    return false;
}

// ---- The studio -----------------------------------------------------------------------------------------------

TfrmScriptStudio::TfrmScriptStudio(QWidget* Owner) : QMainWindow(Owner)
{
    setObjectName(QStringLiteral("frmScriptStudio"));
    setWindowTitle(QStringLiteral("Script Studio"));
    // The widgets come first because BuildCommands and the surface set-up below use them. FSurface
    // is still null during both calls, so nothing they run at once may touch it.
    BuildWindow();
    BuildCommands();
    // The design surface, owned by the studio.
    FSurface = NewObject<TScriptDesign>(nullptr);
    FSurface->SetPalettePages(pcTabs);
    // Runs SurfaceLoaded whenever the surface reports that it is initialised, which is how a
    // loaded item reaches the editor, the syntax box and the inspector.
    FSurface->OnInitialize = TNotifyEvent::FromFunction([this](TPersistent*) { SurfaceLoaded(); }, this);
    FSurface->SetName(QStringLiteral("frmDesigner1"));
    FSurface->SetBounds(0, 0, 640, 480);
    // Set after the surface has its name and bounds. SelectionChanged uses FSurface without a null
    // check, so the destructor takes this handler away before it frees the surface.
    FSurface->FormDesigner->OnChange = [this] { SelectionChanged(); };
    cmpObjectInspector->SetRoot(FSurface);
    cmpObjectInspector->SetEditor(mmSource);
    FillComponentCombo();
    // The filter sits on the application, not on the window, because key events go to the focused
    // child widget and the window's own filter would not see them.
    qApp->installEventFilter(this);
    // Comes last, since it reads the pages, the actions and the surface, all of which must exist
    // by now.
    UpdateActions();
}

TfrmScriptStudio::~TfrmScriptStudio()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
    // Stops events from reaching eventFilter, which reads mmSource and actFind, while the window
    // is being taken apart.
    qApp->removeEventFilter(this);
    // The inspector lets go of the surface before the surface is freed, so that it is not left
    // pointing at a dead root.
    cmpObjectInspector->SetRoot(nullptr);
    // Freeing the surface could still change the selection; without a handler that can no longer
    // call SelectionChanged on a half-destroyed studio.
    if (FSurface) FSurface->FormDesigner->OnChange = nullptr;
    Free(FSurface);
    FSurface = nullptr;
}

void TfrmScriptStudio::BuildWindow()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    setCentralWidget(Splitter1);

    pnlObjectInspector = new QWidget(Splitter1);
    pnlObjectInspector->setObjectName(QStringLiteral("pnlObjectInspector"));
    auto* left = new QVBoxLayout(pnlObjectInspector);
    left->setContentsMargins(2, 2, 2, 2);
    Panel2 = new QWidget(pnlObjectInspector);
    auto* top = new QVBoxLayout(Panel2);
    top->setContentsMargins(0, 0, 0, 0);
    cmbObjectInspector = new QComboBox(Panel2);
    cmbObjectInspector->setObjectName(QStringLiteral("cmbObjectInspector"));
    top->addWidget(cmbObjectInspector);
    left->addWidget(Panel2);
    tbcObjectInspector = new QTabBar(pnlObjectInspector);
    tbcObjectInspector->setObjectName(QStringLiteral("tbcObjectInspector"));
    // The tab order matters: the tab's index goes straight to the inspector's SetMode, 0 for
    // Properties and 1 for Events.
    tbcObjectInspector->addTab(QStringLiteral("Properties"));
    tbcObjectInspector->addTab(QStringLiteral("Events"));
    left->addWidget(tbcObjectInspector);
    cmpObjectInspector = new TObjectInspector(pnlObjectInspector);
    cmpObjectInspector->setObjectName(QStringLiteral("cmpObjectInspector"));
    left->addWidget(cmpObjectInspector, 1);

    auto* right = new QWidget(Splitter1);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    pnlPages = new QWidget(right);
    pnlPages->setObjectName(QStringLiteral("pnlPages"));
    auto* pages = new QVBoxLayout(pnlPages);
    pages->setContentsMargins(0, 0, 0, 0);
    pcTabs = new QTabWidget(pnlPages);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    pages->addWidget(pcTabs);
    column->addWidget(pnlPages);
    pnlDesign = new QWidget(right);
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    auto* design = new QVBoxLayout(pnlDesign);
    design->setContentsMargins(0, 0, 0, 0);
    pcDesign = new QTabWidget(pnlDesign);
    pcDesign->setObjectName(QStringLiteral("pcDesign"));
    tsDesign = new QWidget;
    tsDesign->setObjectName(QStringLiteral("tsDesign"));
    auto* designPage = new QVBoxLayout(tsDesign);
    designPage->setContentsMargins(0, 0, 0, 0);
    sbDesign = new QScrollArea(tsDesign);
    sbDesign->setObjectName(QStringLiteral("sbDesign"));
    // A plain host widget without a layout. The scroll area does not resize it, so ShowDesign must
    // size it to the form, and scroll bars appear when the form is larger than the view.
    sbDesign->setWidget(new QWidget);
    sbDesign->widget()->setObjectName(QStringLiteral("pnlSurfaceHost"));
    designPage->addWidget(sbDesign);
    pcDesign->addTab(tsDesign, QStringLiteral("Form Design"));
    tsSource = new QWidget;
    tsSource->setObjectName(QStringLiteral("tsSource"));
    auto* sourcePage = new QVBoxLayout(tsSource);
    sourcePage->setContentsMargins(0, 0, 0, 0);
    mmSource = new TSourceMemo(tsSource);
    mmSource->setObjectName(QStringLiteral("mmSource"));
    sourcePage->addWidget(mmSource);
    pcDesign->addTab(tsSource, QStringLiteral("Source Code"));
    pcDesign->setCurrentWidget(tsDesign);
    design->addWidget(pcDesign);
    column->addWidget(pnlDesign, 1);
    // Only the right-hand side has a stretch factor, so extra width goes to the pages while the
    // inspector keeps roughly its 260 pixels.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({260, 900});

    // The styler works on the editor's document, so the editor has to exist first.
    AdvPascalMemoStyler1 = new TPascalStyler(mmSource->document());
    AdvMemoFindDialog1 = new TSourceFindDialog(mmSource, this);
    AdvMemoFindDialog1->setObjectName(QStringLiteral("AdvMemoFindDialog1"));

    connect(tbcObjectInspector, &QTabBar::currentChanged, this, [this](int index) {
        cmpObjectInspector->BeginUpdate();
        cmpObjectInspector->SetMode(index);
        cmpObjectInspector->EndUpdate();
    });
    cmpObjectInspector->OnShowCode = [this] { pcDesign->setCurrentWidget(tsSource); };
    // The activated signal comes only from a choice by the user. FillComponentCombo and
    // SelectionChanged can therefore set the index from code without selecting on the surface
    // again.
    connect(cmbObjectInspector, &QComboBox::activated, this, [this](int index) {
        if (!FSurface) return;
        const QString name = cmbObjectInspector->itemText(index);
        // The combo holds names only, so the component is looked up by name. If no component
        // matches, as for the form's own entry, the form is selected.
        TComponent* chosen = FSurface;
        for (int i = 0; i < FSurface->ComponentCount(); ++i)
            if (FSurface->Component(i)->Name() == name) chosen = FSurface->Component(i);
        FSurface->FormDesigner->Select(chosen);
    });
    // Connected after the pages were added and the first one chosen: those steps emit
    // currentChanged too, and UpdateActions would then use actions that BuildCommands has not made
    // yet.
    connect(pcDesign, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
}

// Makes a command owned by the window. Without a hint the tooltip falls back to the caption minus
// its ampersand, so "&Find" gives "Find", and the status tip stays empty.
QAction* TfrmScriptStudio::MakeAction(const QString& Caption, const QKeySequence& Shortcut, const QString& Hint)
{
    auto* action = new QAction(Caption, this);
    action->setShortcut(Shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(Hint.isEmpty() ? QString(Caption).remove(QLatin1Char('&')) : Hint);
    action->setStatusTip(Hint);
    // Adding the action to the window itself makes its shortcut work even when no menu or toolbar
    // shows it, as is the case for Find.
    addAction(action);
    return action;
}

void TfrmScriptStudio::BuildCommands()
{
    actFind = MakeAction(QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F), QString());
    actRun = MakeAction(QStringLiteral("&Run"), QKeySequence(Qt::Key_F9), QStringLiteral("run this script..."));
    actToggleDesignSource = MakeAction(QStringLiteral("&Toggle Design/Source"), QKeySequence(Qt::Key_F12),
                                       QStringLiteral("toggle design/source code..."));
    actDelete = MakeAction(QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete), QStringLiteral("delete selected controls from design..."));
    actCopy = MakeAction(QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), QStringLiteral("copy selected controls to clipboard..."));
    actCut = MakeAction(QStringLiteral("&Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), QStringLiteral("cut the selected controls to clipboard..."));
    actPaste = MakeAction(QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
                          QStringLiteral("paste the components from clipboard to design..."));
    actAlign = MakeAction(QStringLiteral("&Alignment..."), QKeySequence(Qt::CTRL | Qt::Key_M), QStringLiteral("show alignment dialog..."));
    actSelectAll = MakeAction(QStringLiteral("&Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), QString());
    actSizing = MakeAction(QStringLiteral("&Sizing..."), QKeySequence(Qt::CTRL | Qt::Key_N), QStringLiteral("show sizing dialog..."));
    actTabOrder = MakeAction(QStringLiteral("&Tab Order"), QKeySequence(Qt::CTRL | Qt::Key_T),
                             QStringLiteral("change the tab order or the controls..."));
    actSetup = MakeAction(QStringLiteral("&Setup"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), QStringLiteral("setup the designer..."));
    const std::pair<QAction*, const char*> names[] = {
        {actFind, "actFind"}, {actRun, "actRun"}, {actToggleDesignSource, "actToggleDesignSource"}, {actDelete, "actDelete"},
        {actCopy, "actCopy"}, {actCut, "actCut"}, {actPaste, "actPaste"}, {actAlign, "actAlign"},
        {actSelectAll, "actSelectAll"}, {actSizing, "actSizing"}, {actTabOrder, "actTabOrder"}, {actSetup, "actSetup"}};
    for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));

    connect(actFind, &QAction::triggered, this, [this] { actFindExecute(); });
    connect(actRun, &QAction::triggered, this, [this] { actRunExecute(); });
    connect(actToggleDesignSource, &QAction::triggered, this, [this] { actToggleDesignSourceExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    // This and the surface commands below use FSurface unchecked; they rely on UpdateActions,
    // which disables them when there is no surface.
    connect(actCopy, &QAction::triggered, this, [this] { FSurface->FormDesigner->CopyToClipboard(); });
    connect(actCut, &QAction::triggered, this, [this] { FSurface->FormDesigner->CutToClipboard(); });
    connect(actPaste, &QAction::triggered, this, [this] { FSurface->FormDesigner->PasteFromClipboard(); });
    connect(actAlign, &QAction::triggered, this, [this] { FSurface->FormDesigner->ShowAlignmentDialog(); });
    connect(actSelectAll, &QAction::triggered, this, [this] { FSurface->FormDesigner->SelectAll(); });
    connect(actSizing, &QAction::triggered, this, [this] { FSurface->FormDesigner->ShowSizingDialog(); });
    connect(actTabOrder, &QAction::triggered, this, [this] { FSurface->FormDesigner->ShowTabOrderDialog(); });
    connect(actSetup, &QAction::triggered, this, [this] { actSetupExecute(); });
    // The Setup command stays hidden, and a hidden action's shortcut is off: its keys reach it apart.
    auto* setupKeys = new QShortcut(actSetup->shortcut(), this);
    // Both the action and this shortcut own the same keys. Keep the action hidden: if it were
    // visible and enabled, Qt would treat the keys as ambiguous and activate neither.
    connect(setupKeys, &QShortcut::activated, this, [this] { actSetupExecute(); });

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setMovable(false);
    for (QAction* a : {actCopy, actCut, actPaste, actDelete}) ToolBar1->addAction(a);
    ToolBar1->addSeparator();
    for (QAction* a : {actAlign, actSizing, actTabOrder}) ToolBar1->addAction(a);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actRun);
    ToolBar1->addSeparator();
    auto* syntaxLabel = new QLabel(QStringLiteral(" Syntax: "), ToolBar1);
    ToolBar1->addWidget(syntaxLabel);
    cmbSyntax = new QComboBox(ToolBar1);
    cmbSyntax->setObjectName(QStringLiteral("cmbSyntax"));
    // Each entry carries its language as item data. SurfaceLoaded and SyntaxChosen go by that
    // data, so the entries can be reordered or renamed freely.
    cmbSyntax->addItem(QStringLiteral("Pascal"), int(slPascal));
    cmbSyntax->addItem(QStringLiteral("Basic"), int(slBasic));
    cmbSyntax->setToolTip(QStringLiteral("the syntax the script is written in"));
    syntaxLabel->setBuddy(cmbSyntax);
    ToolBar1->addWidget(cmbSyntax);
    // As with the component combo, only a user's choice arrives here; showing a loaded form's
    // syntax does not write it back to the scripter.
    connect(cmbSyntax, &QComboBox::activated, this, [this](int index) { SyntaxChosen(index); });

    AdvMainMenu1 = menuBar();
    AdvMainMenu1->setObjectName(QStringLiteral("AdvMainMenu1"));
    AdvMainMenu1->addMenu(QStringLiteral("&File"));
    QMenu* edit = AdvMainMenu1->addMenu(QStringLiteral("&Edit"));
    edit->addActions({actCopy, actCut, actPaste});
    edit->addSeparator();
    edit->addAction(actDelete);
    QMenu* view = AdvMainMenu1->addMenu(QStringLiteral("&View"));
    view->addAction(actToggleDesignSource);
    view->addSeparator();
    view->addActions({actAlign, actSizing, actTabOrder});
    view->addSeparator();
    view->addAction(actSetup);
    view->addSeparator();
    view->addAction(actSelectAll);
    QMenu* run = AdvMainMenu1->addMenu(QStringLiteral("&Run"));
    run->addAction(actRun);
    // Find works on the source page; it has no menu item or button.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    connect(view, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

// Needs both conditions, so the commands tied to it go off while a dialog has the focus or a Run
// has hidden the window.
bool TfrmScriptStudio::Active() const { return isActiveWindow() && isVisible(); }

void TfrmScriptStudio::UpdateActions()
{
    const bool active = Active();
    const bool surface = FSurface != nullptr;
    // The order of the tests matters: the designer is asked only once the surface is known to
    // exist.
    const bool selection = active && surface && FSurface->FormDesigner->HasSelection();
    actFind->setEnabled(active && pcDesign->currentWidget() == tsSource);
    actRun->setEnabled(active && surface);
    actToggleDesignSource->setEnabled(true);
    // These depend on the surface's selection and not on the visible page; eventFilter is what
    // keeps their shortcuts away from someone typing in the editor.
    for (QAction* a : {actDelete, actCopy, actCut, actAlign, actSizing, actTabOrder}) a->setEnabled(selection);
    actPaste->setEnabled(active && surface);
    actSelectAll->setEnabled(active && surface);
    actSetup->setEnabled(true);
    // Hidden anew on each pass, which keeps the action's own shortcut off; the separate shortcut
    // made in BuildCommands still opens the dialog.
    actSetup->setVisible(false);
}

// ---- Loading, showing, closing --------------------------------------------------------------------------------

void TfrmScriptStudio::LoadItem(TScriptItem& Item) { FSurface->LoadFromScriptItem(&Item); }

// Brings the widgets in line with a freshly initialised surface. The editor's previous text is
// replaced, so anything not stored before is gone.
void TfrmScriptStudio::SurfaceLoaded()
{
    // A form stored without a name of its own keeps the studio's.
    if (FSurface->Name().isEmpty()) FSurface->SetName(QStringLiteral("frmDesigner1"));
    FSurface->FormDesigner->Select(FSurface);
    mmSource->SetLines(FSurface->Scripter->SourceCode());
    // A language that is not in the list gives index -1, which leaves the box without a choice and
    // the scripter's language unchanged.
    cmbSyntax->setCurrentIndex(cmbSyntax->findData(int(FSurface->Scripter->Language())));
    cmpObjectInspector->SetRoot(FSurface);
    cmpObjectInspector->SetEditor(mmSource);
    FillComponentCombo();
}

// Rebuilds the list while keeping the shown name where it can. It changes neither the surface's
// selection nor the inspector; callers do that themselves.
void TfrmScriptStudio::FillComponentCombo()
{
    // Controls only: the form, then its controls.
    const QString current = cmbObjectInspector->currentText();
    // The shown name was saved above because clearing the box loses it.
    cmbObjectInspector->clear();
    if (!FSurface) return;
    cmbObjectInspector->addItem(FSurface->Name());
    for (int i = 0; i < FSurface->ComponentCount(); ++i)
        if (dynamic_cast<TControl*>(FSurface->Component(i))) cmbObjectInspector->addItem(FSurface->Component(i)->Name());
    const int at = cmbObjectInspector->findText(current);
    // A name that is gone, say after a delete or a rename, falls back to entry 0, the form.
    cmbObjectInspector->setCurrentIndex(at < 0 ? 0 : at);
}

void TfrmScriptStudio::SyntaxChosen(int Index)
{
    // The form keeps the syntax: a Run, the saved item and the handlers the inspector writes follow it.
    if (!FSurface || !FSurface->Scripter || Index < 0) return;
    FSurface->Scripter->SetLanguage(TScriptLanguage(cmbSyntax->itemData(Index).toInt()));
}

void TfrmScriptStudio::SelectionChanged()
{
    TComponent* selected = FSurface->FormDesigner->Selected();
    // With nothing selected the form itself is inspected, so the inspector always has a subject.
    if (!selected) selected = FSurface;
    // Names or components may have changed along with the selection, so the list is rebuilt before
    // the selected name is looked up in it.
    FillComponentCombo();
    const int at = cmbObjectInspector->findText(selected->Name());
    // A selected component that is not a control has no entry in the list. The combo then stays as
    // it was, while the inspector still shows that component.
    if (at >= 0) cmbObjectInspector->setCurrentIndex(at);
    cmpObjectInspector->SetCurrent(selected);
    UpdateActions();
}

void TfrmScriptStudio::ShowModal()
{
    // Set only here, so a studio opened with a plain show() closes without asking.
    FAskOnClose = true;
    FDiscarded = false;
    // Modality takes effect when a window is shown, so it has to be set before showMaximized.
    setWindowModality(Qt::ApplicationModal);
    showMaximized();
    // A loop of its own is used because hiding the window must not end the modal run:
    // actRunExecute hides and shows it again, and only closeEvent quits the loop.
    QEventLoop loop;
    FLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local object; clearing the pointer keeps a later close from calling quit on a
    // dead loop.
    FLoop = nullptr;
}

void TfrmScriptStudio::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Designing starts on the surface as it was loaded, once the window is up.
    QMetaObject::invokeMethod(this, [this] { ShowDesign(); }, Qt::QueuedConnection);
}

void TfrmScriptStudio::ShowDesign()
{
    if (!FSurface) return;
    // Switching off and on again restarts the designer even if it was already active.
    FSurface->FormDesigner->SetActive(false);
    FSurface->FormDesigner->SetActive(true);
    QWidget* host = sbDesign->widget();
    QWidget* surface = FSurface->Widget();
    // Moves the surface's widget into the scroll area once; later calls find it there. Changing
    // the parent hides a widget, hence the show() further down.
    if (surface->parentWidget() != host) surface->setParent(host, Qt::Widget);
    surface->setGeometry(FSurface->Left(), FSurface->Top(), FSurface->Width(), FSurface->Height());
    // The host must reach the form's far corner. A form at 10, 20 that measures 640 by 480 needs a
    // host of 650 by 500.
    host->resize(FSurface->Left() + FSurface->Width(), FSurface->Top() + FSurface->Height());
    FSurface->SetVisible(true);
    surface->show();
    FSurface->FormDesigner->Update();
    SelectionChanged();
    // Taken once, after the designer has settled, so set-up effects do not count as edits. Later
    // calls, such as the one after a Run, keep the first state, so edits made before the Run still
    // count as changes.
    if (!FShownDesign) FShownDesign = DesignBytes();
}

// Gives a byte image of the design for comparison only. It stores the editor's text, saves into a
// scratch item and then puts the scripter's former source back, so asking whether something
// changed does not itself store the text.
QByteArray TfrmScriptStudio::DesignBytes()
{
    if (!FSurface) return {};
    TOwnedPtr<TScriptItem> scratch(NewObject<TScriptItem>(nullptr));
    const QStringList kept = FSurface->Scripter ? FSurface->Scripter->SourceCode() : QStringList();
    StoreSource();
    FSurface->SaveToScriptItem(scratch.get());
    if (FSurface->Scripter) FSurface->Scripter->SetSourceCode(kept);
    // The zero byte marks where the form ends and the source begins; without it, "ab" plus "c"
    // would equal "a" plus "bc".
    return scratch->FormStream + '\0' + scratch->SourceCode()->Text().toUtf8();
}

void TfrmScriptStudio::StoreSource()
{
    if (FSurface && FSurface->Scripter) FSurface->Scripter->SetSourceCode(mmSource->Lines());
}

void TfrmScriptStudio::closeEvent(QCloseEvent* Event)
{
    // The cheap tests come first; the design is serialised only for a modal studio that has
    // recorded its starting state.
    if (FAskOnClose && FShownDesign && DesignBytes() != *FShownDesign) {
        const TModalResult answer = MessageDlg(QString::fromLatin1(SaveChangesText), mtConfirmation, {mbYes, mbNo, mbCancel});
        // Anything but a clear Yes or No counts as Cancel: the event is ignored, the window stays
        // and the loop keeps running.
        if (answer != mrYes && answer != mrNo) {
            Event->ignore();
            return;
        }
        FDiscarded = answer == mrNo;
    }
    // Happens after No as well, so the scripter holds the edited text either way. The caller has
    // to check Discarded() before taking the design over.
    StoreSource();
    QMainWindow::closeEvent(Event);
    // Lets ShowModal return. There is no loop when the studio was shown without it.
    if (FLoop) FLoop->quit();
}

bool TfrmScriptStudio::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::WindowActivate || Event->type() == QEvent::WindowDeactivate) {
        // The filter sees the activation of all windows in the application, but only this one's
        // affects the commands. The event is passed on in each case.
        if (Watched == this) UpdateActions();
        return false;
    }
    // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary key press in the focused widget; leaving it alone lets the shortcut fire.
    if (Event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(Watched);
    // Dialogs such as Find and Setup are windows of their own, so their keys are left alone.
    if (!widget || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // Text boxes and editable combo boxes take every key but Tab, so Del and Ctrl+C/X/V edit their text; the
    // code editor takes every key but Tab, the function keys (Run, Toggle) and Ctrl+F (Find).
    auto* line = qobject_cast<QLineEdit*>(widget);
    auto* combo = qobject_cast<QComboBox*>(widget);
    // The editor is a scroll area whose viewport can also be the watched object, so both count as
    // the editor.
    const bool memo = widget == mmSource || widget == mmSource->viewport();
    if (memo) {
        if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35) return false;
        // Compared with the action's own shortcut, so giving Find other keys needs no change here.
        if (QKeySequence(key->keyCombination()) == actFind->shortcut()) return false;
    } else if (!line && !(combo && combo->isEditable())) {
        return false;
    }
    // For example, Del in the editor ends up here and deletes a character, whereas F9 returned
    // false above and starts a Run.
    Event->accept();
    return true;
}

// ---- Commands -------------------------------------------------------------------------------------------------

void TfrmScriptStudio::actFindExecute()
{
    if (pcDesign->currentWidget() != tsSource) return;
    // The dialog is shown without blocking, so the user can edit between two searches.
    AdvMemoFindDialog1->show();
    AdvMemoFindDialog1->raise();
    AdvMemoFindDialog1->activateWindow();
    AdvMemoFindDialog1->edtFind->setFocus();
}

void TfrmScriptStudio::actToggleDesignSourceExecute()
{
    // Steps to the next page and wraps round: with two pages, (0 + 1) % 2 is 1 and (1 + 1) % 2 is
    // 0.
    pcDesign->setCurrentIndex((pcDesign->currentIndex() + 1) % pcDesign->count());
}

void TfrmScriptStudio::actDeleteExecute()
{
    // The action's enabled state does not look at the page, so this test keeps Delete from
    // removing controls while the source page is in front.
    if (pcDesign->currentWidget() != tsDesign) return;
    FSurface->FormDesigner->DeleteSelection();
    // The order matters: the list loses the deleted names first, then entry 0, the form, is
    // chosen, and the inspector moves to the form so that it does not keep showing a deleted
    // component.
    FillComponentCombo();
    cmbObjectInspector->setCurrentIndex(0);
    cmpObjectInspector->SetCurrent(FSurface);
}

// Runs the design as it stands, editor text included, from a temporary item. The item that was
// loaded is not written, and the temporary one is freed before the window returns.
void TfrmScriptStudio::actRunExecute()
{
    if (!FSurface) return;
    // Only hides the window. No close event is sent, so there is no question about changes and
    // ShowModal keeps waiting.
    hide();
    {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        try {
            // Must come before the save, which takes the source from the scripter and would
            // otherwise run the old text.
            StoreSource();
            FSurface->SaveToScriptItem(item.get());
            item->Execute(nullptr);
        } catch (const EScriptError& e) {
            MessageDlg(QStringLiteral("%1\nLine %2, column %3").arg(e.Message()).arg(e.Line).arg(e.Col), mtError, {mbOK});
        } catch (const Exception& e) {
            MessageDlg(e.Message(), mtError, {mbOK});
        } catch (const std::exception& e) {
            MessageDlg(QString::fromLocal8Bit(e.what()), mtError, {mbOK});
        }
    }
    // Reached after a good run and after each error caught above, so the studio comes back in both
    // cases.
    showMaximized();
    raise();
    activateWindow();
}

void TfrmScriptStudio::actSetupExecute()
{
    if (!FSurface) return;
    TfrmSetup dialog(this, FSurface);
    // Cancel leaves the designer untouched, since the dialog writes nothing by itself.
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.WriteTo(*FSurface->FormDesigner);
    FSurface->FormDesigner->Update();
}

}  // namespace brs::script
