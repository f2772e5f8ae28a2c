// The metadata document: its directories, lookups in the fixed order, removal, the Has... answers,
// thumbnails, copies, storing in a model file, and the document-level formatted values with the maker-note
// tables and the Canon sub-tables.
#include "TagFixtures.h"
#include "TifSample.h"

#include "foundation/objects/ComponentStream.h"
#include "TagTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

using test::AddTag;
using test::AddText;
using test::Longs;
using test::Shorts;

using sample::FillCanon;

using TifPtr = TOwnedPtr<TTif>;
TifPtr NewTif() { return TifPtr(NewObject<TTif>(nullptr)); }

// Pins the answers before any load: a lookup without a hit returns an empty text instead of
// raising, and a missing thumbnail is a null pointer, not a pointer to an empty array, so callers
// must check it before dereferencing. The four fixed directories exist and carry their names from
// construction on.
TEST(TifDocument, NeverLoaded)
{
    const auto tif = NewTif();
    EXPECT_FALSE(tif->HasMetaData());
    EXPECT_FALSE(tif->HasExif());
    EXPECT_FALSE(tif->HasIPTC());
    EXPECT_FALSE(tif->HasXMP());
    EXPECT_FALSE(tif->HasExifThumb());
    EXPECT_EQ(tif->ThumbStream(), nullptr);
    EXPECT_EQ(tif->LargestThumbStream(), nullptr);
    EXPECT_EQ(tif->TagValue(271, AllIFDTypes), "");
    EXPECT_EQ(tif->TagValueByName("Make", AllIFDTypes), "");
    EXPECT_EQ(tif->TagValueRaw(271, AllIFDTypes).ToString(), "");
    EXPECT_EQ(tif->ByteOrder, tboUnknown);
    EXPECT_EQ(tif->DataSizeLimit, -1);
    EXPECT_EQ(tif->ExifIFD()->Name(), "Exif IFD");
    EXPECT_EQ(tif->ExifInterIFD()->Name(), "Exif Interoperability IFD");
    EXPECT_EQ(tif->ExifMarkerNotesIFD()->Name(), "Exif Marker Notes IFD");
    EXPECT_EQ(tif->IPTCIFD()->Name(), "Iptc IFD");
    // The short accessors return the very same objects as the long ones, so a change through
    // either is seen through both.
    EXPECT_EQ(tif->Exif(), tif->ExifIFD());
    EXPECT_EQ(tif->IPTC(), tif->IPTCIFD());
    EXPECT_EQ(tif->MakerNotes(), tif->ExifMarkerNotesIFD());
}

TEST(TifDocument, FindTagSearchesInTheFixedOrder)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    // Each row gives a tag number, the kinds to search and the directory the hit must come from,
    // with nullptr for no hit. Tag 274 sits in both IFD 0 and the EXIF IFD: with all kinds IFD 0
    // wins, with itExif alone the EXIF one is found. Tag 33437 lives in the EXIF IFD, so a search
    // limited to base and IPTC misses it.
    const struct {
        int Number;
        TTifIFDTypes Kinds;
        TTifIFD* In;
    } cases[] = {
        {274, AllIFDTypes, tif->IFDs()->Items(0)},
        {274, {itExif}, tif->ExifIFD()},
        {259, AllIFDTypes, tif->IFDs()->Items(1)},
        {1, AllIFDTypes, tif->ExifInterIFD()},  // interoperability before the maker notes' tag 1
        {1, {itMakerNotes, itIPTC}, tif->ExifMarkerNotesIFD()},
        {5, AllIFDTypes, tif->IPTCIFD()},
        {274, {itGps}, nullptr},
        {2, AllIFDTypes, nullptr},
        {33437, {itBase, itIPTC}, nullptr},
    };
    for (const auto& c : cases) {
        TTifTag* tag = tif->FindTag(c.Number, c.Kinds);
        // A tag reaches its directory through its collection's owner. Comparing directories rather
        // than tags shows which of several tags with the same number the search chose.
        EXPECT_EQ(tag ? dynamic_cast<TTifIFD*>(tag->Collection()->Owner()) : nullptr, c.In) << c.Number;
    }
}

// RemoveTag deletes one tag per call, the first in search order. The sample holds 274 twice, so
// two calls succeed and the third returns false; removing every copy takes a loop until false.
TEST(TifDocument, RemoveTagOnceThenNothing)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    EXPECT_TRUE(tif->RemoveTag(274, AllIFDTypes));
    EXPECT_EQ(tif->IFDs()->Items(0)->FindTag(274), nullptr);
    EXPECT_TRUE(tif->RemoveTag(274, AllIFDTypes));  // the EXIF IFD's one
    EXPECT_FALSE(tif->RemoveTag(274, AllIFDTypes));
    // Tag 5 is present in the IPTC IFD, but the kinds limit removal just as they limit a search,
    // so nothing is deleted.
    EXPECT_FALSE(tif->RemoveTag(5, {itGps}));
}

