/*
 * Builds a small form for a two-colour gradient and keeps its direction in FDirection beside the
 * combo box, because the box alone cannot hold a direction it does not list. The other values live
 * in their controls. SetDirection updates box and field together, and a pick in the box writes the
 * field through the connected handler.
 */
#include "ufGradient.h"

#include "editors/uSettingsDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <iterator>

namespace brs::editors {

namespace {

// The direction list's entries, at the index of their ordinal.
constexpr const char* DirectionNames[] = {"Horizontal", "Vertical", "Auto"};
constexpr int DirectionCount = int(std::size(DirectionNames));

constexpr int LowestPosition = 10;
constexpr int HighestPosition = 90;
constexpr int DesignPosition = 50;

TColorList* NewColorList(QWidget* Parent, const char* Name)
{
    auto* list = NewControl<TColorList>(Parent, Name);
    list->IncludeSmartColor();
    list->SetSelected(clGreen);
    return list;
}

}  // namespace

TfraGradient::TfraGradient(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fraGradient"));
    cmbFromColor = NewColorList(this, "cmbFromColor");
    cmbToColor = NewColorList(this, "cmbToColor");
    cmbDirection = NewControl<QComboBox>(this, "cmbDirection");
    for (const char* name : DirectionNames) cmbDirection->addItem(QLatin1String(name));
    seGradientPosition = NewControl<QSpinBox>(this, "seGradientPosition");
    seGradientPosition->setRange(LowestPosition, HighestPosition);
    seGradientPosition->setValue(DesignPosition);
    SetDirection(gdHorizontal);
    // A pick (by the user or the caller) replaces the direction set; emptying the list keeps it.
    connect(cmbDirection, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (Index >= 0) FDirection = TGradientDirection(Index);
    });

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("From Color"), cmbFromColor);
    form->addRow(QStringLiteral("To Color"), cmbToColor);
    form->addRow(QStringLiteral("Direction"), cmbDirection);
    form->addRow(QStringLiteral("Gradient Position"), seGradientPosition);
}

void TfraGradient::SetDirection(TGradientDirection Value)
{
    // A value outside the list selects index -1, which the handler ignores. With three names,
    // ordinal 1 selects entry 1, while ordinal 3 gives -1. The field is set explicitly afterwards,
    // since an unchanged index emits no signal.
    const int index = int(Value) >= 0 && int(Value) < DirectionCount ? int(Value) : -1;
    cmbDirection->setCurrentIndex(index);
    FDirection = Value;
}

int TfraGradient::GetGradientPosition() const { return seGradientPosition->value(); }

// The spin box clamps to its range, so 5 is stored and read back as 10, and 95 as 90.
void TfraGradient::SetGradientPosition(int Value) { seGradientPosition->setValue(Value); }

}  // namespace brs::editors
