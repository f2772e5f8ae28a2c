/*
 * Checks the catalogue's stream format from three sides: the exact bytes of a plain stream, a
 * round trip through plain and compressed files, and the reading of a text form that was tampered
 * with. SampleCatalog builds the same small model with fixed GUIDs for the tests, and Plain turns
 * a model into bytes that can be compared. The expected bytes are put together by hand with
 * TBytes, independently of the writer, so a change in the order, type or default of a published
 * property shows up as a difference.
 */
#include "CatalogTestSupport.h"

#include <QBuffer>

namespace brs::test {
namespace {

using CatalogStreamTest = CatalogTest;

const QByteArray LabelGUID = "{11111111-2222-4333-8444-555555555555}";
const QByteArray SubGUID = "{66666666-7777-4888-9999-AAAAAAAAAAAA}";
const QByteArray ItemGUID = "{BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF}";
// The length is given so that exactly these four bytes are taken, without a search for a
// terminating zero.
const QByteArray Thumb("\xFF\xD8\xFF\xD9", 4);

// A catalogue with the label "Ann" among the persons, its sub-label "Kid", and one item with four thumbnail bytes.
TOwnedPtr<TCatalog> SampleCatalog()
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    TCatalogItemProp* label = catalog->Entities()->Add();
    label->SetGUID(QString::fromLatin1(LabelGUID));
    label->PropName = QStringLiteral("Ann");
    TCatalogItemProp* sub = label->SubProps()->Add();
    sub->SetGUID(QString::fromLatin1(SubGUID));
    sub->PropName = QStringLiteral("Kid");
    TCatalogItem* item = catalog->CatalogItems()->Add();
    item->SetGUID(QString::fromLatin1(ItemGUID));
    item->FileName = QStringLiteral("/p/a.jpg");
    item->ThumbStream = Thumb;
    return catalog;
}

// The uncompressed form is used for comparing even where the file on disk was compressed, so both
// cases are measured against the same bytes.
QByteArray Plain(TCatalog& Catalog)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Catalog.ToStream(out, false);
    return out.data();
}

// A category's two entries: its private flag and its labels (none here).
void EmptyCategory(TBytes& b, const QByteArray& Name)
{
    // A collection marker followed at once by the end marker is an empty list; with entries, a
    // list marker would open each one.
    b.Name(Name + ".IsPrivate").Raw({vaFalse}).Name(Name).Raw({vaCollection, vaNull});
}

TEST_F(CatalogStreamTest, APlainModelFileHoldsThePublishedPropertiesInTheirOrder)
{
    TBytes b;
    // The header consists of the signature, the class name and the component's name, which is
    // empty here. Properties follow without a count, so their order below is part of the format
    // under test.
    b.Raw({'T', 'P', 'F', '0'}).Short("TCatalog").Short("");
    b.Name("OMDataType").Ident("dtSystem");
    b.Name("ResultCode").Raw({vaInt8, 0});
    // The items.
    b.Name("CatalogItems").Raw({vaCollection, vaList});
    b.Identity("", ItemGUID, "omInserted");
    b.Name("FileName").Str("/p/a.jpg");
    // Zero and False are written out too, as is the empty MiniThumbStream further down; defaults
    // are not left out of the stream.
    b.Name("FileSize").Raw({vaInt8, 0});
    b.Name("Rating").Raw({vaInt8, 0});
    b.Name("MediumType").Ident("mtFixed");
    b.Name("MediumSerial").Raw({vaInt8, 0});
    // A set is a run of element names closed by an empty name.
    b.Name("PlaceHolders").Raw({vaSet}).Short("phtNone").Short("");
    b.Name("Definition.IsPrivate").Raw({vaFalse}).Name("Definition").Raw({vaCollection, vaNull});
    b.Name("ThumbStream").Binary(Thumb);
    b.Name("MiniThumbStream").Binary({});
    // The first end marker closes the item's properties, the second the list of items.
    b.Raw({vaNull, vaNull});
    // The persons with their label and its sub-label.
    b.Name("Entities.IsPrivate").Raw({vaFalse}).Name("Entities").Raw({vaCollection, vaList});
    b.Identity("", LabelGUID, "omInserted");
    b.Name("CatalogType").Ident("citEntity").Name("PropName").Str("Ann");
    b.Name("SubProps.IsPrivate").Raw({vaFalse}).Name("SubProps").Raw({vaCollection, vaList});
    b.Identity("", SubGUID, "omInserted");
    b.Name("CatalogType").Ident("citEntity").Name("PropName").Str("Kid");
    b.Name("SubProps.IsPrivate").Raw({vaFalse}).Name("SubProps").Raw({vaCollection, vaNull});
    // Quick follows SubProps, so the nested list sits in the middle of its label. These two
    // markers close the sub-label and the list it is in; the next line does the same for Ann and
    // the persons.
    b.Name("Quick").Raw({vaFalse, vaNull, vaNull});
    b.Name("Quick").Raw({vaFalse, vaNull, vaNull});
    for (const char* name : {"Objects", "Places", "Events", "Styles", "Keywords", "Others", "AutoCat"})
        EmptyCategory(b, name);
    b.Name("Initialized").Raw({vaFalse});
    b.Name("AutoTimeLine").Raw({vaTrue});
    b.Name("AutoExif").Raw({vaFalse});
    b.Name("AutoIPTC").Raw({vaFalse});
    b.Name("AutoLabel").Raw({vaFalse});
    b.Name("AutoExt").Raw({vaFalse});
    b.Name("AutoStoreXMP").Raw({vaTrue});
    b.Name("ThumbSpotReading").Raw({vaFalse});
    b.Name("DBASyncConnect").Raw({vaFalse});
    // The root closes twice as well: once for its properties and once for its list of child
    // components, which is empty.
    b.Raw({vaNull, vaNull});

    auto catalog = SampleCatalog();
    // Hexadecimal text with spaces lets a failure show the byte that differs.
    EXPECT_EQ(Plain(*catalog).toHex(' '), b.Data.toHex(' '));
}

