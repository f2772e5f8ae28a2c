// What the side-by-side benchmarks share: a peer tool run as a child process (no shell) with its wall time
// and peak memory, and a generated photo-like input picture.
#pragma once

#include "BenchSummary.h"
#include "imaging/core/EnDiGrph.h"

#include <QCommandLineParser>
#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brs::bench {

// The outcome of one child process.
struct TRun {
    bool Ok = false;
    double Seconds = 0;       // wall time from the start of the command to its end
    double WorkSeconds = -1;  // what a worker of ours printed as "work-seconds <s>": its time without start-up
    long MaxRssKb = 0;        // the command's own peak resident memory
    double CpuSeconds = 0;    // processor time, user and system, of the command and its children
    QString Output;           // what the command printed
    QString Error;
};

// A QTemporaryDir template for a benchmark's scratch files: in /dev/shm when it is writable (so file
// input and output cost little), else in the system's temporary folder.
QString ScratchDirTemplate(const QString& Name);

// Runs Argv (no shell) with its output going to LogFile and the environment variables of Env ("NAME=value")
// added to ours; wall time and peak resident memory. The command is started by the small launcher
// brs_bench_launch (itself started without copying this process), so its peak memory is its own and not
// this program's.
TRun RunProcess(const QStringList& Argv, const QString& LogFile, const QStringList& Env = {});
// Starts the commands at once and waits for all: wall time to the last one's end, peak memory summed over
// them (each its own process), the longest of the work times they printed, processor time summed. Each
// command's output goes to LogFile.<index>.
TRun RunTogether(const QList<QStringList>& Commands, const QString& LogFile, const QStringList& Env = {});
// Runs the commands one after the other (stopping at a failure): summed wall time, largest peak memory.
TRun RunBatch(const QList<QStringList>& Commands, const QString& LogFile, const QStringList& Env = {});

// Files dealt into Count disjoint shares (file i to share i mod Count), none empty: how a batch's files are
// spread over processes that each work through their own share.
QList<QStringList> SplitShares(const QStringList& Files, int Count);

// The libvips batch worker built with the benchmarks (bench/VipsWorker.cpp).
QString VipsWorker();
// ImageMagick's own programs (Debian's names first, not a wrapper that may stand first in the path):
// Which is "convert" or "mogrify"; empty when not installed.
QString ImageMagickTool(const QString& Which);
// A file name for every one of Count inputs: Dir/<Stem><index>.<Suffix>, index from 1, two digits.
QStringList NumberedFiles(const QDir& Dir, const QString& Stem, const QString& Suffix, int Count);

// Prints "load average <When>: <the contents of /proc/loadavg>".
void PrintLoadAverage(const char* When);
// The one-minute load average now (-1 when it cannot be read).
double LoadAverageNow();
// What a batch worker prints last: "work-seconds <s>", its time without its start-up (see TRun::WorkSeconds).
void PrintWorkSeconds(double Seconds);

// A photo-like picture as a binary PPM: gradients, hard edges and grain, different for each Seed.
bool WritePhotoPpm(const QString& FileName, int w, int h, int Seed);

// The PPM that WritePhotoPpm wrote, as a true-colour image (fatal when it cannot be read).
std::unique_ptr<TDibGraphic> ReadPhotoPpm(const QString& FileName, int w, int h);

// The options every side-by-side benchmark takes: --repeats (DefaultRepeats), --width (4000), --height (3000).
struct TBenchSize {
    int Repeats, Width, Height;
};
void AddSizeOptions(QCommandLineParser& Parser, int DefaultRepeats);
// The values after Parser.process, clamped to sane ranges.
TBenchSize SizeOptions(const QCommandLineParser& Parser);

// Peak signal-to-noise ratio of two pictures of one size over their colours; 0 when the sizes differ or a
// picture is empty, 99 when they are equal.
double Psnr(const TDibGraphic& a, const TDibGraphic& b);
// The JPEG file decoded; an empty picture when it cannot be read.
std::unique_ptr<TDibGraphic> DecodeJpeg(const QString& FileName);

// Camera-like JPEGs: each of Files a photo-like w x h picture (seeds from 11) saved at quality 92, Tiny a
// 16 x 16 one, then all tagged by exiftool with a camera's EXIF (Make "Velkin", Model "Bench Camera 12", a
// date, exposure, aperture, ISO); Progressive saves Files with progressive scans. False, having said why, when
// a file cannot be made or exiftool fails.
bool MakeCameraJpegs(const QDir& Scratch, const QStringList& Files, const QString& Tiny, int w, int h,
                     const QString& Exiftool, bool Progressive = false);

// The median of run times (the upper one of an even count); 0 for none.
double MedianOf(std::vector<double> Times);

// The fastest of Repeats runs of a command (its log in Dir), in seconds; negative when it fails.
double TimePeer(const QStringList& Command, const QDir& Dir, int Repeats);

}  // namespace brs::bench
