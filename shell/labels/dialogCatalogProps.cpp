/*
 * Edits the name and private flag of a category object that the dialog holds. Showing the window
 * copies the object into the controls, and the two connections copy each edit straight back, so
 * nothing is left to gather when OK is pressed. Cancel does not undo those writes, so the opener
 * must look at the dialog's result before it uses the object.
 */
#include "dialogCatalogProps.h"

#include "uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/gui/omPublic_translateform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs {

TdlgCatalogProps::TdlgCatalogProps(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FProps(NewObject<TCatalogItemProps>())
{
    setObjectName(QStringLiteral("dlgCatalogProps"));
    setWindowTitle(QStringLiteral("Details..."));
    SetFormPosition(this, poScreenCenter);
    Label1 = new QLabel(QStringLiteral("Name"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    dfName = new QLineEdit(this);
    dfName->setObjectName(QStringLiteral("dfName"));
    Label1->setBuddy(dfName);
    cbPrivate = new QCheckBox(QStringLiteral("Private"), this);
    cbPrivate->setObjectName(QStringLiteral("cbPrivate"));
    cbPrivate->setToolTip(QStringLiteral("when a category is marked as private, it will not map the assigned labels "
                                         "from this category to XMP/IPTC..."));
    // Setting a different text in ShowValues emits textChanged too, which writes the object's own
    // name back to it.
    connect(dfName, &QLineEdit::textChanged, this, [this](const QString& Text) { FProps->SetName(Text); });
    // clicked comes from the user's toggling and not from setChecked, so ShowValues does not write
    // the flag back.
    connect(cbPrivate, &QCheckBox::clicked, this, [this](bool Checked) { FProps->IsPrivate = Checked; });

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(dfName, 0, 1);
    fields->addWidget(cbPrivate, 1, 1);
    QHBoxLayout* buttons = NewButtonRow(this, OKBtn, "OKBtn", CancelBtn, "CancelBtn");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(308, 114);
    TranslateForm(this);
}

TdlgCatalogProps::~TdlgCatalogProps() = default;

void TdlgCatalogProps::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    // Each show by the program reloads the controls, so new values in the object appear when the
    // dialog is shown again.
    if (!Event->spontaneous()) ShowValues();
}

void TdlgCatalogProps::ShowValues()
{
    dfName->setText(FProps->Name());
    cbPrivate->setChecked(FProps->IsPrivate);
}

}  // namespace brs
