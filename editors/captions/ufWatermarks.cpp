/*
 * Supplies the watermark side of a shared overlay list: its wording, its single column, the edit
 * dialog and the drawing of the whole list. Items arrive as TPositionedObject and are cast to
 * TImageWatermark without a check, so the list must hold watermarks only.
 */
#include "ufWatermarks.h"

#include "dialogImageWatermark.h"

#include "effects/uEffectProcessor.h"


namespace brs::editors {

namespace {

// There is one heading and one width, and RowTexts returns one text to match them.
const TOverlayListTexts WatermarkTexts{
    "lvWatermarks",
    {QStringLiteral("Watermark Name")},
    {150},
    "actNew", "&New Watermark", "add a new watermark...",
    "actEdit", "&Edit Watermark", "change the selected watermark...",
    "actDelete", "&Delete Watermark", "delete the selected watermark...",
    "move this watermark up...", "move this watermark down...", "preview the watermark list...",
    "Are you sure to delete watermark %s from the list?",
};

}  // namespace

TfraWatermarks::TfraWatermarks(QWidget* Parent) : TfraOverlayList(WatermarkTexts, Parent)
{
    setObjectName(QStringLiteral("fraWatermarks"));
}

QStringList TfraWatermarks::RowTexts(TPositionedObject* Item) const { return {ItemName(Item)}; }

QString TfraWatermarks::ItemName(TPositionedObject* Item) const
{
    // The name is that of the picture resource, so loading another picture into a watermark
    // renames its row.
    return static_cast<TImageWatermark*>(Item)->Resource()->ResourceName();
}

bool TfraWatermarks::EditItem(TPositionedObject* Item)
{
    return EditInDialog<TdlgImageWatermark>(this, Item, SampleImage, [](const TdlgImageWatermark& D) { return D.GetWatermark(); });
}

void TfraWatermarks::DrawList(TImageItem* Record)
{
    TEffectProcessor processor(nullptr, false);
    processor.EffectWatermarks(Record, Watermarks());
}

}  // namespace brs::editors
