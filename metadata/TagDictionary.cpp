/*
 * Finds rows of the constant tag tables and turns raw tag values into display text. A lookup
 * copies the matching row into a TTagEntry, and FormatValue then takes that entry through its
 * formatter and on to either its value list or its format pattern. Lookups by number use an index
 * built on a table's first use, while lookups by name walk the rows. The table routines and
 * FormatValue share one lock, which must be recursive because they call each other while holding
 * it.
 */
#include "TagDictionary.h"

#include "TagTables.h"
#include "ukvTif.h"

#include <QHash>
#include <unordered_map>

namespace brs {

// Converts the four texts anew on every call, which is the cost the index in FindTagEntry saves.
TTagEntry TTagEntry::FromRow(const TTagRow& Row)
{
    TTagEntry e;
    e.RecordKey = Row.RecordKey;
    e.Number = Row.Number;
    e.Name = QString::fromUtf8(Row.Name);
    e.Description = QString::fromUtf8(Row.Description);
    e.ValueList = QString::fromUtf8(Row.ValueList);
    e.FormatString = QString::fromUtf8(Row.FormatString);
    e.MaxLength = Row.MaxLength;
    e.Formatter = Row.Formatter;
    return e;
}

std::recursive_mutex& DictionaryLock()
{
    // Created on the first call, so the lock is ready even for code that runs during static
    // initialization.
    static std::recursive_mutex lock;
    return lock;
}

// ---- Lookups ---------------------------------------------------------------------------------------

namespace {

// Copies the first match in table order; entry is left untouched when nothing matches.
template <class Matches>
bool FindRow(const TTagTable& table, TTagEntry& entry, Matches matches)
{
    const std::lock_guard lock(DictionaryLock());
    for (int i = 0; i < table.Count; ++i)
        if (matches(table.Rows[i])) {
            entry = TTagEntry::FromRow(table.Rows[i]);
            return true;
        }
    return false;
}

}  // namespace

bool FindTagEntry(const TTagTable& Table, int64_t Number, TTagEntry& Entry)
{
    // Must come before the cast to int below: 4294967296 + 274 would shrink to 274 there and find
    // a row.
    if (Number < 0 || Number > 0xFFFF) return false;  // no row's number matches
    // Each table's rows by number (the first row of a number wins, as in a walk of the rows), made once:
    // formatting a file's tags looks up every tag, and a row's texts need not be converted each time.
    const std::lock_guard lock(DictionaryLock());
    // Keyed by the table's address, so a table has to live as long as the program and its rows
    // must not change after the first lookup.
    static std::unordered_map<const TTagTable*, QHash<int, TTagEntry>> indexes;
    // made is true only for a table seen for the first time, so even a table without rows is
    // indexed just once.
    auto [at, made] = indexes.try_emplace(&Table);
    QHash<int, TTagEntry>& rows = at->second;
    if (made)
        for (int i = 0; i < Table.Count; ++i) {
            const int key = uint16_t(Table.Rows[i].Number);
            // QHash::insert replaces an existing value, so without this test the last row of a
            // number would win.
            if (!rows.contains(key)) rows.insert(key, TTagEntry::FromRow(Table.Rows[i]));
        }
    const auto found = rows.constFind(int(Number));
    if (found == rows.cend()) return false;
    Entry = *found;
    return true;
}

bool FindTagEntryByName(const TTagTable& Table, const QString& Name, TTagEntry& Entry)
{
    return FindRow(Table, Entry, [&Name](const TTagRow& r) {
        return QString::fromUtf8(r.Name).compare(Name, Qt::CaseInsensitive) == 0;
    });
}

bool FindExifTagEntry(int64_t Number, TTagEntry& Entry) { return FindTagEntry(ExifTagTable, Number, Entry); }
bool FindExifTagEntryByName(const QString& Name, TTagEntry& Entry) { return FindTagEntryByName(ExifTagTable, Name, Entry); }
bool FindIPTCTagEntry(int64_t Number, TTagEntry& Entry) { return FindTagEntry(IPTCTagTable, Number, Entry); }
bool FindIPTCTagEntryByName(const QString& Name, TTagEntry& Entry) { return FindTagEntryByName(IPTCTagTable, Name, Entry); }

bool FindAnyTagEntry(int64_t Number, TTagEntry& Entry)
{
    // The order decides when several tables use a number: the EXIF row hides a GPS or Canon row
    // with the same one.
    static const TTagTable* const Order[] = {
        &ExifTagTable, &IPTCTagTable, &GPSTagTable, &Nikon1TagTable, &Nikon3TagTable, &CanonTagTable,
        &CanonSettingsTable, &CanonShotInfoTable, &CanonFocalLengthTable, &CanonPanoramaTable,
        &CanonLensInfo1DTable, &CanonColorInfoTable, &CanonFileInfoTable,
    };
    const std::lock_guard lock(DictionaryLock());
    for (const TTagTable* table : Order)
        if (FindTagEntry(*table, Number, Entry)) return true;
    return false;
}

void ListTagTableNames(const TTagTable& Table, TStrings* List)
{
    if (!List) return;
    const std::lock_guard lock(DictionaryLock());
    for (int i = 0; i < Table.Count; ++i) List->Add(QString::fromUtf8(Table.Rows[i].Name));
}

void ListExifTagNames(TStrings* List) { ListTagTableNames(ExifTagTable, List); }
void ListIPTCTagNames(TStrings* List) { ListTagTableNames(IPTCTagTable, List); }

std::vector<TTagEntry> IPTCTagEntries()
{
    const std::lock_guard lock(DictionaryLock());
    std::vector<TTagEntry> entries;
    entries.reserve(size_t(IPTCTagTable.Count));
    for (int i = 0; i < IPTCTagTable.Count; ++i) entries.push_back(TTagEntry::FromRow(IPTCTagTable.Rows[i]));
    return entries;
}

QString IPTCTagDescription(const QString& Name)
{
    TTagEntry entry;
    // Rows without a description are passed over, so a later row of the same name can supply it.
    // Description must point to a text, if only an empty one, as its first character is read.
    const bool found = FindRow(IPTCTagTable, entry, [&Name](const TTagRow& r) {
        return *r.Description && QString::fromUtf8(r.Name).compare(Name, Qt::CaseInsensitive) == 0;
    });
    return found ? entry.Description : Name;
}

// ---- Formatting ------------------------------------------------------------------------------------

QString ValueListText(const QString& Value, const QString& List)
{
    for (const QString& raw : List.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // In "1:Yes, 2:No" the value 2 gives "No". An item without a colon has an empty code, so
        // it matches only an empty value and is returned whole. Only the first colon separates, so
        // a text may contain more of them, but never a comma.
        const QString code = colon < 0 ? QString() : item.left(colon).trimmed();
        if (code.compare(Value, Qt::CaseInsensitive) == 0) return item.mid(colon + 1).trimmed();
    }
    return Value;
}

double ParseRationalText(const QString& Text)
{
    const QString text = Text.trimmed();
    double whole = 0;
    QString fraction = text;
    if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space >= 0) {
        if (!TryStrToFloat(text.left(space), whole)) return 0;
        fraction = text.mid(space + 1);
    }
    const qsizetype slash = fraction.indexOf(QLatin1Char('/'));
    const QString numeratorText = slash < 0 ? QString() : fraction.left(slash).trimmed();
    // Without a slash the text counts as the denominator over a numerator of 0, so a plain "5"
    // gives 0 / 5 = 0.
    const QString denominatorText = slash < 0 ? fraction.trimmed() : fraction.mid(slash + 1).trimmed();
    double numerator = 0, denominator = 1;
    if (!numeratorText.isEmpty() && !TryStrToFloat(numeratorText, numerator)) return 0;
    if (!denominatorText.isEmpty() && !TryStrToFloat(denominatorText, denominator)) return 0;
    if (denominator == 0) denominator = 1;
    // "1 1/2" gives (1 * 2 + 1) / 2 = 1.5, and "7/0" gives 7 because of the line above.
    return (whole * denominator + numerator) / denominator;
}

