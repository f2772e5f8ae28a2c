/*
 * Builds TIFF, JPEG and Photoshop test data in memory, and makes or inspects real files by running
 * ImageMagick and exiftool. TTiffBuilder turns a list of directories into bytes in two passes: the
 * first fixes each offset, the second writes. Its output is wrapped in segments or resource
 * blocks, or cut down to a maker note by NoteDirectory. File helpers share one temporary folder,
 * so a name used twice means the same file. The offset getters are meaningful only after Build,
 * which refills the tables they read.
 */
#include "testing/PeerTool.h"
#include "TifFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {

// ---- TIFF structures -------------------------------------------------------------------------------

QByteArray TTiffBuilder::U16(uint32_t v) const
{
    QByteArray b(2, 0);
    // The loop takes the lowest byte first and mirrors its place for Motorola: 0x0102 gives 01 02
    // there and 02 01 for Intel. Bits above the low 16 are dropped.
    for (int i = 0; i < 2; ++i) b[FMotorola ? 1 - i : i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray TTiffBuilder::U32(uint32_t v) const
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[FMotorola ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

TEntry TTiffBuilder::Short(int tag, std::initializer_list<uint32_t> values) const
{
    // Count is in components, not bytes: three shorts give Count 3 but six bytes, so Build puts
    // them outside the entry.
    TEntry e{tag, 3, uint32_t(values.size()), {}};
    for (uint32_t v : values) e.Bytes += U16(v);
    return e;
}

TEntry TTiffBuilder::Long(int tag, std::initializer_list<uint32_t> values) const
{
    TEntry e{tag, 4, uint32_t(values.size()), {}};
    for (uint32_t v : values) e.Bytes += U32(v);
    return e;
}

// The value is eight bytes, so it lands outside the entry and has a ValueOffset.
TEntry TTiffBuilder::Rational(int tag, uint32_t n, uint32_t d) const { return {tag, 5, 1, U32(n) + U32(d)}; }

TEntry TTiffBuilder::Ascii(int tag, const QByteArray& text) const
{
    // The count includes the closing zero: "EOS" has count 4 and still fits the value field, while
    // "Canon" has count 6 and does not.
    return {tag, 2, uint32_t(text.size() + 1), text + '\0'};
}

TEntry TTiffBuilder::Undefined(int tag, const QByteArray& bytes) const { return {tag, 7, uint32_t(bytes.size()), bytes}; }

TEntry TTiffBuilder::Pointer(int tag, int directory) const
{
    // The zero bytes only hold the place. Build writes the real offset once the layout is known,
    // so a pointer may name a directory later in the list; the index must exist in Directories by
    // then.
    TEntry e{tag, 4, 1, U32(0)};
    e.PointsTo = directory;
    return e;
}

QByteArray TTiffBuilder::Build() const
{
    // Lay out first: each directory, then its values of over four bytes (each padded to even).
    FDirOffsets.assign(Directories.size(), 0);
    FValueOffsets.assign(Directories.size(), {});
    // Positions start after the 8-byte header. A first directory of three entries takes 2 + 36 + 4
    // = 42 bytes, so its first outside value lies at 50.
    int64_t at = 8;
    for (size_t d = 0; d < Directories.size(); ++d) {
        FDirOffsets[d] = at;
        at += 2 + 12 * int64_t(Directories[d].Entries.size()) + 4;
        for (const TEntry& e : Directories[d].Entries) {
            // This test decides the whole layout. The second pass must write exactly the bytes
            // counted here, padding included, or every later offset is wrong.
            const bool outside = !e.Raw && e.Bytes.size() > 4;
            FValueOffsets[d].push_back(outside ? at : -1);
            if (outside) at += e.Bytes.size() + e.Bytes.size() % 2;
        }
    }
    QByteArray out = ByteOrderMark.isEmpty() ? QByteArray(FMotorola ? "MM" : "II") : ByteOrderMark;
    out += U16(Magic);
    // FirstRaw is written as given, without Origin, so a test can point the header anywhere. With
    // no directories the offset is 0.
    out += U32(uint32_t(FirstRaw >= 0 ? FirstRaw : Directories.empty() ? 0 : Origin + 8));
    for (size_t d = 0; d < Directories.size(); ++d) {
        const TDirectory& dir = Directories[d];
        out += U16(uint32_t(dir.Entries.size()));
        for (size_t i = 0; i < dir.Entries.size(); ++i) {
            const TEntry& e = dir.Entries[i];
            out += U16(uint32_t(e.Tag)) + U16(uint32_t(e.Type)) + U32(e.Count);
            // PointsTo wins over the entry's own bytes. Origin is added only to written offsets;
            // the stored tables stay relative to the header.
            if (e.PointsTo >= 0) out += U32(uint32_t(Origin + FDirOffsets[size_t(e.PointsTo)]));
            else if (FValueOffsets[d][i] >= 0) out += U32(uint32_t(Origin + FValueOffsets[d][i]));
            else out += e.Bytes.leftJustified(4, '\0', true);
        }
        // NextRaw wins over Next and gets no Origin; without either, 0 ends the chain.
        const int64_t next = dir.NextRaw >= 0 ? dir.NextRaw : dir.Next >= 0 ? Origin + FDirOffsets[size_t(dir.Next)] : 0;
        out += U32(uint32_t(next));
        for (size_t i = 0; i < dir.Entries.size(); ++i)
            if (FValueOffsets[d][i] >= 0) {
                out += dir.Entries[i].Bytes;
                if (dir.Entries[i].Bytes.size() % 2) out += '\0';
            }
    }
    return out;
}

// Before the first Build the tables are empty and at() throws. ValueOffset gives -1 for a value
// held inside its entry.
int64_t TTiffBuilder::DirectoryOffset(int d) const { return FDirOffsets.at(size_t(d)); }
int64_t TTiffBuilder::ValueOffset(int d, int e) const { return FValueOffsets.at(size_t(d)).at(size_t(e)); }

// ---- JPEG and Photoshop ----------------------------------------------------------------------------

QByteArray Segment(int marker, const QByteArray& payload)
{
    // The length counts its own two bytes but not the marker, so the payload can be at most 65533
    // bytes.
    const int length = int(payload.size()) + 2;
    QByteArray s;
    s += char(marker >> 8);
    s += char(marker & 0xFF);
    s += char(length >> 8);
    s += char(length & 0xFF);
    return s + payload;
}

QByteArray ExifSegment(const QByteArray& tiff) { return Segment(0xFFE1, QByteArray("Exif\0\0", 6) + tiff); }

QByteArray JpegWith(const QByteArray& segments)
{
    // The base picture is made once per process and then reused. Its own start-of-image bytes are
    // dropped below, as the new ones come before the added segments.
    static const QByteArray image = [] {
        const QString path = ScratchDir() + QStringLiteral("/base.jpg");
        RunPeer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"),
                                            QStringLiteral("-strip"), path});
        return ReadFile(path);
    }();
    return QByteArray("\xFF\xD8", 2) + segments + image.mid(2);
}

QByteArray ResourceBlock(int code, const QByteArray& name, const QByteArray& data, bool padData)
{
    QByteArray b("8BIM");
    b += char(code >> 8);
    b += char(code & 0xFF);
    b += char(name.size());
    b += name;
    // The length byte and the name together must be even: an empty name gets one zero, a name of
    // three letters none.
    if (name.size() % 2 == 0) b += '\0';
    // The size is that of the data without its padding byte.
    const uint32_t size = uint32_t(data.size());
    for (int i = 3; i >= 0; --i) b += char((size >> (8 * i)) & 0xFF);
    b += data;
    if (padData && data.size() % 2) b += '\0';
    return b;
}

QByteArray Dataset(int record, int number, const QByteArray& value)
{
    QByteArray b;
    b += char(0x1C);
    b += char(record);
    b += char(number);
    b += char(value.size() >> 8);
    b += char(value.size() & 0xFF);
    return b + value;
}

// The builder's positions count from a header of 8 bytes, so a directory placed at note position Start
// has its item at builder position p at note position Start + p - 8; offsets count from the note's
// position NoteToOrigin (where offsets count from, seen from the note's byte 0).
QByteArray NoteDirectory(bool motorola, const std::vector<TEntry>& entries, int64_t start, int64_t noteToOrigin)
{
    TTiffBuilder b(motorola);
    b.Directories = {{entries}};
    // With start 12 and noteToOrigin 0, Origin is 4: a value at builder position 50 is written as
    // offset 54, which is its place in the note once the 8 header bytes are gone and 12 bytes
    // precede it.
    b.Origin = start - 8 + noteToOrigin;
    return b.Build().mid(8);
}

QByteArray JpegWithMakerNote(const QByteArray& make, const std::function<QByteArray(int64_t)>& note, bool motorola)
{
    const auto build = [&](int64_t notePosition, int64_t* placed) {
        TTiffBuilder b(motorola);
        b.Directories = {{{b.Ascii(271, make), b.Ascii(272, "Model X"), b.Pointer(cExifTag, 1)}},
                         {{b.Rational(33434, 1, 250), b.Undefined(cMakerNoteTag, note(notePosition))}}};
        const QByteArray tiff = b.Build();
        if (placed) *placed = b.ValueOffset(1, 1);
        return tiff;
    };
    // The first build only finds where the note lands; the second gives note() that position. For
    // "Canon" it is 102. The note is the last value, so its length cannot move it, but it must
    // exceed four bytes or the position is -1.
    int64_t position = 0;
    build(0, &position);
    return JpegWith(ExifSegment(build(position, nullptr)));
}

QByteArray SmallTiff()
{
    TTiffBuilder b(true);
    const QByteArray thumb = QByteArray("\xFF\xD8\xFF\xD9", 4);
    // The list order gives the directory numbers: 0 is the main one and chains to 1, 2 is EXIF and
    // 3 Interoperability. The note's only value fits its entry, so the zero origin does not
    // matter.
    b.Directories = {{{b.Ascii(271, "Canon"), b.Short(258, {8, 8, 8}), b.Pointer(cExifTag, 2),
                       b.Undefined(cIptcTag, Dataset(2, 25, "a") + Dataset(2, 25, "b"))}, 1},
                     {{b.Long(513, {0}), b.Long(514, {4})}},
                     {{b.Rational(33434, 1, 250), b.Pointer(cExifInterTag, 3),
                       b.Undefined(cMakerNoteTag, NoteDirectory(true, {b.Ascii(6, "EOS")}, 0, 0))}},
                     {{b.Ascii(1, "R98")}}};
    return b.Build();
}

QByteArray SmallJpeg()
{
    const QByteArray jpeg = JpegWithMakerNote("Canon", [](int64_t at) {
        TTiffBuilder b(true);
        return NoteDirectory(true, {b.Ascii(6, "Canon image type"), b.Long(16, {1})}, 0, at);
    });
    // Both extra segments go between the start-of-image bytes and the EXIF segment. The two bytes
    // after ICC_PROFILE say chunk 1 of 1.
    return jpeg.left(2) +
           Segment(0xFFED, QByteArray("Photoshop 3.0\0", 14) + ResourceBlock(1028, {}, Dataset(2, 5, "Title"))) +
           Segment(0xFFE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(40, 'p')) + jpeg.mid(2);
}

QByteArray SmallPsd()
{
    QByteArray psd = QByteArray("8BPS\0\x01", 6).leftJustified(26, '\0');
    psd += QByteArray("\0\0\0\x04", 4) + "mode";
    const QByteArray blocks = ResourceBlock(1028, {}, Dataset(2, 5, "Title")) + ResourceBlock(1060, {}, "<a/>\r\n<b/>");
    // The resource section starts with its big-endian length, here 44 for two blocks of 22 bytes.
    const uint32_t size = uint32_t(blocks.size());
    for (int i = 3; i >= 0; --i) psd += char((size >> (8 * i)) & 0xFF);
    return psd + blocks + QByteArray(8, 0);
}

// ---- Files and peers -------------------------------------------------------------------------------

QString ScratchDir()
{
    // Created on first use and deleted when the process ends normally.
    static QTemporaryDir dir;
    return dir.path();
}

QString WriteScratch(const QString& name, const QByteArray& bytes)
{
    const QString path = ScratchDir() + QLatin1Char('/') + name;
    QFile f(path);
    // A failed open is recorded as a test failure, but the path is still returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // An unreadable file and an empty one both give empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray RunPeer(const QString& program, const QStringList& arguments) { return RunPeerTool(program, arguments); }

QJsonObject ExiftoolTags(const QString& file)
{
    const QByteArray json = RunPeer(QStringLiteral("exiftool"),
                                    {QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-n"),
                                     QStringLiteral("-D"), QStringLiteral("-a"), file});
    // exiftool prints an array with one object per file, hence the first item. Output that does
    // not parse gives an empty object.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().at(0).toObject() : QJsonObject();
}

TTifTag* AddTag(TTifIFD& ifd, int number, TTifTagDataFormat format, const Variant& value)
{
    TTifTag* tag = ifd.Tags()->Add();
    tag->TagNumber = number;
    tag->DataFormat = format;
    tag->SetValue(value);
    return tag;
}

TOwnedPtr<TTif> LoadTif(const QString& file, bool quick)
{
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = file;
    // Load is given no path, so FileName must be set first.
    tif->Load(false, quick);
    return tif;
}

// ---- Peer-made files ------------------------------------------------------------------------------

extern const QStringList ExifArguments = {
    QStringLiteral("-Make=Canon"), QStringLiteral("-Model=Test Camera"), QStringLiteral("-Orientation#=6"),
    QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-ExposureTime=0.004"),
    QStringLiteral("-FNumber=2.8"), QStringLiteral("-ISO=200"), QStringLiteral("-GPSLatitude=48.5"),
    QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=9.25"), QStringLiteral("-GPSLongitudeRef=E"),
    QStringLiteral("-UserComment=Hello world"), QStringLiteral("-InteropIndex=R98"), QStringLiteral("-Artist=Someone"),
};
// Repeated arguments for a list tag add items, so the file gets three keywords and two subjects.
extern const QStringList IptcXmpArguments = {
    QStringLiteral("-IPTC:Keywords=alpha"), QStringLiteral("-IPTC:Keywords=beta"), QStringLiteral("-IPTC:Keywords=gamma"),
    QStringLiteral("-IPTC:Headline=Head line"), QStringLiteral("-IPTC:City=Bern"), QStringLiteral("-XMP-dc:Title=Titel"),
    QStringLiteral("-XMP-dc:Subject=one"), QStringLiteral("-XMP-dc:Subject=two"),
};

// An ImageMagick file of the name (its extension chooses the format) filled by exiftool.
QString MakeFile(const QString& name, const QStringList& convertOptions, const QStringList& exiftoolArguments)
{
    const QString path = ScratchDir() + QLatin1Char('/') + name;
    RunPeer(QStringLiteral("convert"), QStringList{QStringLiteral("-size"), QStringLiteral("64x48"),
                                                   QStringLiteral("gradient:red-blue")} + convertOptions + QStringList{path});
    // Without -overwrite_original exiftool would leave a backup beside the file, which
    // FolderEntries would then list.
    RunPeer(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} +
                                            exiftoolArguments + QStringList{path});
    return path;
}

QString ThumbnailFile()
{
    const QString path = ScratchDir() + QStringLiteral("/thumb.jpg");
    RunPeer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("xc:blue"), path});
    return path;
}


