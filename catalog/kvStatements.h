// The one table of the catalogue's statement texts, by name: the connection's settings and transactions, the
// schema of a new catalogue ("Schema." entries, in the order they run), the query datasets (named as the
// data module names them: "dsFilesName" ...) and the data module's writing statements. Every value reaches
// a text as a bound parameter; lists reach it as one bound JSON array (json_each) or through kvTempList.
//
// The one table of named statement texts: connection settings and transactions, the schema of a new catalogue, the
// query datasets by name, the writing statements.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include <QString>
#include <vector>

namespace brs {

struct TNamedStatement {
    const char* Name;
    const char* Text;
};

// Every entry, in table order.
const std::vector<TNamedStatement>& NamedStatements();
// The text of a name; null for a name the table does not hold.
const char* StatementText(const char* Name);
// Whether a text is one of the table's texts, exactly.
bool IsNamedStatementText(const QString& Text);
// The names of the "Schema." entries in table order: what makes a new catalogue, version row included.
std::vector<const char*> SchemaStatementNames();

}  // namespace brs
