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
    // Until the thumbnail checker has handed every record that needs reading to the readers, the readers have
    // read them all and what they found has reached the records (through the event loop). The readers are
    // waited for, not stopped: a stop leaves the requests still queued unread until something resumes the
    // pool, and once the checker is done nothing does.
    bool ReadersDone()
    {
        TReaderList* pool = Viewer->ReaderPool();
        return QTest::qWaitFor(
            [&] {
                // In this order: the checker resumes the readers before it stops walking, and a reader queues
                // the full pass and hands on its result before it lets go of the request in work.
                return !Viewer->Checker()->Walking() && pool->QueuedCount() == 0 && pool->AllIdle() &&
                       !pool->DeliveriesPending();
            },
            60000);
    }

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
    ASSERT_TRUE(ReadersDone());
    TImageItems* images = Gallery->Items();
    ASSERT_FALSE(images->Items(0)->ImageDimensions().isEmpty());
    Viewer->actScriptSelectedExecute();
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

namespace brs::test {
namespace {

// A script that renames the selected files: the collection lists the new names at once, and the next
// script gets them; the offline image keeps its record as it was.
TEST_F(CollectionScriptRunTest, FilesTheScriptRenamesKeepTheirRecordsUnderTheNewNames)
{
    TImageItems* images = Gallery->Items();
    TImageItem* first = images->Items(0);
    TImageItem* offline = images->Items(1);
    TImageItem* third = images->Items(2);
    const QString offlineName = offline->FileName;
    const struct {
        const char* How;
        QStringList Source;
        QStringList Names;   // of the first and the third record afterwards
    } cases[] = {
        {"through the routine of the file library, the copies left as they were",
         {"var i: Integer;", "begin", "  for i := 0 to Selected.Count - 1 do",
          "    RenameFile(Selected.Items[i].FileName, ExtractFilePath(Selected.Items[i].FileName) + 'day' + IntToStr(i) + '.jpg');",
          "end."},
         {"day0.jpg", "day1.jpg"}},
        {"through the record's own rename, the copy told the new name",
         {"var i: Integer; n: String;", "begin", "  for i := 0 to Selected.Count - 1 do begin",
          "    n := ExtractFilePath(Selected.Items[i].FileName) + 'trip' + IntToStr(i) + '.jpg';",
          "    if Selected.Items[i].RenameFile(n) then Selected.Items[i].FileName := n;", "  end;",
          "  raise Exception.Create('done renaming');", "end."},
         {"trip0.jpg", "trip1.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        Dialogs->Requests.clear();
        Source = c.Source;
        Viewer->actScriptSelectedExecute();
        EXPECT_EQ(images->Count(), 3);
        EXPECT_EQ(QFileInfo(first->FileName).fileName(), c.Names[0]);
        EXPECT_EQ(QFileInfo(third->FileName).fileName(), c.Names[1]);
        EXPECT_TRUE(QFileInfo::exists(first->FileName));
        EXPECT_EQ(QString(offline->FileName), offlineName);
        // The list shows the new names, and the next script is handed them.
        Dialogs->Requests.clear();
        Source = QStringList{"var i: Integer;", "begin",
                             "  for i := 0 to Selected.Count - 1 do Say(ExtractFileName(Selected.Items[i].FileName));", "end."};
        Viewer->actScriptSelectedExecute();
        EXPECT_EQ(Messages(), (QStringList{c.Names[0], c.Names[1], "Script finished."}));
    }
}

// Refresh finds the record of a file renamed outside the program under its new name and lets the record of
// a deleted file go.
TEST_F(CollectionScriptRunTest, RefreshFollowsARenamedFileAndDropsADeletedOne)
{
    TImageItems* images = Gallery->Items();
    // The thumbnail readers are done with the records before their files change, and what they found has reached
    // the records so that it cannot land over the facts read below. They read the second record while its medium
    // was absent, so it has no dimensions; its medium is made present only once they are idle with nothing left
    // to read, since the readers ask the hook on their own threads.
    ASSERT_TRUE(ReadersDone());
    for (int i : {0, 2}) ASSERT_FALSE(images->Items(i)->ImageDimensions().isEmpty()) << i;
    ImageItemHooks().MediumLoaded = {};
    // The pictures are alike; the renamed one is made a picture of its own, as photos are.
    WriteBytes(images->Items(0)->FileName, JpegBytes(60, 40));
    for (int i = 0; i < images->Count(); ++i) images->Items(i)->UpdateFileInfo(true);
    TImageItem* renamed = images->Items(0);
    TImageItem* kept = images->Items(2);
    const QString folder = QFileInfo(renamed->FileName).absolutePath();
    ASSERT_TRUE(QFile::rename(renamed->FileName, folder + QStringLiteral("/holiday.jpg")));
    ASSERT_TRUE(QFile::remove(images->Items(1)->FileName));
    Viewer->actRefreshExecute();
    // The list is shown sorted again: the records are looked for by themselves.
    ASSERT_EQ(images->Count(), 2);
    const QList<TImageItem*> left{images->Items(0), images->Items(1)};
    EXPECT_TRUE(left.contains(renamed));
    EXPECT_TRUE(left.contains(kept));
    EXPECT_EQ(QString(renamed->FileName), folder + QStringLiteral("/holiday.jpg"));
    EXPECT_TRUE(QFileInfo::exists(kept->FileName));
}

}  // namespace
}  // namespace brs::test
