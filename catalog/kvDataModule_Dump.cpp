// The catalogue's text dump and its restore: the content of the 24 dump tables as lines of comma text with
// percent-escaped values, and the replacement of that content from such lines. The writer always uses one
// fixed format; the reader takes the formats from the dump's first three lines and never touches the
// program's own settings.
//
// The text dump and its restore: DumpTableNames (the 24 tables in the dump's order), NullMarker,
// TKVDM.DumpToStrings and DumpTable (one fixed format: "yyyy/mm/dd" with "-", "hh:nn:ss", "."; values as escaped
// UTF-8 bytes; rows in rowid order), RestoreFromStrings (the whole dump read and checked first, formats taken from
// its first three lines, UTF-8 or Windows-1252 texts, passwords kept only as hashes, then one transaction reading
// the rows from the lines one at a time, with the built-in administrator; a dump whose rows would lose their
// parent row, or whose labels lie deeper than MaxLabelDepth, refused with the counts; one whose labels' parents
// run in a circle refused with the line of the first)
#include "kvDataModule.h"
#include "kvOffThread.h"
#include "kvOperation.h"
#include "kvSqlite.h"

#include "foundation/base/Win1252.h"
#include "foundation/helpers/DateFormat.h"
#include "foundation/helpers/omPublic_Text.h"

#include "foundation/settings/omPublic_translate.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sqlite3.h>

