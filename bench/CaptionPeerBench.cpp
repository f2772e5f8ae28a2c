// A two-line outlined caption in a rounded box and a picture watermark at opacity 80 on a generated
// 4000 x 3000 true-colour picture, timed for the data model in process and for ImageMagick as a child process
// on its uncompressed format (.mpc): -annotate with -stroke and -undercolor, then -compose screen
// -composite of the watermark, with its copy-only run subtracted. Every figure is the fastest of the
// repeats; the files lie in /dev/shm when it is there.
//
//   brs_bench_captions [--repeats N] [--width W] [--height H]
//
// The peers draw different glyphs and boxes (ImageMagick's undercolour is a plain rectangle behind the text
// and its screen composite has no opacity), so this compares speed only.
#include "PeerTools.h"

#include "model/uWallSched_Watermarks.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

// The watermark: white letters on black, 800 x 200.
QImage WatermarkImage()
{
    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(120);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Brisval"));
    return image;
}

QByteArray PngBytes(const QImage& Image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return buffer.data();
}

const char* const Line1 = "Summer in the mountains";
const char* const Line2 = "Photograph by the author, 2026";

double TimeOurs(const TDibGraphic& Picture, const QByteArray& Png, int Repeats)
{
    TOwnedPtr<TImageCaption> caption(NewObject<TImageCaption>(nullptr));
    caption->CaptionText()->SetText(QString::fromLatin1(Line1) + QStringLiteral("\r\n") + QString::fromLatin1(Line2));
    caption->CaptionsFont()->Height = -72;
    caption->CaptionsBorder = bsRounded;
    caption->CaptionsColor = clNavy;
    caption->Outlined = true;
    caption->OutlineWidth = 2;
    caption->CaptionsPosition = olLowerLeft;
    TOwnedPtr<TImageWatermark> watermark(NewObject<TImageWatermark>(nullptr));
    watermark->Resource()->SetExtension(QStringLiteral(".png"));
    watermark->Resource()->SetData(Png);
    watermark->SetOpacity(80);
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        TDibGraphic work;
        work.Assign(const_cast<TDibGraphic*>(&Picture));
        QElapsedTimer timer;
        timer.start();
        caption->AddCaption(&work);
        watermark->ApplyTo(&work);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A caption and a watermark next to ImageMagick"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);

    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_captions")));
    const QDir dir(work.path());
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm")), mpc = dir.filePath(QStringLiteral("photo.mpc"));
    const QString wmPng = dir.filePath(QStringLiteral("mark.png")), wmMpc = dir.filePath(QStringLiteral("mark.mpc"));
    const QString out = dir.filePath(QStringLiteral("out.mpc"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 7)) qFatal("cannot write the input");
    const QImage mark = WatermarkImage();
    const QByteArray png = PngBytes(mark);
    if (!mark.save(wmPng, "PNG")) qFatal("cannot write the watermark");
    const std::unique_ptr<TDibGraphic> picture = ReadPhotoPpm(ppm, size.Width, size.Height);

    PrintLoadAverage("before");
    const double ours = TimeOurs(*picture, png, size.Repeats);
    std::printf("%d x %d, fastest of %d\n", size.Width, size.Height, size.Repeats);
    std::printf("brisval     %8.1f ms\n", ours * 1000);

    const QString convert = ImageMagickTool(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::printf("ImageMagick: convert not installed\n");
        return 0;
    }
    if (TimePeer({convert, ppm, mpc}, dir, 1) < 0 || TimePeer({convert, wmPng, wmMpc}, dir, 1) < 0)
        qFatal("convert cannot make the input");
    const double copy = TimePeer({convert, mpc, out}, dir, size.Repeats);
    const QStringList command = {convert, mpc,
                                 QStringLiteral("-font"), QStringLiteral("Liberation-Sans"),
                                 QStringLiteral("-pointsize"), QStringLiteral("54"),
                                 QStringLiteral("-fill"), QStringLiteral("white"),
                                 QStringLiteral("-stroke"), QStringLiteral("black"),
                                 QStringLiteral("-strokewidth"), QStringLiteral("2"),
                                 QStringLiteral("-undercolor"), QStringLiteral("navy"),
                                 QStringLiteral("-gravity"), QStringLiteral("SouthWest"),
                                 QStringLiteral("-annotate"), QStringLiteral("+10+10"),
                                 QString::fromLatin1(Line1) + QLatin1Char('\n') + QString::fromLatin1(Line2),
                                 wmMpc,
                                 QStringLiteral("-gravity"), QStringLiteral("NorthEast"),
                                 QStringLiteral("-geometry"), QStringLiteral("+10+10"),
                                 QStringLiteral("-compose"), QStringLiteral("screen"),
                                 QStringLiteral("-composite"), out};
    const double full = TimePeer(command, dir, size.Repeats);
    if (copy < 0 || full < 0) qFatal("convert failed");
    const double magick = std::max(1e-6, full - copy);
    std::printf("imagemagick %8.1f ms (%.1f ms with its copy-only run of %.1f ms)\n", magick * 1000, full * 1000,
                copy * 1000);
    std::printf("ratio imagemagick / brisval: %.2f (not the same work: the glyphs, box and composite differ)\n", magick / ours);
    PrintLoadAverage("after");
    return 0;
}
