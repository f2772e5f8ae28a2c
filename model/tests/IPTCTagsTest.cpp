// IPTC tag lists: values by name with the table's rows, mapped twins kept in step, the empty set, the list
// text of repeated datasets, reading and writing files (checked with exiftool), and the dates written.
#include "MetaTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/resource.h>

namespace brs::test {

namespace {

// Set well in the past, so a write that fails to put the file's time back shows up as a difference
// from this stamp.
const TDateTime OldStamp = EncodeDate(2019, 5, 6) + EncodeTime(7, 8, 10, 0);

// Gives the names in list order and in their stored spelling, so comparing against it checks
// order, case and stray entries at once.
QStringList Names(const TIPTCTags& Tags)
{
    QStringList names;
    for (int i = 0; i < Tags.Count(); ++i) names << Tags.Items(i)->IPTCTagName;
    return names;
}

QString ValueOf(const TIPTCTags& Tags, const char* Name)
{
    const TIPTCTag* tag = Tags.FindTag(QString::fromLatin1(Name));
    return tag ? tag->IPTCTagValue : QStringLiteral("<none>");
}

}  // namespace

TEST_F(MetaTest, AddIPTCValueTakesTheTableRowAndKeepsTheNameGiven)
{
    TIPTCTags tags;
    // The lookup ignores case: "keywords" finds the Keywords row, which supplies number 25, the
    // description and the maximum length, while the entry keeps the caller's spelling.
    TIPTCTag* keywords = tags.AddIPTCValue(QStringLiteral("keywords"), QStringLiteral("a,b"));
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->IPTCTagNumber, 25);
    EXPECT_EQ(keywords->IPTCTagName, "keywords");
    EXPECT_EQ(keywords->IPTCTagDescription, "Keywords");
    EXPECT_EQ(keywords->MaxLength, 1024);
    // The same name in another case replaces the value of that entry.
    EXPECT_EQ(tags.AddIPTCValue(QStringLiteral("KEYWORDS"), QStringLiteral("c")), keywords);
    EXPECT_EQ(keywords->IPTCTagValue, "c");
    // The last case lacks just the final letter of Keywords, so a match on part of a name would
    // fail here. A refused name returns null and adds no entry, as the count of 1 confirms.
    for (const char* unknown : {"Rating", "", "Keyword"})
        EXPECT_EQ(tags.AddIPTCValue(QString::fromLatin1(unknown), QStringLiteral("x")), nullptr) << unknown;
    EXPECT_EQ(tags.Count(), 1);
    // FindTag2 searches by dataset number. Number 5 is a valid dataset (ObjectName), but this list
    // has no entry for it, so the result is null.
    EXPECT_EQ(tags.FindTag2(25), keywords);
    EXPECT_EQ(tags.FindTag2(5), nullptr);
}

TEST_F(MetaTest, TheEmptySetHoldsEveryTableRowOnce)
{
    TIPTCTags tags;
    // Added before the set is read, and in lower case, to show that an existing entry stands in
    // for its table row. A case-sensitive check would append a second ObjectName and give 33
    // entries.
    tags.AddIPTCValue(QStringLiteral("objectname"), QStringLiteral("kept"));
    tags.ReadEmptyIPTCSet();
    ASSERT_EQ(tags.Count(), 32);
    EXPECT_EQ(ValueOf(tags, "ObjectName"), "kept");
    // The kept entry holds index 0, so the first table row moves to index 1. In the fresh list
    // further down the same row is at index 0.
    EXPECT_EQ(tags.Items(1)->IPTCTagName, "SKIP");
    EXPECT_EQ(tags.Items(1)->IPTCTagNumber, 0);
    EXPECT_EQ(tags.Items(1)->IPTCTagDescription, "Record Version");
    // The last row ends at index 31 because the ObjectName row was skipped when the rest were
    // appended.
    EXPECT_EQ(tags.Items(31)->IPTCTagName, "Subfile");
    EXPECT_EQ(tags.Items(31)->IPTCTagNumber, 10);

    TIPTCTags fresh;
    fresh.ReadEmptyIPTCSet();
    ASSERT_EQ(fresh.Count(), 32);
    EXPECT_EQ(fresh.Items(0)->IPTCTagName, "SKIP");
    EXPECT_EQ(fresh.Items(7)->IPTCTagName, "Keywords");
    EXPECT_EQ(fresh.Items(26)->MaxLength, 2000);  // ImageCaption
    // Reading the set again must find all 32 names present and append nothing.
    fresh.ReadEmptyIPTCSet();
    EXPECT_EQ(fresh.Count(), 32);
}

