// The helper unit's text, variant and number routines: conditional and Null-replacing variants,
// splitting and replacing, quoting a delimited line, percent-escapes, named variables, shortened and
// padded texts, number-text checks, clamping and percentage rounding.
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/base/Variant.h"

#include <QString>
#include <cstdint>

namespace brs {

inline const QString CrLf = QStringLiteral("\r\n");
inline const QString CrLf2 = QStringLiteral("\r\n\r\n");

// A copy of ifTrue when the condition holds, else of ifFalse.
Variant iif(bool condition, const Variant& ifTrue, const Variant& ifFalse);
// The value, unless it is Null or Empty: then the replacement.
Variant Nvl(const Variant& value, const Variant& replacement);

// Appends the parts of text between occurrences of separator to list (not cleared first): empty parts
// between separators are kept, an empty last part is not. Returns the number of parts appended.
// An empty separator leaves the text in one part.
int Tokenize(const QString& text, const QString& separator, TStrings& list);

// Every occurrence of oldText replaced by newText, left to right, inserted text not scanned again.
QString StrTran(const QString& text, const QString& oldText, const QString& newText);

// Quotes the fields of a delimited line: the line is read as one quoted field list, each field gets its
// quote characters doubled and every delimiter turned into quote-delimiter-quote, and is wrapped in
// quotes ("a;b c;d" gives "\"a\";\"b c\";\"d\"").
QString FormatToProperCSV(const QString& line, QChar delimiter, QChar quote);

// FromCommaText (Classes.h) for readers that must refuse a damaged line: false (Items then holds what was
// read) when a quoted entry has no closing quote.
bool TryFromCommaText(const QString& text, QStringList& Items, QChar delimiter = QLatin1Char(','),
                      QChar quote = QLatin1Char('"'));

// Percent-escape of the text's system code-page bytes: bytes below 32, "%" and bytes from 128 up
// become "%" and two upper-case hexadecimal digits. UnEscape undoes it; a "%" that is not followed by
// two hexadecimal digits (either case) stands for itself.
QString Escape(const QString& text);
QString UnEscape(const QString& text);
// The same escape over bytes as they stand, and its inverse giving bytes: other characters of the text give
// their UTF-8 bytes.
QString EscapeBytes(QByteArrayView bytes);
QByteArray UnEscapeBytes(QStringView text);
// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(QChar c);

// Replaces each name (in list order, ignoring case) by the value at the same index, or by nothing when
// values is shorter. Empty names are skipped; a missing list leaves the text unchanged.
QString ParseVars(const QString& text, const TStrings* names, const TStrings* values);

// A text longer than maxLength (at least 1) shortened to its first maxLength characters followed by
// marker (keepStart) or to marker followed by its last maxLength characters.
QString ShortStringStyle(const QString& text, int maxLength, bool keepStart, const QString& marker);

// The text padded with fill up to length, in front or (atEnd) behind.
QString AddLeadingChars(const QString& text, QChar fill, int length, bool atEnd);
// The text without its leading run of c.
QString RemoveLeadingChars(const QString& text, QChar c);

// Whether the trimmed text is a number. Decimal: one optional leading "-", at least one digit and at
// most one decimal separator (of the format settings). Hexadecimal: digits and "A".."F" only.
bool IsValidNumberString(const QString& text, bool hexadecimal);

// 1 when a > b, -1 when a < b, 0 when equal.
int CompareInt(int32_t a, int32_t b);
// The minimum when the value is below it, else the maximum when the value is above it, else the value.
int RangedInteger(int value, int minimum, int maximum);
// A percentage for display: 99.5 and more truncated, below that rounded halves to even, so 100 shows
// only when complete. The result is limited to the integer range.
int RoundPercent(double number);
// The decimals of a non-negative number as an integer, taken from the shortest decimal text that reads
// back to the same double (3.25 gives 25, 3.3 gives 3, 2.0 gives 0); 0 for negative numbers.
int64_t FractionDigits(double number);

}  // namespace brs
