// What the long-work cases and the long-work benchmark share: photos made for an import, a probe of the event
// loop's longest gap, and a user acting while the work runs (stray input for the main window, Cancel).
#pragma once

#include "EndToEndDriver.h"
#include "foundation/gui/dialogAskOnce.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace brs::test::e2e {


// A peer tool run to its end while the program's events go on; the test fails when it is missing or fails.
inline QString Peer(const QString& Tool, const QStringList& Arguments) { return RunPeerWithEvents(Tool, Arguments, 0); }

// Count small camera photos PHOTO_00001.JPG ... in Folder: one 160 x 120 JPEG tagged by exiftool, copied.
inline void MakePhotos(const QString& Folder, int Count)
{
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString first = Folder + QStringLiteral("/PHOTO_00001.JPG");
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(qRgb(90, 140, 200));
    ASSERT_TRUE(picture.save(first, "JPG", 85));
    Peer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                      QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Cam 7"),
                                      QStringLiteral("-Keywords=beach"),
                                      QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:09"), first});
    for (int i = 2; i <= Count; ++i)
        ASSERT_TRUE(QFile::copy(first, Folder + QStringLiteral("/PHOTO_%1.JPG").arg(i, 5, 10, QLatin1Char('0'))));
}

// How Add Folder's dialog "Import Folder..." is answered by the long-work cases and the benchmark.
struct TImportChoice {
    bool StoreMeta = false;          // "Store meta information to catalog" ticked (where it shows)
    bool NoThumbs = false;           // "Create thumbnails" cleared
    bool Thumbs = false;             // "Create thumbnails" ticked
    std::function<void()> Started;   // called just before OK is clicked
};

// Expects the dialog next in Answers: Folder typed in, its sub-folders left out, the boxes as Choice says.
inline void ExpectImportFolder(TModalAnswers& Answers, const QString& Folder, const TImportChoice& Choice)
{
    Answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                   [Folder, Choice](QWidget* W) {
                       auto* dialog = static_cast<TdlgImportFolder*>(W);
                       TypeInto(dialog->dfFolder, Folder);
                       if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                       if (Choice.StoreMeta && dialog->cbStoreMeta->isVisible() && !dialog->cbStoreMeta->isChecked())
                           ClickBox(dialog->cbStoreMeta);
                       if (Choice.NoThumbs && dialog->cbCreateThumbs->isChecked()) ClickBox(dialog->cbCreateThumbs);
                       if (Choice.Thumbs && !dialog->cbCreateThumbs->isChecked()) ClickBox(dialog->cbCreateThumbs);
                       if (Choice.Started) Choice.Started();
                       Click(dialog->Button1);
                   });
}

// Expects the note that ends "Update Selected Thumbs" and closes it with OK.
inline void ExpectThumbsUpdated(TModalAnswers& Answers)
{
    Answers.Expect(QStringLiteral("Selected thumbs are updated."),
                   [](QWidget* W) {
                       auto* say = qobject_cast<TdlgAskOnce*>(W);
                       return say && say->lblSay->text().contains(QStringLiteral("Selected thumbs are updated."));
                   },
                   [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
}

// The event loop's longest gap: a 10 ms timer's longest wait between two of its ticks.
class TLoopGapProbe {
public:
    TLoopGapProbe()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FClock.start();
        FLast = 0;
        FTimer.start(10);
    }
    qint64 LongestMs() const { return std::max(FLongest, FClock.elapsed() - FLast); }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongest = 0;
};

// What a user does while the work runs, driven by a timer of its own: once the progress window shows, a
// click on Target through the window system and keys typed into it (both meant for the main window), then,
// after Patience ms, Cancel confirmed with Yes. Records what it saw.
class TWhileWorking {
public:
    TWhileWorking(QLineEdit* Target, int PatienceMs) : FTarget(Target), FPatience(PatienceMs)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    }
    // From now on: the work is started.
    void Start()
    {
        FClock.start();
        FTimer.start(10);
    }
    qint64 ProgressAfterMs = -1;  // when the progress window showed, after Start
    QString ProgressText;         // its text then (or soon after)
    QStringList Texts;            // the texts it showed (the first hundred)
    bool StrayInputSent = false;
    qint64 ConfirmedAtMs = -1;    // when Yes was clicked on the Cancel question
    qint64 GoneAtMs = -1;         // when the progress window was first seen gone after that (the work's end)
    bool Cancelled() const { return ConfirmedAtMs >= 0; }
    // The command that ran the work has returned: when the progress window's going was not seen before (the
    // command ended without handling events after it), now is the end.
    void CommandReturned()
    {
        if (Cancelled() && GoneAtMs < 0) GoneAtMs = FClock.elapsed();
        FTimer.stop();
    }
    // From Yes on the Cancel question to the end of the work; -1 when either was not seen.
    qint64 CancelTookMs() const { return Cancelled() && GoneAtMs >= 0 ? GoneAtMs - ConfirmedAtMs : -1; }
    // Whether the work is to be cancelled at all (off: it runs to its end; the stray input is still sent).
    bool CancelIt = true;
    // Cancel pressed as Esc on the progress window rather than with its button.
    bool CancelWithEsc = false;
    // The question Cancel asks, answered Yes, expected next by Answers (the answers the command runs under).
    void AnswerCancelQuestion(TModalAnswers& Answers)
    {
        Answers.Expect(QStringLiteral("Are you sure you want to cancel?"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("want to cancel")); },
                       [this](QWidget* W) {
                           ConfirmedAtMs = FClock.elapsed();
                           Click(MessageButton(W, mbYes));
                       });
    }

private:
    void Tick()
    {
        if (FBusy) return;
        FBusy = true;
        const auto done = qScopeGuard([this] { FBusy = false; });
        TdlgProgress* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TdlgProgress*>(w); p && p->isVisible()) progress = p;
        if (!progress) {
            if (Cancelled() && GoneAtMs < 0) {
                GoneAtMs = FClock.elapsed();
                FTimer.stop();
            }
            return;
        }
        if (ProgressAfterMs < 0) {
            ProgressAfterMs = FClock.elapsed();
            FShown.start();
        }
        if (ProgressText.isEmpty()) ProgressText = progress->ProgressText();
        if (Texts.size() < 100 && !Texts.contains(progress->ProgressText())) Texts << progress->ProgressText();
        if (!StrayInputSent && FShown.elapsed() >= 200) {
            StrayInputSent = true;
            // A click through the window system on the field (where the progress window leaves it free),
            // then keys into it.
            const QRect dialog = progress->frameGeometry();
            QPoint at = FTarget->mapToGlobal(FTarget->rect().center());
            if (dialog.contains(at)) at = FTarget->mapToGlobal(QPoint(4, FTarget->height() / 2));
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                     QStringLiteral("click"), QStringLiteral("1")});
            QTest::keyClicks(FTarget, QStringLiteral("stray"));
            return;
        }
        if (CancelIt && StrayInputSent && !FCancelPressed && FShown.elapsed() >= FPatience) {
            FCancelPressed = true;
            // The question runs its own loop: the answers registered by AnswerCancelQuestion take it.
            if (CancelWithEsc)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                Click(progress->pbCancel);
        }
    }

    QLineEdit* FTarget;
    int FPatience;
    QTimer FTimer;
    QElapsedTimer FClock, FShown;
    bool FBusy = false;
    bool FCancelPressed = false;
};

}  // namespace brs::test::e2e
