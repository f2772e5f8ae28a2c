// The readers against exiftool: JPEG, TIFF (both byte orders) and Photoshop files made by ImageMagick and
// filled by exiftool; our IFD 0, IFD 1, EXIF, Interoperability and IPTC tags, thumbnails, XMP lines and a
// multi-segment ICC profile (made with lcms2) must agree with what exiftool reads.
#include "TifFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace brs::test {
namespace {

// Pointers and strip tables read as offsets, which exiftool shows moved to file positions.
bool IsOffsetTag(int number)
{
    return number == 273 || number == 279 || number == 513 || number == 34665 || number == 40965 || number == 34853;
}

// Tags that exiftool reads as directories of their own rather than as tags.
bool IsSubdirectoryTag(int number)
{
    return number == cExifTag || number == cExifInterTag || number == 34853 || number == cIptcTag ||
           number == cXMPTag || number == cICCTag;
}

QList<double> Numbers(const QJsonValue& v)
{
    QList<double> out;
    if (v.isDouble()) return {v.toDouble()};
    for (const QString& part : v.toVariant().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        out << part.toDouble(&ok);
        if (!ok) return {};
    }
    return out;
}

// The numbers a tag holds, rationals as quotients.
QList<double> Numbers(const TTifTag& tag)
{
    QList<double> out;
    const QByteArray& d = tag.Data;
    const int unit = BytesPerComponent(tag.DataFormat);
    for (qsizetype at = 0; unit > 0 && at + unit <= d.size(); at += unit) {
        const char* p = d.constData() + at;
        switch (tag.DataFormat) {
        case tdfUnsignedByte: case tdfUndefined: out << uchar(*p); break;
        case tdfSignedByte: out << qint8(*p); break;
        case tdfUnsignedShort: out << qFromLittleEndian<quint16>(p); break;
        case tdfSignedShort: out << qFromLittleEndian<qint16>(p); break;
        case tdfUnsignedLong: out << qFromLittleEndian<quint32>(p); break;
        case tdfSignedLong: out << qFromLittleEndian<qint32>(p); break;
        case tdfUnsignedRational: out << double(qFromLittleEndian<quint32>(p)) / qFromLittleEndian<quint32>(p + 4); break;
        case tdfSignedRational: out << double(qFromLittleEndian<qint32>(p)) / qFromLittleEndian<qint32>(p + 4); break;
        case tdfSingleFloat: out << qFromLittleEndian<float>(p); break;
        case tdfDoubleFloat: out << qFromLittleEndian<double>(p); break;
        default: break;
        }
    }
    return out;
}

bool SameNumbers(const QList<double>& a, const QList<double>& b)
{
    if (a.isEmpty() || a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-6 * std::max(1.0, std::fabs(a[i]))) return false;
    return true;
}

QString Text(const QJsonValue& v)
{
    if (v.isArray()) {
        QStringList items;
        for (const QJsonValue& item : v.toArray()) items << item.toVariant().toString();
        return items.join(QLatin1Char(','));
    }
    return v.toVariant().toString();
}

// Whether our tag holds what exiftool shows for it.
bool Agrees(const TTifTag& tag, const QJsonValue& val)
{
    const QString text = Text(val).trimmed();
    switch (tag.DataFormat) {
    case tdfAsciiString: return tag.Value().ToString().trimmed() == text;
    case tdfUndefined: {
        QByteArray bytes = tag.Data;
        if (tag.TagNumber == cUserCommentTag) bytes = bytes.mid(8);
        while (bytes.endsWith('\0')) bytes.chop(1);
        return QString::fromLatin1(bytes).trimmed() == text || SameNumbers(Numbers(tag), Numbers(val));
    }
    default: return SameNumbers(Numbers(tag), Numbers(val)) || tag.Value().ToString() == text;
    }
}

// Every tag exiftool reads in the groups of our directories is ours with the same value, and we hold no
// tag it does not read (but the UserComment the JPEG reader adds to IFD 0).
void ExpectAgreement(const TTif& tif, const QString& file, const QStringList& groups, const QString& makerGroup = {})
{
    const std::map<QString, const TTifIFD*> dirs = {
        {makerGroup, tif.MakerNotes()},
        {QStringLiteral("IFD0"), tif.IFDs()->Count() > 0 ? tif.IFDs()->Items(0) : nullptr},
        {QStringLiteral("IFD1"), tif.IFDs()->Count() > 1 ? tif.IFDs()->Items(1) : nullptr},
        {QStringLiteral("ExifIFD"), tif.ExifIFD()},
        {QStringLiteral("InteropIFD"), tif.ExifInterIFD()},
        {QStringLiteral("IPTC"), tif.IPTCIFD()},
    };
    const QJsonObject tags = ExiftoolTags(file);
    std::map<QString, int> seen;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        const QString group = it.key().section(QLatin1Char(':'), 0, 0);
        if (!groups.contains(group)) continue;
        const int id = it.value().toObject().value(QStringLiteral("id")).toInt(-1);
        if (id < 0) continue;
        const TTifIFD* dir = dirs.at(group);
        ASSERT_NE(dir, nullptr) << file.toStdString() << ": no " << group.toStdString();
        const TTifTag* tag = dir->FindTag(id);
        ++seen[group];
        ASSERT_NE(tag, nullptr) << file.toStdString() << ": " << it.key().toStdString() << " (" << id << ") missing";
        if (IsOffsetTag(id)) continue;
        const QJsonValue val = it.value().toObject().value(QStringLiteral("val"));
        EXPECT_TRUE(Agrees(*tag, val)) << file.toStdString() << ": " << it.key().toStdString() << " reads "
                                       << tag->Value().ToString().toStdString() << ", exiftool "
                                       << Text(val).toStdString();
    }
    for (const QString& group : groups) {
        const TTifIFD* dir = dirs.at(group);
        int ours = 0;
        for (int i = 0; dir && i < dir->Tags()->Count(); ++i)
            ours += IsSubdirectoryTag(dir->Tags()->Items(i)->TagNumber) ? 0 : 1;
        if (group == QLatin1String("IFD0") && file.endsWith(QLatin1String(".jpg")) && dir && dir->FindTag(cUserCommentTag))
            --ours;
        EXPECT_EQ(ours, seen[group]) << file.toStdString() << ": tags of " << group.toStdString();
    }
}

