#include "ImagingTestUtil.h"
#include "imaging/core/EnDiGrph.h"

#include <gtest/gtest.h>
#include <thread>

using namespace brs;
using brs::test::Message;

namespace {

// Adds nothing to TDibGraphic but a class identity, so that a lookup can be told apart from one
// that finds TRegOtherGraphic.
class TRegJpegGraphic : public TDibGraphic {
    BRS_CLASS(TRegJpegGraphic, TDibGraphic)
};
class TRegOtherGraphic : public TDibGraphic {
    BRS_CLASS(TRegOtherGraphic, TDibGraphic)
};
// A graphic the picture class knows but that is no TDibGraphic.
class TRegPlainGraphic : public TGraphic {
    BRS_CLASS(TRegPlainGraphic, TGraphic)
public:
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(QPainter&, const QRect&) override {}
    // Throws so that a test fails visibly if a load reaches the stream when it should only create
    // the graphic or fail to open the file.
    void LoadFromStream(QIODevice&) override { throw Exception(QStringLiteral("must not be read")); }
    void SaveToStream(QIODevice&) override {}

protected:
    bool GetEmpty() const override { return true; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
};

}  // namespace

BRS_PUBLISHED(TRegJpegGraphic)
BRS_PUBLISHED(TRegOtherGraphic)
BRS_PUBLISHED(TRegPlainGraphic)

TEST(GraphicRegistry, ExtensionRules)
{
    // A local registry starts without the program's formats, so the exact list of extensions can
    // be checked at the end.
    TDibGraphicRegistry registry;
    registry.Register(QStringLiteral("jpg"), &TRegJpegGraphic::StaticClass());
    const TClass jpeg = &TRegJpegGraphic::StaticClass();
    // The extension is what follows the last dot of the file name, in any case; a name without a
    // dot, such as "jpg", is tried as an extension itself. "photo.jpg.txt" therefore counts as txt
    // and finds nothing.
    struct {
        const char* FileName;
        TClass Expected;
    } cases[] = {
        {"photo.JPG", jpeg},
        {"photo.jpg", jpeg},
        {"*.JPG", jpeg},
        {".jpg", jpeg},
        {"jpg", jpeg},
        {"JpG", jpeg},
        {"/home/me/Pictures/IMG_0001.JPG", jpeg},
        {"/home/me/my.photos/a.b.jpg", jpeg},
        {"/home/me/Photos.2009/file", nullptr},  // the only dot is in a folder name
        {"notes.txt", nullptr},
        {"photo.jpg.txt", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.Find(QString::fromLatin1(c.FileName)), c.Expected) << c.FileName;
    // Registered as "jpg" but listed in upper case.
    EXPECT_EQ(registry.Extensions(), QStringList{QStringLiteral("JPG")});
}

TEST(GraphicRegistry, FirstRegistrationWins)
{
    TDibGraphicRegistry registry;
    registry.Register(QStringLiteral("JPG"), &TRegJpegGraphic::StaticClass());
    registry.Register(QStringLiteral("JPEG"), &TRegJpegGraphic::StaticClass());
    // Differs from the first entry only in case, so it is a second registration of the same
    // extension and must not replace the first in lookups.
    registry.Register(QStringLiteral("jpg"), &TRegOtherGraphic::StaticClass());
    registry.Register(QStringLiteral("TIF"), &TRegOtherGraphic::StaticClass());
    EXPECT_EQ(registry.Find(QStringLiteral("a.jpg")), &TRegJpegGraphic::StaticClass());
    EXPECT_EQ(registry.Find(QStringLiteral("a.tif")), &TRegOtherGraphic::StaticClass());
    EXPECT_EQ(registry.Extensions().size(), 4);  // both JPG entries are kept
}

TEST(GraphicRegistry, NewMakesAnEmptyGraphicOfTheClass)
{
    TDibGraphicRegistry registry;
    registry.Register(QStringLiteral("JPG"), &TRegJpegGraphic::StaticClass());
    registry.Register(QStringLiteral("TIFF"), &TRegOtherGraphic::StaticClass());
    auto g = registry.New(QStringLiteral("/pictures/IMG_0001.JPG"));
    ASSERT_TRUE(g);
    EXPECT_EQ(&g->ClassType(), &TRegJpegGraphic::StaticClass());
    EXPECT_TRUE(g->IsEmpty());
    EXPECT_EQ(&registry.New(QStringLiteral("a.TIFF"))->ClassType(), &TRegOtherGraphic::StaticClass());

    EXPECT_EQ(Message([&] { registry.New(QStringLiteral("notes.txt")); }),
              QStringLiteral("Graphic files of .txt format are not supported or not registered"));
    // The lookup ignores case, but the message repeats the extension as it was typed.
    EXPECT_EQ(Message([&] { registry.New(QStringLiteral("Notes.TxT")); }),
              QStringLiteral("Graphic files of .TxT format are not supported or not registered"));
    // Without a dot the message has an empty extension, which leaves two spaces in the text.
    EXPECT_EQ(Message([&] { registry.New(QStringLiteral("README")); }),
              QStringLiteral("Graphic files of  format are not supported or not registered"));
    // A class that is no TDibGraphic is not made.
    registry.Register(QStringLiteral("PLN"), &TRegPlainGraphic::StaticClass());
    // Register accepts the class; the refusal comes only when New is asked to create it.
    EXPECT_THROW(registry.New(QStringLiteral("a.pln")), EVavuvuroError);
}

// Tests that register formats with the program's registry; each ends with the library's formats only.
class ProgramRegistry : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so formats left behind cannot change the lists and
    // filters that later tests see.
    void TearDown() override { ResetDibGraphicRegistry(); }
};

TEST_F(ProgramRegistry, RegistryAndPictureClass)
{
    // One call adds the format both to the library registry and to the picture class, which treat
    // a repeated extension differently.
    RegisterDibGraphicFormat(QStringLiteral("brsone"), QStringLiteral("Test one"), &TRegJpegGraphic::StaticClass());
    RegisterDibGraphicFormat(QStringLiteral("BRSONE"), QStringLiteral("Test two"), &TRegOtherGraphic::StaticClass());
    // The library registry keeps the first registration, the picture class takes the latest.
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("x.brsone")), &TRegJpegGraphic::StaticClass());
    EXPECT_EQ(&NewDibGraphic(QStringLiteral("*.BRSONE"))->ClassType(), &TRegJpegGraphic::StaticClass());
    EXPECT_EQ(TPicture::FindGraphicClass(QStringLiteral("brsone")), &TRegOtherGraphic::StaticClass());
    EXPECT_TRUE(DibGraphicRegistry().Extensions().contains(QStringLiteral("BRSONE")));
    // The older entry stays in the filter although lookups in the picture class now give the newer
    // class.
    EXPECT_TRUE(TPicture::GraphicFilter().contains(QStringLiteral("Test one (*.brsone)")));
    // With a class given, the "All" part names that class's extensions only. It must be exactly
    // one mask here, so a format left over for TRegOtherGraphic would break this check.
    EXPECT_TRUE(TPicture::GraphicFilter(&TRegOtherGraphic::StaticClass()).startsWith(QStringLiteral("All (*.brsone);;")));
}

