// TColorList: a colour list (a combo box of swatches with readable names) offering the standard and
// extended colours, the system colours (kept as their TColor system values, drawn as the desktop resolves
// them now) and a "Custom..." entry that asks for any other colour. Selected() and SetSelected() speak
// TColor; a colour outside the list becomes the custom entry's colour.
#pragma once

#include "foundation/objects/TypInfo.h"
#include "model/uCaptions.h"

#include <QComboBox>
#include <functional>
#include <optional>

namespace brs::editors {

// The colour a frame or caption renderer replaces by one it derives from the image, offered as "Smart Color
// Selection".
inline constexpr TColor clSmartColor = ImageMatchingColor;

class TColorList : public QComboBox {
    Q_OBJECT

public:
    explicit TColorList(QWidget* Parent = nullptr);

    TColor Selected() const;
    void SetSelected(TColor Value);
    // Adds the entry "None" (clNone), for a fill that may be left out; not offered at construction.
    void IncludeNone();
    // Inserts the entry "Smart Color Selection" (translated, clSmartColor) right after "Custom...", once.
    void IncludeSmartColor();

    // The question "Custom..." asks, starting from the colour selected before; none when cancelled. Unset,
    // it asks through the platform's colour dialog.
    std::function<std::optional<TColor>(TColor Current)> OnColorRequest;

    // The list entry of a colour; -1 when it has none.
    int IndexOfColor(TColor Value) const;
    // The entry that asks for a custom colour (the first).
    static constexpr int CustomIndex = 0;
    // Where IncludeSmartColor puts its entry.
    static constexpr int SmartColorIndex = CustomIndex + 1;

private:
    void Picked(int Index);
    void SetCustomColor(TColor Value);
    int FLastIndex = -1;
};

}  // namespace brs::editors
