// What the side-by-side benchmarks share: a peer tool run as a child process (no shell) with its wall time
// and peak memory, and a generated photo-like input picture.
#pragma once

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
    double Seconds = 0;
    long MaxRssKb = 0;
    QString Error;
};

// A QTemporaryDir template for a benchmark's scratch files: in /dev/shm when it is writable (so file
// input and output cost little), else in the system's temporary folder.
QString ScratchDirTemplate(const QString& Name);

// Runs Argv (no shell) with its output going to LogFile and the environment variables of Env ("NAME=value")
// added to ours; wall time and peak resident memory.
TRun RunProcess(const QStringList& Argv, const QString& LogFile, const QStringList& Env = {});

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

// The median of run times (the upper one of an even count); 0 for none.
double MedianOf(std::vector<double> Times);

// The fastest of Repeats runs of a command (its log in Dir), in seconds; negative when it fails.
double TimePeer(const QStringList& Command, const QDir& Dir, int Repeats);

}  // namespace brs::bench
