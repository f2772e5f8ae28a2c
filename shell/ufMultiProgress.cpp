/*
 * Shows the stages of a long job as table rows and keeps each row in step with the item behind it.
 * A property setter on an item calls Changed, which hands the item to its frame; the frame finds
 * or appends the item's row and refills its cells. The link is the item's address, kept in the
 * stage cell, so a row follows its item and not its place in the list. An item without a frame
 * only stores its values, which is why the frame detaches its items before it empties the list or
 * goes away.
 */
#include "ufMultiProgress.h"

#include "foundation/base/SysUtils.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brs {

// ---- TProgressItem -------------------------------------------------------------------------------------------

BRS_PUBLISHED(TProgressItem,
    prop("Stage", &Self::Stage, &Self::SetStage),
    prop("Caption", &Self::Caption, &Self::SetCaption),
    prop("Max", &Self::Max, &Self::SetMax),
    prop("Position", &Self::Position, &Self::SetPosition))

void TProgressItem::SetStage(progresslist::TProgressStage Value)
{
    // There is no test for an equal value, so each assignment redraws the row. The position is
    // left alone: a finished item still shows the percentage it had.
    FStage = Value;
    Changed();
}

void TProgressItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    Changed();
}

void TProgressItem::SetMax(int Value)
{
    FMax = Value;
    Changed();
}

void TProgressItem::SetPosition(int Value)
{
    FPosition = Value;
    Changed();
}

void TProgressItem::Changed()
{
    if (FFrame) FFrame->RefreshRows(this);
}

int TProgressItem::Percent() const
{
    if (FMax == 0) return 1;
    // With a Max of 100, a Position of 73 gives 73.5 and rounds to 74, while 50 gives 50.5 and
    // rounds to 50. A Position above Max is cut to 100 on the next line; a negative result passes
    // through and is clamped by the delegate.
    const int64_t percent = RoundHalfEven(double(FPosition) / double(FMax) * 100.0 + 0.5);
    return int(std::min<int64_t>(percent, 100));
}

BRS_PUBLISHED(TProgressItems)

TProgressItems::TProgressItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TProgressItem::StaticClass(), Name, {}, Owner)
{
}

// ---- TfraMultiProgress ---------------------------------------------------------------------------------------

namespace {

enum TColumn { colStage, colCaption, colProgress };
constexpr int ItemRole = Qt::UserRole + 1;

// The progress cell: a bar in the highlight colour on silver with the percentage centred over it.
class TProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QVariant value = Index.data(Qt::DisplayRole);
        // The blank starting row has no percentage and gets the default painting instead of a bar
        // at 0 %.
        if (!value.isValid()) return QStyledItemDelegate::paint(Painter, Option, Index);
        const int percent = std::clamp(value.toInt(), 0, 100);
        const QRect box = Option.rect.adjusted(2, 2, -2, -2);
        Painter->save();
        Painter->fillRect(box, QColor(0xC0, 0xC0, 0xC0));
        QRect done = box;
        // Integer division rounds down: a box 146 pixels wide at 74 percent gets a bar of 108.
        done.setWidth(box.width() * percent / 100);
        Painter->fillRect(done, Option.palette.highlight());
        Painter->setPen(Option.palette.text().color());
        Painter->drawText(box, Qt::AlignCenter, QString::number(percent) + QLatin1String(" %"));
        Painter->restore();
    }
};

struct TSampleRow {
    const char* Caption;
    progresslist::TProgressStage Stage;
    int Position;
};
constexpr TSampleRow SampleRows[] = {
    {"Summer at the lake", psFinished, 100},
    {"Grandma's birthday", psFinished, 100},
    {"City walk in the rain", psInProgress, 73},
    {"Harvest festival", psPending, 0},
    {"Winter hike", psPending, 0},
};

}  // namespace