TEST_F(MetaTest, UpdatingADatasetSetsItsMappedTwins)
{
    // Both mappings share one name apart from its case, and that makes ImageCaption and
    // ImageHeadline twins: a value set through UpdateIPTCValue for one is copied to the other.
    ImageIPTCMapping()->AddMapping(QStringLiteral("Remark"), QString(), QStringLiteral("ImageCaption"));
    ImageIPTCMapping()->AddMapping(QStringLiteral("remark"), QString(), QStringLiteral("ImageHeadline"));
    TIPTCTags tags;
    tags.UpdateIPTCValue(QStringLiteral("imagecaption"), QStringLiteral("At the sea"));
    EXPECT_EQ(ValueOf(tags, "ImageCaption"), "At the sea");
    EXPECT_EQ(ValueOf(tags, "ImageHeadline"), "At the sea");
    // ImageDescription is also mapped to ImageCaption by default, but to nothing else.
    EXPECT_EQ(tags.Count(), 2);
    // The new text differs from the old one in case alone. It must still count as a change, so
    // values are compared case-sensitively although names are not.
    tags.UpdateIPTCValue(QStringLiteral("ImageHeadline"), QStringLiteral("at the sea"));
    EXPECT_EQ(ValueOf(tags, "ImageCaption"), "at the sea");

    // The default twins: UDF2 is ByLine and ImageCredit.
    tags.UpdateIPTCValue(QStringLiteral("ByLine"), QStringLiteral("Ann"));
    EXPECT_EQ(ValueOf(tags, "ImageCredit"), "Ann");
    // Unknown names, and a value already there, change nothing.
    tags.FindTag(QStringLiteral("ImageCredit"))->IPTCTagValue = QStringLiteral("Bob");
    tags.UpdateIPTCValue(QStringLiteral("ByLine"), QStringLiteral("Ann"));
    EXPECT_EQ(ValueOf(tags, "ImageCredit"), "Bob");
    tags.UpdateIPTCValue(QStringLiteral("Rating"), QStringLiteral("5"));
    tags.UpdateIPTCValue(QString(), QStringLiteral("5"));
    tags.UpdateIPTCValue(QStringLiteral("City"), QString());  // no entry and nothing to set
    // The updated dataset comes first in the spelling the caller used, and its twin is appended
    // after it. Neither Rating, the empty name nor City has left an entry.
    EXPECT_EQ(Names(tags), (QStringList{"imagecaption", "ImageHeadline", "ByLine", "ImageCredit"}));
}

TEST_F(MetaTest, ValuesFromAnotherListAreTrimmedAndBlanksSkippedOnRequest)
{
    TIPTCTags source;
    source.AddIPTCValue(QStringLiteral("City"), QStringLiteral("  Ghent "));
    source.AddIPTCValue(QStringLiteral("State"), QStringLiteral("   "));
    // An entry made with Add takes any name, so the source can hold one that the table does not
    // know. It must not reach the target.
    source.Add()->IPTCTagName = QStringLiteral("NoSuchDataset");
    TIPTCTags target;
    target.AddIPTCValue(QStringLiteral("State"), QStringLiteral("Flanders"));
    // With true, the blank State of the source is passed over and "Flanders" stays. City is
    // trimmed from "  Ghent " to "Ghent".
    target.UpdateIPTCValuesFromTags(&source, true);
    EXPECT_EQ(ValueOf(target, "City"), "Ghent");
    EXPECT_EQ(ValueOf(target, "State"), "Flanders");
    target.UpdateIPTCValuesFromTags(&source, false);
    EXPECT_EQ(ValueOf(target, "State"), "");
    // A null source is accepted and changes nothing.
    target.UpdateIPTCValuesFromTags(nullptr, false);
    // State leads because the target already had it; City was appended by the update.
    EXPECT_EQ(Names(target), (QStringList{"State", "City"}));
}

