// Automatic labels of an open catalogue over JPEG files that exiftool tags at test time: the EXIF, time-line,
// IPTC and extension classifiers, the built-in roots, the thumbnail that stands in for a file whose medium is
// absent, hostile and damaged files, linking a label with its sub labels and ancestors, and the item's
// automatic-cataloguing state.
#include "CatalogRowsSupport.h"

#include "foundation/settings/FormatSettings.h"
#include "foundation/settings/omPublic_translate.h"

namespace brs::test {
namespace {

// NoSuchTag is unknown, and none of the sample files here is given an ExposureTime. The exact
// label lists expected below therefore also prove that neither kind of name leaves an empty label
// behind.
const QStringList ExifNames{QStringLiteral("Make"), QStringLiteral("Model"), QStringLiteral("NoSuchTag"),
                            QStringLiteral("ExposureTime")};
// NoSuchField plays the same part for IPTC: a listed name without a value must not show up in the
// tree.
const QStringList IPTCNames{QStringLiteral("Keywords"), QStringLiteral("City"), QStringLiteral("NoSuchField")};

// The tests drive the classifiers through Module and read the outcome with SQL through Raw, so
// they check what reached the database and not what an object in memory claims.
class CatalogAutoLabelsTest : public CatalogRowsTest {
protected:
    // The format settings and the IPTC reader are set through free functions and would carry over
    // into later tests. Both are put back before the base class takes its own fixture down.
    void TearDown() override
    {
        SetFormatSettings(FSavedFormats);
        SetIPTCValueReader({});
        CatalogRowsTest::TearDown();
    }
    // A JPEG in the scratch folder with an EXIF block, tagged by exiftool (minor errors, such as over-long IPTC
    // values, allowed).
    QString TaggedJpeg(const QString& Name, const QStringList& Assignments)
    {
        // ExifVersion comes first so that even an empty assignment list yields an EXIF block. The
        // "bare" case thus tests a block without the wanted tags, not a file without EXIF.
        const QString path = WriteBytes(Files + QLatin1Char('/') + Name, JpegBytes(16, 16));
        Retag(path, QStringList{QStringLiteral("-ExifVersion=0230")} + Assignments);
        return path;
    }
    // Changes only the tags named and leaves the others in place, which lets a test build one
    // state of a file on the one before.
    static void Retag(const QString& Path, const QStringList& Assignments)
    {
        // -m lets exiftool write despite minor errors, and -overwrite_original keeps it from
        // leaving a backup copy beside the file. The path goes last, after the assignments.
        Exiftool(QStringList{"-q", "-m", "-overwrite_original"} + Assignments + QStringList{Path});
    }
    // The file must already lie at Path when a classifier that reads it is to find something. The
    // item returned carries the GUID by which LinkedPaths finds its links.
    TCatalogItem* StoredFile(const QString& Path)
    {
        TCatalogItem* item = NewItem(Path);
        Module->StoreItemToDataBase(item, 0);
        return item;
    }
    // Every label below the automatic-catalogue category as its path of names ("Exif > Camera Maker > Canon").
    QStringList Tree() { return Raw->Rows(LabelPaths() + QStringLiteral("SELECT Path FROM t ORDER BY Path")); }
    // The paths of the labels the item is linked to (the marker left out).
    QStringList LinkedPaths(const TCatalogItem* Item)
    {
        // The join with t drops links to labels outside the automatic-catalogue category, so a
        // user label under Places does not show here; use Links to see it. Paths come back sorted,
        // so expected lists must be in that order too.
        return Raw->Rows(LabelPaths() + QStringLiteral("SELECT t.Path FROM t JOIN kvCatalogItemDefinition d ON d.GUID = "
                                                       "t.GUID WHERE d.CatalogItemGUID = '%1' ORDER BY t.Path")
                                            .arg(Item->GUID()));
    }
    // Gives only the WITH part; the caller appends a SELECT from t. It starts at the direct
    // children of the category and adds one name per level: "Time Line", then "Time Line > 2004",
    // then "Time Line > 2004 > 03 (Mar)". Leaving the marker out of the start rows also leaves out
    // whatever might hang below it.
    QString LabelPaths() const
    {
        return QStringLiteral("WITH RECURSIVE t(GUID, Path) AS (SELECT GUID, PropName FROM kvProp WHERE ParentGUID = "
                              "'%1' AND GUID <> '%2' UNION ALL SELECT p.GUID, t.Path || ' > ' || p.PropName FROM kvProp "
                              "p JOIN t ON p.ParentGUID = t.GUID) ")
            .arg(catalog_guids::AutoCatalog, Marker);
    }
    // Runs the four classifiers on one item. Only .jpg is a listed extension here, so other files
    // get no extension label from it.
    void RunAll(TCatalogItem* Item)
    {
        Module->AutoStoreExifForItem(Item, ExifNames);
        Module->AutoStoreTimeLineForItem(Item);
        Module->AutoStoreIPTCForItem(Item, IPTCNames);
        Module->AutoStoreExtensionsForItem(Item, {QStringLiteral(".jpg")});
    }
    // A text snapshot of the label and link tables with their full columns. Two equal snapshots
    // mean that no label or link was added, removed or altered between them; the item rows are not
    // covered.
    QStringList Catalogue()
    {
        return Raw->Rows(QStringLiteral("SELECT * FROM kvProp ORDER BY GUID")) +
               Raw->Rows(QStringLiteral("SELECT * FROM kvCatalogItemDefinition ORDER BY 1, 2"));
    }

private:
    // Initialised while the fixture is constructed, before a test body can change the settings, so
    // TearDown has the values that were in force before.
    TFormatSettings FSavedFormats = GetFormatSettings();
};

TEST_F(CatalogAutoLabelsTest, ExifValuesShareLabelsByNameAndBlankValuesMakeNone)
{
    const struct {
        const char* File;
        QStringList Tags;
        QStringList Linked;
    } cases[] = {
        {"canon.jpg", {"-Make=Canon", "-Model=EOS 10D"}, {"Exif > Camera Maker > Canon", "Exif > Camera Model > EOS 10D"}},
        // The same make (in other letters) adds only a link; a blank model makes no label.
        {"canon2.jpg", {"-Make=CANON", "-Model=   "}, {"Exif > Camera Maker > Canon"}},
        // A padded value keeps its blanks.
        {"padded.jpg", {"-Make=  Nikon  "}, {"Exif > Camera Maker >   Nikon  "}},
        {"bare.jpg", {}, {}},
    };
    // The cases share one catalogue and their order matters: the first creates the maker label,
    // and the second, which differs in letter case, must find that row and keep its spelling.
    for (const auto& c : cases) {
        TCatalogItem* item = StoredFile(TaggedJpeg(QString::fromLatin1(c.File), c.Tags));
        Module->AutoStoreExifForItem(item, ExifNames);
        EXPECT_EQ(LinkedPaths(item), c.Linked) << c.File;
    }
    // Counts label rows rather than links, so a second maker label in other letters would show up
    // here. The padded name sorts first among the makers because a blank sorts before letters.
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("Exif"), QStringLiteral("Exif > Camera Maker"),
                                   QStringLiteral("Exif > Camera Maker >   Nikon  "),
                                   QStringLiteral("Exif > Camera Maker > Canon"), QStringLiteral("Exif > Camera Model"),
                                   QStringLiteral("Exif > Camera Model > EOS 10D")}));
}

