// TPdfGraphic reading: the page count, and a page's image decoded by the JPEG class (DCT) or, wrapped as a
// one-strip TIFF, by the TIFF class, with the resolution taken from the page box. Writing is in
// EnPdfGr_write.cpp, the parser in EnPdfGr_read.cpp.
#include "EnPdfGr.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include <QBuffer>
#include <memory>

namespace brs {

BRS_PUBLISHED(TPdfGraphic)

namespace {

// Pixels over a box side in points as dots per inch; 0 when the box gives none.
int BoxDpi(int Pixels, int Points)
{
    if (Points <= 0)
        return 0;
    return int(std::clamp<int64_t>(RoundHalfEven(double(Pixels) / (double(Points) / 72.0)), 1, 65535));
}

}  // namespace

int TPdfGraphic::GetImageCount(QIODevice& Stream)
{
    TPDFParser parser(Stream);
    parser.ReadAll();
    return int(parser.Pages().size());
}

void TPdfGraphic::SingleLoadFromStream(QIODevice& Stream, int ImageToLoad)
{
    TPDFParser parser(Stream);
    parser.ReadAll();
    if (ImageToLoad < 1 || size_t(ImageToLoad) > parser.Pages().size())
        throw EPdfError(QStringLiteral("Page %1 does not exist").arg(ImageToLoad));
    const TPDFImage image = parser.ReadPageImage(ImageToLoad);
    const TPDFPage page = parser.Pages()[size_t(ImageToLoad - 1)];

    QByteArray bytes = image.Dct ? image.Data
                                 : TTiffEncoder{image.Width, image.Height, image.BitsPerPixel, image.Compression}
                                       .Encode(image.Data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<TDibGraphic> reader;
    if (image.Dct)
        reader = std::make_unique<TJpegGraphic>();
    else
        reader = std::make_unique<TTiffGraphic>();
    if (OnProgress)
        reader->OnProgress = TVavuvuroProgressEvent::FromFunction(
            [this](TPersistent*, uint8_t Percent) { OnProgress(this, Percent); }, this);
    reader->SingleLoadFromStream(buffer, 1);
    // A JPEG cut short decodes to a partly grey picture; inside a document that is a damaged page, and
    // the page's previous contents stay.
    if (image.Dct && static_cast<TJpegGraphic&>(*reader).DataIncomplete())
        throw EPdfError(QStringLiteral("Invalid PDF stream: image data of page %1 is incomplete !").arg(ImageToLoad));

    // A page without a box keeps the resolution the image carries.
    if (const int x = BoxDpi(image.Width, page.X2))
        reader->SetXDotsPerInch(uint16_t(x));
    if (const int y = BoxDpi(image.Height, page.Y2))
        reader->SetYDotsPerInch(uint16_t(y));
    TakeImage(*reader);
}

}  // namespace brs
