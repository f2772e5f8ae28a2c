// Damaged files: every truncation of a small JPEG and TIFF, directory loops, pointers back to IFD 0,
// huge counts and offsets, overlapping values and a self-nested Nikon note all load (or fail with the
// reader's own message) in bounded time and memory, and the file is never changed.
#include "TifFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

// Loads a file strictly and silently: strictly it loads or raises ETifError with one of the two
// messages; silently it never raises; the file's bytes stay as they were.
void ExpectSafeLoad(const QString& file, const std::string& what)
{
    const QByteArray before = ReadFile(file);
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = file;
    try {
        tif->Load(false, false);
    } catch (const ETifError& e) {
        EXPECT_TRUE(e.Message() == QLatin1String("Invalid TIF file.") || e.Message() == QLatin1String("Invalid JPG file."))
            << what << ": " << e.Message().toStdString();
    } catch (const Exception& e) {
        ADD_FAILURE() << what << ": " << e.Message().toStdString();
    }
    EXPECT_NO_THROW(tif->Load(true, false)) << what;
    EXPECT_NO_THROW(tif->Load(true, true)) << what;
    EXPECT_EQ(ReadFile(file), before) << what;
}

int64_t HeldBytes(const TTif& tif)
{
    int64_t total = 0;
    const auto add = [&total](const TTifIFD* ifd) {
        total += ifd->ThumbStream.size();
        for (int i = 0; i < ifd->Tags()->Count(); ++i) total += ifd->Tags()->Items(i)->Data.size();
    };
    for (int i = 0; i < tif.IFDs()->Count(); ++i) add(tif.IFDs()->Items(i));
    for (const TTifIFD* ifd : {tif.ExifIFD(), tif.ExifInterIFD(), tif.MakerNotes(), tif.IPTCIFD()}) add(ifd);
    return total;
}

TEST(TifDamage, EveryTruncationOfASmallJpegAndTiff)
{
    const QByteArray withMore = SmallJpeg();
    const QByteArray tiff = SmallTiff();
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("cut.jpg"), withMore}, std::pair{QStringLiteral("cut.tif"), tiff}}) {
        const int64_t limit = name.endsWith(QLatin1String(".jpg")) ? bytes.indexOf("\xFF\xDA") + 20 : bytes.size();
        for (int64_t size = 0; size <= limit; ++size)
            ExpectSafeLoad(WriteScratch(name, bytes.left(size)), name.toStdString() + " cut at " + std::to_string(size));
    }
    // The whole files read completely.
    const auto full = LoadTif(WriteScratch(QStringLiteral("whole.tif"), tiff));
    EXPECT_EQ(full->IFDs()->Count(), 2);
    EXPECT_EQ(full->IPTCIFD()->FindTag(25)->Value().ToString(), QStringLiteral("a,b"));
    EXPECT_EQ(full->ExifInterIFD()->Tags()->Count(), 1);
    EXPECT_EQ(full->MakerNotes()->FindTag(6)->Value().ToString(), QStringLiteral("EOS"));
}

TEST(TifDamage, LoopsAndPointersBackEndThere)
{
    const struct {
        const char* Name;
        std::function<void(TTiffBuilder&)> Shape;
        int IFDs;
        int ExifTags;
        int InterTags;
    } cases[] = {
        {"chain back to IFD 0", [](TTiffBuilder& b) { b.Directories[1].Next = 0; }, 2, 1, 0},
        {"IFD pointing to itself", [](TTiffBuilder& b) { b.Directories[0].Next = 0; }, 1, 1, 0},
        {"EXIF pointer to IFD 0", [](TTiffBuilder& b) { b.Directories[0].Entries[1].PointsTo = 0; }, 2, 0, 0},
        {"Interoperability pointer to the EXIF IFD",
         [](TTiffBuilder& b) { b.Directories[2].Entries.push_back(b.Pointer(cExifInterTag, 2)); }, 2, 2, 0},
    };
    for (const auto& c : cases) {
        TTiffBuilder b(false);
        b.Directories = {{{b.Ascii(271, "Make"), b.Pointer(cExifTag, 2)}, 1}, {{b.Short(259, {6})}}, {{b.Short(37384, {1})}}};
        c.Shape(b);
        const QString file = WriteScratch(QStringLiteral("loop.tif"), b.Build());
        ExpectSafeLoad(file, c.Name);
        const auto tif = LoadTif(file);
        EXPECT_EQ(tif->IFDs()->Count(), c.IFDs) << c.Name;
        EXPECT_EQ(tif->ExifIFD()->Tags()->Count(), c.ExifTags) << c.Name;
        EXPECT_EQ(tif->ExifInterIFD()->Tags()->Count(), c.InterTags) << c.Name;
    }
}