TEST(TifDocument, HasAnswersAndThumbnails)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    EXPECT_TRUE(tif->HasMetaData());
    EXPECT_TRUE(tif->HasExif());
    EXPECT_TRUE(tif->HasIPTC());
    EXPECT_TRUE(tif->HasXMP());
    EXPECT_TRUE(tif->HasExifThumb());
    // The result is the address of the directory's own field, not a copy, so it is compared by
    // pointer. With no thumbnail set in the EXIF IFD yet, the answer comes from IFD 1.
    EXPECT_EQ(tif->ThumbStream(), &tif->IFDs()->Items(1)->ThumbStream);
    // Five bytes are fewer than the 14 in IFD 1, which separates the two methods: ThumbStream now
    // prefers the EXIF IFD whatever the size, while LargestThumbStream still picks IFD 1.
    tif->ExifIFD()->ThumbStream = QByteArray(5, 'e');
    EXPECT_EQ(tif->ThumbStream(), &tif->ExifIFD()->ThumbStream);
    EXPECT_EQ(tif->LargestThumbStream(), &tif->IFDs()->Items(1)->ThumbStream);
    tif->ExifIFD()->ThumbStream = QByteArray(14, 'e');  // equal sizes: the EXIF IFD's first
    EXPECT_EQ(tif->LargestThumbStream(), &tif->ExifIFD()->ThumbStream);

    // An IPTC block still held raw in the EXIF IFD's tag, with the IPTC IFD empty, is enough for
    // HasIPTC but not for HasMetaData. HasMetaData is therefore not simply true whenever one of
    // the other answers is.
    const auto iptcOnly = NewTif();
    AddTag(iptcOnly->ExifIFD(), cIptcTag, tdfUndefined, 1, "x");
    EXPECT_TRUE(iptcOnly->HasIPTC());
    EXPECT_FALSE(iptcOnly->HasMetaData());
}

// A damaged file's orientation tag may be of any type: the Has... answer and the dimensions read it as a
// number where it holds one and as absent where not, and never raise.
TEST(TifDocument, AnOrientationOfAnyTypeIsANumberOrAbsent)
{
    // HasExif depends on the orientation alone here, since the "short 1" row, with both dimensions
    // present, expects false. Values 6 and 8 swap width and height. With several components the
    // first counts: bytes 8,1 read as 8. A rational is divided first: 6/1 gives 6 and swaps, 3/2
    // gives 1.5 and does not.
    const struct {
        const char* Case;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
        bool HasExif;
        const char* Dimensions;
    } cases[] = {
        {"short 6", tdfUnsignedShort, 1, Shorts({6}), true, "2000x3000"},
        {"short 1", tdfUnsignedShort, 1, Shorts({1}), false, "3000x2000"},
        {"ASCII 6", tdfAsciiString, 2, QByteArray("6\0", 2), true, "2000x3000"},
        {"ASCII 1", tdfAsciiString, 2, QByteArray("1\0", 2), false, "3000x2000"},
        {"ASCII word", tdfAsciiString, 4, QByteArray("abc\0", 4), false, "3000x2000"},
        {"undefined", tdfUndefined, 2, Shorts({6}), false, "3000x2000"},
        {"unknown format", tdfUnknown, 1, Shorts({6}), false, "3000x2000"},
        {"short without bytes", tdfUnsignedShort, 0, QByteArray(), false, "3000x2000"},
        {"bytes 8,1", tdfUnsignedByte, 2, QByteArray("\x08\x01", 2), true, "2000x3000"},
        {"rational 6/1", tdfUnsignedRational, 1, Longs({6, 1}), true, "2000x3000"},
        {"rational 3/2", tdfUnsignedRational, 1, Longs({3, 2}), false, "3000x2000"},
    };
    for (const auto& c : cases) {
        const auto tif = NewTif();
        TTifIFD* main = tif->IFDs()->Add();
        // Width 3000 and height 2000 differ so that a swap shows in the text: "3000x2000" upright,
        // "2000x3000" rotated.
        AddTag(main, 256, tdfUnsignedLong, 1, Longs({3000}));
        AddTag(main, 257, tdfUnsignedLong, 1, Longs({2000}));
        AddTag(main, 274, c.Format, c.Components, c.Data);
        // Declared outside the macros so that the results outlive them. If Dimensions raised, the
        // text would stay empty and fail the comparison below as well.
        bool hasExif = false;
        QString dimensions;
        EXPECT_NO_THROW(hasExif = tif->HasExif()) << c.Case;
        EXPECT_NO_THROW(dimensions = tif->Dimensions()) << c.Case;
        // Only the absence of an exception matters here, so the text is discarded; formatting
        // takes its own path through the odd data types.
        EXPECT_NO_THROW((void)tif->TagValueByName(QStringLiteral("Orientation"), AllIFDTypes)) << c.Case;
        EXPECT_EQ(hasExif, c.HasExif) << c.Case;
        EXPECT_EQ(dimensions, QLatin1String(c.Dimensions)) << c.Case;
    }
}

