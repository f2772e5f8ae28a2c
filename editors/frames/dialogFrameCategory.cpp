/*
 * Offers the caller's categories in a small dialog; a list without a selection is a valid state
 * and reads back as an empty string.
 */
#include "dialogFrameCategory.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace brs::editors {

TdlgFrameCategory::TdlgFrameCategory(QWidget* Owner) : TSettingsDialog(Owner, "dlgFrameCategory", "Select category...")
{
    cmbCategory = NewControl<QComboBox>(this, "cmbCategory");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Category"), cmbCategory);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void TdlgFrameCategory::SetCategories(const QStringList& Categories)
{
    cmbCategory->clear();
    cmbCategory->addItems(Categories);
    // Adding items to an emptied combo box selects the first one, so the selection is taken away
    // afterwards.
    cmbCategory->setCurrentIndex(-1);
}

void TdlgFrameCategory::SetCategory(const QString& Value)
{
    // findText returns -1 when nothing matches, and that index clears the selection.
    cmbCategory->setCurrentIndex(cmbCategory->findText(Value, Qt::MatchFixedString));
}

QString TdlgFrameCategory::GetCategory() const { return cmbCategory->currentIndex() < 0 ? QString() : cmbCategory->currentText(); }

}  // namespace brs::editors
