#include "uSettingsDialog.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace brs::editors {

TSettingsDialog::TSettingsDialog(QWidget* Owner, const char* Name, const char* Caption)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FButtons(new QDialogButtonBox(this))
{
    setObjectName(QLatin1String(Name));
    setWindowTitle(QLatin1String(Caption));
    SetFormPosition(this, poScreenCenter);
    FButtons->setObjectName(QStringLiteral("pnlButtons"));
    OKBtn = FButtons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = FButtons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FAlphaShow = std::make_unique<TAlphaShow>(this);
    FAlphaShow->SetSpeedSetting(asFast);
    FAlphaShow->Loaded();
}

TSettingsDialog::~TSettingsDialog() = default;

void TSettingsDialog::OkBtnClick() { done(mrOk); }

namespace {

// Whether the widget is a field the user only reads: a read-only edit of its own (not the editor inside a
// spin box or combo box, whose owner takes the focus).
bool IsReadOnlyField(const QWidget* Widget)
{
    const QWidget* owner = Widget->parentWidget();
    if (qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner)) return false;
    if (const auto* edit = qobject_cast<const QLineEdit*>(Widget)) return edit->isReadOnly();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(Widget)) return memo->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(Widget)) return text->isReadOnly();
    return false;
}

}  // namespace

void TSettingsDialog::FinishCreate()
{
    TranslateForm(this);
    // Read-only fields take the focus from the mouse (to select and copy) but are no Tab stops.
    for (QWidget* w : findChildren<QWidget*>())
        if (IsReadOnlyField(w) && (w->focusPolicy() & Qt::TabFocus)) w->setFocusPolicy(Qt::ClickFocus);
}

void TSettingsDialog::setVisible(bool Visible)
{
    TCorvitForm::setVisible(Visible);
    if (Visible) FocusFirstField();
}

// The button row is made before the fields, so the focus chain starts with OK and Cancel and the dialog would
// open with the focus on OK (the first Space typed would press it). The first field the user can reach with
// Tab takes the focus instead, unless the dialog put it on a field itself; Tab then walks the fields, OK and
// Cancel, and comes round to the first field again.
void TSettingsDialog::FocusFirstField()
{
    if (QWidget* focused = focusWidget(); focused && focused != OKBtn && focused != CancelBtn) return;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && isAncestorOf(w) && !FButtons->isAncestorOf(w) &&
            w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

}  // namespace brs::editors