namespace brs {

const QStringList& DumpTableNames()
{
    static const QStringList names = {
        QStringLiteral("kvUser"),           QStringLiteral("kvPropCategory"),
        QStringLiteral("kvImageModel"),     QStringLiteral("kvImageGallery"),
        QStringLiteral("kvImageCollection"), QStringLiteral("kvCatalogItem"),
        QStringLiteral("kvProp"),           QStringLiteral("kvCatalogItemDefinition"),
        QStringLiteral("kvImageBox"),       QStringLiteral("kvImageBoxUsage"),
        QStringLiteral("kvImageCard"),      QStringLiteral("kvImageCollectionItem"),
        QStringLiteral("kvImageComment"),   QStringLiteral("kvImageIPTC"),
        QStringLiteral("kvImageScore"),     QStringLiteral("kvImageSubscription"),
        QStringLiteral("kvImageVersion"),   QStringLiteral("kvImageXMP"),
        QStringLiteral("kvMediumInfo"),     QStringLiteral("kvUserFavorite"),
        QStringLiteral("kvUserProp"),       QStringLiteral("kvUserUsage"),
        QStringLiteral("kvUserUser"),       QStringLiteral("kvCollectionInfo")};
    return names;
}

namespace {

// ---- Columns and their types ---------------------------------------------------------------------------------

enum class TColumnKind { Text, Integer, Real, DateTime };

struct TColumn {
    QString Name;
    TColumnKind Kind = TColumnKind::Text;
};

// The kind of a declared column type: dates and times first (DATETIME), then SQLite's own rules.
TColumnKind KindOf(const QString& DeclaredType)
{
    const QString type = DeclaredType.toUpper();
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"))) return TColumnKind::DateTime;
    if (type.contains(QLatin1String("INT"))) return TColumnKind::Integer;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return TColumnKind::Real;
    return TColumnKind::Text;
}

// The catalogue's own columns of a table, in "SELECT *" order; an error for a table the catalogue lacks.
std::vector<TColumn> TableColumns(Database& Db, const QString& Table)
{
    std::vector<TColumn> columns;
    Statement& query = Db.Named("Dump.Columns").Bind("ATable", Table);
    StatementScope scope(query);
    while (query.Step()) columns.push_back({query.Text(0), KindOf(query.Text(1))});
    if (columns.empty()) throw ECatalogError(QStringLiteral("The catalogue has no table %1").arg(Table));
    return columns;
}

// An SQL identifier in double quotes (the catalogue's own names only ever reach a statement text this way).
QString QuotedName(const QString& Name)
{
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The list's own spelling of a table name (letter case ignored); empty for a table outside the list.
QString DumpTableName(const QString& Name)
{
    for (const QString& table : DumpTableNames())
        if (table.compare(Name, Qt::CaseInsensitive) == 0) return table;
    return QString();
}

QByteArray StatementName(const char* Prefix, const QString& Table) { return QByteArray(Prefix) + Table.toLatin1(); }

// ---- The writer's format --------------------------------------------------------------------------------------

const QString WriterDateFormat = QStringLiteral("yyyy/mm/dd");
const QString WriterTimeFormat = QStringLiteral("hh:nn:ss");

const TFormatSettings& WriterSettings()
{
    static const TFormatSettings settings = [] {
        TFormatSettings fs;
        fs.ShortDateFormat = WriterDateFormat;
        fs.DateSeparator = QLatin1Char('-');
        fs.LongTimeFormat = WriterTimeFormat;
        fs.TimeSeparator = QLatin1Char(':');
        fs.DecimalSeparator = QLatin1Char('.');
        return fs;
    }();
    return settings;
}

// The dates a date text can hold: 0001-01-01 to 9999-12-31.
constexpr double FirstDate = -693593.0;
constexpr double EndDate = 2958466.0;

// The shortest text that reads back as the same double, with the decimal separator given.
QString NumberText(double Value, QChar DecimalSeparator)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (DecimalSeparator != QLatin1Char('.')) text.replace(QLatin1Char('.'), DecimalSeparator);
    return text;
}

// A date-time as the date, and the time of day when it is not midnight; a value no date can show as a number.
QString DateTimeText(double Value)
{
    if (!std::isfinite(Value) || Value < FirstDate || Value >= EndDate) return NumberText(Value, QLatin1Char('.'));
    int hour, minute, second, msec;
    DecodeTime(Value, hour, minute, second, msec);
    QString text = FormatDateTime(WriterDateFormat, Value, WriterSettings());
    if (hour || minute || second) text += QLatin1Char(' ') + FormatDateTime(WriterTimeFormat, Value, WriterSettings());
    // A value whose rounding runs past the last date reads back only as a number.
    double check = 0;
    if (!TryStrToDateTime(text, check, WriterSettings())) return NumberText(Value, QLatin1Char('.'));
    return text;
}

// The escaped text of a column's value (NullMarker for NULL).
QString ValueText(const Statement& Row, int Index, TColumnKind Kind)
{
    switch (Row.ValueType(Index)) {
    case SQLITE_NULL:
        return NullMarker;
    case SQLITE_INTEGER:
        if (Kind == TColumnKind::DateTime) return DateTimeText(double(Row.Int(Index)));
        return QString::number(Row.Int(Index));
    case SQLITE_FLOAT:
        if (Kind == TColumnKind::DateTime) return DateTimeText(Row.Double(Index));
        return NumberText(Row.Double(Index), QLatin1Char('.'));
    default: {
        QString text = EscapeBytes(Row.Bytes(Index));
        // A text that reads like the marker keeps its "<" escaped, so that it comes back as text.
        if (text == NullMarker) text = QStringLiteral("%3C") + text.mid(1);
        return text;
    }
    }
}

// ---- The reader's format --------------------------------------------------------------------------------------

[[noreturn]] void Refuse(int Line, const QString& Reason)
{
    throw ECatalogError(Line > 0 ? QStringLiteral("The dump cannot be restored: line %1: %2").arg(Line).arg(Reason)
                                 : QStringLiteral("The dump cannot be restored: %1").arg(Reason));
}

// The first character after a format letter that is neither a letter of the format nor a blank (the
// separator of "yyyy/mm/dd" or "dd.MM.yyyy"), or a null character.
QChar FormatSeparator(const QString& Format, QLatin1String Letters)
{
    bool seenLetter = false;
    for (QChar c : Format) {
        if (Letters.contains(c, Qt::CaseInsensitive)) seenLetter = true;
        else if (seenLetter && c != QLatin1Char(' ')) return c;
    }
    return QChar();
}

struct TReaderFormat {
    TFormatSettings Settings;
    // Whether the date separator is the platform's "/" placeholder: "/", "-" and "." are then all accepted.
    bool AnyDateSeparator = false;
};

TReaderFormat ReaderFormat(const TStrings& Lines)
{
    if (Lines.Count() < 3) Refuse(0, QStringLiteral("it ends before its three format lines"));
    TReaderFormat format;
    const QString date = Lines[0].trimmed();
    const QString time = Lines[1].trimmed();
    const QString decimal = Lines[2];
    const QChar dateSeparator = FormatSeparator(date, QLatin1String("dmy"));
    if (dateSeparator.isNull()) Refuse(1, QStringLiteral("\"%1\" is no date format").arg(date.left(40)));
    const QChar timeSeparator = FormatSeparator(time, QLatin1String("hnms"));
    if (timeSeparator.isNull()) Refuse(2, QStringLiteral("\"%1\" is no time format").arg(time.left(40)));
    if (decimal.isEmpty()) Refuse(3, QStringLiteral("the decimal separator is missing"));
    format.Settings.ShortDateFormat = date;
    format.Settings.LongTimeFormat = time;
    format.AnyDateSeparator = dateSeparator == QLatin1Char('/');
    format.Settings.DateSeparator = dateSeparator;
    format.Settings.TimeSeparator = timeSeparator;
    format.Settings.DecimalSeparator = decimal.at(0);
    return format;
}

// A number text after the reader's decimal separator: digits with an optional sign, one separator and an
// exponent, or "inf" and "nan" as the writer writes them. False for anything else.
bool ParseNumber(const QByteArray& Text, QChar DecimalSeparator, double& Value)
{
    QByteArray text = Text.trimmed();
    if (text.isEmpty()) return false;
    const char separator = DecimalSeparator.unicode() < 128 ? char(DecimalSeparator.unicode()) : '.';
    if (separator != '.') {
        if (text.contains('.')) return false;
        text.replace(separator, '.');
    }
    const char* first = text.constData();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, last, Value);
    return result.ec == std::errc() && result.ptr == last;
}

bool ParseInteger(const QByteArray& Text, qint64& Value)
{
    const QByteArray text = Text.trimmed();
    if (text.isEmpty()) return false;
    const char* first = text.constData();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, last, Value);
    return result.ec == std::errc() && result.ptr == last;
}

