// Models: the registries of collections and relations, clearing and resetting, the plain, compressed, text
// and XML forms, and saving and loading files, damaged ones included.
#include "foundation/objects/ComponentStream.h"
#include "GoldenBytes.h"
#include "ModelSample.h"
#include "OMTestClasses.h"
#include "testing/NoPermissionOverride.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace brs {
namespace {

using namespace sample;
using test::TNoPermissionOverride;
using test::Make;
using test::Owned;

// The tests compare models by these bytes: two models count as equal when their plain forms are
// identical.
QByteArray Plain(TOMModel& m) { return WriteComponentToBytes(m); }

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of passing unnoticed.
QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return from the function they stand in, so this helper has to be void, and a
// failure in it is recorded without ending the calling test.
void WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// compressBound gives the worst-case size for the buffer; compress2 then sets size to the bytes
// really used, and the array is cut to that. The level matters, since tests compare the result
// byte for byte with what the model writes at level 1.
QByteArray ZlibOf(const QByteArray& data, int level)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), level);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Returns an empty string when nothing was thrown. An exception without text therefore gets a
// placeholder, or it would look like success. Exceptions of other types pass through and fail the
// test.
QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message().isEmpty() ? QStringLiteral("<empty message>") : e.Message();
    }
    return QString();
}

// ---- The plain form's layout ------------------------------------------------------------------------------

TEST(ModelPlainForm, FreshModelWritesItsAlwaysStoredValuesInDeclarationOrder)
{
    auto m = Make<TXOMModel>();
    // Lengths are passed wherever a literal holds a zero byte: signature 4, length byte 1, class
    // name 9 and the empty name's 1 make 15. The literal is split before dtSystem because d is a
    // hex digit and would be taken into the escape. The two closing zeros end the property list
    // and the list of children.
    const QByteArray expected = QByteArray("TPF0\x09TXOMModel\x00", 15) + QByteArray("\x0AOMDataType\x07\x08" "dtSystem") +
                                QByteArray("\x0AResultCode\x02\x00", 13) + QByteArray("\x00\x00", 2);
    EXPECT_EQ(Plain(*m), expected);

    m->Tag = 5;
    m->Description = QStringLiteral("d");
    m->ResultText = QStringLiteral("r");
    m->OMDataType = dtEmpty;
    // The three properties that were missing from the fresh model now appear, each in its declared
    // place and not in the order they were assigned. ResultCode is written in both cases although
    // it is 0.
    const QByteArray props = QByteArray("\x03Tag\x02\x05") + QByteArray("\x0B" "Description\x06\x01" "d") +
                             QByteArray("\x0AOMDataType\x07\x07" "dtEmpty") + QByteArray("\x0AResultCode\x02\x00", 13) +
                             QByteArray("\x0AResultText\x06\x01r");
    EXPECT_EQ(Plain(*m), QByteArray("TPF0\x09TXOMModel\x00", 15) + props + QByteArray("\x00\x00", 2));
}

// A model whose collection holds items with a property of each kind the golden bytes below spell out.
BRS_ENUM(TGoldKind, gkNone, gkLeft, gkRight)
BRS_ENUM(TGoldFlag, gfA, gfB, gfC)
using TGoldFlags = TSet<TGoldFlag>;

class TGoldFrame : public TPersistent {
    BRS_CLASS(TGoldFrame, TPersistent)
public:
    int FWidth = 0;
    QString FStyle;
};

class TGoldItem : public TXOMObject {
    BRS_CLASS(TGoldItem, TXOMObject)
public:
    explicit TGoldItem(TCollection* Collection) : TXOMObject(Collection) {}
    TGoldFrame* Frame() { return &FFrame; }
    // Copies the fields, because the item holds its frame by value; the frame passed in stays with
    // the caller. A new frame field must be added here as well to survive loading.
    void SetFrame(TGoldFrame* Value) { FFrame.FWidth = Value->FWidth; FFrame.FStyle = Value->FStyle; }
    int FSmall = 0;
    int FMedium = 0;
    int FLarge = 0;
    int64_t FHuge = 0;
    QString FCaption;
    double FScale = 0;
    TGoldKind FKind = gkNone;
    TGoldFlags FFlags;

private:
    TGoldFrame FFrame;
};

class TGoldModel : public TXOMModel {
    BRS_CLASS(TGoldModel, TXOMModel)
public:
    // Giving the collection this model as its owner also registers it there under the name Items,
    // which is how FindRegisteredClass finds it later.
    TGoldModel()
        : FItems(NewObject<TXOMClass>(&TGoldItem::StaticClass(), QStringLiteral("Items"), TClassOptions{}, this))
    {
    }
    // Runs before the base destructor, so the collection can still leave the model's registry.
    ~TGoldModel() override { Free(FItems); }
    TXOMClass* Items() const { return FItems; }
    void SetItems(TXOMClass* Value) { FItems->Assign(Value); }
    // The cast holds because the collection was created for TGoldItem and makes its items of that
    // class. The index is passed on as it is.
    TGoldItem* At(int i) const { return static_cast<TGoldItem*>(FItems->GetItems(i)); }

private:
    TXOMClass* FItems;
};

// Only Width and Kind declare a default, and this decides the golden bytes: the second item's Kind
// and Frame.Width are left out, while its empty Flags are written. Changing a default or the order
// here changes the expected bytes below.
BRS_PUBLISHED(TGoldFrame,
    prop("Width", &Self::FWidth).Default(0),
    prop("Style", &Self::FStyle))
BRS_PUBLISHED(TGoldItem,
    prop("Small", &Self::FSmall),
    prop("Medium", &Self::FMedium),
    prop("Large", &Self::FLarge),
    prop("Huge", &Self::FHuge),
    prop("Caption", &Self::FCaption),
    prop("Scale", &Self::FScale),
    prop("Kind", &Self::FKind).Default(gkNone),
    prop("Flags", &Self::FFlags),
    prop("Frame", &Self::Frame, &Self::SetFrame))
