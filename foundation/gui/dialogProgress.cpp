/*
 * Keeps a long operation on the GUI thread visible and cancellable. Writes of text or position end
 * in Refresh, which paints the window and runs the event loop once; clicks on Cancel are delivered
 * there and lead to CancelClick. Escape and the close box are turned into the same click, so there
 * is one way to set FCancel from the window. An input gate exists from showEvent to hideEvent.
 * Callers must expect other event handlers to run inside SetProgressText, SetPos and Reset.
 */
#include "dialogProgress.h"

#include "AnchorLayout.h"
#include "InputGate.h"
#include "foundation/settings/omPublic_translate.h"
#include "omPublic_translateform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace brs {

namespace {

const QSize DesignedClient(387, 179);

}  // namespace

// Replaces the size attribute of a font tag by a style: size="7" becomes style="font-size:7pt",
// and attributes before it stay. Only plain digits match, so a relative size such as "+2" is left
// as it is.
QString HtmlLabelText(const QString& Html)
{
    static const QRegularExpression fontSize(
        QStringLiteral(R"((<font\b[^>]*?)\bsize\s*=\s*["']?(\d+)["']?)"), QRegularExpression::CaseInsensitiveOption);
    QString text = Html;
    text.replace(fontSize, QStringLiteral(R"(\1style="font-size:\2pt")"));
    return text;
}

TdlgProgress::TdlgProgress(QWidget* Owner) : TCorvitForm(Owner, QString(), false)
{
    setObjectName(QStringLiteral("dlgProgress"));
    setWindowTitle(QStringLiteral("Progress..."));
    SetFormPosition(this, poScreenCenter);

    Animate1 = new TAnimate(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->SetCommonAVI(aviCopyFiles);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::RichText);
    lblInfo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblInfo->setWordWrap(true);
    pbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    connect(pbCancel, &QPushButton::clicked, this, &TdlgProgress::CancelClick);

    FLayout = new TAnchorLayout(this, DesignedClient);
    FLayout->AddControl(Animate1, {71, 7, 272, 60}, {akLeft, akTop, akRight});
    FLayout->AddControl(pbProgress, {66, 8, 273, 57});
    FLayout->AddControl(lblInfo, {12, 72, 361, 65}, {akLeft, akTop, akRight});
    FLayout->AddControl(pbCancel, {159, 145, 68, 25}, {akBottom});
    FLayout->OnPlaced = [this](const QRect&) { FormResize(); };
    setFixedSize(DesignedClient);

    TranslateForm(this);
    FCancel = false;
    lblInfo->clear();
    Animate1->SetActive(true);
}

TdlgProgress::~TdlgProgress() { Animate1->SetActive(false); }

void TdlgProgress::showEvent(QShowEvent* Event)
{
    // A window can get several show events, for instance when it is restored, so an existing gate
    // is kept. It is in place before the base class handles the event.
    if (!FGate) FGate = std::make_unique<TInputGate>(std::initializer_list<QWidget*>{this});
    TCorvitForm::showEvent(Event);
}

void TdlgProgress::hideEvent(QHideEvent* Event)
{
    FGate.reset();
    TCorvitForm::hideEvent(Event);
}

void TdlgProgress::FormResize()
{
    const int formWidth = frameGeometry().width();
    // With a form 387 wide and a button 68 wide, integer division gives 193 - 34 = 159, the
    // designed position.
    for (QWidget* control : {static_cast<QWidget*>(Animate1), static_cast<QWidget*>(pbCancel)})
        control->move(formWidth / 2 - control->width() / 2, control->y());
}

void TdlgProgress::Refresh()
{
    if (!isActiveWindow())
        raise();
    // Paints at once; update would only queue the painting.
    repaint();
    // This may run CancelClick and its question, so the operation stands still inside its own
    // write until the user has answered.
    QCoreApplication::processEvents();
}

void TdlgProgress::SetProgressText(const QString& Value)
{
    FProgressText = Value;
    lblInfo->setText(QStringLiteral("<p align=\"center\">") + HtmlLabelText(Value) + QStringLiteral("</p>"));
    Refresh();
}

int TdlgProgress::Max() const { return pbProgress->maximum(); }

void TdlgProgress::SetMax(int Value) { pbProgress->setMaximum(Value); }

void TdlgProgress::SetCaption(const QString& Value) { setWindowTitle(Value); }

int TdlgProgress::Pos() const { return pbProgress->value(); }

void TdlgProgress::SetPos(int Value)
{
    // QProgressBar ignores a value outside its range, so a position of 12 with a maximum of 10 is
    // shown as 10 instead of leaving the bar where it was. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    pbProgress->setValue(std::clamp(Value, pbProgress->minimum(), std::max(pbProgress->minimum(), pbProgress->maximum())));
    Refresh();
}

void TdlgProgress::SetAnimation(TCommonAVI Value) { Animate1->SetCommonAVI(Value); }

void TdlgProgress::Reset()
{
    // The flag goes first: writing the text processes events, and a cancel confirmed there must
    // not be wiped out.
    FCancel = false;
    SetProgressText(QString());
}

void TdlgProgress::CancelClick()
{
    if (Ask(TranslateText(QStringLiteral("Are you sure you want to cancel?")), {mbYes, mbNo}, mtConfirmation) == mrYes)
        FCancel = true;
}

// Does not call the base version, which would hide the dialog while the operation still runs.
void TdlgProgress::reject() { pbCancel->click(); }

void TdlgProgress::closeEvent(QCloseEvent* Event)
{
    // The window's close box counts as Cancel; the program itself may still close the window.
    if (Event->spontaneous()) {
        Event->ignore();
        pbCancel->click();
        return;
    }
    Event->accept();  // not the dialog's own close, which would ask as Cancel does
}

}  // namespace brs
