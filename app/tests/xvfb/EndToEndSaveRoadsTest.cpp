// The viewer window's saves as a user reaches them, over the batch's own collection: "No" to the close question
// gives the record back to its file, and Save Changes over a file changed on disk since it was opened, or over
// one whose pages the save would not keep, asks first.
#include "EndToEndDriver.h"

#include "effects/uEffectProcessor_batch.h"
#include "foundation/objects/OM.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/window/formImageViewerFull.h"

#include <QAbstractItemView>
#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace brs::test::e2e {
namespace {

// A peer tool's output; the test fails when it is missing or fails.
QString PeerText(const QString& Tool, const QStringList& Arguments)
{
    const QString path = QStandardPaths::findExecutable(Tool);
    EXPECT_FALSE(path.isEmpty()) << Tool.toStdString() << " is not installed";
    QProcess process;
    process.start(path, Arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << Tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A peer tool run to its end; the test fails when it is missing or fails.
void Peer(const QString& Tool, const QStringList& Arguments) { PeerText(Tool, Arguments); }

QByteArray Sha256(const QString& File)
{
    QFile in(File);
    return in.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

class EndToEndSaveRoads : public TProgramSuite {
protected:
    void SetUp() override
    {
        TProgramSuite::SetUp();
        ASSERT_TRUE(Folder.isValid());
    }
    void TearDown() override
    {
        Viewer()->CurrentCollection = nullptr;
        Frame()->Batch()->Collection()->Items()->Clear();
        Viewer()->Refresh();
    }
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    // A landscape camera picture made by ImageMagick and tagged by exiftool.
    QString CameraPicture(const QString& Name)
    {
        const QString file = Folder.filePath(Name);
        Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x200"),
                                         QStringLiteral("gradient:red-blue"), file});
        Peer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                          QStringLiteral("-Make=Velkin"), file});
        return file;
    }
    // The files as the records of the batch's own collection, shown by the collection viewer.
    std::vector<TImageItem*> ShowInBatch(const QStringList& Files)
    {
        std::vector<TImageItem*> records;
        TImageCollection* batch = Frame()->Batch()->Collection();
        for (const QString& file : Files) {
            TImageItem* record = batch->Items()->Add();
            record->FileName = file;
            record->SetGUID(TOMService::NewGUID());
            records.push_back(record);
        }
        Viewer()->CurrentCollection = batch;
        Viewer()->Refresh();
        return records;
    }
    // The viewer window opened on the first tile by a double click; InWindow acts on it once it shows its picture
    // and leaves it closed. Returns when the window has gone.
    static void OpenFirstTile(const std::function<void(TfrmImageViewerFull*)>& InWindow)
    {
        OpenTileInViewerWindow(Viewer(), 1, 0, InWindow);
    }
    // The shown picture turned by the viewer's Rotate Image Right.
    static void RotateRight(TfrmImageViewerFull* Window)
    {
        QAction* rotate = Window->fraImageViewer1->Action(QStringLiteral("actRotateRight"));
        ASSERT_NE(rotate, nullptr);
        rotate->trigger();
        ASSERT_TRUE(Window->IsModified());
    }

    QTemporaryDir Folder;
};

// Escape, then No to the question: the batch's record holds no picture, and the next opening shows the file.
TEST_F(EndToEndSaveRoads, NoToTheCloseQuestionGivesTheBatchsRecordBackToItsFile)
{
    const QString file = CameraPicture(QStringLiteral("turn.jpg"));
    const QByteArray before = Sha256(file);
    TImageItem* record = ShowInBatch({file}).front();
    OpenFirstTile([](TfrmImageViewerFull* Window) {
        RotateRight(Window);
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Changes to the image have not been saved yet"), mbNo);
        QTest::keyClick(Window, Qt::Key_Escape);
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(WaitFor([Window] { return !Window->isVisible(); }, 5000));
    });
    EXPECT_TRUE(record->Graphic()->IsEmpty());
    EXPECT_EQ(Sha256(file), before);
    OpenFirstTile([](TfrmImageViewerFull* Window) {
        EXPECT_EQ(Window->fraImageViewer1->isbFull->Graphic()->Width(), 320);
        EXPECT_FALSE(Window->IsModified());
        QTest::keyClick(Window, Qt::Key_Escape);
    });
}

// Ctrl+S over a file changed on disk since it was opened: the question says so, and No leaves the file.
TEST_F(EndToEndSaveRoads, SaveChangesOverAFileChangedOnDiskAsksFirst)
{
    const QString file = CameraPicture(QStringLiteral("changed.jpg"));
    ShowInBatch({file});
    OpenFirstTile([&](TfrmImageViewerFull* Window) {
        RotateRight(Window);
        Peer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                          QStringLiteral("-Artist=Someone else"), file});
        const QByteArray changed = Sha256(file);
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to save the current changes to"), mbYes);
        answers.ExpectMessage(QStringLiteral("was changed on disk after it was opened"), mbNo);
        QTest::keyClick(Window->fraImageViewer1->isbFull, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
        EXPECT_EQ(Sha256(file), changed);
        EXPECT_TRUE(Window->IsModified());
    });
}

// Ctrl+S over a 3-page TIFF, whose save keeps the page shown only: the viewer asks before it writes. No leaves
// the file and the edit; Yes writes the turned page alone.
TEST_F(EndToEndSaveRoads, SaveChangesOverAFileThatWouldLosePagesAsksFirst)
{
    const QString file = Folder.filePath(QStringLiteral("pages.tif"));
    Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:red"),
                                     QStringLiteral("xc:green"), QStringLiteral("xc:blue"), QStringLiteral("-depth"),
                                     QStringLiteral("8"), file});
    const QByteArray before = Sha256(file);
    ShowInBatch({file});
    OpenFirstTile([&](TfrmImageViewerFull* Window) {
        RotateRight(Window);
        const struct {
            TMsgDlgBtn Answer;
            bool Written;
        } rows[] = {{mbNo, false}, {mbYes, true}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Written ? "Yes" : "No");
            // The window is active again once the last question has gone.
            ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
            QTest::qWait(300);
            TModalAnswers answers;
            answers.ExpectMessage(QStringLiteral("Are you sure to save the current changes to"), mbYes);
            answers.ExpectMessage(QStringLiteral("pages.tif holds 3 pages, which saving the result over it would lose."),
                                  row.Answer);
            QTest::keyClick(Window->fraImageViewer1->isbFull, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
            EXPECT_EQ(Window->IsModified(), !row.Written);
            if (!row.Written) EXPECT_EQ(Sha256(file), before);
        }
        EXPECT_EQ(PeerText(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h;"), file}),
                  QStringLiteral("48x64;"));
    });
}

}  // namespace
}  // namespace brs::test::e2e
