/*
 * Builds and runs the controls that edit a TPositionedObject's position, offsets and rotation, and
 * holds the preview, button and colour-box helpers the item editors use. A user's change goes from
 * a control's signal to a handler, which stores it in Target and then calls OnEdited or OnReshow
 * so that the owner can redraw. The other way, ApplyOffsetLimits and then Show write the target's
 * values into the controls with FUpdating set, which keeps the offset and rotation handlers from
 * storing them back. Without a Target these methods return at once.
 */
#include "OverlayPosition.h"

#include "editors/ColorList.h"

#include "effects/uEffectProcessor.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "setup/uPublic.h"
#include "imaging/transforms/EnTransf.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>

namespace brs::editors {

Q_LOGGING_CATEGORY(lcOverlayEditors, "brs.editors.overlays")

namespace {

// Picture fitted to the preview's size by the effect processor's resize, in true colour.
void FitToPreview(TGraphic* Picture, TDibGraphic& Dest)
{
    // EffectResize works on an image item, so the picture is put into a temporary one that lives
    // only for this call.
    const TOwnedPtr<TImageItem> work(NewObject<TImageItem>(nullptr));
    work->Graphic()->Assign(Picture);
    const TOwnedPtr<TResizeSettings> settings(NewObject<TResizeSettings>(nullptr));
    settings->Width = PreviewWidth;
    settings->Height = PreviewHeight;
    settings->Proportional = false;
    settings->MaintainRatio = true;
    TEffectProcessor processor(nullptr, false);
    processor.EffectResize(work.get(), settings.get());
    // The true-colour step follows the resize, so it applies to the very pixels that Dest
    // receives.
    TImageFormatTransform trueColor;
    trueColor.Apply(work->Graphic());
    Dest.Assign(work->Graphic());
}

// The position buttons as they stand in their group's grid.
struct TPositionPlace {
    // Also the button's id in the group and its index in FButtons.
    TOffSetLocation Position;
    const char* Name;
    const char* Glyph;
    int Row, Column;
};
// Seven places in a 3 by 3 grid: the middle row holds only the centre, so cells (1, 0) and (1, 2)
// stay empty.
constexpr TPositionPlace PositionPlaces[] = {
    {olUpperLeft, "sbUpperLeft", "\u2196", 0, 0},
    {olUpperCentered, "sbUpperCentered", "\u2191", 0, 1},
    {olUpperRight, "sbUpperRight", "\u2197", 0, 2},
    {olCentered, "sbCentered", "\u25CF", 1, 1},
    {olLowerLeft, "sbLowerLeft", "\u2199", 2, 0},
    {olLowerCentered, "sbLowerCentered", "\u2193", 2, 1},
    {olLowerRight, "sbLowerRight", "\u2198", 2, 2},
};

// The order is that of the rotation list: RotationEntry returns an index into this table and
// RotationChanged reads the angle back by it. The loop in RotationEntry repeats the count of four.
constexpr int RotationAngles[] = {0, 90, 180, 270};

bool IsCorner(TOffSetLocation Position)
{
    return Position == olUpperLeft || Position == olUpperRight || Position == olLowerLeft || Position == olLowerRight;
}

}  // namespace

int RotationEntry(double Rotation)
{
    // NaN, infinities and huge values are turned away before Round, since they would not fit an
    // int.
    if (!std::isfinite(Rotation) || std::fabs(Rotation) > 1e6) return 0;
    const int angle = Round(Rotation);
    for (int i = 0; i < 4; ++i)
        if (RotationAngles[i] == angle) return i;
    // 89.6 rounds to 90 and gives entry 1, while 45, -90 and 360 end here. Show then displays 0
    // degrees, but the target keeps its own angle until the user picks an entry.
    return 0;
}

std::pair<int, int> OffsetMinimums(TOffSetLocation Position, int Limit)
{
    // An axis that is centred may go below zero, an axis tied to an edge starts at 0. With a limit
    // of 9999, olLowerCentered gives -9999 for X and 0 for Y.
    switch (Position) {
    case olCentered: return {-Limit, -Limit};
    case olUpperCentered:
    case olLowerCentered: return {-Limit, 0};
    default: return {0, 0};
    }
}

void RunReportingErrors(const std::function<void()>& Command)
{
    // Only Exception is caught; an error of another type passes on to the caller.
    try {
        Command();
    } catch (const Exception& E) {
        qCWarning(lcOverlayEditors) << E.Message();
        MessageDlg(E.Message(), mtError, {mbOK});
    }
}

QToolButton* NewGroupButton(QWidget* Parent, QButtonGroup* Group, const char* Name, const QString& Glyph,
                            const char* Hint, int Id)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setText(Glyph);
    if (Hint) button->setToolTip(QLatin1String(Hint));
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The id is what idClicked reports, so callers pass the enum value that their handler casts
    // back. That only one button stays down is up to the group's exclusive setting, not to this
    // function.
    Group->addButton(button, Id);
    return button;
}

