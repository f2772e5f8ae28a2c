// The thumbnail painter: where it places the hot spots and draws each indicator on a 160-pixel tile (icon
// rectangle 180 x 180 with the inner spacing of 10; 90 x 90 at scale factor 2), how it fits the thumbnail,
// the collection tiles, and that it decodes each thumbnail and asks the catalogue once.
#include "ShellTestSupport.h"

#include "shell/uPainter.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "transforms/VectorGraphics.h"
#include "foundation/helpers/omPublic_Color.h"
#include "setup/SharedPictures.h"

#include <QBuffer>
#include <QPainter>
#include <QStandardItemModel>
#include <optional>

namespace brs::test {
namespace {

using standin::TStandInCatalog;

const QColor Back(0xEA, 0xEA, 0xEA);  // ThumbBackColor's default
const QColor Blue(0, 0, 255);
constexpr int Collapsed = -1;

// A hot spot as left, top, right, bottom; Bottom -1: collapsed (the other edges are not compared).
struct TSpot {
    int Left, Top, Right, Bottom;
};

std::string Hex(QRgb Color) { return QString::number(Color, 16).toStdString(); }

bool Near(QRgb A, const QColor& B, int Tolerance = 24)
{
    return std::abs(qRed(A) - B.red()) <= Tolerance && std::abs(qGreen(A) - B.green()) <= Tolerance &&
           std::abs(qBlue(A) - B.blue()) <= Tolerance;
}

class PainterTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadSharedPictures();
        Options.reset(NewObject<TOptions>(nullptr));
        Options->ThumbSize = 160;
        Options->InnerThumbSpacing = 10;
        Options->ThumbShowDateInd = false;
        Catalog.reset(NewObject<TStandInCatalog>(nullptr));
        Model.setRowCount(1);
        Model.setColumnCount(1);
        View.setModel(&Model);
        View.resize(800, 600);
        View.show();
        Image = NewImage(QStringLiteral("tile.jpg"));
        Image->ThumbStream = SolidJpeg(40, 30, Blue);
        Image->SetRating(0);
        Object = Image;
        MakePainter(true, 1);
    }
    void TearDown() override
    {
        Painter.reset();
        ShellTest::TearDown();
    }

    void MakePainter(bool WithCatalog, int ScaleFactor)
    {
        for (size_t i = 0; i < Spots.size(); ++i) Spots[i] = TLVHotSpot{QString::number(i), 0, 0, 0, -1};
        Spots[0] = TLVHotSpot{QStringLiteral("hMnu"), 5, 5, 21, 21};
        Painter = std::make_unique<TThumbPainter>(WithCatalog ? Catalog.get() : nullptr, Options.get(), nullptr,
                                                  ScaleFactor, hMnu(), hPen(), hCat(), hSpr(), hPrev(), hVers(),
                                                  hRating());
        Painter->ObjectAt = [this](int) { return Object; };
    }
public:
    TLVHotSpot* hMnu() { return &Spots[0]; }
    TLVHotSpot* hPen() { return &Spots[1]; }
    TLVHotSpot* hCat() { return &Spots[2]; }
    TLVHotSpot* hSpr() { return &Spots[3]; }
    TLVHotSpot* hPrev() { return &Spots[4]; }
    TLVHotSpot* hVers() { return &Spots[5]; }
    TLVHotSpot* hRating() { return &Spots[6]; }

protected:

