// TfrmACS: the "Average Color Seeker" dialog. It shows a colour with its components and HTML form, its
// inverse, the inverse corrected by its grey, and a palette of five matching colours; the colour changes by
// typing its components or HTML form, through the colour drop-down (with "More Colors..." asking the file
// dialog service's colour request), by clicking a swatch, or by picking it from the screen.
#pragma once

#include "uSettingsDialog.h"

#include "foundation/objects/TypInfo.h"

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brs::editors {

class TColorSelector;
class TColorSwatch;
class TfrmColorPicker;

class TfrmACS : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TfrmACS(QWidget* Owner = nullptr);
    ~TfrmACS() override;

    // Makes the colour current and shows it.
    void SetColor(TColor Value);
    TColor Color() const { return FColor; }
    // Shows or hides the screen-pick button.
    void SetPickerAllowed(bool Value);
    TfrmColorPicker* ColorPicker() const { return FPicker; }

    // Sounds when a component typed is refused; QApplication::beep unless replaced.
    std::function<void()> Beep;

    // Handlers, as the controls call them.
    void FormShow();
    void dfRExit() { ComponentExit(dfR); }
    void dfGExit() { ComponentExit(dfG); }
    void dfBExit() { ComponentExit(dfB); }
    void dfHTMLExit();
    void csAvgSelect(TColor Value);
    void pbColorPickerClick();

    QLineEdit *dfR, *dfG, *dfB, *dfHTML;
    QLineEdit *dfRi, *dfGi, *dfBi, *dfHTMLi;
    QLineEdit *dfRc, *dfGc, *dfBc, *dfHTMLc;
    TColorSelector* csAvg;
    TColorSwatch* shpAvgInv;
    TColorSwatch* shpAvgInvCorrected;
    QGroupBox* gbPalette;
    TColorSwatch* shpScheme[5];
    QLabel* lblSchemeHTML[5];
    QLabel* lblSchemeRGB[5];
    QPushButton* pbColorPicker;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ComponentExit(QLineEdit* Edit);
    // The component an edit holds when its text is one to three digits of a whole number 0..255.
    static std::optional<int> ComponentOf(const QString& Text);
    void SwatchMouseUp(const TColorSwatch* Swatch, Qt::MouseButton Button);

    TColor FColor;
    TfrmColorPicker* FPicker;
    bool FPickerAllowed = true;
};

}  // namespace brs::editors
