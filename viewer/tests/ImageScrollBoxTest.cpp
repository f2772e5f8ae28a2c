// The image view: zoom modes and writers, centring, anti-aliasing, loading (registered formats, Qt's
// reader, damaged files, the empty name), the windowed display of large zooms, scrolling and resizing.
#include "ImageViewTestSupport.h"

#include "imaging/formats/tiff/EnTifGr.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

using namespace brs;
using namespace brs::testing;

namespace {

// Tests the image scroll box from zoom arithmetic to loading, windowed rendering and scrolling.
// Each row of this struct is one zoom case: a picture of w x h is shown, the mode is set, the
// percentage is written if there is one, and the remaining fields are the expected state. The
// later tests share a fixture with a ready box, count the box's events through its callbacks, and
// reset the counters after the set-up steps so that they see just the step under test. Large zooms
// are checked against a complete render made apart from the box.
struct TZoomCase {
    const char* name;
    int w, h;
    TImageFormat format;
    TZoomMode mode;
    float percentWritten;  // written after the mode when not 0
    float zoom;
    bool hbar, vbar;
    int shownW, shownH;
};

// Box 400 x 300; each case on a fresh box.
const TZoomCase CZoomCases[] = {
    {"800x600 original", 800, 600, ifTrueColor, zmOriginalSize, 0, 100, true, true, 800, 600},
    {"800x600 full page", 800, 600, ifTrueColor, zmFullPage, 0, 50, false, false, 400, 300},
    {"800x600 fit to page", 800, 600, ifTrueColor, zmFitToPage, 0, 50, false, false, 400, 300},
    // Fit width leaves the scroll bars as they are: 800 x 200 shows no vertical one.
    {"800x200 fit width", 800, 200, ifTrueColor, zmFitWidth, 0, 50, false, false, 400, 100},
    {"800x600 fit height", 800, 600, ifTrueColor, zmFitHeight, 0, 50, false, false, 400, 300},
    {"800x600 at 200 %", 800, 600, ifTrueColor, zmOriginalSize, 200, 200, true, true, 1600, 1200},
    {"200x100 original", 200, 100, ifTrueColor, zmOriginalSize, 0, 100, false, false, 200, 100},
    // 400 / 200 < 300 / 100: the width decides, and the picture is enlarged.
    {"200x100 full page", 200, 100, ifTrueColor, zmFullPage, 0, 200, false, false, 400, 200},
    {"200x100 fit to page never enlarges", 200, 100, ifTrueColor, zmFitToPage, 0, 100, false, false, 200, 100},
    {"200x100 fit width", 200, 100, ifTrueColor, zmFitWidth, 0, 200, false, false, 400, 200},
    // 300 pixels high fill the client area; the horizontal bar then hides its bottom: both bars.
    {"200x100 fit height", 200, 100, ifTrueColor, zmFitHeight, 0, 300, true, true, 600, 300},
    {"200x100 at 5000 % gives 1000 %", 200, 100, ifTrueColor, zmOriginalSize, 5000, 1000, true, true, 2000, 1000},
    {"200x100 at 0.1 % is ignored", 200, 100, ifTrueColor, zmOriginalSize, 0.1f, 100, false, false, 200, 100},
    {"200x100 at 0.2 % shows 1 x 1", 200, 100, ifTrueColor, zmOriginalSize, 0.2f, 0.2f, false, false, 1, 1},
    {"1x1 original", 1, 1, ifTrueColor, zmOriginalSize, 0, 100, false, false, 1, 1},
    {"1x1 full page", 1, 1, ifTrueColor, zmFullPage, 0, 30000, false, false, 300, 300},
    {"1x1 fit to page", 1, 1, ifTrueColor, zmFitToPage, 0, 100, false, false, 1, 1},
    {"1-bit 80x60 fit width", 80, 60, ifBlackWhite, zmFitWidth, 0, 500, false, false, 400, 300},
    {"1-bit 80x60 at 50 %", 80, 60, ifBlackWhite, zmOriginalSize, 50, 50, false, false, 40, 30},
};

// Adds nothing to the parameter. Each case builds its own window and box, so no zoom or scroll
// state passes from one case to the next.
class ZoomModes : public ::testing::TestWithParam<TZoomCase> {};

TEST_P(ZoomModes, GiveTheZoomTheScrollBarsAndTheDisplayedSize)
{
    const TZoomCase& c = GetParam();
    QWidget window;
    // Larger than the box, which keeps the 400 x 300 that the table's numbers are worked out for.
    window.resize(600, 500);
    auto* box = new TImageScrollBox(&window);
    box->setGeometry(0, 0, 400, 300);
    window.show();
    box->Graphic()->Assign(MakePicture(c.w, c.h, c.format).get());
    box->Redraw(true);
    box->SetZoomMode(c.mode);
    // 0 means that no percentage is written and the mode alone decides.
    if (c.percentWritten != 0)
        box->SetZoomPercent(c.percentWritten);
    // Full page takes the smaller ratio: 800 x 600 gives 400 / 800 = 0.5, so 50 %. A written
    // percentage stops at 1000, but a fitted one does not: 1 x 1 on a full page gives 300 / 1 =
    // 30000 %.
    EXPECT_FLOAT_EQ(box->ZoomPercent(), c.zoom);
    // An accepted percentage switches the mode to zmPercent. Rows with 0 write nothing and the row
    // with 0.1 is ignored, so both keep the mode that was set. The comparison is exact because the
    // table holds the same 0.1f.
    EXPECT_EQ(box->ZoomMode(), c.percentWritten > 0.1f ? zmPercent : c.mode);
    EXPECT_EQ(box->HorzScrollBarVisible(), c.hbar);
    EXPECT_EQ(box->VertScrollBarVisible(), c.vbar);
    // No side falls below one pixel: 200 x 100 at 0.2 % would be 0.4 x 0.2 and shows 1 x 1.
    EXPECT_EQ(box->DisplayedSize(), QSize(c.shownW, c.shownH));
    EXPECT_EQ(box->ImageControl()->size(), QSize(c.shownW, c.shownH));
    // These cases are small enough to be rendered whole, so the displayed graphic has the full
    // displayed size. At larger zooms it holds just a window of it.
    EXPECT_EQ(box->DisplayedGraphic()->Width(), c.shownW);
    EXPECT_EQ(box->DisplayedGraphic()->Height(), c.shownH);
    // The boxes are not centred, so a picture smaller than the box stays at the top left.
    EXPECT_EQ(box->ImageRect(), QRect(0, 0, c.shownW, c.shownH));
    // The scroll range covers the displayed picture beyond the client area.
    if (c.hbar)
        EXPECT_EQ(box->horizontalScrollBar()->maximum(), c.shownW - box->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(ImageScrollBox, ZoomModes, ::testing::ValuesIn(CZoomCases),
                         [](const auto& info) {
                             // GoogleTest allows no spaces, points or percent signs in a test
                             // name, so only letters and digits are kept: "200x100 at 0.2 % shows
                             // 1 x 1" becomes 200x100at02shows1x1. Names in the table must still
                             // differ after this.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

using ImageScrollBox = ImageViewTest;

TEST_F(ImageScrollBox, ZoomWritesThatChangeNothing)
{
    int zoomEvents = 0, redraws = 0;
    box->OnZoomChange = TZoomChangeEvent::FromFunction([&](TPersistent*, float) { ++zoomEvents; }, this);
    box->OnRedraw = TRedrawEvent::FromFunction([&](TDibGraphic*) { ++redraws; }, this);
    // An empty view: nothing.
    box->SetZoomPercent(50);
    // Without a picture the write is dropped completely: neither the mode nor the percentage is
    // remembered for a picture shown later.
    EXPECT_EQ(box->ZoomMode(), zmOriginalSize);
    EXPECT_FLOAT_EQ(box->ZoomPercent(), 100);
    EXPECT_EQ(zoomEvents + redraws, 0);

    Show(*MakePicture(200, 100));
    box->SetZoomPercent(50);
    // The listener hears the change from the redraw and once more from the writer.
    EXPECT_EQ(zoomEvents, 2);
    const int before = redraws;
    // The zoom is already 50 and the mode already zmPercent, so both writes must end without an
    // event or a render.
    box->SetZoomPercent(50);
    box->SetZoomMode(zmPercent);
    EXPECT_EQ(zoomEvents, 2);
    EXPECT_EQ(redraws, before);
}

TEST_F(ImageScrollBox, CentringUsesTheOuterSizeOfTheBox)
{
    // 600 wide: a horizontal bar shows, so the client area is lower than the box.
    Show(*MakePicture(600, 100));
    box->SetCentered(true);
    ASSERT_TRUE(box->HorzScrollBarVisible());
    // The test depends on this: if the client area were as high as the box, centring by either
    // height would give the same position.
    ASSERT_LT(box->viewport()->height(), 300);
    // (300 - 100) / 2 = 100, from the box's full height. The client area, lowered by the scroll
    // bar, would give a smaller value. The picture is wider than the box, so x stays 0.
    EXPECT_EQ(box->ImageRect(), QRect(0, 100, 600, 100));
    Show(*MakePicture(200, 100));
    EXPECT_EQ(box->ImageRect(), QRect(100, 100, 200, 100));
    EXPECT_EQ(box->ImageControl()->pos(), QPoint(100, 100));
}

TEST_F(ImageScrollBox, AntiAliasingRedrawsOnlyBlackAndWhitePictures)
{
    int redraws = 0;
    box->OnRedraw = TRedrawEvent::FromFunction([&](TDibGraphic*) { ++redraws; }, this);
    Show(*MakePicture(80, 60));
    box->SetZoomPercent(50);
    // Showing the picture and zooming have redrawn already; from here the count belongs to the
    // switch.
    redraws = 0;
    box->SetAntiAliased(true);
    // A scaled colour picture stays true colour with or without the switch, so there is nothing to
    // render again.
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(box->DisplayedGraphic()->ImageFormat(), ifTrueColor);

    box->SetAntiAliased(false);
    Show(*MakePicture(80, 60, ifBlackWhite));
    EXPECT_EQ(box->DisplayedGraphic()->ImageFormat(), ifBlackWhite);
    redraws = 0;
    box->SetAntiAliased(true);
    EXPECT_EQ(redraws, 1);
    // Grays that mix the black and white of each block.
    EXPECT_EQ(box->DisplayedGraphic()->ImageFormat(), ifGray256);
    // Writing the value it already has must not redraw.
    box->SetAntiAliased(true);
    EXPECT_EQ(redraws, 1);
}

// ---- Loading ----

class ImageScrollBoxFiles : public ImageViewTest {
protected:
    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Removes the directory and the files in it when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(ImageScrollBoxFiles, LoadsAJpegAndTheFramesOrOnePageOfATiff)
{
    QImage jpeg(64, 48, QImage::Format_RGB888);
    jpeg.fill(QColor(200, 100, 50));
    ASSERT_TRUE(jpeg.save(Path("photo.jpg")));
    std::vector<TDibGraphic*> announced;
    box->OnNewGraphic = TNewGraphicEvent::FromFunction([&](TDibGraphic* g) { announced.push_back(g); }, this);
    box->SetFileName(Path("photo.jpg"));
    EXPECT_EQ(box->FileName(), Path("photo.jpg"));
    EXPECT_EQ(box->Graphic()->Width(), 64);
    EXPECT_EQ(box->DisplayedSize(), QSize(64, 48));
    // One load announces one graphic, and it is the box's own, so a listener may use the pointer
    // it gets as box->Graphic().
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], box->Graphic());

    QFile tiff(Path("pages.tif"));
    ASSERT_TRUE(tiff.open(QIODevice::ReadWrite));
    for (int page = 0; page < 3; ++page) {
        TTiffGraphic picture;
        // The widths 10, 11 and 12 tell the pages apart after loading.
        picture.NewImage(10 + page, 5, ifTrueColor, nullptr, 96, 96);
        picture.AppendToStream(tiff);
    }
    tiff.close();
    // Page 0 loads the file with all its frames. Other numbers count from 1, so page 2 below is
    // the one 11 pixels wide, and a page loaded alone reports no frames.
    box->LoadFromFile(Path("pages.tif"), 0);
    EXPECT_EQ(box->Graphic()->FrameCount(), 3);
    box->LoadFromFile(Path("pages.tif"), 2);
    EXPECT_EQ(box->Graphic()->Width(), 11);
    EXPECT_EQ(box->Graphic()->FrameCount(), 0);
}

TEST_F(ImageScrollBoxFiles, ReadsFormatsWithoutAClassThroughQtWithoutTemporaryFiles)
{
    // The test has a meaning only while no graphic class is registered for this suffix; otherwise
    // the load would not go through Qt.
    ASSERT_FALSE(FindDibGraphicClass(QStringLiteral("x.xpm")));
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    ASSERT_TRUE(picture.save(Path("icon.xpm"), "XPM"));
    // The call serves to find the directory for temporary files. The listing is taken after it, so
    // a file the call itself may create is in both listings.
    const QDir temporary = QFileInfo(GetTempFileName(QStringLiteral("En"), QStringLiteral(".xpm"))).dir();
    const QStringList before = temporary.entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    std::vector<int> progress;
    box->OnReadWriteProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* sender, uint8_t percent) {
            // The cast gives the address of the TPersistent part, which is what the event passes.
            EXPECT_EQ(sender, static_cast<TPersistent*>(box));
            progress.push_back(percent);
        },
        this);
    box->SetFileName(Path("icon.xpm"));
    // The whole sequence is compared, so a step that is left out, repeated or out of order fails
    // too.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 90, 100}));
    EXPECT_EQ(box->Graphic()->Width(), 7);
    EXPECT_EQ(box->Graphic()->GetRGB(3, 2), MakeRgb(0, 128, 255));
    EXPECT_EQ(temporary.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

// PNG bytes under a suffix no reader knows (Qt finds the format from the bytes): a chunk claiming more
// bytes than the file holds is refused before libpng takes memory for it, as a damaged file is.
TEST_F(ImageScrollBoxFiles, AChunkClaimingMoreThanTheFileIsRefusedBeforeQtReadsIt)
{
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 0));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&out, "PNG"));
    // The last 12 bytes must be the IEND chunk: a zero length, the type and the checksum, 4 bytes
    // each. The new chunk is put in front of them.
    ASSERT_TRUE(png.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
    // A text chunk before IEND that claims 0x70000000 bytes and holds 7.
    const QByteArray hostile = png.left(png.size() - 12) + QByteArray::fromHex("70000000") + "tEXtComment" +
                               QByteArray(4, '\0') + png.right(12);
    // The undamaged picture goes through the same unknown suffix, which shows that the refusal
    // comes from the chunk and not from the name.
    for (const auto& [name, bytes] : {std::pair{"sound.picture", png}, std::pair{"hostile.picture", hostile}}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    box->SetFileName(Path("sound.picture"));
    EXPECT_EQ(box->Graphic()->GetRGB(5, 3), MakeRgb(200, 100, 0));
    try {
        box->SetFileName(Path("hostile.picture"));
        ADD_FAILURE() << "the file was read";
    } catch (const Exception& e) {
        // 0x70000000 is 1879048192. After the chunk's type follow 7 + 4 + 12 = 23 bytes, and 19
        // are reported because the 4 bytes of the chunk's checksum do not count as data. The
        // position is that of the length field, where IEND used to start.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("chunk \"tEXt\" at %1 claims 1879048192 bytes, 19 present").arg(png.size() - 12))) << e.Message().toStdString();
    }
    // A failed read empties the picture but keeps the name of the last file that loaded, so the
    // two no longer belong together.
    EXPECT_EQ(box->FileName(), Path("sound.picture"));
    EXPECT_TRUE(box->Graphic()->IsEmpty());
}

TEST_F(ImageScrollBoxFiles, ADamagedFileRaisesAndKeepsTheName)
{
    QImage jpeg(16, 16, QImage::Format_RGB888);
    jpeg.fill(Qt::red);
    ASSERT_TRUE(jpeg.save(Path("good.jpg")));
    box->SetFileName(Path("good.jpg"));
    // A file that cannot be opened is never read: the picture stays.
    for (const char* name : {"damaged.jpg", "damaged.xpm", "missing.png"}) {
        SCOPED_TRACE(name);
        const bool exists = QString(name) != "missing.png";
        if (exists) {
            QFile damaged(Path(name));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // Starts with the markers of a JPEG file and goes on with plain text. The length 26
            // includes the terminating zero.
            damaged.write("\xFF\xD8\xFF\xE0 not really a picture", 26);
        }
        EXPECT_ANY_THROW(box->SetFileName(Path(name)));
        // Files that exist are opened and read, which empties the view before the error. The
        // missing one fails earlier and leaves the picture.
        EXPECT_EQ(box->Graphic()->IsEmpty(), exists);
        EXPECT_EQ(box->FileName(), Path("good.jpg"));
        // Brings the picture back for the next name. The box must read the file again although the
        // name is unchanged; otherwise the view would still be empty when the missing file is
        // tried.
        box->SetFileName(Path("good.jpg"));
    }
}

TEST_F(ImageScrollBox, AnEmptyNameHidesThePictureAndTheScrollBars)
{
    Show(*MakePicture(800, 600));
    ASSERT_TRUE(box->HorzScrollBarVisible());
    // An empty name is not an error: it clears the view without raising.
    box->SetFileName(QString());
    EXPECT_TRUE(box->Graphic()->IsEmpty());
    EXPECT_TRUE(box->DisplayedGraphic()->IsEmpty());
    EXPECT_FALSE(box->HorzScrollBarVisible());
    EXPECT_FALSE(box->VertScrollBarVisible());
    EXPECT_FALSE(box->ImageControl()->isVisible());
}

// ---- Windowed display ----

TEST_F(ImageScrollBox, ALargeZoomRendersTheWindowAroundTheViewportAsTheWholeRenderWould)
{
    const auto picture = MakePicture(600, 400);
    Show(*picture);
    int redraws = 0;
    box->OnRedraw = TRedrawEvent::FromFunction([&](TDibGraphic*) { ++redraws; }, this);
    box->SetZoomPercent(1000);
    // 600 x 400 at 1000 % is 24 million pixels. The displayed size reports all of them, while the
    // rendered graphic must stay below the limit checked next.
    ASSERT_EQ(box->DisplayedSize(), QSize(6000, 4000));
    EXPECT_LT(int64_t(box->DisplayedGraphic()->Width()) * box->DisplayedGraphic()->Height(),
              TImageScrollBox::CMaxWholeDisplayPixels);

    // The reference: the same enlargement rendered in one piece. The window must match it at every
    // probe, or seams would show while scrolling.
    TResizeTransform resize;
    resize.TargetWidth = 6000, resize.TargetHeight = 4000;
    TDibGraphic whole;
    resize.ApplyOnDest(picture.get(), &whole);

    // The assertions inside leave the lambda and not the test, so a failed probe is reported and
    // the following steps still run.
    const auto probe = [&](const char* where) {
        SCOPED_TRACE(where);
        const QRect visible(box->HorzPosition(), box->VertPosition(), box->viewport()->width(),
                            box->viewport()->height());
        // Both rectangles are in coordinates of the whole displayed picture. The window must
        // contain the visible part before its pixels are read relative to its own corner.
        const QRect window(box->DisplayOrigin(), QSize(box->DisplayedGraphic()->Width(), box->DisplayedGraphic()->Height()));
        ASSERT_TRUE(window.contains(visible));
        // What is painted too: the painted copy wraps around inside, so the probes cross its seams.
        const QImage shown = box->ImageControl()->grab(visible).toImage();
        // 81 probes form a 9 x 9 grid: i % 9 is the column and i / 9 the row. Dividing by 8 puts
        // the outer ones on the edges, so i = 80 is the bottom right pixel of the view.
        for (int i = 0; i <= 80; ++i) {
            const QPoint p(visible.left() + (visible.width() - 1) * (i % 9) / 8,
                           visible.top() + (visible.height() - 1) * (i / 9) / 8);
            ASSERT_EQ(box->DisplayedGraphic()->GetRGB(p.x() - window.left(), p.y() - window.top()),
                      whole.GetRGB(p.x(), p.y()))
                << p.x() << "," << p.y();
            // The mask removes the alpha byte of Qt's pixel, which the graphic's colour value does
            // not have.
            ASSERT_EQ(shown.pixel(p - visible.topLeft()) & 0xFFFFFF, whole.GetRGB(p.x(), p.y()).AsInteger())
                << "painted at " << p.x() << "," << p.y();
        }
    };
    probe("at the start");
    redraws = 0;
    box->SetHorzPosition(3000);
    box->SetVertPosition(2500);
    probe("scrolled forward");
    EXPECT_EQ(box->HorzPosition(), 3000);
    EXPECT_EQ(box->VertPosition(), 2500);
    // At least one, not an exact number: the two position writes may need one render or several.
    EXPECT_GE(redraws, 1);
    // 6000 - 400 and 4000 - 300: near the far corner, where the window cannot extend past the
    // picture's end.
    box->SetHorzPosition(5600);
    box->SetVertPosition(3700);
    probe("at the far corner");
    box->SetHorzPosition(100);
    box->SetVertPosition(30);
    probe("scrolled back");
    // Small steps move the window by parts: what it held is kept, the new bands are rendered.
    for (int step = 1; step <= 12; ++step) {
        // Each step goes 50 right and 40 down, but every third one goes 30 up, so bands are needed
        // at the top as well as at the bottom. Twelve steps lead from (100, 30) to (700, 230).
        box->SetHorzPosition(box->HorzPosition() + 50);
        box->SetVertPosition(box->VertPosition() + (step % 3 == 0 ? -30 : 40));
        probe("stepping");
    }
    // Shows that the window has really moved; with its origin still at 0 the steps would not have
    // tested the partial rendering.
    EXPECT_NE(box->DisplayOrigin(), QPoint(0, 0));
    box->SetHorzPosition(100);
    box->SetVertPosition(30);
    // The inner image keeps displayed-picture coordinates: its top-left is where position 0 would be.
    EXPECT_EQ(box->ImageControl()->pos(), QPoint(-100, -30));
}

// ---- Scrolling and resizing ----

TEST_F(ImageScrollBox, AThumbDragIsOneScroll)
{
    Show(*MakePicture(1600, 1200));
    int begins = 0, ends = 0;
    box->OnBeginScroll = TNotifyEvent::FromFunction([&](TPersistent*) { ++begins; }, this);
    box->OnEndScroll = TNotifyEvent::FromFunction([&](TPersistent*) { ++ends; }, this);
    QScrollBar* bar = box->horizontalScrollBar();
    // The place of the thumb depends on the widget style, so the style is asked for it with the
    // bar's current range, page and value. A fixed point could hit the groove and page instead of
    // drag.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum(), option.maximum = bar->maximum(), option.pageStep = bar->pageStep();
    option.sliderPosition = option.sliderValue = bar->value();
    const QPoint thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    SendMouse(bar, QEvent::MouseButtonPress, thumb, Qt::LeftButton, Qt::LeftButton);
    // A move event carries no button of its own; the held one is given as the state. Without it
    // the moves would not count as a drag.
    for (int dx : {5, 20, 40, 60})
        SendMouse(bar, QEvent::MouseMove, thumb + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(begins, 1);
    // The end is announced by the release and not by a pause between moves.
    EXPECT_EQ(ends, 0);
    SendMouse(bar, QEvent::MouseButtonRelease, thumb + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GT(box->HorzPosition(), 0);
    // The inner image moves opposite to the scroll position, by the same number of pixels.
    EXPECT_EQ(box->ImageControl()->x(), -box->HorzPosition());
}

TEST_F(ImageScrollBox, AResizeRendersAgainFromPositionZero)
{
    Show(*MakePicture(1600, 1200));
    box->SetZoomMode(zmFitWidth);
    box->SetZoomMode(zmPercent);
    // Back to full size, so that the picture is larger than the box and the positions below can be
    // reached.
    box->SetZoomPercent(100);
    box->SetHorzPosition(300);
    box->SetVertPosition(200);
    int redraws = 0;
    box->OnRedraw = TRedrawEvent::FromFunction([&](TDibGraphic*) { ++redraws; }, this);
    box->resize(500, 350);
    // Exactly one render, although the resize also moves both positions back to 0.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(box->HorzPosition(), 0);
    EXPECT_EQ(box->VertPosition(), 0);
    box->SetZoomMode(zmFullPage);
    // In a fitting mode the resize itself computes the zoom again, without another SetZoomMode.
    // 300 / 1600 = 0.1875 and 200 / 1200 = 0.1667, and the smaller ratio gives about 16.67 %.
    box->resize(300, 200);
    // 300 / 1600 >= 200 / 1200: the height decides.
    EXPECT_FLOAT_EQ(box->ZoomPercent(), float(200.0 / 1200) * 100);
}

}  // namespace