    // Paints the one item into a white canvas; the tile's rectangle is (10, 10, 220 x 250), its icon rectangle
    // answered in R.
    QImage Paint(bool Focused = false)
    {
        const int icon = (Options->ThumbSize + 2 * Options->InnerThumbSpacing) / Painter->ScaleFactor;
        QImage canvas(240, 280, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(&View);
        option.widget = &View;
        option.rect = QRect(10, 10, 220, 250);
        option.decorationSize = QSize(icon, icon);
        option.state = QStyle::State_Enabled;
        if (Focused) option.state |= QStyle::State_HasFocus;
        QPainter painter(&canvas);
        Painter->NewPaint();
        Painter->paint(&painter, option, Model.index(0, 0));
        if (Painter->PendingFolders() > 0) {
            // The folder's sound comments are listed off the GUI thread: once known, the tile is painted again.
            EXPECT_TRUE(RunUntil([&] { return Painter->PendingFolders() == 0; }));
            canvas.fill(Qt::white);
            Painter->NewPaint();
            Painter->paint(&painter, option, Model.index(0, 0));
        }
        painter.end();
        R = TThumbPainter::IconRectOf(option.rect, vsIcon, option.decorationSize);
        return canvas;
    }

    // Whether the picture's opaque pixels are on the canvas with their top-left corner at the point.
    static bool Shows(const QImage& Canvas, const QImage& Picture, int X, int Y, QString* Where = nullptr)
    {
        const QImage picture = Picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb want = picture.pixel(x, y);
                if (qAlpha(want) != 255) continue;
                if (Canvas.pixel(X + x, Y + y) != want) {
                    if (Where) *Where = QStringLiteral("%1,%2").arg(X + x).arg(Y + y);
                    return false;
                }
            }
        return true;
    }
    // Whether the picture, shrunk to half size, is on the canvas with its top-left corner at the point: each
    // canvas pixel near the mean of its 2 x 2 block of picture pixels where all four are opaque.
    static bool ShowsHalved(const QImage& Canvas, const QImage& Picture, QPoint At, QString* Where = nullptr)
    {
        const QImage picture = Picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y + 1 < picture.height(); y += 2)
            for (int x = 0; x + 1 < picture.width(); x += 2) {
                int r = 0, g = 0, b = 0;
                bool opaque = true;
                for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                    const QRgb p = picture.pixel(x + d.x(), y + d.y());
                    opaque = opaque && qAlpha(p) == 255;
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
                if (!opaque) continue;
                const QPoint at = At + QPoint(x / 2, y / 2);
                if (!Near(Canvas.pixel(at), QColor(r / 4, g / 4, b / 4), 48)) {
                    if (Where)
                        *Where = QStringLiteral("%1,%2: %3 for %4").arg(at.x()).arg(at.y()).arg(Hex(Canvas.pixel(at)).c_str())
                                     .arg(QColor(r / 4, g / 4, b / 4).name());
                    return false;
                }
            }
        return true;
    }
    // Whether no pixel of the rectangle differs from the colour.
    static bool Plain(const QImage& Canvas, const QRect& Area, const QColor& Color)
    {
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (!Near(Canvas.pixel(x, y), Color, 2)) return false;
        return true;
    }

    TOwnedPtr<TOptions> Options;
    TOwnedPtr<TStandInCatalog> Catalog;
    QStandardItemModel Model;
    TCollectionListView View;
    std::array<TLVHotSpot, 7> Spots;
    std::unique_ptr<TThumbPainter> Painter;
    TImageItem* Image = nullptr;
    TPersistent* Object = nullptr;
    QRect R;
};

// ---- Hot spots and indicators ------------------------------------------------------------------------------------

struct TIndicatorCase {
    const char* Name;
    bool Catalog, CatalogInd, PreviewInd, VersionInd, Sound;
    int ScaleFactor;
    bool Focused;
    TSpot Pen, Cat, Prev, Vers, Spr, Rating;
};