// Both files carry a make, but only the one from the side file is linked: the side file takes the
// place of the image's own EXIF, and the two are not merged.
TEST_F(CatalogAutoLabelsTest, TheExifOfACameraSideFileIsRead)
{
    const QString image = TaggedJpeg(QStringLiteral("side.jpg"), {QStringLiteral("-Make=FromImage")});
    // The path returned is not needed. The file only has to lie beside the image under the same
    // base name before the classifier runs.
    TaggedJpeg(QStringLiteral("side.THM"), {QStringLiteral("-Make=FromSideFile")});
    TCatalogItem* item = StoredFile(image);
    Module->AutoStoreExifForItem(item, ExifNames);
    EXPECT_EQ(LinkedPaths(item), QStringList{QStringLiteral("Exif > Camera Maker > FromSideFile")});
}

TEST_F(CatalogAutoLabelsTest, TheTimeLineLinksTheDayUnderMonthAndYearWhateverTheTimeSeparator)
{
    // Year, month and day are one level each, and only the day label is linked to the item. The
    // month begins with two digits, so sorting by name keeps calendar order.
    const QStringList day{QStringLiteral("Time Line > 2004 > 03 (Mar) > 2004:03:15")};
    const struct {
        const char* File;
        QChar TimeSeparator;
        const char* Date;  // DateTimeOriginal; null: none, and the file is missing
        QStringList Linked;
    } cases[] = {
        {"a.jpg", QLatin1Char(':'), "2004:03:15 10:20:30", day},
        {"b.jpg", QLatin1Char('.'), "2004:03:15 23:59:59", day},
        {"gone.jpg", QLatin1Char(':'), nullptr, {}},
    };
    for (const auto& c : cases) {
        // Changes one field of the settings now in force, so each case sets its own separator and
        // does not inherit the "." of the case before. The EXIF text is written with colons
        // whatever the setting, and parsing must not depend on it.
        TFormatSettings formats = GetFormatSettings();
        formats.TimeSeparator = c.TimeSeparator;
        SetFormatSettings(formats);
        // For a null date this passes an empty assignment, which exiftool takes as removing the
        // tag, so the file is still written without a date.
        const QString file = TaggedJpeg(QString::fromLatin1(c.File), {QStringLiteral("-DateTimeOriginal=%1").arg(QLatin1String(c.Date ? c.Date : ""))});
        TCatalogItem* item = StoredFile(file);
        // The file goes only after its item was stored: the row exists, but there is nothing to
        // read, and the item must end without a date label.
        if (!c.Date) QFile::remove(file);
        Module->AutoStoreTimeLineForItem(item);
        EXPECT_EQ(LinkedPaths(item), c.Linked) << c.File;
    }
    // Two dated files gave only four rows, so the second found the year, month and day labels of
    // the first. The late time 23:59:59 did not push it into the next day.
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("Time Line"), QStringLiteral("Time Line > 2004"),
                                   QStringLiteral("Time Line > 2004 > 03 (Mar)"), day.first()}));
}

