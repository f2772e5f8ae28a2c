// The open-picture dialog: its default filter, the preview function its request carries, and what that
// function reads through an image record: the picture, the loader's placeholder for a file that does not
// decode, nothing for a missing file.
#include "model/kvOpenPictureDialog.h"

#include "imaging/core/Graphics.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Runs PicturePreview on a valid PNG, on a file whose signature alone is right and on a name never
// written, then on the folder itself. The table's Size also says whether a preview is expected:
// nullopt means none.
TEST(OpenPictureDialog, PreviewReadsThroughTheImageRecord)
{
    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(dir.filePath("good.png")));
    {
        // The inner block ends the QFile's life, which flushes and closes it, so the bytes are on
        // disk before the preview reads them.
        QFile damaged(dir.filePath("damaged.png"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The eight signature bytes mark the file as a PNG, but the filler after them is no header
        // chunk, so decoding must fail.
        damaged.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, '\x5A'));
    }
    const struct {
        const char* Name;
        std::optional<QSize> Size;
    } cases[] = {
        {"good.png", QSize(64, 48)},
        {"damaged.png", QSize(100, 100)},  // the loader's red-cross placeholder
        {"missing.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<QImage> preview = PicturePreview(dir.filePath(QLatin1String(c.Name)));
        // An ASSERT, because the code below dereferences both optionals and may do so only when
        // they agree.
        ASSERT_EQ(preview.has_value(), c.Size.has_value());
        if (!preview) continue;
        EXPECT_EQ(preview->size(), *c.Size);
        // The good picture is one flat colour, so any point inside it serves; the placeholder is
        // sampled at its centre, (50, 50) of 100 x 100, where the arms of the cross meet.
        const bool good = QLatin1String(c.Name) == QLatin1String("good.png");
        EXPECT_EQ(preview->pixelColor(good ? 10 : 50, good ? 10 : 50), good ? QColor(10, 200, 30) : QColor(255, 0, 0));
    }
    EXPECT_FALSE(PicturePreview(dir.path()).has_value()) << "a folder";
}

TEST(OpenPictureDialog, FilterDefaultsToEveryRegisteredFormat)
{
    // Made first in a process (no picture read yet), the dialog still lists the library's formats.
    EXPECT_TRUE(QtNameFilters(TkvOpenPictureDialog().Filter).value(0).contains(QLatin1String("*.png")));
    // Each Qt entry becomes two fields, the whole text and then its masks, joined by "|"; blanks
    // between masks become ";", so "(*.jpg *.png)" gives "*.jpg;*.png".
    EXPECT_EQ(DialogFilterOf(QStringLiteral("All (*.jpg *.png);;JPEG (*.jpg);;Portable Network Graphic (*.png)")),
              QStringLiteral("All (*.jpg *.png)|*.jpg;*.png|JPEG (*.jpg)|*.jpg|Portable Network Graphic (*.png)|*.png"));
    EXPECT_EQ(DialogFilterOf(QString()), QString());
    TkvOpenPictureDialog dialog;
    EXPECT_EQ(dialog.Filter, DialogFilterOf(TPicture::GraphicFilter()));
    const QStringList filters = QtNameFilters(dialog.Filter);
    // Must hold before first() is called, which an empty list does not allow.
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().startsWith(QLatin1String("All (")));
    EXPECT_TRUE(filters.first().contains(QLatin1String("*.jpg")));
    EXPECT_TRUE(filters.first().contains(QLatin1String("*.png")));
}

TEST(OpenPictureDialog, RequestCarriesThePreviewUnlessOldStyle)
{
    QTemporaryDir dir;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath("p.png")));
    for (const bool oldStyle : {false, true}) {
        SCOPED_TRACE(oldStyle ? "old style" : "new style");
        TScriptedFileDialogs dialogs;
        // Declared after the script it points to, so it is destroyed first and never outlives it.
        TFileDialogsScope scope(&dialogs);
        // The answer has to be scripted before Execute asks for it.
        dialogs.Choose(dir.filePath("p.png"));
        TkvOpenPictureDialog dialog;
        if (oldStyle) dialog.Options.Include(ofOldStyleDialog);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.FileName, dir.filePath("p.png"));
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        // Stops the test when the function is absent, since the next step calls it.
        ASSERT_EQ(bool(dialogs.Requests[0].Preview), !oldStyle);
        if (!oldStyle) {
            // Calls the function through the request, as a dialog would, which proves that it is
            // bound to the picture preview and not merely set.
            EXPECT_EQ(dialogs.Requests[0].Preview(dir.filePath("p.png"))->size(), QSize(8, 6));
        }
    }
    // A plain open dialog shows no preview.
    TScriptedFileDialogs dialogs;
    TFileDialogsScope scope(&dialogs);
    TOpenDialog plain;
    // No choice is scripted and the result is ignored: only the recorded request matters.
    plain.Execute();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_FALSE(dialogs.Requests[0].Preview);
}

}  // namespace
}  // namespace brs