void ExpectXmpLines(const TTif& tif, const QString& file)
{
    QString packet = QString::fromUtf8(RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), file}));
    packet.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_FALSE(packet.isEmpty());
    const QString ours = tif.XMPData()->List().join(QLatin1Char('\n'));
    const auto trimEnd = [](QString s) {
        while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar(0))) s.chop(1);
        return s;
    };
    EXPECT_EQ(trimEnd(ours).toStdString(), trimEnd(packet).toStdString()) << file.toStdString();
}

TEST(TifReadPeer, JpegAgreesWithExiftool)
{
    const QString thumb = ThumbnailFile();
    const QString file = MakeFile(QStringLiteral("camera.jpg"), {},
                                  ExifArguments + IptcXmpArguments + QStringList{QStringLiteral("-ThumbnailImage<=") + thumb});
    const auto tif = LoadTif(file);
    EXPECT_EQ(tif->ByteOrder, tboMotorola);  // exiftool writes EXIF big-endian
    ExpectAgreement(*tif, file, {QStringLiteral("IFD0"), QStringLiteral("IFD1"), QStringLiteral("ExifIFD"),
                                 QStringLiteral("InteropIFD"), QStringLiteral("IPTC")});
    EXPECT_EQ(tif->IPTCIFD()->FindTag(25)->Value().ToString(), QStringLiteral("alpha,beta,gamma"));
    ASSERT_NE(tif->ThumbStream(), nullptr);
    EXPECT_EQ(*tif->ThumbStream(), RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file}));
    ExpectXmpLines(*tif, file);
    EXPECT_TRUE(tif->TagValue(33434, AllIFDTypes).startsWith(QStringLiteral("1/250")));
}

TEST(TifReadPeer, TiffInBothByteOrdersAgreesWithExiftool)
{
    const struct {
        const char* Name;
        QStringList Options;
        TTifByteOrder Order;
    } cases[] = {
        {"intel.tif", {QStringLiteral("-define"), QStringLiteral("tiff:endian=lsb")}, tboIntel},
        {"motorola.tif", {QStringLiteral("-define"), QStringLiteral("tiff:endian=msb")}, tboMotorola},
    };
    for (const auto& c : cases) {
        const QString file = MakeFile(QLatin1String(c.Name), c.Options, ExifArguments + IptcXmpArguments);
        const auto tif = LoadTif(file);
        EXPECT_EQ(tif->ByteOrder, c.Order) << c.Name;
        ExpectAgreement(*tif, file, {QStringLiteral("IFD0"), QStringLiteral("ExifIFD"), QStringLiteral("InteropIFD"),
                                     QStringLiteral("IPTC")});
        ExpectXmpLines(*tif, file);
        // Quick reading keeps to the main and EXIF directories.
        const auto quick = LoadTif(file, true);
        EXPECT_EQ(quick->ExifIFD()->Tags()->Count(), tif->ExifIFD()->Tags()->Count()) << c.Name;
        EXPECT_EQ(quick->ExifInterIFD()->Tags()->Count(), 0) << c.Name;
        EXPECT_EQ(quick->IPTCIFD()->Tags()->Count(), 0) << c.Name;
        EXPECT_FALSE(quick->HasXMP()) << c.Name;
    }
}