TEST(TifDocument, ResetKeepsFileSettings)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    tif->FullDng = true;
    tif->DataSizeLimit = 1000;
    // Reset drops what was read from a file, including thumbnails and the camera make noted in
    // each fixed directory, but keeps the file name, byte order and load settings. Code that
    // reuses a document must change those itself.
    tif->Reset();
    EXPECT_EQ(tif->IFDs()->Count(), 0);
    for (TTifIFD* ifd : {tif->ExifIFD(), tif->ExifInterIFD(), tif->ExifMarkerNotesIFD(), tif->IPTCIFD()}) {
        EXPECT_EQ(ifd->Tags()->Count(), 0);
        EXPECT_TRUE(ifd->ThumbStream.isEmpty());
        EXPECT_TRUE(ifd->CameraMake.isEmpty());
    }
    EXPECT_EQ(tif->IPTCResources()->Count(), 0);
    EXPECT_EQ(tif->XMPData()->Count(), 0);
    EXPECT_EQ(tif->FileName, "/photos/IMG_0001.JPG");
    EXPECT_EQ(tif->ByteOrder, tboIntel);
    EXPECT_TRUE(tif->FullDng);
    EXPECT_EQ(tif->DataSizeLimit, 1000);
}

TEST(TifDocument, FindValueByFormattedText)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    // The search runs over formatted texts, not raw data, and ignores case: "auto; FIRED" finds
    // the flash tag shown as "Auto; Fired". Part of a text is enough, as "harb" finds "Harbour".
    EXPECT_EQ(tif->FindValue("auto; FIRED"), tif->ExifIFD()->FindTag(37385));
    EXPECT_EQ(tif->FindExifValue("eos 10d"), tif->IFDs()->Items(0)->FindTag(272));
    EXPECT_EQ(tif->FindValue("harb"), tif->IPTCIFD()->FindTag(5));
    // "F5.6" does exist, as the text of tag 33437 in the EXIF IFD, so a null result proves that
    // the IPTC search stays within its own kind.
    EXPECT_EQ(tif->FindIPTCValue("F5.6"), nullptr);
    EXPECT_EQ(tif->FindValue("no such text"), nullptr);
    TTifs tifs("Tifs");
    TTif* a = tifs.Add();
    a->FileName = "/a/One.jpg";
    // The whole path is compared without regard to case, folder included.
    EXPECT_EQ(tifs.FindFileName("/A/ONE.JPG"), a);
    EXPECT_EQ(tifs.FindFileName("/a/two.jpg"), nullptr);
}

