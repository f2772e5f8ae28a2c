// The image record's IPTC and XMP fields: the mappings applied both ways, where XMP goes, single values,
// and the record's fields through files and back (checked with exiftool where it matters).
#include "FakeVolumes.h"
#include "MetaTestSupport.h"

#include "setup/uPublic.h"
#include "foundation/system/FileVersionUtils.h"
#include "model/uWallSched_Medium.h"

namespace brs::test {

namespace {

// Checks how a record's name, description and UDF fields travel to and from IPTC tags and XMP
// packets, first in memory and then through real files. The mapping tests start from records
// without a file, while the file tests write with one record and read back with a fresh one, so
// that nothing left in memory can satisfy a check. Exiftool gives a second opinion on what was
// stored. Tests that replace the catalog folder, the volume provider or the RAW writing flag put
// them back at their end, because these are shared by the whole program.
TOwnedPtr<TImageItem> Blank() { return TOwnedPtr<TImageItem>(NewObject<TImageItem>(nullptr)); }

// The description has two lines so that line breaks are tested on the way. UDF3 has no default
// mapping, so its text comes back only after a test has added one.
void Fill(TImageItem& Item)
{
    Item.SetImageName(QStringLiteral("Harbour"));
    Item.ImageDescription()->SetText(QStringLiteral("Boats at dawn\r\nsecond line"));
    Item.UDF1 = QStringLiteral("(c) Ann Example");
    Item.UDF2 = QStringLiteral("Ann Example");
    Item.UDF3 = QStringLiteral("Ghent");
}

}  // namespace

// Two datasets are mapped to UDF2. The credit wins although the by-line was added to the tags
// after it, so the order of the mappings decides and not the order of the tags.
TEST_F(MetaTest, FieldsFromIPTCTakeTheLaterMappingAndKeepFilledFieldsOnRequest)
{
    TIPTCTags tags;
    tags.AddIPTCValue(QStringLiteral("ImageCredit"), QStringLiteral("credit"));
    tags.AddIPTCValue(QStringLiteral("ByLine"), QStringLiteral("by-line"));
    tags.AddIPTCValue(QStringLiteral("ImageCaption"), QStringLiteral("one\r\ntwo"));
    const struct {
        const char* UDF2Before;
        bool OnlyEmpty;
        const char* UDF2After;
    } cases[] = {{"", false, "credit"}, {"", true, "credit"}, {"mine", true, "mine"}, {"mine", false, "credit"}};
    // With OnlyEmpty too the later mapping wins: a field counts as empty by what it held before.
    for (const auto& c : cases) {
        auto item = Blank();
        item->UDF2 = QString::fromLatin1(c.UDF2Before);
        item->MapFromIPTC(&tags, c.OnlyEmpty);
        EXPECT_EQ(item->UDF2, c.UDF2After) << c.UDF2Before << " " << c.OnlyEmpty;
        EXPECT_EQ(item->ImageDescription()->List(), (QStringList{"one", "two"}));
        EXPECT_EQ(item->UDF1, "");  // no Copyright dataset
    }
    // A null tag list is accepted, and the call only has to return.
    Blank()->MapFromIPTC(nullptr, false);
}

TEST_F(MetaTest, FieldsToIPTCAlwaysNameTheProgram)
{
    auto item = Blank();
    item->UDF1 = QStringLiteral("(c) Ann");
    item->ImageDescription()->SetText(QStringLiteral("a\r\nb"));
    TIPTCTags filled;
    item->MapToIPTC(&filled, true);
    QStringList names;
    for (int i = 0; i < filled.Count(); ++i) names << filled.Items(i)->IPTCTagName + "=" + filled.Items(i)->IPTCTagValue;
    EXPECT_EQ(names, (QStringList{"OriginatingProgram=" + ProgramTitle(), "ProgramVersion=" + ProgramVersionText(),
                                  "ImageCaption=a\r\nb", "Copyright=(c) Ann"}));
    TIPTCTags all;
    item->MapToIPTC(&all, false);
    // With false, empty fields are written as well: the two program entries plus five mapped ones,
    // among them an ObjectName with an empty value.
    EXPECT_EQ(all.Count(), 7);
    EXPECT_EQ(all.FindTag(QStringLiteral("ObjectName"))->IPTCTagValue, "");
}

TEST_F(MetaTest, AnXMPValueReachesTheFieldsOfItsNameInTheNamespacesAsked)
{
    const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
    const QString photoshop = QStringLiteral("http://ns.adobe.com/photoshop/1.0/");
    // Maps the same property name a second time under another namespace, so the namespace asked
    // for decides whether UDF2, UDF3 or both take the value.
    ImageXMPMapping()->AddMapping(QStringLiteral("UDF3"), photoshop, QStringLiteral("dc:creator"));
    // UDF2 starts empty and UDF3 starts as "old". An empty namespace therefore fills both, the dc
    // one only UDF2 and the photoshop one only UDF3. With OnlyEmpty the filled UDF3 stays as it
    // was, and an unmapped name changes neither. Property names and namespaces are both compared
    // without regard to case.
    const struct {
        QString NameSpace;
        const char* Name;
        bool OnlyEmpty;
        const char* UDF2;
        const char* UDF3;
    } cases[] = {
        {QString(), "DC:Creator", false, "v", "v"},  // every namespace, any case
        {dc, "dc:creator", false, "v", "old"},
        {dc.toUpper(), "dc:creator", false, "v", "old"},
        {photoshop, "dc:creator", false, "", "v"},
        {QString(), "dc:creator", true, "v", "old"},
        {QString(), "dc:nothing", false, "", "old"},
    };
    for (const auto& c : cases) {
        auto item = Blank();
        item->UDF3 = QStringLiteral("old");
        item->MapFromXMPValue(c.NameSpace, QString::fromLatin1(c.Name), QStringLiteral("v"), c.OnlyEmpty);
        EXPECT_EQ(item->UDF2, c.UDF2) << c.NameSpace.toStdString() << " " << c.Name;
        EXPECT_EQ(item->UDF3, c.UDF3) << c.NameSpace.toStdString() << " " << c.Name;
    }
}

TEST_F(MetaTest, FieldsGoIntoAPacketAndComeBack)
{
    auto item = Blank();
    Fill(*item);
    TXMP packet(false);
    // With false the record's empty fields would be written too; the call with true further down
    // shows the difference.
    item->MapToXMP(&packet, false);
    EXPECT_EQ(packet.QuickGetProperty("http://ns.adobe.com/photoshop/1.0/", "photoshop:Headline").ToString(), "Harbour");
    auto back = Blank();
    back->MapFromXMP(&packet, false);
    EXPECT_EQ(back->GetImageName(), "Harbour");
    EXPECT_EQ(back->ImageDescription()->List(), (QStringList{"Boats at dawn", "second line"}));
    EXPECT_EQ(back->UDF1, "(c) Ann Example");
    EXPECT_EQ(back->UDF2, "Ann Example");
    // Only empty fields: a filled field stays; of the two mappings of UDF2 the later (dc:creator) wins.
    packet.QuickSetProperty("http://purl.org/dc/elements/1.1/", "dc:creator", QStringLiteral("Creator"));
    auto partly = Blank();
    partly->UDF1 = QStringLiteral("mine");
    partly->MapFromXMP(&packet, true);
    EXPECT_EQ(partly->UDF1, "mine");
    EXPECT_EQ(partly->UDF2, "Creator");
    EXPECT_EQ(partly->GetImageName(), "Harbour");
    // Only filled fields: an empty name does not empty the packet's headline.
    auto empty = Blank();
    empty->MapToXMP(&packet, true);
    EXPECT_EQ(packet.QuickGetProperty("http://ns.adobe.com/photoshop/1.0/", "photoshop:Headline").ToString(), "Harbour");
    // Objects that are no packet are passed over.
    TStringList notAPacket;
    item->MapToXMP(&notAPacket, false);
    item->MapFromXMP(nullptr, false);
}

// ---- Where the XMP goes ----------------------------------------------------------------------------------

TEST_F(MetaTest, TheXMPFileFollowsTheMediumTheKindAndTheWriteBits)
{
    const QString fixed = Path("fixed"), stick = Path("stick");
    QDir().mkpath(fixed);
    QDir().mkpath(stick);
    auto volumes = std::make_unique<TFakeVolumes>();
    // The fixed medium is present and the swappable one is marked absent, which makes files on the
    // stick unreachable whatever the disk holds.
    volumes->Media = {{fixed, mtFixed, {}}, {stick, mtSwapable, {}, false}};
    SetVolumeProvider(std::move(volumes));
    const QString savedDir = CatalogDir;
    CatalogDir = Path("cat");
    const QString guid = QStringLiteral("{AB12CD34-0000-0000-0000-000000000001}");
    // The store sorts packets into folders named after the first three characters of the GUID, the
    // brace included: {AB12CD34-... goes into "{AB".
    const QString offline = Path("cat/Thumbs/{AB/" + guid + ".xmp");
    // Leaves just the read bits, so a file has to be written before it is locked.
    const auto readOnly = [](const QString& File) { QFile::setPermissions(File, QFile::ReadOwner | QFile::ReadGroup); };

    const QString jpeg = WriteBytes(fixed + "/a.jpg", JpegBytes(8, 8));
    // No side file exists for this one, yet the expected answer is b.xmp: a RAW file's packet goes
    // beside it even when that file has still to be made.
    const QString raw = WriteBytes(fixed + "/b.nef", "raw");
    const QString lockedWithSide = WriteBytes(fixed + "/c.jpg", JpegBytes(8, 8));
    // The unusual case of the extension checks that an existing side file is found regardless of
    // case and is answered by its real name.
    const QString side = WriteBytes(fixed + "/c.XmP", "<x/>");
    readOnly(lockedWithSide);
    const QString bothLocked = WriteBytes(fixed + "/d.jpg", JpegBytes(8, 8));
    readOnly(WriteBytes(fixed + "/d.xmp", "<x/>"));
    readOnly(bothLocked);
    // Without a side file, a locked photo sends its packet to the store; no new file is planned
    // beside it.
    const QString lockedAlone = WriteBytes(fixed + "/e.jpg", JpegBytes(8, 8));
    readOnly(lockedAlone);
    const struct {
        const char* Case;
        QString FileName;
        TMediumType Medium;
        QString Expected;
    } cases[] = {
        {"a JPEG on a fixed medium", jpeg, mtFixed, jpeg},
        {"a RAW file", raw, mtFixed, fixed + "/b.xmp"},
        {"a read-only JPEG with a writable side file", lockedWithSide, mtFixed, side},
        {"both read-only", bothLocked, mtFixed, offline},
        {"a read-only JPEG alone", lockedAlone, mtFixed, offline},
        {"an absent medium", stick + "/f.jpg", mtSwapable, offline},
        {"a missing file", fixed + "/missing.jpg", mtFixed, offline},
    };
    for (const auto& c : cases) {
        auto item = RecordFor(c.FileName);
        item->SetGUID(guid);
        // The record is told its medium type explicitly, matching the fake volume its path lies
        // on.
        item->SetMediumType(c.Medium);
        item->SetMediumName(QStringLiteral("STICK"));
        EXPECT_EQ(item->XMPFileName(), c.Expected) << c.Case;
    }
    // The checks above do not abort the test when they fail, so a wrong case still reaches this
    // restoring step.
    CatalogDir = savedDir;
    SetVolumeProvider(nullptr);
}

// A read-only photo's packet goes to the program's own store, whose folder does not exist yet.
TEST_F(MetaTest, TheXMPOfAReadOnlyPhotoIsWrittenIntoANewStoreFolder)
{
    const QString fixed = Path("ro");
    QDir().mkpath(fixed);
    // The fake volume reports the folder as a fixed medium that is present, so only the missing
    // write bit sends the packet elsewhere.
    auto volumes = std::make_unique<TFakeVolumes>();
    volumes->Media = {{fixed, mtFixed, {}}};
    SetVolumeProvider(std::move(volumes));
    const QString savedDir = CatalogDir;
    CatalogDir = Path("fresh-cat");
    const QString guid = QStringLiteral("{FF12CD34-0000-0000-0000-000000000002}");
    const QString offline = Path("fresh-cat/Thumbs/{FF/" + guid + ".xmp");
    const QString photo = WriteBytes(fixed + "/locked.jpg", JpegBytes(8, 8));
    QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup);
    // Kept to show afterwards that the locked photo was not touched.
    const QByteArray before = ReadBytes(photo);
    // Were the folder already there, the write below would prove nothing about creating it.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(offline).path()));

