// A PNG file's bytes of one colour, made in memory, for the tests that need a picture resource.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace brs::editors {

inline QByteArray PngBytes(int Width, int Height, QColor Color)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace brs::editors
