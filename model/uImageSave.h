// The one path every write of an image file takes, and what it guarantees. Every road that writes an image
// file (the batch's saves, conversions and copies, the viewer's Save Changes and Save Changes As, the
// editors' Apply, the classify manager's turns and dates, scripts) ends in one of its entries: a picture
// through TImageItem::SaveGraphic (which applies CheckSaveLoss and the orientation rule below), metadata
// rewritten in place through UpdateImageTags, SaveXMPPacket or RewriteImageMetadata, a lossless turn through
// RotateJpegFileLossless and a copy through TImageItem::CopyFile. Each entry reports the file it wrote to
// the recorder seam, so that a test sees a road that writes an image file any other way.
//
// The contract, for every road and every kind of file:
// 1. Nothing is lost that the save does not mean to change: the pixels of pages and frames not edited, bit
//    depth, alpha, the annotation tag and the other private tags, EXIF (in any shape: an Exif
//    sub-directory, a main directory alone, a GPS directory), IPTC, XMP and the colour profile; apart from
//    what the road says it changes (the orientation of pixels it turned upright, the EXIF thumbnail, the
//    program's own Software tag and dates). The Software tag names one writer: a TIFF the save encodes
//    carries the program's full title, which the metadata carried in and the thumbnail refresh after the
//    save leave as it is; a JPEG whose directories the save rewrites names the program with its version.
// 2. Where the target cannot hold what the source holds (pages, frames, samples over 8 bits, alpha,
//    annotation marks): CheckSaveLoss. Over another file a warning line goes with the save; over the source
//    itself the save is refused with that line, unless a window asked the user first (TAskBeforeSaveLoss
//    around its save) and the user agreed.
// 3. Orientation: pixels turned upright (by the load, a batch step or the user's Rotate and Flip) are saved
//    with Orientation 1, in EXIF and in the XMP tiff:Orientation where the file has that property (none is
//    added); pixels as the file stores them keep its tag; where the target cannot carry the tag they are
//    turned upright on the way out.
// 4. A failure leaves nothing and a success leaves a file: every write goes through a temporary file beside
//    the target renamed over it when complete (foundation/system/omPublic_File.h).
// 5. Links and neighbours: an in-place save of a file opened through a link writes where the link points;
//    no road replaces another image's side file without asking.
// 6. A placeholder is never a picture: a record whose load failed, or whose data ended early, is never
//    written over its file. A picture read from a file that is gone when it is saved is not written (the
//    file's metadata cannot go with it) unless a window asked the user first (InWindowSave).
//
// The one path every write of an image file takes and the contract it keeps (stated in its header): the recorder
// seam that hears each write, metadata rewritten in place (RewriteImageMetadata), what a save over a file would
// lose (ReadFileContent with the pages or images counted by the image library for every multi-image format,
// LostBySavingOver) and the save-loss rule (CheckSaveLoss: a warning line over another file, over the source a
// refusal, or the question of a window's TAskBeforeSaveLoss)
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace brs {

class TDibGraphic;
class TImageItem;
class TTif;
class TXMP;

// ---- The recorder seam --------------------------------------------------------------------------------------

enum class TImageWriteKind { Picture, Metadata, LosslessTurn, Copy };

struct TImageWrite {
    TImageWriteKind Kind = TImageWriteKind::Picture;
    QString Target;  // the file written
    QString Source;  // the file its content came from (empty when none)
};

using TImageWriteRecorder = std::function<void(const TImageWrite&)>;

// Sets what hears each finished write of the path (none by default); returns the one it replaces. Tests
// install one to see that a road wrote through the path. Writes on several threads reach it one at a time,
// on the thread that wrote.
TImageWriteRecorder SetImageWriteRecorder(TImageWriteRecorder Recorder);

// Reports a finished write to the recorder: called by the path's entries only.
void RecordImageWrite(TImageWriteKind Kind, const QString& Target, const QString& Source = QString());

// Metadata rewritten in place: Write rewrites FileName's metadata (true when it did); recorded when it did.
// The rewrite keeps the pixels and what the document does not change (contract items 1 and 4 rest on the
// rewriters of metadata/).
bool RewriteImageMetadata(const QString& FileName, const std::function<bool()>& Write);

// The metadata document written back over its file (TTif::UpdateTags), recorded when it was.
bool UpdateImageTags(TTif& Tif, QString* Reason = nullptr);

// An XMP packet saved (TXMP::Save): into FileName when that is an image, into the side file FileName with
// ImageFileName synchronised when Sync (its EXIF rating with SyncRating); an image file it rewrote recorded.
bool SaveXMPPacket(TXMP& Packet, const QString& FileName, const QString& ImageFileName, bool Sync,
                   QString* Reason = nullptr);

// ---- Pixels turned by an edit ---------------------------------------------------------------------------------

// Notes that the record's picture was turned or flipped after its load (a batch step, the user's Rotate or
// Flip): its pixels no longer stand as the file stores them, so the path saves them with Orientation 1.
void MarkPixelsTurned(const TImageItem& Item);
// Whether Graphic, the record's picture, was turned or flipped since its load (MarkPixelsTurned).
bool PixelsTurnedByEdit(const TImageItem& Item, const TDibGraphic* Graphic);
// Forgets the mark: called by the record when its picture is loaded, replaced, moved or freed.
void ForgetPixelsTurned(const TImageItem& Item);
// The mark goes with a picture moved from one record to another.
void MovePixelsTurned(const TImageItem& From, const TImageItem& To);

// ---- What a save over a file would lose ---------------------------------------------------------------------

struct TFileContent {
    int Pages = 1;          // pages (TIFF, DCX, PDF), images (ICO) or frames (GIF)
    int BitsPerSample = 8;  // of the first page (PNG, TIFF)
    bool Alpha = false;     // an alpha channel that is not opaque throughout (PNG colour types 4 and 6,
                            // TIFF extra samples of alpha)
    bool Annotations = false;  // annotation marks (a TIFF's private tag 40000)
    bool Frames = false;    // Pages counts frames of an animation
    bool Images = false;    // Pages counts the images of an icon file
};

// The content of the file as far as it is known: the pages or images through the image library's format
// class of the file, the depth and alpha from the file's own header. A file that cannot be read, or of
// another format, counts as one page of 8 bits.
TFileContent ReadFileContent(const QString& FileName);

// What saving one 8-bit picture without alpha over the file would lose, as a text for the user ("3 pages",
// "12 frames", "3 images", "16-bit samples", "transparency", "annotation marks", joined with "and"); empty when nothing. A TIFF target keeps
// annotation marks; any other target (TargetFileName names its format; empty: the file's own) loses them.
QString LostBySavingOver(const QString& FileName, const QString& TargetFileName = QString());

// ---- The question before a loss ---------------------------------------------------------------------------

// Asked before a save over the file itself would lose Lost; true to save all the same.
using TSaveLossQuestion = std::function<bool(const QString& FileName, const QString& Lost)>;

// While it lives, a save on this thread over its own source that would lose something asks Question
// instead of refusing (the windows' saves); nested scopes use the innermost question.
class TAskBeforeSaveLoss {
public:
    explicit TAskBeforeSaveLoss(TSaveLossQuestion Question);
    ~TAskBeforeSaveLoss();
    TAskBeforeSaveLoss(const TAskBeforeSaveLoss&) = delete;
    TAskBeforeSaveLoss& operator=(const TAskBeforeSaveLoss&) = delete;

private:
    friend bool CheckSaveLoss(const QString&, const QString&, QStringList&);
    TSaveLossQuestion FQuestion;
    TAskBeforeSaveLoss* FOuter;
};

// The question the windows' saves (the viewer's Save Changes and Save Changes As, the image properties' Apply)
// put around their save through a TWindowSaveLossAsked; none by default, when such a save is refused as the
// batch's is. The program installs one that asks the user. Returns the one it replaces.
TSaveLossQuestion SetWindowSaveLossQuestion(TSaveLossQuestion Question);
TSaveLossQuestion WindowSaveLossQuestion();

// While it lives, a save on this thread over its own source that would lose something asks the windows'
// question (WindowSaveLossQuestion, as installed when the scope began) instead of refusing; with none
// installed it is refused. Every window road that writes over a user's file holds one around its writes.
class TWindowSaveLossAsked {
public:
    TWindowSaveLossAsked();
    ~TWindowSaveLossAsked();
    TWindowSaveLossAsked(const TWindowSaveLossAsked&) = delete;
    TWindowSaveLossAsked& operator=(const TWindowSaveLossAsked&) = delete;

private:
    std::unique_ptr<TAskBeforeSaveLoss> FAsk;
};

// Whether a TWindowSaveLossAsked lives on this thread: a window's save, which asked the user before it
// (over a file that changed or went since it was read, as over one it would lose something of).
bool InWindowSave();

// The save-loss rule of the path, before a picture from SourceFileName is written to TargetFileName: true
// to write. Nothing lost: true. Over another file: a warning line in Warnings, true. Over the source itself:
// the question of the innermost TAskBeforeSaveLoss when there is one (its answer; false leaves the file as
// it is, without a line); without one an Exception whose message says what the file holds and that it is
// left as it is.
bool CheckSaveLoss(const QString& SourceFileName, const QString& TargetFileName, QStringList& Warnings);

}  // namespace brs
