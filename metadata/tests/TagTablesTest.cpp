// The contents of the tag tables and the lookups over them: row counts, first-row rules, 16-bit numbers,
// names spelled as stored and the quirks of the value lists.
#include "TagTables.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Pins down the generated tag tables and the lookups over them. The first tests walk AllTagTables
// and compare counts, end rows, record keys and lengths with fixed figures, so a lost, added or
// moved row shows up. The lookup tests then search by number, by name and across tables, copying
// the row found into a TTagEntry. The last ones send values through FormatValue and check which
// formatter functions the rows point to.
TEST(TagTables, EveryTableHasItsRowCount)
{
    const struct {
        const TTagTable* Table;
        int Rows;
    } cases[] = {
        {&ExifTagTable, 299}, {&GPSTagTable, 31}, {&IPTCTagTable, 32}, {&Nikon1TagTable, 11},
        {&Nikon3TagTable, 29}, {&OlympusTagTable, 39}, {&CasioTagTable, 26}, {&FujiTagTable, 18},
        {&CanonTagTable, 18}, {&SeikoTagTable, 12}, {&SanyoTagTable, 6}, {&CanonSettingsTable, 27},
        {&CanonFocalLengthTable, 4}, {&CanonShotInfoTable, 15}, {&CanonPanoramaTable, 2},
        {&CanonColorInfoTable, 1}, {&CanonLensInfo1DTable, 6}, {&CanonFileInfoTable, 2},
    };
    // Must stop the test on a mismatch, since the last loop indexes the cases by table number and
    // would run past the end of a shorter list.
    ASSERT_EQ(std::size(cases), size_t(TagTableCount));
    for (const auto& c : cases) EXPECT_EQ(c.Table->Count, c.Rows) << c.Table->Name;
    // Comparing addresses fixes the order of AllTagTables as well as its content.
    for (int i = 0; i < TagTableCount; ++i) EXPECT_EQ(AllTagTables[i], cases[i].Table);
}

// Row order is part of a table's behaviour, because a lookup by number takes the first row that
// fits. Checking both ends catches sorting, which would for example move number 0 of the EXIF
// table from the last place to the first.
TEST(TagTables, FirstAndLastRowsOfEachTable)
{
    const struct {
        const TTagTable* Table;
        int FirstNumber;
        const char* FirstName;
        int LastNumber;
        const char* LastName;
    } cases[] = {
        {&ExifTagTable, 1, "InteroperabilityIndex", 0, "Unknown"},
        {&GPSTagTable, 0, "GPSVersionID", 30, "GPSDifferential"},
        {&IPTCTagTable, 0, "SKIP", 10, "Subfile"},
        {&Nikon1TagTable, 2, "FamilyID", 3840, "Skip"},
        {&Nikon3TagTable, 1, "FileSystemVersion", 3840, "Skip"},
        {&OlympusTagTable, 0, "MakernoteVersion", 4148, "CompressionRatio"},
        {&CasioTagTable, 1, "RecordingMode", 26, "Skip"},
        {&FujiTagTable, 0, "Version", 4866, "AEWarning"},
        {&CanonTagTable, 0, "Skip", 16, "Skip"},
        {&SeikoTagTable, 512, "Special Mode", 3840, "skip"},
        {&SanyoTagTable, 512, "Special Mode", 3840, "DataDump"},
        {&CanonSettingsTable, 1, "MacroMode", 42, "ColorTone"},
        {&CanonFocalLengthTable, 0, "FocalType", 3, "FocalPlaneYSize"},
        {&CanonShotInfoTable, 2, "ISO", 29, "SelfTimer2"},
        {&CanonPanoramaTable, 2, "PanoramaFrame", 5, "PanoramaDirection"},
        {&CanonColorInfoTable, 9, "ColorTemperature", 9, "ColorTemperature"},
        {&CanonLensInfo1DTable, 4, "ExposureTime", 45, "FocalType"},
        {&CanonFileInfoTable, 1, "FileNumber", 2, "ShutterCount"},
    };
    for (const auto& c : cases) {
        const TTagRow& first = c.Table->Rows[0];
        // Count - 1 needs a table with at least one row; the smallest one here, the color table,
        // has exactly one, so first and last are the same row.
        const TTagRow& last = c.Table->Rows[c.Table->Count - 1];
        EXPECT_EQ(first.Number, c.FirstNumber) << c.Table->Name;
        // Row names are C strings, so the characters have to be compared; EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ(first.Name, c.FirstName) << c.Table->Name;
        EXPECT_EQ(last.Number, c.LastNumber) << c.Table->Name;
        EXPECT_STREQ(last.Name, c.LastName) << c.Table->Name;
    }
}

