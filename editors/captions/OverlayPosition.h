// What the caption and watermark editors share: TOverlayPosition, the seven grouped position buttons, the two
// offset spins with the limits each position gives them, and the rotation list; and the small control helpers
// both item frames build with (a group of flat buttons, a colour box that asks the file-dialog service).
#pragma once

#include "model/uCaptions.h"

#include <QLoggingCategory>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>

class QButtonGroup;
class QLabel;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace brs::editors {

Q_DECLARE_LOGGING_CATEGORY(lcOverlayEditors)

class TColorList;

// The size of the item editors' previews.
inline constexpr int PreviewWidth = 320;
inline constexpr int PreviewHeight = 240;

// The preview background of an item editor: a given picture of positive size fitted to the preview through
// the effect processor's resize (320 x 240, not proportional, ratio kept), else the built-in sample picture
// fitted the same way when a preview first needs it.
class TOverlaySample {
public:
    TOverlaySample();
    ~TOverlaySample();
    // A picture of positive width and height becomes the sample; anything else clears the given one.
    void Set(TGraphic* Picture);
    bool Given() const { return FGiven; }
    // The true-colour picture previews draw a copy of.
    const TDibGraphic& Picture();

private:
    std::unique_ptr<TDibGraphic> FBitmap;
    bool FGiven = false;
};

// Shows on Label a copy of Sample with Draw applied; when Draw raises, the label shows the message in place
// of the picture and the message is logged.
void ShowDrawnPreview(QLabel* Label, const TDibGraphic& Sample, const std::function<void(TDibGraphic&)>& Draw);

// The rotation list's entry of an angle: the rounded angle's place among 0, 90, 180 and 270; 0 for any other
// angle (NaN and infinities included).
int RotationEntry(double Rotation);

// The smallest offsets a position allows: the centred position both -Limit, upper and lower centred the X
// offset -Limit, the corners none.
std::pair<int, int> OffsetMinimums(TOffSetLocation Position, int Limit);

class TOverlayPosition : public QWidget {
    Q_OBJECT

public:
    static constexpr int OffsetLimit = 9999;

    // PositionTitle: the caption of the buttons' group ("Caption Position", "Position").
    TOverlayPosition(const QString& PositionTitle, QWidget* Parent = nullptr);

    // The object edited (not owned); set before Show.
    TPositionedObject* Target = nullptr;
    // After an offset or the rotation was stored.
    std::function<void()> OnEdited;
    // After a position button changed the position: the owner shows the whole object again.
    std::function<void()> OnReshow;

    // Sets the spins' minimums from the target's position and raises an offset below its minimum to it, in
    // the target and in the spin.
    void ApplyOffsetLimits();
    // The position button, both offsets and the rotation entry from the target; no handler stores anything.
    void Show();
    QToolButton* PositionButton(TOffSetLocation Position) const { return FButtons[Position]; }

    QGroupBox* gbPosition;
    QSpinBox* seOffsetX;
    QSpinBox* seOffsetY;
    QComboBox* cmbRotation;
    QLabel* lblOffsetX;
    QLabel* lblOffsetY;
    QLabel* lblRotation;
    QLabel* lblDegrees;

private:
    void PositionClicked(TOffSetLocation Position);
    void OffsetChanged(int TPositionedObject::*Offset, int Value);
    void RotationChanged(int Entry);

    std::array<QToolButton*, 7> FButtons{};
    QButtonGroup* FGroup;
    bool FUpdating = false;
};

// Runs a user's command; an error it raises is logged and shown in an error box, and the window stays usable.
void RunReportingErrors(const std::function<void()>& Command);

// One button of a group of flat, checkable buttons (only one down): named, with its glyph and hint (none:
// no hint), added to the group under Id.
QToolButton* NewGroupButton(QWidget* Parent, QButtonGroup* Group, const char* Name, const QString& Glyph,
                            const char* Hint, int Id);

// A colour box whose "Custom..." asks the file-dialog service's colour dialog.
TColorList* NewColorBox(QWidget* Parent, const char* Name);

}  // namespace brs::editors