TEST_F(CatalogAutoLabelsTest, AnIPTCRunReplacesTheOldIPTCLabelsOnlyWhenTheFileHasIPTCData)
{
    const QString file = TaggedJpeg(QStringLiteral("a.jpg"), {QStringLiteral("-IPTC:Keywords=beach"),
                                                              QStringLiteral("-IPTC:City=Paris")});
    TCatalogItem* item = StoredFile(file);
    // A label outside the automatic category. Each run below may take away IPTC links but must
    // leave this one alone.
    TCatalogItemProp* user = Label(QStringLiteral("{USER}"), catalog_guids::Places, QStringLiteral("Holiday"));
    Module->AddPropToItem(item, user);
    Module->AutoStoreIPTCForItem(item, IPTCNames);
    EXPECT_EQ(LinkedPaths(item), (QStringList{QStringLiteral("Iptc > City > Paris"), QStringLiteral("Iptc > Keywords > beach")}));

    // The runs continue on one file and one item, each from the tags and links the previous one
    // left. The first changes only the city, so the keyword stays. The second clears the IPTC data
    // and writes an unlisted field, so data is present and the old links go. The last leaves no
    // IPTC data, so the link to Oslo survives.
    const struct {
        const char* Name;
        QStringList Retag;
        QStringList Linked;
    } runs[] = {
        {"other values", {QStringLiteral("-IPTC:City=Rome")}, {QStringLiteral("Iptc > City > Rome"), QStringLiteral("Iptc > Keywords > beach")}},
        {"IPTC data without the listed fields", {QStringLiteral("-IPTC:all="), QStringLiteral("-IPTC:ObjectName=x")}, {}},
        {"back again", {QStringLiteral("-IPTC:City=Oslo")}, {QStringLiteral("Iptc > City > Oslo")}},
        {"no IPTC data: kept", {QStringLiteral("-IPTC:all=")}, {QStringLiteral("Iptc > City > Oslo")}},
    };
    // After the runs seven labels remain: Iptc, City, Keywords, beach, Paris, Rome and Oslo.
    // Replacing links does not delete the labels they pointed to.
    for (const auto& run : runs) {
        Retag(file, run.Retag);
        Module->AutoStoreIPTCForItem(item, IPTCNames);
        EXPECT_EQ(LinkedPaths(item), run.Linked) << run.Name;
        EXPECT_TRUE(Links(item).contains(QStringLiteral("{USER}"))) << run.Name;
    }
    // The labels stay as rows; only the links go.
    EXPECT_EQ(Tree().size(), 7);

    // The field reader is a seam: another reader's values become the labels.
    SetIPTCValueReader([](TImageItem&, const QString& Name) { return Name == QLatin1String("City") ? QStringLiteral("Seam") : QString(); });
    // The last run left the file without IPTC data, and such a file keeps its old links. Data must
    // be back before the new reader's value can replace Oslo.
    Retag(file, {QStringLiteral("-IPTC:City=Oslo")});
    Module->AutoStoreIPTCForItem(item, IPTCNames);
    EXPECT_EQ(LinkedPaths(item), QStringList{QStringLiteral("Iptc > City > Seam")});
}