BRS_PUBLISHED(TGoldModel, prop("Items", &Self::Items, &Self::SetItems))

const char* const GoldGUID1 = "{00000000-0000-0000-0000-00000000000A}";
// Both identifiers are fixed so that the expected bytes can be spelled out and stay the same from
// run to run.
const char* const GoldGUID2 = "{00000000-0000-0000-0000-00000000000B}";

// Two items: every integer width, negative values, ASCII and accented text, floats, an enumeration left at
// its default and one not, a set with members and an empty one, and a nested object.
void FillGold(TGoldModel& m)
{
    // The state of this item is not set; the expected omInserted is what adding it to the
    // collection leaves.
    auto* a = static_cast<TGoldItem*>(m.Items()->Add());
    a->SetGUID(GoldGUID1);
    a->SetName(QStringLiteral("first"));
    a->FSmall = -100;
    a->FMedium = 200;
    a->FLarge = 70000;
    a->FHuge = 5000000000LL;
    a->FCaption = QStringLiteral("abc");
    a->FScale = 2.5;
    a->FKind = gkRight;
    a->FFlags = {gfA, gfC};
    a->Frame()->FWidth = 3;
    a->Frame()->FStyle = QStringLiteral("x");
    auto* b = static_cast<TGoldItem*>(m.Items()->Add());
    // No name is given to this item, so its expected bytes go from GUID straight to State.
    b->SetGUID(GoldGUID2);
    b->SetState(omCreated);
    b->FSmall = 127;
    b->FMedium = -32768;
    // Written as a subtraction because 2147483648 does not fit an int: the plain literal would be
    // a wider type before the minus sign applies.
    b->FLarge = -2147483647 - 1;
    b->FHuge = -1;
    b->FCaption = QStringLiteral("caf\u00e9");
    b->FScale = -0.75;
}

// The model's header and its always-written values; the items' bytes follow.
test::Bytes GoldHeader()
{
    test::Bytes b;
    b.Header("TGoldModel").Str("OMDataType").Byte(7).Str("dtSystem").Str("ResultCode").Byte(2).Byte(0);
    return b;
}

// The two items of FillGold as the writer's rules give them, item paths starting afresh.
test::Bytes& GoldItems(test::Bytes& b)
{
    // 14 opens the list of items. Each item then starts with a 1 and ends its properties with a 0,
    // and one more 0 after the last item closes the list.
    b.Byte(14);
    b.Byte(1);
    b.Str("GUID").Byte(6).Str(GoldGUID1).Str("Name").Byte(6).Str("first").Str("State").Byte(7).Str("omInserted");
    b.Str("Small").Byte(2).Byte(0x9C);                              // -100: one byte
    b.Str("Medium").Byte(3).LE(200, 2);                             // 200: two bytes
    b.Str("Large").Byte(4).LE(70000, 4);                            // four bytes
    b.Str("Huge").Byte(19).LE(5000000000ULL, 8);                    // beyond 32 bits
    b.Str("Caption").Byte(6).Str("abc");
    b.Str("Scale").Byte(5).LE(0xA000000000000000ULL, 8).LE(0x4000, 2);  // 2.5 = 1.25 * 2^1, extended
    b.Str("Kind").Byte(7).Str("gkRight");
    // A set is written as the names of its members, closed by an empty string, which is the single
    // 0 here. With no members only that 0 follows the 11.
    b.Str("Flags").Byte(11).Str("gfA").Str("gfC").Byte(0);
    // The nested frame gets no record of its own: its properties are written among the item's,
    // with the path in front of their names.
    b.Str("Frame.Width").Byte(2).Byte(3).Str("Frame.Style").Byte(6).Str("x");
    b.Byte(0);
    b.Byte(1);
    b.Str("GUID").Byte(6).Str(GoldGUID2).Str("State").Byte(7).Str("omCreated");
    b.Str("Small").Byte(2).Byte(127);
    // -32768 is the lowest value that fits two bytes and is 0x8000 in two's complement; in the
    // same way 127 above is the highest that fits one signed byte.
    b.Str("Medium").Byte(3).LE(0x8000, 2);
    b.Str("Large").Byte(4).LE(0x80000000, 4);
    b.Str("Huge").Byte(2).Byte(0xFF);                               // -1 fits an integer
    // The text has 4 units and takes 5 bytes in UTF-8, below the 8 that two bytes per unit would
    // need. The length that follows the 20 counts bytes, hence 5.
    b.Str("Caption").Byte(20).LE(5, 4).Raw("caf\xC3\xA9");          // not ASCII, under 2 bytes per unit: UTF-8
    // The exponent is stored with 16383 added: for 2^-1 that is 16382, or 0x3FFE, and the sign bit
    // 0x8000 makes it 0xBFFE. The 0x4000 of the first item is 16383 + 1.
    b.Str("Scale").Byte(5).LE(0xC000000000000000ULL, 8).LE(0xBFFE, 2);  // -0.75 = -1.5 * 2^-1
    b.Str("Flags").Byte(11).Byte(0);                                // no declared default: always written
    b.Byte(0);
    return b.Byte(0);
}

TEST(ModelPlainForm, ACollectionIsWrittenOnlyAsTheListOfItsItems)
{
    auto m = Make<TGoldModel>();
    FillGold(*m);
    test::Bytes expected = GoldHeader();
    // The list follows the property name at once: there is no Items.GUID or Items.Name entry ahead
    // of it, unlike in the next test.
    expected.Str("Items");
    GoldItems(expected).End();
    EXPECT_BYTES(Plain(*m), expected);
}

