// Build-time generator of the built-in XMP schema. Reads the schema data file (its row forms are described
// at the top of metadata/tables/XMPSchema.txt), expands the structure types where properties and fields use
// them, and writes a header declaring the row table and a source defining it. An unknown row form, kind,
// data type, edit type, option or structure type, a field without a parent or a value without a param
// stops the build with the file and line.
//
// Usage: brs_xmpschemagen <XMPSchemaTable.h> <XMPSchemaTable.cpp> <XMPSchema.txt>
//
// The build-time generator that makes XMPSchemaTable.h/.cpp out of tables/XMPSchema.txt, structure types expanded;
// an unknown kind, type, option or structure type fails the build.
#include "GenSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace gen;

// Compiles the schema's text rows into one flat C++ table. ReadSchema parses and checks each row
// and files it under the structure type or namespace that was opened last; Expand then copies the
// namespace rows into a new list and puts a structure's fields in wherever a row uses that
// structure. The tree is held by row order and Depth alone, so every step must keep a parent ahead
// of its descendants. MarkStructureElements needs the expanded list, and both outputs are printed
// from that same list so that their row counts agree.
const std::vector<std::string> ParamTypes = {"ptConstant", "ptVariable", "ptStructure", "ptSequence", "ptBag",
                                             "ptAlternative"};
// The names go unchanged into the generated source as enumerators, so a name added here must also
// exist in the enumeration that the generated table is compiled against.
const std::vector<std::string> DataTypes = {"dtUnknown", "dtString", "dtInteger", "dtFloat",
                                            "dtDate",    "dtDateTime", "dtTime",  "dtBoolean"};
const std::vector<std::string> EditTypes = {
    "etDefault", "etEdit",   "etLabel",     "etMemo",     "etCommaText", "etURL",  "etURI",     "etComboBox",
    "etComboBoxText", "etSpin", "etFloatSpin", "etDate", "etTime", "etDateTime", "etPassword", "etRational",
    "etCheckBox"};
const std::vector<std::string> ArrayTypes = {"ptSequence", "ptBag", "ptAlternative"};
// Ends the expansion of a structure type that contains itself, directly or through others. Uses at
// nesting 0 to 7 are expanded; a use met inside the eighth structure fails.
constexpr int MaxStructureNesting = 8;

enum class Kind { Namespace, Param, Qualifier, Value };

// The member defaults matter: a value row sets only a few members, and what it leaves alone is
// still printed into the table, so each default has to be a valid enumerator name or text. Where
// keeps the file position for errors that are found only during expansion.
struct Row {
    Kind RowKind = Kind::Param;
    int Depth = 0;
    std::string Caption, Name, EditType = "etDefault", DataType = "dtString", ParamType = "ptVariable";
    std::string DefaultKind = "Derived", Default, Id, Description, Structure, Where;
    long Tag = 0;
    bool Language = false, Recursive = false, StructureElements = false;
};

struct Structure {
    std::string Prefix, Uri;
    std::vector<Row> Rows;  // fields (depth from 1), their values and qualifiers
};