    auto item = RecordFor(photo);
    item->SetGUID(guid);
    item->SetMediumType(mtFixed);
    item->SetImageName(QStringLiteral("Kept aside"));
    // Must create the missing folders of the store before it can save the packet.
    EXPECT_TRUE(item->WriteXMP());
    EXPECT_TRUE(QFileInfo(offline).isFile());
    EXPECT_EQ(ReadBytes(photo), before);
    CatalogDir = savedDir;
    SetVolumeProvider(nullptr);
}

// ---- Values and fields through files ----------------------------------------------------------------------

TEST_F(MetaTest, SingleIPTCValuesAreReadAddedAndRemoved)
{
    const QString file = WriteBytes(Path("one.jpg"), JpegBytes(32, 24));
    auto item = RecordFor(file);
    EXPECT_FALSE(item->HasIPTC());
    EXPECT_TRUE(item->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent")));
    // Keywords is a list, passed as one text in which an entry containing a comma is quoted: the
    // entries a, b and c become "a, b",c.
    EXPECT_TRUE(item->AddIPTCValue(QStringLiteral("Keywords"), IPTCListText({"a, b", "c"})));
    // A name that is refused answers false, so the caller can tell that nothing was added.
    EXPECT_FALSE(item->AddIPTCValue(QStringLiteral("Rating"), QStringLiteral("5")));
    EXPECT_TRUE(item->HasIPTC());
    QString value;
    // The value comes back both as the result and through the second argument, and the dataset
    // name is matched without regard to case.
    EXPECT_EQ(item->IPTCValue(QStringLiteral("city"), value), "Ghent");
    EXPECT_EQ(value, "Ghent");
    EXPECT_EQ(item->IPTCValue(QStringLiteral("Keywords")), "\"a, b\",c");
    // In the file the keywords are two separate entries, so the list text was split at the
    // unquoted comma only.
    EXPECT_EQ(JsonTexts(ExiftoolJson(file)["IPTC:Keywords"]), (QStringList{"a, b", "c"}));
    // Removes one dataset; the keywords written with it must survive the rewriting of the file.
    item->RemoveIPTCValue(QStringLiteral("City"));
    EXPECT_EQ(item->IPTCValue(QStringLiteral("City")), "");
    EXPECT_EQ(item->IPTCValue(QStringLiteral("Keywords")), "\"a, b\",c");
    EXPECT_FALSE(ExiftoolJson(file).contains("IPTC:City"));
    // An empty name gives an empty value.
    EXPECT_EQ(item->IPTCValue(QString()), "");

    // An image that cannot take metadata reports none and takes none.
    const QString png = Picture(QStringLiteral("p.png"));
    const QByteArray bytes = ReadBytes(png);
    auto plain = RecordFor(png);
    EXPECT_FALSE(plain->AddIPTCValue(QStringLiteral("City"), QStringLiteral("Ghent")));
    EXPECT_FALSE(plain->WriteIPTC());
    EXPECT_FALSE(plain->HasIPTC());
    // The refused writes left the picture byte for byte as it was.
    EXPECT_EQ(ReadBytes(png), bytes);
}

// Each round writes the fields as IPTC and as XMP, then reads them back from each on its own, so a
// loss in one format cannot be covered by the other.
TEST_F(MetaTest, RecordFieldsTravelThroughIPTCAndXMPAndBack)
{
    // The default mappings, then a changed one as a script would make it (UDF3 to City and photoshop:City).
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed mapping" : "default mapping");
        if (changed) {
            ImageIPTCMapping()->AddMapping(QStringLiteral("UDF3"), QString(), QStringLiteral("City"));
            ImageXMPMapping()->AddMapping(QStringLiteral("UDF3"), QStringLiteral("http://ns.adobe.com/photoshop/1.0/"),
                                          QStringLiteral("photoshop:City"));
        }
        for (const char* name : {"r.jpg", "r.tif"}) {
            SCOPED_TRACE(name);
            // Writes the picture anew in each round, which clears what the round before stored and
            // lets the checks for absent metadata hold.
            const QString file = Picture(QString::fromLatin1(name));
            auto item = RecordFor(file);
            Fill(*item);
            EXPECT_FALSE(item->HasXMP());
            EXPECT_FALSE(item->HasIPTC());
            EXPECT_TRUE(item->WriteIPTC());
            EXPECT_TRUE(item->WriteXMP());
            EXPECT_TRUE(item->HasXMP());
            EXPECT_EQ(item->XMPValue(QStringLiteral("photoshop:Headline")), "Harbour");
            EXPECT_EQ(item->XMPValue(QStringLiteral("dc:rights")), "(c) Ann Example");

            for (const bool fromXMP : {false, true}) {
                // A fresh record for each format, so the fields can have come only from the file.
                auto back = RecordFor(file);
                if (fromXMP)
                    back->ReadFromXMP(false);
                else
                    EXPECT_TRUE(back->ReadFromIPTC(false));
                EXPECT_EQ(back->GetImageName(), "Harbour") << fromXMP;
                EXPECT_EQ(back->ImageDescription()->List(), (QStringList{"Boats at dawn", "second line"})) << fromXMP;
                EXPECT_EQ(back->UDF1, "(c) Ann Example") << fromXMP;
                EXPECT_EQ(back->UDF2, "Ann Example") << fromXMP;
                // Without a mapping UDF3 stays behind; once mapped to City it returns as "Ghent"
                // from both formats.
                EXPECT_EQ(back->UDF3, changed ? "Ghent" : "") << fromXMP;
            }
            // Reads the file with an independent tool, so a mistake made alike in writing and
            // reading would still show.
            const QJsonObject tags = ExiftoolJson(file);
            EXPECT_EQ(tags["IPTC:ObjectName"].toString(), "Harbour");
            EXPECT_EQ(tags["IPTC:Credit"].toString(), "Ann Example");
            EXPECT_EQ(tags["XMP-photoshop:Headline"].toString(), "Harbour");
            EXPECT_EQ(tags["IPTC:City"].toString(), changed ? "Ghent" : "");
        }
    }
}

