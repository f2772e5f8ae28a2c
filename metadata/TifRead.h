// What the metadata readers and writers share: the byte-order primitives over a stream, the parameters
// handed down the chain of TIFF readers, and the per-load guard that ends directory loops and bounds what
// one damaged file can make the readers allocate.
//
// What readers and writers share: the byte-order primitives, the reading parameters, the per-load guard
// (directories already read; what one file may make the readers hold), and one write's state (tags left out,
// values copied from the old file, what the document changes once the write is complete)
#pragma once

#include "ukvTif.h"

#include <QIODevice>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace brs {

// Read 1, 2 or 4 bytes, reversed for tboMotorola, zero-extended. A stream that ends first raises EReadError.
uint32_t ReadByte(QIODevice& Stream, TTifByteOrder ByteOrder = tboIntel);
uint32_t ReadWord(QIODevice& Stream, TTifByteOrder ByteOrder);
uint32_t ReadLong(QIODevice& Stream, TTifByteOrder ByteOrder);
// Write the low 1, 2 or 4 bytes of a value, reversed first for tboMotorola.
void WriteByte(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder = tboIntel);
void WriteWord(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder);
void WriteLong(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder);
// Exactly Size bytes from the stream position; EReadError when fewer are there.
QByteArray ReadBytes(QIODevice& Stream, int64_t Size);
// Intel and Motorola exchanged; tboUnknown stays.
TTifByteOrder OtherByteOrder(TTifByteOrder ByteOrder);

// One load's guard: the directories already read (a pointer back to one of them ends a chain), and what
// is left of the tags, resources and value bytes one file may make the readers hold.
struct TTifReadContext {
    explicit TTifReadContext(int64_t SourceSize);
    // False when the directory at this position of this stream was read before in this load.
    bool Visit(const QIODevice& Stream, int64_t Position);
    // Takes one item (tag, directory, resource, dataset) or Size value bytes; false when the load has
    // used up its share.
    bool TakeItem();
    bool TakeBytes(int64_t Size);

    std::set<std::pair<const QIODevice*, int64_t>> Visited;
    int64_t ItemsLeft;
    int64_t BytesLeft;
};

// The arguments handed down the chain of TIFF readers.
struct TTifReadParams {
    QString FileName;                 // for the values that stay in the file
    TTifByteOrder ByteOrder = tboUnknown;
    int64_t Base = 0;                 // the TIFF header's position in the data source
    bool NoThumbnail = false;
    QIODevice* DataSource = nullptr;  // where values outside the entries lie; the entries' stream when none
    bool FullDng = false;
    int DataSizeLimit = -1;
    TTifReadContext* Context = nullptr;
};

// One write's state: which tags the structure leaves out, which thumbnails it drops, where the values that
// stay in the source file lie, and what the document must change once the write is complete.
struct TTifWriteContext {
    // Tags of the standard directories (not the maker notes) that the structure leaves out, by number and
    // one by one.
    std::set<int> Excluded;
    std::set<const TTifTag*> Skipped;
    // Thumbnails larger than this are left out (-1: none).
    int64_t MaxThumbnail = -1;
    // The file position of the TIFF header that DataOffset of values with a DataSource counts from, and the
    // file being rewritten, open as Source: values and strips of that file are copied from Source.
    int64_t SourceBase = 0;
    QString SourceFile;
    QIODevice* Source = nullptr;
    // Inside a maker note: tag numbers mean what the maker says, so 513 and 514 stay as they are.
    bool MakerNotes = false;
    // The document written, which rebuilds its maker note.
    TTif* Document = nullptr;
    // Filled while writing: the tags whose values came from the file, the thumbnails left out, and where
    // the written TIFF header lies in the new file.
    std::vector<TTifTag*> SourcedTags;
    std::vector<TTifIFD*> DroppedThumbnails;
    int64_t NewHeaderPosition = 0;
    QString Reason;
    QStringList Warnings;
    // The excluded tags the write takes out of the document when it is complete.
    std::vector<std::pair<int, TTifIFDTypes>> RemoveAfter;
    // What puts the document back when the write fails.
    std::vector<std::function<void()>> UndoOnFailure;
};

