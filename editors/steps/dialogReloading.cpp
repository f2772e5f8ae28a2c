/*
 * Builds a settings dialog whose file row depends on one check box. A caller fills the public
 * controls, shows the dialog and reads them back; the name goes out through FileName(), which
 * looks at the check box as well as the edit. The box's toggled signal, the constructor and
 * showEvent all lead to the same panel update, so the row follows the box however it was set.
 */
#include "dialogReloading.h"

#include "model/kvOpenPictureDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs::editors {

TdlgReloading::TdlgReloading(QWidget* Owner) : TSettingsDialog(Owner, "dlgReloading", "(Re)Loading...")
{
    cbFastRAWLoading = NewControl<QCheckBox>(this, "cbFastRAWLoading", QStringLiteral("Use FAST loading for RAW images"));
    cbFastRAWLoading->setChecked(true);
    cbFromFile = NewControl<QCheckBox>(this, "cbFromFile", QStringLiteral("Load from file"));
    pnlFile = NewControl<QFrame>(this, "pnlFile");
    dfFileName = NewControl<QLineEdit>(pnlFile, "dfFileName");
    dfFileName->setMinimumWidth(320);
    pbSelectCamera = NewControl<QToolButton>(pnlFile, "pbSelectCamera");
    pbSelectCamera->setText(QStringLiteral("..."));
    pbSelectCamera->setToolTip(QStringLiteral("select a source folder..."));
    connect(pbSelectCamera, &QToolButton::clicked, this, [this] { pbSelectCameraClick(); });
    connect(cbFromFile, &QCheckBox::toggled, this, [this] { ShowFilePanel(); });

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(dfFileName, 1);
    fileRow->addWidget(pbSelectCamera);
    auto* fileForm = new QFormLayout(pnlFile);
    fileForm->setContentsMargins(0, 0, 0, 0);
    fileForm->addRow(QStringLiteral("File Name"), fileRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbFastRAWLoading);
    layout->addWidget(cbFromFile);
    layout->addWidget(pnlFile);
    layout->addStretch(1);
    layout->addWidget(Buttons());
    // SetFixedSize binds the dialog to its layout's size hint, so it shrinks or grows as the file
    // panel goes or comes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A new check box is unchecked and has sent no toggled signal, so the panel has to be hidden
    // by a direct call.
    ShowFilePanel();
    FinishCreate();
}

QString TdlgReloading::FileName() const { return cbFromFile->isChecked() ? dfFileName->text() : QString(); }

void TdlgReloading::showEvent(QShowEvent* Event)
{
    ShowFilePanel();
    TSettingsDialog::showEvent(Event);
}

void TdlgReloading::ShowFilePanel() { pnlFile->setVisible(cbFromFile->isChecked()); }

void TdlgReloading::pbSelectCameraClick()
{
    const TOwnedPtr<TkvOpenPictureDialog> dialog(NewObject<TkvOpenPictureDialog>(nullptr));
    dialog->FileName = dfFileName->text();
    dialog->Options.Include(ofFileMustExist);
    // A cancelled choice leaves the typed name in the edit.
    if (dialog->Execute()) dfFileName->setText(dialog->FileName);
}

}  // namespace brs::editors
