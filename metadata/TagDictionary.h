// The tag dictionary: names, captions, value lists, format patterns and formatters of every known metadata
// tag, held in constant tables (TagTables.h, generated from metadata/tables/), with lookups by number and by
// name and FormatTagValue, which turns a tag's value into display text. Every routine may be called from
// any thread and holds DictionaryLock while it runs.
//
// The tag dictionary: TTagEntry, lookups by number and by name, name lists, FormatTagValue with value lists and
// format patterns, DictionaryLock.
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace brs {

class TTifTag;

// A value formatter: the value text in, the display text out.
using TTagFormatter = QString (*)(const QString& Value);

// One constant row as the generator writes it (texts in UTF-8).
struct TTagRow {
    int32_t RecordKey;
    int32_t Number;
    const char* Name;
    const char* Description;
    const char* ValueList;
    const char* FormatString;
    int32_t MaxLength;
    TTagFormatter Formatter;
};

struct TTagTable {
    const char* Name;
    const TTagRow* Rows;
    int Count;
};

// One row handed out by a lookup: a copy of the constant row.
struct TTagEntry {
    int32_t RecordKey = 0;   // IPTC rows: the record number shifted left by 16; else 0
    int32_t Number = 0;      // tag or dataset number; only its low 16 bits are compared
    QString Name;
    QString Description;     // may be empty: callers show Name then
    QString ValueList;       // "code:text" items separated by commas
    QString FormatString;    // "%5.2f mm", "%s sec", "%dK" ...
    int32_t MaxLength = 0;   // IPTC rows: the longest value in characters; else 0
    TTagFormatter Formatter = nullptr;

    static TTagEntry FromRow(const TTagRow& Row);
    // Description, or Name when that is empty.
    QString Caption() const { return Description.isEmpty() ? Name : Description; }
};

// The one process-wide, re-entrant lock of the dictionary.
std::recursive_mutex& DictionaryLock();

// The first row whose Number, taken as an unsigned 16-bit value, equals Number (so 65536 + 274 finds
// nothing).
bool FindTagEntry(const TTagTable& Table, int64_t Number, TTagEntry& Entry);
// The first row whose Name equals Name, ignoring case.
bool FindTagEntryByName(const TTagTable& Table, const QString& Name, TTagEntry& Entry);
bool FindExifTagEntry(int64_t Number, TTagEntry& Entry);
bool FindExifTagEntryByName(const QString& Name, TTagEntry& Entry);
// The record is not compared: 10 finds Urgency (record 2), never Subfile (record 8).
bool FindIPTCTagEntry(int64_t Number, TTagEntry& Entry);
bool FindIPTCTagEntryByName(const QString& Name, TTagEntry& Entry);

// The first entry for a tag number in the tables a tag of unknown directory is looked up in: EXIF, IPTC,
// GPS, Nikon 1 and 3, Canon and the Canon sub-tables (the other maker-note tables take no part).
bool FindAnyTagEntry(int64_t Number, TTagEntry& Entry);

// Appends every row's Name in table order, duplicates and "Skip" rows included; nothing without a list.
void ListTagTableNames(const TTagTable& Table, TStrings* List);
void ListExifTagNames(TStrings* List);
void ListIPTCTagNames(TStrings* List);
// The rows of the IPTC table in table order (32: record 2 from "SKIP" to "LangID", then "Subfile").
std::vector<TTagEntry> IPTCTagEntries();
// The Description of the first IPTC row named Name (any case) that has one; else Name itself.
QString IPTCTagDescription(const QString& Name);

// The display text of a tag's value through one entry. Never raises: a formatter or value list that
// fails leaves the value text, a pattern that fails leaves the text before it.
QString FormatTagValue(const TTifTag& Tag, const TTagEntry& Entry);
// The same for a value given directly (the tag's Value).
QString FormatValue(const Variant& Value, const TTagEntry& Entry);
// "yyyy:mm:dd hh:nn:ss".
QString DateTimeToExifDate(TDateTime Value);

// The text of the first "code:text" item whose code equals Value (any case); Value when none does.
QString ValueListText(const QString& Value, const QString& List);
// "[w ]n/d" as a number: (w × d + n) / d; an empty or "0" denominator counts as 1; 0 for anything else.
double ParseRationalText(const QString& Text);
// Delphi's Format for the patterns of the tables: %s, %d and %f with optional "-", width and precision,
// and "%%"; numbers with "." in every locale. EConvertError for another conversion or a missing argument.
QString FormatText(const QString& Pattern, std::initializer_list<Variant> Args);

// ---- Formatters ----
QString FormatYesNo(const QString& Value);
QString FormatUserComment(const QString& Value);
QString FormatComponentsConfiguration(const QString& Value);
QString FormatShutterSpeedValue(const QString& Value);
QString FormatXPText(const QString& Value);
QString FormatLensRange(const QString& Value);
QString FormatDNGPrivateData(const QString& Value);
QString FormatGPSCoordinate(const QString& Value);
QString FormatGPSTime(const QString& Value);
QString FormatColorHue(const QString& Value);
// "INLINE;" followed by one quoted "caption = value" item per sub-table row whose Number indexes an element
// of the array (the value's comma text).
QString ExpandSubTable(const QString& Value, const TTagTable& SubTable);
// ExpandSubTable bound to one sub-table, as a table row's formatter.
template <const TTagTable* SubTable>
QString ExpandSubTableOf(const QString& Value)
{
    return ExpandSubTable(Value, *SubTable);
}

}  // namespace brs
