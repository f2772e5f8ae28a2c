// The wiring table against the seams the tree declares: every setter of a seam ("T SetX(T)", answering what it
// replaces) and every hook table ("THooks& XHooks()", "TCalls& XCalls()") a header declares is named by a row,
// and a setter that takes a hook, factory, clock or service answers what it replaces.
#include "app/ProgramWiring.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace brs::app {
namespace {

struct TDeclared {
    QString Name;  // the setter or hook table, without its class
    QString Where; // header:line
};

// The headers of the tree below its top folder, test, fuzz and benchmark folders left out.
QStringList Headers()
{
    QStringList found;
    const QString top = QStringLiteral(BRS_SOURCE_DIR);
    for (QDirIterator it(top, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString relative = path.mid(top.size() + 1);
        if (relative.startsWith(QLatin1String("build")) || relative.contains(QLatin1String("/tests/")) ||
            relative.contains(QLatin1String("/fuzz/")) || relative.startsWith(QLatin1String("bench/")) ||
            relative.startsWith(QLatin1String("testing/")))
            continue;
        found << path;
    }
    return found;
}

// A seam's setter: at namespace level (or a class's static member), one parameter, returning its type.
const QRegularExpression SeamSetter(QStringLiteral(R"(^(?:    static )?(\S.*?) (Set\w+)\((.+) \w+\);)"));
// A hook table: a function at namespace level answering a table of hooks or calls to fill.
const QRegularExpression HookTable(QStringLiteral(R"(^T\w*(?:Hooks|Calls)& (\w+)\(\);)"));
// A setter of something a caller installs that does not answer what it replaces.
const QRegularExpression VoidSeamSetter(QStringLiteral(
    R"(^(?:    static )?void (Set\w+)\((?:std::function|std::unique_ptr|std::shared_ptr|I[A-Z]\w*\*|T\w*(?:Hook|Factory|Runner|Run|Resolver|Clock|Probe|Provider|Editor|Editors|Asker|Beep|Player|Expander|Reader|Device|Devices|Opener|Launcher|Window|Command|Studio|Source|Service|Dialogs|Recorder|Setter)\b))"));

struct TScan {
    std::vector<TDeclared> Seams;        // setters and hook tables
    std::vector<TDeclared> VoidSetters;  // setters of seams that do not answer what they replace
};

TScan ScanHeaders()
{
    TScan scan;
    for (const QString& path : Headers()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        int number = 0;
        for (const QByteArray& bytes : file.readAll().split('\n')) {
            ++number;
            const QString line = QString::fromUtf8(bytes);
            const QString where = QStringLiteral("%1:%2").arg(path.section(QLatin1Char('/'), -2)).arg(number);
            if (const auto m = SeamSetter.match(line); m.hasMatch() && m.captured(1) == m.captured(3))
                scan.Seams.push_back({m.captured(2), where});
            else if (const auto h = HookTable.match(line); h.hasMatch())
                scan.Seams.push_back({h.captured(1), where});
            else if (const auto v = VoidSeamSetter.match(line); v.hasMatch())
                scan.VoidSetters.push_back({v.captured(1), where});
        }
    }
    return scan;
}

// The names the rows stand for, class prefixes dropped ("TMacroParser::SetClock" is "SetClock").
QSet<QString> NamedInRows(std::span<const TSeamRow> Rows)
{
    QSet<QString> named;
    for (const TSeamRow& row : Rows)
        for (const QString& name : QString::fromUtf8(row.Setters).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            named.insert(name.section(QStringLiteral("::"), -1));
    return named;
}

// The declared seams no row names, as "name (header:line)".
QStringList NamedInNoRow(const std::vector<TDeclared>& Declared, std::span<const TSeamRow> Rows)
{
    const QSet<QString> named = NamedInRows(Rows);
    QStringList missing;
    for (const TDeclared& seam : Declared)
        if (!named.contains(seam.Name)) missing << QStringLiteral("%1 (%2)").arg(seam.Name, seam.Where);
    return missing;
}

TEST(WiringTable, EverySeamAHeaderDeclaresIsNamedByARow)
{
    const TScan scan = ScanHeaders();
    // The scan finds the seams at all: the clipboard's, the catalogue's effect calls, a class's static one.
    QSet<QString> found;
    for (const TDeclared& seam : scan.Seams) found.insert(seam.Name);
    for (const char* known : {"SetClipboard", "EffectCatalogCalls", "ThumbHooks", "SetClock", "SetDialogRunner",
                              "SetScreenSource", "SetPrintService", "SetExecWaitRunner", "SetCanvasResolver"})
        EXPECT_TRUE(found.contains(QString::fromLatin1(known))) << known;
    EXPECT_EQ(NamedInNoRow(scan.Seams, SeamTable()).join(QLatin1Char('\n')).toStdString(), "");
    QStringList voids;
    for (const TDeclared& setter : scan.VoidSetters) voids << QStringLiteral("%1 (%2)").arg(setter.Name, setter.Where);
    EXPECT_EQ(voids.join(QLatin1Char('\n')).toStdString(), "") << "a seam's setter answers what it replaces";
}

// A row taken out of the table leaves its seams named by none: the check names each of them.
TEST(WiringTable, TheCheckNamesTheSeamsOfARowTakenOut)
{
    const TScan scan = ScanHeaders();
    const std::span<const TSeamRow> table = SeamTable();
    for (const char* seam : {"clipboard", "screen source of the colour picker", "macro clock",
                             "effect operations of the data model"}) {
        SCOPED_TRACE(seam);
        std::vector<TSeamRow> without;
        const TSeamRow* removed = nullptr;
        for (const TSeamRow& row : table) {
            if (QLatin1String(row.Seam) == QLatin1String(seam))
                removed = &row;
            else
                without.push_back(row);
        }
        ASSERT_NE(removed, nullptr);
        QStringList want;
        for (const QString& name : QString::fromUtf8(removed->Setters).split(QLatin1Char(' ')))
            want << name.section(QStringLiteral("::"), -1);
        QStringList got;
        for (const QString& line : NamedInNoRow(scan.Seams, without)) got << line.section(QLatin1Char(' '), 0, 0);
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
    }
}

// Each row names what it stands for once, and no name twice.
TEST(WiringTable, RowsNameTheirSeamsOnce)
{
    QSet<QString> seen, seams;
    for (const TSeamRow& row : SeamTable()) {
        SCOPED_TRACE(row.Seam);
        EXPECT_FALSE(seams.contains(QString::fromUtf8(row.Seam)));
        seams.insert(QString::fromUtf8(row.Seam));
        ASSERT_NE(row.Setters, nullptr);
        const QStringList names = QString::fromUtf8(row.Setters).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_FALSE(names.isEmpty());
        for (const QString& name : names) {
            EXPECT_FALSE(seen.contains(name)) << name.toStdString();
            seen.insert(name);
        }
        // A required row can tell whether its seam holds something.
        if (row.Required) EXPECT_NE(row.Filled, nullptr);
    }
}

}  // namespace
}  // namespace brs::app
