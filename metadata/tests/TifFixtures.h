// Files built byte by byte by the reader tests (TIFF structures in either byte order, JPEG segments,
// Photoshop resource blocks), and the peer tools (exiftool, ImageMagick) that make and check real files.
#pragma once

#include "metadata/ukvTif.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace brs::test {

// ---- TIFF structures -------------------------------------------------------------------------------

// One entry: its type and count and the value's bytes in file order. Raw puts the four bytes given into
// the value field whatever the count says; PointsTo makes a LONG holding the offset of another directory.
struct TEntry {
    int Tag = 0;
    int Type = 0;
    uint32_t Count = 0;
    QByteArray Bytes;
    int PointsTo = -1;
    bool Raw = false;
};

struct TDirectory {
    std::vector<TEntry> Entries;
    int Next = -1;            // the directory the chain goes on with; -1 ends it
    int64_t NextRaw = -1;     // an explicit next offset instead
};

// A TIFF structure: the header, then each directory followed by its values of over four bytes.
class TTiffBuilder {
public:
    explicit TTiffBuilder(bool Motorola) : FMotorola(Motorola) {}

    QByteArray U16(uint32_t v) const;
    QByteArray U32(uint32_t v) const;
    TEntry Short(int tag, std::initializer_list<uint32_t> values) const;
    TEntry Long(int tag, std::initializer_list<uint32_t> values) const;
    TEntry Rational(int tag, uint32_t n, uint32_t d) const;
    TEntry Ascii(int tag, const QByteArray& text) const;   // with its zero byte
    TEntry Undefined(int tag, const QByteArray& bytes) const;
    TEntry Pointer(int tag, int directory) const;

    std::vector<TDirectory> Directories;
    QByteArray ByteOrderMark;      // "II"/"MM" by the order when empty
    uint32_t Magic = 42;
    int64_t FirstRaw = -1;         // an explicit offset of IFD 0
    int64_t Origin = 0;            // where offsets count from, when the structure lands inside a larger one

    QByteArray Build() const;
    // After Build: where each directory and each out-of-line value landed (relative to the header).
    int64_t DirectoryOffset(int d) const;
    int64_t ValueOffset(int d, int e) const;

private:
    bool FMotorola;
    mutable std::vector<int64_t> FDirOffsets;
    mutable std::vector<std::vector<int64_t>> FValueOffsets;
};

// ---- JPEG and Photoshop ----------------------------------------------------------------------------

// A segment: marker word, then the length and the payload.
QByteArray Segment(int marker, const QByteArray& payload);
// The EXIF APP1 segment around a TIFF structure.
QByteArray ExifSegment(const QByteArray& tiff);
// A JPEG: the start-of-image bytes, the segments, then the rest of an image made by ImageMagick (its
// segments after the start-of-image bytes), so that peers see a complete picture.
QByteArray JpegWith(const QByteArray& segments);
// One Photoshop resource block as written by Photoshop: even-padded Pascal name, even-padded data.
QByteArray ResourceBlock(int code, const QByteArray& name, const QByteArray& data, bool padData = true);
// One IIM dataset of a record.
QByteArray Dataset(int record, int number, const QByteArray& value);

// A directory without header for a maker note, placed at note position Start: the entries, then the
// values of over four bytes. Offsets count from NoteToOrigin seen from the note's first byte: the note's
// position in the TIFF structure for notes whose values count from the TIFF header, minus the base for
// notes that count from a position of their own.
QByteArray NoteDirectory(bool motorola, const std::vector<TEntry>& entries, int64_t start, int64_t NoteToOrigin);
// A JPEG whose EXIF (Motorola unless said) carries the make and a maker note that Note builds, given
// where the note's first byte lies relative to the TIFF header.
QByteArray JpegWithMakerNote(const QByteArray& make, const std::function<QByteArray(int64_t)>& note,
                             bool motorola = true);

// Small complete files: a Motorola TIFF with IFD 1, EXIF, Interoperability, IPTC and a Canon note; a
// JPEG with a Canon note, IPTC and a one-segment ICC profile; a Photoshop file with IPTC and XMP.
QByteArray SmallTiff();
QByteArray SmallJpeg();
QByteArray SmallPsd();

// ---- Files and peers -------------------------------------------------------------------------------

// The folder of the test's own files (removed with the process).
QString ScratchDir();
QString WriteScratch(const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Runs a peer program; fails the test (and returns empty output) when it is missing or does not succeed.
QByteArray RunPeer(const QString& program, const QStringList& arguments);
// Runs Body in a child process whose files may not grow past Limit bytes (SIGXFSZ ignored, so a write
// fails instead) and returns its exit code: Body's result, or -1 when the child did not exit normally.
int InChildWithFileSizeLimit(int64_t Limit, const std::function<int()>& Body);
// The files of the folder holding File (hidden ones too).
QStringList FolderEntries(const QString& File);

// exiftool's validation warnings of a file (-validate -warning -a), without the lines that name the file.
QStringList ValidationWarnings(const QString& file);
// Warnings the written file has that the source did not.
QStringList NewWarnings(const QString& source, const QString& written);
// exiftool -j -G1 -n -D of a file: "Group:Name" to {"id", "val"}.
QJsonObject ExiftoolTags(const QString& file);

// A tag of the number and format added to a directory with a value.
TTifTag* AddTag(TTifIFD& ifd, int number, TTifTagDataFormat format, const Variant& value);

// A document read from a file.
TOwnedPtr<TTif> LoadTif(const QString& file, bool quick = false);

// ---- Peer-made files ------------------------------------------------------------------------------

// exiftool arguments for EXIF (IFD 0, EXIF, GPS, Interoperability) and for IPTC and XMP.
extern const QStringList ExifArguments;
extern const QStringList IptcXmpArguments;
// An ImageMagick file of the name (its extension chooses the format) filled by exiftool.
QString MakeFile(const QString& name, const QStringList& convertOptions, const QStringList& exiftoolArguments);
// A small JPEG to use as a thumbnail.
QString ThumbnailFile();
// A valid colour profile of more than 64 KB (lcms2).
QByteArray LargeProfile();

}  // namespace brs::test
