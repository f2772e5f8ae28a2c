/*
 * Keeps one current colour, FColor, and works out the other colours shown from it. Typed values,
 * the drop-down, swatch clicks and the screen picker all end in SetColor, which stores the new
 * colour and rewrites the fields, swatches and palette together. The derived colours have no
 * members of their own: a click reads one back from its swatch. The constructor must create the
 * controls before its closing SetColor, which writes to nearly all of them, and FormShow hooks up
 * the picker on every showing.
 */
#include "formAverageColorSeeker.h"

#include "ColorSelector.h"
#include "ColorSwatch.h"
#include "formColorPicker.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

constexpr int ComponentMax = 255;
constexpr int ComponentMaxLength = 3;

// The minimum width is measured in the edit's own font from a colour code of wide letters, so a
// full HTML value fits whatever the font. Component fields get the same width, which keeps the
// columns even.
QLineEdit* NewValue(QWidget* Parent, const char* Name, bool ReadOnly)
{
    auto* edit = NewControl<QLineEdit>(Parent, Name);
    edit->setReadOnly(ReadOnly);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("#WWWWWW")) + 12);
    return edit;
}

// setText does not emit editingFinished, so filling the row from code does not run the exit
// handlers again.
void ShowRow(QLineEdit* R, QLineEdit* G, QLineEdit* B, QLineEdit* Html, TColor Value)
{
    R->setText(QString::number(GetRValue(Value)));
    G->setText(QString::number(GetGValue(Value)));
    B->setText(QString::number(GetBValue(Value)));
    Html->setText(ColorToHTMLColor(Value));
}

}  // namespace

