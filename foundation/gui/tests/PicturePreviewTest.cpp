// The picture pane of the open-picture dialog, through a preview function the test controls: a file is
// read once, a missing file or one that does not read shows "(None)", the newest selection wins while
// earlier reads are still running, and the preview window stays within three quarters of the screen.
#include "ModalAnswer.h"
#include "foundation/gui/FileDialogs.h"
#include "foundation/gui/kvPicturePreview.h"

#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace brs {
namespace {

// A file with some bytes; the preview function decides what it shows.
QString Touch(const QTemporaryDir& Dir, const QString& Name)
{
    QFile file(Dir.filePath(Name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return file.fileName();
}

// Waits (at most 20 s) until the pane shows the result for the newest file.
bool WaitShown(TPicturePreviewPanel& Panel)
{
    if (!Panel.Reading()) return true;
    QEventLoop loop;
    QObject::connect(&Panel, &TPicturePreviewPanel::PictureShown, &loop, [&] {
        if (!Panel.Reading()) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return !Panel.Reading();
}

// Reads record the files asked for; a file named "bad*" does not read. While held, a read waits before it
// answers, as a slow camera file would.
class TCountingPreview {
public:
    TPicturePreviewFunction Function()
    {
        return [this](const QString& FileName) -> std::optional<QImage> {
            {
                std::unique_lock lock(FLock);
                Files << QFileInfo(FileName).fileName();
                ++FEntered;
                FChanged.notify_all();
                FChanged.wait(lock, [this] { return !FHeld; });
            }
            if (QFileInfo(FileName).fileName().startsWith(QLatin1String("bad"))) return std::nullopt;
            QImage picture(40 + int(FileName.size() % 7), 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            return picture;
        };
    }
    void Hold()
    {
        const std::lock_guard guard(FLock);
        FHeld = true;
    }
    void Release()
    {
        const std::lock_guard guard(FLock);
        FHeld = false;
        FChanged.notify_all();
    }
    // Waits (at most 20 s) until Count reads have begun.
    bool WaitEntered(int Count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FEntered >= Count; });
    }
    QStringList Read()
    {
        const std::lock_guard guard(FLock);
        return Files;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FHeld = false;
    int FEntered = 0;
    QStringList Files;
};

TEST(PicturePreview, ShowsTheSizeAndReadsEachFileOnce)
{
    QTemporaryDir dir;
    const QString a = Touch(dir, "a.png"), b = Touch(dir, "bad.png");
    TCountingPreview preview;
    TPicturePreviewPanel panel(preview.Function());
    EXPECT_EQ(panel.PictureLabel->text(), QStringLiteral("Picture:"));
    EXPECT_EQ(panel.PaintPanel->Caption(), QStringLiteral("(None)"));
    EXPECT_FALSE(panel.PreviewButton->isEnabled());

    const struct {
        const char* Name;
        QString File;
        const char* Label;  // nullptr: the picture's size
        bool Button;
    } steps[] = {
        {"a picture", a, nullptr, true},
        {"the same again", a, nullptr, true},
        {"a file that does not read", b, "Picture:", false},
        {"a missing file", dir.filePath("missing.png"), "Picture:", false},
        {"a folder", dir.path(), "Picture:", false},
        {"the picture again", a, nullptr, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        panel.SelectionChanged(s.File);
        ASSERT_TRUE(WaitShown(panel));
        EXPECT_EQ(panel.LastFile(), s.File);
        if (s.Label) {
            EXPECT_EQ(panel.PictureLabel->text(), QLatin1String(s.Label));
            EXPECT_EQ(panel.PaintPanel->Caption(), QStringLiteral("(None)"));
            EXPECT_TRUE(panel.Picture().isNull());
        } else {
            const QSize size = panel.Picture().size();
            EXPECT_EQ(panel.PictureLabel->text(), QStringLiteral(" (%1x%2)").arg(size.width()).arg(size.height()));
            EXPECT_TRUE(panel.PaintPanel->Caption().isEmpty());
        }
        EXPECT_EQ(panel.PreviewButton->isEnabled(), s.Button);
    }
    // Missing files and folders are never handed to the preview; the same file twice in a row is read once.
    EXPECT_EQ(preview.Read(), (QStringList{"a.png", "bad.png", "a.png"}));

    panel.Clear();
    EXPECT_TRUE(panel.LastFile().isEmpty());
    EXPECT_EQ(panel.PaintPanel->Caption(), QStringLiteral("(None)"));
    EXPECT_FALSE(panel.PreviewButton->isEnabled());
}

TEST(PicturePreview, PointingThroughManyFilesEndsOnTheLast)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 50; ++i) files << Touch(dir, QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    TCountingPreview preview;
    TPicturePreviewPanel panel(preview.Function());
    std::vector<QString> shown;
    QObject::connect(&panel, &TPicturePreviewPanel::PictureShown, [&](const QString& f) { shown.push_back(f); });
    // The first file is slow: the user points at the other 49 while it is read.
    preview.Hold();
    panel.SelectionChanged(files.first());
    ASSERT_TRUE(preview.WaitEntered(1));
    for (const QString& file : files.mid(1)) {
        panel.SelectionChanged(file);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(panel.Reading());
    preview.Release();
    ASSERT_TRUE(WaitShown(panel));
    QCoreApplication::processEvents();
    // The dialog never waited; the first file's late result is dropped, and of the files pointed past only
    // the last is read.
    EXPECT_EQ(preview.Read(), (QStringList{"photo00.jpg", "photo49.jpg"}));
    EXPECT_EQ(shown, std::vector<QString>{files.last()});
    EXPECT_EQ(panel.LastFile(), files.last());
    EXPECT_FALSE(panel.Picture().isNull());
}

TEST(PicturePreview, PaneGoesWhileAFileIsRead)
{
    QTemporaryDir dir;
    const QString a = Touch(dir, "slow.png");
    TCountingPreview preview;
    preview.Hold();
    std::thread release;
    {
        TPicturePreviewPanel panel(preview.Function());
        panel.SelectionChanged(a);
        ASSERT_TRUE(preview.WaitEntered(1));
        release = std::thread([&] { preview.Release(); });
    }  // the pane waits for the read in progress
    release.join();
    QCoreApplication::processEvents();  // the late result finds no pane and is dropped
    EXPECT_EQ(preview.Read(), QStringList{"slow.png"});
}

TEST(PicturePreview, PreviewWindowFitsThreeQuartersOfTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect monitor = screen->geometry();
    const struct {
        const char* Name;
        QSize Picture;
        bool Capped;
    } cases[] = {
        {"4000 x 3000", QSize(4000, 3000), true},
        {"small", QSize(120, 80), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage picture(c.Picture, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        std::unique_ptr<QDialog> form(NewPreviewForm(picture, nullptr, screen));
        EXPECT_EQ(form->objectName(), QStringLiteral("PreviewForm"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Preview"));
        EXPECT_LE(form->width(), monitor.width() * 3 / 4);
        EXPECT_LE(form->height(), monitor.height() * 3 / 4);
        if (c.Capped) {
            EXPECT_EQ(form->width(), monitor.width() * 3 / 4);
            EXPECT_EQ(form->height(), monitor.height() * 3 / 4);
        } else {
            EXPECT_GT(form->width(), c.Picture.width() + 10);
            EXPECT_GT(form->height(), c.Picture.height() + 10);
        }
        // Escape closes it.
        ModalAnswer escape([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QTimer::singleShot(20000, form.get(), &QDialog::reject);
        form->exec();
        EXPECT_TRUE(escape.Done());
    }
}

TEST(PicturePreview, FileDialogCarriesThePaneWhenAsked)
{
    QFileDialog dialog;
    TCountingPreview preview;
    AddPicturePreview(&dialog, preview.Function());
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    auto* pane = dialog.findChild<TPicturePreviewPanel*>(QStringLiteral("PicturePanel"));
    ASSERT_NE(pane, nullptr);
    QTemporaryDir dir;
    const QString a = Touch(dir, "a.png");
    emit dialog.currentChanged(a);
    ASSERT_TRUE(WaitShown(*pane));
    EXPECT_EQ(pane->LastFile(), a);
    EXPECT_TRUE(pane->PreviewButton->isEnabled());
}

}  // namespace
}  // namespace brs
