// Small photos through the real window: a batch of picture-only steps (resize, sharpen, convert to JPEG) over
// a folder of photos under a megapixel, built and run with the mouse and keys. Such photos go to the step
// threads, several in work at once; what the user sees stays that of a run of one photo at a time: the
// results in the collection's order and dated in that order, each complete with its EXIF, the progress
// naming each photo in turn, and Cancel finishing the photos in work and writing nothing after the run's end.
#include "EndToEndDriver.h"
#include "PhotoFolder.h"

#include "editors/ReszForm.h"
#include "editors/dialogEffect.h"
#include "editors/dialogSaveSettings.h"
#include "editors/ufResize.h"
#include "model/uWallSched_EffectObjects.h"

#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>
#include <map>

namespace brs::test::e2e {

namespace {

constexpr int Photos = 30;
constexpr int PhotoWidth = 800, PhotoHeight = 600;
constexpr int ResultWidth = 400, ResultHeight = 300;

// The names of the results, as the collection orders their photos (any case of the extension).
QStringList ResultNames(int Count)
{
    QStringList names;
    for (int i = 1; i <= Count; ++i) names << PhotoName(i).toLower();
    return names;
}

// A peer tool run to its end, its standard output given back; the test fails when it is missing or fails.
QByteArray RunTool(const QString& Tool, const QStringList& Arguments)
{
    const QString path = QStandardPaths::findExecutable(Tool);
    EXPECT_FALSE(path.isEmpty()) << Tool.toStdString() << " is not installed";
    if (path.isEmpty()) return {};
    QProcess process;
    process.start(path, Arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << Tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The files below Folder by name: each one's size and modification time.
struct TFileState {
    qint64 Size;
    QDateTime Modified;
    bool operator==(const TFileState&) const = default;
};
std::map<QString, TFileState> FilesBelow(const QString& Folder)
{
    std::map<QString, TFileState> files;
    for (QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo file(it.next());
        files[file.fileName()] = {file.size(), file.lastModified()};
    }
    return files;
}

QString FilePathBelow(const QString& Folder, const QString& Name)
{
    for (QDirIterator it(Folder, {Name}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) return it.next();
    return QString();
}

// The number of the photo a progress text ("P007.jpg (23%)") names; 0 for none.
int PhotoNamed(const QString& ProgressText)
{
    return ProgressText.startsWith(QLatin1Char('P')) ? ProgressText.mid(1, 3).toInt() : 0;
}

// Every file below Folder as JPEG ends it (with the EOI marker FF D9), and as exiftool reads it: a JPEG of the
// result's size carrying the photos' camera.
void ExpectCompleteResults(const QString& Folder)
{
    std::map<QString, QJsonObject> read;
    const QJsonArray rows =
        QJsonDocument::fromJson(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-r"),
                                                                     QStringLiteral("-FileType"), QStringLiteral("-ImageWidth"),
                                                                     QStringLiteral("-ImageHeight"), QStringLiteral("-Make"),
                                                                     Folder}))
            .array();
    for (const QJsonValue& row : rows)
        read[QFileInfo(row.toObject().value(QStringLiteral("SourceFile")).toString()).fileName()] = row.toObject();
    EXPECT_EQ(read.size(), FilesBelow(Folder).size());
    for (const auto& [name, state] : FilesBelow(Folder)) {
        QFile file(FilePathBelow(Folder, name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9")) << name.toStdString() << " is not a whole JPEG";
        const QJsonObject tags = read[name];
        EXPECT_EQ(tags[QStringLiteral("FileType")].toString(), QStringLiteral("JPEG")) << name.toStdString();
        EXPECT_EQ(tags[QStringLiteral("ImageWidth")].toInt(), ResultWidth) << name.toStdString();
        EXPECT_EQ(tags[QStringLiteral("ImageHeight")].toInt(), ResultHeight) << name.toStdString();
        EXPECT_EQ(tags[QStringLiteral("Make")].toString(), QStringLiteral("Velkin")) << name.toStdString();
    }
}

// The row of a list holding Text, chosen with the arrow keys from the top.
void ChooseWithArrowKeys(QComboBox* List, const QString& Text)
{
    ASSERT_GE(List->findText(Text, Qt::MatchContains), 0) << Text.toStdString();
    List->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(List, Qt::Key_Home);
    for (int i = 0; i < List->count() && !List->currentText().contains(Text); ++i) QTest::keyClick(List, Qt::Key_Down);
    ASSERT_TRUE(List->currentText().contains(Text)) << List->currentText().toStdString();
}

// Watches the progress dialog with a 10 ms timer (it turns whenever the run passes events): the texts it
// showed, in turn.
class TProgressProbe {
public:
    explicit TProgressProbe(TdlgProgress* Dialog) : FDialog(Dialog)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const QString text = FDialog->ProgressText();
            if (FDialog->isVisible() && PhotoNamed(text) > 0 && (Texts.isEmpty() || Texts.last() != text)) Texts << text;
        });
        FTimer.start(10);
    }
    QStringList Texts;

private:
    TdlgProgress* FDialog;
    QTimer FTimer;
};

class EndToEndSmallBatch : public TProgramSuite {
protected:
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static QWidget* ToolButton(QAction* Action) { return Frame()->ToolBar1->widgetForAction(Action); }