// Worked out from the placing rules with 16 x 16 indicators and an 80 x 16 star row: hPen at left 7 and
// R.height - 21; hCat 3 right of hPen; hPrev 5 right of CATALOG (or of hPen without the catalogue
// indicator); hVers 5 right of the last indicator before it and 7 above the bottom; hSpr at left 15,
// vertically centred; hRating 5 from the top right.
const TIndicatorCase IndicatorCases[] = {
    {"everything", true, true, true, true, true, 1, false,
     {7, 159, 23, 175}, {26, 159, 42, 175}, {47, 159, 63, 175}, {68, 157, 84, 173}, {15, 82, 31, 98}, {95, 5, 175, 21}},
    {"everything focused", true, true, true, true, true, 1, true,
     {7, 159, 23, 175}, {26, 159, 42, 175}, {47, 159, 63, 175}, {68, 157, 84, 173}, {15, 82, 31, 98}, {95, 5, 175, 21}},
    {"no catalogue", false, true, true, true, true, 1, false,
     {7, 159, 23, 175}, {-16, 0, -1, Collapsed}, {28, 159, 44, 175}, {0, 0, 0, Collapsed}, {15, 82, 31, 98},
     {0, 0, 0, Collapsed}},
    {"catalogue indicator off", true, false, true, true, false, 1, false,
     {-16, 0, 0, Collapsed}, {0, 0, 0, Collapsed}, {5, 159, 21, 175}, {26, 157, 42, 173}, {0, 0, 0, Collapsed},
     {95, 5, 175, 21}},
    {"preview off", true, true, false, true, false, 1, true,
     {7, 159, 23, 175}, {26, 159, 42, 175}, {0, 0, 0, Collapsed}, {47, 157, 63, 173}, {0, 0, 0, Collapsed},
     {95, 5, 175, 21}},
    {"versions off", true, true, true, false, false, 1, false,
     {7, 159, 23, 175}, {26, 159, 42, 175}, {47, 159, 63, 175}, {0, 0, 0, Collapsed}, {0, 0, 0, Collapsed},
     {95, 5, 175, 21}},
    {"scale factor 2", true, true, true, true, true, 2, false,
     {7, 69, 23, 85}, {26, 69, 42, 85}, {47, 69, 63, 85}, {68, 67, 84, 83}, {15, 37, 31, 53}, {5, 5, 85, 21}},
    {"scale factor 2 focused, no catalogue", false, true, true, true, false, 2, true,
     {7, 69, 23, 85}, {-16, 0, -1, Collapsed}, {28, 69, 44, 85}, {0, 0, 0, Collapsed}, {0, 0, 0, Collapsed},
     {0, 0, 0, Collapsed}},
};