TEST(ModelPlainForm, AFileThatHoldsTheCollectionsGUIDAndNameStillLoadsAndKeepsBoth)
{
    auto m = Make<TGoldModel>();
    // Kept from before the load, since the collection gets its GUID on construction and the test
    // cannot know it in advance.
    const QString constructedGUID = m->Items()->GUID();
    // As earlier versions wrote it: the collection's own GUID and name ahead of its items.
    test::Bytes old = GoldHeader();
    old.Str("Items.GUID").Byte(6).Str("{11111111-2222-3333-4444-555555555555}");
    old.Str("Items.Name").Byte(6).Str("Renamed");
    old.Str("Items");
    GoldItems(old).End();
    TModelStream stream;
    stream.write(old);
    m->FromStream(stream, false);

    EXPECT_EQ(m->Items()->Name(), QStringLiteral("Items"));
    EXPECT_EQ(m->Items()->GUID(), constructedGUID);
    // The lookup goes by the constructed name. Had the stored "Renamed" been taken over, code that
    // finds the collection by name would get null after loading such a file.
    EXPECT_EQ(m->FindRegisteredClass(QStringLiteral("items")), m->Items());
    ASSERT_EQ(m->Items()->Count(), 2);
    EXPECT_EQ(m->At(0)->FHuge, 5000000000LL);
    EXPECT_EQ(m->At(0)->Frame()->FStyle, QStringLiteral("x"));
    EXPECT_EQ(m->At(1)->FCaption, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(m->At(1)->FScale, -0.75);
    EXPECT_EQ(m->At(1)->GUID(), QString::fromLatin1(GoldGUID2));
}

TEST(ModelXml, ACollectionIsItsItemsUnderItemsAndLi)
{
    auto m = Make<TGoldModel>();
    FillGold(*m);
    // Every stored property of an item, defaults included; the collection has no stored property of its own.
    const auto item = [](const char* guid, const char* name, const char* state, const QStringList& own) {
        // The lines shared by both items. XML shows stored properties even at their defaults, so
        // an empty name becomes an empty element and a zero date appears as 1899-12-30, where the
        // plain form would leave them out.
        QStringList lines{QStringLiteral("<GUID>%1</GUID>").arg(guid),
                          *name ? QStringLiteral("<Name>%1</Name>").arg(name) : QStringLiteral("<Name/>"),
                          "<SourceGUID/>", "<TargetGUID/>", "<Target2GUID/>",
                          QStringLiteral("<State>%1</State>").arg(state),
                          "<CreatedAt>1899-12-30</CreatedAt>", "<ModifiedAt>1899-12-30</ModifiedAt>"};
        lines << own;
        // Eight spaces put a line at the depth of an item's properties; the lines inside Frame
        // bring two more of their own.
        for (QString& line : lines) line.prepend("        ");
        return QStringList{"      <li>"} << lines << "      </li>";
    };
    QStringList expected{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<TGoldModel>", "  <Tag>0</Tag>",
                         "  <Description/>", "  <OMDataType>dtSystem</OMDataType>", "  <ResultCode>0</ResultCode>",
                         "  <ResultText/>", "  <Items>", "    <Items>Items"};
    expected << item(GoldGUID1, "first", "omInserted",
                     {"<Small>-100</Small>", "<Medium>200</Medium>", "<Large>70000</Large>", "<Huge>5000000000</Huge>",
                      "<Caption>abc</Caption>", "<Scale>2.5</Scale>", "<Kind>gkRight</Kind>", "<Flags>gfA,gfC</Flags>",
                      "<Frame>", "  <Width>3</Width>", "  <Style>x</Style>", "</Frame>"});
    expected << item(GoldGUID2, "", "omCreated",
                     {"<Small>127</Small>", "<Medium>-32768</Medium>", "<Large>-2147483648</Large>", "<Huge>-1</Huge>",
                      QStringLiteral("<Caption>caf\u00e9</Caption>"), "<Scale>-0.75</Scale>", "<Kind>gkNone</Kind>",
                      "<Flags/>", "<Frame>", "  <Width>0</Width>", "  <Style/>", "</Frame>"});
    expected << "    </Items>" << "  </Items>" << "</TGoldModel>";
    // Index 8 is the inner Items line and 9 the first li, which joins it without its indentation.
    // Both indexes count from the top, so a further stored property of the model would shift them.
    expected[8] += expected[9].trimmed();  // the first entry follows the collection's text on its line
    expected.removeAt(9);
    EXPECT_EQ(m->AsXML().toStdString(), (expected.join("\r\n") + "\r\n").toStdString());
}

// ---- Round trips ------------------------------------------------------------------------------------------

class ModelFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Hidden files are listed too, so that a leftover temporary file or backup with a leading dot
    // is noticed. Folders are not listed, which lets a test make subfolders here.
    QStringList Entries() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    QTemporaryDir FDir;
};

