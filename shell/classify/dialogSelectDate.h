// TdlgSelectDate, "Select a date...": a month calendar with a date and a time picker, used to edit a capture
// date. The calendar and the date picker follow each other's day; the time picker shows only when asked for.
#pragma once

#include "foundation/base/SysUtils.h"
#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QCalendarWidget;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace brs {

class TAlphaShow;

class TdlgSelectDate : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgSelectDate(QWidget* Owner = nullptr);
    ~TdlgSelectDate() override;

    // The calendar and the date picker take the whole-day part; the time picker the time part, unless that
    // is exactly midnight (the picker then keeps what it shows).
    void SetDateTime(TDateTime Value);
    // The calendar's day plus, while the time row shows, the time picker's time.
    TDateTime GetDateTime() const;
    void ShowTime(bool Value);

    QCalendarWidget* calDates;
    QWidget* pnlDate;
    QLabel* lblDate;
    QDateEdit* dtDate;
    QWidget* pnlTime;
    QLabel* lblTime;
    QTimeEdit* dtTime;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    std::unique_ptr<TAlphaShow> FAlphaShow;
    bool FTimeShown = true;
};

}  // namespace brs
