/*
 * Builds a three by three block of checkable buttons from one table and ties each to a
 * TWindDirection. The ordinal of the direction is the button's id in an exclusive QButtonGroup, so
 * reading and writing both find their button through the group. OnChange hangs on buttonClicked,
 * which setChecked does not emit, so SetDirection calls no one back.
 */
#include "ufWindDirection.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QToolButton>

namespace brs::editors {

namespace {

// The buttons as they stand in the grid, row by row, with their direction and arrow.
struct TButtonPlace {
    // A pointer to member, through which the constructor's loop fills the public button fields.
    QToolButton* TfraWindDirection::*Field;
    const char* Name;
    TWindDirection Direction;
    const char* Glyph;
    const char* Hint;
};
constexpr TButtonPlace ButtonPlaces[] = {
    {&TfraWindDirection::sbNW, "sbNW", wdNW, "\u2196", "North-west"},
    {&TfraWindDirection::sbN, "sbN", wdN, "\u2191", "North"},
    {&TfraWindDirection::sbNE, "sbNE", wdNE, "\u2197", "North-east"},
    {&TfraWindDirection::sbW, "sbW", wdW, "\u2190", "West"},
    {&TfraWindDirection::sbC, "sbC", wdCenter, "\u25CF", "Centre"},
    {&TfraWindDirection::sbE, "sbE", wdE, "\u2192", "East"},
    {&TfraWindDirection::sbSW, "sbSW", wdSW, "\u2199", "South-west"},
    {&TfraWindDirection::sbS, "sbS", wdS, "\u2193", "South"},
    {&TfraWindDirection::sbSE, "sbSE", wdSE, "\u2198", "South-east"},
};

// The order in which the buttons are asked whether they are down.
constexpr TWindDirection ReadOrder[] = {wdN, wdNW, wdW, wdSW, wdS, wdSE, wdE, wdNE, wdCenter};

}  // namespace

TfraWindDirection::TfraWindDirection(QWidget* Parent) : QFrame(Parent), FGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("fraWindDirection"));
    FGroup->setExclusive(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    int place = 0;
    for (const TButtonPlace& p : ButtonPlaces) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(p.Name));
        button->setText(QString::fromUtf8(p.Glyph));
        button->setToolTip(QLatin1String(p.Hint));
        button->setCheckable(true);
        button->setAutoRaise(true);
        this->*p.Field = button;
        FGroup->addButton(button, static_cast<int>(p.Direction));
        // The table order is the grid order: sbE, at place 5, goes to row 1 (5 / 3) and column 2
        // (5 % 3).
        grid->addWidget(button, place / 3, place % 3);
        ++place;
    }
    // South-east is the starting direction. With one button down, the exclusive group keeps
    // exactly one down from here on.
    sbSE->setChecked(true);
    connect(FGroup, &QButtonGroup::buttonClicked, this, [this] {
        if (OnChange) OnChange(this);
    });
    TranslateForm(this);
}

QToolButton* TfraWindDirection::Button(TWindDirection Value) const
{
    return static_cast<QToolButton*>(FGroup->button(static_cast<int>(Value)));
}

TWindDirection TfraWindDirection::Direction() const
{
    for (TWindDirection d : ReadOrder)
        if (Button(d)->isChecked()) return d;
    return wdN;
}

void TfraWindDirection::SetDirection(TWindDirection Value)
{
    const int ordinal = static_cast<int>(Value);
    // Tested before the lookup, because the group returns null for an id it does not know.
    if (ordinal < static_cast<int>(wdCenter) || ordinal > static_cast<int>(wdNW)) return;
    Button(Value)->setChecked(true);
}

}  // namespace brs::editors
