// Folder listings taken once and kept up to date by the one who adds to or takes from the folders: the names
// in a folder (in lower case, for free names) and the side files of its images, so that a paste or import of
// many files reads each folder once rather than once per file. A file someone else makes meanwhile is not
// seen: the copies and moves below never replace, so it costs a failed call, never a file.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace brs {

// An image file with its side files to copy or move to Target beside each other (TFolderListing::Prepare).
// Run carries it out on any thread: it touches no listing.
struct TTransferJob {
    QString Source;
    QString Target;
    QStringList Sides;        // the side files of Source, with their spelling on disk
    QStringList SideTargets;  // each side file's target: Target's base name with the side file's extension
    bool Move = false;
    // Set by Run: the errno of the image's transfer (0: it went), and which side files went.
    int Error = 0;
    QList<bool> SidesDone;
    // Set by TFolderListing::Reserve: whether the target's name, then each side file's, was newly taken.
    QList<bool> Reserved;

    // CopyFileNoReplace or MoveFileNoReplace of the image, then (when it went) of each side file; a side file
    // that cannot go is logged.
    void Run();
};

class TFolderListing {
public:
    // Whether the folder was listed.
    bool Listed(const QString& Folder) const { return FNames.contains(Folder); }
    // The names in the folder, in lower case.
    QSet<QString>& NamesIn(const QString& Folder);
    // The side files (PhantomExtentions) of an image file, with their spelling on disk, the file left out.
    QStringList SideFilesOf(const QString& FileName);
    // Whether the folder holds Name, or a side file of Base (the name without its extension), in any case.
    bool Taken(const QString& Folder, const QString& Name, const QString& Base);
    // The path an image file named Name takes in Folder when it and its side files count as one name: Name when
    // neither it nor a side file of its base name is there, else the first free "base(n).ext" (n up to
    // MaxNumber); empty when no name is free.
    QString FreeImageName(const QString& Folder, const QString& Name, int MaxNumber = 9999);
    // Copies or moves the image file with its side files to Target beside them (CopyFileNoReplace,
    // MoveFileNoReplace: nothing is replaced). True when the image went, else errno tells why; a side file
    // that cannot go is logged. The listings follow.
    bool Transfer(const QString& Source, const QString& Target, bool Move);

    // The job of one Transfer, the side files found before the image leaves its place.
    TTransferJob Prepare(const QString& Source, const QString& Target, bool Move);
    // The target folder's listing takes the job's target names before the job runs (the side files' too), so
    // that the next free name is chosen beside them; Settle gives back the names of what did not go and
    // forgets a moved source folder's side files.
    void Reserve(TTransferJob& Job);
    void Settle(const TTransferJob& Job);

private:
    QHash<QString, QSet<QString>> FNames;
    QHash<QString, QHash<QString, QStringList>> FSides;  // folder -> lower-case base name -> side files
};

// Where an image file copied or moved to Target goes: Target itself when a file of that name is there (the
// caller asks before replacing it), else the free name of FreeImageName, so that no side file of another image
// (photo.xmp beside photo.nef) is replaced; empty when no name is free. Listing: the caller's up-to-date
// listing, or none to read the folder now.
QString ImageTargetBesideSideFiles(const QString& Target, TFolderListing* Listing = nullptr);

// Transfer jobs run on a few threads of their own, so that many small copies overlap each other and the
// caller's work; the caller takes each job's result in the order it wants.
class TTransferQueue {
public:
    // Threads: at least one, started with the first job.
    explicit TTransferQueue(int Threads) : FThreads(Threads < 1 ? 1 : Threads) {}
    // Finishes every job started, then ends the threads.
    ~TTransferQueue();
    TTransferQueue(const TTransferQueue&) = delete;
    TTransferQueue& operator=(const TTransferQueue&) = delete;

    // Starts the job; it stays where it is, untouched by the caller, until Wait has returned for it.
    void Start(TTransferJob* Job);
    // Waits until the job has run.
    void Wait(TTransferJob* Job);

private:
    void Work();

    const int FThreads;
    std::mutex FLock;
    std::condition_variable FQueued;
    std::condition_variable FFinished;
    std::deque<TTransferJob*> FJobs;
    QSet<TTransferJob*> FDone;
    bool FStopping = false;
    std::vector<std::thread> FWorkers;
};

}  // namespace brs