TEST_F(MetaTest, TagsToListAddsEachNameOnceAndTheMarkedOnesOnRequest)
{
    TIPTCTags tags;
    tags.AddIPTCValue(QStringLiteral("City"), QString());
    tags.AddIPTCValue(QStringLiteral("State"), QString())->SetMarked(true);
    tags.AddIPTCValue(QStringLiteral("Source"), QString());
    TStringList list;
    // Lower case on purpose: the check for names already listed ignores case, so City is not added
    // a second time by either call.
    list.Add(QStringLiteral("city"));
    // With true, the marked entries alone are considered, so State is added and Source has to wait
    // for the call with false.
    tags.TagsToList(&list, true);
    EXPECT_EQ(list.List(), (QStringList{"city", "State"}));
    tags.TagsToList(&list, false);
    EXPECT_EQ(list.List(), (QStringList{"city", "State", "Source"}));
    // A null list must be tolerated without a crash.
    tags.TagsToList(nullptr, false);
}

TEST_F(MetaTest, ListTextsQuoteWhatWouldSplitAndReadBack)
{
    // A value is quoted when it holds a comma or a quote or starts with a blank; a blank inside,
    // as in New York, needs no quotes. Quotes within a value are doubled, so 5" disk becomes "5""
    // disk".
    const struct {
        QStringList Values;
        const char* Text;
    } cases[] = {
        {{"sun", "sea"}, "sun,sea"},
        {{"Smith, John", "Travel"}, "\"Smith, John\",Travel"},
        {{"New York"}, "New York"},
        {{"5\" disk", " padded"}, "\"5\"\" disk\",\" padded\""},
        {{}, ""},
    };
    // Each case is checked both ways, so whatever IPTCListText writes must come back from
    // IPTCListValues as the same values.
    for (const auto& c : cases) {
        EXPECT_EQ(IPTCListText(c.Values), QString::fromUtf8(c.Text));
        EXPECT_EQ(IPTCListValues(QString::fromUtf8(c.Text)), c.Values) << c.Text;
    }
    // Typed by hand: blanks around values and empty values go; an unclosed quote runs to the end.
    const struct {
        const char* Text;
        QStringList Values;
    } typed[] = {
        {" sun , ,sea ,", {"sun", "sea"}},
        {"\"a,b", {"a,b"}},
        {"\"Smith, John\" , x", {"Smith, John", "x"}},
        {",,,", {}},
    };
    for (const auto& t : typed) EXPECT_EQ(IPTCListValues(QString::fromUtf8(t.Text)), t.Values) << t.Text;
}

// ---- Files -------------------------------------------------------------------------------------------------

namespace {

// A file of the name holding EXIF, IPTC (with 1:90, 2:30 and 2:62) and keywords, made by exiftool, its
// modification time set to OldStamp.
QString PeerTagged(const QString& File)
{
    // The EXIF date is the source of the creation date and time that the write test expects later.
    // "Smith, John" is a single keyword with a comma in it, which tests the quoting of the list
    // text.
    Exiftool({"-q", "-overwrite_original", "-EXIF:DateTimeOriginal=2020:01:02 03:04:05", "-IPTC:CodedCharacterSet=UTF8",
              "-IPTC:ObjectName=Old name", "-IPTC:ReleaseDate=2021:02:03", "-IPTC:DigitalCreationDate=2018:07:08",
              "-IPTC:Keywords=first", "-IPTC:Keywords=Smith, John", "-IPTC:Urgency=5", File});
    // This has to follow the exiftool run, since rewriting the file gives it a new modification
    // time.
    SetFileStamp(File, OldStamp);
    return File;
}

// The detail of the benchmark and the peer comparison: ObjectName, three keywords, Copyright and ByLine.
void FillDetail(TIPTCTags& Tags)
{
    Tags.AddIPTCValue(QStringLiteral("ObjectName"), QStringLiteral("Harbour"));
    // The three keywords share one entry as the text "Smith, John",sea,New York with the first one
    // quoted. Unquoted, the name would be split and four keywords written.
    Tags.AddIPTCValue(QStringLiteral("Keywords"), IPTCListText({"Smith, John", "sea", "New York"}));
    Tags.AddIPTCValue(QStringLiteral("Copyright"), QStringLiteral("(c) Ann Example"));
    Tags.AddIPTCValue(QStringLiteral("ByLine"), QStringLiteral("Ann Example"));
}

}  // namespace

