// TfraWatermarks: the watermark list editor: one row per watermark (its picture's name), each watermark
// edited in the watermark dialog with the frame's sample, and the list previewed through the effect
// processor's watermarks on the built-in sample.
#pragma once

#include "OverlayList.h"

#include "model/uWallSched_Watermarks.h"

namespace brs::editors {

class TfraWatermarks : public TfraOverlayList {
    Q_OBJECT

public:
    explicit TfraWatermarks(QWidget* Parent = nullptr);

    TImageWatermarks* Watermarks() const { return static_cast<TImageWatermarks*>(List()); }
    void SetWatermarks(TImageWatermarks* Value) { SetList(Value); }

protected:
    QStringList RowTexts(TPositionedObject* Item) const override;
    QString ItemName(TPositionedObject* Item) const override;
    bool EditItem(TPositionedObject* Item) override;
    void DrawList(TImageItem* Record) override;
};

}  // namespace brs::editors