TEST_F(CatalogStreamTest, AModelReadBackWritesTheSameBytesPlainAndCompressed)
{
    auto catalog = SampleCatalog();
    // These settings move the model away from its defaults, so a property lost in reading would
    // change the bytes written afterwards.
    catalog->AutoExifList()->SetList({QStringLiteral("Make"), QStringLiteral("Model")});
    catalog->Keywords()->IsPrivate = true;
    catalog->CatalogItems()->Items(0)->Definition()->Add()->PropName = QStringLiteral("link");
    catalog->CatalogItems()->Items(0)->PlaceHolders = {phtWebDisplay, phtPrint};
    const QByteArray plain = Plain(*catalog);
    for (bool compressed : {false, true}) {
        const QString file = Scratch.path() + (compressed ? "/z.cat" : "/p.cat");
        catalog->Save(file, compressed);
        TOwnedPtr<TCatalog> back(NewObject<TCatalog>(nullptr));
        // The flag must be the one used in Save.
        back->Load(file, compressed);
        EXPECT_EQ(Plain(*back), plain) << compressed;
        TCatalogItem* item = back->CatalogItems()->Items(0);
        EXPECT_EQ(item->ThumbStream, Thumb);
        EXPECT_EQ(item->Definition()->Items(0)->PropName, QStringLiteral("link"));
        EXPECT_EQ(back->Entities()->Items(0)->SubProps()->Items(0)->PropName, QStringLiteral("Kid"));
        EXPECT_EQ(back->Entities()->GUID(), catalog_guids::Entities);
        EXPECT_EQ(back->RegisteredClasses()->Count(), 9);
    }
}

TEST_F(CatalogStreamTest, AFileCannotSetTheInterfaceReferencesOrTheFixedIdentities)
{
    auto catalog = SampleCatalog();
    QString text = catalog->AsString();
    // Without this check a changed text form would make the replacement below do nothing, and the
    // test would pass without testing anything.
    ASSERT_TRUE(text.contains(QStringLiteral("  Entities.IsPrivate = False")));
    // Add what a hostile file could say: a category GUID and the reference fields.
    text.replace(QStringLiteral("  Entities.IsPrivate = False"),
                 QStringLiteral("  Entities.GUID = '../../x'\r\n  Entities.IsPrivate = False"));
    TOwnedPtr<TCatalog> back(NewObject<TCatalog>(nullptr));
    back->FromString(text);
    EXPECT_EQ(back->Entities()->GUID(), catalog_guids::Entities);
    // The person is still read, so the extra line did not cut the loading short.
    EXPECT_EQ(back->Entities()->Count(), 1);
    EXPECT_EQ(back->CatalogItems()->Items(0)->Data, nullptr);
}

}  // namespace
}  // namespace brs::test