TEST_F(ModelFiles, EveryPropertyKindSurvivesPlainAndCompressedFiles)
{
    auto original = Make<TAlbum>();
    FillAlbum(*original);
    const QByteArray plain = Plain(*original);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const QString file = Path(QStringLiteral("album.bsd"));
        // Set by hand, so that the check after Save proves that saving cleared the flag.
        original->SetModified(true);
        original->Save(file, compressed);
        EXPECT_FALSE(original->Modified());
        const QByteArray bytes = ReadFile(file);
        if (compressed) {
            ASSERT_GE(bytes.size(), 2);
            // 0x78 0x01 is the zlib header for the fastest compression, so these two bytes also
            // show that the level has not changed.
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x78);
            EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x01);
        } else {
            EXPECT_TRUE(bytes.startsWith("TPF0"));
        }
        // Either flag reads either form.
        for (const bool asCompressed : {compressed, !compressed}) {
            // The file is loaded once with the matching flag and once with the opposite one, into
            // a new album each time so that nothing left from the first load can hide a failure of
            // the second.
            auto copy = Make<TAlbum>();
            copy->Load(file, asCompressed);
            EXPECT_EQ(Plain(*copy), plain);
            EXPECT_FALSE(copy->Modified());
            ASSERT_EQ(copy->Photos()->Count(), 2);
            const TPhoto* a = copy->Photos()->At(0);
            EXPECT_EQ(a->FBytes, 5000000000LL);
            EXPECT_EQ(a->FScale, 2.5);
            EXPECT_EQ(a->FOptions, (TPhotoOptions{poSharpen, poFrame}));
            EXPECT_EQ(a->FBackground, clBtnFace);
            EXPECT_EQ(a->Keywords()->List(), (QStringList{"sea", "sand"}));
            EXPECT_EQ(a->State(), omUpdated);
            // The GUID was never set by the test, so equality shows that the stored one replaced
            // whatever the loaded item was constructed with.
            EXPECT_EQ(a->GUID(), original->Photos()->At(0)->GUID());
            EXPECT_EQ(a->SourceGUID(), original->Photos()->At(0)->SourceGUID());
            EXPECT_EQ(copy->Photos()->At(1)->State(), omCreated);
            EXPECT_EQ(copy->Description, original->Description);
            EXPECT_EQ(copy->FCover, original->FCover);
            EXPECT_EQ(copy->Settings()->FColumns, 200);
            EXPECT_EQ(copy->Name(), QStringLiteral("Holiday"));
        }
    }
    EXPECT_EQ(Entries(), QStringList{"album.bsd"});  // no backup, no temporary file
}

TEST_F(ModelFiles, PlainFileOperationsWriteAndReadThePlainForm)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    const QString file = Path(QStringLiteral("plain.bsd"));
    WriteFile(file, "old");
    m->SaveToFile(file);
    EXPECT_FALSE(m->Modified());
    EXPECT_EQ(ReadFile(file), Plain(*m));

    auto copy = Make<TAlbum>();
    copy->LoadFromFile(file);
    EXPECT_EQ(Plain(*copy), Plain(*m));
    EXPECT_FALSE(copy->Modified());
    // The flag is raised before loading a missing file to show that such a load returns early: it
    // neither throws nor marks the model as unmodified.
    copy->SetModified(true);
    copy->LoadFromFile(Path(QStringLiteral("missing.bsd")));
    EXPECT_TRUE(copy->Modified());
    EXPECT_EQ(Entries(), QStringList{"plain.bsd"});
}

TEST(ModelStreams, CompressedStreamHoldsOnlyTheZlibFormOfEverythingInIt)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    TModelStream prefixed;
    // Bytes already in the stream are not kept in front of the compressed model: they are
    // compressed together with it, so the whole content becomes a single zlib stream. A caller has
    // to pass an empty stream to get a loadable model.
    prefixed.write("prefix");
    m->ToStream(prefixed, true);
    EXPECT_EQ(prefixed.data(), ZlibOf(QByteArray("prefix") + Plain(*m), 1));

    TModelStream stream;
    m->ToStream(stream, true);
    EXPECT_EQ(stream.data().left(2), QByteArray("\x78\x01"));

    TModelStream plain;
    m->ToStream(plain, false);
    EXPECT_EQ(plain.data(), Plain(*m));

    auto copy = Make<TAlbum>();
    // The stream is passed as ToStream left it, without a rewind by the test.
    copy->FromStream(stream, true);
    EXPECT_EQ(Plain(*copy), Plain(*m));
    EXPECT_TRUE(copy->UseNotification);
}

TEST(ModelText, TextFormConvertsBackToIdenticalBytesAndLoads)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    const QString text = m->AsString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("object Holiday: TAlbum\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Scale = 2.500000000000000000")));
    // Comparing bytes and not only a loaded model shows that the text loses nothing, down to which
    // integer and string encodings are used.
    EXPECT_EQ(ObjectTextToBinary(text), Plain(*m));

    auto copy = Make<TAlbum>();
    copy->FromString(text);
    EXPECT_EQ(Plain(*copy), Plain(*m));

    std::unique_ptr<TModelStream> stream = m->AsStream();
    // The stream comes back at its start, ready to be read by the caller, who owns it through the
    // unique_ptr.
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(stream->data(), Plain(*m));
}

TEST(ModelText, SyntaxErrorLeavesTheModelAsItWas)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    const QByteArray before = Plain(*m);
    // The value after the equals sign is missing, so the text cannot be converted and no property
    // may have been set.
    EXPECT_THROW(m->FromString(QStringLiteral("object X: TAlbum\r\n  Rating = \r\nend\r\n")), EParserError);
    EXPECT_EQ(Plain(*m), before);
}

// ---- Reading: what it may and may not do -----------------------------------------------------------------

TEST(ModelReading, EmptyStoredCollectionKeepsTheItemsThere)
{
    // An album without photos is stored, then loaded over one that has two. Both stay, so loading
    // such data does not empty a collection; a caller who wants that has to call Clear or Reset
    // first.
    auto empty = Make<TAlbum>();
    const QByteArray stored = Plain(*empty);
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    TModelStream stream;
    stream.write(stored);
    m->FromStream(stream, false);
    EXPECT_EQ(m->Photos()->Count(), 2);
}

TEST(ModelReading, AnItemReadWithAnEmptyGUIDGetsAFreshOneThatTheRoundTripKeeps)
{
    test::Bytes stored = GoldHeader();
    // One item: 14 and 1 open the list and the item, 6 and 0 give an empty GUID, 2 and 1 set Small
    // to 1, and the last two zeros close the item and the list.
    stored.Str("Items").Byte(14).Byte(1).Str("GUID").Byte(6).Byte(0).Str("Small").Byte(2).Byte(1).Byte(0).Byte(0);
    auto m = Make<TGoldModel>();
    TModelStream stream;
    stream.write(stored.End());
    m->FromStream(stream, false);
    ASSERT_EQ(m->Items()->Count(), 1);
    const QString fresh = m->At(0)->GUID();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(fresh.size(), 38) << fresh.toStdString();

    const QByteArray written = Plain(*m);
    EXPECT_TRUE(written.contains(fresh.toLatin1()));
    // Reading into the same model replaces the item instead of adding a second one; otherwise the
    // bytes compared below would differ.
    ReadComponentFromBytes(written, *m);
    EXPECT_EQ(m->At(0)->GUID(), fresh);
    EXPECT_EQ(Plain(*m), written);
}

