/*
 * Builds a fixed-size modal question with one check box and turns its answer into "delete from
 * disk or not". The caller sets the prompt and the box before running the dialog; OK and Cancel
 * only end it with accept or reject, and the box is read back afterwards. The box is worded as
 * "leave on disk", so the setter and the getter both invert it.
 */
#include "dialogDeleteImage.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brs {

TdlgDeleteImage::TdlgDeleteImage(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgDeleteImage"));
    setWindowTitle(QStringLiteral("Delete images..."));
    SetFormPosition(this, poScreenCenter);
    Label1 = new QLabel(QStringLiteral("Are you sure to delete the selected images?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // Plain text keeps a prompt containing characters such as < or & from being read as markup.
    Label1->setTextFormat(Qt::PlainText);
    cbLeaveOnDisk =
        new QCheckBox(QStringLiteral("&Delete the image(s) from collection, but leave the original on disk"), this);
    cbLeaveOnDisk->setObjectName(QStringLiteral("cbLeaveOnDisk"));
    // Checked at the start, so GetDeleteFromDisk() gives false until the user or SetDeleteFromDisk
    // changes it.
    cbLeaveOnDisk->setChecked(true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(Label1, 1);
    layout->addWidget(cbLeaveOnDisk);
    layout->addLayout(buttons);
    setMinimumWidth(400);

    TranslateForm(this);
    FAlphaShow = std::make_unique<TAlphaShow>(this);
    FAlphaShow->SetSpeedSetting(asFast);
    FAlphaShow->Loaded();
}

TdlgDeleteImage::~TdlgDeleteImage() = default;

void TdlgDeleteImage::SetPrompt(const QString& Text) { Label1->setText(Text); }

// SetDeleteFromDisk(true) clears the box, and GetDeleteFromDisk then gives true again. Both
// inversions must stay together.
void TdlgDeleteImage::SetDeleteFromDisk(bool Value) { cbLeaveOnDisk->setChecked(!Value); }

bool TdlgDeleteImage::GetDeleteFromDisk() const { return !cbLeaveOnDisk->isChecked(); }

// Disabling only stops the user from changing the box: its state stays and GetDeleteFromDisk still
// reports it.
void TdlgDeleteImage::SetDiskChoiceEnabled(bool Value) { cbLeaveOnDisk->setEnabled(Value); }

}  // namespace brs