TEST_F(MetaTest, ReadingAFileGivesItsDatasetsOverTheEmptySet)
{
    const QString file = PeerTagged(WriteBytes(Path("read.jpg"), JpegBytes(32, 24)));
    TIPTCTags full;
    // With false the list is filled up to the whole table, so datasets the file lacks are there
    // with their rows. With true, as used below, entries for absent datasets are not added.
    EXPECT_TRUE(full.ReadFromFile(file, false));
    EXPECT_EQ(full.Count(), 32);  // 2:30 and 2:62 are no rows of the table
    EXPECT_EQ(ValueOf(full, "ObjectName"), "Old name");
    // The two Keywords datasets of the file are joined into one entry, and the comma inside the
    // second one forces quotes around it.
    EXPECT_EQ(ValueOf(full, "Keywords"), "first,\"Smith, John\"");
    EXPECT_EQ(IPTCListValues(ValueOf(full, "Keywords")), (QStringList{"first", "Smith, John"}));
    EXPECT_EQ(ValueOf(full, "Urgency"), "5");
    EXPECT_EQ(full.FindTag(QStringLiteral("Keywords"))->MaxLength, 1024);

    TIPTCTags kept;
    kept.AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent"));
    EXPECT_TRUE(kept.ReadFromFile(file, true));
    // City is not in the file, yet the entry made beforehand stays, and stays in front.
    EXPECT_EQ(Names(kept).mid(0, 1), QStringList{"City"});
    EXPECT_TRUE(Names(kept).contains("ObjectName"));
    EXPECT_FALSE(Names(kept).contains("Contact"));
    // Reading a missing file still returns true, whereas WriteToFile returns false for one.
    EXPECT_TRUE(kept.ReadFromFile(Path("missing.jpg"), true));
}