bool ParseDateTime(const QByteArray& Text, const TReaderFormat& Format, double& Value)
{
    QString text = QString::fromLatin1(Text).trimmed();
    if (Format.AnyDateSeparator) {
        const qsizetype end = text.indexOf(QLatin1Char(' '));
        for (qsizetype i = 0; i < (end < 0 ? text.size() : end); ++i)
            if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('.')) text[i] = QLatin1Char('/');
    }
    return TryStrToDateTime(text, Value, Format.Settings);
}

// ---- The dump read into memory ----------------------------------------------------------------------------------

struct TValue {
    enum TKind { Null, Integer, Real, Text } Kind = Null;
    qint64 IntegerValue = 0;
    double RealValue = 0;
    QByteArray Bytes;  // a text's bytes until the code page is known
    QString TextValue;
};

// Where a block of the dump lies and how its field names map onto the catalogue's columns. Its rows are read
// from the lines one at a time, when they are checked and again when they are written.
struct TBlock {
    QString Table;
    std::vector<int> Columns;  // for each name of the name line, the catalogue's column (-1: skipped)
    std::vector<TColumn> TableColumns;
    qsizetype First = 0;       // the index of the first record's line
    qsizetype Records = 0;
    int Line = 0;  // the header's line
};

// The value of one field after its column's type.
TValue ParseValue(const QString& Raw, const TColumn& Column, const TReaderFormat& Format, int Line)
{
    TValue value;
    if (Raw == NullMarker) return value;
    const QByteArray bytes = UnEscapeBytes(Raw);
    switch (Column.Kind) {
    case TColumnKind::Text:
        value.Kind = TValue::Text;
        value.Bytes = bytes;
        return value;
    case TColumnKind::Integer:
        if (ParseInteger(bytes, value.IntegerValue)) {
            value.Kind = TValue::Integer;
            return value;
        }
        break;
    case TColumnKind::Real:
        break;
    case TColumnKind::DateTime:
        if (ParseDateTime(bytes, Format, value.RealValue)) {
            value.Kind = TValue::Real;
            return value;
        }
        break;
    }
    if (ParseNumber(bytes, Format.Settings.DecimalSeparator, value.RealValue)) {
        value.Kind = TValue::Real;
        return value;
    }
    const char* expected = Column.Kind == TColumnKind::DateTime ? "a date" : "a number";
    Refuse(Line, QStringLiteral("the value \"%1\" of %2 is not %3")
                     .arg(QString::fromLatin1(bytes.left(40)), Column.Name, QLatin1String(expected)));
}