TEST(ModelReading, ClassNameInTheStreamIsIgnoredAndChildRecordsAreRefused)
{
    auto source = Make<TAlbum>();
    FillAlbum(*source);
    QByteArray bytes = Plain(*source);
    // The class name starts after the 4 signature bytes and takes 7: its length and the six
    // letters of TAlbum. The replacement is 8 bytes long, so the reader has to go by the stored
    // length.
    bytes.replace(4, 7, QByteArray("\x07TSystem", 8));  // another class name of another length
    auto m = Make<TAlbum>();
    TModelStream stream;
    stream.write(bytes);
    m->FromStream(stream, false);
    EXPECT_EQ(m->ClassName(), QStringLiteral("TAlbum"));
    EXPECT_EQ(m->Photos()->Count(), 2);

    // A child component record would need an object made from a class name.
    QByteArray withChild = Plain(*source);
    // The final zero ends the list of children. It is taken off to insert a child with class name
    // TTimer and name T; of the three new zeros, two end the child's own lists and the third ends
    // the outer one again.
    withChild.chop(1);
    withChild += QByteArray("\x06TTimer\x01T\x00\x00\x00", 11);
    auto other = Make<TAlbum>();
    const QByteArray before = Plain(*other);
    TModelStream s2;
    s2.write(withChild);
    EXPECT_THROW(other->FromStream(s2, false), EReadError);
    // The child stands after all properties, so by the time it is refused the rest has been read.
    // The unchanged bytes show that this was undone or held back.
    EXPECT_EQ(Plain(*other), before);
}

TEST(ModelReading, LoadingSetsModifiedOnlyUntilLoadEnds)
{
    auto source = Make<TAlbum>();
    FillAlbum(*source);
    auto m = Make<TAlbum>();
    TModelStream stream;
    stream.write(Plain(*source));
    m->FromStream(stream, false);
    // FromStream leaves the flag as the added items set it; the second half shows that Load clears
    // it once it is done. Code that reads a stream directly has to reset the flag itself.
    EXPECT_TRUE(m->Modified());  // the items were added

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bsd"));
    source->Save(file, false);
    auto loaded = Make<TAlbum>();
    loaded->Load(file, false);
    EXPECT_FALSE(loaded->Modified());
}

// ---- Saving ------------------------------------------------------------------------------------------------

TEST_F(ModelFiles, SaveOverAnOldFileReplacesItAndLeavesNoBackup)
{
    const QString file = Path(QStringLiteral("a.bsd"));
    WriteFile(file, "old");
    // A backup left by an earlier save must neither block this one nor survive it.
    WriteFile(file + QStringLiteral(".~bu~"), "stale backup");
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    m->Save(file, false);
    EXPECT_EQ(ReadFile(file), Plain(*m));
    EXPECT_EQ(Entries(), QStringList{"a.bsd"});
}

TEST_F(ModelFiles, SaveThroughASymbolicLinkUpdatesTheFileItPointsTo)
{
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("real")));
    const QString target = Path(QStringLiteral("real/a.bsd"));
    const QString link = Path(QStringLiteral("a.bsd"));
    WriteFile(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    // Replacing the link itself by a new file would leave the target with its old content. The
    // save has to follow the link, and both ways of saving are checked, first compressed and then
    // plain.
    m->Save(link, true);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), ZlibOf(Plain(*m), 1));
    m->SaveToFile(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), Plain(*m));
    EXPECT_EQ(Entries(), QStringList{"a.bsd"});  // the link only: no backup, no temporary file
    EXPECT_EQ(QDir(Path(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bsd"});
}

TEST_F(ModelFiles, SaveThatFailsMidwayReportsItAndKeepsTheOldFile)
{
    const QString file = Path(QStringLiteral("a.bsd"));
    WriteFile(file, "old content");
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    // From here GetStamp throws, and as Stamp is the last published property the writing fails
    // after most of the data has been produced.
    m->FailWriting = true;
    for (const bool compressed : {false, true}) {
        EXPECT_EQ(MessageOf([&] { m->Save(file, compressed); }), QStringLiteral("The stamp cannot be read"));
        // A failed save must leave the model marked as modified, or the user's changes would seem
        // to be stored.
        EXPECT_TRUE(m->Modified());
        EXPECT_EQ(ReadFile(file), QByteArray("old content"));
        EXPECT_EQ(Entries(), QStringList{"a.bsd"});
    }
}

// A save stopped by the file-size limit names its cause, for a model the file buffers whole as for one
// written past the buffer, and the old file stays. The limit holds for a whole process: each save runs in a
// child.
TEST_F(ModelFiles, SavePastTheFileSizeLimitNamesTheCause)
{
    // In this style the child starts the test program anew and builds its own fixture and folder.
    // With the fast style it would share the folder of the parent, and the FDir.remove() below
    // would delete it under the parent's later checks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString file = Path(QStringLiteral("a.bsd"));
    const QString cause = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const int text : {0, 100000}) {
        WriteFile(file, "old content");
        auto m = Make<TAlbum>();
        FillAlbum(*m);
        if (text) m->Description = QString(text, QLatin1Char('y'));
        // Half the plain size is a limit that this save must run into, whatever the size of the
        // model.
        const rlim_t half = rlim_t(Plain(*m).size() / 2);
        const auto limitedSave = [&]() -> int {
            // By default the signal sent at the size limit ends the process. Once it is ignored,
            // the write fails with EFBIG instead and the save can report it.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{half, half};
            // The exit code tells the parent which check failed: 1 for the message, 2 for the old
            // content, 3 for extra files. If several fail, the last one counts.
            int code = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 9;
            const QString message = MessageOf([&] { m->Save(file, false); });
            if (!message.contains(cause)) code = 1;
            if (ReadFile(file) != "old content") code = 2;
            if (Entries() != QStringList{"a.bsd"}) code = 3;
            // Goes to stderr, which the test framework captures and shows when the exit code is
            // not the expected one.
            std::fprintf(stderr, "%s\n", qPrintable(message));
            FDir.remove();  // the child leaves by _Exit, past the fixture's clean-up
            return code;
        };
        EXPECT_EXIT(std::_Exit(limitedSave()), ::testing::ExitedWithCode(0), "") << text;
    }
}

TEST_F(ModelFiles, SaveIntoReadOnlyFolderFailsAndLeavesTheOldFileAndNoBackup)
{
    const QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/a.bsd");
    WriteFile(file, "old content");
    // Reading and entering the folder stay allowed, so the old file can still be listed and read,
    // but no file can be created in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    QString message;
    {
        const TNoPermissionOverride asUser;
        // Tries whether the permissions hold at all. Where a file can still be created the save
        // would succeed, so the test is skipped.
        if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // The right to write is given back before the test is left, since the temporary folder
            // could not be deleted otherwise. The same is done below on the normal path.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "this user writes into read-only folders";
        }
        message = MessageOf([&] { m->Save(file, true); });
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(message.contains(QStringLiteral("Cannot create file"))) << message.toStdString();
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    EXPECT_TRUE(m->Modified());
    EXPECT_EQ(ReadFile(file), QByteArray("old content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bsd"});
}

// ---- Loading -----------------------------------------------------------------------------------------------

TEST_F(ModelFiles, LoadOfAMissingFileChangesNothing)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    m->SetModified(true);
    const QByteArray before = Plain(*m);
    m->Load(Path(QStringLiteral("none.bsd")), false);
    EXPECT_EQ(Plain(*m), before);
    EXPECT_TRUE(m->Modified());
}

