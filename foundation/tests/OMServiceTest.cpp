// The object service's copies and moves, the Trashbin, the object model's other globals, the settings model,
// and a program that fills the globals and exits (its shut-down must run clean, also under the sanitizers).
#include "foundation/settings/OMSettings.h"
#include "OMTestClasses.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

Owned<TTestItems> Filled(int n)
{
    auto c = Make<TTestItems>();
    for (int i = 0; i < n; ++i) c->New()->FTitle = QString::number(i + 1);
    return c;
}

QString Titles(const TTestItems& c)
{
    QStringList t;
    for (int i = 0; i < c.Count(); ++i) t << c.At(i)->FTitle;
    return t.join(',');
}

TEST(ObjectService, MoveObjectsMovesTheSameItemsOrDiscardsThem)
{
    auto source = Filled(3);
    std::vector<TTestItem*> items{source->At(0), source->At(1), source->At(2)};
    auto dest = Make<TTestItems>();
    OMService().MoveObjects(source.get(), dest.get());
    EXPECT_EQ(source->Count(), 0);
    ASSERT_EQ(dest->Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dest->At(i), items[i]);

    const int trash = Trashbin()->Count();
    std::vector<TOMObjectRef> refs(items.begin(), items.end());
    OMService().MoveObjects(dest.get(), Trashbin());
    EXPECT_EQ(dest->Count(), 0);
    EXPECT_EQ(Trashbin()->Count(), trash);
    for (const TOMObjectRef& r : refs) EXPECT_EQ(r.Get(), nullptr) << "freed";
}

TEST(ObjectService, CopyObjectsFromAnItemOn)
{
    auto source = Filled(5);
    auto dest = Make<TTestItems>();
    OMService().CopyObjects(source.get(), dest.get(), source->At(2));
    EXPECT_EQ(Titles(*dest), "3,4,5");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dest->At(i)->GUID(), source->At(i + 2)->GUID());
        EXPECT_NE(dest->At(i), source->At(i + 2));
    }
    EXPECT_EQ(source->Count(), 5);
}

TEST(ObjectService, CopyMissingAddsOnlyWhatTheDestinationLacks)
{
    auto source = Filled(4);
    auto dest = Make<TTestItems>();
    source->At(1)->CopyTo(dest.get(), true);
    source->At(3)->CopyTo(dest.get(), true);
    OMService().CopyMissing(source.get(), dest.get());
    EXPECT_EQ(Titles(*dest), "2,4,1,3");
}

TEST(ObjectService, TrashbinFreesWhatMovesThereAndKeepsCopies)
{
    ASSERT_NE(Trashbin(), nullptr);
    EXPECT_EQ(Trashbin()->Name(), "Trashbin");
    auto c = Filled(2);
    const int trash = Trashbin()->Count();
    TOMObjectRef moved = c->At(0);
    c->At(0)->MoveTo(Trashbin());
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_EQ(Trashbin()->Count(), trash);

    TTestItem* kept = c->At(0);
    TOMObject* copy = kept->CopyTo(Trashbin(), true);
    EXPECT_EQ(c->Count(), 1);
    ASSERT_EQ(Trashbin()->Count(), trash + 1);
    EXPECT_EQ(Trashbin()->GetItem(trash), copy);
    EXPECT_EQ(copy->GUID(), kept->GUID());
}

TEST(ObjectService, GlobalsExistTogether)
{
    const std::pair<TOMClass*, const char*> debug[] = {
        {Triggers(), "Triggers"}, {DebugStack(), "Debug stack"}, {DebugInfo(), "Debug Info"}};
    for (const auto& [c, name] : debug) {
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->Name(), name);
        EXPECT_EQ(c->Count(), 0);
    }
    EXPECT_NE(GlobalProps(), nullptr);
    EXPECT_NE(TXOMNotifyThread::Existing(), nullptr);
    OMService().TraceError("unit", "class", "method", "comment");  // a trace point does nothing
}

TEST(SettingsModel, StartsInTheCurrentFolder)
{
    auto s = Make<TOMSettings>(nullptr, QStringLiteral("script settings"));
    EXPECT_EQ(s->Description, "script settings");
    EXPECT_EQ(s->OMDataType, dtSystem);
    EXPECT_EQ(s->Stage, sDevelop);
    EXPECT_EQ(s->Path, QDir::currentPath() + "/");
    s->Stage = sDeploy;
    auto copy = Make<TOMSettings>();
    copy->FromString(s->AsString());
    EXPECT_EQ(copy->Stage, sDeploy);
}

// The program fills collections, relations, the Trashbin and the notification queue, then returns from main;
// the globals go at exit in their order. Any fault there (or a sanitizer's report) shows on stderr or in the
// exit code.
TEST(ShutDown, AProgramThatFillsTheObjectModelExitsClean)
{
    QProcess program;
    program.start(QStringLiteral(BRS_OM_EXIT_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), "filled\n");
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

}  // namespace
}  // namespace brs::test