// Everything the model file carries, compared property by property.
void ExpectSameContent(TTif& a, TTif& b)
{
    EXPECT_EQ(a.FileName, b.FileName);
    EXPECT_EQ(a.ByteOrder, b.ByteOrder);
    EXPECT_EQ(a.XMPData()->List(), b.XMPData()->List());
    // The count is asserted before the loop because the tags are paired by index. A failed ASSERT
    // leaves only this lambda, so the remaining directories are still compared. DataOffset and
    // DataSource are left out, which lets the Assign test use this helper although a copy does not
    // take them over.
    const auto sameIFD = [](TTifIFD* x, TTifIFD* y) {
        EXPECT_EQ(x->Name(), y->Name());
        EXPECT_EQ(x->ThumbStream, y->ThumbStream);
        EXPECT_EQ(x->CameraMake, y->CameraMake);
        ASSERT_EQ(x->Tags()->Count(), y->Tags()->Count());
        for (int i = 0; i < x->Tags()->Count(); ++i) {
            TTifTag* s = x->Tags()->Items(i);
            TTifTag* t = y->Tags()->Items(i);
            EXPECT_EQ(s->TagNumber, t->TagNumber);
            EXPECT_EQ(s->DataFormat, t->DataFormat);
            EXPECT_EQ(s->Components, t->Components);
            EXPECT_EQ(s->Data, t->Data);
        }
    };
    // Unlike the assertion inside the lambda, this one ends the whole helper on a mismatch, since
    // indexing the shorter list would run past its end. The calling test still continues.
    ASSERT_EQ(a.IFDs()->Count(), b.IFDs()->Count());
    for (int i = 0; i < a.IFDs()->Count(); ++i) sameIFD(a.IFDs()->Items(i), b.IFDs()->Items(i));
    sameIFD(a.ExifIFD(), b.ExifIFD());
    sameIFD(a.ExifInterIFD(), b.ExifInterIFD());
    sameIFD(a.ExifMarkerNotesIFD(), b.ExifMarkerNotesIFD());
    sameIFD(a.IPTCIFD(), b.IPTCIFD());
    ASSERT_EQ(a.IPTCResources()->Count(), b.IPTCResources()->Count());
    for (int i = 0; i < a.IPTCResources()->Count(); ++i) {
        EXPECT_EQ(a.IPTCResources()->Items(i)->Code, b.IPTCResources()->Items(i)->Code);
        EXPECT_EQ(a.IPTCResources()->Items(i)->ResourceName, b.IPTCResources()->Items(i)->ResourceName);
        EXPECT_EQ(a.IPTCResources()->Items(i)->Data, b.IPTCResources()->Items(i)->Data);
    }
}

TEST(TifDocument, SaveToFileAndLoadFromFileReproduceTheDocument)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("meta.kvm");
    const auto tif = NewTif();
    FillCanon(*tif);
    tif->SaveToFile(name);
    const auto back = NewTif();
    AddTag(back->ExifIFD(), 999, tdfUnsignedShort, 1, Shorts({1}));  // replaced by the load
    back->LoadFromFile(name);
    ExpectSameContent(*tif, *back);
    EXPECT_EQ(back->TagValue(33437, AllIFDTypes), "F5.6");

    // The four binary properties under their names.
    TOwnedPtr<TTifModel> model(NewObject<TTifModel>());
    tif->CopyTo(model->Tifs(), true);
    const QByteArray plain = WriteComponentToBytes(*model);
    for (const char* binary : {"DataStream", "ThumbDataStream"}) EXPECT_TRUE(plain.contains(binary)) << binary;
}

TEST(TifDocument, LoadFromFileOfAMissingOrDamagedFile)
{
    QTemporaryDir dir;
    const auto tif = NewTif();
    FillCanon(*tif);
    // A missing file is not an error: the call returns quietly and the document keeps its two
    // directories.
    tif->LoadFromFile(dir.filePath("missing.kvm"));
    EXPECT_EQ(tif->IFDs()->Count(), 2);
    QFile bad(dir.filePath("bad.kvm"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no model file");
    // Closing flushes the buffered text to disk; otherwise the load could meet an empty file
    // instead of a damaged one.
    bad.close();
    EXPECT_THROW(tif->LoadFromFile(bad.fileName()), Exception);
    // The failed load raised but left the earlier content in place, so a caller may catch the
    // exception and go on with the old document. The file keeps the 21 bytes written above.
    EXPECT_EQ(tif->IFDs()->Count(), 2);
    EXPECT_EQ(QFile(bad.fileName()).size(), 21);
}

TEST(TifDocument, AssignCopiesValuesButNotPlacement)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    TTifTag* fnumber = tif->ExifIFD()->FindTag(33437);
    // Both placement fields get values other than their defaults, so that -1 and the empty source
    // in the copy prove they were not carried over.
    fnumber->DataOffset = 512;
    fnumber->DataSource = "/photos/IMG_0001.JPG";
    const auto copy = NewTif();
    copy->Assign(tif.get());
    ExpectSameContent(*tif, *copy);
    TTifTag* copied = copy->ExifIFD()->FindTag(33437);
    ASSERT_NE(copied, fnumber);
    EXPECT_EQ(copied->DataOffset, -1);
    EXPECT_EQ(copied->DataSource, "");
    // Assigning onto an existing tag replaces its data but leaves its own placement alone: the
    // offset stays 7, becoming neither the source's 512 nor the default -1.
    const auto tag = test::MakeTag(1, tdfUndefined, 1, "a");
    tag->DataOffset = 7;
    tag->Assign(fnumber);
    EXPECT_EQ(tag->Data, fnumber->Data);
    EXPECT_EQ(tag->DataOffset, 7);
}

TEST(TifDocument, TagValuesThroughTheTablesTheKindsChoose)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    EXPECT_EQ(tif->CameraMake(), "Canon");
    EXPECT_EQ(tif->TagValue(274, AllIFDTypes), QString::fromUtf8("CounterClockwise 90\u00b0"));
    EXPECT_EQ(tif->TagValue(37385, {itExif}), "Auto; Fired");
    EXPECT_EQ(tif->TagValue(5, {itIPTC}), "Harbour");
    // The make "Canon" selects the table that gives maker-note tag 6 its meaning; the number alone
    // does not identify a tag, as the empty GPS result for the same 6 shows.
    EXPECT_EQ(tif->TagValue(6, {itMakerNotes}), "IMG:EOS 10D JPEG");  // Canon ImageType
    EXPECT_EQ(tif->TagValue(6, {itGps}), "");
    // The raw value is the plain number, without the "F" that TagValue puts in front. A raw lookup
    // that finds nothing yields a value that converts to an empty text.
    EXPECT_EQ(tif->TagValueRaw(33437, AllIFDTypes).ToDouble(), 5.6);
    EXPECT_EQ(tif->TagValueRaw(2, AllIFDTypes).ToString(), "");
}

