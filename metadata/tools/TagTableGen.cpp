// Build-time generator of the tag dictionary's constant tables. Reads one data file per table (the file's
// base name is the table's name; rows "number|Name|Description|ValueList|FormatString|Formatter|RecordKey|
// MaxLength", lines starting with "#" are comments) and writes a header declaring the tables and a source
// defining them. A malformed row or an unknown formatter name stops the build with the file and line.
//
// Usage: brs_tagtablegen <TagTables.h> <TagTables.cpp> <table file>...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value formatters the tag dictionary defines; "ExpandSubTable(<table>)" names one of the tables.
const std::vector<std::string> KnownFormatters = {
    "FormatYesNo", "FormatUserComment", "FormatComponentsConfiguration", "FormatShutterSpeedValue",
    "FormatXPText", "FormatLensRange", "FormatDNGPrivateData", "FormatGPSCoordinate", "FormatGPSTime",
    "FormatColorHue",
};
const std::string SubTablePrefix = "ExpandSubTable(";

// One data row as read. The four text fields may be empty, but ReadTable refuses an empty Name.
// Formatter stays raw text until FormatterExpression checks it.
struct Row {
    long Number = 0;
    std::string Name, Description, ValueList, FormatString, Formatter;
    long RecordKey = 0, MaxLength = 0;
    // Kept because formatters are checked only after all the tables are read, when the reading
    // loop's line number is gone.
    int Line = 0;
};

struct Table {
    std::string Name, File;
    std::vector<Row> Rows;
};

// Exits with status 1, which is what stops the build. Since it never returns, callers such as
// FormatterExpression can end on it without a return value.
[[noreturn]] void Fail(const std::string& where, const std::string& message)
{
    std::cerr << where << ": error: " << message << '\n';
    std::exit(1);
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    // getline yields nothing after a final separator, so "a|b|" would give two fields; the empty
    // third one is added here to keep the count exact.
    if (!line.empty() && line.back() == '|') fields.emplace_back();
    return fields;
}

long ParseInteger(const std::string& text, const std::string& where, const char* what)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then leaves end on the terminator as if all
    // had been read. Trailing characters are refused too: "12x" stops at "x".
    if (text.empty() || *end != '\0' || value < -2147483648L || value > 2147483647L)
        Fail(where, std::string("the ") + what + " \"" + text + "\" is no 32-bit integer");
    return value;
}

Table ReadTable(const std::string& path)
{
    Table table;
    table.File = path;
    // The base name becomes a C++ identifier in the generated code, so "dir/Abc.txt" defines a
    // table Abc. A file must therefore be named like a valid, unique identifier.
    table.Name = std::filesystem::path(path).stem().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Binary mode keeps the carriage return of CRLF files, which would otherwise end up in the
        // last field and make its number invalid.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + ":" + std::to_string(number);
        const std::vector<std::string> f = SplitFields(line);
        // There is no escape for "|", so a separator inside a description shows up here as a ninth
        // field.
        if (f.size() != 8) Fail(where, "a row has 8 fields separated by \"|\", this one " + std::to_string(f.size()));
        Row row;
        row.Line = number;
        row.Number = ParseInteger(f[0], where, "number");
        row.Name = f[1];
        row.Description = f[2];
        row.ValueList = f[3];
        row.FormatString = f[4];
        row.Formatter = f[5];
        row.RecordKey = ParseInteger(f[6], where, "record key");
        row.MaxLength = ParseInteger(f[7], where, "maximum length");
        if (row.Name.empty()) Fail(where, "the row has no name");
        table.Rows.push_back(row);
    }
    return table;
}