// One line split as comma text; refused when a quote is left open or the line holds a zero character.
QStringList SplitLine(const QString& Text, int Line)
{
    if (Text.contains(QChar(0))) Refuse(Line, QStringLiteral("the line holds a zero character"));
    QStringList items;
    if (!TryFromCommaText(Text, items)) Refuse(Line, QStringLiteral("a quoted value has no closing quote"));
    return items;
}

// The record count of a header: decimal digits, and no more records than lines are left after the names.
qsizetype BlockCount(const QString& Text, qsizetype LinesLeft, int Line)
{
    if (LinesLeft < 1) Refuse(Line, QStringLiteral("the block has no line of field names"));
    bool digits = !Text.isEmpty() && Text.size() <= 18;
    for (QChar c : Text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) Refuse(Line, QStringLiteral("the record count \"%1\" is not a number").arg(Text.left(40)));
    const qsizetype count = Text.toLongLong();
    if (count > LinesLeft - 1)
        Refuse(Line, QStringLiteral("the block counts %1 records, but only %2 lines follow its names")
                         .arg(count)
                         .arg(std::max<qsizetype>(0, LinesLeft - 1)));
    return count;
}

bool IsUtf8(const QByteArray& Bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result becomes a text.
    const QString decoded = decoder.decode(Bytes);
    return !decoder.hasError();
}

}  // namespace

// ---- Dump -------------------------------------------------------------------------------------------------------

void TKVDM::DumpToStrings(TStrings* Lines)
{
    RequireCatalogue();
    RequireObject(Lines, "string list");
    TOperation operation(*this);
    Lines->Add(WriterDateFormat);
    Lines->Add(WriterTimeFormat);
    Lines->Add(QStringLiteral("."));
    for (const QString& table : DumpTableNames()) DumpTable(table, Lines);
    operation.Commit();
}

void TKVDM::DumpTable(const QString& TableName, TStrings* Lines)
{
    RequireCatalogue();
    RequireObject(Lines, "string list");
    const QString table = DumpTableName(TableName);
    if (table.isEmpty()) throw ECatalogError(QStringLiteral("%1 is not a table of the dump").arg(TableName));
    std::vector<TColumnKind> kinds;
    for (const TColumn& column : TableColumns(*FDb, table)) kinds.push_back(column.Kind);
    Statement& rows = FDb->Named(StatementName("Dump.", table).constData());
    StatementScope scope(rows);
    QStringList names;
    for (int i = 0; i < rows.ColumnCount(); ++i) names << rows.ColumnName(i);
    QStringList records;
    while (rows.Step()) {
        QStringList values;
        for (int i = 0; i < rows.ColumnCount(); ++i)
            values << ValueText(rows, i, i < int(kinds.size()) ? kinds[size_t(i)] : TColumnKind::Text);
        QString line = ToCommaText(values);
        if (line.size() > MaxDumpLineLength)
            throw ECatalogError(QStringLiteral("Row %1 of %2 is longer than a dump line may be (%3 characters)")
                                    .arg(records.size() + 1)
                                    .arg(table)
                                    .arg(MaxDumpLineLength));
        records << line;
    }
    Lines->Add(QStringLiteral("[%1,%2]").arg(table).arg(records.size()));
    Lines->Add(ToCommaText(names));
    for (const QString& record : records) Lines->Add(record);
}

