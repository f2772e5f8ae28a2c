/*
 * Edits one settings record for changing Exif and file dates, through two tabs of controls.
 * ShowSettings copies the record into the controls when the program shows the dialog; from then on
 * a change in a control is written to its field at once, not on closing. FShowing keeps the
 * signals raised by that copying from writing back. ApplyPanels decides from the record alone
 * which panels appear, so a click handler stores its field before calling it. The record has to be
 * filled before the dialog is shown.
 */
#include "dialogRedate.h"

#include "foundation/base/SysUtils.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace brs::editors {

namespace {

constexpr int ShiftLimit = 99999;

// The largest day count a picker can show (9999-12-31); a damaged value beyond it shows nothing.
constexpr double LastDay = 2958465.0;
// Judged by magnitude, so negative values, the days before 1899-12-30, pass as well.
bool IsDay(TDateTime Value) { return std::isfinite(Value) && std::fabs(Value) <= LastDay; }

// The day of a date-time's whole-day part; an invalid date when the value names no day.
QDate DayOf(TDateTime Value)
{
    // Checked before decoding, so that trunc and DecodeDate never receive NaN, infinity or a huge
    // number.
    if (!IsDay(Value)) return {};
    int y = 0, m = 0, d = 0;
    // trunc rounds toward zero, which matters for negative values: -1.25 belongs to day -1, where
    // rounding down would give -2.
    DecodeDate(std::trunc(Value), y, m, d);
    return QDate(y, m, d);
}

// The time of a date-time's time-of-day part; an invalid time when the value has none.
QTime TimeOf(TDateTime Value)
{
    if (!IsDay(Value)) return {};
    int h = 0, m = 0, s = 0, ms = 0;
    // Only the fraction counts here: 45000.75 gives 18:00, and a plain whole day gives midnight,
    // which is a valid time and is shown.
    DecodeTime(Value, h, m, s, ms);
    return QTime(h, m, s, ms);
}

// The whole-day part of a picked day and the time-of-day part of a picked time.
TDateTime DayValue(const QDate& Day) { return EncodeDate(Day.year(), Day.month(), Day.day()); }
TDateTime TimeValue(const QTime& Time) { return EncodeTime(Time.hour(), Time.minute(), Time.second(), Time.msec()); }

// A value that names no day leaves the picker as it was. Setting a different date emits
// dateChanged, so the caller has to hold FShowing while it fills the pickers.
void ShowDay(QDateEdit* Picker, TDateTime Value)
{
    const QDate day = DayOf(Value);
    if (day.isValid()) Picker->setDate(day);
}

void ShowTime(QTimeEdit* Picker, TDateTime Value)
{
    const QTime time = TimeOf(Value);
    if (time.isValid()) Picker->setTime(time);
}

QDateEdit* NewDatePicker(QWidget* Parent, const char* Name)
{
    auto* picker = NewControl<QDateEdit>(Parent, Name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Qt's own default minimum is 1752-09-14, which would keep earlier days out of the picker.
    picker->setMinimumDate(QDate(100, 1, 1));
    return picker;
}

QTimeEdit* NewTimePicker(QWidget* Parent, const char* Name)
{
    auto* picker = NewControl<QTimeEdit>(Parent, Name);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

QSpinBox* NewShift(QWidget* Parent, const char* Name)
{
    auto* spin = NewControl<QSpinBox>(Parent, Name);
    // A stored shift outside the range is shown clamped, 120000 as 99999, while the record keeps
    // 120000 until the user changes the spin box.
    spin->setRange(-ShiftLimit, ShiftLimit);
    return spin;
}

// A panel keeps its own flag while its parent is hidden, so nested panels can be switched in any
// order.
void ShowPanel(QWidget* Panel, bool On)
{
    Panel->setEnabled(On);
    Panel->setVisible(On);
}

}  // namespace

// Builds the pages and connects the signals, but leaves the controls at their defaults; the record
// reaches them in ShowSettings.
TdlgRedate::TdlgRedate(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgRedate", "Re-date"), FSettings(std::make_unique<TRedateSettings>())
{
    pcPages = NewControl<QTabWidget>(this, "pcPages");

    // Exif page.
    tsExif = NewControl<QWidget>(nullptr, "tsExif");
    cbChangeExif = NewControl<QCheckBox>(tsExif, "cbChangeExif", QStringLiteral("Change Exif Date/Time"));
    pnlExif = NewControl<QWidget>(tsExif, "pnlExif");
    // Both radio buttons need pnlExif as their direct parent: Qt makes sibling radio buttons
    // exclusive. Their detail controls sit in panels of their own, so that each group can be
    // hidden separately.
    rbExifSingle = NewControl<QRadioButton>(pnlExif, "rbExifSingle", QStringLiteral("Hard entered"));
    pnlExifSingle = NewControl<QWidget>(pnlExif, "pnlExifSingle");
    dtExifDate = NewDatePicker(pnlExifSingle, "dtExifDate");
    dtExifTime = NewTimePicker(pnlExifSingle, "dtExifTime");
    rbExifShifted = NewControl<QRadioButton>(pnlExif, "rbExifShifted", QStringLiteral("Shifted"));
    pnlExifShift = NewControl<QWidget>(pnlExif, "pnlExifShift");
    seDays = NewShift(pnlExifShift, "seDays");
    seHours = NewShift(pnlExifShift, "seHours");
    seMinutes = NewShift(pnlExifShift, "seMinutes");
    seSeconds = NewShift(pnlExifShift, "seSeconds");

    auto* single = new QHBoxLayout(pnlExifSingle);
    single->setContentsMargins(20, 0, 0, 0);
    single->addWidget(dtExifDate);
    single->addWidget(dtExifTime);
    single->addStretch(1);
    auto* shift = new QFormLayout(pnlExifShift);
    shift->setContentsMargins(20, 0, 0, 0);
    shift->addRow(QStringLiteral("Days"), seDays);
    shift->addRow(QStringLiteral("Hours"), seHours);
    shift->addRow(QStringLiteral("Minutes"), seMinutes);
    shift->addRow(QStringLiteral("Seconds"), seSeconds);
    auto* exif = new QVBoxLayout(pnlExif);
    exif->setContentsMargins(0, 0, 0, 0);
    exif->addWidget(rbExifSingle);
    exif->addWidget(pnlExifSingle);
    exif->addWidget(rbExifShifted);
    exif->addWidget(pnlExifShift);
    auto* exifPage = new QVBoxLayout(tsExif);
    exifPage->addWidget(cbChangeExif);
    exifPage->addWidget(pnlExif);
    exifPage->addStretch(1);
    // The page was created without a parent; addTab passes it to the tab widget, which owns it
    // from here on.
    pcPages->addTab(tsExif, QStringLiteral("Exif Date/Time"));

    // File page.
    tsFile = NewControl<QWidget>(nullptr, "tsFile");
    cbChangeFile = NewControl<QCheckBox>(tsFile, "cbChangeFile", QStringLiteral("Change File Date/Time"));
    pnlFile = NewControl<QWidget>(tsFile, "pnlFile");
    cbUseExif = NewControl<QCheckBox>(pnlFile, "cbUseExif",
                                      QStringLiteral("Set file date/time to EXIF date/time if available"));
    pnlFileDate = NewControl<QWidget>(pnlFile, "pnlFileDate");
    auto* lblDate =
        NewControl<QLabel>(pnlFileDate, "lblDate", QStringLiteral("Enter a new file date for the image(s)"));
    dtDate = NewDatePicker(pnlFileDate, "dtDate");
    cbTimeAlso = NewControl<QCheckBox>(pnlFileDate, "cbTimeAlso", QStringLiteral("Change time also"));
    dtTime = NewTimePicker(pnlFileDate, "dtTime");

    auto* fileDate = new QGridLayout(pnlFileDate);
    fileDate->setContentsMargins(0, 0, 0, 0);
    fileDate->addWidget(lblDate, 0, 0, 1, 2);
    fileDate->addWidget(dtDate, 1, 0);
    fileDate->addWidget(cbTimeAlso, 2, 0);
    fileDate->addWidget(dtTime, 2, 1);
    // The empty third column takes the spare width and keeps the pickers at the left.
    fileDate->setColumnStretch(2, 1);
    auto* file = new QVBoxLayout(pnlFile);
    file->setContentsMargins(0, 0, 0, 0);
    file->addWidget(cbUseExif);
    file->addWidget(pnlFileDate);
    auto* filePage = new QVBoxLayout(tsFile);
    filePage->addWidget(cbChangeFile);
    filePage->addWidget(pnlFile);
    filePage->addStretch(1);
    pcPages->addTab(tsFile, QStringLiteral("File Date/Time"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcPages);
    layout->addWidget(Buttons());
    setMinimumSize(420, 330);

    // clicked comes from user action and not from setChecked, so the click handlers need no
    // FShowing test. dateChanged, timeChanged and valueChanged also fire when code sets a value,
    // so their handlers do.
    connect(cbChangeExif, &QCheckBox::clicked, this, &TdlgRedate::cbChangeExifClick);
    connect(rbExifSingle, &QRadioButton::clicked, this, &TdlgRedate::rbExifSingleClick);
    connect(rbExifShifted, &QRadioButton::clicked, this, &TdlgRedate::rbExifShiftedClick);
    connect(dtExifDate, &QDateEdit::dateChanged, this, &TdlgRedate::dtExifChange);
    connect(dtExifTime, &QTimeEdit::timeChanged, this, &TdlgRedate::dtExifChange);
    // Pairs each spin box with the record field it edits, so that one handler serves all four.
    const std::pair<QSpinBox*, int TRedateSettings::*> shifts[] = {
        {seDays, &TRedateSettings::ExifShiftDays},
        {seHours, &TRedateSettings::ExifShiftHours},
        {seMinutes, &TRedateSettings::ExifShiftMinutes},
        {seSeconds, &TRedateSettings::ExifShiftSeconds},
    };
    // The member pointer is captured by value because the table is gone once the constructor
    // returns, while the handler lives on.
    for (const auto& [spin, field] : shifts)
        connect(spin, &QSpinBox::valueChanged, this, [this, field = field](int Value) {
            if (!FShowing) FSettings.get()->*field = Value;
        });
    connect(cbChangeFile, &QCheckBox::clicked, this, &TdlgRedate::cbChangeFileClick);
    connect(cbUseExif, &QCheckBox::clicked, this, &TdlgRedate::cbUseExifClick);
    connect(dtDate, &QDateEdit::dateChanged, this, &TdlgRedate::dtDateChange);
    connect(dtTime, &QTimeEdit::timeChanged, this, &TdlgRedate::dtTimeChange);
    connect(cbTimeAlso, &QCheckBox::clicked, this, &TdlgRedate::cbTimeAlsoClick);
    FinishCreate();
}

TdlgRedate::~TdlgRedate() = default;

void TdlgRedate::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A spontaneous show, such as restoring a minimised window, is skipped: filling again would
    // throw the user back to the Exif tab.
    if (!Event->spontaneous()) ShowSettings();
}

void TdlgRedate::ShowSettings()
{
    FShowing = true;
    // Clears the flag on every way out, an exception included; left set, it would make the dialog
    // ignore later edits of dates, times and shifts.
    const auto done = qScopeGuard([this] { FShowing = false; });
    // This is a reference to the live record, not a copy. Without FShowing, setting the Exif date
    // would run dtExifChange and store the new day with the picker's old time: 10:30 in the record
    // could become 00:00 before ShowTime reads it.
    const TRedateSettings& s = *FSettings;
    pcPages->setCurrentWidget(tsExif);
    cbChangeExif->setChecked(s.ChangeExifDate);
    // Qt ignores unchecking the checked button of an exclusive pair, so for csShifted it is the
    // next line that clears this one.
    rbExifSingle->setChecked(s.ExifChangeStyle == csSingle);
    rbExifShifted->setChecked(s.ExifChangeStyle == csShifted);
    ShowDay(dtExifDate, s.ExifDateTime);
    ShowTime(dtExifTime, s.ExifDateTime);
    seDays->setValue(s.ExifShiftDays);
    seHours->setValue(s.ExifShiftHours);
    seMinutes->setValue(s.ExifShiftMinutes);
    seSeconds->setValue(s.ExifShiftSeconds);
    cbChangeFile->setChecked(s.ChangeFileDate);
    cbUseExif->setChecked(s.FileDateAsExif);
    ShowDay(dtDate, s.FileDate);
    ShowTime(dtTime, s.FileTime);
    cbTimeAlso->setChecked(s.FileTimeAlso);
    ApplyPanels();
}

// Reads the record and not the controls, so it gives the same result after a click as after
// ShowSettings. Inner panels show only while their outer panel does.
void TdlgRedate::ApplyPanels()
{
    const TRedateSettings& s = *FSettings;
    ShowPanel(pnlExif, s.ChangeExifDate);
    ShowPanel(pnlExifSingle, s.ExifChangeStyle == csSingle);
    ShowPanel(pnlExifShift, s.ExifChangeStyle == csShifted);
    ShowPanel(pnlFile, s.ChangeFileDate);
    // The file's own date is hidden while the Exif date is to be used; the stored day and time
    // stay in the record.
    ShowPanel(pnlFileDate, !s.FileDateAsExif);
    // Greyed through the disabled palette when the time stays.
    dtTime->setEnabled(s.FileTimeAlso);
}

void TdlgRedate::cbChangeExifClick()
{
    FSettings->ChangeExifDate = cbChangeExif->isChecked();
    ApplyPanels();
}

void TdlgRedate::rbExifSingleClick()
{
    FSettings->ExifChangeStyle = csSingle;
    ApplyPanels();
}

void TdlgRedate::rbExifShiftedClick()
{
    FSettings->ExifChangeStyle = csShifted;
    ApplyPanels();
}

void TdlgRedate::dtExifChange()
{
    // One field holds both day and time, so a change in either picker stores both as they are
    // displayed.
    if (!FShowing) FSettings->ExifDateTime = ComposeDateTime(DayValue(dtExifDate->date()), TimeValue(dtExifTime->time()));
}

void TdlgRedate::cbChangeFileClick()
{
    FSettings->ChangeFileDate = cbChangeFile->isChecked();
    ApplyPanels();
}

void TdlgRedate::cbUseExifClick()
{
    FSettings->FileDateAsExif = cbUseExif->isChecked();
    ApplyPanels();
}

void TdlgRedate::dtDateChange()
{
    // Unlike the Exif value, day and time of the file are separate fields, and each picker writes
    // only its own.
    if (!FShowing) FSettings->FileDate = DayValue(dtDate->date());
}

void TdlgRedate::dtTimeChange()
{
    // Stores a bare day fraction, 18:00 as 0.75.
    if (!FShowing) FSettings->FileTime = TimeValue(dtTime->time());
}

void TdlgRedate::cbTimeAlsoClick()
{
    // Only the switch changes; FileTime keeps its value and appears again when the box is ticked.
    FSettings->FileTimeAlso = cbTimeAlso->isChecked();
    ApplyPanels();
}

}  // namespace brs::editors