TEST_F(CatalogAutoLabelsTest, TheExtensionLabelIsTheUpperCaseExtensionOfAListedOne)
{
    // The list mixes letter cases on purpose: ".JPG" must match a.jpg and ".tif" must match
    // d.tar.TIF. Only the part after the last dot counts.
    const QStringList listed{QStringLiteral(".JPG"), QStringLiteral(".tif")};
    const struct {
        const char* File;
        QStringList Linked;
    } cases[] = {
        {"a.jpg", {QStringLiteral("Extensions > .JPG")}},
        {"b.JPG", {QStringLiteral("Extensions > .JPG")}},
        {"c.png", {}},
        {"noextension", {}},
        {"d.tar.TIF", {QStringLiteral("Extensions > .TIF")}},
    };
    for (const auto& c : cases) {
        TCatalogItem* item = StoredItem(QString::fromLatin1(c.File));
        Module->AutoStoreExtensionsForItem(item, listed);
        EXPECT_EQ(LinkedPaths(item), c.Linked) << c.File;
        // An automatic label alone brings the marker.
        EXPECT_EQ(Links(item).contains(Marker), !c.Linked.isEmpty()) << c.File;
    }
    // a.jpg and b.JPG share one label, and the files that matched nothing left no row.
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("Extensions"), QStringLiteral("Extensions > .JPG"),
                                   QStringLiteral("Extensions > .TIF")}));
}

