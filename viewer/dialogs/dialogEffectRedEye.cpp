// The red-eye dialog: its window, the tool it installs, the tolerance, undo, and its install as the effect
// processor's red-eye dialog.
#include "viewer/dialogs/dialogEffectRedEye.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "viewer/uViewerLog.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace brs {

namespace {

// Shared by the destructor, which writes the value, and StoredTolerance, which reads it; both must
// use the same name.
const QString CToleranceName = QStringLiteral("RedEyeTolerance");
constexpr int CPanelHeight = 34;

}  // namespace

TfraEffectRedEye::TfraEffectRedEye(QWidget* Owner) : QWidget(Owner)
{
    setObjectName(QStringLiteral("fraEffectRedEye1"));
    ImageScrollBox1 = new TImageScrollBox(this);
    ImageScrollBox1->setObjectName(QStringLiteral("ImageScrollBox1"));
    ImageScrollBox1->SetZoomMode(zmFullPage);
    // Set before FormShow hands the view a tool made with new, which the dialog itself does not
    // delete.
    ImageScrollBox1->SetMouseHandlerOwnership(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImageScrollBox1);
}

// Builds the window without a picture or a tool: the caller puts the picture into GetGraphic()
// before ShowModal, and FormShow installs the tool.
TdlgEffectRedEye::TdlgEffectRedEye(QWidget* Owner) : TCorvitForm(Owner, QString(), true)
{
    setObjectName(QStringLiteral("dlgEffectRedEye"));
    setWindowTitle(QStringLiteral("Red-Eye Eliminator..."));
    resize(640, 480);
    SetFormPosition(this, poScreenCenter);
    fraEffectRedEye1 = new TfraEffectRedEye(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(CPanelHeight);
    actUndo = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Undo"), this);
    actUndo->setObjectName(QStringLiteral("actUndo"));
    actUndo->setToolTip(QStringLiteral("undo..."));
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Added to the dialog as well as to the button, so that Ctrl+Z belongs to the whole window.
    addAction(actUndo);
    connect(actUndo, &QAction::triggered, this, [this] { UndoExecute(); });
    btnUndo = new QToolButton(Panel1);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnUndo->setDefaultAction(actUndo);
    btnUndo->setAutoRaise(true);
    lblTolerance = new QLabel(QStringLiteral("Magic Wand Tolerance"), Panel1);
    lblTolerance->setObjectName(QStringLiteral("lblTolerance"));
    tbTolerance = new QSlider(Qt::Horizontal, Panel1);
    tbTolerance->setObjectName(QStringLiteral("tbTolerance"));
    tbTolerance->setRange(1, 100);
    tbTolerance->setTickInterval(10);
    tbTolerance->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so ToleranceChanged does not run during construction.
    tbTolerance->setValue(DefaultTolerance);
    tbTolerance->setToolTip(QString::number(DefaultTolerance));
    connect(tbTolerance, &QSlider::valueChanged, this, [this](int position) { ToleranceChanged(position); });
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 2, 4, 2);
    panel->addWidget(btnUndo);
    panel->addWidget(lblTolerance);
    panel->addWidget(tbTolerance, 1);
    panel->addSpacing(16);
    panel->addWidget(Button1);
    panel->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fraEffectRedEye1, 1);
    layout->addWidget(Panel1);

    FAlphaShow = std::make_unique<TAlphaShow>(this);
    // A plain pointer for access; FAlphaShow owns the object.
    AlphaShow1 = FAlphaShow.get();
    AlphaShow1->SetSpeedSetting(asFast);
    AlphaShow1->Loaded();
    // The captions above are plain English literals, so the translation comes last, when the
    // widgets exist.
    TranslateForm(this);
}

// Stores the tolerance after Cancel as well as after OK. The body runs before the child widgets
// are deleted, so Tool() can still reach the view.
TdlgEffectRedEye::~TdlgEffectRedEye()
{
    const int tolerance = Tool() ? Tool()->Tolerance : FTolerance;
    // An exception leaving a destructor would end the program, so a failed write is just logged.
    try {
        WriteToRegistry(QString(), CToleranceName, Variant(tolerance));
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "the red-eye tolerance was not stored:" << e.Message();
    }
}

