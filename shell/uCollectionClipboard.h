// Copy, cut and paste of a collection's images and sub-collections as the text form of a small image model.
// CopySelection writes the marked objects of a collection as that text; TCollectionPaste reads such a text
// into a target collection and, between folder collections, copies or moves the files and folders on disk.
// No widgets: the viewer frame (and the fuzz target) drive it through TPasteHost.
//
// Clipboard text is outside input. Names in it are only names (the last element of a path, made a valid
// file name); sources must exist; nothing at the target is overwritten or merged (a taken name gets a
// number in brackets); a folder never goes into itself. A cut moves files only when the text is the one this
// program's last cut wrote, and only once; any other cut text is pasted as a copy.
//
// Copy and paste of images and sub-collections as the text form of a small image model, without widgets:
// CopySelection (a cut's text remembered as the program's own), TCollectionPaste (PasteText, PasteCollection,
// PasteImage, PasteMovedImage, ReportCollectionMoved) behind TPasteHost. Names from the text are last path
// elements made valid file names, sources must exist, nothing is overwritten or merged (free names with a number
// in brackets, side files counted), a folder never goes into itself, files move only for the program's own unspent
// cut and before their source records go; folder listings are read once per paste (TFolderListing, uFolderListing,
// shared with the viewer's drop of files onto a folder collection), files are copied and moved by
// CopyFileNoReplace and MoveFileNoReplace; a copy into a folder runs its files on CopyThreads threads
// (TTransferJob, TTransferQueue of uFolderListing) up to 16 images ahead of the records, which are made in list
// order on the calling thread, the names each copy takes reserved in the listing before it runs.
#pragma once

#include "foundation/objects/OM.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "uFolderListing.h"

#include <QString>
#include <QStringList>

namespace brs {

class TCatalog;
class TImageModel;

// The modes of a copied collection's CollectionName.
inline constexpr const char* CopyMode = "C";
inline constexpr const char* CutMode = "X";
// The Description of the model a copy travels in.
inline constexpr const char* CopyPasteModelDescription = "CopyPasteModel";

// The text form of the marked sub-collections and images of the collection (none marked: a model whose
// collection is empty). Mode is "C" or "X"; a cut's text is remembered as this program's last cut.
QString CopySelection(TImageCollection* Collection, const QString& Mode);
// Whether the text is the one this program's last cut wrote and has not been pasted yet.
bool IsOwnCut(const QString& Text);
// Forgets the last cut (a pasted cut is spent).
void ForgetOwnCut();

// What a paste asks of the one who runs it. Every answer has a default for a paste on its own.
class TPasteHost {
public:
    virtual ~TPasteHost() = default;
    // The model that holds the collections objects were copied from; none: no source record is removed.
    virtual TImageModel* Model() { return nullptr; }
    virtual TCatalog* Catalog() { return nullptr; }
    // The record of the file in the collection, found or added (none: refused). The default finds it by
    // file and medium or appends a new record with a new GUID.
    virtual TImageItem* FindOrAddImage(TImageCollection* Collection, const QString& FileName, TMediumType MediumType,
                                       const QString& MediumName, int32_t MediumSerial);
    // A sub-collection was appended to Parent.
    virtual void NewSubCollection(TImageCollection* Parent, TImageCollection* Sub) {}
    // The source record of a moved image is about to go (the host may take it out itself and set Handled).
    virtual void DeleteImage(TImageItem* Image, TImageCollection* Collection, bool& Handled) {}
    // The source of a moved sub-collection (a collection with its GUID) is gone.
    virtual void DeleteCollection(TImageCollection* Collection) {}
    // Before each file or folder: Done of Total, the name; false cancels the rest (what was pasted stays).
    virtual bool Progress(int Done, int Total, const QString& Name) { return true; }
    // The model changed.
    virtual void SetModified() {}
    // Whether a file or folder named in the text may be read as a source (every one by default).
    virtual bool AllowSource(const QString& Path) { return true; }
};

class TCollectionPaste {
public:
    explicit TCollectionPaste(TPasteHost& Host) : FHost(Host) {}

