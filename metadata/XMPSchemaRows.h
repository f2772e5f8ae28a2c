// The row form of the built-in XMP schema's table (made at build time from tables/XMPSchema.txt by
// brs_xmpschemagen): namespaces, their properties with fields at deeper levels, qualifiers and value-list
// rows, in the order the schema tree is built.
#pragma once

#include "metadata/uMacroParser.h"

#include <cstdint>

namespace brs::macros {

enum class TXMPSchemaRowKind : uint8_t {
    Namespace,  // a group: Caption, Name the prefix, Default the namespace URI
    Param,      // a property (Depth 0) or a field of the last param one level up
    Qualifier,  // a qualifier of the last param row
    Value,      // a value-list row of the last param row: Caption, Name the command, Default the value
};

// How Default reads: the data type's default, its text read as the data type, no value, or array elements
// separated by ",".
enum class TXMPDefaultKind : uint8_t { Derived, Text, Unassigned, Elements };

enum : unsigned {
    srfLanguage = 1,           // a language alternative: gets the xml:lang qualifier
    srfRecursive = 2,          // ArrayRecursive
    srfStructureElements = 4,  // an array of structures
};

struct TXMPSchemaRow {
    TXMPSchemaRowKind Kind;
    int Depth;
    const char* Caption;
    const char* Name;
    TMacroParamEditType EditType;
    TMacroParamDataType DataType;
    TMacroParamType ParamType;
    TXMPDefaultKind DefaultKind;
    const char* Default;
    int Tag;
    unsigned Flags;
    const char* Id;  // a structure's own prefix; empty: the one of the row above
    const char* Description;
};

}  // namespace brs::macros
