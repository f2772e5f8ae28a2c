// Camera JPEGs for the metadata benchmarks: one 640x480 picture with EXIF (with GPS and a thumbnail), IPTC
// keywords and XMP, made by ImageMagick and exiftool, copied as many times as asked.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brs::bench {

// Runs a tool found on the path (no shell) and waits for it; false when it is missing or crashed.
bool RunTool(const QString& program, const QStringList& arguments,
             QProcess::ProcessChannelMode mode = QProcess::MergedChannels);

// Count copies of the camera JPEG in Dir ("IMG_0000.jpg" ...); empty when a tool is missing or failed.
QStringList MakeCameraJpegs(const QString& Dir, int Count);

}  // namespace brs::bench