TEST(TifReadPeer, PhotoshopResourcesAgreeWithExiftool)
{
    const QString file = MakeFile(QStringLiteral("layers.psd"), {}, IptcXmpArguments);
    const auto tif = LoadTif(file);
    EXPECT_EQ(tif->ByteOrder, tboMotorola);
    ExpectAgreement(*tif, file, {QStringLiteral("IPTC")});
    ExpectXmpLines(*tif, file);
    EXPECT_NE(tif->IPTCResources()->FindResource(1028), nullptr);
}

// An IPTC tag typed LONG in a big-endian TIFF keeps its bytes (no byte-order change) and is read.
TEST(TifReadPeer, IptcTypedLongInMotorolaTiff)
{
    const QByteArray iim = Dataset(2, 25, "kw1") + Dataset(2, 25, "kw2") + Dataset(2, 5, "Name") + QByteArray(3, 0);
    TTiffBuilder b(true);
    b.Directories = {{{b.Short(256, {1}), TEntry{cIptcTag, 4, uint32_t(iim.size() / 4), iim}}}};
    const QString file = WriteScratch(QStringLiteral("iptclong.tif"), b.Build());
    const auto tif = LoadTif(file);
    EXPECT_EQ(tif->IPTCIFD()->FindTag(25)->Value().ToString(), QStringLiteral("kw1,kw2"));
    EXPECT_EQ(tif->IPTCIFD()->FindTag(5)->Value().ToString(), QStringLiteral("Name"));
    const QJsonObject peer = ExiftoolTags(file);
    EXPECT_EQ(Text(peer.value(QStringLiteral("IPTC:Keywords")).toObject().value(QStringLiteral("val"))), QStringLiteral("kw1,kw2"));
}

