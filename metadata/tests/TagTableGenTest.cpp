// The build-time generator of the tag tables: good data makes tables; an unknown formatter, a sub-table
// that does not exist or a malformed row stops it with the file and line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the generator as a separate process on small data files and judges it by exit code, error
// output and the C++ source it leaves behind. Generate writes the files into a temporary folder,
// passes the header and source paths first and the data files after them, and copies the results
// into this struct before the folder is deleted.
struct GeneratorRun {
    int ExitCode;
    QString Errors;
    QString Source;
};

// Runs the generator over data files (name, content) in a scratch folder.
GeneratorRun Generate(const QList<QPair<QString, QByteArray>>& files)
{
    QTemporaryDir dir;
    QStringList args = {dir.filePath("T.h"), dir.filePath("T.cpp")};
    for (const auto& [name, content] : files) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of the pass, which closes the file and puts
        // its content on disk before the generator starts.
        f.write(content);
        args << f.fileName();
    }
    QProcess p;
    p.start(QStringLiteral(BRS_TAGTABLEGEN), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    QFile source(dir.filePath("T.cpp"));
    // A source file that was not written fails to open and leaves the text empty; the bad-data
    // test relies on that.
    const QString text = source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
    // The exit code has a meaning only after a normal exit. A crash becomes -1, which matches
    // neither the 0 nor the 1 that the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()), text};
}

TEST(TagTableGenerator, MakesConstantTablesOfGoodData)
{
    // Fields of a row are number, name, description, value list, pattern, formatter, record key
    // and maximum length. The generated row puts the record key first and the formatter last.
    const GeneratorRun run = Generate({
        {"MainTable.txt", "# comment\n1|One|First \"row\"|1:a,2:b|%d|FormatYesNo|0|0\n2|Two|||||0|0\n"},
        {"SubTable.txt", "0|Zero|Caption \xC2\xB0||||131072|64\n"},
        {"Parent.txt", "1|Settings||||ExpandSubTable(SubTable)|0|0\n"},
    });
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    // Quotes and non-ASCII bytes come out as three-digit octal escapes. These stop after three
    // digits, so a digit or letter that follows cannot be drawn into the escape, as could happen
    // with hexadecimal ones.
    EXPECT_TRUE(run.Source.contains("{0, 1, \"One\", \"First \\042row\\042\", \"1:a,2:b\", \"%d\", 0, &FormatYesNo},"));
    EXPECT_TRUE(run.Source.contains("{131072, 0, \"Zero\", \"Caption \\302\\260\", \"\", \"\", 64, nullptr},"));
    EXPECT_TRUE(run.Source.contains("&ExpandSubTableOf<&SubTable>"));
    // The row count is 2: the comment line of the data file does not count.
    EXPECT_TRUE(run.Source.contains("const TTagTable MainTable = {\"MainTable\", MainTableRows, 2};"));
}

TEST(TagTableGenerator, StopsOnBadData)
{
    const struct {
        const char* Row;
        const char* Message;
    } cases[] = {
        {"1|One||||FormatNoSuchThing|0|0\n", "unknown formatter \"FormatNoSuchThing\""},
        {"1|One||||ExpandSubTable(Missing)|0|0\n", "unknown table \"Missing\""},
        {"1|One|||||0\n", "8 fields"},
        {"1|One|a|b|c|d|0|0|extra\n", "8 fields"},
        {"x|One||||FormatYesNo|0|0\n", "number \"x\""},
        {"1|One|||||0|99999999999\n", "maximum length"},
        {"1||||||0|0\n", "no name"},
    };
    for (const auto& c : cases) {
        const GeneratorRun run = Generate({{"Bad.txt", QByteArray("# header\n") + c.Row}});
        EXPECT_EQ(run.ExitCode, 1) << c.Row;
        EXPECT_TRUE(run.Errors.contains("Bad.txt:2: error:")) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(c.Message)) << run.Errors.toStdString();
        EXPECT_TRUE(run.Source.isEmpty()) << c.Row;  // nothing written
    }
}

}  // namespace