TEST_F(PainterTest, PlacesEachHotSpotAndDrawsItsIndicatorThere)
{
    const struct {
        TLVHotSpot* (PainterTest::*Spot)();
        TSpot TIndicatorCase::*Expected;
        const QImage* Picture;
        const char* Name;
    } spots[] = {{&PainterTest::hPen, &TIndicatorCase::Pen, &PenBitmap, "PEN"},
                 {&PainterTest::hCat, &TIndicatorCase::Cat, &CatalogBitmap, "CATALOG"},
                 {&PainterTest::hPrev, &TIndicatorCase::Prev, &PreviewBitmap, "PREVIEW"},
                 {&PainterTest::hVers, &TIndicatorCase::Vers, &VersionBitmap, "VERSION"},
                 {&PainterTest::hSpr, &TIndicatorCase::Spr, &SpeakerBitmap, "SPEAKER"},
                 {&PainterTest::hRating, &TIndicatorCase::Rating, &RatingStar3, "RATINGSTAR_3"}};
    for (const TIndicatorCase& c : IndicatorCases) {
        SCOPED_TRACE(c.Name);
        Options->CatalogShowBestStar = true;
        // At scale factor 2 the online indicator's corner overlaps the version indicator; it has a test of its own.
        Options->ThumbShowOnlineInd = false;
        Options->ThumbShowCatalogInd = c.CatalogInd;
        Options->ThumbShowPreviewInd = c.PreviewInd;
        Options->ThumbShowVersionInd = c.VersionInd;
        const QString wave = Image->FileName.left(Image->FileName.size() - 4) + QStringLiteral(".wav");
        QFile::remove(wave);
        if (c.Sound) WriteBytes(wave, QByteArray("RIFF"));
        Image->SetRating(3);
        MakePainter(c.Catalog, c.ScaleFactor);
        const QImage canvas = Paint(c.Focused);

        // The menu indicator stays where the viewer put it.
        EXPECT_EQ(hMnu()->Left, 5);
        EXPECT_EQ(hMnu()->Bottom, 21);
        for (const auto& s : spots) {
            SCOPED_TRACE(s.Name);
            const TLVHotSpot* spot = (this->*s.Spot)();
            const TSpot& want = c.*s.Expected;
            if (want.Bottom == Collapsed) {
                EXPECT_EQ(spot->Bottom, -1);
                if (want.Left != 0) {
                    EXPECT_EQ(spot->Left, want.Left);
                }
                continue;
            }
            EXPECT_EQ((std::array{spot->Left, spot->Top, spot->Right, spot->Bottom}),
                      (std::array{want.Left, want.Top, want.Right, want.Bottom}));
            // The star row is drawn from the right edge; the others at their hot spot.
            const QPoint at = R.topLeft() + QPoint(want.Left, want.Top);
            if (c.ScaleFactor == 1) {
                QString where;
                EXPECT_TRUE(Shows(canvas, *s.Picture, at.x(), at.y(), &where)) << where.toStdString();
            } else {
                // Shrunk to half around its centre: the outer ring of its rectangle keeps the tile's colour.
                const QRect box(at, s.Picture->size());
                const QRect inner = TTileRect::Of(box).ToQRect().adjusted(box.width() / 4, box.height() / 4,
                                                                         -box.width() / 4, -box.height() / 4);
                EXPECT_TRUE(Plain(canvas, QRect(box.left(), box.top(), box.width(), box.height() / 4 - 1), Back));
                EXPECT_FALSE(Plain(canvas, inner, Back));
                QString where;
                EXPECT_TRUE(ShowsHalved(canvas, *s.Picture, inner.topLeft(), &where)) << where.toStdString();
            }
        }
    }
}

// Each tile shape, focused (ThumbShapeSelected, a 2-pixel border colour one pixel in) and not (ThumbShape, a
// 1-pixel grey outline): probe pixels at the corner, the top edge, inside the left edge and where an ellipse
// leaves the corner area; the hot spots do not move with the shape.
TEST_F(PainterTest, EachTileShapeFocusedAndNot)
{
    const QColor view = View.palette().color(QPalette::Base);
    std::optional<std::array<int, 4>> prev;  // the preview's hot spot on the first tile
    for (const TBorderStyle shape : {bsRounded, bsRectangle, bsEllipse, bsNone})
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(QStringLiteral("shape %1, focused %2").arg(int(shape)).arg(focused).toStdString());
            Options->ThumbShape = focused ? bsRounded : shape;
            Options->ThumbShapeSelected = focused ? shape : bsRectangle;
            MakePainter(true, 1);
            const QImage canvas = Paint(focused);
            const QColor pen = shape == bsNone ? Back : focused ? PainterColors().Border : QtColor(ColorFromSysColor(clGrayText));
            const bool rounded = shape == bsRounded || shape == bsEllipse;
            // The corner: outside a rounded or elliptic tile; inside a rectangle, under its 2-pixel border.
            const QColor corner = rounded ? view : focused && shape == bsRectangle ? pen : Back;
            EXPECT_TRUE(Near(canvas.pixel(R.left() + 1, R.top() + 1), corner)) << Hex(canvas.pixel(R.left() + 1, R.top() + 1));
            // The top edge's middle: the focused border covers its second row; inside the thin outline.
            const QColor top = focused ? pen : Back;
            EXPECT_TRUE(Near(canvas.pixel(R.center().x(), R.top() + 1), top)) << Hex(canvas.pixel(R.center().x(), R.top() + 1));
            EXPECT_TRUE(Near(canvas.pixel(R.left() + 4, R.center().y()), Back));
            // An eighth in from the corner: outside only the ellipse.
            const QPoint eighth = R.topLeft() + QPoint(R.width() / 8, R.height() / 8);
            EXPECT_TRUE(Near(canvas.pixel(eighth), shape == bsEllipse ? view : Back)) << Hex(canvas.pixel(eighth));
            const std::array spot{hPrev()->Left, hPrev()->Top, hPrev()->Right, hPrev()->Bottom};
            if (!prev) prev = spot;
            EXPECT_EQ(spot, *prev);
        }
}

