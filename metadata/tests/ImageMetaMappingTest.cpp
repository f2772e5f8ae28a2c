// Field mappings: the list operations, the image record's default rows, and the stored forms of a mapping
// model and of a detail profile, assembled here byte by byte and loaded back.
#include "StreamBytes.h"
#include "XMPSchemaFixture.h"

#include "foundation/objects/ComponentStream.h"

#include <gtest/gtest.h>

namespace brs::test {
namespace {

// Checks lists of image-field mappings and the binary component streams that store them. List
// operations come first, then the default rows compared with the namespaces of the XMP schema,
// then two round trips. In a round trip the expected stream is put together by hand, a model with
// the same content is built through its own methods, and the two byte sequences are compared. The
// hand-made bytes are then loaded into a second model, so the writer and the reader are both held
// to the same independent reference.
TEST(ImageMetaMapping, FindImageFieldTakesTheFirstMatchWithoutCase)
{
    TOwnedPtr<TImageMetaMappings> empty(NewObject<TImageMetaMappings>(QStringLiteral("Mappings"), nullptr));
    EXPECT_EQ(empty->FindImageField("UDF2"), nullptr);
    // This is the process-wide list, so it is neither owned nor changed here; rows are added only
    // to the lists the test creates.
    TImageMetaMappings* iptc = ImageIPTCMapping();
    TImageMetaMapping* found = iptc->FindImageField("udf2");
    ASSERT_NE(found, nullptr);
    // Two default rows carry UDF2, ByLine before ImageCredit, so this result shows that the search
    // runs from the front.
    EXPECT_EQ(found->MetaField, "ByLine");
    EXPECT_EQ(iptc->FindImageField("UDF3"), nullptr);
    EXPECT_EQ(iptc->FindImageField(""), nullptr);

    // The arguments are image field, namespace and metadata field. The returned row is the one the
    // list holds, so its fields can be set through the pointer.
    TImageMetaMapping* added = empty->AddMapping("A", "urn:x", "x:a");
    EXPECT_EQ(empty->Count(), 1);
    EXPECT_EQ(empty->Items(0), added);
    EXPECT_EQ(added->NameSpace, "urn:x");
    TOwnedPtr<TImageMetaMappings> fresh(NewObject<TImageMetaMappings>(QStringLiteral("Mappings"), nullptr));
    TImageMetaMapping* blank = fresh->Add();
    EXPECT_TRUE(blank->ImageField.isEmpty() && blank->NameSpace.isEmpty() && blank->MetaField.isEmpty());
}

class ImageMappings : public XMPUnitTest {};

TEST_F(ImageMappings, DefaultRowsInOrderWithTheSchemaNamespaces)
{
    // Start has to come before the first look-up in XMPModel.
    Start();
    const QString ps = XMPModel->FindID("photoshop", false)->ParamContent.ToString();
    const QString dc = XMPModel->FindID("dc", false)->ParamContent.ToString();
    EXPECT_EQ(ps, "http://ns.adobe.com/photoshop/1.0/");
    EXPECT_EQ(dc, "http://purl.org/dc/elements/1.1/");
    // UDF2 stands twice in each table: one image field may map to two metadata fields, and the
    // order of the rows counts. IPTC rows have no namespace.
    const struct {
        const char* Field;
        QString NameSpace;
        const char* Meta;
    } iptc[] = {{"ImageName", "", "ObjectName"}, {"ImageDescription", "", "ImageCaption"}, {"UDF1", "", "Copyright"},
                {"UDF2", "", "ByLine"}, {"UDF2", "", "ImageCredit"}},
      xmp[] = {{"ImageName", ps, "photoshop:headline"}, {"ImageDescription", dc, "dc:description"},
               {"UDF1", dc, "dc:rights"}, {"UDF2", ps, "photoshop:credit"}, {"UDF2", dc, "dc:creator"}};
    // Both the process-wide lists and a fill of fresh lists.
    TOwnedPtr<TImageMetaMappings> a(NewObject<TImageMetaMappings>(QStringLiteral("A"), nullptr));
    TOwnedPtr<TImageMetaMappings> b(NewObject<TImageMetaMappings>(QStringLiteral("B"), nullptr));
    // The IPTC list goes first and the XMP list second; swapped, both would fail against their
    // tables.
    FillDefaultImageMappings(a.get(), b.get());
    // Inside std::pair the arrays decay to pointers, so the loop can't ask for the number of rows
    // and states 5 itself.
    for (const auto& [lists, rows] : {std::pair{std::pair{ImageIPTCMapping(), a.get()}, iptc},
                                      std::pair{std::pair{ImageXMPMapping(), b.get()}, xmp}}) {
        for (TImageMetaMappings* list : {lists.first, lists.second}) {
            // A wrong count must end the test here, before Items(i) is asked for a row that does
            // not exist.
            ASSERT_EQ(list->Count(), 5);
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(list->Items(i)->ImageField, rows[i].Field);
                EXPECT_EQ(list->Items(i)->NameSpace, rows[i].NameSpace);
                EXPECT_EQ(list->Items(i)->MetaField, rows[i].Meta);
            }
        }
    }
    // The lower-case names address the schema's properties.
    EXPECT_EQ(XMPModel->FindIdCommand("photoshop", "photoshop:credit", false)->ParamCommand, "photoshop:Credit");
}

// ---- Stored forms ----

TEST(MetaStoredForms, MappingModelOfTwoRows)
{
    TBytes b;
    // A component stream opens with its signature, the class name and the component's own name,
    // which is empty here.
    b.Raw("TPF0", 4).Short("TImageMetaMappingModel").Short("");
    b.PropIdent("OMDataType", "dtSystem").Name("ResultCode").Int8(0);
    b.Name("Mappings").Byte(vaCollection);
    // The first row has no NameSpace entry although the model below sets it to an empty string: an
    // empty text is not written.
    b.Byte(vaList).PropText("GUID", "{M1}").PropIdent("State", "omInserted");
    b.PropText("ImageField", "80").PropText("MetaField", "dc:creator").Byte(vaNull);
    b.Byte(vaList).PropText("GUID", "{M2}").PropIdent("State", "omInserted");
    b.PropText("ImageField", "UDF2").PropText("NameSpace", "http://purl.org/dc/elements/1.1/");
    b.PropText("MetaField", "dc:creator").Byte(vaNull);
    // These close the Mappings collection, the component's property list and its list of child
    // components, in that order.
    b.Byte(vaNull).Byte(vaNull).Byte(vaNull);

    TOwnedPtr<TImageMetaMappingModel> model(NewObject<TImageMetaMappingModel>());
    // The ids are set by hand so that the bytes can be foretold. State is not set, yet the stream
    // expects omInserted, the state of a row that was just added.
    model->Mappings()->AddMapping("80", "", "dc:creator")->SetGUID("{M1}");
    model->Mappings()->AddMapping("UDF2", "http://purl.org/dc/elements/1.1/", "dc:creator")->SetGUID("{M2}");
    const QByteArray written = WriteComponentToBytes(*model);
    EXPECT_EQ(written.toHex(' '), b.B.toHex(' ')) << ObjectBinaryToText(written).toStdString();

    TOwnedPtr<TImageMetaMappingModel> loaded(NewObject<TImageMetaMappingModel>());
    ReadComponentFromBytes(b.B, *loaded);
    ASSERT_EQ(loaded->Mappings()->Count(), 2);
    EXPECT_EQ(loaded->Mappings()->Items(1)->ImageField, "UDF2");
    EXPECT_EQ(loaded->Mappings()->Items(1)->NameSpace, "http://purl.org/dc/elements/1.1/");
    EXPECT_EQ(loaded->Mappings()->Items(0)->MetaField, "dc:creator");
    // Writing the loaded model again also covers what the field checks leave out, namely that GUID
    // and State survive the load.
    EXPECT_EQ(WriteComponentToBytes(*loaded), b.B);
}

TEST(MetaStoredForms, ProfileOfOneGroupWithAReadOnlyItem)
{
    TBytes b;
    b.Raw("TPF0", 4).Short("TMetaSchemaModel").Short("");
    b.PropIdent("OMDataType", "dtSystem").Name("ResultCode").Int8(0);
    b.Name("Groups").Byte(vaCollection);
    b.Byte(vaList).PropText("GUID", "{G}").PropIdent("State", "omInserted").PropText("GroupName", "Technical");
    b.Name("Items").Byte(vaCollection);
    // The item sits inside the group's own Items collection, so each level needs its own closing
    // byte, innermost first.
    b.Byte(vaList).PropText("GUID", "{I}").PropIdent("State", "omInserted");
    b.PropText("Caption", "Camera").PropText("Description", "Who made it").PropText("MetaProperty", "tiff:Make");
    b.PropTrue("IsReadOnly").Byte(vaNull);
    b.Byte(vaNull);  // Items
    b.Byte(vaNull);  // the group
    b.Byte(vaNull);  // Groups
    b.Byte(vaNull).Byte(vaNull);

    TOwnedPtr<TMetaSchemaModel> model(NewObject<TMetaSchemaModel>());
    TMetaSchemaGroup* group = model->Groups()->Add();
    group->SetGUID("{G}");
    group->GroupName = "Technical";
    TMetaSchemaItem* item = group->Items()->Add();
    item->SetGUID("{I}");
    item->Caption = "Camera";
    item->Description = "Who made it";
    item->MetaProperty = "tiff:Make";
    item->IsReadOnly = true;
    const QByteArray written = WriteComponentToBytes(*model);
    EXPECT_EQ(written.toHex(' '), b.B.toHex(' ')) << ObjectBinaryToText(written).toStdString();

    TOwnedPtr<TMetaSchemaModel> loaded(NewObject<TMetaSchemaModel>());
    ReadComponentFromBytes(b.B, *loaded);
    ASSERT_EQ(loaded->Groups()->Count(), 1);
    TMetaSchemaItem* back = loaded->Groups()->Items(0)->Items()->Items(0);
    EXPECT_EQ(back->MetaProperty, "tiff:Make");
    EXPECT_EQ(back->Caption, "Camera");
    EXPECT_TRUE(back->IsReadOnly);
    // The stream has no entry for Param, so a loaded item starts without one.
    EXPECT_EQ(back->Param.Get(), nullptr);
    EXPECT_EQ(WriteComponentToBytes(*loaded), b.B);
}

}  // namespace
}  // namespace brs::test