TEST_F(CatalogAutoLabelsTest, TheRootsAreMadeOnceWithTheirFixedIdentitiesAndASecondRunAddsNothing)
{
    TCatalogItem* item = StoredFile(TaggedJpeg(QStringLiteral("a.jpg"),
                                               {QStringLiteral("-Make=Canon"), QStringLiteral("-DateTimeOriginal=2004:03:15 10:20:30"),
                                                QStringLiteral("-IPTC:Keywords=beach")}));
    RunAll(item);
    // Taken after the first run, when roots, labels and links exist; the second run is measured
    // against it.
    const QStringList first = Catalogue();
    // Reads the direct children without leaving the marker out, hence five rows: the four roots
    // and "Uncataloged", which is the marker. The GUIDs are spelled out, so a changed root
    // identity fails here.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, PropName, PropValue FROM kvProp WHERE ParentGUID = '%1' ORDER BY GUID")
                            .arg(catalog_guids::AutoCatalog)),
              (QStringList{QStringLiteral("{94CCF92D-D196-4D64-91CD-7B7335D92427}|Time Line|A"),
                           QStringLiteral("{A973A80C-84F9-4184-B83F-FE8B14ECC74D}|Exif|A"),
                           QStringLiteral("{E117E627-BA82-4700-9907-18BF4639A346}|Uncataloged|A"),
                           QStringLiteral("{EDA85459-A12F-4552-B240-1E113AB83032}|Iptc|A"),
                           QStringLiteral("{F18B3DD2-A64B-487E-A4D7-DD99D0D5B1F8}|Extensions|A")}));
    EXPECT_EQ(LinkedPaths(item), (QStringList{QStringLiteral("Exif > Camera Maker > Canon"),
                                              QStringLiteral("Extensions > .JPG"), QStringLiteral("Iptc > Keywords > beach"),
                                              QStringLiteral("Time Line > 2004 > 03 (Mar) > 2004:03:15")}));
    // Every label made is automatic; the item keeps the marker.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE PropValue <> 'A'")), 0);
    EXPECT_TRUE(Links(item).contains(Marker));
    RunAll(item);
    // Equality shows that the second run found its labels again and did not double a link,
    // although the IPTC classifier replaces its links on each run that finds data.
    EXPECT_EQ(Catalogue(), first);
}

TEST_F(CatalogAutoLabelsTest, TheRootNamesAreTranslatedWhenMadeExceptExifAndIptcAndStayAsMade)
{
    UseTestLanguage();
    TCatalogItem* item = StoredFile(TaggedJpeg(QStringLiteral("a.jpg"),
                                               {QStringLiteral("-Make=Canon"), QStringLiteral("-DateTimeOriginal=2004:03:15 10:20:30"),
                                                QStringLiteral("-IPTC:Keywords=beach")}));
    RunAll(item);
    // The roots exist under their translated names by now. If the second run looked for them by
    // name, it would add "Time Line" beside "TIME LINE"; the four rows expected below show that it
    // does not.
    SwitchLanguage(QStringLiteral("__none"));
    RunAll(item);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, PropName FROM kvProp WHERE ParentGUID = '%1' AND GUID <> '%2' ORDER BY GUID")
                            .arg(catalog_guids::AutoCatalog, Marker)),
              (QStringList{catalog_guids::TimeLine + QStringLiteral("|TIME LINE"), catalog_guids::Exif + QStringLiteral("|Exif"),
                           catalog_guids::Iptc + QStringLiteral("|Iptc"),
                           catalog_guids::Extensions + QStringLiteral("|EXTENSIONS")}));
}

