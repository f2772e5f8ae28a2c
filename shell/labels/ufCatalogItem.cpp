/*
 * Edits one label in place: the name field and the quick box write into Prop as the user changes
 * them, without a separate apply step. Prop and Catalog have to be set before Fill, which loads
 * the name, reads the sub-labels into the label's own list and hands that list to
 * fraCatalogItems1. The images are not read by Fill unless their page is showing; ShowImages reads
 * them when the page becomes active, and FImagesRead records that. The same flag tells
 * UpdateImageCount whether to ask the catalogue or to count the list.
 */
#include "ufCatalogItem.h"

#include "ufCatalogImage.h"
#include "ufCatalogItems.h"
#include "uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnMisc.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace brs {

TfraCatalogItem::TfraCatalogItem(QWidget* Parent)
    : QWidget(Parent), FImages(NewObject<TCatalogItems>())
{
    setObjectName(QStringLiteral("fraCatalogItem"));
    Label1 = new QLabel(QStringLiteral("Item Name"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    dfPropName = new QLineEdit(this);
    dfPropName->setObjectName(QStringLiteral("dfPropName"));
    Label1->setBuddy(dfPropName);
    // Runs for text set by code too, so the setText in Fill comes through here and writes the
    // label's own name back to it.
    connect(dfPropName, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (Prop) Prop->PropName = Text;
    });
    actQuickItem = new QAction(QStringLiteral("Mark as a quick entry catalog item"), this);
    actQuickItem->setObjectName(QStringLiteral("actQuickItem"));
    actQuickItem->setCheckable(true);
    CheckBox1 = new QCheckBox(actQuickItem->text(), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The box is the action's: it shows its state and enabling, and a click sets the label's quick flag.
    connect(CheckBox1, &QCheckBox::clicked, actQuickItem, &QAction::setChecked);
    // This and the connection from the box to the action do not chase each other, since setChecked
    // emits toggled only when the state really changes.
    connect(actQuickItem, &QAction::toggled, CheckBox1, &QCheckBox::setChecked);
    connect(actQuickItem, &QAction::enabledChanged, CheckBox1, &QWidget::setEnabled);
    // Uses triggered and not toggled, so the setChecked in Fill updates the box without writing to
    // the label.
    connect(actQuickItem, &QAction::triggered, this, [this](bool Checked) {
        if (Prop) Prop->Quick = Checked;
    });
    // A click on the box reaches the action through setChecked, which does not emit triggered, so
    // the flag has to be written here.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool Checked) {
        if (Prop) Prop->Quick = Checked;
    });
    lblImages = new QLabel(this);
    lblImages->setObjectName(QStringLiteral("lblImages"));
    lblImages->setTextFormat(Qt::PlainText);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab below gives the page to the tab widget.
    tsSubItems = new QWidget;
    tsSubItems->setObjectName(QStringLiteral("tsSubItems"));
    fraCatalogItems1 = new TfraCatalogItems(tsSubItems);
    fraCatalogItems1->setObjectName(QStringLiteral("fraCatalogItems1"));
    (new QVBoxLayout(tsSubItems))->addWidget(fraCatalogItems1);
    tsPhotos = new QWidget;
    tsPhotos->setObjectName(QStringLiteral("tsPhotos"));
    fraCatalogImage1 = new TfraCatalogImage(tsPhotos);
    fraCatalogImage1->setObjectName(QStringLiteral("fraCatalogImage1"));
    (new QVBoxLayout(tsPhotos))->addWidget(fraCatalogImage1);
    PageControl1->addTab(tsSubItems, QStringLiteral("Sub Items"));
    PageControl1->addTab(tsPhotos, QStringLiteral("Images"));
    PageControl1->setCurrentWidget(tsSubItems);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == tsPhotos) RunReported([this] { ShowImages(); });
    });
    // The removed items have left FImages by the time this runs, so the new count is read from
    // that list.
    fraCatalogImage1->OnDeleted = [this] { UpdateImageCount(); };

    auto* top = new QGridLayout;
    top->addWidget(Label1, 0, 0);
    top->addWidget(dfPropName, 0, 1);
    top->addWidget(CheckBox1, 1, 1);
    top->addWidget(lblImages, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    // Stays disabled until Fill runs with a label set.
    actQuickItem->setEnabled(false);
    CheckBox1->setEnabled(false);
}

TfraCatalogItem::~TfraCatalogItem() = default;

// The frame's value and the list's copy are set together, so both follow the same storing rule.
void TfraCatalogItem::SetStoreDirect(bool Value)
{
    FStoreDirect = Value;
    fraCatalogItems1->StoreDirect = Value;
}

void TfraCatalogItem::SetItem(TCatalogItem* Value) { fraCatalogItems1->SetItem(Value); }

void TfraCatalogItem::Fill()
{
    // Done before the return, so a frame without a label has its quick mark disabled; everything
    // else then stays as it was.
    actQuickItem->setEnabled(Prop != nullptr);
    if (!Prop) return;
    dfPropName->setText(Prop->PropName);
    TCatalogItemProps* subs = Prop->SubProps();
    // Cleared even without a catalogue, in which case the sub-label page ends up empty.
    subs->Clear();
    if (Catalog) Catalog->EnumPropsForParent(Prop->GUID(), subs, true);
    fraCatalogItems1->Catalog = Catalog;
    fraCatalogItems1->Props = subs;
    // The list checks new names against this parent and stores under it, so it has to be the
    // edited label's GUID, not that of the label's parent.
    fraCatalogItems1->ParentGUID = Prop->GUID();
    fraCatalogItems1->Fill();
    // The rows hold the addresses of the items in FImages, so they are removed before
    // FImages->Clear() below; the other order would leave rows pointing at items no longer there.
    fraCatalogImage1->Items = nullptr;
    fraCatalogImage1->Fill();
    FImages->Clear();
    FImagesRead = false;
    // Attached but not shown yet: the rows appear when ShowImages calls Fill on the image list.
    fraCatalogImage1->Items = FImages.get();
    UpdateImageCount();
    actQuickItem->setChecked(Prop->Quick);
    // With the Images page already in front no page change will come, so the images are read here.
    if (PageControl1->currentWidget() == tsPhotos) ShowImages();
}

void TfraCatalogItem::UpdateImageCount()
{
    if (!Prop) return;
    int count = FImages->Count();
    // Until the images are read the number comes from the catalogue, or is 0 without a data
    // module. Afterwards the list counts: if 12 images were read and two rows removed, the text
    // says 10.
    if (!FImagesRead) count = Catalog && Catalog->DataModule() ? Catalog->CountPhotos(Prop) : 0;
    lblImages->setText(Format(TranslateText(QStringLiteral("%s Image(s)")), {QString::number(count)}));
}

void TfraCatalogItem::ShowImages()
{
    // Coming back to the page reads nothing again, which also keeps the rows the user has removed
    // out of the list.
    if (FImagesRead || !Prop || !Catalog) return;
    {
        const THourglassScope hourglass;
        Catalog->EnumPhotos(Prop, FImages.get(), true, true, true);
    }
    // Set only after the read has returned, so an exception leaves it false and the next showing
    // of the page tries again.
    FImagesRead = true;
    fraCatalogImage1->Fill();
    UpdateImageCount();
}

}  // namespace brs