TfraMultiProgress::TfraMultiProgress(QWidget* Parent)
    : QWidget(Parent), FItems(std::make_unique<TProgressItems>())
{
    setObjectName(QStringLiteral("fraMultiProgress"));
    FPictures[psPending].load(QStringLiteral(":/brisval/BITMAP/PROGRESS_NONE.png"));
    FPictures[psInProgress].load(QStringLiteral(":/brisval/BITMAP/PROGRESS_BUSY.png"));
    FPictures[psFinished].load(QStringLiteral(":/brisval/BITMAP/PROGRESS_FINISHED.png"));

    asgProgress = new QTableWidget(1, 3, this);
    asgProgress->setObjectName(QStringLiteral("asgProgress"));
    asgProgress->horizontalHeader()->hide();
    asgProgress->verticalHeader()->hide();
    asgProgress->verticalHeader()->setDefaultSectionSize(16);
    asgProgress->verticalHeader()->setMinimumSectionSize(16);
    asgProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    asgProgress->setSelectionMode(QAbstractItemView::NoSelection);
    asgProgress->setFocusPolicy(Qt::NoFocus);
    asgProgress->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    asgProgress->setItemDelegateForColumn(colProgress, new TProgressDelegate(asgProgress));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(asgProgress);

    for (const TSampleRow& sample : SampleRows) {
        TProgressItem* item = AddItem();
        // This first setter creates the row, since AddItem only links the item; the next two
        // refill it.
        item->SetCaption(QString::fromUtf8(sample.Caption));
        item->SetPosition(sample.Position);
        item->SetStage(sample.Stage);
    }
    asgProgress->setColumnWidth(colStage, 18);
    asgProgress->setColumnWidth(colCaption, 180);
    asgProgress->setColumnWidth(colProgress, 150);
}

TfraMultiProgress::~TfraMultiProgress()
{
    // FItems is destroyed after this body, so the items lose their pointer to the frame first and
    // cannot call into it while it is torn down.
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->SetFrame(nullptr);
}

TProgressItem* TfraMultiProgress::AddItem()
{
    TProgressItem* item = FItems->Add();
    item->SetFrame(this);
    return item;
}

void TfraMultiProgress::ClearItems()
{
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->SetFrame(nullptr);
    FItems->Clear();
    RefreshRows();
}

int TfraMultiProgress::RowOf(const TProgressItem* Item) const
{
    for (int row = 0; row < asgProgress->rowCount(); ++row) {
        const QTableWidgetItem* cell = asgProgress->item(row, colStage);
        if (cell && cell->data(ItemRole).value<quintptr>() == quintptr(Item)) return row;
    }
    return -1;
}

void TfraMultiProgress::RefreshRows(TProgressItem* Item)
{
    if (Item) return RefreshRow(Item);
    // Clearing deletes the cells with their stored addresses, so RowOf finds nothing and each item
    // gets a new row in list order. An empty list leaves one blank row.
    asgProgress->clearContents();
    asgProgress->setRowCount(1);
    for (int i = 0; i < FItems->Count(); ++i) RefreshRow(FItems->Items(i));
}

void TfraMultiProgress::RefreshRow(TProgressItem* Item)
{
    int row = RowOf(Item);
    if (row < 0) {
        // A lone row without a stage cell is the blank one and is reused. Otherwise the row goes
        // at the end, so rows stand in the order of first changes until a full rebuild.
        if (asgProgress->rowCount() == 1 && !asgProgress->item(0, colStage)) {
            row = 0;
        } else {
            row = asgProgress->rowCount();
            asgProgress->insertRow(row);
        }
        auto* stage = new QTableWidgetItem;
        stage->setData(ItemRole, QVariant::fromValue(quintptr(Item)));
        asgProgress->setItem(row, colStage, stage);
        asgProgress->setItem(row, colCaption, new QTableWidgetItem);
        asgProgress->setItem(row, colProgress, new QTableWidgetItem);
    }
    for (int column : {colStage, colCaption, colProgress})
        asgProgress->item(row, column)->setFlags(Qt::ItemIsEnabled);
    // The stage value is the index into FPictures, so a further stage needs a larger array and a
    // picture loaded in the constructor.
    asgProgress->item(row, colStage)->setData(Qt::DecorationRole, FPictures[Item->Stage()]);
    asgProgress->item(row, colCaption)->setText(Item->Caption());
    asgProgress->item(row, colProgress)->setData(Qt::DisplayRole, Item->Percent());
    asgProgress->viewport()->update();
}

}  // namespace brs
