// The format list of the layered-image readers: registration with the picture class, a second
// registration, moving an extension to another class, removal, and the start-up table.
#include "ImagingTestUtil.h"
#include "LayeredFileBuilders.h"
#include "JpegTestSupport.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/psd/GraphicEx.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using test::Message;

// Every test leaves the picture class's list as the library registers it.
class FormatList : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops half way does not leave its
    // extensions registered for the next one.
    void TearDown() override { ResetDibGraphicRegistry(); }
};

// Two extensions go to one class and share a single class entry that counts them. The empty
// extension is ignored altogether: it adds no extension and no class entry for TPSPGraphic either.
TEST_F(FormatList, AddsRegistersAndRefusesASecondRegistration)
{
    TFileFormatList list;
    list.AddFormat("brsa", "Test pictures", "", 8, false, &TPSDGraphic::StaticClass());
    list.AddFormat("brsb", "", "Second test pictures", 8, false, &TPSDGraphic::StaticClass());
    list.AddFormat("", "Nothing", "", 8, false, &TPSPGraphic::StaticClass());
    ASSERT_EQ(list.Extensions().size(), 2u);
    ASSERT_EQ(list.Classes().size(), 1u);
    EXPECT_EQ(list.Classes()[0]->Count, 2);
    // The class entry keeps the description of the first call; the second call's text belongs to
    // its extension and shows up in the filter below.
    EXPECT_EQ(list.Classes()[0]->Description, "Test pictures");
    // The lookup ignores case and returns an index into Extensions(), here 1 for the second one
    // added, or -1 when there is none.
    EXPECT_EQ(list.FindExtension("BRSB"), 1);
    EXPECT_EQ(list.FindExtension("brsc"), -1);
    EXPECT_EQ(list.FindGraphicClass(&TPSPGraphic::StaticClass()), -1);
    EXPECT_EQ(TPicture::FindGraphicClass("brsa"), &TPSDGraphic::StaticClass());
    EXPECT_TRUE(TPicture::GraphicFilter().contains("Test pictures (*.brsa)"));
    EXPECT_TRUE(TPicture::GraphicFilter().contains("Second test pictures (*.brsb)"));

    // With the replace argument false a known extension is refused whatever its case, and the
    // message quotes it as the caller wrote it. The same class asking again is refused as well,
    // and neither attempt changes the list.
    EXPECT_EQ(Message([&] { list.AddFormat("BRSA", "", "", 8, false, &TPSPGraphic::StaticClass()); }),
              "Attempt to register BRSA twice.");
    EXPECT_THROW(list.AddFormat("brsa", "", "", 8, false, &TPSDGraphic::StaticClass()), EInvalidGraphic);
    EXPECT_EQ(list.Extensions().size(), 2u);
}

TEST_F(FormatList, ReplaceMovesTheExtensionAndRemovalUnregisters)
{
    TFileFormatList list;
    list.AddFormat("brsa", "Photo", "", 10, false, &TPSDGraphic::StaticClass());
    // The replace argument is true here, so the extension changes owner. TPSDGraphic's count falls
    // from 1 to 0 and its entry goes, which leaves TPSPGraphic's as the only one.
    list.AddFormat("brsa", "Paint", "", 24, true, &TPSPGraphic::StaticClass());
    ASSERT_EQ(list.Classes().size(), 1u);  // the Photoshop entry lost its only extension
    EXPECT_EQ(list.Classes()[0]->GraphicClass, &TPSPGraphic::StaticClass());
    // An extension refers to its class entry by plain pointer, so after a move it must point at
    // the new owner's entry and not at the one just removed.
    EXPECT_EQ(list.Extensions()[0]->ClassEntry, list.Classes()[0].get());
    EXPECT_EQ(TPicture::FindGraphicClass("brsa"), &TPSPGraphic::StaticClass());

    list.AddFormat("brsb", "", "", 24, false, &TPSPGraphic::StaticClass());
    // A named extension is taken away alone: the count goes from 2 to 1 and brsb stays registered
    // with the picture class.
    list.RemoveFormat("brsa", &TPSPGraphic::StaticClass());
    EXPECT_EQ(list.Classes()[0]->Count, 1);
    EXPECT_EQ(TPicture::FindGraphicClass("brsb"), &TPSPGraphic::StaticClass());
    // An empty extension stands for whatever the class still has. With its last extension gone the
    // class entry goes too, and the picture class no longer finds brsb.
    list.RemoveFormat("", &TPSPGraphic::StaticClass());
    EXPECT_TRUE(list.Extensions().empty());
    EXPECT_TRUE(list.Classes().empty());
    EXPECT_EQ(TPicture::FindGraphicClass("brsb"), nullptr);
}

