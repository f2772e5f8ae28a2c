// TfraCaptions: the caption list editor: one row per caption (its text, alignment, font, fill and border),
// each caption edited in the caption dialog with the frame's sample, and the list previewed through the
// effect processor's captions on the built-in sample.
#pragma once

#include "OverlayList.h"

#include "model/uCaptions.h"

namespace brs::editors {

// The row texts of a caption: its text (trimmed, "(none)" without lines, the first 30 characters and "..."
// when longer), "Left", "Right" or "Center", "<font> <size>pt", the fill "#rrggbb" and the border
// "#rrggbb <width>px".
QStringList CaptionRowTexts(TImageCaption* Caption);

class TfraCaptions : public TfraOverlayList {
    Q_OBJECT

public:
    explicit TfraCaptions(QWidget* Parent = nullptr);

    TImageCaptions* Captions() const { return static_cast<TImageCaptions*>(List()); }
    void SetCaptions(TImageCaptions* Value) { SetList(Value); }

protected:
    QStringList RowTexts(TPositionedObject* Item) const override;
    QString ItemName(TPositionedObject* Item) const override;
    bool EditItem(TPositionedObject* Item) override;
    void DrawList(TImageItem* Record) override;
};

}  // namespace brs::editors