TColorList* NewColorBox(QWidget* Parent, const char* Name)
{
    auto* box = new TColorList(Parent);
    box->setObjectName(QLatin1String(Name));
    box->OnColorRequest = [](TColor Current) -> std::optional<TColor> {
        TColorDialogRequest request;
        request.Color = Current;
        // An empty result tells the box that the dialog gave no colour.
        if (!FileDialogs().SelectColor(request)) return std::nullopt;
        return request.Color;
    };
    return box;
}

TOverlaySample::TOverlaySample() : FBitmap(std::make_unique<TDibGraphic>()) {}
TOverlaySample::~TOverlaySample() = default;

void TOverlaySample::Set(TGraphic* Picture)
{
    // Clearing comes first, so that a null or zero-sized picture leaves the bitmap empty, which is
    // the sign for Picture to load the built-in sample.
    FBitmap->Clear();
    FGiven = Picture && Picture->Width() > 0 && Picture->Height() > 0;
    if (FGiven) FitToPreview(Picture, *FBitmap);
}

const TDibGraphic& TOverlaySample::Picture()
{
    // The fitted sample is kept until the next Set. If the built-in one is empty too, the result
    // is an empty picture and the next call tries again. FGiven stays false on this path.
    if (FBitmap->IsEmpty()) {
        TDibGraphic builtIn;
        EnumSampleGraphic(&builtIn);
        if (!builtIn.IsEmpty()) FitToPreview(&builtIn, *FBitmap);
    }
    return *FBitmap;
}

void ShowDrawnPreview(QLabel* Label, const TDibGraphic& Sample, const std::function<void(TDibGraphic&)>& Draw)
{
    try {
        // Draw works on a copy, so that marks from one preview do not pile up in the sample for
        // the next.
        TDibGraphic copy;
        copy.Assign(const_cast<TDibGraphic*>(&Sample));
        // Draw is not called for an empty sample. The second test also covers a Draw that leaves
        // the copy empty.
        if (!copy.IsEmpty()) Draw(copy);
        if (copy.IsEmpty())
            Label->clear();
        else
            Label->setPixmap(QPixmap::fromImage(copy.ToQImage()));
    } catch (const Exception& E) {
        qCWarning(lcOverlayEditors) << "preview:" << E.Message();
        Label->setPixmap(QPixmap());
        Label->setText(E.Message());
    }
}

TOverlayPosition::TOverlayPosition(const QString& PositionTitle, QWidget* Parent)
    : QWidget(Parent), FGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("fraPosition"));
    FGroup->setExclusive(true);
    gbPosition = new QGroupBox(PositionTitle, this);
    gbPosition->setObjectName(QStringLiteral("gbPosition"));
    auto* grid = new QGridLayout(gbPosition);
    grid->setSpacing(1);
    for (const TPositionPlace& p : PositionPlaces) {
        QToolButton* button = NewGroupButton(gbPosition, FGroup, p.Name, QString::fromUtf8(p.Glyph), nullptr, p.Position);
        // FButtons has seven slots indexed by the enum value, so the positions must stay within 0
        // to 6.
        FButtons[p.Position] = button;
        grid->addWidget(button, p.Row, p.Column);
    }
    // idClicked comes from a user's click and not from setChecked, so Show can press a button
    // without running PositionClicked, which has no FUpdating test of its own.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int Id) { PositionClicked(static_cast<TOffSetLocation>(Id)); });

    // The pointer to member tells the one handler which of the two offsets a spin stores.
    auto newSpin = [this](const char* Name, int TPositionedObject::*Offset) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QLatin1String(Name));
        spin->setRange(0, OffsetLimit);
        connect(spin, &QSpinBox::valueChanged, this, [this, Offset](int Value) { OffsetChanged(Offset, Value); });
        return spin;
    };
    auto newLabel = [this](const char* Name, const char* Text, QWidget* Buddy) {
        auto* label = new QLabel(QLatin1String(Text), this);
        label->setObjectName(QLatin1String(Name));
        label->setBuddy(Buddy);
        return label;
    };
    seOffsetX = newSpin("seOffsetX", &TPositionedObject::CaptionOffsetX);
    seOffsetY = newSpin("seOffsetY", &TPositionedObject::CaptionOffsetY);
    cmbRotation = new QComboBox(this);
    cmbRotation->setObjectName(QStringLiteral("cmbRotation"));
    // The entries go in before the connect, because the first addItem moves the current index from
    // -1 to 0 and would signal a change.
    for (int angle : RotationAngles) cmbRotation->addItem(QString::number(angle));
    connect(cmbRotation, &QComboBox::currentIndexChanged, this, &TOverlayPosition::RotationChanged);
    lblOffsetX = newLabel("lblOffsetX", "Offset X", seOffsetX);
    lblOffsetY = newLabel("lblOffsetY", "Offset Y", seOffsetY);
    lblRotation = newLabel("lblRotation", "Rotation", cmbRotation);
    lblDegrees = newLabel("lblDegrees", "degrees", nullptr);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gbPosition, 0, 0, 3, 1);
    layout->addWidget(lblOffsetX, 0, 1);
    layout->addWidget(seOffsetX, 0, 2);
    layout->addWidget(lblOffsetY, 1, 1);
    layout->addWidget(seOffsetY, 1, 2);
    layout->addWidget(lblRotation, 2, 1);
    layout->addWidget(cmbRotation, 2, 2);
    layout->addWidget(lblDegrees, 2, 3);
    layout->setColumnStretch(4, 1);
}

