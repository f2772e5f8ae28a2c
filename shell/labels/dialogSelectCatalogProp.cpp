/*
 * Lists the labels in Props by their paths and keeps the chosen one in FSelectedProp. The opener
 * sets Props, and Catalog if full paths are wanted, before showing the dialog; the show event
 * fills the list, and each change of selection copies the entry's label pointer. The entries hold
 * bare pointers, so the labels must live as long as the list or the result is used.
 */
#include "dialogSelectCatalogProp.h"

#include "uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/gui/omPublic_translateform.h"
#include "imaging/core/EnMisc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brs {

namespace {

const QString PathSeparator = QStringLiteral(" :: ");
constexpr int PropRole = Qt::UserRole;

// An entry of the sorted list: ordered by its text without regard to case, as the sorted list box of the
// desktop orders its entries.
class TPropEntry : public QListWidgetItem {
public:
    TPropEntry(const QString& Text, TCatalogItemProp* Prop) : QListWidgetItem(Text)
    {
        // The pointer travels as an integer inside the variant; PropOf must cast it back to the
        // same type.
        setData(PropRole, QVariant::fromValue(reinterpret_cast<quintptr>(Prop)));
    }
    bool operator<(const QListWidgetItem& Other) const override
    {
        // Texts that differ only in case are ordered by plain comparison, which keeps the order
        // definite: "Art", "art", "Birds".
        const int order = text().compare(Other.text(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text() < Other.text();
    }
};

TCatalogItemProp* PropOf(const QListWidgetItem* Entry)
{
    return Entry ? reinterpret_cast<TCatalogItemProp*>(Entry->data(PropRole).value<quintptr>()) : nullptr;
}

}  // namespace

TdlgSelectCatalogProp::TdlgSelectCatalogProp(QWidget* Owner) : TCorvitForm(Owner, QString(), false)
{
    setObjectName(QStringLiteral("dlgSelectCatalogProp"));
    setWindowTitle(QStringLiteral("Select the item..."));
    SetFormPosition(this, poScreenCenter);
    lblInfo = new QLabel(
        QStringLiteral("The following items were found. Select the item of your choice by double clicking it"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    lblInfo->setTextFormat(Qt::PlainText);
    lbProps = new QListWidget(this);
    lbProps->setObjectName(QStringLiteral("lbProps"));
    // Entries are placed by their text, so a row number is not an index into Props.
    lbProps->setSortingEnabled(true);
    lbProps->setSelectionMode(QAbstractItemView::SingleSelection);
    QHBoxLayout* buttons = NewButtonRow(this, pbOK, "pbOK", Button2, "Button2");
    connect(lbProps, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
    // Double-clicking the entry already selected changes no selection, so the choice is read again
    // before OK accepts the dialog.
    connect(lbProps, &QListWidget::itemDoubleClicked, this, [this] {
        ListClick();
        pbOK->click();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblInfo);
    layout->addWidget(lbProps, 1);
    layout->addLayout(buttons);
    resize(436, 325);
    TranslateForm(this);
}

TdlgSelectCatalogProp::~TdlgSelectCatalogProp() = default;

void TdlgSelectCatalogProp::showEvent(QShowEvent* Event)
{
    TCorvitForm::showEvent(Event);
    if (!Event->spontaneous()) FillList();
}

void TdlgSelectCatalogProp::FillList()
{
    if (!Props) return;
    const THourglassScope hourglass;
    // Blocking the signals stops ListClick from running for passing selections while the list is
    // rebuilt. The call at the end then sets FSelectedProp once, to null if the list is empty.
    const QSignalBlocker block(lbProps);
    lbProps->setUpdatesEnabled(false);
    lbProps->clear();
    for (int i = 0; i < Props->Count(); ++i) {
        TCatalogItemProp* prop = Props->Items(i);
        // Without a catalogue the entry shows just the label's own name.
        const QString path = Catalog ? Catalog->PathNameForProp(prop, PathSeparator, false) : prop->PropName;
        lbProps->addItem(new TPropEntry(path, prop));
    }
    lbProps->setUpdatesEnabled(true);
    if (lbProps->count() > 0) lbProps->setCurrentRow(0);
    ListClick();
}

void TdlgSelectCatalogProp::ListClick()
{
    const QList<QListWidgetItem*> selected = lbProps->selectedItems();
    FSelectedProp = selected.isEmpty() ? nullptr : PropOf(selected.first());
}

}  // namespace brs