TEST_F(MetaTest, WritingReplacesTheListsDatasetsKeepsTheOthersAndBringsTheXMPInLine)
{
    for (const char* name : {"w.jpg", "w.tif"}) {
        SCOPED_TRACE(name);
        const QString file = PeerTagged(Picture(QString::fromLatin1(name)));
        // An unwritten copy serves as the baseline for the validation warnings at the end of the
        // loop.
        const QString source = Path(QStringLiteral("source-") + name);
        ASSERT_TRUE(QFile::copy(file, source));
        const QJsonObject before = ExiftoolJson(file);

        TIPTCTags tags;
        tags.ReadFromFile(file, false);
        // The values go over the list just read, so entries such as ObjectName are replaced and
        // not doubled.
        FillDetail(tags);
        tags.FindTag(QStringLiteral("Urgency"))->IPTCTagValue.clear();  // removes 2:10
        ASSERT_TRUE(tags.WriteToFile(file));

        const QJsonObject after = ExiftoolJson(file);
        for (const char* same : {"IPTC:ReleaseDate", "IPTC:DigitalCreationDate", "IPTC:CodedCharacterSet"}) {
            // Without this check a dataset missing both before and after would compare as equal
            // and the next line would prove nothing.
            EXPECT_FALSE(before[same].isUndefined()) << same;
            EXPECT_EQ(after[same], before[same]) << same;
        }
        EXPECT_EQ(after["IPTC:ObjectName"].toString(), "Harbour");
        EXPECT_EQ(JsonTexts(after["IPTC:Keywords"]), (QStringList{"Smith, John", "sea", "New York"}));
        EXPECT_EQ(after["IPTC:CopyrightNotice"].toString(), "(c) Ann Example");
        EXPECT_EQ(after["IPTC:By-line"].toString(), "Ann Example");
        EXPECT_TRUE(after["IPTC:Urgency"].isUndefined());
        // The test gives the list no date; this one comes from DateTimeOriginal in the EXIF data.
        EXPECT_EQ(after["IPTC:DateCreated"].toString(), "2020:01:02");
        // Just the start is compared, because the offset that follows depends on the time zone of
        // the machine. The zone tests at the end of the file cover the offset.
        EXPECT_TRUE(after["IPTC:TimeCreated"].toString().startsWith("03:04:05")) << after["IPTC:TimeCreated"].toString().toStdString();
        EXPECT_EQ(after["IPTC:OriginatingProgram"].toString(), ProgramTitle());
        EXPECT_EQ(JsonTexts(after["XMP-dc:Subject"]), (QStringList{"Smith, John", "sea", "New York"}));
        EXPECT_EQ(JsonTexts(after["XMP-dc:Title"]), QStringList{"Harbour"});
        // The list carries what was written.
        EXPECT_EQ(ValueOf(tags, "DateCreated"), "20200102");
        EXPECT_EQ(ValueOf(tags, "ProgramVersion"), ProgramVersionText());

        QStringList added;
        // Warnings that the source file gives already are not counted, so the test fails just for
        // those the write brought in.
        const QStringList old = ValidationWarnings(source);
        for (const QString& w : ValidationWarnings(file))
            if (!old.contains(w)) added << w;
        EXPECT_TRUE(added.isEmpty()) << added.join('\n').toStdString();
        // Writing changes the content, but the modification time has to be put back.
        EXPECT_EQ(FileStamp(file), OldStamp);
    }
}