// ---- Restore ----------------------------------------------------------------------------------------------------

namespace {

// The block whose header is at Index, or one without a table for a block of a table outside the dump's list
// (its records are passed over); refused when its header or names are malformed.
TBlock ReadBlockHeader(const TStrings& Lines, qsizetype Index, const std::map<QString, std::vector<TColumn>>& Columns)
{
    const int line = int(Index + 1);
    const QString& text = Lines[int(Index)];
    const QStringList header = SplitLine(text.mid(1, text.size() - 2), line);
    if (header.size() != 2) Refuse(line, QStringLiteral("the block header is not [table,count]"));
    TBlock block;
    block.Line = line;
    block.Records = BlockCount(header[1], Lines.Count() - Index - 1, line);
    block.First = Index + 2;
    block.Table = DumpTableName(header[0]);
    if (block.Table.isEmpty()) {
        qCWarning(lcCatalog).noquote() << "The dump's block of" << header[0].left(80) << "at line" << line
                                       << "names no table of the dump and is skipped";
        return block;
    }
    block.TableColumns = Columns.at(block.Table);
    if (Lines[int(Index + 1)].size() > MaxDumpLineLength)
        Refuse(line + 1, QStringLiteral("the line is longer than %1 characters").arg(MaxDumpLineLength));
    const QStringList names = SplitLine(Lines[int(Index + 1)], line + 1);
    std::vector<bool> taken(block.TableColumns.size(), false);
    for (const QString& name : names) {
        int found = -1;
        for (size_t c = 0; c < block.TableColumns.size(); ++c)
            if (block.TableColumns[c].Name.compare(name, Qt::CaseInsensitive) == 0) found = int(c);
        if (found >= 0) {
            if (taken[size_t(found)]) Refuse(line + 1, QStringLiteral("the field %1 is named twice").arg(name));
            taken[size_t(found)] = true;
        } else {
            qCInfo(lcCatalog).noquote() << "The dump's field" << name.left(80) << "of" << block.Table
                                        << "is not in the catalogue and is skipped";
        }
        block.Columns.push_back(found);
    }
    return block;
}

// The values of the block's record R, by the catalogue's columns (texts still as their bytes).
std::vector<TValue> ReadBlockRow(const TStrings& Lines, const TBlock& Block, qsizetype R, const TReaderFormat& Format)
{
    const int rowLine = int(Block.First + R + 1);
    const QString& rowText = Lines[rowLine - 1];
    if (rowText.size() > MaxDumpLineLength)
        Refuse(rowLine, QStringLiteral("the line is longer than %1 characters").arg(MaxDumpLineLength));
    const QStringList values = SplitLine(rowText, rowLine);
    if (values.size() != qsizetype(Block.Columns.size()))
        Refuse(rowLine, QStringLiteral("the line holds %1 values for the %2 field names of line %3")
                            .arg(values.size())
                            .arg(Block.Columns.size())
                            .arg(Block.Line + 1));
    std::vector<TValue> row(Block.TableColumns.size());
    for (qsizetype v = 0; v < values.size(); ++v) {
        const int column = Block.Columns[size_t(v)];
        if (column >= 0) row[size_t(column)] = ParseValue(values[v], Block.TableColumns[size_t(column)], Format, rowLine);
    }
    return row;
}

// Every block of the dump in its order, each checked whole: its header, names and every record. A later
// block of a table replaces an earlier one; the answer holds the last block of each table.
// Thrown inside the restore when its Cancel was taken; the restore then answers false.
struct TRestoreCancelled {};

// How many records are read or written between two looks at the restore's Cancel.
constexpr qsizetype CancelEveryRecords = 512;

// Every CancelEveryRecords records: Cancel read (TRestoreCancelled), the percentage given (Done of Total,
// scaled into From .. To).
void RestoreStep(TOffThreadWork* Work, qsizetype Done, qsizetype Total, int From, int To)
{
    if (!Work || Done % CancelEveryRecords != 0) return;
    if (Work->Cancelled()) throw TRestoreCancelled();
    Work->SetPercent(From + int((To - From) * double(Done) / double(std::max<qsizetype>(1, Total))));
}

std::map<QString, TBlock> CheckBlocks(const TStrings& Lines, const std::map<QString, std::vector<TColumn>>& Columns,
                                      const TReaderFormat& Format, bool& Utf8, TOffThreadWork* Work)
{
    std::map<QString, TBlock> blocks;
    const qsizetype count = Lines.Count();
    for (qsizetype index = 3; index < count; ++index) {
        const QString& text = Lines[int(index)];
        if (text.size() > MaxDumpLineLength)
            Refuse(int(index + 1), QStringLiteral("the line is longer than %1 characters").arg(MaxDumpLineLength));
        if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')) || text.size() < 2) continue;
        TBlock block = ReadBlockHeader(Lines, index, Columns);
        index += 1 + block.Records;
        if (block.Table.isEmpty()) continue;
        for (qsizetype r = 0; r < block.Records; ++r) {
            RestoreStep(Work, block.First + r, count, 0, 50);
            for (const TValue& value : ReadBlockRow(Lines, block, r, Format))
                if (value.Kind == TValue::Text && Utf8 && !IsUtf8(value.Bytes)) Utf8 = false;
        }
        if (blocks.count(block.Table))
            qCWarning(lcCatalog).noquote() << "The dump holds a second block of" << block.Table << "at line"
                                           << block.Line << "; it replaces the first";
        blocks[block.Table] = std::move(block);
    }
    return blocks;
}

// The row's texts decoded by the dump's code page; passwords kept only as hashes.
void DecodeTexts(std::vector<TValue>& Row, const TBlock& Block, bool Utf8)
{
    for (size_t c = 0; c < Row.size(); ++c) {
        TValue& value = Row[c];
        if (value.Kind != TValue::Text) continue;
        value.TextValue = Utf8 ? QString::fromUtf8(value.Bytes) : Win1252ToString(value.Bytes);
        value.Bytes.clear();
        if (Block.TableColumns[c].Name.compare(QLatin1String("kvPassword"), Qt::CaseInsensitive) != 0) continue;
        const QString kept = KeptPasswordForm(value.TextValue, Block.Table);
        if (kept.isEmpty() && !value.TextValue.isEmpty()) value.Kind = TValue::Null;
        value.TextValue = kept;
    }
}

// The insert of a block's named columns; Used gets the catalogue's column of each parameter.
QString InsertText(const TBlock& Block, std::vector<size_t>& Used)
{
    QStringList names, parameters;
    for (int column : Block.Columns)
        if (column >= 0) {
            names << QuotedName(Block.TableColumns[size_t(column)].Name);
            parameters << QStringLiteral(":v%1").arg(Used.size());
            Used.push_back(size_t(column));
        }
    if (names.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuotedName(Block.Table));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QuotedName(Block.Table), names.join(QLatin1String(", ")), parameters.join(QLatin1String(", ")));
}

