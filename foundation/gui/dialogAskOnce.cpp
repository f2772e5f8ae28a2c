/*
 * Asks a question or shows a notice that the user can choose not to see again. The constructor
 * builds the widgets for both uses. SetMessage and SetButtons then fill them in, and the modal
 * result follows from the button set kept in FButtons. The two buttons, reject and the placement
 * callback read that set when they run, so SetButtons may be called again without connecting
 * anything anew.
 */
#include "dialogAskOnce.h"

#include "AnchorLayout.h"
#include "dialogProgress.h"
#include "foundation/settings/omPublic_translate.h"
#include "omPublic_translateform.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace brs {

namespace {

const QSize DesignedClient(496, 112);

// The result of the button on the right of a dialog with these buttons.
TModalResult SecondResult(TMsgDlgButtons buttons) { return buttons.Contains(mbCancel) ? mrCancel : mrNo; }

}  // namespace

TdlgAskOnce::TdlgAskOnce(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dlgAskOnce"));
    setWindowTitle(QStringLiteral("Info"));
    SetFormPosition(this, poScreenCenter);

    lblSay = new QLabel(this);
    lblSay->setObjectName(QStringLiteral("lblSay"));
    lblSay->setTextFormat(Qt::RichText);
    lblSay->setAlignment(Qt::AlignVCenter | Qt::AlignHCenter);
    lblSay->setWordWrap(true);
    cbAskAgain = new QCheckBox(QStringLiteral("do not show this again"), this);
    cbAskAgain->setObjectName(QStringLiteral("cbAskAgain"));
    pbOk = new QPushButton(QStringLiteral("OK"), this);
    pbOk->setObjectName(QStringLiteral("pbOk"));
    pbOk->setDefault(true);
    pbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    // The result is worked out at the click, not here: after SetButtons with mbYes and mbNo the
    // same button gives mrYes instead of mrOk.
    connect(pbOk, &QPushButton::clicked, this, [this] { done(FButtons.Contains(mbYes) ? mrYes : mrOk); });
    connect(pbCancel, &QPushButton::clicked, this, [this] { done(SecondResult(FButtons)); });

    auto* layout = new TAnchorLayout(this, DesignedClient);
    layout->AddControl(lblSay, {8, 4, 480, 68});
    layout->AddControl(cbAskAgain, {8, 84, 240, 17});
    layout->AddControl(pbOk, {328, 80, 75, 25});
    layout->AddControl(pbCancel, {412, 80, 75, 25});
    // Runs after the layout has placed the controls, so the move is not overwritten. At the
    // designed width the button goes to 496 / 2 - 75 / 2 = 210.5, rounded.
    layout->OnPlaced = [this](const QRect& client) {
        if (FButtons == TMsgDlgButtons{mbOK})  // a notice: OK alone, centred
            pbOk->move(Round(client.width() / 2.0 - pbOk->width() / 2.0), pbOk->y());
    };
    FLayout = layout;
    setFixedSize(DesignedClient);

    FAlphaShow = std::make_unique<TAlphaShow>(this);
    FAlphaShow->SetSpeedSetting(asFast);
    FAlphaShow->Loaded();
    TranslateForm(this);
}

TdlgAskOnce::~TdlgAskOnce() = default;

void TdlgAskOnce::SetMessage(const QString& Text)
{
    lblSay->setText(QStringLiteral("<p align=\"center\">\r\n") + HtmlLabelText(Text) + QStringLiteral("</p>"));
}

void TdlgAskOnce::SetButtons(TMsgDlgButtons Buttons)
{
    const bool notice = Buttons == TMsgDlgButtons{mbOK};
    const bool okCancel = Buttons == TMsgDlgButtons{mbOK, mbCancel};
    // Any set but the two known ones, even an empty one, becomes Yes and No, so FButtons holds one
    // of three sets and agrees with the buttons on view.
    FButtons = notice ? Buttons : okCancel ? TMsgDlgButtons{mbOK, mbCancel} : TMsgDlgButtons{mbYes, mbNo};
    pbOk->setText(TranslateText(FButtons.Contains(mbYes) ? QStringLiteral("Yes") : QStringLiteral("OK")));
    pbCancel->setText(TranslateText(FButtons.Contains(mbNo) ? QStringLiteral("No") : QStringLiteral("Cancel")));
    pbCancel->setVisible(!notice);
    // The placement depends on FButtons while the window keeps its size, so the layout is told to
    // run again at once.
    FLayout->invalidate();
    FLayout->activate();
}

// QDialog sends Escape and the close box here; the base version would end with its own Rejected
// code instead of an answer that fits the buttons.
void TdlgAskOnce::reject() { done(MsgDlgEscapeResult(FButtons)); }

void TdlgAskOnce::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Queued, so it runs once the show has been handled. By then the dialog may be hidden again,
    // hence the test; if it is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        this, [this] { if (isVisible()) ForceForegroundWindow(this); }, Qt::QueuedConnection);
}

}  // namespace brs
