// TfrmSetup: "Designer Properties", the dialog of a design surface's display settings: grid, snapping and grid
// step, designer and grid colours, the normal and locked grab handle colours and size, and the hints. It reads
// the designer's values when shown; WriteTo gives them back, in a fixed order, after OK.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QDialog>
#include <QSpinBox>

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QToolButton;

namespace brs::script {

class TFormDesigner;
class TScriptDesign;

// A number that only its arrows change (the text cannot be typed into).
class TUpDownEdit : public QSpinBox {
public:
    explicit TUpDownEdit(QWidget* Parent = nullptr);
};

class TfrmSetup : public QDialog {
public:
    TfrmSetup(QWidget* Owner, TScriptDesign* Design);

    // Reads the surface designer's settings into the controls (nothing without a surface).
    void ReadFromDesigner();
    // Writes the settings in this order: display grid, snap to grid, grid step, designer colour, grid colour,
    // normal grab border and fill, locked grab border and fill, grab size, the three hint settings.
    void WriteTo(TFormDesigner& Designer) const;
    // The colour a swatch shows.
    TColor SwatchColor(const QFrame* Swatch) const;

    QCheckBox* chbDisplayGrid;
    QCheckBox* chbSnapToGrid;
    TUpDownEdit* udnGridStep;
    QFrame* pnlDesignerColor;
    QToolButton* btnDesignerColor;
    QFrame* pnlGridColor;
    QToolButton* btnGridColor;
    TUpDownEdit* udnGrabSize;
    QGroupBox* grbNormalGrabs;
    QFrame* pnlNBorder;
    QToolButton* btnNBorder;
    QFrame* pnlNFill;
    QToolButton* btnNFill;
    QGroupBox* grbLockedGrabs;
    QFrame* pnlLBorder;
    QToolButton* btnLBorder;
    QFrame* pnlLFill;
    QToolButton* btnLFill;
    QCheckBox* chbShowHint;
    QCheckBox* chbShowComponentHint;
    QCheckBox* chbShowNonVisual;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void SetSwatch(QFrame* Swatch, TColor Color);
    // The colour dialog from Start; on OK the swatch takes the choice.
    void ChooseColor(QFrame* Swatch, TColor Start);
    TScriptDesign* FDesign;
    bool FRead = false;
};

}  // namespace brs::script