void BindRow(Statement& Insert, const std::vector<TValue>& Row, const std::vector<size_t>& Used)
{
    Insert.Reset();
    for (size_t p = 0; p < Used.size(); ++p) {
        const QByteArray parameter = QByteArray("v") + QByteArray::number(qulonglong(p));
        const TValue& value = Row[Used[p]];
        switch (value.Kind) {
        case TValue::Null: Insert.BindNull(parameter.constData()); break;
        case TValue::Integer: Insert.Bind(parameter.constData(), value.IntegerValue); break;
        case TValue::Real: Insert.Bind(parameter.constData(), value.RealValue); break;
        case TValue::Text: Insert.Bind(parameter.constData(), value.TextValue); break;
        }
    }
}

// The dump's line of the record of Table whose Column holds Value (0 when there is none).
int LineOfRecord(const TStrings& Lines, const std::map<QString, TBlock>& Blocks, const QString& Table,
                 const QString& Column, const QString& Value, const TReaderFormat& Format, bool Utf8)
{
    const auto found = Blocks.find(Table);
    if (found == Blocks.end()) return 0;
    const TBlock& block = found->second;
    size_t column = 0;
    while (column < block.TableColumns.size() &&
           block.TableColumns[column].Name.compare(Column, Qt::CaseInsensitive) != 0)
        ++column;
    if (column == block.TableColumns.size()) return 0;
    for (qsizetype r = 0; r < block.Records; ++r) {
        std::vector<TValue> row = ReadBlockRow(Lines, block, r, Format);
        DecodeTexts(row, block, Utf8);
        if (row[column].Kind == TValue::Text && row[column].TextValue.compare(Value, Qt::CaseInsensitive) == 0)
            return int(block.First + r + 1);
    }
    return 0;
}