TEST(TifDocument, TagValuesByName)
{
    const auto tif = NewTif();
    FillCanon(*tif);
    // Names match without regard to case and only within the given kinds, so MacroMode is empty
    // under itExif. For Canon a name may stand for one element inside a tag's array, such as
    // MacroMode in tag 1. LensInformation is composed from other values, and with none present its
    // fixed parts remain as "- mm".
    const struct {
        const char* Name;
        TTifIFDTypes Kinds;
        const char* Expected;
    } cases[] = {
        {"fnumber", AllIFDTypes, "F5.6"},
        {"ObjectName", {itIPTC}, "Harbour"},
        {"MacroMode", {itMakerNotes}, "Macro"},            // Canon settings, tag 1
        {"Contrast", {itMakerNotes}, "0"},                 // captioned by its name
        {"canoniso", {itMakerNotes}, "800;21:1600"},
        {"ColorTemperature", {itMakerNotes}, "5200K"},     // Canon colour info, tag 10
        {"FocalType", {itMakerNotes}, ""},                 // no tag 2 in these notes
        {"ImageType", {itMakerNotes}, "IMG:EOS 10D JPEG"},
        {"MacroMode", {itExif}, ""},
        {"ISO", AllIFDTypes, ""},
        {"LensInformation", AllIFDTypes, "- mm"},          // Canon: short and long focal length, none here
    };
    for (const auto& c : cases) EXPECT_EQ(tif->TagValueByName(c.Name, c.Kinds), c.Expected) << c.Name;
}

TEST(TifDocument, MakerNoteTablesByMake)
{
    // Makes match without regard to case and not only at the start, as "Minolta Co" and "KONICA
    // MINOLTA" both lead to the Olympus table. "Fuji" alone is too short to match. An unknown or
    // empty make gives a null table, which callers must expect.
    const struct {
        const char* Make;
        const TTagTable* Table;
    } cases[] = {
        {"Canon", &CanonTagTable}, {"NIKON CORPORATION", &Nikon3TagTable}, {"CASIO COMPUTER", &CasioTagTable},
        {"OLYMPUS IMAGING", &OlympusTagTable}, {"FUJIFILM", &FujiTagTable}, {"SEIKO EPSON", &SeikoTagTable},
        {"SANYO Electric", &SanyoTagTable}, {"Minolta Co", &OlympusTagTable}, {"KONICA MINOLTA", &OlympusTagTable},
        {"Pentax", nullptr}, {"Fuji", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(MakerNoteTable(c.Make), c.Table) << c.Make;

    const auto nikon = NewTif();
    // The make in IFD 0 is what leads the maker-note lookup to the Nikon table; the notes
    // directory itself is given none.
    AddText(nikon->IFDs()->Add(), 271, "NIKON CORPORATION");
    // Four rationals take eight longs, each numerator followed by its denominator: 18/1 and 55/1
    // are the focal range, 35/10 and 56/10 the apertures 3.5 and 5.6.
    AddTag(nikon->ExifMarkerNotesIFD(), 132, tdfUnsignedRational, 4, Longs({18, 1, 55, 1, 35, 10, 56, 10}));
    EXPECT_EQ(nikon->TagValue(132, {itMakerNotes}), "18-55 mm  F3.5-F5.6");
    EXPECT_EQ(nikon->TagValueByName("LensInformation", AllIFDTypes), "");  // goes to LensInformation
}

}  // namespace
}  // namespace brs
