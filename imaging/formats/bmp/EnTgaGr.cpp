// TTgaGraphic: TGA files through the GBM bridge.
#include "EnTgaGr.h"

namespace brs {

// Loads and saves TGA files through the GBM bridge, where the dummy name File.tga selects the
// handler. LoadFromStream goes straight to SingleLoadFromStream, which decodes into a scratch
// image and hands it over only on success.
BRS_PUBLISHED(TTgaGraphic)

void TTgaGraphic::LoadFromStream(QIODevice& Stream)
{
    const TImageLoadBudget budget;
    SingleLoadFromStream(Stream, 1);
}

void TTgaGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TGbmSource source(Stream);
    TProgressReporter progress(this, OnProgress);
    LoadKeepingOnFailure(*this, [&](TDibGraphic& image) {
        source.Device().seek(0);
        GbmLoad(source.Device(), image, QStringLiteral("File.tga"), progress);
    });
}

void TTgaGraphic::SaveToStream(QIODevice& Stream)
{
    const TImageFormat f = ImageFormat();
    // An empty graphic passes this test, so that GbmSave reports it as "Graphic is empty".
    if (!IsEmpty() && f != ifGray256 && f != ifColor256 && f != ifTrueColor)
        throw ETgaError(QStringLiteral("TARGA image must be true color or 8 bit with palette"));
    TProgressReporter progress(this, OnProgress);
    GbmSave(Stream, *this, QStringLiteral("File.tga"), progress);
}

bool TTgaGraphic::IsValidStream(QIODevice& Stream)
{
    const QByteArray h = Stream.peek(18);
    // The check below gets a bare pointer without a length, so the 18 header bytes must be there
    // first.
    if (h.size() < 18)
        return false;
    return GbmTgaTypeSupported(reinterpret_cast<const uint8_t*>(h.constData()));
}

}  // namespace brs