TEST_F(PainterTest, MenuAndOnlineIndicatorsAndTheCatalogueOnesOnlyWithACatalogue)
{
    Options->CatalogShowBestStar = true;
    Options->ThumbShowCatalogInd = false;
    Image->SetRating(3);
    Image->SetIsPropped(true);
    Image->SetIsMainVersion(true);
    MakePainter(true, 1);
    QImage canvas = Paint();
    EXPECT_TRUE(Shows(canvas, MenuBumpBitmap, R.left() + 5, R.top() + 5));
    EXPECT_TRUE(Shows(canvas, OnlineBitmap, R.left() + 159, R.top() + 159));
    EXPECT_TRUE(Shows(canvas, CheckBitmap, R.left() + 28, R.top() + 159));
    // The yellow bar under the thumbnail (40 x 30, centred: 70, 75 to 110, 105).
    EXPECT_TRUE(Plain(canvas, QRect(R.left() + 70, R.top() + 105, 40, 5), QColor(255, 255, 0)));
    EXPECT_TRUE(Plain(canvas, QRect(R.left() + 70, R.top() + 111, 40, 3), Back));

    Image->SetIsMainVersion(false);
    Image->SetIsVersion(true);
    canvas = Paint();
    EXPECT_TRUE(Plain(canvas, QRect(R.left() + 70, R.top() + 105, 40, 5), QColor(0, 255, 0)));

    // Without a catalogue: no star, check, version bar or catalogue and version hot spots.
    MakePainter(false, 1);
    canvas = Paint();
    EXPECT_TRUE(Plain(canvas, QRect(R.left() + 95, R.top() + 5, 80, 16), Back));
    EXPECT_TRUE(Plain(canvas, QRect(R.left() + 70, R.top() + 105, 40, 5), Back));
    EXPECT_FALSE(Shows(canvas, CheckBitmap, R.left() + 28, R.top() + 159));
    EXPECT_EQ(hCat()->Bottom, -1);
    EXPECT_EQ(hVers()->Bottom, -1);
    EXPECT_EQ(hRating()->Bottom, -1);

    // The photo date, in grey at the top centre, only when the image has one.
    const QRect dateArea(R.left() + 30, R.top() + 2, 120, 10);
    Options->ThumbShowMenuInd = false;
    Options->ThumbShowDateInd = true;
    canvas = Paint();
    EXPECT_TRUE(Plain(canvas, dateArea, Back));
    Image->SetPhotoDate(45000.5);
    canvas = Paint();
    EXPECT_FALSE(Plain(canvas, dateArea, Back));
    Options->ThumbShowDateInd = false;

    // A medium that is not there: OFFLINE.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    Painter->ClearCache();
    canvas = Paint();
    EXPECT_TRUE(Shows(canvas, OfflineBitmap, R.left() + 159, R.top() + 159));
}

TEST_F(PainterTest, StarRowShowsTheRatingAndRatingZeroForNoneOrUnknown)
{
    Options->CatalogShowBestStar = true;
    const struct {
        int Rating;
        const QImage* Star;
    } cases[] = {{3, &RatingStar3}, {5, &RatingStar5}, {1, &RatingStar1}, {0, &RatingStar0}, {-1, &RatingStar0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rating);
        Image->SetRating(c.Rating);
        MakePainter(true, 1);
        const QImage canvas = Paint();
        EXPECT_TRUE(Shows(canvas, *c.Star, R.right() + 1 - 80 - 5, R.top() + 5));
    }
}

