// TColorSelector: a drop-down button for one colour. Its menu offers "Automatic" (a colour the host sets),
// a palette of 40 colours in five rows of eight, and "More Colors...". Choosing an entry selects its colour
// and reports it through Select; "More Colors..." selects nothing and reports clNone, so that the host asks
// for any colour itself.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QToolButton>
#include <array>

class QAction;
class QMenu;

namespace brs::editors {

class TColorSelector : public QToolButton {
    Q_OBJECT

public:
    static constexpr int PaletteSize = 40;
    static const std::array<TColor, PaletteSize> Palette;

    explicit TColorSelector(QWidget* Parent = nullptr);

    TColor SelectedColor() const { return FSelected; }
    void SetSelectedColor(TColor Value);
    TColor AutomaticColor() const { return FAutomatic; }
    void SetAutomaticColor(TColor Value) { FAutomatic = Value; }

    // The menu's entries: "Automatic", the palette's colours (named "actPalette0".."actPalette39") and "More
    // Colors...".
    QAction* actAutomatic;
    QAction* actMoreColors;
    QAction* PaletteAction(int Index) const { return FPaletteActions[size_t(Index)]; }

signals:
    void Select(TColor Color);

private:
    void Choose(TColor Value);

    QMenu* FMenu;
    std::array<QAction*, PaletteSize> FPaletteActions{};
    TColor FSelected = clBlack;
    TColor FAutomatic = clBlack;
};

}  // namespace brs::editors
