// The collection viewer's "Script Selected Images" with the runner the program installs: the user's text runs
// in the program's scripter over the copies the command hands over, and what the script says, or the error
// it ends with, reaches the user as the command's messages.
#include "CollectionViewerSupport.h"

#include "scripting/ScriptRunWatch.h"
#include "scripting/SourceScriptRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace brs::test {
namespace {

class CollectionScriptRunTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"));
        SetCollectionScriptRunner([](const QStringList& Source, TScriptSyntax Syntax, TCustomScriptObjects* Objects) {
            script::SourceScriptRunner(Syntax == TScriptSyntax::Basic ? script::slBasic : script::slPascal)(Source, Objects);
        });
        // The editor hands on the stored text, or the text the test gives.
        SetCollectionScriptEditor([this](const QString&, QStringList& Lines, TScriptSyntax&) {
            if (!Source.isEmpty()) Lines = Source;
            return true;
        });
        // Three pictures, all marked; the second one's medium is absent.
        Gallery = MakeGallery(3, 0);
        TImageItems* images = Gallery->Items();
        TImageItem* offline = images->Items(1);
        ImageItemHooks().MediumLoaded = [offline](TImageItem& Image) { return &Image != offline; };
        Show(Gallery);
        Mark({images->Items(0), offline, images->Items(2)});
    }
    void TearDown() override
    {
        Viewer.reset();
        SetCollectionScriptEditor({});
        SetCollectionScriptRunner({});
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"));
        CollectionViewerTest::TearDown();
    }
    QString Name(int Index) const { return QFileInfo(Gallery->Items()->Items(Index)->FileName).fileName(); }

    TImageCollection* Gallery = nullptr;
    QStringList Source;  // empty: the stored (or default) text
};

TEST_F(CollectionScriptRunTest, TheScriptSeesTheOnlineMarkedCopiesAsSelected)
{
    Source = QStringList{
        "var i: Integer;",
        "begin",
        "  Say(IntToStr(Selected.Count));",
        "  for i := 0 to Selected.Count - 1 do Say(ExtractFileName(Selected.Items[i].FileName));",
        "  Selected.Items[0].FileName := 'changed.jpg';",
        "end.",
    };
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(Messages(), (QStringList{"2", Name(0), Name(2), "Script finished."}));
    // The script changed a copy, not the collection's record.
    EXPECT_EQ(Name(0), QStringLiteral("g01.jpg"));
}

TEST_F(CollectionScriptRunTest, TheScriptCallsTheDataModelsMembersOnTheSelection)
{
    Source = QStringList{
        "begin",
        "  Say(Selected.GetNames);",
        "  Say(BoolToStr(Selected.Items[0].IsJpeg, True));",
        "  Say(Selected.Items[0].ImageDimensions);",
        "end.",
    };
    // The thumbnail readers fill in the dimensions of the records: the copies the script gets are made once
    // they are done, so that the script and the check below see the same record.
    Viewer->ReaderPool()->WaitUntilIdle();
    Viewer->actScriptSelectedExecute();
    TImageItems* images = Gallery->Items();
    EXPECT_EQ(Messages(), (QStringList{images->Items(0)->GetImageName() + QLatin1Char(',') + images->Items(2)->GetImageName(),
                                       "True", images->Items(0)->ImageDimensions(), "Script finished."}));
}

TEST_F(CollectionScriptRunTest, TheDefaultScriptSaysTheFileNameOfEachSelectedImage)
{
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(Messages(), (QStringList{Gallery->Items()->Items(0)->FileName, Gallery->Items()->Items(2)->FileName,
                                       "Script finished."}));
}

TEST_F(CollectionScriptRunTest, AnErrorOfTheScriptIsTheOnlyMessageAndSaysWhereItIs)
{
    const struct {
        QStringList Source;
        const char* Expected;  // a part of the one message
    } cases[] = {
        {{"begin", "  Sya('hello');", "end."}, "'Sya'"},                    // compile error
        {{"begin", "  Say(Selected.Items[5].FileName);", "end."}, "out of bounds"},  // run-time error
        {{"begin", "  raise Exception.Create('stopped by the script');", "end."}, "stopped by the script"},
        {{"begin", "  Selected.Free;", "end."}, "freed"},  // the handed list is not the script's to free
    };
    for (const auto& c : cases) {
        Dialogs->Requests.clear();
        Source = c.Source;
        Viewer->actScriptSelectedExecute();
        const QStringList messages = Messages();
        ASSERT_EQ(messages.size(), 1) << c.Source.join('\n').toStdString() << ": " << messages.join('|').toStdString();
        EXPECT_NE(messages[0], QStringLiteral("Script finished."));
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.Expected))) << messages[0].toStdString();
        // An error box that says where: every error is in the text's second line.
        EXPECT_EQ(Dialogs->Requests[0].DlgType, mtError) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].startsWith(QLatin1String("Line 2, column "))) << messages[0].toStdString();
    }
    // The collection is as it was.
    EXPECT_EQ(Gallery->Items()->Count(), 3);
}

}  // namespace
}  // namespace brs::test

namespace brs::test {
namespace {

// An endless loop from "Script Selected Images": the "Script running..." window shows, its Stop ends the run
// with the script's error, and the viewer answers afterwards.
TEST_F(CollectionScriptRunTest, StopEndsAnEndlessScriptAndTheViewerAnswers)
{
    const int kept = std::exchange(script::TScriptRunWatch::ShowAfterMs, 100);
    int seen = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(script::TScriptRunWatch::WindowName) && w->isVisible()) {
                ++seen;
                QTest::keyClick(w, Qt::Key_Escape);   // Esc stops as the button does
            }
    });
    presser.start(20);
    Source = QStringList{"while True do ;"};
    Viewer->actScriptSelectedExecute();
    presser.stop();
    script::TScriptRunWatch::ShowAfterMs = kept;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(Messages(), QStringList{"Script stopped by the user."});
    // The viewer goes on: the next script runs over the same selection.
    Dialogs->Requests.clear();
    Source = QStringList{"Say(IntToStr(Selected.Count));"};
    Viewer->actScriptSelectedExecute();
    EXPECT_EQ(Messages(), (QStringList{"2", "Script finished."}));
}

}  // namespace
}  // namespace brs::test