// A valid profile of more than 64 KB: sRGB primaries with long tabulated tone curves.
QByteArray LargeProfile()
{
    // 40000 entries of two bytes make 80000 bytes, so even one stored curve exceeds 64 KB.
    std::vector<cmsUInt16Number> table(40000);
    // A straight ramp over the full range: entry 20000 is 32768 and the last, 39999, is 65535.
    for (size_t i = 0; i < table.size(); ++i) table[i] = cmsUInt16Number(i * 65535 / (table.size() - 1));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // With no buffer this call only reports the size; the second one fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), 0);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // The three channels share this one curve, so it is freed once.
    cmsFreeToneCurve(curve);
    return bytes;
}

// exiftool's validation warnings of a file, without the lines that name the file itself.
QStringList ValidationWarnings(const QString& file)
{
    const QByteArray out = RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                                QStringLiteral("-a"), QStringLiteral("-s"), file});
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Column padding is collapsed so that warnings of two files compare as equal text.
    for (QString& line : lines) line = line.simplified();
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Validate")); });
    return lines;
}

// Warnings the rewritten file has that the source did not.
QStringList NewWarnings(const QString& source, const QString& written)
{
    const QStringList before = ValidationWarnings(source);
    QStringList added;
    for (const QString& w : ValidationWarnings(written))
        if (!before.contains(w)) added << w;
    return added;
}

int InChildWithFileSizeLimit(int64_t Limit, const std::function<int()>& Body)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // A child that hangs is killed after 60 seconds and the parent then returns -1.
        alarm(60);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fsize{rlim_t(Limit), rlim_t(Limit)};
        // Set in the child only, so the test process keeps its own limit.
        setrlimit(RLIMIT_FSIZE, &fsize);
        // _exit skips static destructors; a plain exit would delete the scratch folder the parent
        // still uses.
        _exit(Body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    // Only the low eight bits survive: a Body returning 256 reads as 0 and one returning -1 as
    // 255.
    return WEXITSTATUS(status);
}

QStringList FolderEntries(const QString& File)
{
    // Gives bare names, not paths, and leaves out subfolders. File itself need not exist.
    return QFileInfo(File).dir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace brs::test
