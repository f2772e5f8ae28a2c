/*
 * The date lives in two controls, the calendar and the date picker, which signal each other until
 * both agree; the calendar is the one read back. A TDateTime counts days, with the time of day as
 * its fraction, so setting splits the value and reading adds the parts again. Call ShowTime before
 * reading, since it decides whether the time counts.
 */
#include "dialogSelectDate.h"

#include "shell/labels/uLabelCommands.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/gui/uAlphaShow.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace brs {

TdlgSelectDate::TdlgSelectDate(QWidget* Owner)
    : TCorvitForm(Owner, QString(), false, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgSelectDate"));
    setWindowTitle(QStringLiteral("Select a date..."));
    SetFormPosition(this, poScreenCenter);
    calDates = new QCalendarWidget(this);
    calDates->setObjectName(QStringLiteral("calDates"));

    pnlDate = new QWidget(this);
    pnlDate->setObjectName(QStringLiteral("pnlDate"));
    lblDate = new QLabel(QStringLiteral("Date"), pnlDate);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    dtDate = new QDateEdit(pnlDate);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(false);
    lblDate->setBuddy(dtDate);
    auto* dateRow = new QHBoxLayout(pnlDate);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(lblDate);
    dateRow->addWidget(dtDate, 1);

    pnlTime = new QWidget(this);
    pnlTime->setObjectName(QStringLiteral("pnlTime"));
    lblTime = new QLabel(QStringLiteral("Time"), pnlTime);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    dtTime = new QTimeEdit(pnlTime);
    dtTime->setObjectName(QStringLiteral("dtTime"));
    dtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblTime->setBuddy(dtTime);
    auto* timeRow = new QHBoxLayout(pnlTime);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->addWidget(lblTime);
    timeRow->addWidget(dtTime, 1);

    QHBoxLayout* buttons = NewButtonRow(this, OKBtn, "OKBtn", CancelBtn, "CancelBtn");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(calDates, 1);
    layout->addWidget(pnlDate);
    layout->addWidget(pnlTime);
    layout->addLayout(buttons);

    // The calendar and the date picker follow each other's day; the time stays.
    connect(calDates, &QCalendarWidget::clicked, this, [this](QDate Day) { dtDate->setDate(Day); });
    // This also catches moves made by keyboard. The comparisons here and in the next handler end
    // the echo: a day set in the picker moves the calendar, whose signal then finds the picker
    // already on that day.
    connect(calDates, &QCalendarWidget::selectionChanged, this,
            [this] { if (dtDate->date() != calDates->selectedDate()) dtDate->setDate(calDates->selectedDate()); });
    connect(dtDate, &QDateEdit::dateChanged, this,
            [this](QDate Day) { if (calDates->selectedDate() != Day) calDates->setSelectedDate(Day); });
    // Double-clicking a day or pressing Enter on it acts as OK.
    connect(calDates, &QCalendarWidget::activated, this, [this] { OKBtn->click(); });

    TranslateForm(this);
    FAlphaShow = NewFastFade(this);
}

TdlgSelectDate::~TdlgSelectDate() = default;

void TdlgSelectDate::SetDateTime(TDateTime Value)
{
    // For 45000.75 the day is 45000 and the rest 0.75, which the time picker shows as 18:00:00.
    const double day = std::floor(Value);
    const QDate date = DateTimeToQDateTime(day).date();
    calDates->setSelectedDate(date);
    dtDate->setDate(date);
    if (Value - day != 0) dtTime->setTime(DateTimeToQDateTime(Value).time());
}

TDateTime TdlgSelectDate::GetDateTime() const
{
    // The floor leaves a whole day number, so no fraction from the conversion can add to the time
    // below.
    TDateTime value = std::floor(QDateTimeToDateTime(QDateTime(calDates->selectedDate(), QTime(0, 0))));
    // A day has 86,400,000 ms: 18:00:00 is 64,800,000 ms and adds 0.75. With the time row hidden
    // the result is the day at midnight.
    if (FTimeShown) value += dtTime->time().msecsSinceStartOfDay() / 86400000.0;
    return value;
}

void TdlgSelectDate::ShowTime(bool Value)
{
    // Kept as a flag because a widget's isVisible is false whenever its dialog is hidden, and
    // GetDateTime may be called after the dialog has closed.
    FTimeShown = Value;
    pnlTime->setVisible(Value);
}

}  // namespace brs
