/*
 * Offers the angle and direction choices and turns them into one signed angle, and back again. The
 * constructor loads the stored choices before a caller can use SetAngle, and the destructor stores
 * whatever the controls hold by then, so an angle set by the caller is remembered too. FPresets
 * makes the four angle buttons exclusive, and its toggles decide whether the custom value is
 * visible. Having no angle button checked is a valid state, which SetAngle creates for whole turns
 * and WriteSettings respects.
 */
#include "dialogRotate.h"

#include "foundation/settings/omPublic.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace brs::editors {

namespace {

const QString Section = QStringLiteral("Rotate");

// A stored value read as a number; the default when it is missing or damaged.
double StoredNumber(const QString& Name, double Default)
{
    try {
        const Variant v = ReadFromRegistry(Section, Name, Default);
        const double value = v.IsNumeric() ? v.ToDouble() : Default;
        // A NaN or an infinity counts as damaged: it is no angle and could not be cast to a
        // direction index.
        return std::isfinite(value) ? value : Default;
    } catch (const Exception&) {
        return Default;
    }
}

QRadioButton* NewRadio(QWidget* Parent, const char* Name, const char* Caption)
{
    return NewControl<QRadioButton>(Parent, Name, QLatin1String(Caption));
}

}  // namespace

TdlgRotate::TdlgRotate(QWidget* Owner) : TSettingsDialog(Owner, "dlgRotate", "Free Rotate")
{
    auto* angles = NewControl<QGroupBox>(this, "gbAngle", QStringLiteral(" Angle "));
    rb90 = NewRadio(angles, "rb90", "90");
    rb180 = NewRadio(angles, "rb180", "180");
    rb270 = NewRadio(angles, "rb270", "270");
    rbCustom = NewRadio(angles, "rbCustom", "Custom");
    rb90->setChecked(true);
    seCustom = NewControl<QDoubleSpinBox>(angles, "seCustom");
    seCustom->setDecimals(2);
    // Zero and a full turn are outside the range, so a custom angle always turns something. The
    // two decimals match the hundredths SetAngle rounds to.
    seCustom->setRange(0.01, 359.99);
    seCustom->setValue(0.5);
    FPresets = new QButtonGroup(this);
    for (QRadioButton* rb : {rb90, rb180, rb270, rbCustom}) FPresets->addButton(rb);
    auto* angleLayout = new QGridLayout(angles);
    angleLayout->addWidget(rb90, 0, 0);
    angleLayout->addWidget(rb180, 1, 0);
    angleLayout->addWidget(rb270, 2, 0);
    angleLayout->addWidget(rbCustom, 3, 0);
    angleLayout->addWidget(seCustom, 3, 1);
    angleLayout->setColumnMinimumWidth(1, 90);

    rgDirection = NewControl<QGroupBox>(this, "rgDirection", QStringLiteral(" Direction "));
    rbRight = NewRadio(rgDirection, "rbRight", "Right (Clockwise)");
    rbLeft = NewRadio(rgDirection, "rbLeft", "Left (Counter Clockwise)");
    rbRight->setChecked(true);
    auto* directions = new QButtonGroup(this);
    directions->addButton(rbRight);
    directions->addButton(rbLeft);
    auto* directionLayout = new QVBoxLayout(rgDirection);
    directionLayout->addWidget(rbRight);
    directionLayout->addWidget(rbLeft);

    auto* choices = new QHBoxLayout;
    choices->addWidget(angles);
    choices->addWidget(rgDirection, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(Buttons());
    // The dialog follows the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FPresets, &QButtonGroup::buttonToggled, this, &TdlgRotate::ShowCustom);
    ReadSettings();
    // Needed besides the connection: when 90 was checked above and stays so, no button toggles and
    // the custom value would remain visible.
    ShowCustom();
    FinishCreate();
}

// The child controls are deleted later, by the base class, so their state can still be read here.
// An exception must not leave a destructor, as that would end the program; a failed write is
// logged instead.
TdlgRotate::~TdlgRotate()
{
    try {
        WriteSettings();
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "the rotate choices were not stored:" << e.Message();
    }
}

// An exclusive group ignores unchecking its checked button, so only the stored ones move the
// choice. With 90 stored as 0 and 180 as 1, the first call leaves 90 checked and the second moves
// the choice to 180; four zeros leave 90.
void TdlgRotate::ReadSettings()
{
    SetDirectionIndex(static_cast<int>(StoredNumber(QStringLiteral("Direction"), 0)));
    rb90->setChecked(StoredNumber(QStringLiteral("90"), 1) != 0);
    rb180->setChecked(StoredNumber(QStringLiteral("180"), 0) != 0);
    rb270->setChecked(StoredNumber(QStringLiteral("270"), 0) != 0);
    rbCustom->setChecked(StoredNumber(QStringLiteral("Custom"), 0) != 0);
    seCustom->setValue(StoredNumber(QStringLiteral("CustomValue"), 0.5));
}

void TdlgRotate::WriteSettings() const
{
    WriteToRegistry(Section, QStringLiteral("Direction"), DirectionIndex());
    // Four zeros written here would lose the last preset, and the next dialog would open with 90.
    if (AnyPresetChecked()) {
        WriteToRegistry(Section, QStringLiteral("90"), int(rb90->isChecked()));
        WriteToRegistry(Section, QStringLiteral("180"), int(rb180->isChecked()));
        WriteToRegistry(Section, QStringLiteral("270"), int(rb270->isChecked()));
        WriteToRegistry(Section, QStringLiteral("Custom"), int(rbCustom->isChecked()));
    }
    WriteToRegistry(Section, QStringLiteral("CustomValue"), seCustom->value());
}

void TdlgRotate::ShowCustom() { seCustom->setVisible(rbCustom->isChecked()); }

bool TdlgRotate::AnyPresetChecked() const { return FPresets->checkedButton() != nullptr; }

int TdlgRotate::DirectionIndex() const { return rbLeft->isChecked() ? 1 : 0; }

// An index other than 1 selects right, so a stray stored value still gives a valid direction.
void TdlgRotate::SetDirectionIndex(int Index) { (Index == 1 ? rbLeft : rbRight)->setChecked(true); }

double TdlgRotate::GetAngle() const
{
    double angle = 0;
    if (rb90->isChecked()) angle = 90;
    else if (rb180->isChecked()) angle = 180;
    else if (rb270->isChecked()) angle = 270;
    else if (rbCustom->isChecked()) angle = seCustom->value();
    return DirectionIndex() == 1 ? -angle : angle;
}

void TdlgRotate::SetAngle(double Angle)
{
    // Rounding comes first, so the remainder is taken of a whole number and 359.999 becomes 36000
    // and then 0. The remainder keeps the sign: -400 gives -4000 hundredths, which is -40 degrees
    // to the left.
    const double hundredths = std::isfinite(Angle) ? std::fmod(std::round(Angle * 100), 36000) : 0;
    const double turn = hundredths / 100;
    SetDirectionIndex(turn < 0 ? 1 : 0);
    if (turn == 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop.
        FPresets->setExclusive(false);
        for (QAbstractButton* rb : FPresets->buttons()) rb->setChecked(false);
        FPresets->setExclusive(true);
        return;
    }
    // Exact comparison works because whole hundredths were divided: 90.004 has become 90. An angle
    // of -90 matches no preset and shows as Custom 90 with Left, which GetAngle returns as -90.
    if (turn == 90) rb90->setChecked(true);
    else if (turn == 180) rb180->setChecked(true);
    else if (turn == 270) rb270->setChecked(true);
    else rbCustom->setChecked(true);
    seCustom->setValue(std::fabs(turn));
}

}  // namespace brs::editors
