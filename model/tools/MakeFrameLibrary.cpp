// Makes the frame library the program ships ("Frames/frames.inst") with the data model's own frame designs,
// and the textures and masks the frame layer editor offers ("Textures", "Masks"), below the folder given.
// Usage: brs_make_frame_library <data folder>
#include "model/uWallSched_Frames.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace brs {
namespace {

// The program's colours are Windows COLORREFs: red in the low byte.
TColor Rgb(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

// Encodes in memory, so a picture can travel inside a design's stream. The buffer writes straight
// into the array, which holds the whole PNG once save returns.
QByteArray PngBytes(const QImage& Image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    Image.save(&out, "PNG");
    return bytes;
}

// A tileable texture: a seeded noise over a base colour with a fine grain of stripes.
QImage Texture(QRgb Base, int Stripe, uint32_t Seed)
{
    QImage image(64, 64, QImage::Format_RGB32);
    uint32_t s = Seed;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // A linear congruential step: unsigned overflow wraps by definition, so a seed gives
            // the same picture on each run. The noise is taken from the upper half of s because
            // the low bits of such a generator repeat after short periods.
            s = s * 1103515245u + 12345u;
            // The noise runs from -15 to 15, and a pixel on a stripe is 18 darker. The wood's red
            // of 133 thus gives 118 to 148 off the stripes and 100 to 130 on them. A Stripe of 0
            // is tested first, which keeps the modulo from dividing by zero.
            const int noise = int((s >> 16) % 31) - 15 + (Stripe && (x + y) % Stripe == 0 ? -18 : 0);
            // One noise value goes to all three channels, so pixels vary mainly in brightness. The
            // clamp is needed because qRgb keeps only the low eight bits of a channel: 260 would
            // come out as 4.
            image.setPixel(x, y, qRgb(std::clamp(qRed(Base) + noise, 0, 255), std::clamp(qGreen(Base) + noise, 0, 255),
                                      std::clamp(qBlue(Base) + noise, 0, 255)));
        }
    return image;
}

// A mask: white where the frame is, black where the picture shows, the opening drawn by Opening.
QImage Mask(const std::function<void(QPainter&)>& Opening)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    Opening(painter);
    return image;
}

// One framer of a design. The lists in main fill it by position, so moving a field changes what
// they mean; fields left off a list keep the defaults given here.
struct TLayer {
    TFrameStyle Style = fsRectangle;
    TFillStyle Fill = ffsSolid;
    TColor Color = TColor(0x808080);
    double Size = 5;
    TColor Gradient = TColor(0xFFFFFF);
    TGradientDirection Direction = gdAuto;
    bool Shadow = false;
    QByteArray Texture;
    QByteArray Mask;
};

// Each layer becomes one framer, added in the order of the list and carrying the design's own
// name. Sizes are percentages for every layer.
void AddDesign(TFrameDesignModel& Library, const char* Category, const char* Name, std::initializer_list<TLayer> Layers)
{
    TFrameDesign* design = Library.FrameDesigns()->Add();
    design->FrameName = QString::fromLatin1(Name);
    design->Category = QString::fromLatin1(Category);
    for (const TLayer& l : Layers) {
        TFramer* framer = design->AddFramer();
        framer->SetName(QString::fromLatin1(Name));
        framer->FrameStyle = l.Style;
        framer->FrameFillStyle = l.Fill;
        framer->FrameColor = l.Color;
        framer->FrameSize = l.Size;
        framer->FrameUnit = fuPercent;
        framer->GradientColor = l.Gradient;
        framer->GradientDirection = l.Direction;
        framer->DropShadow = l.Shadow;
        // Stream and extension are set as a pair; an empty texture leaves both as the new framer
        // has them. The mask below follows the same rule.
        if (!l.Texture.isEmpty()) {
            framer->FrameTextureStream = l.Texture;
            framer->FrameTextureExt = QStringLiteral(".png");
        }
        if (!l.Mask.isEmpty()) {
            framer->CustomMaskStream = l.Mask;
            framer->CustomMaskExt = QStringLiteral(".png");
        }
    }
}

bool Write(const QString& File, const QImage& Image)
{
    if (Image.save(File, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
    return false;
}

}  // namespace
}  // namespace brs

