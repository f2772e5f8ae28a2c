/*
 * Feeds arbitrary bytes to the catalogue as a path text and checks what must hold afterwards,
 * whatever the input. The seeds are starting texts, well formed and odd. The exercise applies one
 * text, reads the resulting labels back through the data module and reports each broken rule
 * together with the input. It then empties the tables it filled, so the inputs can follow one
 * another on the same catalogue.
 */
#include "CatalogPathTextSample.h"

#include "foundation/tests/SampleFault.h"

namespace brs::sample {

QList<QPair<QString, QByteArray>> PathTextSeeds()
{
    // One path of 64 elements: "Places" followed by 63 nested labels named "d".
    const QByteArray deep = "2:\"Places," + QByteArrayList(63, "d").join(',') + "\"";
    return {
        {"golden.txt", R"(3:"""Persons"",""Family"",""Anna""", """Places"",""Paris""")"},
        {"quoted.txt", R"(1:"""Others"",""Say """"hi"""", Bob""")"},
        {"automatic.txt", R"(0:"""Auto Catalog"",""Time Line"",""2004""", "Keywords,sun")"},
        {"deep.txt", deep},
        {"unknown.txt", "5:\"Nowhere,x\", \"Places\", \"Places,,y\""},
    };
}

namespace {

void Check(bool Condition, const char* What, QByteArrayView Data)
{
    if (!Condition) ReportFault(What, Data.toByteArray());
}

}  // namespace

void ExercisePathTextInput(TCatalog& Catalog, const QString& FileName, QByteArrayView Data)
{
    // Bytes that are not valid UTF-8 become replacement characters, so any input yields a text.
    const QString text = QString::fromUtf8(Data);
    try {
        Catalog.ReConstructFromPathString(FileName, text);
    } catch (const Exception&) {
        Check(false, "applying a path text raised", Data);
    }
    TKVDM& module = *Catalog.DataModule();
    QStringList categories;
    for (TCatalogItemProps* category : Catalog.Categories()) categories << category->GUID();
    TOwnedPtr<TCatalogItemProps> labels(NewObject<TCatalogItemProps>(QString()));
    module.EnumAllProps(labels.get(), false);
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < labels->Count(); ++i) rows << qMakePair(labels->Items(i)->GUID(), labels->Items(i)->PropName);
    for (const auto& [guid, name] : rows) {
        // The list ends with the outermost ancestor, which must be a registered category; its
        // length serves as the label's depth.
        const QStringList ancestors = module.AncestorGUIDs(guid);
        Check(!ancestors.isEmpty() && categories.contains(ancestors.last(), Qt::CaseInsensitive),
              "a label lies outside the registered categories", Data);
        Check(ancestors.size() <= MaxPathTextElements, "a label lies deeper than the element cap", Data);
        Check(name.size() <= MaxPathTextNameLength, "a label name is longer than the name cap", Data);
    }
    for (const char* statement :
         {"DELETE FROM kvCatalogItemDefinition", "DELETE FROM kvProp", "DELETE FROM kvCatalogItem"})
        module.DBExecuteSQL(QString::fromLatin1(statement));
}

}  // namespace brs::sample