// Maker notes as the cameras write them are read by exiftool to the same tags and values: Canon (a
// directory whose values count from the TIFF header), Nikon (a TIFF structure of its own) and Fujifilm
// (values counting from the note's start).
TEST(TifReadPeer, MakerNotesAgreeWithExiftool)
{
    const auto entries = [](bool motorola) {
        TTiffBuilder b(motorola);
        return std::vector<TEntry>{b.Ascii(6, "Image type text"), b.Short(7, {1, 2, 3}), b.Long(16, {0x80000001})};
    };
    const struct {
        const char* Make;
        const char* Group;
        std::function<QByteArray(int64_t)> Note;
    } cases[] = {
        {"Canon", "Canon", [&](int64_t at) { return NoteDirectory(true, entries(true), 0, at); }},
        {"NIKON CORPORATION", "Nikon",
         [&](int64_t) {
             TTiffBuilder b(true);
             b.Directories = {{{b.Undefined(1, "0210"), b.Short(2, {0, 200}), b.Ascii(4, "FINE  "),
                                b.Ascii(5, "AUTO        ")}}};
             return QByteArray("Nikon\0\x02\x10\0\0", 10) + b.Build();
         }},
        {"FUJIFILM", "FujiFilm",
         [&](int64_t) {
             TTiffBuilder b(false);
             return QByteArray("FUJIFILM\x0C\0\0\0", 12) +
                    NoteDirectory(false, {b.Undefined(0, "0130"), b.Ascii(0x1001, "NORMAL "), b.Short(0x1002, {1})}, 12, 0);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString file = WriteScratch(QStringLiteral("peer-note%1.jpg").arg(n++), JpegWithMakerNote(c.Make, c.Note));
        const auto tif = LoadTif(file);
        ASSERT_GT(tif->MakerNotes()->Tags()->Count(), 0) << c.Make;
        ExpectAgreement(*tif, file, {QLatin1String(c.Group)}, QLatin1String(c.Group));
    }
}

// ---- Colour profiles ----

// The file's APP2 segments and the rest, split.
QList<QByteArray> SegmentsOf(const QByteArray& jpeg, int marker, QByteArray& rest)
{
    QList<QByteArray> found;
    rest = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0xDA) {
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        const QByteArray segment = jpeg.mid(at, length + 2);
        if (((uchar(jpeg[at]) << 8) | uchar(jpeg[at + 1])) == marker) found << segment;
        else rest += segment;
        at += length + 2;
    }
    rest += jpeg.mid(at);
    return found;
}

TEST(TifReadPeer, ProfileOverSeveralSegmentsIsJoinedInChunkOrder)
{
    const QByteArray profile = LargeProfile();
    ASSERT_GT(profile.size(), 65536);
    const QString icc = WriteScratch(QStringLiteral("large.icc"), profile);
    const QString file = MakeFile(QStringLiteral("profile.jpg"), {},
                                  {QStringLiteral("-Make=Canon"), QStringLiteral("-ICC_Profile<=") + icc});
    const auto tif = LoadTif(file);
    ASSERT_NE(tif->FindTag(cICCTag, AllIFDTypes), nullptr);
    EXPECT_EQ(tif->FindTag(cICCTag, AllIFDTypes)->Data, profile);

    // Chunks out of order still join; a missing or repeated chunk leaves the profile out.
    QByteArray rest;
    const QList<QByteArray> chunks = SegmentsOf(ReadFile(file), 0xFFE2, rest);
    ASSERT_GE(chunks.size(), 2);
    const auto withChunks = [&](const QList<QByteArray>& list) {
        QByteArray jpeg = rest.left(2);
        for (const QByteArray& c : list) jpeg += c;
        return LoadTif(WriteScratch(QStringLiteral("chunks.jpg"), jpeg + rest.mid(2)));
    };
    QList<QByteArray> reversed(chunks.rbegin(), chunks.rend());
    EXPECT_EQ(withChunks(reversed)->FindTag(cICCTag, AllIFDTypes)->Data, profile);
    EXPECT_EQ(withChunks(chunks.mid(1))->FindTag(cICCTag, AllIFDTypes), nullptr);
    EXPECT_EQ(withChunks(chunks + chunks.mid(0, 1))->FindTag(cICCTag, AllIFDTypes), nullptr);
}

// A JPEG without an EXIF segment gets an IFD 0 to hold its profile, which reads as exiftool gives it.
TEST(TifReadPeer, ProfileWithoutExifIsStored)
{
    const QString icc = WriteScratch(QStringLiteral("small.icc"), LargeProfile());
    const QString file = MakeFile(QStringLiteral("noexif.jpg"), {}, {QStringLiteral("-ICC_Profile<=") + icc});
    const auto tif = LoadTif(file);
    EXPECT_FALSE(tif->HasExif());
    ASSERT_EQ(tif->IFDs()->Count(), 1);
    ASSERT_NE(tif->FindTag(cICCTag, AllIFDTypes), nullptr);
    EXPECT_EQ(tif->FindTag(cICCTag, AllIFDTypes)->Data,
              RunPeer(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), file}));
}

// EXIF in any shape counts as EXIF: an Exif or GPS sub-directory, or a main directory alone with descriptive
// tags (as editing tools and some phones write it); the layout of a TIFF, the writer's Software tag, an
// upright Orientation and an XMP packet alone do not.
TEST(TifReadPeer, ExifInAnyShapeCountsAsExif)
{
    const struct {
        const char* Name;
        QStringList Arguments;
        bool HasExif;
    } cases[] = {
        {"sub.jpg", {"-ExifIFD:ExposureTime=1/100"}, true},
        {"artist.jpg", {"-IFD0:Artist=Ann"}, true},
        {"copyright.jpg", {"-IFD0:Copyright=(c) Ann"}, true},
        {"turned.jpg", {"-IFD0:Orientation#=6"}, true},
        {"gps.jpg", {"-GPS:GPSLatitude=10", "-GPS:GPSLatitudeRef=N"}, true},
        {"upright.jpg", {"-IFD0:Orientation#=1"}, false},
        {"software.jpg", {"-IFD0:Software=Writer"}, false},
        {"xmp.jpg", {"-XMP-dc:Title=Only XMP"}, false},
        {"none.jpg", {"-all="}, false},
        {"artist.tif", {"-IFD0:Artist=Ann"}, true},
        {"plain.tif", {"-IFD0:Software=Writer"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = MakeFile(QString::fromLatin1(c.Name), {}, QStringList{QStringLiteral("-all=")} + c.Arguments);
        EXPECT_EQ(LoadTif(file)->HasExif(), c.HasExif);
        EXPECT_EQ(LoadTif(file, true)->HasExif(), c.HasExif);
    }
}

}  // namespace
}  // namespace brs::test
