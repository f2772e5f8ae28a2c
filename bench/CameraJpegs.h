// Camera JPEGs for the metadata benchmarks: one 640x480 picture with EXIF (with GPS and a thumbnail), IPTC
// keywords and XMP, made by ImageMagick and exiftool, copied as many times as asked.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace brs::bench {

// Runs a tool found on the path (no shell) and waits for it; false when it is missing or crashed.
bool RunTool(const QString& program, const QStringList& arguments,
             QProcess::ProcessChannelMode mode = QProcess::MergedChannels);

// Count copies of the camera JPEG in Dir ("IMG_0000.jpg" ...); empty, after saying so on the error output,
// when a tool is missing or failed.
QStringList MakeCameraJpegs(const QString& Dir, int Count);

// One camera JPEG of the size in Dir ("base.jpg") with EXIF, GPS, a thumbnail, IPTC and XMP; empty when a tool
// is missing or failed.
QString MakeLargeCameraJpeg(const QString& Dir, int Width, int Height);

// Count copies of Base in Dir, named "IMG_0000.jpg" ...; empty when one cannot be made.
QStringList CopiesOf(const QString& Base, const QString& Dir, int Count);

// The options of the camera JPEG benchmarks: --count (files, 1000) and --repeats (passes, the best counts; 3).
struct TCameraBenchOptions {
    int Count;
    int Repeats;
};
TCameraBenchOptions CameraBenchOptions(const QCoreApplication& App);

// The options of the benchmarks that change copies of one large camera JPEG: --count (files, 200), --width
// (4000) and --height (3000).
struct TLargeJpegBenchOptions {
    int Count;
    int Width;
    int Height;
};
TLargeJpegBenchOptions LargeJpegBenchOptions(const QCoreApplication& App);

// MakeLargeCameraJpeg of the options' size; empty, after saying so on the error output, when a tool failed.
QString LargeCameraJpeg(const QString& Dir, const TLargeJpegBenchOptions& Options);

// One line of a writers' table: the name, the total and the milliseconds per file, or "missing or failed" for
// a negative time.
void PrintWriterRow(const char* Name, double Ms, int Count);

// Time run over Count fresh copies of Base in Folder, which goes again afterwards (one set of copies on disk at
// a time): Time's milliseconds, negative when it failed or the copies could not be made.
double TimeOnCopies(const QString& Base, const QString& Folder, int Count,
                    const std::function<double(const QStringList&)>& Time);

// The best wall time in milliseconds of Repeats runs of a tool; negative when it is missing or failed.
double BestToolMs(const QString& Program, const QStringList& Arguments, int Repeats);

// Runs the peer and ours in turns: the peer first in even rounds, ours first in odd ones.
void InTurns(int Round, const std::function<void()>& Peer, const std::function<void()>& Ours);

// User and system processor time of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN), in milliseconds: what a run costs whatever else the machine is doing.
double ProcessorMs(int Who);

}  // namespace brs::bench
