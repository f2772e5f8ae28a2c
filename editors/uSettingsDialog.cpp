#include "uSettingsDialog.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QDialogButtonBox>
#include <QPushButton>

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

void TSettingsDialog::FinishCreate() { TranslateForm(this); }

}  // namespace brs::editors
