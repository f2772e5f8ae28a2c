// Screenshots of the collection viewer in each view style on a real X server (one command):
//   BRS_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x1024x24"
//       build/shell/tests/brs_shell_tests --gtest_filter='*Screenshots.*'
// Skipped unless BRS_SCREENSHOT_DIR is set.
#include "CollectionViewerSupport.h"

#include "shell/dialogDeleteImage.h"
#include "shell/dialogImportFolder.h"
#include "shell/formAlphaImagePreview.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "testing/Screenshots.h"

#include <QBuffer>
#include <QPainter>
#include <QTreeView>

namespace brs::test {
namespace {

// Draws small landscape JPEGs, shows them in the collection viewer and saves shots of its view
// styles, its indicators and preview, and two dialogs to ShotFolder(). The viewer tests overwrite
// the fixture folder's picture files before handing the collection to the viewer, then wait for
// the thumbnails so the shots do not catch a half-filled list. The assertions in the bodies guard
// only such waits and compare no pixels, so the results have to be judged by eye.
class ViewerScreenshots : public CollectionViewerTest {
protected:
    // A picture worth looking at: a sky, a sun and a hill in the colours of its number.
    QByteArray Landscape(int Number)
    {
        QImage picture(160, 120, QImage::Format_RGB32);
        QPainter painter(&picture);
        // The fill must cover the whole rectangle, because a new QImage starts with undefined
        // pixels. Hues wrap at 360: Number 2 gives a sky of 58 and a hill of 106, Number 13 a sky
        // of 377 - 360 = 17.
        painter.fillRect(picture.rect(), QColor::fromHsv((Number * 29) % 360, 90, 230));
        painter.setBrush(QColor(0xF5, 0xB8, 0x00));
        painter.drawEllipse(QPoint(115, 35), 18, 18);
        painter.setBrush(QColor::fromHsv((Number * 53) % 360, 160, 120));
        painter.drawPolygon(QPolygon({QPoint(0, 120), QPoint(60, 55), QPoint(160, 120)}));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 90);
        return bytes;
    }
};

TEST_F(ViewerScreenshots, CollectionViewerInEachView)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TImageCollection* folder = MakeFolder();
    for (int i = 0; i < folder->Images(); ++i) {
        TImageItem* image = folder->Items()->Items(i);
        // Has to happen before SetCollection, so that the thumbnails are made from these bytes.
        WriteBytes(image->FileName, Landscape(i));
    }
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.setWindowTitle(QStringLiteral("Collection viewer"));
    viewer.resize(1000, 700);
    viewer.show();
    viewer.SetCollection(folder, false);
    ASSERT_TRUE(AllThumbnailsRead(folder));
    // Gives every shot a selected picture; the folder needs at least three images for index 2.
    viewer.SelectImage(folder->Items()->Items(2));
    const struct {
        TViewStyle Style;
        const char* File;
    } views[] = {{vsIcon, "viewer-thumbs.png"}, {vsList, "viewer-list.png"}, {vsReport, "viewer-details.png"}};
    for (const auto& v : views) {
        viewer.ShowViewCommand(v.Style);
        SaveScreen(QLatin1String(v.File));
    }
}

TEST_F(ViewerScreenshots, IconPageWithIndicatorsAndThePreview)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TImageCollection* folder = MakeFolder();
    for (int i = 0; i < folder->Images(); ++i) {
        TImageItem* image = folder->Items()->Items(i);
        // Picture 0 is made large because the preview shows it further down. Both sizes keep the
        // 4:3 shape of the 160 x 120 source, so scaling does not distort it.
        QImage picture = QImage::fromData(Landscape(i)).scaled(i == 0 ? 1200 : 320, i == 0 ? 900 : 240);
        picture.save(image->FileName, "JPG", 90);
    }
    // A sound comment on the second picture.
    WriteBytes(folder->Items()->Items(1)->FileName.chopped(4) + QStringLiteral(".wav"), QByteArray("RIFF"));
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.Options()->CatalogShowBestStar = true;
    viewer.SetCatalog(catalog.get());
    viewer.setWindowTitle(QStringLiteral("Collection viewer"));
    viewer.resize(1000, 700);
    viewer.show();
    viewer.SetCollection(folder, false);
    ASSERT_TRUE(AllThumbnailsRead(folder));
    for (int i = 0; i < folder->Images(); ++i) {
        TImageItem* image = folder->Items()->Items(i);
        // The remainders spread the states over the pictures: ratings run from 0 to 5 and then
        // start again, and every third picture is propped. Picture 3, for example, is rated 3,
        // propped and a version all at once.
        image->SetRating(i % 6);
        image->SetIsPropped(i % 3 == 0);
        image->SetIsMainVersion(i == 2);
        image->SetIsVersion(i == 3);
    }
    viewer.SelectImage(folder->Items()->Items(4));
    viewer.ListView1->scrollTo(viewer.ListModel->index(viewer.ListItemOf(folder->Items()->Items(4)), 0));
    // The indicators were set after the thumbnails had been read, so a repaint is requested before
    // the shot.
    viewer.ListView1->viewport()->update();
    SaveScreen(QStringLiteral("viewer-indicators.png"));

    viewer.PreviewFileName = folder->Items()->Items(0)->FileName;
    // The preview is placed from the cursor, so the cursor is first moved to a point inside the
    // 1000 x 700 window.
    QCursor::setPos(viewer.mapToGlobal(QPoint(300, 200)));
    viewer.ShowPreviewAtCursor();
    ASSERT_TRUE(RunUntil([&] { return viewer.Preview()->isVisible(); }));
    SaveScreen(QStringLiteral("viewer-preview.png"));
    viewer.Preview()->HidePreview();
    // The catalog is local and dies with this body, while the fixture still holds the viewer, so
    // the viewer must let go of it first.
    viewer.SetCatalog(nullptr);
}

TEST_F(ViewerScreenshots, DeleteImageAndImportFolderDialogs)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    {
        // The inner block destroys this dialog before the next one opens, which keeps it out of
        // the second shot.
        TdlgDeleteImage dialog;
        dialog.SetPrompt(QStringLiteral("Are you sure to delete the 3 selected images?"));
        dialog.show();
        // Waits for full opacity, as an earlier shot could show the dialog half transparent.
        ASSERT_TRUE(RunUntil([&] { return dialog.windowOpacity() >= 1.0; }));
        SaveScreen(QStringLiteral("dialog-delete-image.png"));
    }
    const QString folder = Scratch.path() + QStringLiteral("/Pictures/Holiday 2026");
    QDir().mkpath(folder);
    TdlgImportFolder dialog;
    dialog.SetFolder(folder);
    dialog.show();
    // Opacity alone is not enough here: the dialog must also report the requested folder as its
    // current one, compared as an exact string.
    ASSERT_TRUE(RunUntil([&] { return dialog.windowOpacity() >= 1.0 && dialog.GetFolder() == folder; }));
    SaveScreen(QStringLiteral("dialog-import-folder.png"));
}

}  // namespace
}  // namespace brs::test