// The rows of every table whose parent row is missing refuse the dump, with their count per table.
void RefuseRowsWithoutParent(Database& Db)
{
    std::map<QString, qint64> orphans;
    {
        Statement& check = Db.Named("Restore.ForeignKeyCheck");
        StatementScope scope(check);
        while (check.Step()) ++orphans[check.Text(0)];
    }
    if (orphans.empty()) return;
    QStringList counts;
    for (const auto& [table, rows] : orphans) counts << QStringLiteral("%1 rows of %2").arg(rows).arg(table);
    Refuse(0, QStringLiteral("%1 would be left out: their parent rows are missing").arg(counts.join(QLatin1String(", "))));
}

// The restore on Db, in Transaction (already begun on it): everything read and checked, the tables
// emptied, the rows written and checked. Answers false once Work's Cancel is taken (the caller then rolls
// back); an error raises.
bool RestoreInto(Database& Db, const TStrings& Lines, TOffThreadWork* Work)
{
    try {
        const TReaderFormat format = ReaderFormat(Lines);
        // Everything is read and checked before the catalogue is touched; the rows are kept in the lines and
        // read again one at a time while they are written, so that a large dump is never held twice.
        std::map<QString, std::vector<TColumn>> columns;
        for (const QString& table : DumpTableNames()) columns[table] = TableColumns(Db, table);
        // The code page: UTF-8 when every text is, else the original platform's Windows-1252.
        bool utf8 = true;
        const std::map<QString, TBlock> blocks = CheckBlocks(Lines, columns, format, utf8, Work);
        if (!utf8) qCInfo(lcCatalog) << "The dump's texts are read as Windows-1252";
        qsizetype total = 0, written = 0;
        for (const auto& [table, block] : blocks) total += block.Records;

        // The tables emptied (last first), the rows written (first table first); any error, and any row whose
        // parent row is missing, rolls all of it back.
        Db.Execute("Restore.DeferForeignKeys");
        const QStringList& tables = DumpTableNames();
        for (auto table = tables.crbegin(); table != tables.crend(); ++table)
            Db.Execute(StatementName("Restore.Delete.", *table).constData());
        for (const QString& table : tables) {
            const auto found = blocks.find(table);
            if (found == blocks.end()) continue;
            const TBlock& block = found->second;
            std::vector<size_t> used;
            const std::unique_ptr<Statement> insert = Db.Direct(InsertText(block, used));
            for (qsizetype r = 0; r < block.Records; ++r) {
                RestoreStep(Work, written++, total, 50, 99);
                std::vector<TValue> row = ReadBlockRow(Lines, block, r, format);
                DecodeTexts(row, block, utf8);
                BindRow(*insert, row, used);
                try {
                    insert->Execute();
                } catch (const EDatabaseError& e) {
                    if (Work && Work->Cancelled()) throw TRestoreCancelled();
                    Refuse(0, QStringLiteral("the record %1 of %2 (block at line %3) cannot be written: %4")
                                  .arg(r + 1)
                                  .arg(table)
                                  .arg(block.Line)
                                  .arg(e.Message()));
                }
            }
        }
        // The built-in administrator owns what a dump without its user rows holds, as in every catalogue.
        EnsureAdministrator(Db);
        RefuseRowsWithoutParent(Db);
        if (FirstCount(Db.Named("Restore.LabelTooDeep").Bind("AMaxDepth", MaxLabelDepth), "NrCount") > 0)
            Refuse(0, QStringLiteral("its labels lie more than %1 levels deep").arg(MaxLabelDepth));
        // A label below no category or top label: its parents run in a circle.
        if (const QString circle = FirstGUID(Db.Named("Restore.LabelInCircle").Bind("AMaxDepth", MaxLabelDepth));
            !circle.isEmpty())
            Refuse(LineOfRecord(Lines, blocks, QStringLiteral("kvProp"), QStringLiteral("GUID"), circle, format, utf8),
                   QStringLiteral("the parents of the label %1 run in a circle: it lies in no label tree").arg(circle));
        Db.Execute("Restore.ImmediateForeignKeys");
        if (Work && Work->Cancelled()) return false;
        return true;
    } catch (const TRestoreCancelled&) {
        return false;
    } catch (const EDatabaseError&) {
        // A statement the Cancel interrupted.
        if (Work && Work->Cancelled()) return false;
        throw;
    }
}

}  // namespace