TEST(TagTables, RecordKeysAndMaximumLengthsOnlyInTheIPTCTable)
{
    for (int t = 0; t < TagTableCount; ++t) {
        const TTagTable& table = *AllTagTables[t];
        for (int i = 0; i < table.Count; ++i) {
            if (&table == &IPTCTagTable) {
                // The last row belongs to another record than the rows before it, and its number
                // 10 occurs under both keys. The number alone therefore does not identify an IPTC
                // row.
                EXPECT_EQ(table.Rows[i].RecordKey, i + 1 < table.Count ? 131072 : 524288) << i;
                EXPECT_GT(table.Rows[i].MaxLength, 0) << i;
            } else {
                EXPECT_EQ(table.Rows[i].RecordKey, 0) << table.Name << " " << i;
                EXPECT_EQ(table.Rows[i].MaxLength, 0) << table.Name << " " << i;
            }
        }
    }
}

TEST(TagLookup, ByNumberTakesTheFirstRowAndOnly16BitNumbers)
{
    TTagEntry e;
    // Number 0 sits in the last row of the EXIF table, so this search has to pass over the whole
    // table. It is an ordinary number and does not stand for "not found".
    ASSERT_TRUE(FindExifTagEntry(0, e));
    EXPECT_EQ(e.Name, "Unknown");
    // 65810 cut to 16 bits is 274 and would wrongly find Orientation; larger numbers have to miss.
    EXPECT_FALSE(FindTagEntry(ExifTagTable, 65536 + 274, e));
    ASSERT_TRUE(FindExifTagEntry(274, e));
    EXPECT_EQ(e.Name, "Orientation");
    EXPECT_EQ(e.ValueList, QString::fromUtf8("1:Normal,3:Rotated 180\u00b0,6:CounterClockwise 90\u00b0,8:Clockwise 90\u00b0"));
    // Number 10 occurs twice, as Urgency and as Subfile in the last row. By number the earlier row
    // wins, so Subfile is reached below by its name, which is matched without regard to case.
    ASSERT_TRUE(FindIPTCTagEntry(10, e));
    EXPECT_EQ(e.Name, "Urgency");
    EXPECT_EQ(e.Description, "Rating/Urgency");
    EXPECT_EQ(e.RecordKey, 131072);
    EXPECT_EQ(e.MaxLength, 1);
    ASSERT_TRUE(FindIPTCTagEntryByName("subfile", e));
    EXPECT_EQ(e.RecordKey, 524288);
}

// The entry is written on a hit alone. A caller that reuses one therefore has to look at the
// result, since after a miss it still holds the previous row.
TEST(TagLookup, FailedLookupLeavesTheEntryAlone)
{
    TTagEntry e;
    e.Name = "kept";
    EXPECT_FALSE(FindExifTagEntry(12345, e));
    EXPECT_FALSE(FindExifTagEntryByName("NoSuchTag", e));
    EXPECT_EQ(e.Name, "kept");
}

TEST(TagLookup, DuplicatedNamesGiveTheTiffEpRow)
{
    // Such names can stand in more than one EXIF row; CFAPattern is listed twice. A search by name
    // has to settle on one number, and these are the ones callers get. The last case shows that
    // the spelling in lower case finds the same row.
    const struct {
        const char* Name;
        int Number;
    } cases[] = {
        {"CFAPattern", 33422}, {"FlashEnergy", 37387}, {"SpatialFrequencyResponse", 37388},
        {"FocalPlaneXResolution", 37390}, {"FocalPlaneYResolution", 37391}, {"FocalPlaneResolutionUnit", 37392},
        {"ImageNumber", 37393}, {"SecurityClassification", 37394}, {"ImageHistory", 37395},
        {"SubjectLocation", 37396}, {"ExposureIndex", 37397}, {"TIFF/EPStandardID", 37398},
        {"SensingMethod", 37399}, {"fnumber", 33437},
    };
    for (const auto& c : cases) {
        TTagEntry e;
        ASSERT_TRUE(FindExifTagEntryByName(c.Name, e)) << c.Name;
        EXPECT_EQ(e.Number, c.Number) << c.Name;
    }
}