TEST_F(ModelFiles, LoadRaisesTheErrorOfTheFormAskedFor)
{
    auto source = Make<TAlbum>();
    FillAlbum(*source);
    QByteArray bytes = Plain(*source);
    const QByteArray name("\x06Rating");
    // The new name has six letters like the old one, so its length byte and everything after it
    // stay valid and the unknown property is the one thing wrong.
    bytes.replace(bytes.indexOf(name), name.size(), QByteArray("\x06Rotate"));
    const QString file = Path(QStringLiteral("a.bsd"));
    WriteFile(file, bytes);
    auto m = Make<TAlbum>();
    // As either flag reads either form, a file that fails as both has two possible errors. Asked
    // for the plain form, Load names the unknown property; asked for the compressed one, it
    // reports that the first bytes are no zlib header.
    EXPECT_EQ(MessageOf([&] { m->Load(file, false); }),
              QStringLiteral("Error reading Holiday.Rotate: Property Rotate does not exist"));
    EXPECT_EQ(MessageOf([&] { m->Load(file, true); }),
              QStringLiteral("The compressed model data is damaged (incorrect header check)"));
}

// One kind of damage. The function receives the valid bytes in the form named by Compressed and
// returns what is written to the file, so the offsets it uses refer to that form.
struct TDamage {
    const char* Name;
    bool Compressed;                           // the form of the file, and the form Load is asked for
    std::function<QByteArray(QByteArray)> Damage;
    const char* Message;                       // a part of the expected message
};

TEST_F(ModelFiles, DamagedFilesFailCleanlyAndStayUntouched)
{
    auto source = Make<TAlbum>();
    FillAlbum(*source);
    const QByteArray plain = Plain(*source);
    // Points at the length byte of the name. Name and length take 6 bytes, so the value's tag is
    // at +6 and the four-byte length of the 300-character text at +7.
    const qsizetype stampAt = plain.indexOf("\x05Stamp");
    // The huge length is 0x7FFFFFF0, stored low byte first, and has to fail as a read past the
    // end. Byte flipping starts at 10 to spare the zlib header, and the last byte belongs to the
    // checksum. The 8 MiB of zeros compress to a small file, so the cap has to be applied while
    // expanding.
    const std::vector<TDamage> cases = {
        {"empty file", false, [](QByteArray) { return QByteArray(); }, "Invalid stream format"},
        {"wrong signature", false, [](QByteArray b) { b[3] = '1'; return b; }, "Invalid stream format"},
        {"truncated plain", false, [](QByteArray b) { b.chop(b.size() / 2); return b; }, "Error reading Holiday."},
        {"flipped value tag", false,
         [stampAt](QByteArray b) { b[stampAt + 6] = '\x7F'; return b; },
         "Error reading Holiday.Stamp: Invalid property value"},
        {"huge declared length", false,
         [stampAt](QByteArray b) { b.replace(stampAt + 7, 4, QByteArray("\xF0\xFF\xFF\x7F")); return b; },
         "Error reading Holiday.Stamp: Stream read error"},
        {"truncated compressed", true, [](QByteArray b) { b.chop(b.size() / 3); return b; }, "ends too early"},
        {"flipped compressed bytes", true,
         [](QByteArray b) { for (qsizetype i = 10; i < b.size(); i += 7) b[i] = static_cast<char>(b[i] ^ 0x5A); return b; },
         "The compressed model data is damaged"},
        {"checksum wrong", true, [](QByteArray b) { b[b.size() - 1] = static_cast<char>(b[b.size() - 1] ^ 1); return b; },
         "incorrect data check"},
        {"compressed garbage", true, [](QByteArray) { return ZlibOf(QByteArray(5000, 'g'), 9); }, "Invalid stream format"},
        {"zip bomb", true, [](QByteArray) { return ZlibOf(QByteArray(8 << 20, '\0'), 9); },
         "expands beyond the 1048576 bytes a model may hold"},
        {"plain file over the cap", false, [](QByteArray b) { return b + QByteArray(1 << 20, ' '); },
         "more than the 1048576 bytes a model may hold"},
    };
    const QString file = Path(QStringLiteral("damaged.bsd"));
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray damaged = c.Damage(c.Compressed ? ZlibOf(plain, 1) : plain);
        WriteFile(file, damaged);
        auto m = Make<TAlbum>();
        // 1 << 20 is the 1048576 named in the expected messages. The valid album is far smaller,
        // so the limit does not disturb the other cases.
        m->MaxStreamSize = 1 << 20;
        // Gives the model content that differs from the file's, so that a partial load, or a
        // collection emptied too early, changes the bytes compared below.
        m->Photos()->New()->FCaption = QStringLiteral("kept");
        m->Description = QStringLiteral("kept too");
        m->SetModified(true);
        const QByteArray before = Plain(*m);
        const QString message = MessageOf([&] { m->Load(file, c.Compressed); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Message))) << message.toStdString();
        EXPECT_EQ(Plain(*m), before);
        EXPECT_TRUE(m->Modified());
        // The last checks look at state the bytes do not show: notification must be on and the
        // collection must not be left as if it were being destroyed.
        EXPECT_TRUE(m->UseNotification);
        EXPECT_FALSE(m->Photos()->Destroying);
        EXPECT_EQ(ReadFile(file), damaged);
    }
}