bool Known(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void CheckName(const std::vector<std::string>& names, const std::string& name, const std::string& where,
               const char* what)
{
    if (!Known(names, name)) Fail(where, std::string("unknown ") + what + " \"" + name + "\"");
}

// "" derived; "@unassigned"; "[a,b]" elements; anything else text.
void ReadDefault(Row& row, const std::string& text)
{
    // The text "[a,b]" is stored without its brackets as "a,b" with the kind Elements, and "[]"
    // fails. A text with a bracket at one end only is kept as plain text.
    if (text.empty()) {
        row.DefaultKind = "Derived";
    } else if (text == "@unassigned") {
        row.DefaultKind = "Unassigned";
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        row.DefaultKind = "Elements";
        row.Default = text.substr(1, text.size() - 2);
        if (row.Default.empty()) Fail(row.Where, "an element list needs at least one element");
    } else {
        row.DefaultKind = "Text";
        row.Default = text;
    }
}

// p, f, f2, f3 ...: the depth of a param row; -1 for other row forms.
int ParamDepth(const std::string& form)
{
    if (form == "p") return 0;
    if (form == "f") return 1;
    // "f2" gives 2 and "f9" gives 9. "f0" and "f1" are refused, as depth 1 is written "f", and so
    // is "f10"; the caller then reports them as unknown row forms.
    if (form.size() == 2 && form[0] == 'f' && form[1] >= '2' && form[1] <= '9') return form[1] - '0';
    return -1;
}

Row ReadParamRow(const std::vector<std::string>& f, const std::string& where, Kind kind, int depth)
{
    // The count has to be checked before f[1] to f[9] are read, since a short row would be indexed
    // past its end. The form in f[0] has been evaluated by the caller, which passes its result as
    // kind and depth.
    if (f.size() != 10) Fail(where, "a param row has 10 fields separated by \"|\", this one " + std::to_string(f.size()));
    Row row;
    row.RowKind = kind;
    row.Depth = depth;
    row.Where = where;
    row.Caption = f[1];
    row.Name = f[2];
    row.EditType = f[3];
    row.DataType = f[4];
    row.ParamType = f[5];
    row.Description = f[9];
    if (row.Name.empty()) Fail(where, "the row has no name");
    CheckName(EditTypes, row.EditType, where, "edit type");
    CheckName(DataTypes, row.DataType, where, "data type");
    CheckName(ParamTypes, row.ParamType, where, "kind");
    ReadDefault(row, f[6]);
    row.Tag = ParseInteger(f[7], where, "tag");
    std::istringstream options(f[8]);
    std::string option;
    // An empty option field runs the loop no times, and empty pieces between commas are skipped,
    // so "lang,,recursive" sets the same two flags as "lang,recursive".
    while (std::getline(options, option, ',')) {
        if (option == "lang") {
            row.Language = true;
        } else if (option == "recursive") {
            if (!Known(ArrayTypes, row.ParamType)) Fail(where, "only arrays can be recursive");
            row.Recursive = true;
        } else if (option.rfind("struct=", 0) == 0 && option.size() > 7) {
            // Seven is the length of "struct=". Without a name after it the text drops to the
            // unknown option error. Whether the type exists is tested only in Expand.
            row.Structure = option.substr(7);
        } else if (!option.empty()) {
            Fail(where, "unknown option \"" + option + "\"");
        }
    }
    if (row.Language && row.ParamType != "ptAlternative") Fail(where, "only alternatives can have languages");
    return row;
}

struct Schema {
    std::map<std::string, Structure> Structures;
    std::vector<Row> Rows;
};

Schema ReadSchema(const std::string& path)
{
    Schema schema;
    std::vector<Row>* target = nullptr;  // the structure type or the schema being read
    int lastDepth = -1;                  // depth of the last param row in target, -1 for none
    bool inNamespace = false;
    ForEachRow(path, [&](const std::string& where, int, const std::vector<std::string>& f) {
        const std::string& form = f[0];
        if (form == "struct" || form == "ns") {
            if (f.size() != 4) Fail(where, "a \"" + form + "\" row has 4 fields, this one " + std::to_string(f.size()));
            if (f[1].empty() || f[2].empty()) Fail(where, "the row has no name or prefix");
            if (form == "struct") {
                if (inNamespace) Fail(where, "structure types come before the namespaces");
                if (schema.Structures.count(f[1])) Fail(where, "the structure type \"" + f[1] + "\" is defined twice");
                Structure& s = schema.Structures[f[1]];
                s.Prefix = f[2];
                s.Uri = f[3];
                // Points into a node of the map. std::map leaves its nodes in place when others
                // are inserted, so the pointer holds while further structure types are read; a
                // vector of structures would not give that.
                target = &s.Rows;
            } else {
                Row row;
                row.RowKind = Kind::Namespace;
                row.Where = where;
                row.Caption = f[1];
                row.Name = f[2];
                row.Id = f[2];
                row.DefaultKind = "Text";
                // The URI travels in the default text and the prefix in both name and Id, so that
                // a namespace fits the same columns as a param.
                row.Default = f[3];
                row.ParamType = "ptGroup";
                schema.Rows.push_back(row);
                target = &schema.Rows;
                inNamespace = true;
            }
            // A new block starts without params. Otherwise a qualifier, a value or a field could
            // attach itself to the last param of the block before.
            lastDepth = -1;
            return;
        }
        if (!target) Fail(where, "the row belongs to no structure type or namespace");
        if (const int depth = ParamDepth(form); depth >= 0) {
            const bool inStructure = target != &schema.Rows;
            if (depth == 0 && inStructure) Fail(where, "a structure type has fields (f rows), not properties");
            // A row may go at most one level below the last param. In a namespace lastDepth starts
            // at -1, so the first row must have depth 0. In a structure type max(-1, 0) + 1 allows
            // depth 1 at once, because the parent of such a field is the row that will use the
            // type. After an "f" row, "f2" passes and "f3" fails.
            if (depth > 0 && depth > (inStructure ? std::max(lastDepth, 0) : lastDepth) + 1)
                Fail(where, "the field has no parent row");
            target->push_back(ReadParamRow(f, where, Kind::Param, depth));
            lastDepth = depth;
        } else if (form == "q") {
            if (lastDepth < 0) Fail(where, "the qualifier has no param above it");
            // The qualifier takes the depth of the param above it and leaves lastDepth alone, so
            // that more qualifiers, values or fields can follow for the same param.
            target->push_back(ReadParamRow(f, where, Kind::Qualifier, lastDepth));
        } else if (form == "v") {
            if (f.size() != 4) Fail(where, "a value row has 4 fields, this one " + std::to_string(f.size()));
            if (lastDepth < 0) Fail(where, "the value has no param above it");
            Row row;
            row.RowKind = Kind::Value;
            row.Depth = lastDepth;
            row.Where = where;
            row.Caption = f[1];
            row.Name = f[2];
            ReadDefault(row, f[3]);
            target->push_back(row);
        } else {
            Fail(where, "unknown row form \"" + form + "\"");
        }
    });
    return schema;
}

// The rows with every "struct=" use replaced by the structure's prefix, URI and fields, nested as deep as
// the use.
void Expand(const Schema& schema, const std::vector<Row>& rows, int shift, int nesting, std::vector<Row>& out)
{
    // Each row is taken by value because its depth, Id and default change with the place of use,
    // while the schema's own rows must stay as read for the next use of the same type.
    for (Row row : rows) {
        row.Depth += shift;
        if (row.Structure.empty()) {
            out.push_back(row);
            continue;
        }
        const auto it = schema.Structures.find(row.Structure);
        if (it == schema.Structures.end()) Fail(row.Where, "unknown structure type \"" + row.Structure + "\"");
        if (nesting >= MaxStructureNesting) Fail(row.Where, "structure types nested too deeply");
        if (it->second.Rows.empty()) Fail(row.Where, "the structure type has no fields");
        row.Id = it->second.Prefix;
        // A default written in the row itself wins; only a derived one gives way to the
        // structure's URI.
        if (row.DefaultKind == "Derived") {
            row.DefaultKind = "Text";
            row.Default = it->second.Uri;
        }
        out.push_back(row);
        // The using row is already in the list, so it precedes its fields as their parent. Its
        // final depth is the shift: a field of depth 1 in a structure used at depth 2 ends up at
        // depth 3.
        Expand(schema, it->second.Rows, row.Depth, nesting + 1, out);
    }
}

// Arrays with fields below them hold structures; so do recursive arrays (of the parent's structures).
void MarkStructureElements(std::vector<Row>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].RowKind != Kind::Param || !Known(ArrayTypes, rows[i].ParamType)) continue;
        if (rows[i].Recursive) {
            rows[i].StructureElements = true;
            continue;
        }
        // Qualifiers and values are passed over, and the first param or namespace decides. A bag
        // at depth 0 followed by a value and then a param at depth 1 holds structures; if the next
        // param is at depth 0, the bag holds simple elements.
        for (size_t j = i + 1; j < rows.size() && rows[j].Depth >= rows[i].Depth; ++j) {
            if (rows[j].RowKind != Kind::Param && rows[j].RowKind != Kind::Namespace) continue;
            rows[i].StructureElements = rows[j].RowKind == Kind::Param && rows[j].Depth == rows[i].Depth + 1;
            break;
        }
    }
}

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Namespace: return "Namespace";
    case Kind::Param: return "Param";
    case Kind::Qualifier: return "Qualifier";
    case Kind::Value: return "Value";
    }
    return "";
}