bool TKVDM::RestoreFromStrings(TStrings* Lines, TProgressSink* Progress)
{
    RequireCatalogue();
    RequireObject(Lines, "string list");
    const QString file = FCatalogFileName;
    // Inside a batch of this module (its transaction holds the file) and without a file of its own, the
    // restore runs on the module's connection, on this thread.
    if (file.isEmpty() || !QFileInfo(file).isFile() || FDb->TransactionDepth() > 0) {
        TOperation operation(*this);
        RestoreInto(*FDb, *Lines, nullptr);
        operation.Commit();
        return true;
    }
    // Else on a connection of its own, off this thread: the window goes on meanwhile, the module's connection
    // and every other one read the catalogue as it was until the restore commits, and a Cancel rolls it back.
    TOffThreadWork work(TranslateText(QStringLiteral("Restoring catalog...")), Progress);
    const int timeout = FCommandTimeout * 1000;
    const bool done = work.Run([&] {
        Database db;
        db.Open(file, timeout);
        // A write of this program's main thread meanwhile (an event the wait handles) waits for the restore's
        // end with the window going on, and then lands in the restored catalogue, instead of standing still
        // in SQLite's wait for the write lock; while the restore runs on another thread, such a write is
        // refused with a message that says why.
        db.MarkRewriting(work.MainThreadWait());
        const auto unmark = qScopeGuard([&db] { db.EndRewriting(); });
        // The watch goes before the transaction, whose rollback must run uninterrupted.
        std::optional<Transaction> restore;
        std::optional<TOffThreadWork::TWatch> watch(std::in_place, work, db);
        bool finished = false;
        try {
            // Beginning waits for the write lock another connection may hold: Cancel ends that wait too.
            restore.emplace(db);
            finished = RestoreInto(db, *Lines, &work);
        } catch (const EDatabaseError&) {
            if (!work.Cancelled()) throw;
        }
        watch.reset();
        // A Cancel confirmed while the restore came to its end still rolls it back.
        finished = finished && work.MayFinish();
        if (finished) restore->Commit();
        return finished;
    });
    if (done) OperationDone();
    else qCInfo(lcCatalog) << "The catalogue restore was cancelled; the catalogue is as it was";
    return done;
}

}  // namespace brs