namespace {

[[noreturn]] void FormatError(const QString& pattern)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
}

// One conversion of a pattern: "%", then "-", width and "." precision, then the type letter.
QString Conversion(const QString& pattern, qsizetype& i, const Variant& arg)
{
    // On entry i stands just after the percent sign; on return it stands on the type letter, which
    // the caller's loop then steps over.
    const qsizetype n = pattern.size();
    const bool left = i < n && pattern[i] == QLatin1Char('-');
    if (left) ++i;
    const auto number = [&] {
        // Reading stops once the number reaches 1000, which bounds the padding. Of "12345" only
        // 1234 is taken, and the 5 is then refused as a type letter.
        int v = 0;
        while (i < n && pattern[i].isDigit() && v < 1000) v = v * 10 + pattern[i++].digitValue();
        return v;
    };
    const int width = number();
    // -1 marks a missing precision, which differs from 0: text is then not cut, and "%f" shows two
    // decimals.
    int precision = -1;
    if (i < n && pattern[i] == QLatin1Char('.')) {
        ++i;
        precision = number();
    }
    if (i >= n) FormatError(pattern);
    QString piece;
    switch (pattern[i].toLower().unicode()) {
    case 's':
        piece = arg.ToString();
        if (precision >= 0) piece.truncate(precision);
        break;
    case 'd': {
        if (arg.IsFloat()) FormatError(pattern);
        const int64_t v = arg.ToInt64();
        // Precision is the least number of digits. The sign is added after the zeros, so -7 with
        // "%.3d" gives "-007".
        piece = QString::number(v < 0 ? -v : v).rightJustified(std::max(precision, 0), QLatin1Char('0'));
        if (v < 0) piece.prepend(QLatin1Char('-'));
        break;
    }
    case 'f':
        piece = QString::number(arg.ToDouble(), 'f', precision < 0 ? 2 : precision);
        break;
    default:
        FormatError(pattern);
    }
    // Width only pads; a longer piece is never cut.
    return left ? piece.leftJustified(width) : piece.rightJustified(width);
}

}  // namespace

