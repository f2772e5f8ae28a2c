/*
 * Builds a tool button whose menu holds one action for each way to choose a colour. "Automatic"
 * and the palette actions run through Choose, which closes the menu, stores the colour, redraws
 * the button and then emits Select. "More Colors..." skips the storing and emits clNone, leaving
 * it to the receiver to call SetSelectedColor, which itself emits nothing.
 */
#include "ColorSelector.h"

#include "foundation/helpers/omPublic_Color.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidgetAction>

namespace brs::editors {

namespace {

// Must go with PaletteSize: 40 colours in 8 columns give 5 full rows.
constexpr int PaletteColumns = 8;
constexpr QSize SwatchSize(16, 16);

QIcon SwatchIcon(TColor Value, QSize Size)
{
    const TColor c = ColorFromSysColor(Value);
    QPixmap pixmap(Size);
    pixmap.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, Size.width() - 1, Size.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

// Dark to light: one row of deep colours and greys, then three rows each lighter, and the pastels with white.
const std::array<TColor, TColorSelector::PaletteSize> TColorSelector::Palette = {
    RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),
    RGB(0, 51, 102),    RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),
    RGB(128, 0, 0),     RGB(255, 102, 0),   RGB(128, 128, 0),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153), RGB(128, 128, 128),
    RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
    RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(150, 150, 150),
    RGB(255, 0, 255),   RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),
    RGB(0, 255, 255),   RGB(0, 204, 255),   RGB(153, 51, 102),  RGB(192, 192, 192),
    RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153), RGB(204, 255, 204),
    RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255),
};

TColorSelector::TColorSelector(QWidget* Parent) : QToolButton(Parent), FMenu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    // Set before the first SetSelectedColor, which draws its icon in the size iconSize() returns.
    setIconSize(QSize(40, 16));
    setMenu(FMenu);

    actAutomatic = FMenu->addAction(QStringLiteral("Automatic"));
    actAutomatic->setObjectName(QStringLiteral("actAutomatic"));
    // Reads FAutomatic when triggered, so a colour set later through SetAutomaticColor counts.
    connect(actAutomatic, &QAction::triggered, this, [this] { Choose(FAutomatic); });

    auto* palette = new QWidget(FMenu);
    palette->setObjectName(QStringLiteral("pnlPalette"));
    auto* grid = new QGridLayout(palette);
    grid->setSpacing(2);
    for (int i = 0; i < PaletteSize; ++i) {
        const TColor color = Palette[size_t(i)];
        auto* action = new QAction(SwatchIcon(color, SwatchSize), ColorToHTMLColor(color), this);
        action->setObjectName(QStringLiteral("actPalette%1").arg(i));
        // The colour is captured by value, as the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, color] { Choose(color); });
        auto* button = new QToolButton(palette);
        button->setAutoRaise(true);
        button->setIconSize(SwatchSize);
        // The button takes icon and tool tip from the action and triggers it when clicked, so a
        // click and a direct trigger of the action end in the same Choose.
        button->setDefaultAction(action);
        // Index 10, RGB(128, 128, 0), lands in row 1, column 2.
        grid->addWidget(button, i / PaletteColumns, i % PaletteColumns);
        FPaletteActions[size_t(i)] = action;
    }
    auto* paletteAction = new QWidgetAction(FMenu);
    // The widget action takes ownership of the palette widget; the colour actions belong to the
    // selector.
    paletteAction->setDefaultWidget(palette);
    FMenu->addAction(paletteAction);

    actMoreColors = FMenu->addAction(QStringLiteral("More Colors..."));
    actMoreColors->setObjectName(QStringLiteral("actMoreColors"));
    connect(actMoreColors, &QAction::triggered, this, [this] {
        FMenu->hide();
        // FSelected and the icon stay as they were, so a host whose own question is cancelled has
        // nothing to restore.
        emit Select(clNone);
    });
    SetSelectedColor(clBlack);
}

void TColorSelector::SetSelectedColor(TColor Value)
{
    FSelected = Value;
    setIcon(SwatchIcon(Value, iconSize()));
}

void TColorSelector::Choose(TColor Value)
{
    // A click on a button inside a widget action does not close the menu by itself. Hiding comes
    // first so that the menu is gone before a receiver of Select opens anything.
    FMenu->hide();
    // Stored before the signal, so a receiver that asks SelectedColor() gets the new colour.
    // Choosing the same colour again still emits.
    SetSelectedColor(Value);
    emit Select(Value);
}

}  // namespace brs::editors