// Whether a write keeps a tag: its value is there (held, or in its DataSource file) and no rule leaves it
// out.
bool IsTagWritten(const TTifTag& Tag, const TTifWriteContext* Context);
// Writes all bytes; EWriteError when the device takes fewer.
void WriteBytes(QIODevice& Stream, const QByteArray& Bytes);
// Seeks to the end of the stream and pads it to an even size with a zero byte.
void SeekEndEven(QIODevice& Stream);
// Size bytes at Position of the file Name (the rewritten file through Context->Source), copied to the stream.
void CopyValue(QIODevice& Stream, const QString& Name, int64_t Position, int64_t Size, const TTifWriteContext* Context);
// A tag's value bytes as held, or from its DataSource file.
QByteArray HeldOrSourceBytes(const TTifTag& Tag, const TTifWriteContext* Context);
// The XMP lines as a packet: UTF-8, each line ended by CR LF.
QByteArray XmpPacket(const QStringList& Lines);
// For a JPEG document read from its FileName whose XMP packet is all that changed: writes the packet over
// the old one inside its segment when it fits there with the old packet's padding (the old packet writable,
// end="w"), padded with blanks to the old length, and touches no other byte. False, with nothing written,
// when the file does not allow it (no or several packet segments, extended XMP, a packet without its
// processing instructions or marked read-only, other bytes than blanks beside it in its segment, too little
// room): UpdateTags is the way then. Raises
// EWriteError when the write fails.
bool WriteXMPPacketInPlace(const TTif& Doc);

// The first tag of the number in a directory, or a new one of that number and format at its end.
TTifTag* FindOrAdd(TTifIFD& ifd, int number, TTifTagDataFormat format);
// Frees every tag of the number in the directory.
void RemoveAll(TTifIFD& ifd, int number);

// The first component of a tag's held value as an unsigned number (byte, short or long; else the first
// four bytes, as many as there are).
uint32_t UnsignedTagValue(const TTifTag& Tag);
bool IsAscii(const QByteArray& Bytes);
bool IsValidUtf8(const QByteArray& Bytes);
// Text bytes of a file as text: UTF-8 when they are valid UTF-8, else Windows-1252.
QString TextFromAsciiBytes(const QByteArray& Bytes);
// The descriptive tags of a main directory (ImageDescription, Make, Model, DateTime, Artist, Copyright, the
// rating and the Windows XP texts): EXIF data where a file has no Exif sub-directory, carried by a transfer
// as they are; never the layout of the pixels.
inline constexpr int DescriptiveMainTags[] = {270, 271, 272, 306, 315, 33432, 18246, 18249,
                                              40091, 40092, 40093, 40094, 40095};
// The tags by which a TIFF directory lays out its own picture: sizes, samples, compression, strips and tiles,
// colour maps and the old JPEG fields. (YCbCr coefficients, positioning and reference levels describe colours
// and stay.)
inline constexpr int ImageLayoutTags[] = {254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 273, 277, 278, 279,
                                          280, 281, 284, 288, 289, 290, 291, 292, 293, 317, 320, 321, 322, 323, 324,
                                          325, 330, 332, 334, 338, 339, 340, 341, 347, 512, 513, 514, 515, 517, 518,
                                          519, 520, 521, 530};
// The identifier that begins a JPEG segment of extended XMP; a 32-digit GUID, the full length and the offset
// (32 bits each, big-endian) of the part follow it.
inline constexpr char XMPExtensionIdentifier[] = "http://ns.adobe.com/xmp/extension/";  // and its zero byte
inline constexpr int XMPExtensionHeaderSize = 35 + 32 + 8;
// The lines of an XMP packet (zero bytes that pad it dropped).
QStringList XmpLines(const QByteArray& Packet);
// The Photoshop IPTC digest (resource 1061) of IIM datasets: the MD5 of their bytes padded to an even size.
QByteArray IPTCDigest(QByteArray Datasets);
// Photoshop resource blocks (TIFF tag 34377) with the IPTC digest they hold set to Digest; the blocks as
// they are when they hold none or it is already that.
QByteArray WithIPTCDigest(const QByteArray& Resources, const QByteArray& Digest);
// The GUID of the extended XMP that a packet's lines name in xmpNote:HasExtendedXMP; empty when they name none.
QByteArray NamedXMPExtension(const QStringList& Lines);

}  // namespace brs