    // Reads the text and pastes its first gallery's first collection into Target. Text that does not begin
    // with "object TImageModel" is not read (false); text over MaxTextSize, or that the reader refuses,
    // raises the reader's error and nothing changes. The mode is the copied collection's CollectionName,
    // except that a cut ("X") which IsOwnCut does not know is pasted as a copy; an own cut is spent by the
    // paste. True when a collection was pasted.
    bool PasteText(const QString& Text, TImageCollection* Target);

    // The steps of a paste; Mode "X" moves (the caller decides whether it may).
    bool PasteCollection(const QString& Mode, TImageCollection* Copied, TImageCollection* Target);
    // The target's record for the copied image (none: refused or failed); with CopyFile, into a folder
    // collection, the file with its side files is copied under a free name.
    TImageItem* PasteImage(TImageItem* Image, TImageCollection* Target, bool CopyFile);
    // A cut image: between folders its file moves (a read-only one is copied), then its source record goes.
    void PasteMovedImage(TImageItem* Image, TImageCollection* Copied, TImageCollection* Target);
    // The source of a moved sub-collection is reported gone.
    void ReportCollectionMoved(TImageCollection* Pasted);

    // The threads that copy files into a folder collection while the records are made (0: one file after the
    // other on the calling thread).
    int CopyThreads = 4;
    // The largest text PasteText reads.
    qsizetype MaxTextSize = MaxModelStreamSize;
    // The files and folders that could not be pasted, with the reason, in order.
    QStringList Failures;
    bool Cancelled() const { return FCancelled; }
    // The mode the last PasteText used.
    QString Mode() const { return FMode; }

private:
    bool NextStep(const QString& Name);
    void Fail(const QString& Name, const QString& Why);
    // The free name in Folder for Name (a file with none of its side files there, or a folder); a file's name
    // is looked for in the folder's listing only.
    QString FreeFileName(const QString& Folder, const QString& Name);
    static QString FreeFolderName(const QString& Folder, const QString& Name);
    // Copies or moves the image's file with its side files to Target (a free name; when it was taken since the
    // folder was listed, the next free one, given back); true when the file went.
    bool Transfer(TImageItem* Image, QString& Target, bool Move);
    void PasteSubCollection(const QString& Mode, TImageCollection* Copied, TImageCollection* Sub,
                            TImageCollection* Target);
    void PasteFolder(const QString& Mode, TImageCollection* Sub, TImageCollection* Target);
    // The target's record of the copied image under FileName: found or added, with the image's values.
    TImageItem* AddRecord(TImageItem* Image, TImageCollection* Target, const QString& FileName);
    // The free name in the folder collection for the image's file; empty (Why tells the reason) when the file
    // cannot go there.
    QString TargetFileOf(TImageItem* Image, TImageCollection* Target, QString& Why);
    // The record of a copied file, with the source's catalogue labels.
    TImageItem* RecordCopy(TImageItem* Image, TImageCollection* Target, const QString& FileName);
    // The images copied into a folder collection: the copies run on CopyThreads threads a few images ahead of the
    // records, made in list order on the calling thread as each copy is in; failures are noted in list order.
    struct TPlannedCopy;
    void PasteCopiedImages(TImageItems* Images, TImageCollection* Target);
    // The source record of a moved image leaves the collection it was copied from.
    void RemoveSource(TImageItem* Image);

    TPasteHost& FHost;
    // The target and source folders, each listed once per paste.
    TFolderListing FListing;
    QString FMode;
    int FDone = 0;
    int FTotal = 0;
    int FDepth = 0;
    bool FCancelled = false;
};

// The last element of a path-like name from outside, usable as one file name (empty stays empty).
QString PastedName(const QString& Name);

}  // namespace brs
