// Basic types of the whole program: the exception base with its common subclasses, TDateTime as days
// since 1899-12-30, the one rounding helper (halves to even) and MulDiv (halves away from zero).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <vector>

namespace brs {

class Variant;

// The foundation's log ("brs.foundation"): an error that is handled without being raised further is
// written here, never dropped in silence.
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)

// The base of every error the program raises. The message is a user-visible text.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    ~Exception() override = default;
    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& m) { FMessage = m; FUtf8 = m.toUtf8(); }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A value could not be converted (text to number, variant to a type, a bad assignment).
class EConvertError : public Exception { using Exception::Exception; };
// A variant holds a type that cannot be converted to the requested one.
class EVariantTypeCastError : public EConvertError { using EConvertError::EConvertError; };
// A property name that the class does not publish, or a property used against its kind.
class EPropertyError : public Exception { using Exception::Exception; };
// An index outside a list.
class EListError : public Exception { using Exception::Exception; };
// Reading or writing a stream failed.
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
// An operation was abandoned on purpose (a user's cancel); callers may let it pass silently.
class EAbort : public Exception { using Exception::Exception; };

// The object model's error with its error number (100: maximum number of objects reached, ...).
class EXOMError : public Exception {
public:
    EXOMError(int errorNumber, QString message) : Exception(std::move(message)), ErrorNumber(errorNumber) {}
    int ErrorNumber;
};

// A referential-integrity rule refused a deletion or an update.
class ERIFailed : public Exception { using Exception::Exception; };

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Every float-to-integer rounding in the program goes through this.
int64_t RoundHalfEven(double value);
inline int Round(double value) { return static_cast<int>(RoundHalfEven(value)); }

// Number x Numerator / Denominator in 64 bits, rounded to the nearest integer with halves away from zero
// (MulDiv (1, 1, 2) = 1, MulDiv (-1, 1, 2) = -1); -1 when Denominator is 0 or the result leaves 32 bits.
int MulDiv(int Number, int Numerator, int Denominator);

// Days since 1899-12-30 00:00; the fraction is the time of day. Negative values count backwards
// in whole days with a positive time fraction (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

constexpr TDateTime DateDelta = 693594;  // days from 0001-01-01 to 1899-12-30
constexpr double HoursPerDay = 24, MinsPerDay = 1440, SecsPerDay = 86400, MSecsPerDay = 86400000;

TDateTime EncodeDate(int year, int month, int day);                       // raises EConvertError
TDateTime EncodeTime(int hour, int min, int sec, int msec);               // raises EConvertError
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// A day and a time of day as one value; before 1899-12-30 the time counts away from zero, as the day does.
inline TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Conversion to and from QDateTime in local time, without any time-zone shift of the wall clock.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime Now();
TDateTime Date();

// Fixed-format number texts ("." as decimal separator, independent of the process locale).
// FloatToStr: Delphi's general format with 15 significant digits ("0.1", "1E20", "3.3").
QString FloatToStr(double value);
bool TryStrToFloat(const QString& text, double& value);   // accepts "." only; leading/trailing blanks ok
double StrToFloat(const QString& text);                   // raises EConvertError
bool TryStrToInt64(const QString& text, int64_t& value);  // decimal, or "$"/"0x" hexadecimal
int64_t StrToInt64(const QString& text);                  // raises EConvertError
int StrToInt(const QString& text);                        // raises EConvertError (also on overflow)
QString IntToStr(int64_t value);
// Upper case of the letters a to z only; every other character stays as it is.
QString UpperCase(const QString& text);

// A number through a picture of Delphi's FormatFloat: "0" a digit or 0, "#" a digit or nothing, "." the
// decimal separator, "," anywhere before it groups thousands, "E+00" / "e-0" an exponent, quoted text and
// other characters literally; up to three sections "positive;negative;zero". Separators come from the
// format settings; digits are rounded halves away from zero ("#,##0.#" gives "1,234.5", "0.00" "0.13" for
// 0.125). An empty picture gives FloatToStr.
QString FormatFloat(const QString& Format, double Value);
// Delphi's Format: "%[index:][-][width][.precision]type" with the types d u x (integers), e f g n m
// (numbers), s (texts) and p (objects), "*" taking width or precision from the arguments, "%%" a percent
// sign. EConvertError "Format '...' invalid or incompatible with argument" when a specifier is malformed or
// its argument has the wrong type, and "No argument for format '...'" when arguments run out; arguments
// beyond the last specifier are ignored. Include Variant.h to call it.
QString Format(const QString& Fmt, std::initializer_list<Variant> Args);
QString Format(const QString& Fmt, const std::vector<Variant>& Args);   // arguments known at run time

// Fixed short date and time texts: "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss" (time omitted
// when it is midnight). Used wherever a value text of a date is needed and no user format applies.
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);
bool TryStrToDateTime(const QString& text, TDateTime& value);

}  // namespace brs