TEST_F(FormatList, FreeingTheListUnregistersItsClasses)
{
    {
        // The inner block ends the list's life before the check, so the destructor has to do the
        // unregistering.
        TFileFormatList list;
        list.AddFormat("brsa", "Photo", "", 10, false, &TPSDGraphic::StaticClass());
    }
    EXPECT_EQ(TPicture::FindGraphicClass("brsa"), nullptr);
}

TEST_F(FormatList, StartupTable)
{
    // Cleared first, so that the lookups and the filter below can be met only by what the start-up
    // table registers.
    TPicture::ClearFileFormats();
    InitializeFileFormatList();
    ASSERT_NE(FileFormatList(), nullptr);
    QStringList extensions;
    for (const auto& e : FileFormatList()->Extensions()) extensions << e->Extension;
    EXPECT_EQ(extensions, (QStringList{"bmp", "ico", "wmf", "emf", "jfif", "jpg", "jpe", "jpeg", "rle", "dib", "psd", "pdd", "psp"}));
    const struct {
        const char* Extension;
        TClass Class;
    } classes[] = {
        {"bmp", &TBitmap::StaticClass()},      {"ico", &TIconGraphic::StaticClass()},
        {"wmf", &TMetaFileGraphic::StaticClass()}, {"emf", &TMetaFileGraphic::StaticClass()},
        {"jfif", &TJPEGImage::StaticClass()},  {"jpe", &TJPEGImage::StaticClass()},
        {"rle", &TBitmap::StaticClass()},      {"dib", &TBitmap::StaticClass()},
        {"psd", &TPSDGraphic::StaticClass()},  {"pdd", &TPSDGraphic::StaticClass()},
        {"psp", &TPSPGraphic::StaticClass()},
    };
    for (const auto& c : classes) EXPECT_EQ(TPicture::FindGraphicClass(c.Extension), c.Class) << c.Extension;
    const QString filter = TPicture::GraphicFilter();
    for (const char* entry : {"Windows bitmaps (*.bmp)", "Run length encoded Windows bitmaps (*.rle)",
                              "Device independant Windows bitmaps (*.dib)", "JFIF images (*.jfif)",
                              "Windows metafiles (*.wmf)", "Windows enhanced meta files (*.emf)",
                              "Photoshop images (*.psd)", "Photoshop images (*.pdd)", "Paintshop Pro images (*.psp)"})
        EXPECT_TRUE(filter.contains(QString::fromLatin1(entry))) << entry;
    // The bmp, rle and dib extensions share one class entry, which is why the count is 3 while the
    // description is still the first one's.
    const auto& bitmap = *FileFormatList()->Classes()[size_t(FileFormatList()->FindGraphicClass(&TBitmap::StaticClass()))];
    EXPECT_EQ(bitmap.Count, 3);
    EXPECT_EQ(bitmap.Description, "Windows bitmaps");
    EXPECT_EQ(FileFormatList()->Extensions()[size_t(FileFormatList()->FindExtension("psp"))]->FormatKinds, 24u);

    // The picture class opens Photoshop files by name through the reader.
    QTemporaryDir dir;
    const QString file = dir.filePath("picture.pdd");
    testing::WriteFile(file, testing::TPsdFile{1, 1, 8, 2, 1, {}, 1, {testing::ByteList({0, 255})}}.Bytes());
    TPicture picture;
    picture.LoadFromFile(file);
    // The cast succeeds only if the picture chose the class registered for pdd and created that
    // reader.
    auto* psd = dynamic_cast<TPSDGraphic*>(picture.Graphic());
    ASSERT_NE(psd, nullptr);
    EXPECT_EQ(psd->Width(), 2);
    EXPECT_EQ(psd->Properties().Scheme, scGray);
    // Assigning a picture must carry over the reader's own properties, such as the packing, and
    // not just the pixels.
    TPicture copy;
    copy.Assign(&picture);
    EXPECT_EQ(dynamic_cast<TPSDGraphic*>(copy.Graphic())->Properties().Packing, pkPackBits);

    // Ending the list takes its registrations along, so the picture class is left with no
    // extensions at all.
    FinalizeFileFormatList();
    EXPECT_EQ(FileFormatList(), nullptr);
    EXPECT_TRUE(TPicture::FileExtensions().isEmpty());
}

}  // namespace
}  // namespace brs
