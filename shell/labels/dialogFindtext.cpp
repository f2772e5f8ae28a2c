/*
 * Asks for a search text and a matching style and passes both to the opener through getters and
 * setters; no search runs here. The style list is filled from one table that supplies a caption
 * and a comparison code for each entry. The code is stored as the entry's item data, so reading or
 * setting the style depends on neither the entry's position nor its translated caption.
 */
#include "dialogFindtext.h"

#include "uLabelCommands.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brs {

namespace {

// The entries of the style list, in their order, with the comparison code each stands for.
struct TSearchStyle {
    const char* Caption;
    int Code;
};
// The first row is the one selected when the dialog opens. Rows can change places without changing
// their codes.
const TSearchStyle SearchStyles[] = {
    {"Contains", 2},
    {"Starts With", 4},
    {"Ends With", 6},
    {"Equals", 0},
};

}  // namespace

TdlgFindText::TdlgFindText(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgFindText"));
    setWindowTitle(QStringLiteral("Find..."));
    SetFormPosition(this, poScreenCenter);
    Label1 = new QLabel(QStringLiteral("Search text"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    dfSearchText = new QLineEdit(this);
    dfSearchText->setObjectName(QStringLiteral("dfSearchText"));
    Label1->setBuddy(dfSearchText);
    Style = new QLabel(QStringLiteral("Style"), this);
    Style->setObjectName(QStringLiteral("Style"));
    cmbStyle = new QComboBox(this);
    cmbStyle->setObjectName(QStringLiteral("cmbStyle"));
    for (const TSearchStyle& style : SearchStyles) cmbStyle->addItem(QString::fromUtf8(style.Caption), style.Code);
    cmbStyle->setCurrentIndex(0);
    Style->setBuddy(cmbStyle);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(dfSearchText, 0, 1);
    fields->addWidget(Style, 1, 0);
    fields->addWidget(cmbStyle, 1, 1);
    QHBoxLayout* buttons = NewButtonRow(this, Button1, "Button1", Button2, "Button2");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(394, 104);

    TranslateForm(this);
    FAlphaShow = NewFastFade(this);
}

// Defined here because the unique_ptr needs the complete TAlphaShow to delete it, and the header
// only declares that class.
TdlgFindText::~TdlgFindText() = default;

QString TdlgFindText::GetSearchText() const { return dfSearchText->text(); }
void TdlgFindText::SetSearchText(const QString& Value) { dfSearchText->setText(Value); }

int TdlgFindText::GetSearchStyle() const
{
    const QVariant code = cmbStyle->currentData();
    // The data is invalid when no entry is current; the result is then the code of Equals.
    return code.isValid() ? code.toInt() : 0;
}

void TdlgFindText::SetSearchStyle(int Value)
{
    // The search goes by code: 4 finds index 1, while 3 finds nothing and gives -1.
    const int index = cmbStyle->findData(Value);
    if (index >= 0) cmbStyle->setCurrentIndex(index);
}

}  // namespace brs