// ---- Registries --------------------------------------------------------------------------------------------

TEST(ModelRegistry, CollectionsRegisterAndLeave)
{
    auto m = Make<TAlbum>();
    TModelClasses* classes = m->RegisteredClasses();
    ASSERT_EQ(classes->Count(), 2);
    EXPECT_EQ(classes->GetItems(0)->RegisteredClass, m->Photos());
    EXPECT_EQ(m->Photos()->ModelEntry(), classes->FindClass(m->Photos()));
    EXPECT_EQ(m->FindRegisteredClass(QStringLiteral("rEJECTS")), m->Rejects());
    EXPECT_EQ(m->FindRegisteredClass(QStringLiteral("nothing")), nullptr);

    // Constructing the collection with the model as its owner is enough to register it; no
    // separate call is made.
    auto* extra = NewObject<TPhotos>(QStringLiteral("\u00e9t\u00e9"), m.get());
    EXPECT_EQ(m->FindRegisteredClass(QStringLiteral("\u00c9T\u00c9")), nullptr);  // only a to z fold
    EXPECT_EQ(m->FindRegisteredClass(QStringLiteral("\u00e9T\u00e9")), extra);
    TModelRelation* rel = m->RegisterRelation(nullptr, m->Photos(), extra, nullptr);
    Free(extra);
    EXPECT_EQ(classes->Count(), 2);
    // The relation outlives the collection it pointed to. Its end is set to null, so code that
    // follows a relation has to expect null there.
    EXPECT_EQ(rel->TargetClass, nullptr);
    EXPECT_EQ(rel->SourceClass, m->Photos());
}

TEST(ModelRegistry, RelationsAreFoundByRole)
{
    auto m = Make<TAlbum>();
    TModelRelation* rel = m->RegisterRelation(nullptr, m->Photos(), m->Rejects(), nullptr);
    rel->SetName(QStringLiteral("rejected"));
    rel->SourceToTargetName = QStringLiteral("rejects");
    rel->TargetToSourceName = QStringLiteral("rejected from");
    // Gives the relation's name when exactly one is found and the number found otherwise, so "0"
    // below means no match and an unexpected second match would show as "2".
    const auto found = [&](TXOMClass* c, TRelationTypes roles) {
        auto list = Make<TModelRelations>(QStringLiteral("list"));
        m->FindRegisteredRelations(c, list.get(), roles);
        return list->Count() == 1 ? list->GetItems(0)->Name() : QString::number(list->Count());
    };
    EXPECT_EQ(found(m->Rejects(), {rtTarget}), QStringLiteral("rejected"));
    EXPECT_EQ(found(m->Rejects(), {rtSource}), QStringLiteral("0"));
    // One matching role is enough: Photos is the source here and has no part as second target.
    EXPECT_EQ(found(m->Photos(), {rtSource, rtTarget2}), QStringLiteral("rejected"));
    // The collection an item belongs to decides the direction: an item of the target collection
    // gets TargetToSourceName, one of the source collection SourceToTargetName, and no item gives
    // an empty string.
    EXPECT_EQ(rel->GetSourceTargetName(m->Rejects()->New()), QStringLiteral("rejected from"));
    EXPECT_EQ(rel->GetSourceTargetName(m->Photos()->New()), QStringLiteral("rejects"));
    EXPECT_EQ(rel->GetSourceTargetName(nullptr), QString());

    m->UnregisterRelation(m->Photos(), m->Rejects(), nullptr);
    EXPECT_EQ(m->RegisteredRelations()->Count(), 0);
}

TEST(ModelRegistry, ClearAndResetEmptyEveryCollectionAndResetRunsTheSetUpAgain)
{
    auto m = Make<TAlbum>();
    EXPECT_EQ(m->SetupRuns, 1);
    EXPECT_FALSE(m->Modified());
    FillAlbum(*m);
    EXPECT_TRUE(m->Modified());
    m->Clear();
    EXPECT_EQ(m->Photos()->Count() + m->Rejects()->Count(), 0);

    FillAlbum(*m);
    m->Reset();
    EXPECT_EQ(m->Photos()->Count() + m->Rejects()->Count(), 0);
    EXPECT_FALSE(m->Modified());
    // One run from construction and one from Reset. Clear, called in between, added none: it
    // empties the collections without running the set-up.
    EXPECT_EQ(m->SetupRuns, 2);
}

