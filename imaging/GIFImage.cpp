// The GIF graphic: owns the block tree, loads and saves it with progress, and passes warnings on.
#include "GIFImage.h"

namespace brs {

// Keeps a GIF as a header and a list of frames, both created with this image as owner, and moves
// them through a stream in file order: header, items, trailer. A load builds a fresh tree and
// keeps the former one aside until reading has succeeded. Size changes are checked against the
// frames, and version and colour depth are worked out from them on request.
BRS_PUBLISHED(TGIFImage)

TGIFImage::TGIFImage()
    : FHeader(std::make_unique<TGIFHeader>(this)), FImages(std::make_unique<TGIFImageList>(this))
{
    // Must come after both members exist, since it works through the header and the list.
    ClearImage();
}

TGIFImage::~TGIFImage()
{
    FImages->ClearItems();
}

void TGIFImage::ClearImage()
{
    FImages->ClearItems();
    FHeader->ColorMap()->ClearColors();
    FHeader->Width = FHeader->Height = 0;
    FHeader->Prepare();
    SetPalette(nullptr);
}

void TGIFImage::SetWidth(int Value)
{
    // The check runs before anything is stored, so a refused width changes nothing. A frame with
    // Left 10 and Width 50 needs at least 60.
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        const TGIFSubImage* f = FImages->Frame(i);
        if (f->Left + f->Width > Value)
            RaiseGIFError(QStringLiteral("Image width too small for contained frames"));
    }
    if (Value != FHeader->Width) {
        // The header field has 16 bits; clamping stores 70000 as 65535 instead of letting it wrap
        // to 4464.
        FHeader->Width = uint16_t(std::clamp(Value, 0, 0xFFFF));
        Changed(this);
    }
}

void TGIFImage::SetHeight(int Value)
{
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        const TGIFSubImage* f = FImages->Frame(i);
        if (f->Top + f->Height > Value)
            RaiseGIFError(QStringLiteral("Image height too small for contained frames"));
    }
    if (Value != FHeader->Height) {
        FHeader->Height = uint16_t(std::clamp(Value, 0, 0xFFFF));
        Changed(this);
    }
}

void TGIFImage::Draw(QPainter&, const QRect&)
{
    // Frames are rendered and painted by the frame and painter code.
}

int TGIFImage::GIFVersion() const
{
    int version = 0;
    // Takes the highest version a frame requires and stops looking once it reaches 2; without
    // frames the result is 0.
    for (int i = 0; i < FImages->ItemCount() && version < 2; ++i)
        version = std::max(version, FImages->Frame(i)->RequiredVersion());
    return version;
}

int TGIFImage::MaxBitDepth() const
{
    int depth = FHeader->ColorMap()->BitDepth();
    for (int i = 0; i < FImages->ItemCount(); ++i)
        depth = std::max(depth, FImages->Frame(i)->ColorMap()->BitDepth());
    return depth;
}

int TGIFImage::MaxColorResolution() const { return MaxBitDepth() - 1; }

void TGIFImage::ReportWarning(TPersistent* Sender, int Severity, const QString& Message)
{
    if (OnGIFWarning)
        OnGIFWarning(Sender, Severity, Message);
}

void TGIFImage::Progress(TPersistent* Sender, TProgressStage Stage, uint8_t Percent, bool RedrawNow,
                         const QString& Msg)
{
    if (OnProgress)
        OnProgress(Sender, Stage, Percent, RedrawNow, QRect(), Msg);
}

void TGIFImage::SetPalette(std::unique_ptr<TMaxLogPalette> Palette) { FImagePalette = std::move(Palette); }

bool TGIFImage::ReserveDecodedPixels(int64_t Count)
{
    // The total runs across the whole load. With a limit of 1000 and 900 reserved, a request for
    // 200 is refused and leaves 900, so a later 100 still fits.
    if (FDecodedPixels + Count > ImageReadLimits().MaxBytes)
        return false;
    FDecodedPixels += Count;
    return true;
}

void TGIFImage::LoadFromStream(QIODevice& Stream)
{
    const QString loading = QStringLiteral("Loading...");
    Progress(this, psStarting, 0, false, loading);
    // The tree as it was, put back when the load fails.
    std::unique_ptr<TGIFHeader> oldHeader = std::exchange(FHeader, std::make_unique<TGIFHeader>(this));
    std::unique_ptr<TGIFImageList> oldImages = std::exchange(FImages, std::make_unique<TGIFImageList>(this));
    std::unique_ptr<TMaxLogPalette> oldPalette = std::move(FImagePalette);
    const qint64 start = Stream.pos();
    // Each load starts with its full decoding allowance.
    FDecodedPixels = 0;
    try {
        FHeader->LoadFromStream(Stream);
        FImages->ReadItems(Stream);
        TGIFTrailer(this).LoadFromStream(Stream);
    } catch (...) {
        // Empties the partly read list before the assignment below destroys it and puts the former
        // one back.
        FImages->ClearItems();
        FImages = std::move(oldImages);
        FHeader = std::move(oldHeader);
        FImagePalette = std::move(oldPalette);
        // Returns the stream to where the load began.
        Stream.seek(start);
        Progress(this, psEnding, 0, true, loading);
        throw;
    }
    // The former frames go only now, when nothing can call for restoring them.
    oldImages->ClearItems();
    Progress(this, psEnding, 100, true, loading);
    Changed(this);
}

void TGIFImage::SaveToStream(QIODevice& Stream)
{
    const QString saving = QStringLiteral("Saving...");
    Progress(this, psStarting, 0, false, saving);
    try {
        FHeader->SaveToStream(Stream);
        FImages->WriteItems(Stream);
        TGIFTrailer(this).SaveToStream(Stream);
    } catch (...) {
        // Ends the progress started above before the failure passes on; bytes already written stay
        // in the stream.
        Progress(this, psEnding, 0, true, saving);
        throw;
    }
    Progress(this, psEnding, 100, true, saving);
}

}  // namespace brs