TEST_F(CatalogAutoLabelsTest, WhileTheMediumIsAbsentTheThumbnailFileIsRead)
{
    AddMedium(QStringLiteral("/media/card"), "CARD", 42, false);
    const QString tagged = TaggedJpeg(QStringLiteral("thumb.jpg"),
                                      {QStringLiteral("-Make=Canon"), QStringLiteral("-DateTimeOriginal=2004:03:15 10:20:30"),
                                       QStringLiteral("-IPTC:City=Paris")});
    // Makes an item on the absent card without creating a file for it. Medium name and serial
    // repeat the values given to AddMedium, and the fields are set before storing so that the row
    // holds them.
    const auto onCard = [&](const QString& Name) {
        TCatalogItem* item = NewItem(QStringLiteral("/media/card/") + Name);
        item->MediumType = mtSwapable;
        item->MediumName = QStringLiteral("CARD");
        item->MediumSerial = 42;
        // A day count from 1899-12-30 with the time as a fraction: 40000 is 6 July 2009 and .25 is
        // 06:00.
        item->FileStamp = 40000.25;
        Module->StoreItemToDataBase(item, 0);
        return item;
    };
    TCatalogItem* withThumb = onCard(QStringLiteral("a.jpg"));
    // QFile::copy creates no folders and does not overwrite, so the folder is made first and the
    // copy is asserted; without the thumbnail the expectations below would mean nothing.
    QDir().mkpath(QFileInfo(withThumb->ThumbFileName()).absolutePath());
    ASSERT_TRUE(QFile::copy(tagged, withThumb->ThumbFileName()));
    RunAll(withThumb);
    EXPECT_EQ(LinkedPaths(withThumb), (QStringList{QStringLiteral("Exif > Camera Maker > Canon"),
                                                   QStringLiteral("Extensions > .JPG"), QStringLiteral("Iptc > City > Paris"),
                                                   QStringLiteral("Time Line > 2004 > 03 (Mar) > 2004:03:15")}));

    // A thumbnail without a date: the stored file stamp (2009-07-06) dates the item.
    TCatalogItem* undated = onCard(QStringLiteral("undated.jpg"));
    QDir().mkpath(QFileInfo(undated->ThumbFileName()).absolutePath());
    WriteBytes(undated->ThumbFileName(), JpegBytes(8, 8));
    Module->AutoStoreTimeLineForItem(undated);
    EXPECT_EQ(LinkedPaths(undated), QStringList{QStringLiteral("Time Line > 2009 > 07 (Jul) > 2009:07:06")});

    // Without a thumbnail: no labels and no error.
    TCatalogItem* bare = onCard(QStringLiteral("b.jpg"));
    // Taken after the item was stored, so that whatever storing writes does not count as a change.
    // This item has the same file stamp as the undated one, yet gets no date label: the stamp
    // serves only once there is a thumbnail to read.
    const QStringList before = Catalogue();
    EXPECT_NO_THROW({
        Module->AutoStoreExifForItem(bare, ExifNames);
        Module->AutoStoreTimeLineForItem(bare);
        Module->AutoStoreIPTCForItem(bare, IPTCNames);
    });
    EXPECT_EQ(Catalogue(), before);
}

TEST_F(CatalogAutoLabelsTest, HostileValuesBecomeLabelsExactlyAndDamagedFilesChangeNothing)
{
    // Quotes of both kinds and percent signs would break a statement or a text pattern put
    // together carelessly. At 12 + 2000 = 2012 characters the value also shows whether a name is
    // cut short.
    const QString hostile = QStringLiteral("it's \"100%\" ") + QString(2000, QLatin1Char('x'));
    TCatalogItem* item = StoredFile(TaggedJpeg(QStringLiteral("hostile.jpg"),
                                               {QStringLiteral("-Make=") + hostile, QStringLiteral("-IPTC:City=") + hostile}));
    Module->AutoStoreExifForItem(item, ExifNames);
    Module->AutoStoreIPTCForItem(item, IPTCNames);
    // Two rows with the same name are right: one lies under the camera maker and one under the
    // city, and labels are shared only below the same parent.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName FROM kvProp WHERE length(PropName) > 2000 ORDER BY PropName")),
              (QStringList{hostile, hostile}));

    const QByteArray jpeg = ReadBytes(item->FileName);
    // The binary case states its length of 22 because its literal holds zero bytes, at which
    // QByteArray would otherwise stop.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } damaged[] = {
        {"cut inside its EXIF segment", jpeg.left(40)},
        {"no JPEG at all", QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF" "Exif\0\0MM\0*\0\0\0\x08\xFF\xFF", 22)},
        {"text", QByteArray("not an image")},
    };
    for (const auto& d : damaged) {
        TCatalogItem* broken = StoredItem(QStringLiteral("broken.jpg"));
        WriteBytes(broken->FileName, d.Bytes);
        // Taken once the broken bytes are in place and the item is stored, so a difference can
        // only come from the two classifiers.
        const QStringList before = Catalogue();
        EXPECT_NO_THROW({
            Module->AutoStoreExifForItem(broken, ExifNames);
            Module->AutoStoreIPTCForItem(broken, IPTCNames);
        }) << d.Name;
        EXPECT_EQ(Catalogue(), before) << d.Name;
    }
}

