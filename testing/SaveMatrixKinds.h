// The kinds of files the save matrices run their roads on (one table, for every test that runs a save road),
// the files made of them with ImageMagick and exiftool, and the oracles that read a result back: exiftool's
// tags (-a -G1 -n), identify's pictures, the picture's shown size and the files' SHA-256. An edit in place
// or a copy is checked by CheckEdit: it changes what it names and nothing else.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace brs::test {

QByteArray Sha256(const QString& FileName);

// exiftool's definition of the annotation tag (40000, text in the main directory), written into Folder, so
// that exiftool writes and reads the marks as IFD0:AnnotationMarks; every later Tags and MakeKind uses it.
void WriteMarksConfig(const QString& Folder);
QStringList WithMarksConfig(const QStringList& Arguments);

// The file's tags as exiftool reads them (-j -G1 -n -a), by "Group:Name".
QJsonObject Tags(const QString& File);

// ---- The kinds of files ----------------------------------------------------------------------------------

struct TKind {
    const char* Name;          // the file's name (its extension chooses the format)
    QStringList Make;          // ImageMagick's arguments before the name
    QStringList Tags;          // exiftool's assignments after it
    QStringList Kept;          // exiftool keys ("Group:Name") a save keeps where the target holds them
    const char* Lost;          // what a save of one 8-bit picture loses ("" when nothing)
    const char* LostOutsideTiff = "";  // what a save into another format loses besides
    std::function<QByteArray()> Bytes = nullptr;  // the file made by hand (then Make is not used)
    // What happens to the file once the record has read its picture: 'd' it is deleted, 't' cut to half its
    // size. The edits, copies, removals and batch runs read the file when they run, so their cells do not apply.
    char Damage = 0;
};

QList<TKind> Kinds();

// The kind's file made in Folder (with a sub-folder "out" beside it for the results); its path.
QString MakeKind(const TKind& Kind, const QString& Folder);

bool IsPng(const TKind& Kind);
bool IsGif(const TKind& Kind);

// ---- Oracles ---------------------------------------------------------------------------------------------

// Each picture of the file (pages, frames) as identify reads it: its pixels' signature, size and depth.
QStringList Pictures(const QString& File);

// The size the file shows its picture at: the stored size of its first picture (identify) turned by its
// orientation tag.
QSize ShownSize(const QString& File, const QJsonObject& Tags);

// Properties a rewrite may move or the file system gives: where the file's parts lie, its own dates and name.
bool Layout(const QString& Key);

// The packet's and the IPTC datasets' record of the program that wrote them, which every XMP and IPTC writer
// may set (each gives its own toolkit or none).
bool PacketStamp(const QString& Key, const QJsonValue& After);

// A value as the failure messages show it.
std::string Text(const QJsonValue& Value);

// ---- The Software tag ------------------------------------------------------------------------------------

// What an edit writes as IFD0:Software. Kept: the file's own value stays (none stays none). Rewrite: a
// rewrite of the file's directories names the program with its version (RewriteSoftware), where the
// directories change; a rewrite of the packet or the IPTC datasets alone keeps the file's value.
enum class TSoftware { Kept, Rewrite };

QString RewriteSoftware();  // "Brisval " and the version
// What a TIFF the save writes names as its Software: the program's full title, its name, " - " and its
// subtitle.
QString TiffWriterSoftware();

// The exiftool groups of EXIF data, which a save with EXIF not kept leaves out.
bool IsExifKey(const QString& Key);

// ---- A picture saved ------------------------------------------------------------------------------------

struct TPictureCheck {
    const TKind& Kind;
    QString Source;            // the file the picture was read from
    QString Target;            // the file saved (the source: over it)
    QJsonObject Before;        // the source's tags before
    QByteArray Original;       // the source's SHA-256 when the save began
    QSize Shown;               // the size the source showed its picture at
    bool KeepExif = true;      // the save keeps the EXIF data
    bool Written = false;      // what the save answered
    QString Error;             // the message of what it raised
    QStringList Warnings;      // the lines it gave
    QString Skip = {};         // what the cell leaves unasserted past the shown size ("" nothing)
};

// A picture saved from the kind's file: over the file where it would lose something the save is refused
// with a message and the file is left; beside it a warning line names the loss; the source stays as it was;
// the result shows the picture as the source did, keeps every property of the kind the target holds (a PNG
// no IPTC, with a line; only a TIFF the marks), writes no annotation tag the file had not, names its Software
// as the save's rule says and is one picture of 8 bits.
void CheckPictureSave(const TPictureCheck& Check);

// ---- An edit in place or a copy ----------------------------------------------------------------------------

struct TEditCheck {
    QString Source;            // the file the edit ran on
    QString Target;            // the file it wrote (empty: the source itself)
    QJsonObject Before;        // the source's tags before
    QByteArray Original;       // the source's SHA-256 before
    QStringList Pictures;      // the source's pictures before
    QStringList Recorded;      // the files the save path's recorder heard
    QJsonObject Changes;       // the keys the edit changes with their values (null: any value)
    bool Applies = true;       // false: the edit does not apply, so it writes nothing (a copy: the file's bytes)
    const char* Adds = "";     // what else the edit may add, which is not asserted ("" nothing)
    TSoftware Software = TSoftware::Kept;
    QStringList Exiv2Keys = {};  // exiv2, the second witness: the keys it reads holding Exiv2Value
    const char* Exiv2Value = "";
};

// An edit in place: the file is written once, through the save path, and reads back as it was apart from the
// properties the edit changes (and the Software tag its rule gives); every picture in it is the same; no block
// of metadata the file did not hold is written but by an edit of it. Where the edit has nothing to change,
// nothing is written. A copy leaves its source as it was, and a copy that changes nothing is the file's bytes.
// True when the edit wrote the file it changed.
bool CheckEdit(const TEditCheck& Check);

}  // namespace brs::test
