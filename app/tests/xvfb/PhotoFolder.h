// A folder of photos for the batch cases: P001.jpg ... as JPEGs of quality 90, each a gradient of its own,
// with what a case needs of them (a pattern of lines, an order on disc that is not the names', a camera's
// EXIF). Made with the test's own painter; the EXIF by exiftool, which the case then needs.
#pragma once

#include "EndToEndDriver.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>
#include <QStringList>

namespace brs::test::e2e {

// The name of photo Number (from 1): "P001.jpg".
inline QString PhotoName(int Number) { return QStringLiteral("P%1.jpg").arg(Number, 3, 10, QLatin1Char('0')); }

struct TPhotoFolder {
    int Count = 1;
    QSize Size{800, 600};
    // Dark lines across the gradient, spaced by 40 pixels from an offset of five times the photo's number.
    bool Lines = false;
    // Written from the last number down, so that the folder's own order is the reverse of the names'.
    bool NewestFirst = false;
    // Tagged by exiftool with a camera's EXIF: Make "Velkin", Model "Cam 7", DateTimeOriginal 2021:05:06 07:08:09.
    bool CameraExif = false;
};

// Photo n (from 1) goes from rgb(n * 7 % 256, 90, 160) in the top left corner to rgb(240, 220, n * 13 % 256) in
// the bottom right one. Folder is made first; the case fails when a photo cannot be written or exiftool is
// missing or fails.
inline void MakePhotoFolder(const QString& Folder, const TPhotoFolder& Photos)
{
    ASSERT_TRUE(QDir().mkpath(Folder)) << Folder.toStdString();
    const int width = Photos.Size.width(), height = Photos.Size.height();
    for (int k = 0; k < Photos.Count; ++k) {
        const int i = Photos.NewestFirst ? Photos.Count - k : k + 1;
        QImage picture(width, height, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, QColor(i * 7 % 256, 90, 160));
        gradient.setColorAt(1, QColor(240, 220, i * 13 % 256));
        painter.fillRect(picture.rect(), gradient);
        if (Photos.Lines) {
            painter.setPen(QPen(QColor(20, 20, 20), 3));
            for (int x = i * 5; x < width; x += 40) painter.drawLine(x, 0, width - x, height);
        }
        painter.end();
        ASSERT_TRUE(picture.save(Folder + QLatin1Char('/') + PhotoName(i), "JPEG", 90)) << PhotoName(i).toStdString();
    }
    if (Photos.CameraExif)
        RunPeerWithEvents(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Velkin"),
                           QStringLiteral("-Model=Cam 7"), QStringLiteral("-DateTimeOriginal=2021:05:06 07:08:09"), Folder},
                          0);
}

}  // namespace brs::test::e2e