std::string Header(size_t count)
{
    std::ostringstream h;
    h << "// Generated by brs_xmpschemagen from metadata/tables/XMPSchema.txt; edit that file, not this one.\n"
         "#pragma once\n\n#include \"metadata/XMPSchemaRows.h\"\n\nnamespace brs::macros {\n\n"
         "inline constexpr int XMPSchemaRowCount = " << count << ";\n"
         "extern const TXMPSchemaRow XMPSchemaRows[XMPSchemaRowCount];\n\n}  // namespace brs::macros\n";
    return h.str();
}

std::string Source(const std::vector<Row>& rows)
{
    std::ostringstream s;
    s << "// Generated by brs_xmpschemagen from metadata/tables/XMPSchema.txt; edit that file, not this one.\n"
         "#include \"XMPSchemaTable.h\"\n\nnamespace brs::macros {\n\n"
         "const TXMPSchemaRow XMPSchemaRows[XMPSchemaRowCount] = {\n";
    for (const Row& r : rows) {
        // Starting from "0" keeps the column a valid expression with any mix of flags, such as "0
        // | srfLanguage | srfRecursive".
        std::string flags = "0";
        if (r.Language) flags += " | srfLanguage";
        if (r.Recursive) flags += " | srfRecursive";
        if (r.StructureElements) flags += " | srfStructureElements";
        // The initialisers are positional, so this order of columns must match the member order of
        // TXMPSchemaRow.
        s << "    {TXMPSchemaRowKind::" << KindName(r.RowKind) << ", " << r.Depth << ", " << Literal(r.Caption) << ", "
          << Literal(r.Name) << ", " << r.EditType << ", " << r.DataType << ", " << r.ParamType
          << ", TXMPDefaultKind::" << r.DefaultKind << ", " << Literal(r.Default) << ", " << r.Tag << ", " << flags
          << ", " << Literal(r.Id) << ", " << Literal(r.Description) << "},\n";
    }
    s << "};\n\n}  // namespace brs::macros\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) Fail("brs_xmpschemagen", "usage: brs_xmpschemagen <XMPSchemaTable.h> <XMPSchemaTable.cpp> <XMPSchema.txt>");
    const Schema schema = ReadSchema(argv[3]);
    std::vector<Row> rows;
    Expand(schema, schema.Rows, 0, 0, rows);
    if (rows.empty() || rows.front().RowKind != Kind::Namespace) Fail(argv[3], "the schema has no namespace");
    // This has to follow Expand: before it, an array whose fields come from a structure type has
    // no field rows below it and would stay unmarked.
    MarkStructureElements(rows);
    // Nothing is written until the whole schema has been read and expanded, so a bad row leaves
    // the output of an earlier run untouched.
    WriteFile(argv[1], Header(rows.size()));
    WriteFile(argv[2], Source(rows));
    return 0;
}