TfrmACS::TfrmACS(QWidget* Owner)
    : TSettingsDialog(Owner, "frmACS", "Average Color Seeker"), Beep(&QApplication::beep), FColor(RGB(128, 128, 128))
{
    auto* values = new QGridLayout;
    const char* captions[] = {"Red", "Green", "Blue", "HTML"};
    const char* captionNames[] = {"lblRed", "lblGreen", "lblBlue", "lblHTML"};
    for (int i = 0; i < 4; ++i)
        values->addWidget(NewControl<QLabel>(this, captionNames[i], QLatin1String(captions[i])), 0, i + 1);
    values->addWidget(NewControl<QLabel>(this, "lblOriginal", QStringLiteral("original")), 1, 0);
    values->addWidget(NewControl<QLabel>(this, "lblInverse", QStringLiteral("inverse")), 2, 0);
    values->addWidget(NewControl<QLabel>(this, "lblCorrected", QStringLiteral("corrected")), 3, 0);
    dfR = NewValue(this, "dfR", false);
    dfG = NewValue(this, "dfG", false);
    dfB = NewValue(this, "dfB", false);
    dfHTML = NewValue(this, "dfHTML", false);
    dfRi = NewValue(this, "dfRi", true);
    dfGi = NewValue(this, "dfGi", true);
    dfBi = NewValue(this, "dfBi", true);
    dfHTMLi = NewValue(this, "dfHTMLi", true);
    dfRc = NewValue(this, "dfRc", true);
    dfGc = NewValue(this, "dfGc", true);
    dfBc = NewValue(this, "dfBc", true);
    dfHTMLc = NewValue(this, "dfHTMLc", true);
    // The column order here must match the captions above: red, green, blue, HTML. The offsets of
    // 1 leave grid row 0 and column 0 to the labels, so dfGi, at [1][1], lands in cell (2, 2).
    QLineEdit* rows[3][4] = {{dfR, dfG, dfB, dfHTML}, {dfRi, dfGi, dfBi, dfHTMLi}, {dfRc, dfGc, dfBc, dfHTMLc}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) values->addWidget(rows[row][column], row + 1, column + 1);

    auto* swatches = new QGridLayout;
    swatches->addWidget(NewControl<QLabel>(this, "lblSelectedColor", QStringLiteral("selected color")), 0, 0);
    swatches->addWidget(NewControl<QLabel>(this, "lblInverseColor", QStringLiteral("inverse")), 0, 1, 1, 2);
    csAvg = NewControl<TColorSelector>(this, "csAvg");
    csAvg->setToolTip(QStringLiteral("original color..."));
    shpAvgInv = NewControl<TColorSwatch>(this, "shpAvgInv");
    shpAvgInv->setToolTip(QStringLiteral("inversed color..."));
    shpAvgInvCorrected = NewControl<TColorSwatch>(this, "shpAvgInvCorrected");
    shpAvgInvCorrected->setToolTip(QStringLiteral("inversed color with gray correction..."));
    pbColorPicker = NewControl<QPushButton>(this, "pbColorPicker", QStringLiteral("&Pick from screen"));
    pbColorPicker->setToolTip(QStringLiteral("pick a color from screen..."));
    swatches->addWidget(csAvg, 1, 0);
    swatches->addWidget(shpAvgInv, 1, 1);
    swatches->addWidget(shpAvgInvCorrected, 1, 2);
    swatches->addWidget(pbColorPicker, 1, 3);
    swatches->setColumnStretch(4, 1);

    gbPalette = NewControl<QGroupBox>(this, "gbPalette", QStringLiteral(" Palette "));
    auto* palette = new QGridLayout(gbPalette);
    for (int i = 0; i < 5; ++i) {
        // Object names count from 1 while the arrays count from 0: shpScheme[0] is named
        // "shpScheme1".
        const QByteArray n = QByteArray::number(i + 1);
        shpScheme[i] = NewControl<TColorSwatch>(gbPalette, QByteArray("shpScheme" + n).constData());
        shpScheme[i]->setMinimumSize(72, 32);
        lblSchemeHTML[i] = NewControl<QLabel>(gbPalette, QByteArray("lblSchemeHTML" + n).constData());
        lblSchemeRGB[i] = NewControl<QLabel>(gbPalette, QByteArray("lblSchemeRGB" + n).constData());
        // Room for the widest texts: "#WWWWWW" and "255,255,255".
        lblSchemeRGB[i]->setMinimumWidth(lblSchemeRGB[i]->fontMetrics().horizontalAdvance(QStringLiteral("255,255,255")));
        lblSchemeHTML[i]->setMinimumWidth(lblSchemeHTML[i]->fontMetrics().horizontalAdvance(QStringLiteral("#WWWWWW")));
        for (QLabel* label : {lblSchemeHTML[i], lblSchemeRGB[i]}) label->setAlignment(Qt::AlignCenter);
        palette->addWidget(shpScheme[i], 0, i);
        palette->addWidget(lblSchemeHTML[i], 1, i);
        palette->addWidget(lblSchemeRGB[i], 2, i);
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(shpScheme[i], &TColorSwatch::MouseUp, this,
                [this, i](Qt::MouseButton Button) { SwatchMouseUp(shpScheme[i], Button); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addLayout(swatches);
    layout->addWidget(gbPalette);
    layout->addWidget(Buttons());
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One picker is made here and reused for every pick.
    FPicker = new TfrmColorPicker(this);
    FPicker->AfterConstruction();

    // editingFinished comes on Return or when the field loses focus, not on each keystroke, so the
    // "2" of a half-typed "255" is not taken as a value.
    connect(dfR, &QLineEdit::editingFinished, this, &TfrmACS::dfRExit);
    connect(dfG, &QLineEdit::editingFinished, this, &TfrmACS::dfGExit);
    connect(dfB, &QLineEdit::editingFinished, this, &TfrmACS::dfBExit);
    connect(dfHTML, &QLineEdit::editingFinished, this, &TfrmACS::dfHTMLExit);
    connect(csAvg, &TColorSelector::Select, this, &TfrmACS::csAvgSelect);
    connect(pbColorPicker, &QPushButton::clicked, this, &TfrmACS::pbColorPickerClick);
    connect(shpAvgInv, &TColorSwatch::MouseUp, this,
            [this](Qt::MouseButton Button) { SwatchMouseUp(shpAvgInv, Button); });
    connect(shpAvgInvCorrected, &TColorSwatch::MouseUp, this,
            [this](Qt::MouseButton Button) { SwatchMouseUp(shpAvgInvCorrected, Button); });
    FinishCreate();
    SetColor(FColor);
}

TfrmACS::~TfrmACS() = default;

// The corrected colour is the inverse with its own maximized grey added, so it has to be computed
// after the inverse.
void TfrmACS::SetColor(TColor Value)
{
    FColor = Value;
    const TColor inverse = ColorInvert(Value);
    const TColor corrected = ColorAdd(inverse, ColorGray(inverse, gctMaximized));
    ShowRow(dfR, dfG, dfB, dfHTML, Value);
    ShowRow(dfRi, dfGi, dfBi, dfHTMLi, inverse);
    ShowRow(dfRc, dfGc, dfBc, dfHTMLc, corrected);
    csAvg->SetSelectedColor(Value);
    shpAvgInv->SetColor(inverse);
    shpAvgInvCorrected->SetColor(corrected);
    const TMatchingColors matching = GetMatchingColors(Value);
    for (int i = 0; i < 5; ++i) {
        // Entry 0 of the matching colours is skipped: the five swatches show entries 1 to 5.
        const TColor scheme = matching[i + 1];
        shpScheme[i]->SetColor(scheme);
        lblSchemeHTML[i]->setText(ColorToHTMLColor(scheme));
        lblSchemeRGB[i]->setText(QString::asprintf("%d,%d,%d", GetRValue(scheme), GetGValue(scheme), GetBValue(scheme)));
    }
}

void TfrmACS::SetPickerAllowed(bool Value)
{
    FPickerAllowed = Value;
    pbColorPicker->setVisible(Value);
}

void TfrmACS::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    FormShow();
}

// The drop-down's automatic colour is the one current at showing; later SetColor calls leave it
// alone. Setting the picker's handler here replaces one that a caller installed earlier through
// ColorPicker().
void TfrmACS::FormShow()
{
    pbColorPicker->setVisible(FPickerAllowed);
    csAvg->SetAutomaticColor(FColor);
    FPicker->SetOnColorChange([this](QObject*) { SetColor(FPicker->GetColor()); });
}

std::optional<int> TfrmACS::ComponentOf(const QString& Text)
{
    // The length is checked on the text as typed, before trimming. "255" gives 255, "256" is
    // refused by its value and "0255" by its length, although it would convert to 255.
    if (Text.isEmpty() || Text.size() > ComponentMaxLength || !IsValidNumberString(Text, false)) return std::nullopt;
    bool whole = false;
    const int value = Text.trimmed().toInt(&whole);
    if (!whole || value < 0 || value > ComponentMax) return std::nullopt;
    return value;
}

void TfrmACS::ComponentExit(QLineEdit* Edit)
{
    if (!ComponentOf(Edit->text())) {
        // Beep can be replaced by an empty function, and calling an empty std::function throws.
        if (Beep) Beep();
        // A refused entry is put back from FColor and nothing else changes. With RGB(10, 20, 30)
        // current, "300" typed in dfG beeps and the field returns to 20. An edit other than dfR or
        // dfG is treated as the blue one.
        const int component = Edit == dfR ? GetRValue(FColor) : Edit == dfG ? GetGValue(FColor) : GetBValue(FColor);
        Edit->setText(QString::number(component));
        return;
    }
    // The other two fields may hold text that does not parse, so each falls back to its component
    // of the current colour. Typing 7 in dfR over RGB(10, 20, 30) gives RGB(7, 20, 30).
    const int r = ComponentOf(dfR->text()).value_or(GetRValue(FColor));
    const int g = ComponentOf(dfG->text()).value_or(GetGValue(FColor));
    const int b = ComponentOf(dfB->text()).value_or(GetBValue(FColor));
    SetColor(RGB(r, g, b));
}

void TfrmACS::dfHTMLExit()
{
    QString text = dfHTML->text();
    // A bare six-character code gets its "#": "FF8000" becomes "#FF8000". Other texts go on
    // unchanged, and SetColor then rewrites the field from the resulting colour.
    if (text.size() == 6 && !text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    dfHTML->setText(text);
    SetColor(HTMLColorToColor(text));
}

void TfrmACS::csAvgSelect(TColor Value)
{
    // clNone is no colour here but the request to open the colour dialog.
    if (Value != clNone) {
        SetColor(Value);
        return;
    }
    TColorDialogRequest request;
    request.Color = FColor;
    // Cancelling still calls SetColor with the unchanged colour, so the drop-down shows it again
    // instead of the entry just chosen. The condition is evaluated first, so request.Color is read
    // after the dialog has filled it.
    SetColor(FileDialogs().SelectColor(request) ? request.Color : FColor);
}

void TfrmACS::pbColorPickerClick()
{
    // The hint comes before capturing starts, so that it is not in the way of the pick. Picked
    // colours arrive through the handler set in FormShow.
    SayOnce(QStringLiteral("colorPick"), TranslateText(QStringLiteral("Press Esc once you have selected a color from screen.")));
    FPicker->show();
    FPicker->StartCapture();
}

void TfrmACS::SwatchMouseUp(const TColorSwatch* Swatch, Qt::MouseButton Button)
{
    // The clicked colour becomes the current one and everything is derived anew from it; other
    // mouse buttons do nothing.
    if (Button == Qt::LeftButton) SetColor(Swatch->Color());
}

}  // namespace brs::editors