// Exit code 2 stands for a wrong number of arguments, 1 for a folder or file that could not be
// made.
int main(int argc, char** argv)
{
    using namespace brs;
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    for (const char* folder : {"Frames", "Textures", "Masks"})
        if (!data.mkpath(QLatin1String(folder))) return 1;

    const QImage wood = Texture(qRgb(133, 94, 66), 7, 11), linen = Texture(qRgb(226, 218, 200), 3, 29),
                 slate = Texture(qRgb(84, 92, 102), 0, 47);
    const QImage oval = Mask([](QPainter& P) { P.drawEllipse(QRectF(40, 30, 320, 240)); });
    const QImage soft = Mask([](QPainter& P) {
        // Full black reaches 0.7 * 190 = 133 pixels from the centre and white starts at 190. The
        // middle of the top edge is 150 away, so it is (150 / 190 - 0.7) / 0.3, about 30 percent,
        // on the way to white. The corners, 250 away, take the last colour.
        QRadialGradient fade(QPointF(200, 150), 190);
        fade.setColorAt(0.0, Qt::black);
        fade.setColorAt(0.7, Qt::black);
        fade.setColorAt(1.0, Qt::white);
        P.setBrush(fade);
        P.drawRect(0, 0, 400, 300);
    });
    // The chain stops at the first picture that fails, and the library is not begun unless all
    // five are written.
    bool written = Write(data.filePath(QStringLiteral("Textures/Wood.png")), wood) &&
                   Write(data.filePath(QStringLiteral("Textures/Linen.png")), linen) &&
                   Write(data.filePath(QStringLiteral("Textures/Slate.png")), slate) &&
                   Write(data.filePath(QStringLiteral("Masks/Oval.png")), oval) &&
                   Write(data.filePath(QStringLiteral("Masks/Soft Edge.png")), soft);
    if (!written) return 1;

    TOwnedPtr<TFrameDesignModel> library(NewObject<TFrameDesignModel>());
    for (const char* category : StandardFrameCategories) library->Categories()->Add(QString::fromLatin1(category));
    const TColor white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    AddDesign(*library, "Classic", "Gallery White", {{fsRectangle, ffsSolid, white, 8}, {fsRectangle, ffsSolid, Rgb(40, 40, 40), 1}});
    AddDesign(*library, "Classic", "Walnut", {{fsRectangle, ffsTexture, black, 7, white, gdAuto, false, PngBytes(wood)},
                                              {fsRectangle, ffsSolid, Rgb(235, 228, 210), 3}});
    AddDesign(*library, "Modern", "Thin Black", {{fsRectangle, ffsSolid, black, 2}});
    AddDesign(*library, "Modern", "Rounded Slate", {{fsRoundedRectangle, ffsTexture, black, 5, white, gdAuto, true, PngBytes(slate)}});
    AddDesign(*library, "Various", "Oval Cameo", {{fsEllipse, ffsSolid, Rgb(246, 240, 228), 10}});
    AddDesign(*library, "Various", "Linen Mat", {{fsRectangle, ffsTexture, black, 9, white, gdAuto, false, PngBytes(linen)},
                                                {fsRectangle, ffsSolid, Rgb(120, 100, 80), 1}});
    AddDesign(*library, "Effect Frames", "Sunset Gradient", {{fsRectangle, ffsGradient, Rgb(250, 160, 60), 7, Rgb(120, 40, 110), gdVertical}});
    AddDesign(*library, "Effect Frames", "Circle Glow", {{fsCircle, ffsGradient, white, 8, Rgb(80, 140, 220), gdCircular}});
    // The empty braces only fill the Texture position, so that the PNG bytes land in Mask.
    AddDesign(*library, "Sloppy Art Frames", "Soft Edge", {{fsCustomMask, ffsSolid, white, 6, white, gdAuto, false, {}, PngBytes(soft)}});
    AddDesign(*library, "Sloppy Art Frames", "Oval Vignette", {{fsCustomMask, ffsSolid, Rgb(30, 30, 30), 6, white, gdAuto, false, {}, PngBytes(oval)}});
    // ImageMatchingColor is a marker, not a colour to paint with: the caption code, for one, swaps
    // it for a colour derived from the image's average.
    AddDesign(*library, "Smart Coloring Frames", "Matching Mat", {{fsRectangle, ffsSolid, ImageMatchingColor, 8}, {fsRectangle, ffsSolid, white, 1}});
    AddDesign(*library, "Smart Coloring Frames", "Matching Shadow", {{fsRoundedRectangle, ffsSolid, ImageMatchingColor, 6, white, gdAuto, true}});
    // Save reports failure by an exception where Write returns false; both end in exit code 1.
    try {
        library->Save(data.filePath(QStringLiteral("Frames/frames.inst")), true);
    } catch (const Exception& e) {
        std::fprintf(stderr, "cannot write the frame library: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