TEST_F(ProgramRegistry, ResetLeavesTheLibraryFormatsOnly)
{
    const QStringList before = DibGraphicRegistry().Extensions();
    const QString filter = TPicture::GraphicFilter();
    RegisterDibGraphicFormat(QStringLiteral("brsreset"), QStringLiteral("Reset"), &TRegOtherGraphic::StaticClass());
    ResetDibGraphicRegistry();
    // Compares order as well as content, so the reset must rebuild the list just as it was.
    EXPECT_EQ(DibGraphicRegistry().Extensions(), before);
    EXPECT_EQ(TPicture::GraphicFilter(), filter);
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("a.brsreset")), nullptr);
}

TEST_F(ProgramRegistry, ConcurrentCreation)
{
    // Registration is finished before the first thread starts; the threads only look up and
    // create.
    RegisterDibGraphicFormat(QStringLiteral("brsmt"), QStringLiteral("Threads"), &TRegOtherGraphic::StaticClass());
    // Atomic because eight threads add to it without a lock.
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (NewDibGraphic(QStringLiteral("f.brsmt"))) ++made;
        });
    // The threads hold references to locals of this test, so they must end before made is read and
    // goes out of scope.
    for (auto& t : threads) t.join();
    // 8 threads times 200 graphics; a single null result would lower the sum.
    EXPECT_EQ(made, 1600);
}

TEST_F(ProgramRegistry, PictureLoadsByExtension)
{
    // Registered with TPicture directly, since the class is no TDibGraphic and the library
    // registry would not create it.
    TPicture::RegisterFileFormat(QStringLiteral("brspln"), QStringLiteral("Plain"), &TRegPlainGraphic::StaticClass());
    TPicture picture;
    // A name beginning with "*" only creates the graphic.
    picture.LoadFromFile(QStringLiteral("*.brspln"));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(&picture.Graphic()->ClassType(), &TRegPlainGraphic::StaticClass());
    EXPECT_EQ(Message([&] { picture.LoadFromFile(QStringLiteral("/tmp/a.unknownext")); }),
              QStringLiteral("Unknown picture file extension (.unknownext)"));
    EXPECT_NE(picture.Graphic(), nullptr);  // a failed load keeps what was there
    // The file must fail to open before LoadFromStream is called, whose own message would not
    // match this text.
    EXPECT_TRUE(Message([&] { picture.LoadFromFile(QStringLiteral("/nonexistent/a.brspln")); })
                    .startsWith(QStringLiteral("Cannot open file")));
    // This format did not go through RegisterDibGraphicFormat, so the test removes it itself and
    // checks that the lookup no longer finds it.
    TPicture::UnregisterGraphicClass(&TRegPlainGraphic::StaticClass());
    EXPECT_EQ(TPicture::FindGraphicClass(QStringLiteral("brspln")), nullptr);
}

TEST(Picture, HoldsACopy)
{
    TDibGraphic g;
    g.NewImage(3, 2, ifGray256, nullptr, 0, 0);
    g.Fill(MakeRgb(9, 9, 9));
    TPicture picture;
    picture.SetGraphic(&g);
    // The picture must hold another object than g, so that changing or destroying g leaves the
    // picture alone.
    ASSERT_NE(picture.Graphic(), &g);
    EXPECT_EQ(picture.Width(), 3);
    // (2, 1) is the last pixel of the 3 by 2 image. The cast relies on the copy having the class
    // of the graphic that was set.
    EXPECT_EQ(static_cast<TDibGraphic*>(picture.Graphic())->GetRGB(2, 1), MakeRgb(9, 9, 9));
    TDibGraphic back;
    back.Assign(&picture);  // a picture hands over its graphic
    EXPECT_EQ(back.Height(), 2);
    // Assigning null empties the picture instead of failing.
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
}