TEST_F(MetaTest, ARawFileTakesItsXMPBesideItAndIsSynchronisedOnlyWhenAllowed)
{
    // A TIFF under a RAW name: it cannot take metadata unless RAW writing is allowed.
    const QString tif = Picture(QStringLiteral("pic.tif"));
    const QString nef = Path("pic.nef");
    ASSERT_TRUE(QFile::rename(tif, nef));
    // The bytes serve as the reference for both writes that must leave the RAW file alone.
    const QByteArray bytes = ReadBytes(nef);
    auto item = RecordFor(nef);
    Fill(*item);
    EXPECT_TRUE(item->WriteXMP());
    EXPECT_EQ(ReadBytes(nef), bytes);
    // The side file takes the photo's base name with the extension replaced, pic.nef giving
    // pic.xmp.
    const QString side = Path("pic.xmp");
    EXPECT_EQ(ExiftoolJson(side)["XMP-photoshop:Headline"].toString(), "Harbour");
    // IPTC has no side file to fall back on, so with RAW writing off the call fails instead of
    // going elsewhere.
    EXPECT_FALSE(item->WriteIPTC());
    EXPECT_EQ(ReadBytes(nef), bytes);
    // Reading looks in the side file too, since the RAW file itself holds none of these fields.
    auto back = RecordFor(nef);
    back->ReadFromXMP(false);
    EXPECT_EQ(back->UDF1, "(c) Ann Example");

    // With this on, one WriteXMP call updates the side file and also brings the RAW file's own
    // tags into line.
    AllowRAWMetaWriting = true;
    // A new name makes sure the side file is really rewritten, as the text from the first write
    // would no longer match.
    item->SetImageName(QStringLiteral("Quay"));
    EXPECT_TRUE(item->WriteXMP());
    EXPECT_EQ(ExiftoolJson(side)["XMP-photoshop:Headline"].toString(), "Quay");
    const QJsonObject synced = ExiftoolJson(nef);
    EXPECT_EQ(synced["IPTC:Credit"].toString(), "Ann Example");
    EXPECT_EQ(synced["IFD0:Copyright"].toString(), "(c) Ann Example");
    // The mapped values reach the RAW file's own tags; the packet itself stays in its side file.
    for (auto it = synced.begin(); it != synced.end(); ++it)
        EXPECT_FALSE(it.key().startsWith(QLatin1String("XMP-"))) << it.key().toStdString();
    // The flag is global, so later tests would be allowed to write into RAW files if it stayed on.
    AllowRAWMetaWriting = false;
}

TEST_F(MetaTest, ADamagedPacketIsNeitherReadNorReplaced)
{
    const QString file = WriteBytes(Path("d.jpg"), JpegBytes(16, 16));
    // The tags are never closed, so the text is not well-formed XML and cannot be parsed as a
    // packet.
    const QString side = WriteBytes(Path("d.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><unclosed");
    auto item = RecordFor(file);
    Fill(*item);
    // The JPEG is writable and could hold the packet itself, but a writable side file that already
    // exists is preferred.
    EXPECT_EQ(item->XMPFileName(), side);
    // The write is refused because the old packet cannot be read: saving a new one over it would
    // destroy whatever might still be recovered from it.
    EXPECT_FALSE(item->WriteXMP());
    EXPECT_EQ(ReadBytes(side), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><unclosed");
    // An unreadable packet gives an empty value, just as an absent property does.
    EXPECT_EQ(item->XMPValue(QStringLiteral("dc:rights")), "");
    auto back = RecordFor(file);
    back->ReadFromXMP(false);
    // The field keeps its empty start value, so nothing was taken from the part before the damage.
    EXPECT_EQ(back->UDF1, "");
}

}  // namespace brs::test
