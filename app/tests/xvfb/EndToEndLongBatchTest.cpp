// Long work through the real window: a batch run over a folder of photos keeps the window alive. A 10 ms
// timer records the longest gap of the GUI event loop while the run goes on; the progress dialog names the
// image in work at once; clicks and keys sent through the X server to the main window while the run goes on
// are dropped by the input gate, never carried out afterwards; Cancel, confirmed, ends the run with the image
// in work finished and no other started.
#include "EndToEndDriver.h"
#include "PhotoFolder.h"

#include "foundation/gui/InputGate.h"
#include "model/uWallSched_EffectObjects.h"
#include "shell/ufBatchEffectSelector.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <memory>

namespace brs::test::e2e {

namespace {

QStringList FilesBelow(const QString& Folder)
{
    QStringList files;
    for (QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

// Watches the GUI event loop with a 10 ms timer: the longest time between two of its ticks, and the photos the
// progress dialog named (each with the time it was first seen).
class TLoopProbe {
public:
    explicit TLoopProbe(TdlgProgress* Dialog) : FDialog(Dialog)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FClock.start();
        FTimer.start(10);
    }
    void Tick()
    {
        const qint64 now = FClock.elapsed();
        if (Measuring) LongestGap = std::max(LongestGap, now - FLast);
        FLast = now;
        const bool shown = FDialog->isVisible();
        if (shown) {
            const QString text = FDialog->ProgressText();
            if (text.contains(QStringLiteral(".jpg")) && (texts.isEmpty() || texts.last() != text)) {
                texts << text;
                textTimes << now;
            }
            WasShown = true;
        } else if (WasShown && HiddenAt < 0) {
            HiddenAt = now;
        }
    }
    qint64 Now() const { return FClock.elapsed(); }
    // When the first photo was named (-1: never).
    qint64 FirstNamedAt() const { return textTimes.isEmpty() ? -1 : textTimes.first(); }
    bool Measuring = false;
    qint64 LongestGap = 0;
    bool WasShown = false;
    qint64 HiddenAt = -1;
    QStringList texts;
    QList<qint64> textTimes;

private:
    TdlgProgress* FDialog;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

// Sends input through the X server, as the user's mouse and keyboard do; the test fails without xdotool.
void XInput(const QStringList& Arguments)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(tool.isEmpty()) << "xdotool is not installed";
    QProcess process;
    process.start(tool, Arguments);
    // Waited for by polling, so that the run's window keeps its event loop going meanwhile.
    ASSERT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QPoint Centre(QWidget* Widget) { return Widget->mapToGlobal(Widget->rect().center()); }

class EndToEndLongBatch : public TProgramSuite {
protected:
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }
    static QWidget* ToolButton(QAction* Action) { return Frame()->ToolBar1->widgetForAction(Action); }

    QTemporaryDir Scratch;
};

}  // namespace

TEST_F(EndToEndLongBatch, ABatchRunKeepsTheWindowAliveDropsStrayInputAndStopsAtCancel)
{
    constexpr int Photos = 40;
    const QString folder = Scratch.filePath(QStringLiteral("photos"));
    const QString output = Scratch.filePath(QStringLiteral("out"));
    MakePhotoFolder(folder, {.Count = Photos, .Size = {1600, 1200}});
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(output);

    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFatalFailure());
    TImageCollection* photos = Viewer()->CurrentCollection;
    ASSERT_NE(photos, nullptr);
    ASSERT_EQ(photos->Images(), Photos);
    // Blur and sharpen at full size, then half the size: work that takes a while for every photo.
    TEffectObjects* steps = Frame()->Batch()->Effects();
    TEffectObject* blur = steps->Add();
    blur->SetEffect(efGaussianBlur);
    blur->EffectValue = 6;
    TEffectObject* sharpen = steps->Add();
    sharpen->SetEffect(efSharpen);
    sharpen->EffectValue = 20;
    TEffectObject* resize = steps->Add();
    resize->SetEffect(efResize);
    resize->ResizeSettings()->Width = 800;
    resize->ResizeSettings()->Height = 600;
    resize->ResizeSettings()->Proportional = true;
    Frame()->fraBatchEffectSelector1->Fill();
    TypeInto(Frame()->dfOutputFolder, output);
    QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); }, 5000)) << "Run Batch stays disabled";

    // The first photo marked before the run; what the stray input would change is checked against this.
    QAbstractItemView* view = Viewer()->ActiveView();
    const auto marked = [photos] {
        QStringList names;
        for (int i = 0; i < photos->Images(); ++i)
            if (photos->Items()->Items(i)->Marked()) names << QFileInfo(photos->Items()->Items(i)->FileName).fileName();
        names.sort();
        return names;
    };
    const auto tileCentre = [view](int Row) {
        const QModelIndex tile = view->model()->index(Row, 0);
        view->scrollTo(tile);
        return view->viewport()->mapToGlobal(view->visualRect(tile).center());
    };
    // The list may begin with the way up: the photos' tiles follow it.
    int firstTile = 0;
    while (firstTile < view->model()->rowCount() && !dynamic_cast<TImageItem*>(Viewer()->ObjectAtIndex(firstTile))) ++firstTile;
    ASSERT_EQ(view->model()->rowCount(), firstTile + Photos);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFromGlobal(tileCentre(firstTile)));
    ASSERT_TRUE(WaitFor([&] { return marked() == QStringList{QStringLiteral("P001.jpg")}; }, 5000)) << marked().join(' ').toStdString();
    const QStringList markedBefore = marked();
    const int stepsBefore = steps->Count();

    TdlgProgress* dialog = Frame()->ProgressDialog();
    TLoopProbe probe(dialog);
    qint64 runAnswered = -1, cancelAnswered = -1;
    QString inWorkAtCancel;
    int imagesAtCancel = 0;
    bool strayInputSent = false;
    auto answers = std::make_unique<TModalAnswers>();
    answers->Expect(QStringLiteral("Run Batch's question"),
                   [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("Are you sure to run this batch for all 40 images?")); },
                   [&](QWidget* W) {
                       probe.Measuring = true;
                       runAnswered = probe.Now();
                       Click(MessageButton(W, mbYes));
                   });
    answers->Expect(QStringLiteral("Cancel's question"),
                   [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("Are you sure you want to cancel?")); },
                   [&](QWidget* W) {
                       inWorkAtCancel = dialog->ProgressText();
                       imagesAtCancel = probe.texts.size();
                       cancelAnswered = probe.Now();
                       Click(MessageButton(W, mbYes));
                   });
    answers->ExpectMessage(QStringLiteral("Batch process canceled."), mbOK);

    // While the run goes on: once the third photo is in work, a click on New Batch, a click on the last tile
    // and Delete, sent through the X server at the main window; then Cancel on the progress dialog.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (strayInputSent || probe.texts.size() < 3) return;
        strayInputSent = true;
        driver.stop();
        const QPoint newBatch = Centre(ToolButton(Frame()->actNewBatch));
        const QPoint lastTile = tileCentre(firstTile + Photos - 1);
        XInput({QStringLiteral("mousemove"), QString::number(newBatch.x()), QString::number(newBatch.y()),
                QStringLiteral("click"), QStringLiteral("1")});
        XInput({QStringLiteral("mousemove"), QString::number(lastTile.x()), QString::number(lastTile.y()),
                QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("Delete")});
        const QPoint cancel = Centre(dialog->pbCancel);
        XInput({QStringLiteral("mousemove"), QString::number(cancel.x()), QString::number(cancel.y()),
                QStringLiteral("click"), QStringLiteral("1")});
    });
    driver.start(20);

    Click(ToolButton(Frame()->actApply));
    ASSERT_TRUE(answers->WaitAllAnswered(240000 * SlowBuildFactor))
        << answers->Pending().join(", ").toStdString() << "; unexpected: " << answers->Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(answers->Unexpected().isEmpty()) << answers->Unexpected().join(" | ").toStdString();
    probe.Measuring = false;
    // Anything the X server still holds for the window arrives now, with no run going on: a window it opened
    // would be noted here.
    QTest::qWait(500);
    EXPECT_TRUE(answers->Unexpected().isEmpty()) << answers->Unexpected().join(" | ").toStdString();
    answers.reset();
    ASSERT_TRUE(strayInputSent);

    // Progress names the work within half a second of the answer that starts the run.
    ASSERT_GE(runAnswered, 0);
    const qint64 named = probe.FirstNamedAt();
    ASSERT_GE(named, 0) << "the progress dialog never named a photo";
    EXPECT_LE(named - runAnswered, 500 * SlowBuildFactor) << probe.texts.join(" | ").toStdString();

    // Cancel: the photo in work is finished, none starts after it, and the run ends soon after that photo.
    ASSERT_GE(cancelAnswered, 0);
    EXPECT_EQ(probe.texts.size(), imagesAtCancel) << probe.texts.join(" | ").toStdString();
    EXPECT_EQ(probe.texts.last(), inWorkAtCancel);
    qint64 longestPhoto = 0;
    for (int i = 1; i < probe.textTimes.size(); ++i)
        longestPhoto = std::max(longestPhoto, probe.textTimes[i] - probe.textTimes[i - 1]);
    ASSERT_GE(probe.HiddenAt, 0) << "the progress dialog stays shown";
    EXPECT_LE(probe.HiddenAt - cancelAnswered, longestPhoto + 250 * SlowBuildFactor)
        << "photos took up to " << longestPhoto << " ms";
    const QStringList written = FilesBelow(output);
    EXPECT_EQ(written.size(), imagesAtCancel) << written.join(' ').toStdString();
    EXPECT_LT(written.size(), Photos);

    // The window kept answering: the longest time the event loop went without turning, measured while the
    // run went on, stays within what one photo's decode or save takes.
    std::cout << "[ probe    ] longest event-loop gap " << probe.LongestGap << " ms, longest photo " << longestPhoto
              << " ms, " << probe.texts.size() << " photos started" << std::endl;
    EXPECT_LE(probe.LongestGap, 250 * SlowBuildFactor);

    // The stray input was dropped: no New Batch, no other photo marked, none deleted.
    EXPECT_EQ(steps->Count(), stepsBefore);
    EXPECT_EQ(Frame()->Batch()->Collection()->TotalImages(), Photos);
    EXPECT_EQ(marked(), markedBefore);
    EXPECT_FALSE(Frame()->Running());
    EXPECT_FALSE(TInputGate::Active());
    EXPECT_TRUE(Frame()->actApply->isEnabled());

    // A new batch for whatever runs next (a changed batch's question answered No).
    TModalAnswers next;
    if (Frame()->Batch()->Modified())
        next.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
    Click(ToolButton(Frame()->actNewBatch));
    EXPECT_TRUE(next.WaitAllAnswered(10000)) << next.Pending().join(", ").toStdString();
    EXPECT_TRUE(WaitFor([] { return Frame()->Batch()->Collection()->TotalImages() == 0; }, 5000));
}

}  // namespace brs::test::e2e
