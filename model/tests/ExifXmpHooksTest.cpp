// The record's XMP steps as the XMP unit answers them: the photo date of a file whose date is only in its
// packet, the packet's orientation following a turn, and photo dates read on several threads at once.
#include "ExifTestSupport.h"

#include "model/uWallSched_Exif.h"

#include <thread>
#include <vector>

namespace brs::test {

TEST_F(ExifTest, PhotoDateFromThePacketOnly)
{
    const struct {
        const char* Case;
        QStringList Tags;
        TDateTime Expected;
    } cases[] = {
        {"exif:DateTimeOriginal", {"-XMP-exif:DateTimeOriginal=2018:07:08 09:10:11"},
         EncodeDate(2018, 7, 8) + EncodeTime(9, 10, 11, 0)},
        {"photoshop:DateCreated", {"-XMP-photoshop:DateCreated=2017:01:02 03:04:05"},
         EncodeDate(2017, 1, 2) + EncodeTime(3, 4, 5, 0)},
        {"original first", {"-XMP-exif:DateTimeOriginal=2016:05:05 05:05:05", "-XMP-photoshop:DateCreated=2015:01:01"},
         EncodeDate(2016, 5, 5) + EncodeTime(5, 5, 5, 0)},
    };
    for (const auto& c : cases) {
        const QString file = MakeTaggedJpeg(Path(QStringLiteral("xmpdate.jpg")), 32, 24, c.Tags);
        EXPECT_DOUBLE_EQ(RecordFor(file)->GetPhotoDate(), c.Expected) << c.Case;
        QFile::remove(file);
    }
}

TEST_F(ExifTest, TurningUpdatesThePacketOrientation)
{
    const QString file = MakeTaggedJpeg(Path(QStringLiteral("xmpturn.jpg")), 48, 32,
                                        {"-Orientation=1", "-XMP-tiff:Orientation=1", "-XMP-dc:Title=kept"});
    RecordFor(file)->UpdateExifRotationOrientation(false, false, 90);
    const QString exif = TagOf(file, QStringLiteral("IFD0:Orientation"));
    EXPECT_EQ(exif, QStringLiteral("8"));
    EXPECT_EQ(TagOf(file, QStringLiteral("XMP-tiff:Orientation")), exif);
    EXPECT_EQ(TagOf(file, QStringLiteral("XMP-dc:Title")), QStringLiteral("kept"));
}

// Reader threads ask for photo dates at once (clean under ThreadSanitizer with BRS_SANITIZE=thread).
TEST_F(ExifTest, PhotoDatesOnEightReaderThreads)
{
    const QString file = MakeTaggedJpeg(Path(QStringLiteral("xmpthreads.jpg")), 32, 24,
                                        {"-XMP-exif:DateTimeOriginal=2018:07:08 09:10:11"});
    const TDateTime expected = EncodeDate(2018, 7, 8) + EncodeTime(9, 10, 11, 0);
    std::vector<TOwnedPtr<TImageItem>> items;
    for (int i = 0; i < 8; ++i) items.push_back(RecordFor(file));
    std::vector<TDateTime> dates(8, 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) dates[size_t(i)] = DetermineExifPhotoDate(*items[size_t(i)]);
        });
    for (std::thread& t : readers) t.join();
    for (const TDateTime d : dates) EXPECT_DOUBLE_EQ(d, expected);
}

}  // namespace brs::test