QString FormatText(const QString& Pattern, std::initializer_list<Variant> Args)
{
    QString out;
    auto arg = Args.begin();
    for (qsizetype i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != QLatin1Char('%')) {
            out += Pattern[i];
            continue;
        }
        if (i + 1 < Pattern.size() && Pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Arguments are used up in order. Too few raise an error, while surplus ones are ignored.
        if (arg == Args.end()) FormatError(Pattern);
        ++i;
        out += Conversion(Pattern, i, *arg++);
    }
    return out;
}

namespace {

// The tag's value as the argument a pattern takes: text for "%s", an integer for "%d", else a number.
Variant PatternArgument(const QString& pattern, const Variant& value)
{
    // Only the plain forms are recognised here; "%5.2f" goes on to the last line and gets a
    // number.
    if (pattern.contains(QLatin1String("%s"))) return value.ToString();
    if (pattern.contains(QLatin1String("%d"))) return Variant(static_cast<long long>(value.ToInt64()));
    return value.ToDouble();
}

}  // namespace

QString FormatValue(const Variant& Value, const TTagEntry& Entry)
{
    const std::lock_guard lock(DictionaryLock());
    const QString valueText = Value.ToString();
    QString text = valueText;
    try {
        if (Entry.Formatter) text = Entry.Formatter(valueText);
        // A value list ends the formatting: the pattern is not applied, even when no code matches.
        if (!Entry.ValueList.isEmpty()) return ValueListText(text, Entry.ValueList);
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "Tag" << Entry.Name << "keeps its value text:" << e.Message();
        return valueText;
    }
    if (Entry.FormatString.isEmpty()) return text;
    try {
        // The pattern gets the original value, not the formatter's text, which shows only if the
        // pattern is empty or fails. There is one argument, so a pattern with two conversions
        // falls back to that text.
        return FormatText(Entry.FormatString, {PatternArgument(Entry.FormatString, Value)});
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "Tag" << Entry.Name << "does not fit its pattern:" << e.Message();
        return text;
    }
}

QString FormatTagValue(const TTifTag& Tag, const TTagEntry& Entry) { return FormatValue(Tag.Value(), Entry); }

QString DateTimeToExifDate(TDateTime Value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(Value, y, mo, d);
    DecodeTime(Value, h, mi, s, ms);
    // Zero-padded to a fixed 19 characters for four-digit years, as in "2024:03:09 07:05:00";
    // milliseconds are left out.
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

}  // namespace brs