    // The photos added with Add Folder, then the design built from the available effects, each step's editor
    // answered: resize to 400 pixels (kept in proportion), sharpen, convert to JPEG keeping the EXIF; the
    // output folder typed in.
    void DesignTheBatch(const QString& Output)
    {
        const QString photos = Scratch.filePath(QStringLiteral("photos"));
        if (!QFileInfo::exists(photos))
            MakePhotoFolder(photos, {.Count = Photos, .Size = {PhotoWidth, PhotoHeight}, .Lines = true,
                                     .NewestFirst = true, .CameraExif = true});
        ASSERT_FALSE(HasFailure());
        AddFolderAndOpenIt(Frame(), photos);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Frame()->Batch()->Collection()->TotalImages(), Photos);

        const struct {
            const char* Caption;
            TModalAnswers::TMatch Match;
            TModalAnswers::TAnswer Answer;
        } steps[] = {
            {"Resize", [](QWidget* W) { return qobject_cast<editors::TResizeForm*>(W) != nullptr; },
             [](QWidget* W) {
                 auto* dialog = static_cast<editors::TResizeForm*>(W);
                 TypeInto(dialog->fraResize->dfWidth, QString::number(ResultWidth));
                 Click(dialog->OKBtn);
             }},
            {"Sharpen", [](QWidget* W) { return qobject_cast<editors::TdlgEffect*>(W) != nullptr; },
             [](QWidget* W) {
                 auto* dialog = static_cast<editors::TdlgEffect*>(W);
                 TypeInto(dialog->seValue, QStringLiteral("40"));
                 Click(dialog->pbApply);
             }},
            {"Convert File", [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
             [](QWidget* W) {
                 auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                 ChooseWithArrowKeys(dialog->cmbOutputFormat, QStringLiteral("JPG"));
                 if (!dialog->cbKeepExif->isChecked()) ClickBox(dialog->cbKeepExif);
                 Click(dialog->OKBtn);
             }},
        };
        for (const auto& step : steps) {
            TModalAnswers answers;
            answers.Expect(QLatin1String(step.Caption), step.Match, step.Answer);
            AddStepByDoubleClick(Frame(), QLatin1String(step.Caption));
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(answers.WaitAllAnswered()) << step.Caption << " not answered";
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }
        QList<TEffect> kinds;
        for (int e = 0; e < Frame()->Batch()->Effects()->Count(); ++e) kinds << Frame()->Batch()->Effects()->Items(e)->Effect();
        ASSERT_EQ(kinds, (QList<TEffect>{efResize, efSharpen, efConvertFile}));

        ASSERT_TRUE(QDir().mkpath(Output));
        TypeInto(Frame()->dfOutputFolder, Output);
        QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
        ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); }, 5000)) << "Run Batch stays disabled";
    }

    // A new batch for the next case, the output folder field emptied (a changed batch's question answered No).
    void TearDown() override
    {
        ClearOutputFolder(Frame());
        TModalAnswers next;
        if (Frame()->Batch()->Modified())
            next.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(ToolButton(Frame()->actNewBatch));
        EXPECT_TRUE(next.WaitAllAnswered(10000)) << next.Pending().join(", ").toStdString();
        EXPECT_TRUE(WaitFor([] { return Frame()->Batch()->Collection()->TotalImages() == 0; }, 5000));
    }

    QTemporaryDir Scratch;
};

}  // namespace