// Odd spellings are data here. A search by name compares with the stored text, so correcting
// "GrayReponseUnit" in the table would make the stored spelling miss and change what callers
// display.
TEST(TagLookup, NamesSpelledAsStored)
{
    TTagEntry e;
    ASSERT_TRUE(FindExifTagEntry(290, e));
    EXPECT_EQ(e.Name, "GrayReponseUnit");
    ASSERT_TRUE(FindExifTagEntry(291, e));
    EXPECT_EQ(e.Name, "GrayReponseCurve");
    ASSERT_TRUE(FindTagEntry(GPSTagTable, 23, e));
    EXPECT_EQ(e.Name, "GPSDestBearingkRef");
    ASSERT_TRUE(FindExifTagEntry(41989, e));
    EXPECT_EQ(e.Name, "FocalLengthin35mmFilm");
    EXPECT_EQ(e.Description, "Focal Length in 35mm Film");
    ASSERT_TRUE(FindExifTagEntry(50725, e));
    EXPECT_EQ(e.Description, "DNG Reduction Matrix1 1");
    ASSERT_TRUE(FindTagEntry(SeikoTagTable, 768, e));
    EXPECT_EQ(e.Name, "??");
    ASSERT_TRUE(FindTagEntry(CanonTagTable, 10, e));
    EXPECT_EQ(e.Name, "Color Info");
}

TEST(TagLookup, CaptionsFallBackToTheName)
{
    TTagEntry e;
    ASSERT_TRUE(FindExifTagEntry(258, e));  // BitsPerSample: no description
    // Caption falls back to the name while the Description field itself stays empty, so code that
    // reads the field directly has to deal with an empty text.
    EXPECT_EQ(e.Caption(), "BitsPerSample");
    ASSERT_TRUE(FindTagEntry(CanonSettingsTable, 13, e));
    // This row has no description of its own, which is why the expanded settings array shows its
    // name, "Contrast".
    EXPECT_TRUE(e.Description.isEmpty());
    ASSERT_TRUE(FindTagEntry(CanonSettingsTable, 16, e));
    EXPECT_EQ(e.Description, "ISO Setting");
    ASSERT_TRUE(FindTagEntry(CasioTagTable, 20, e));
    EXPECT_EQ(e.Description, "CCDSensitivity");
}

TEST(TagLookup, AnyTableInTheFixedOrder)
{
    // Numbers repeat between tables, so the search order decides the answer. The GPS table runs
    // from 0 to 30 and is asked before the shot info table, whose numbers end at 29. Moving a
    // table in the order changes the names shown for tags that are looked up without their own
    // table.
    const struct {
        int Number;
        const char* Name;
    } cases[] = {
        {274, "Orientation"},      // EXIF before all others
        {5, "ObjectName"},         // IPTC before GPS 5
        {30, "GPSDifferential"},   // GPS
        {3840, "Skip"},            // Nikon 1
        {132, "LensInformation"},  // Nikon 3
        {147, "FileInfo"},         // Canon
        {42, "ColorTone"},         // Canon settings
        {45, "FocalType"},         // Canon lens info 1D (the GPS table shadows the shot info)
    };
    for (const auto& c : cases) {
        TTagEntry e;
        ASSERT_TRUE(FindAnyTagEntry(c.Number, e)) << c.Number;
        EXPECT_EQ(e.Name, c.Name);
    }
    TTagEntry e;
    EXPECT_FALSE(FindAnyTagEntry(4100, e));  // only the Olympus and Fuji tables know it
}

TEST(TagLookup, NameListsFollowTableOrder)
{
    TStringList list;
    // An entry put in beforehand shows that the function appends and does not clear: 1 + 299 rows
    // give 300, and the first tag name lands at index 1.
    list.Add("before");
    ListExifTagNames(&list);
    ASSERT_EQ(list.Count(), 300);
    EXPECT_EQ(list[1], "InteroperabilityIndex");
    EXPECT_EQ(list[300 - 1], "Unknown");
    // Rows are listed one by one without removing repeated names, so a caller who needs distinct
    // names has to filter them.
    EXPECT_EQ(list.List().count("CFAPattern"), 2);
    EXPECT_EQ(list.List().count("Skip"), 1);
    TStringList iptc;
    ListIPTCTagNames(&iptc);
    ASSERT_EQ(iptc.Count(), 32);
    EXPECT_EQ(iptc[0], "SKIP");
    ListTagTableNames(ExifTagTable, nullptr);  // nothing happens without a list
}