TEST_F(CatalogAutoLabelsTest, ALabelIsLinkedWithItsSubLabelsAndAncestorsOnRequest)
{
    // The labels form a small tree: Top holds A and B, and A holds C.
    const QString category = catalog_guids::Places;
    Label(QStringLiteral("{T}"), category, QStringLiteral("Top"));
    Label(QStringLiteral("{TA}"), QStringLiteral("{T}"), QStringLiteral("A"));
    Label(QStringLiteral("{TB}"), QStringLiteral("{T}"), QStringLiteral("B"));
    Label(QStringLiteral("{TAC}"), QStringLiteral("{TA}"), QStringLiteral("C"));
    const struct {
        const char* Label;
        bool SubProps;
        bool Ancestors;
        QStringList Linked;
    } cases[] = {
        {"{TAC}", false, false, {"{TAC}"}},
        {"{TA}", true, false, {"{TA}", "{TAC}"}},
        {"{TAC}", false, true, {"{T}", "{TA}", "{TAC}"}},
        {"{TA}", true, true, {"{T}", "{TA}", "{TAC}", "{TB}"}},
        {"{NOROW}", true, true, {}},
    };
    int n = 0;
    // With both flags, {TA} also links its sibling {TB}: the sub labels of the ancestor are taken
    // too, not only those of the label itself. A label without a row links nothing, yet the call
    // still answers true.
    for (const auto& c : cases) {
        TCatalogItem* item = StoredItem(QStringLiteral("%1.jpg").arg(++n), 1);
        EXPECT_TRUE(Module->LinkPropToItem(item, NewProp(QString::fromLatin1(c.Label)), c.SubProps, c.Ancestors));
        QStringList expected = c.Linked;
        // Puts the expected GUIDs in the order of Links. The closing brace sorts after letters, so
        // {TAC} comes before {TA}, and {T} comes last.
        expected.sort();
        EXPECT_EQ(Links(item), expected) << c.Label << c.SubProps << c.Ancestors;
    }
    TCatalogItem* item = StoredItem(QStringLiteral("marker.jpg"));
    // A null label is answered with false; the later calls on the same item start without links
    // from it.
    EXPECT_FALSE(Module->LinkPropToItem(item, nullptr, true, true));
    Module->LinkPropToItem(item, NewProp(QStringLiteral("{TA}")), true, true);
    TCatalogItemProp* automatic = Label(QStringLiteral("{AUTO}"), catalog_guids::AutoCatalog, QStringLiteral("2004"), QStringLiteral("A"));
    Module->AddPropToItem(item, automatic);
    // Linking the marker takes the user labels away and keeps the automatic one.
    EXPECT_TRUE(Module->LinkPropToItem(item, NewProp(Marker), true, true));
    EXPECT_EQ(Links(item), (QStringList{QStringLiteral("{AUTO}"), Marker}));
}

TEST_F(CatalogAutoLabelsTest, TheAutomaticCataloguingStateIsWrittenToTheRowOfTheFile)
{
    TCatalogItem* item = StoredItem(QStringLiteral("a.jpg"));
    const struct {
        int State;
        const char* Stored;
    } cases[] = {{1, "1"}, {0, "0"}, {7, "1"}};
    for (const auto& c : cases) {
        // Passes a fresh item for the same path rather than the stored one, so the row has to be
        // found by its file. The states go 1, 0, 7, so each step must change the column, and 7 is
        // stored as 1.
        Module->SetAutoCataloged(NewItem(item->FileName), c.State);
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT AutoCataloged FROM kvCatalogItem")), QLatin1String(c.Stored)) << c.State;
    }
    // A file without a row is no error, and no row is made for it: the total stays at 1.
    EXPECT_NO_THROW(Module->SetAutoCataloged(NewItem(Files + QStringLiteral("/none.jpg")), 1));
    EXPECT_EQ(Module->TotalImages(), 1);
}

}  // namespace
}  // namespace brs::test
