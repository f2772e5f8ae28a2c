/*
 * Builds the canvas size dialog and gives its two side fields their limits. The controls are
 * created first, then laid out, and FinishCreate runs last, when all of them exist.
 */
#include "dialogCanvasSize.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

namespace brs::editors {

namespace {

constexpr int SmallestSide = 2;
constexpr int LargestSide = 999999;

TRangeSpinEdit* NewSide(QWidget* Parent, const char* Name)
{
    auto* spin = NewControl<TRangeSpinEdit>(Parent, Name);
    spin->setRange(SmallestSide, LargestSide);
    return spin;
}

}  // namespace

void TRangeSpinEdit::fixup(QString& Input) const
{
    // Called by the spin box when editing ends with a text it does not accept. With the range 2 to
    // 999999, "1" becomes "2". The number is read as 64 bits and clamped before the cast, so
    // 5000000000 gives 999999 instead of overflowing an int. A text that is no number is left
    // alone.
    bool ok = false;
    const qlonglong value = locale().toLongLong(Input.trimmed(), &ok);
    if (!ok) return;
    Input = textFromValue(int(std::clamp<qlonglong>(value, minimum(), maximum())));
}

TdlgCanvasSize::TdlgCanvasSize(QWidget* Owner) : TSettingsDialog(Owner, "dlgCanvasSize", "Canvas Size...")
{
    seWidth = NewSide(this, "seWidth");
    seHeight = NewSide(this, "seHeight");
    cmbColor = NewControl<TColorList>(this, "cmbColor");
    auto* positioning = NewControl<QGroupBox>(this, "gbPositioning", QStringLiteral("Positioning"));
    fraWindDirection1 = NewControl<TfraWindDirection>(positioning, "fraWindDirection1");
    auto* positioningLayout = new QHBoxLayout(positioning);
    positioningLayout->addStretch(1);
    positioningLayout->addWidget(fraWindDirection1);
    positioningLayout->addStretch(1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Width"), seWidth);
    form->addRow(QStringLiteral("Height"), seHeight);
    form->addRow(QStringLiteral("Background Color"), cmbColor);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(positioning);
    layout->addWidget(Buttons());
    // The dialog keeps the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

}  // namespace brs::editors