TEST(TagLookup, IPTCDescriptions)
{
    // The lookup ignores case; a name that is not in the table comes back unchanged, as the last
    // check shows.
    EXPECT_EQ(IPTCTagDescription("byline"), "Artist/ByLine");
    EXPECT_EQ(IPTCTagDescription("Copyright"), "Copyright Notice");
    EXPECT_EQ(IPTCTagDescription("NoSuchDataset"), "NoSuchDataset");
}

TEST(TagTables, ValueListQuirksAsTranscribed)
{
    // The value lists are split at commas alone, so stray punctuation stays in the texts: "Macro;"
    // keeps its semicolon. Code 20 returns "800;21:1600" because a semicolon stands where a comma
    // would separate the items, and for the same reason 21 finds no item and stays "21". Negative
    // codes and codes above 65535 match too, since codes are compared as text.
    const struct {
        const TTagTable* Table;
        int Number;
        const char* Value;
        const char* Expected;
    } cases[] = {
        {&OlympusTagTable, 514, "1", "Macro;"},
        {&OlympusTagTable, 514, "0", "0"},  // its first item has no colon
        {&CanonSettingsTable, 16, "20", "800;21:1600"},
        {&CanonSettingsTable, 16, "21", "21"},
        {&CasioTagTable, 10, "65537", "2X Digital Zoom"},
        {&CanonShotInfoTable, 16, "-1", "On"},
        {&CanonShotInfoTable, 27, "-1", "Rotated by Software"},
        {&ExifTagTable, 262, "2", "RGB"},  // items with a space after the comma
        {&ExifTagTable, 40961, "65535", "AdobeRGB"},
        {&CanonLensInfo1DTable, 13, "231", "Canon EF 17-40mm f/4L"},
        {&CanonSettingsTable, 22, "161", "Canon EF 28-70mm f/2.8mm L USM / Sigma 24-70mm EX f/2.8"},
        {&FujiTagTable, 4098, "3840", "Custom white balance."},
    };
    for (const auto& c : cases) {
        TTagEntry e;
        ASSERT_TRUE(FindTagEntry(*c.Table, c.Number, e)) << c.Table->Name << " " << c.Number;
        // FormatValue gets the value as text, so no tag bytes are needed and the data format of
        // the tag plays no part.
        EXPECT_EQ(FormatValue(QString::fromUtf8(c.Value), e), QString::fromUtf8(c.Expected))
            << c.Table->Name << " " << c.Number << " " << c.Value;
    }
}

TEST(TagTables, EveryFormatterRowIsBound)
{
    // Sample rows for the formatters that take no sub-table. Comparing function addresses shows
    // that a row is bound to the right function, which a mere check for a non-null pointer would
    // miss.
    const struct {
        int Number;
        TTagFormatter Formatter;
    } exif[] = {
        {700, &FormatYesNo}, {34675, &FormatYesNo}, {37500, &FormatYesNo}, {50828, &FormatYesNo},
        {50831, &FormatYesNo}, {50833, &FormatYesNo}, {37510, &FormatUserComment},
        {37121, &FormatComponentsConfiguration}, {37377, &FormatShutterSpeedValue}, {40091, &FormatXPText},
        {40095, &FormatXPText}, {50736, &FormatLensRange}, {50740, &FormatDNGPrivateData},
    };
    for (const auto& c : exif) {
        TTagEntry e;
        ASSERT_TRUE(FindExifTagEntry(c.Number, e));
        EXPECT_EQ(e.Formatter, c.Formatter) << c.Number;
    }
    // The count runs over the rows of all tables, so a formatter that appears or goes missing in a
    // row not listed above still changes the sum.
    int bound = 0;
    for (int t = 0; t < TagTableCount; ++t)
        for (int i = 0; i < AllTagTables[t]->Count; ++i) bound += AllTagTables[t]->Rows[i].Formatter != nullptr;
    // 30 in total. Giving another row a formatter means raising the figure of its table here.
    EXPECT_EQ(bound, 16 + 5 + 2 + 7);  // EXIF, GPS, Nikon 3, Canon arrays
}

}  // namespace
}  // namespace brs