TEST(TifDamage, HugeCountsAndOffsetsAllocateNothing)
{
    TTiffBuilder b(false);
    b.Directories = {{{TEntry{270, 1, 0xFFFFFFFFu, b.U32(8), -1, true}, TEntry{271, 5, 0x40000000u, b.U32(8), -1, true},
                       TEntry{272, 2, 64, b.U32(0xFFFFFFF0u), -1, true}, TEntry{273, 99, 0xFFFFFFFFu, b.U32(8), -1, true},
                       b.Long(513, {8}), b.Long(514, {0xFFFFFFFFu})},
                      -1, 0xFFFFFFF0}};
    const QString file = WriteScratch(QStringLiteral("huge.tif"), b.Build());
    ExpectSafeLoad(file, "huge");
    const auto tif = LoadTif(file);
    ASSERT_EQ(tif->IFDs()->Count(), 1);
    EXPECT_EQ(tif->IFDs()->Items(0)->Tags()->Count(), 6);
    EXPECT_EQ(HeldBytes(*tif), 8);  // the two inline longs
    EXPECT_EQ(tif->IFDs()->Items(0)->FindTag(273)->DataFormat, tdfUnknown);
}

// Many directories whose entries all point to the same megabyte: without a bound the load would hold
// gigabytes; it holds at most twice the file's size and the fixed allowance.
TEST(TifDamage, OverlappingValuesAreBounded)
{
    const int64_t region = 1 << 20;
    const int directories = 50;
    QByteArray file("II\x2A\0", 4);
    const auto u16 = [](uint32_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    const auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    file += u32(uint32_t(8 + region));
    file += QByteArray(region, 'v');
    for (int d = 0; d < directories; ++d) {
        const uint32_t next = d + 1 < directories ? uint32_t(file.size() + 2 + 100 * 12 + 4) : 0;
        file += u16(100);
        for (int e = 0; e < 100; ++e) file += u16(uint32_t(1000 + e)) + u16(1) + u32(uint32_t(region)) + u32(8);
        file += u32(next);
    }
    const auto tif = LoadTif(WriteScratch(QStringLiteral("overlap.tif"), file));
    EXPECT_EQ(tif->IFDs()->Count(), directories);
    EXPECT_LE(HeldBytes(*tif), 2 * int64_t(file.size()) + (1 << 20));
    EXPECT_GT(HeldBytes(*tif), 0);
}

// A Nikon note whose own TIFF carries the same note again is read one level deep.
TEST(TifDamage, SelfNestedNikonNoteIsReadOneLevelDeep)
{
    const auto nikonNote = [](int64_t) {
        TTiffBuilder inner(true);
        inner.Directories = {{{inner.Ascii(4, "FINE  ")}}};
        const QByteArray innerNote = QByteArray("Nikon\0\x02\x10\0\0", 10) + inner.Build();
        TTiffBuilder b(true);
        b.Directories = {{{b.Ascii(271, "NIKON"), b.Undefined(cMakerNoteTag, innerNote), b.Pointer(cExifTag, 0)}, 0}};
        return QByteArray("Nikon\0\x02\x10\0\0", 10) + b.Build();
    };
    const QString file = WriteScratch(QStringLiteral("nested.jpg"), JpegWithMakerNote("NIKON", nikonNote));
    ExpectSafeLoad(file, "nested Nikon");
    const auto tif = LoadTif(file);
    EXPECT_EQ(tif->MakerNotes()->IFDType, QStringLiteral("3"));
    EXPECT_NE(tif->MakerNotes()->FindTag(cMakerNoteTag), nullptr);
    EXPECT_EQ(tif->MakerNotes()->FindTag(4), nullptr);
}

}  // namespace
}  // namespace brs::test