TDibGraphic* TdlgEffectRedEye::GetGraphic() { return fraEffectRedEye1->ImageScrollBox1->Graphic(); }

// Closing the window or pressing Escape rejects the dialog too, so everything but OK gives
// mrCancel.
TModalResult TdlgEffectRedEye::ShowModal() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

TRedEyeMouseHandler* TdlgEffectRedEye::Tool() const
{
    // Gives null while the view has no handler or one of another type, so callers must test the
    // result.
    return dynamic_cast<TRedEyeMouseHandler*>(fraEffectRedEye1->ImageScrollBox1->MouseHandler());
}

int TdlgEffectRedEye::StoredTolerance()
{
    const std::optional<int> stored = ReadStoredNumber(QString(), CToleranceName);
    // The limits are those of the slider. A stored 45 is taken as it is, while 0 or 250 gives 30
    // instead of the nearest limit.
    return stored && *stored >= 1 && *stored <= 100 ? *stored : DefaultTolerance;
}

void TdlgEffectRedEye::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    FormShow();
}

// Prepares one use of the dialog and expects the picture to be in the view already. The undo copy
// is taken first, before the tool can change a pixel.
void TdlgEffectRedEye::FormShow()
{
    TImageScrollBox* box = fraEffectRedEye1->ImageScrollBox1;
    FUndoBitmap->Assign(GetGraphic());
    box->Redraw(true);
    box->SetMouseHandlerMode(mhNone);
    auto* tool = new TRedEyeMouseHandler(box);
    box->SetMouseHandler(tool);
    tool->SetMarchingAnts(true);
    tool->SetShowHandles(false);
    // Tool, FTolerance and slider have to agree; ToleranceChanged keeps them so from here on.
    FTolerance = tool->Tolerance = StoredTolerance();
    {
        // Without the blocker a changed value would run ToleranceChanged and pop up a hint at the
        // mouse cursor. The slider's tooltip is therefore set by hand below.
        const QSignalBlocker quiet(tbTolerance);
        tbTolerance->setValue(FTolerance);
    }
    tbTolerance->setToolTip(QString::number(FTolerance));
    if (!FTipPosted) {
        FTipPosted = true;
        // Queued, so the notice waits until the show event is done and control is back in the
        // event loop. FTipPosted keeps a second notice from being queued meanwhile, and a call
        // still waiting is dropped if the dialog is destroyed.
        QMetaObject::invokeMethod(this, [this] { RedEyeTip(); }, Qt::QueuedConnection);
    }
}

void TdlgEffectRedEye::RedEyeTip()
{
    // Cleared before the notice, so a later show can queue it again; SayOnce takes care of the
    // once.
    FTipPosted = false;
    SayOnce(QStringLiteral("redEyeTip"),
            TranslateText(QStringLiteral("Drag a frame around any red eye to get it removed. You can also point and "
                                         "click inside a red eye.")));
    fraEffectRedEye1->ImageScrollBox1->Redraw(true);
}

void TdlgEffectRedEye::ToleranceChanged(int Position)
{
    if (TRedEyeMouseHandler* tool = Tool())
        tool->Tolerance = Position;
    // Kept beside the tool's own value, so the destructor has a tolerance to store when there is
    // no tool.
    FTolerance = Position;
    tbTolerance->setToolTip(QString::number(Position));
    QToolTip::showText(QCursor::pos(), tbTolerance->toolTip(), tbTolerance);
}

void TdlgEffectRedEye::UndoExecute()
{
    // Goes back to the picture as shown in one step, however many eyes were treated. The copy
    // itself is unchanged, so undo works again after further edits.
    GetGraphic()->Assign(FUndoBitmap.get());
    fraEffectRedEye1->ImageScrollBox1->Redraw(true);
}

void InstallRedEyeDialog()
{
    // The factory makes a new dialog without an owner widget for each request; the returned
    // unique_ptr owns it, and its destruction stores the tolerance.
    SetRedEyeDialogFactory([] { return std::unique_ptr<IRedEyeDialog>(NewForm<TdlgEffectRedEye>(nullptr)); });
}

}  // namespace brs
