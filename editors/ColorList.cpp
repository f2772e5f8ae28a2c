/*
 * Fills a combo box whose item data hold the colour values, so the item data are the only store of
 * colours. Entry 0 holds the custom colour; lookups skip it and fall back on it when no other
 * entry matches. FLastIndex remembers the last settled entry, because the combo box has already
 * moved to "Custom..." when Picked runs and a cancelled question must lead back. Code that shifts
 * or selects entries has to keep FLastIndex in step.
 */
#include "ColorList.h"

#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic_translate.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace brs::editors {

namespace {

struct TNamedColor {
    TColor Color;
    // Shown untranslated through QLatin1String, so it must stay within Latin-1.
    const char* Name;
};

// The standard, extended and system colours in the order of the list.
constexpr TNamedColor NamedColors[] = {
    {clBlack, "Black"}, {clMaroon, "Maroon"}, {clGreen, "Green"}, {clOlive, "Olive"}, {clNavy, "Navy"},
    {clPurple, "Purple"}, {clTeal, "Teal"}, {clGray, "Gray"}, {clSilver, "Silver"}, {clRed, "Red"},
    {clLime, "Lime"}, {clYellow, "Yellow"}, {clBlue, "Blue"}, {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},
    {clWhite, "White"},
    {clMoneyGreen, "Money Green"}, {clSkyBlue, "Sky Blue"}, {clCream, "Cream"}, {clMedGray, "Medium Gray"},
    {clScrollBar, "Scroll Bar"}, {clBackground, "Background"}, {clActiveCaption, "Active Caption"},
    {clInactiveCaption, "Inactive Caption"}, {clMenu, "Menu"}, {clWindow, "Window"},
    {clWindowFrame, "Window Frame"}, {clMenuText, "Menu Text"}, {clWindowText, "Window Text"},
    {clCaptionText, "Caption Text"}, {clActiveBorder, "Active Border"}, {clInactiveBorder, "Inactive Border"},
    {clAppWorkSpace, "Application Workspace"}, {clHighlight, "Highlight"}, {clHighlightText, "Highlight Text"},
    {clBtnFace, "Button Face"}, {clBtnShadow, "Button Shadow"}, {clGrayText, "Gray Text"},
    {clBtnText, "Button Text"}, {clInactiveCaptionText, "Inactive Caption Text"},
    {clBtnHighlight, "Button Highlight"}, {cl3DDkShadow, "3D Dark Shadow"}, {cl3DLight, "3D Light"},
    {clInfoText, "Info Text"}, {clInfoBk, "Info Background"}, {clHotLight, "Hot Light"},
    {clGradientActiveCaption, "Gradient Active Caption"}, {clGradientInactiveCaption, "Gradient Inactive Caption"},
    {clMenuHighlight, "Menu Highlight"}, {clMenuBar, "Menu Bar"},
};

QColor Resolved(TColor Value)
{
    // System colours must become plain RGB first, as the channel macros just cut bytes out of the
    // value.
    const TColor c = ColorFromSysColor(Value);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QPixmap Swatch(TColor Value)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(Resolved(Value));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // The one-pixel pen draws at the right and bottom coordinates themselves: for 16 x 12 the
    // frame runs from 0,0 to 15,11, the last pixels inside.
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return pixmap;
}

}  // namespace

TColorList::TColorList(QWidget* Parent) : QComboBox(Parent)
{
    setIconSize(QSize(16, 12));
    addItem(Swatch(clBlack), QStringLiteral("Custom..."), int(clBlack));
    for (const TNamedColor& named : NamedColors)
        addItem(Swatch(named.Color), QLatin1String(named.Name), int(named.Color));
    // Gives entry 1, the named Black, not entry 0, which holds black as well.
    setCurrentIndex(IndexOfColor(clBlack));
    FLastIndex = currentIndex();
    // The signal activated comes from the user's choice only, so setCurrentIndex in this class
    // never leads back into Picked.
    connect(this, &QComboBox::activated, this, &TColorList::Picked);
}

void TColorList::IncludeNone()
{
    // Makes a second call harmless. The entry goes to the end, so no index shifts and FLastIndex
    // needs no change.
    if (IndexOfColor(clNone) >= 0) return;
    QPixmap empty(16, 12);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, empty.width() - 1, empty.height() - 1);
    painter.drawLine(0, empty.height() - 1, empty.width() - 1, 0);
    addItem(empty, QStringLiteral("None"), int(clNone));
}

void TColorList::IncludeSmartColor()
{
    if (IndexOfColor(clSmartColor) >= 0) return;
    // The combo box's current entry moves along with the insert; the last one picked is moved here.
    insertItem(SmartColorIndex, Swatch(clSmartColor), TranslateText(QStringLiteral("Smart Color Selection")),
               int(clSmartColor));
    // With Black last picked at 1, the insert at 1 moves it to 2; a custom colour at 0 stays where
    // it is.
    if (FLastIndex >= SmartColorIndex) ++FLastIndex;
}

int TColorList::IndexOfColor(TColor Value) const
{
    // Starts behind the custom entry, so a custom colour equal to a listed one never hides the
    // named entry. Stored values are compared, not resolved ones: a system colour that looks white
    // is not clWhite.
    for (int i = CustomIndex + 1; i < count(); ++i)
        if (itemData(i).toInt() == int(Value)) return i;
    return -1;
}

TColor TColorList::Selected() const { return static_cast<TColor>(currentData().toInt()); }

void TColorList::SetCustomColor(TColor Value)
{
    setItemData(CustomIndex, int(Value));
    setItemIcon(CustomIndex, Swatch(Value));
}

void TColorList::SetSelected(TColor Value)
{
    int index = IndexOfColor(Value);
    // A colour without an entry overwrites the previous custom colour.
    if (index < 0) {
        SetCustomColor(Value);
        index = CustomIndex;
    }
    setCurrentIndex(index);
    FLastIndex = index;
}

void TColorList::Picked(int Index)
{
    if (Index != CustomIndex) {
        FLastIndex = Index;
        return;
    }
    // Picking "Custom..." again finds FLastIndex at 0, so the question starts from the present
    // custom colour.
    const TColor before = FLastIndex >= 0 ? static_cast<TColor>(itemData(FLastIndex).toInt()) : clBlack;
    std::optional<TColor> picked;
    if (OnColorRequest) {
        picked = OnColorRequest(before);
    } else {
        const QColor c = QColorDialog::getColor(Resolved(before), this);
        if (c.isValid()) picked = RGB(c.red(), c.green(), c.blue());
    }
    // Cancelled: the entry's colour is still untouched, and only the selection goes back.
    if (!picked) {
        setCurrentIndex(FLastIndex);
        return;
    }
    // The answer stays in the custom entry even when the list has the same colour; SetSelected
    // would choose the named entry instead.
    SetCustomColor(*picked);
    FLastIndex = CustomIndex;
}

}  // namespace brs::editors