TEST_F(PainterTest, SmallThumbnailIsDrawnUnscaledAndCentredALargeOneScaledToThumbSize)
{
    Options->ThumbShowMenuInd = false;
    Options->ThumbShowOnlineInd = false;
    const struct {
        const char* Name;
        QSize Thumb;
        QRect Expected;  // relative to the icon rectangle
    } cases[] = {
        {"small", {60, 40}, {60, 70, 60, 40}},         // 90 - 30, 90 - 20
        {"exactly fits", {170, 100}, {5, 40, 170, 100}},  // 180 - 10 = 170 still fits
        {"large", {400, 300}, {10, 30, 160, 120}},     // larger side 160: 400 / 2.5, 300 / 2.5, centred
        {"large portrait", {200, 400}, {50, 10, 80, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Image->ThumbStream = SolidJpeg(c.Thumb.width(), c.Thumb.height(), Blue);
        const QImage canvas = Paint();
        const QRect t = c.Expected.translated(R.topLeft());
        EXPECT_TRUE(Near(canvas.pixel(t.left() + 1, t.top() + 1), Blue)) << c.Name;
        EXPECT_TRUE(Near(canvas.pixel(t.right() - 1, t.bottom() - 1), Blue));
        EXPECT_TRUE(Near(canvas.pixel(t.left() - 2, t.center().y()), Back));
        EXPECT_TRUE(Near(canvas.pixel(t.right() + 2, t.center().y()), Back));
        EXPECT_TRUE(Near(canvas.pixel(t.center().x(), t.top() - 2), Back));
        EXPECT_TRUE(Near(canvas.pixel(t.center().x(), t.bottom() + 2), Back));
    }
}

TEST_F(PainterTest, ImageStillQueuedShowsShapeAndCaptionOnly)
{
    TReaderList pool(tpNormal, 1, false, {}, 160, false, false);
    TImageItem* first = NewImage(QStringLiteral("first.jpg"));
    pool.QueueItem(first, 0, false);
    pool.QueueItem(Image, 0, false);
    Painter->ReaderPool = &pool;
    const QImage canvas = Paint();
    EXPECT_TRUE(Near(canvas.pixel(R.center().x(), R.center().y()), Back));
    EXPECT_FALSE(Shows(canvas, MenuBumpBitmap, R.left() + 5, R.top() + 5));
    EXPECT_EQ(Painter->DecodeCount(), 0);
    EXPECT_EQ(hPen()->Bottom, -1);
    // The caption under the icon.
    EXPECT_FALSE(Plain(canvas, QRect(10, R.bottom() + 3, 220, 20), QColor(Qt::white)));
    // Its request went to the front.
    EXPECT_EQ(pool.Reader(0)->QueuedGUIDs().value(1), Image->GUID());
    pool.ClearQueues();
}

TEST_F(PainterTest, ReportViewFillsOnlyTheIconArea)
{
    TPaintItem p;
    p.Data = Image;
    p.ViewStyle = vsReport;
    p.IconRect = {20, 20, 52, 52};
    p.LabelRect = {56, 20, 200, 52};
    Image->ThumbStream.clear();
    QImage canvas(240, 80, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    EXPECT_TRUE(Painter->PaintItem(&painter, &p));
    painter.end();
    EXPECT_TRUE(Plain(canvas, QRect(20, 20, 32, 32), Back));
    EXPECT_TRUE(Plain(canvas, QRect(53, 0, 187, 80), QColor(Qt::white)));
}

TEST_F(PainterTest, CollectionTilesShowTheirFolderLockAndHotImage)
{
    TOwnedPtr<TImageCollection> parent(NewObject<TImageCollection>(nullptr));
    TImageCollection* sub = parent->SubFolders()->Add();
    sub->CollectionName = QStringLiteral("album");
    Object = sub;
    Options->ThumbShowOnlineInd = false;
    const struct {
        const char* Name;
        bool Up, Locked, HotImage;
        const QImage* Folder;
    } cases[] = {{"folder", false, false, false, &FolderBitmap},
                 {"up entry", true, false, false, &FolderUpBitmap},
                 {"locked", false, true, false, &FolderBitmap},
                 {"hot image", false, false, true, &FolderBitmap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sub->UpToParentEntry = c.Up;
        sub->SetLocked(c.Locked);
        if (c.HotImage && sub->Items()->Count() == 0) {
            TImageItem* hot = sub->Items()->Add();
            hot->SetGUID(NewGUID());
            hot->ThumbStream = SolidJpeg(40, 30, Blue);
        }
        MakePainter(true, 1);
        const QImage canvas = Paint();
        const QPoint folder = R.topLeft() + QPoint(180 - 16 - 10, 180 - 16 - 10);
        EXPECT_TRUE(Shows(canvas, c.Locked ? LockBitmap : *c.Folder, folder.x(), folder.y()));
        EXPECT_EQ(Near(canvas.pixel(R.center().x(), R.center().y()), Blue), c.HotImage);
        // The hot image draws no hot-spot indicator and leaves the shared hot spots alone.
        EXPECT_FALSE(Shows(canvas, MenuBumpBitmap, R.left() + 5, R.top() + 5));
        EXPECT_EQ(hPen()->Bottom, -1);
        EXPECT_EQ(hPen()->Left, 0);
    }
}

// ---- Work done once ------------------------------------------------------------------------------------------------

TEST_F(PainterTest, DecodesEachThumbnailOnceAndLooksEachImageUpOnce)
{
    Options->CatalogShowBestStar = true;
    Image->SetRating(-1);  // not in the stand-in catalogue: the look-up finds nothing
    for (int i = 0; i < 10; ++i) Paint();
    EXPECT_EQ(Painter->DecodeCount(), 1);
    EXPECT_EQ(Painter->LookupCount(), 1);
    EXPECT_EQ(Catalog->Calls.count(QStringLiteral("FindItemByGUID")), 1);

    // A delivery replaces the entry; new bytes are decoded once more.
    Image->ThumbStream = SolidJpeg(50, 30, Blue);
    for (int i = 0; i < 10; ++i) Paint();
    EXPECT_EQ(Painter->DecodeCount(), 2);
    Painter->ThumbnailChanged(Image);
    Paint();
    EXPECT_EQ(Painter->DecodeCount(), 3);

    // Ratings reset: one more look-up.
    Painter->ResetLookups();
    for (int i = 0; i < 10; ++i) Paint();
    EXPECT_EQ(Painter->LookupCount(), 2);

    // Found: the rating is known from then on, with no further question.
    TCatalogItem* row = Catalog->AddItem(TMediumKey::Of(Image));
    row->Rating = 4;
    Painter->ResetLookups();
    for (int i = 0; i < 10; ++i) Paint();
    EXPECT_EQ(Painter->LookupCount(), 3);
    EXPECT_EQ(Image->Rating(), 4);
}

TEST_F(PainterTest, ScaledRectanglesKeepTheirCentre)
{
    const struct {
        TTileRect In;
        double F;
        TTileRect Out;
    } cases[] = {
        {{0, 0, 16, 16}, 1, {0, 0, 16, 16}},
        {{0, 0, 16, 16}, 2, {4, 4, 12, 12}},
        {{10, 20, 410, 320}, 2.5, {130, 110, 290, 230}},
        {{0, 0, 15, 9}, 2, {3, 2, 12, 7}},  // Round(7.5) = 8, Round(4.5) = 4; moved by 7 - 4 and 4 - 2
    };
    for (const auto& c : cases) EXPECT_EQ(ScaleTileRect(c.In, c.F), c.Out);
}

}  // namespace
}  // namespace brs::test
