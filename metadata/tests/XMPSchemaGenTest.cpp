// The build-time generator of the built-in XMP schema: the schema file makes a table; an unknown kind,
// type, option or structure type, a field without a parent or a value without a param stops it with the
// file and line.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct SchemaGenRun {
    int ExitCode;
    QString Errors;
    QString Source;
};

SchemaGenRun GenerateSchema(const QByteArray& content, const QString& path = QString())
{
    QTemporaryDir dir;
    QString file = path;
    if (file.isEmpty()) {
        file = dir.filePath("Schema.txt");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QProcess p;
    p.start(QStringLiteral(BRS_XMPSCHEMAGEN), {dir.filePath("S.h"), dir.filePath("S.cpp"), file});
    EXPECT_TRUE(p.waitForFinished(30000));
    QFile source(dir.filePath("S.cpp"));
    const QString text = source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()), text};
}

TEST(XMPSchemaGenerator, MakesTheTableWithStructuresExpanded)
{
    const SchemaGenRun run = GenerateSchema(
        "struct|Dim|stDim|urn:dim#\n"
        "f|W|stDim:w|etDefault|dtFloat|ptVariable||0||\n"
        "v|one||1\n"
        "ns|Test|t|urn:t/\n"
        "p|Size|t:Size|etDefault|dtUnknown|ptSequence||7|struct=Dim|Sizes\n"
        "p|Lang|t:Lang|etMemo|dtString|ptAlternative|@unassigned|0|lang|\n"
        "q|Q|q:q|etDefault|dtString|ptVariable||0||\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Source.contains("{TXMPSchemaRowKind::Namespace, 0, \"Test\", \"t\", etDefault, dtString, ptGroup, "
                                    "TXMPDefaultKind::Text, \"urn:t/\", 0, 0, \"t\", \"\"},"));
    EXPECT_TRUE(run.Source.contains("{TXMPSchemaRowKind::Param, 0, \"Size\", \"t:Size\", etDefault, dtUnknown, ptSequence, "
                                    "TXMPDefaultKind::Text, \"urn:dim#\", 7, 0 | srfStructureElements, \"stDim\", \"Sizes\"},"))
        << run.Source.toStdString();
    EXPECT_TRUE(run.Source.contains("{TXMPSchemaRowKind::Param, 1, \"W\", \"stDim:w\", etDefault, dtFloat, ptVariable, "
                                    "TXMPDefaultKind::Derived, \"\", 0, 0, \"\", \"\"},"));
    EXPECT_TRUE(run.Source.contains("{TXMPSchemaRowKind::Value, 1, \"one\", \"\""));
    EXPECT_TRUE(run.Source.contains("TXMPDefaultKind::Unassigned, \"\", 0, 0 | srfLanguage"));
    EXPECT_TRUE(run.Source.contains("{TXMPSchemaRowKind::Qualifier, 0, \"Q\", \"q:q\""));
}

TEST(XMPSchemaGenerator, TheShippedSchemaMakesATable)
{
    const SchemaGenRun run = GenerateSchema({}, QStringLiteral(BRS_XMPSCHEMA_FILE));
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Source.count("TXMPSchemaRowKind::Namespace"), 13);
}

TEST(XMPSchemaGenerator, StopsOnBadData)
{
    const struct {
        const char* Rows;
        const char* Message;
    } cases[] = {
        {"p|A|t:a|etDefault|dtString|ptThing||0||\n", "unknown kind \"ptThing\""},
        {"p|A|t:a|etDefault|dtText|ptVariable||0||\n", "unknown data type \"dtText\""},
        {"p|A|t:a|etWheel|dtString|ptVariable||0||\n", "unknown edit type \"etWheel\""},
        {"p|A|t:a|etDefault|dtString|ptVariable||0|struct=None|\n", "unknown structure type \"None\""},
        {"p|A|t:a|etDefault|dtString|ptVariable||0|shiny|\n", "unknown option \"shiny\""},
        {"p|A|t:a|etDefault|dtString|ptVariable||0|lang|\n", "only alternatives"},
        {"p|A|t:a|etDefault|dtString|ptVariable||0|recursive|\n", "only arrays"},
        {"p|A|t:a|etDefault|dtString|ptVariable||x||\n", "tag \"x\""},
        {"p|A|t:a|etDefault|dtString|ptVariable||0|\n", "10 fields"},
        {"f2|A|t:a|etDefault|dtString|ptVariable||0||\n", "no parent"},
        {"row|A\n", "unknown row form \"row\""},
        {"p|A||etDefault|dtString|ptVariable||0||\n", "no name"},
    };
    for (const auto& c : cases) {
        const SchemaGenRun run = GenerateSchema(QByteArray("ns|Test|t|urn:t/\n") + c.Rows);
        EXPECT_EQ(run.ExitCode, 1) << c.Rows;
        EXPECT_TRUE(run.Errors.contains("Schema.txt:2: error:")) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(c.Message)) << c.Rows << run.Errors.toStdString();
        EXPECT_TRUE(run.Source.isEmpty()) << c.Rows;
    }
    // A value or a property before any namespace.
    EXPECT_EQ(GenerateSchema("v|a||1\n").ExitCode, 1);
    EXPECT_EQ(GenerateSchema("p|A|t:a|etDefault|dtString|ptVariable||0||\n").ExitCode, 1);
}

}  // namespace
