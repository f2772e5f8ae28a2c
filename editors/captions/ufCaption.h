// TfraCaption: the editor of one text caption (TImageCaption): its lines with placeholders, font, fill,
// border, outline, alignment, position with offsets, rotation and switches, with a preview of the caption
// drawn on a 320 x 240 sample (placeholders drawn as typed). The frame owns the copy it edits; every edit
// writes the copy at once and draws the preview again.
#pragma once

#include "OverlayPosition.h"

#include "model/uCaptions.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace brs::editors {

class TCaptionValuesPopup;
class TColorList;

class TfraCaption : public QWidget {
    Q_OBJECT

public:
    explicit TfraCaption(QWidget* Parent = nullptr);
    ~TfraCaption() override;

    TImageCaption* Caption() const { return FCaption.get(); }
    TCaptionValuesPopup* ValuesPopup() const { return FValuesPopup; }
    bool SampleGiven() const { return FSample.Given(); }
    const TDibGraphic& SamplePicture() { return FSample.Picture(); }

    // The offset spins' minimums from the position; offsets below them raised, in the caption and the spins.
    void ApplyOffsetLimits();
    // Fills every control from the caption and draws the preview.
    void ShowCaption();
    // A picture of positive size, fitted to the preview, becomes the sample; anything else: the built-in one.
    void SetSampleImage(TGraphic* Picture);
    void UpdatePreview();
    // The memo's placeholder menu (none: the frame's own, shown with the menu button).
    void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }
    QMenu* PopupMenu() const;

    QPlainTextEdit* mmCaptionText;
    QToolButton* pbMenu;
    QToolButton* pbAddCopyright;
    QLineEdit* dfCaptionsFont;
    QToolButton* pbSelectFont;
    QToolButton* pbSelectFontColor;
    QCheckBox* cbSmartFontColor;
    QCheckBox* cbTransparentFont;
    TColorList* cmbCaptionsColor;
    QCheckBox* cbNoCaptionColor;
    QToolButton* sbBorderRounded;
    QToolButton* sbBorderRectangle;
    QToolButton* sbBorderEllipse;
    QToolButton* sbBorderNone;
    QSpinBox* seBorderWidth;
    TColorList* cmbBorderColor;
    QSpinBox* seSpacing;
    TOverlayPosition* fraPosition;
    QCheckBox* cbWatermarked;
    QCheckBox* cbRelativeSizes;
    QCheckBox* cbOutlined;
    QLabel* lblOutlineWidth;
    QSpinBox* seOutlineWidth;
    QLabel* lblOutlineColor;
    TColorList* cmbOutlineColor;
    QCheckBox* cbWordWrap;
    QCheckBox* cbEnabled;
    QToolButton* sbAlignLeft;
    QToolButton* sbAlignCenter;
    QToolButton* sbAlignRight;
    QLabel* imgSample;

private:
    void BuildControls();
    QWidget* BuildTextPart();
    QWidget* BuildLookPart();
    QWidget* BuildSwitchPart();
    void ShowFont(int PointSize);
    void ShowFontColor();
    void OutlineChanged();
    void FillColorChanged();
    void NoFillClicked();
    void SelectFontClick();
    void SelectFontColorClick();
    void SmartColorClick();
    void BorderClicked(int Style);
    void MenuClick();
    // Stores an edit when the frame is not filling its controls, then redraws.
    template <class F> void Edit(F&& Store);

    TOwnedPtr<TImageCaption> FCaption;
    TCaptionValuesPopup* FValuesPopup;
    QMenu* FPopupMenu = nullptr;
    TOverlaySample FSample;
    QButtonGroup* FBorderGroup;
    QButtonGroup* FAlignGroup;
    bool FUpdating = false;
};

}  // namespace brs::editors