TEST_F(MetaTest, APacketThatCannotBeReadIsKeptWhileTheDatasetsAreWritten)
{
    const QString file = WriteBytes(Path("damaged.jpg"), JpegBytes(32, 24));
    // The second line is an unfinished tag, so the packet is not well-formed XML and cannot be
    // parsed.
    const QStringList damaged{"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">", "<unclosed"};
    {
        // The inner block ends the life of this object before WriteToFile works on the same file.
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        tif->FileName = file;
        tif->Load(true);
        tif->XMPData()->SetList(damaged);
        ASSERT_TRUE(tif->UpdateTags());
    }
    TIPTCTags tags;
    FillDetail(tags);
    ASSERT_TRUE(tags.WriteToFile(file));
    TOwnedPtr<TTif> read(NewObject<TTif>(nullptr));
    read->FileName = file;
    read->Load(true);
    // The comparison covers the two damaged lines and ignores anything that may follow them in the
    // list.
    EXPECT_EQ(read->XMPData()->List().mid(0, 2), damaged);
    // Dataset 5 of the IPTC directory is ObjectName, read here without going through TIPTCTags.
    EXPECT_EQ(read->TagValueRaw(5, TTifIFDTypes{itIPTC}).ToString(), "Harbour");
}

// A packet whose read stops at the params cap (60 000 document ancestors before the credit and the rights)
// is kept byte for byte while the datasets are written.
TEST_F(MetaTest, APacketReadOnlyInPartIsKeptWhileTheDatasetsAreWritten)
{
    QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
                        "<photoshop:DocumentAncestors><rdf:Bag>\n";
    // Numbering the entries makes the last one recognisable: it is 59999, and finding it below
    // proves that the packet went into the file whole.
    for (int i = 0; i < 60'000; ++i) packet += "<rdf:li>xmp.did:" + QByteArray::number(i) + "</rdf:li>\n";
    packet += "</rdf:Bag></photoshop:DocumentAncestors><photoshop:Credit>Agency</photoshop:Credit>\n"
              "</rdf:Description></rdf:RDF></x:xmpmeta>\n";
    const QString packetFile = WriteBytes(Path("ancestors.xmp"), packet);
    const QString file = Picture(QStringLiteral("ancestors.tif"));
    // The <= form makes exiftool take the packet from the file as it stands, instead of building
    // one of its own.
    SetTags(file, {QStringLiteral("-XMP<=") + packetFile});
    const QByteArray before = Exiftool({"-b", "-XMP", file});
    ASSERT_TRUE(before.contains("xmp.did:59999"));

    TIPTCTags tags;
    FillDetail(tags);
    ASSERT_TRUE(tags.WriteToFile(file));
    // This compares the raw packet. Writing back what a partial read had gathered would lose the
    // credit, which comes after the ancestors.
    EXPECT_EQ(Exiftool({"-b", "-XMP", file}), before);
    const QJsonObject after = ExiftoolJson(file);
    EXPECT_EQ(after["IPTC:ObjectName"].toString(), "Harbour");
    EXPECT_EQ(after["XMP-photoshop:Credit"].toString(), "Agency");
}

// Datasets the list empties leave the packet too, so that the next synchronised XMP write does not bring
// them back; the Photoshop IPTC digest follows the new datasets.
TEST_F(MetaTest, EmptiedDatasetsLeaveThePacketAndTheDigestFollows)
{
    const QString file = Picture(QStringLiteral("emptied.jpg"));
    // Keywords and caption are put into both IPTC and XMP, so their removal can be checked on each
    // side. The value "new" makes exiftool store a digest computed from the IPTC data it writes.
    SetTags(file, {"-IPTC:Keywords=one", "-IPTC:Keywords=two", "-IPTC:Caption-Abstract=Old caption",
                   "-IPTC:ObjectName=Kept", "-XMP-dc:Subject=one", "-XMP-dc:Subject=two",
                   "-XMP-dc:Description=Old caption", "-Photoshop:IPTCDigest=new"});
    const QJsonObject made = ExiftoolJson(file);
    ASSERT_FALSE(made["Photoshop:IPTCDigest"].isUndefined());

    TIPTCTags tags;
    ASSERT_TRUE(tags.ReadFromFile(file, false));
    // The entries are emptied, not removed: an entry with an empty value tells WriteToFile to
    // delete the dataset.
    tags.FindTag(QStringLiteral("Keywords"))->IPTCTagValue.clear();
    tags.FindTag(QStringLiteral("ImageCaption"))->IPTCTagValue.clear();
    ASSERT_TRUE(tags.WriteToFile(file));

    // Runs after each of the two writes; the step name in the message tells which of them brought
    // a value back. ObjectName shows that the rest of the datasets survived.
    const auto check = [&](const char* Step) {
        const QJsonObject after = ExiftoolJson(file);
        for (const char* gone : {"IPTC:Keywords", "IPTC:Caption-Abstract", "XMP-dc:Subject", "XMP-dc:Description"})
            EXPECT_TRUE(after[gone].isUndefined()) << Step << ": " << gone;
        EXPECT_EQ(after["IPTC:ObjectName"].toString(), "Kept") << Step;
    };
    check("IPTC written");
    // CurrentIPTCDigest is computed by exiftool from the datasets as they are now, so it must be
    // asked for by name. The stored digest has to match it.
    const QJsonObject digests = QJsonDocument::fromJson(Exiftool({"-json", "-G1", "-IPTCDigest", "-CurrentIPTCDigest", file}))
                                    .array()
                                    .first()
                                    .toObject();
    QString current;
    // The key carries a group prefix, so it is found by its ending.
    for (auto it = digests.begin(); it != digests.end(); ++it)
        if (it.key().endsWith(QLatin1String(":CurrentIPTCDigest"))) current = it.value().toString();
    // An empty value here would equal a missing stored digest, and the comparison below would pass
    // for nothing.
    EXPECT_FALSE(current.isEmpty());
    EXPECT_EQ(digests["Photoshop:IPTCDigest"].toString(), current);

    TXMP xmp(false);
    xmp.LoadFromImage(file, false);
    QString reason;
    ASSERT_TRUE(xmp.SaveToImage(file, true, &reason)) << reason.toStdString();
    check("XMP written with sync");
}

// The list's texts are cut within their datasets' lengths in bytes (accented Latin takes two a
// character), and a keyword added keeps the keywords only the packet held.
TEST_F(MetaTest, ListTextsAreCutInBytesAndKeywordsOnlyInXMPStay)
{
    const QString file = Picture(QStringLiteral("bytes.jpg"));
    SetTags(file, {"-XMP-dc:Subject=lake", "-XMP-dc:Subject=Ouchy", "-XMP-dc:Subject=only in XMP", "-IPTC:Keywords=lake",
                   "-IPTC:Keywords=Ouchy"});
    TIPTCTags tags;
    ASSERT_TRUE(tags.ReadFromFile(file, false));
    // The character U+00E9 takes two bytes in UTF-8, so 32 of them make 64 bytes. City holds 32
    // bytes, which leaves 16 characters. ObjectName holds 64 bytes, so its 40 characters (80
    // bytes) are cut to 32.
    tags.AddIPTCValue(QStringLiteral("City"), QString(32, QChar(0xE9)));
    tags.AddIPTCValue(QStringLiteral("ObjectName"), QString(40, QChar(0xE9)));
    tags.FindTag(QStringLiteral("Keywords"))->IPTCTagValue = IPTCListText({"lake", "Ouchy", "pier"});
    ASSERT_TRUE(tags.WriteToFile(file));
    // Fetches the bare value so that bytes are compared. The charset option makes exiftool take
    // the IPTC text as UTF-8 where the file does not state its coding.
    const auto raw = [&](const char* Tag) {
        return RunPeerTool(QStringLiteral("exiftool"),
                           {QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"), QStringLiteral("-b"), QString::fromLatin1(Tag), file});
    };
    EXPECT_EQ(raw("-IPTC:City"), QString(16, QChar(0xE9)).toUtf8());
    EXPECT_EQ(raw("-IPTC:ObjectName"), QString(32, QChar(0xE9)).toUtf8());
    const QJsonObject after = ExiftoolJson(file);
    EXPECT_EQ(JsonTexts(after["IPTC:Keywords"]), (QStringList{"lake", "Ouchy", "pier"}));
    // The packet's own keywords keep their order, those also in the list are not doubled, and the
    // new "pier" goes to the end.
    EXPECT_EQ(JsonTexts(after["XMP-dc:Subject"]), (QStringList{"lake", "Ouchy", "only in XMP", "pier"}));
}

TEST_F(MetaTest, FilesThatCannotTakeTheListAreLeftAlone)
{
    TIPTCTags tags;
    FillDetail(tags);
    const QString locked = PeerTagged(WriteBytes(Path("locked.jpg"), JpegBytes(32, 24)));
    const QString png = Picture(QStringLiteral("plain.png"));
    // Taken before the write attempts, so that a refused write can be shown to have changed no
    // byte.
    const QByteArray lockedBytes = ReadBytes(locked), pngBytes = ReadBytes(png);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_FALSE(tags.WriteToFile(locked));
    EXPECT_FALSE(tags.WriteToFile(png));
    EXPECT_FALSE(tags.WriteToFile(Path("missing.jpg")));
    EXPECT_EQ(ReadBytes(locked), lockedBytes);
    EXPECT_EQ(ReadBytes(png), pngBytes);
    EXPECT_EQ(FileStamp(locked), OldStamp);
    // A failed write must not create the file either.
    EXPECT_FALSE(QFileInfo::exists(Path("missing.jpg")));
}

TEST_F(MetaTest, AWriteStoppedByTheFileSizeLimitRaisesAndLeavesTheFileWithItsTime)
{
    // In this style the child starts the test program again and runs this test from its beginning
    // up to EXPECT_EXIT. The lines before it therefore run in the child too, with a scratch folder
    // of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The picture has to be larger than the 4096-byte limit below; if the whole file fitted, the
    // write would succeed and the child would exit with 1.
    const QString file = PeerTagged(WriteBytes(Path("limited.jpg"), JpegBytes(512, 384)));
    const QByteArray bytes = ReadBytes(file);
    const auto limitedWrite = [&]() -> int {
        const rlimit limit{4 * 1024, 4 * 1024};
        // Soft and hard limit are both lowered, which an ordinary process cannot undo, so this
        // must happen in the child. Exceeding the limit also sends SIGXFSZ, which ends a process
        // by default; exit code 0 shows that an exception was raised instead.
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            TIPTCTags tags;
            FillDetail(tags);
            tags.WriteToFile(file);
            // Reached when the write raises nothing. Code 0 stands for success; 2, 3 and 4 mean
            // changed bytes, a changed time or extra files, and a later check overwrites an
            // earlier code.
            code = 1;
        } catch (const Exception&) {
        }
        if (ReadBytes(file) != bytes) code = 2;
        if (FileStamp(file) != OldStamp) code = 3;
        // Hidden files are listed as well, so a temporary file left behind by the stopped write is
        // noticed.
        if (QDir(Scratch.path()).entryList(QDir::Files | QDir::Hidden) != QStringList{"limited.jpg"}) code = 4;
        QDir(Scratch.path()).removeRecursively();  // the child leaves by _Exit, past the fixture's clean-up
        return code;
    };
    EXPECT_EXIT(std::_Exit(limitedWrite()), ::testing::ExitedWithCode(0), "");
}

// ---- The dates under fixed time zones -------------------------------------------------------------------------

namespace {

// Carries the expected time text from parent to child. When it is unset, the child test knows that
// it is part of an ordinary run and skips itself.
const char* const ZoneVariable = "BRS_IPTC_ZONE_CASE";

}  // namespace

// Runs in the child processes of the next test only, under the zone its parent sets.
TEST_F(MetaTest, ZoneChildWritesTheCreationTime)
{
    const QByteArray expected = qgetenv(ZoneVariable);
    if (expected.isEmpty()) GTEST_SKIP() << "runs in the child processes of MetaTest.TimeCreatedCarriesTheLocalOffset";
    // The hook supplies a fixed photo date, so the bare JPEG needs no EXIF data.
    ImageItemHooks().DeterminePhotoDate = [](TImageItem&) { return EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 0); };
    const QString file = WriteBytes(Path("zone.jpg"), JpegBytes(16, 16));
    TIPTCTags tags;
    // The list is empty, yet the creation date and time are written.
    ASSERT_TRUE(tags.WriteToFile(file));
    TIPTCTags read;
    read.ReadFromFile(file, true);
    EXPECT_EQ(ValueOf(read, "DateCreated"), "20200102");
    EXPECT_EQ(ValueOf(read, "TimeCreated"), QString::fromLatin1(expected));
}

TEST_F(MetaTest, TimeCreatedCarriesTheLocalOffset)
{
    // The sign in a POSIX TZ value is reversed: EST5 is five hours west of UTC and gives -0500,
    // IST-5:30 lies east and gives +0530. None of the three has summer time, so the offset does
    // not depend on the date.
    const struct {
        const char* TZ;
        const char* Time;
    } zones[] = {{"EST5", "030405-0500"}, {"UTC0", "030405+0000"}, {"IST-5:30", "030405+0530"}};
    for (const auto& zone : zones) {
        // Each zone gets a process of its own with TZ set before it starts, so the zone of the
        // parent is left unchanged.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone.TZ));
        env.insert(QString::fromLatin1(ZoneVariable), QString::fromLatin1(zone.Time));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MetaTest.ZoneChildWritesTheCreationTime")});
        ASSERT_TRUE(child.waitForFinished(60000)) << zone.TZ;
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << zone.TZ << "\n" << output.toStdString();
        // The exit code alone is not enough, since a skipped test also ends with 0. A skip would
        // report 0 tests passed and fail here.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

}  // namespace brs::test