TEST_F(EndToEndSmallBatch, SmallPhotosInWorkAtOnceGiveTheirResultsInTheCollectionsOrder)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignTheBatch(output);
    ASSERT_FALSE(HasFatalFailure());

    TProgressProbe probe(Frame()->ProgressDialog());
    QString lastText;
    std::map<QString, TFileState> atEnd;
    QElapsedTimer run;
    qint64 runTook = -1;
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Run Batch's question"),
                       [](QWidget* W) {
                           return TModalAnswers::MessageText(W).contains(
                               QStringLiteral("Are you sure to run this batch for all %1 images?").arg(Photos));
                       },
                       [&](QWidget* W) {
                           run.start();
                           Click(MessageButton(W, mbYes));
                       });
        answers.Expect(QStringLiteral("the end without errors"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W) == QStringLiteral("Batch process finished ."); },
                       [&](QWidget* W) {
                           runTook = run.elapsed();
                           lastText = Frame()->ProgressDialog()->ProgressText();
                           atEnd = FilesBelow(output);
                           Click(MessageButton(W, mbOK));
                       });
        Click(ToolButton(Frame()->actApply));
        ASSERT_TRUE(answers.WaitAllAnswered(60000 * SlowBuildFactor))
            << answers.Pending().join(", ").toStdString() << "; unexpected: " << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    std::cout << "[ probe    ] the run took " << runTook << " ms; the progress seen naming " << probe.Texts.size()
              << " photos; " << Frame()->Batch()->SteppedAside() << " photos on step threads, at most "
              << Frame()->Batch()->MostStepsAside() << " at once" << std::endl;
    // The photos went to the step threads, several at once.
    EXPECT_EQ(Frame()->Batch()->SteppedAside(), Photos);
    EXPECT_GE(Frame()->Batch()->MostStepsAside(), 2);

    // The progress named the photos in the collection's order, up to the last one at 100 %.
    ASSERT_FALSE(probe.Texts.isEmpty()) << "the progress dialog never named a photo";
    for (int i = 1; i < probe.Texts.size(); ++i)
        EXPECT_LT(PhotoNamed(probe.Texts[i - 1]), PhotoNamed(probe.Texts[i])) << probe.Texts.join(" | ").toStdString();
    EXPECT_EQ(lastText, PhotoName(Photos) + QStringLiteral(" (100%)"));

    // Every photo's result, and nothing else, there when the run said it had ended; dated in the collection's
    // order; each a whole JPEG of 400 x 300 with the photo's EXIF.
    QStringList written;
    QList<QDateTime> dates;
    for (const auto& [name, state] : atEnd) {
        written << name.toLower();
        dates << state.Modified;
    }
    EXPECT_EQ(written.join(' ').toStdString(), ResultNames(Photos).join(' ').toStdString());
    for (int i = 1; i < dates.size(); ++i)
        EXPECT_LE(dates[i - 1], dates[i]) << written[i].toStdString() << " is dated before " << written[i - 1].toStdString();
    ExpectCompleteResults(output);
}

TEST_F(EndToEndSmallBatch, CancelFinishesThePhotosInWorkAndWritesNothingAfter)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignTheBatch(output);
    ASSERT_FALSE(HasFatalFailure());

    TdlgProgress* dialog = Frame()->ProgressDialog();
    QString inWorkAtCancel, lastText;
    std::map<QString, TFileState> atEnd;
    bool cancelClicked = false;
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all %1 images?").arg(Photos), mbYes);
        answers.Expect(QStringLiteral("Cancel's question"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("Are you sure you want to cancel?")); },
                       [&](QWidget* W) {
                           inWorkAtCancel = dialog->ProgressText();
                           Click(MessageButton(W, mbYes));
                       });
        answers.Expect(QStringLiteral("the end of the cancelled run"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W) == QStringLiteral("Batch process canceled."); },
                       [&](QWidget* W) {
                           lastText = dialog->ProgressText();
                           atEnd = FilesBelow(output);
                           Click(MessageButton(W, mbOK));
                       });
        // Cancel clicked on the progress dialog once it names the eighth photo or one after it (the timer turns
        // when the run passes events): the photos before it are in work or done.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (cancelClicked || !dialog->isVisible() || PhotoNamed(dialog->ProgressText()) < 8) return;
            cancelClicked = true;
            driver.stop();
            Click(dialog->pbCancel);
        });
        driver.start(10);
        Click(ToolButton(Frame()->actApply));
        ASSERT_TRUE(answers.WaitAllAnswered(60000 * SlowBuildFactor))
            << answers.Pending().join(", ").toStdString() << "; unexpected: " << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    std::cout << "[ probe    ] Cancel confirmed at " << inWorkAtCancel.toStdString() << ", the run ended at "
              << lastText.toStdString() << "; at most " << Frame()->Batch()->MostStepsAside()
              << " photos on step threads at once" << std::endl;
    ASSERT_TRUE(cancelClicked);
    EXPECT_GT(Frame()->Batch()->SteppedAside(), 0);
    EXPECT_FALSE(Frame()->Running());

    // No photo started after Cancel was confirmed; every photo started was finished, those after it not
    // begun: the results are exactly the first photos up to the one in work.
    const int last = PhotoNamed(lastText);
    EXPECT_EQ(lastText, inWorkAtCancel);
    ASSERT_GT(last, 0) << lastText.toStdString();
    EXPECT_LT(last, Photos) << "the run ended before Cancel took";
    QStringList written;
    for (const auto& [name, state] : atEnd) written << name.toLower();
    EXPECT_EQ(written.join(' ').toStdString(), ResultNames(last).join(' ').toStdString());

    // Nothing is written once the run has said it ended, and what it wrote is whole.
    QTest::qWait(500);
    EXPECT_TRUE(FilesBelow(output) == atEnd) << "files changed after the run's end";
    ExpectCompleteResults(output);
}

}  // namespace brs::test::e2e
