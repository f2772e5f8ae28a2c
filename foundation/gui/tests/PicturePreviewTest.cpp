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

// Reads record the files asked for; a file named "bad*" does not read.
class TCountingPreview {
public:
    TPicturePreviewFunction Function(std::chrono::milliseconds Delay = {})
    {
        return [this, Delay](const QString& FileName) -> std::optional<QImage> {
            {
                const std::lock_guard guard(FLock);
                Files << QFileInfo(FileName).fileName();
            }
            std::this_thread::sleep_for(Delay);
            if (QFileInfo(FileName).fileName().startsWith(QLatin1String("bad"))) return std::nullopt;
            QImage picture(40 + int(FileName.size() % 7), 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            return picture;
        };
    }
    QStringList Read()
    {
        const std::lock_guard guard(FLock);
        return Files;
    }

private:
    std::mutex FLock;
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
    TPicturePreviewPanel panel(preview.Function(std::chrono::milliseconds(20)));
    std::vector<QString> shown;
    QObject::connect(&panel, &TPicturePreviewPanel::PictureShown, [&](const QString& f) { shown.push_back(f); });
    for (const QString& file : files) {
        panel.SelectionChanged(file);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitShown(panel));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), files.last());
    EXPECT_EQ(panel.LastFile(), files.last());
    EXPECT_FALSE(panel.Picture().isNull());
    // Each file shown at most once, in the order pointed at: no stale result arrives late.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(files.indexOf(shown[i - 1]), files.indexOf(shown[i]));
    EXPECT_EQ(preview.Read().last(), QStringLiteral("photo49.jpg"));
    EXPECT_LT(preview.Read().size(), 50) << "files pointed past while another was read are skipped";
}

TEST(PicturePreview, PaneGoesWhileAFileIsRead)
{
    QTemporaryDir dir;
    const QString a = Touch(dir, "slow.png");
    TCountingPreview preview;
    {
        TPicturePreviewPanel panel(preview.Function(std::chrono::milliseconds(200)));
        panel.SelectionChanged(a);
    }
    QCoreApplication::processEvents();  // a late result finds no pane and is dropped
    SUCCEED();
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