void TOverlayPosition::ApplyOffsetLimits()
{
    if (!Target) return;
    const auto [minX, minY] = OffsetMinimums(Target->CaptionsPosition, OffsetLimit);
    // The former value is put back at the end instead of false, so a guard that was already set
    // stays set.
    const bool updating = std::exchange(FUpdating, true);
    // The minimums go before the values: a spin still limited to 0 would turn an offset of -50
    // into 0. Raising a minimum can itself change a spin's value and signal it, which the guard
    // keeps out of the target.
    seOffsetX->setMinimum(minX);
    seOffsetY->setMinimum(minY);
    if (Target->CaptionOffsetX < minX) Target->CaptionOffsetX = minX;
    if (Target->CaptionOffsetY < minY) Target->CaptionOffsetY = minY;
    // A target offset above 9999 is shown as 9999 but stays as it is in the target.
    seOffsetX->setValue(Target->CaptionOffsetX);
    seOffsetY->setValue(Target->CaptionOffsetY);
    FUpdating = updating;
}

void TOverlayPosition::Show()
{
    // The spins' minimums are not touched here, so ApplyOffsetLimits has to run first, or a
    // negative offset may be shown cut off.
    if (!Target) return;
    const bool updating = std::exchange(FUpdating, true);
    if (QToolButton* button = PositionButton(Target->CaptionsPosition)) button->setChecked(true);
    seOffsetX->setValue(Target->CaptionOffsetX);
    seOffsetY->setValue(Target->CaptionOffsetY);
    cmbRotation->setCurrentIndex(RotationEntry(Target->Rotation));
    FUpdating = updating;
}

// Corners keep their offsets (raised to the limits when the object is shown again); upper and lower centred
// start at X 0 when the position changes, centred at 0 both ways.
void TOverlayPosition::PositionClicked(TOffSetLocation Position)
{
    if (!Target) return;
    const bool changed = Target->CaptionsPosition != Position;
    // From olUpperLeft with offsets 40 and 25, olUpperCentered gives 0 and 25, and olCentered
    // gives 0 and 0. Clicking the current position again keeps both.
    if (changed && !IsCorner(Position)) {
        Target->CaptionOffsetX = 0;
        if (Position == olCentered) Target->CaptionOffsetY = 0;
    }
    Target->CaptionsPosition = Position;
    // The limits are read from the target, so the new position has to be stored before this. For
    // the centred positions they wait for a reshow that applies them: going from olCentered with Y
    // -30 to olLowerCentered leaves -30 until then.
    if (IsCorner(Position)) ApplyOffsetLimits();
    if (OnReshow) OnReshow();
}

void TOverlayPosition::OffsetChanged(int TPositionedObject::*Offset, int Value)
{
    if (FUpdating || !Target) return;
    Target->*Offset = Value;
    if (OnEdited) OnEdited();
}

void TOverlayPosition::RotationChanged(int Entry)
{
    // Qt reports -1 when the list has no current entry, which must not index the table.
    if (FUpdating || !Target || Entry < 0) return;
    Target->Rotation = RotationAngles[Entry];
    if (OnEdited) OnEdited();
}

}  // namespace brs::editors