// A C++ string literal of UTF-8 text: non-ASCII bytes and the characters that need it escaped in octal.
std::string Literal(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        // "?" is escaped so that no trigraph can form in the generated literal.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // An octal escape ends after three digits, so a digit that follows in the text can't
            // be absorbed, as it could after a hex escape. The bytes C3 A9 become \303\251.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The C++ expression of a row's formatter, or "nullptr".
std::string FormatterExpression(const Row& row, const Table& table, const std::vector<Table>& tables)
{
    const std::string where = table.File + ":" + std::to_string(row.Line);
    if (row.Formatter.empty()) return "nullptr";
    if (std::find(KnownFormatters.begin(), KnownFormatters.end(), row.Formatter) != KnownFormatters.end())
        return "&" + row.Formatter;
    // The empty formatter has already returned, so back() has a character to read.
    if (row.Formatter.rfind(SubTablePrefix, 0) == 0 && row.Formatter.back() == ')') {
        // Cuts out the name between the parentheses: "ExpandSubTable(Abc)" has 19 characters and
        // the prefix 15, which leaves 19 - 15 - 1 = 3 for "Abc".
        const std::string sub = row.Formatter.substr(SubTablePrefix.size(),
                                                     row.Formatter.size() - SubTablePrefix.size() - 1);
        // Searches all the tables, so a row may name one that comes later on the command line, or
        // its own.
        const bool known = std::any_of(tables.begin(), tables.end(), [&](const Table& t) { return t.Name == sub; });
        if (!known) Fail(where, "ExpandSubTable names the unknown table \"" + sub + "\"");
        return "&ExpandSubTableOf<&" + sub + ">";
    }
    Fail(where, "unknown formatter \"" + row.Formatter + "\"");
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings out errors of buffered writes; a failed open is caught here
    // as well.
    if (!out.flush()) Fail(path, "cannot be written");
}

std::string Header(const std::vector<Table>& tables)
{
    std::ostringstream h;
    h << "// Generated by brs_tagtablegen from metadata/tables/*.txt; edit those files, not this one.\n"
         "// The constant tables of the tag dictionary.\n"
         "#pragma once\n\n#include \"metadata/TagDictionary.h\"\n\nnamespace brs {\n\n";
    for (const Table& t : tables) h << "extern const TTagTable " << t.Name << ";  // " << t.Rows.size() << " rows\n";
    h << "\n// Every table, in the order of the data files.\n"
         "inline constexpr int TagTableCount = " << tables.size() << ";\n"
         "extern const TTagTable* const AllTagTables[TagTableCount];\n\n}  // namespace brs\n";
    return h.str();
}

std::string Source(const std::vector<Table>& tables)
{
    std::ostringstream s;
    // Including the generated header matters twice: its extern declarations let rows point to
    // tables defined further down, and they give the const tables external linkage.
    s << "// Generated by brs_tagtablegen from metadata/tables/*.txt; edit those files, not this one.\n"
         "#include \"TagTables.h\"\n\nnamespace brs {\n\nnamespace {\n\n";
    for (const Table& t : tables) {
        s << "// " << std::filesystem::path(t.File).filename().string() << "\nconst TTagRow " << t.Name << "Rows[] = {\n";
        // The output order differs from the data file's: the record key comes first, and the
        // maximum length precedes the formatter.
        for (const Row& r : t.Rows)
            s << "    {" << r.RecordKey << ", " << r.Number << ", " << Literal(r.Name) << ", " << Literal(r.Description)
              << ", " << Literal(r.ValueList) << ", " << Literal(r.FormatString) << ", " << r.MaxLength << ", "
              << FormatterExpression(r, t, tables) << "},\n";
        s << "};\n\n";
    }
    s << "}  // namespace\n\n";
    for (const Table& t : tables)
        s << "const TTagTable " << t.Name << " = {\"" << t.Name << "\", " << t.Name << "Rows, " << t.Rows.size()
          << "};\n";
    s << "\nconst TTagTable* const AllTagTables[TagTableCount] = {\n";
    for (const Table& t : tables) s << "    &" << t.Name << ",\n";
    s << "};\n\n}  // namespace brs\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) Fail("brs_tagtablegen", "usage: brs_tagtablegen <TagTables.h> <TagTables.cpp> <table file>...");
    std::vector<Table> tables;
    for (int i = 3; i < argc; ++i) {
        tables.push_back(ReadTable(argv[i]));
        // An empty table would generate an array without elements, which standard C++ doesn't
        // allow.
        if (tables.back().Rows.empty()) Fail(argv[i], "the table has no rows");
    }
    // Both texts are complete before either file is opened, so an unknown formatter found in
    // Source leaves the previous outputs untouched.
    const std::string header = Header(tables);
    const std::string source = Source(tables);
    WriteFile(argv[1], header);
    WriteFile(argv[2], source);
    return 0;
}