TEST(ModelRegistry, NotificationsReachEveryCollectionAndTheSwitchSilencesThem)
{
    auto m = Make<TAlbum>();
    test::TRecorder recorder;
    int failing = 0;
    const auto thrower = TXOMNotifyEvent::FromFunction(
        [&](TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent) {
            ++failing;
            throw Exception(QStringLiteral("subscriber failed"));
        },
        &failing);
    // Subscribed before the recorder, so on Photos the failing subscriber was added first. The
    // count of 2 below needs the recorder to hear both collections, Photos included.
    m->Photos()->AddNotifier(thrower);
    m->AddNotifierToAll(recorder.Event());
    m->NotifyAll(xuUdf1, true);
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(recorder.CountOf(xuUdf1), 2);  // the second collection heard it despite the first's failure

    m->UseNotification = false;
    m->Photos()->New();
    m->NotifyAll(xuUdf2, true);
    EXPECT_EQ(recorder.CountOf(xuUdf2), 0);
    // Switched on again before the removal is tested; otherwise the zero for xuUdf3 would come
    // from the switch and prove nothing about the removal.
    m->UseNotification = true;

    m->Photos()->RemoveNotifier(thrower);
    m->RemoveNotifierFromAll(recorder.Event());
    m->NotifyAll(xuUdf3, true);
    EXPECT_EQ(recorder.CountOf(xuUdf3), 0);

    m->AddNotifierToAll(recorder.Event());
    // The model is freed by hand while the recorder still exists. At the end of the test the
    // recorder, declared later, would be destroyed first and the model's last notifications would
    // reach a dead object.
    m.reset();  // Free: every collection's subscribers hear xcFree
    EXPECT_GE(recorder.CountOf(xcFree), 2);
}

// ---- XML ---------------------------------------------------------------------------------------------------

TEST(ModelXml, OneElementPerStoredPropertyAndItemsAsListEntries)
{
    auto m = Make<TAlbum>();
    FillAlbum(*m);
    TStringList lines;
    m->ToXML(lines);
    EXPECT_EQ(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(m->AsXML(), lines.Text());

    QDomDocument doc;
    QString error;
    // The parser shows that the output is well-formed; the elements are then read from the
    // document, so this test does not depend on indentation.
    ASSERT_TRUE(doc.setContent(lines.Text(), &error)) << error.toStdString() << "\n" << lines.Text().toStdString();
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("TAlbum"));
    QStringList names;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) names << e.tagName();
    // The order is that of the declarations, base class first. Cover is absent because it is
    // written by DefineProperties and is not a published property.
    EXPECT_EQ(names, (QStringList{"Tag", "Description", "OMDataType", "ResultCode", "ResultText", "Photos", "Rejects",
                                  "Settings", "Notes", "Rating", "Stamp"}));
    EXPECT_EQ(root.firstChildElement("OMDataType").text(), QStringLiteral("dtData"));
    EXPECT_EQ(root.firstChildElement("Settings").firstChildElement("Title").text(), QStringLiteral("Best of"));
    EXPECT_EQ(root.firstChildElement("Notes").text(), QStringLiteral("first\r\nsecond \u00e9\r\n"));

    const QDomElement items = root.firstChildElement("Photos").firstChildElement("Items");
    EXPECT_EQ(items.firstChild().nodeValue(), QStringLiteral("Items"));
    EXPECT_EQ(items.elementsByTagName("li").size(), 2);
    const QDomElement first = items.firstChildElement("li");
    EXPECT_EQ(first.firstChildElement("Scale").text(), QStringLiteral("2.5"));
    EXPECT_EQ(first.firstChildElement("Options").text(), QStringLiteral("poSharpen,poFrame"));
    EXPECT_EQ(first.firstChildElement("Kind").text(), QStringLiteral("pkDrawing"));
    EXPECT_EQ(first.firstChildElement("Checked").text(), QStringLiteral("True"));
    EXPECT_EQ(first.firstChildElement("Taken").text(), QStringLiteral("2023-07-16 18:00:00"));
    EXPECT_EQ(first.firstChildElement("Marked").isNull(), true);  // not stored
}

// A model whose items may refer to each other.
class TLinkedModel : public TXOMModel {
    BRS_CLASS(TLinkedModel, TXOMModel)
public:
    TLinkedModel() : FItems(NewObject<test::TTestItems>(TClassOptions{}, this)) {}
    ~TLinkedModel() override { Free(FItems); }
    test::TTestItems* Items() const { return FItems; }
    void SetItems(test::TTestItems* Value) { FItems->Assign(Value); }

private:
    test::TTestItems* FItems;
};

BRS_PUBLISHED(TLinkedModel, prop("Items", &Self::Items, &Self::SetItems))

TEST(ModelXml, ObjectsThatReferBackAreNotFilledAgain)
{
    auto m = Make<TLinkedModel>();
    test::TTestItem* a = m->Items()->New();
    test::TTestItem* b = m->Items()->New();
    a->FTitle = QStringLiteral("a");
    b->FTitle = QStringLiteral("b");
    // Makes a cycle: a links to b and b back to a. A writer that filled in each linked object
    // again would never finish.
    a->FLink = b;
    b->FLink = a;
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(m->AsXML()));
    // The first Items is the model's property, the second the list inside the collection, and li
    // the entry for a.
    const QDomElement li = doc.documentElement().firstChildElement("Items").firstChildElement("Items").firstChildElement("li");
    const QDomElement link = li.firstChildElement("Link");
    // Inside a's entry the link to b is written in full, and only b's link back to a stays empty,
    // because a is still being written at that point.
    EXPECT_EQ(link.firstChildElement("Title").text(), QStringLiteral("b"));
    EXPECT_FALSE(link.firstChildElement("Link").isNull());
    EXPECT_TRUE(link.firstChildElement("Link").firstChildElement().isNull());  // a again: left empty
    EXPECT_EQ(li.firstChildElement("Upper").text(), QStringLiteral("A"));     // read-only values are shown
}

}  // namespace
}  // namespace brs
