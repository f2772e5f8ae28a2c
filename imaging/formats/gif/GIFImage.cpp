// The GIF graphic: owns the block tree, loads and saves it with progress, and passes warnings on.
#include "GIFImage.h"

#include "imaging/core/Clipbrd.h"

#include <QBuffer>

namespace brs {

// Keeps a GIF as a header plus an ordered list of frames, and builds what is drawn or copied from
// them on demand. ImageBitmap renders the first frame into a cached bitmap, GetPalette finds or
// makes the palette to go with it, and FreeImageBitmap drops the cached renderings once frames,
// size or palette change. Loading builds a new tree beside the old one and puts the old one back
// on an error. Assign, the clipboard methods and the streams all come down to the same steps:
// clear or swap the tree, fill it, then call Changed.
BRS_PUBLISHED(TGIFImage)

TGIFImage::TGIFImage()
    : FHeader(std::make_unique<TGIFHeader>(this)), FImages(std::make_unique<TGIFImageList>(this))
{
    ClearImage();
}

TGIFImage::~TGIFImage()
{
    // Painters hold a raw pointer to this image, so they are ended before the frames are freed.
    StopPainting();
    FImages->ClearItems();
}

bool TGIFImage::PaletteDisplay = false;

// Empties the picture but leaves the event handlers and paint settings as they are. The cached
// bitmap is freed before SetPalette(nullptr), so that call finds nothing rendered and does not
// fire Changed.
void TGIFImage::ClearImage()
{
    StopPainting();
    FreeImageBitmap();
    FImages->ClearItems();
    FHeader->ColorMap()->ClearColors();
    FHeader->Width = FHeader->Height = 0;
    FHeader->Prepare();
    SetPalette(nullptr);
}

// All frames are checked before anything is stored, so a raised error leaves the size as it was.
// Without frames the value is clamped to the 16 bits of the header field: 70000 is stored as 65535
// and -5 as 0.
void TGIFImage::SetWidth(int Value)
{
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        const TGIFSubImage* f = FImages->Frame(i);
        if (f->Left + f->Width > Value)
            RaiseGIFError(QStringLiteral("Image width too small for contained frames"));
    }
    if (Value != FHeader->Width) {
        FHeader->Width = uint16_t(std::clamp(Value, 0, 0xFFFF));
        FreeImageBitmap();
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
        FreeImageBitmap();
        Changed(this);
    }
}

// Empty frames are left out: three frames of which one has no pixels give 2.
int TGIFImage::AnimationFrameCount() const
{
    int count = 0;
    for (int i = 0; i < FImages->ItemCount(); ++i)
        count += FImages->Frame(i)->Empty() ? 0 : 1;
    return std::max(count, 1);
}

// A TGIFSubImage is taken over itself, and the list owns it from then on. Any other graphic is
// copied into a new frame and stays the caller's; a null source raises the same error as an
// unsupported type.
int TGIFImage::AppendFrame(TPersistent* Source)
{
    TGIFSubImage* frame = dynamic_cast<TGIFSubImage*>(Source);
    if (!frame) {
        if (!dynamic_cast<TGraphic*>(Source))
            RaiseGIFError(QStringLiteral("Object type not supported for operation"));
        auto made = std::make_unique<TGIFSubImage>(this);
        made->Assign(Source);
        frame = made.release();
    }
    const int index = FImages->AppendItem(frame);
    FreeImageBitmap();
    Changed(this);
    return index;
}

// The image owns the bitmap returned, and it is valid until the next FreeImageBitmap. Only the
// first frame is shown, whatever the number of frames.
TBitmap* TGIFImage::ImageBitmap()
{
    if (Empty())
        return nullptr;
    if (FCachedBitmap)
        return FCachedBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    TGIFSubImage* first = FImages->Frame(0);
    // A first frame as large as the logical screen lends its own rendering, which keeps its colour
    // table for GetPalette. A smaller one is painted onto a 24-bit bitmap of the screen's size.
    if (first->Width == Width() && first->Height == Height() && first->FrameBitmap()) {
        bitmap->Assign(first->FrameBitmap());
    } else {
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(Width(), Height());
        // A logical screen of 0 x 0 leaves the bitmap empty, with nothing for a canvas to draw on.
        if (!bitmap->Empty()) {
            TBitmapCanvas canvas(*bitmap);
            first->PaintFrame(*canvas, QRect(0, 0, Width(), Height()), false, false);
        }
    }
    FCachedBitmap = std::move(bitmap);
    return FCachedBitmap.get();
}

// The painter is halted before the picture it shows is freed. The bitmap's palette goes with the
// bitmap, since it was copied from that colour table; FImagePalette stays.
void TGIFImage::FreeImageBitmap()
{
    if (FActivePainter)
        FActivePainter->Halt();
    FActivePainter = nullptr;
    FCachedImage.reset();
    FCachedBitmap.reset();
    FCachedBitmapPalette.reset();
}

bool TGIFImage::HasTransparency() const
{
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        const TGIFSubImage* f = FImages->Frame(i);
        if (f->ControlExtension && f->ControlExtension->TransparentColorFlag())
            return true;
    }
    return false;
}

TColor TGIFImage::ScreenBackgroundColor() { return FHeader->ColorMap()->ColorAt(FHeader->BackgroundColorIndex); }

// With gpoAutoDither set the display decides. The default options 0x060F hold both gpoDither
// (0x0200) and gpoAutoDither (0x0400), so they dither only while PaletteDisplay is true.
bool TGIFImage::UsesDither() const
{
    return PaintOptions.Contains(gpoDither) && (!PaintOptions.Contains(gpoAutoDither) || PaletteDisplay);
}

const TMaxLogPalette* TGIFImage::GetPalette()
{
    // A frame without colours asks the image for its palette, and an image without global colours
    // asks its first frame. The flag turns that circle into an error instead of endless recursion.
    if (FInsidePalette)
        RaiseGIFError(QStringLiteral("No global or local color table defined"));
    FInsidePalette = true;
    // Clears the flag on each way out, including an exception from the calls below.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FInsidePalette};
    if (FCachedBitmap && !FCachedBitmap->ColorTable().isEmpty()) {
        if (!FCachedBitmapPalette) {
            const QList<QRgb>& table = FCachedBitmap->ColorTable();
            auto palette = std::make_unique<TMaxLogPalette>();
            palette->palVersion = 0x300;
            palette->palNumEntries = uint16_t(std::min<qsizetype>(table.size(), 256));
            for (int i = 0; i < palette->palNumEntries; ++i)
                palette->palPalEntry[i] = {uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i])), 0};
            FCachedBitmapPalette = std::move(palette);
        }
        return FCachedBitmapPalette.get();
    }
    // A palette made below is kept and returned here ahead of the dither check, until SetPalette
    // or a load replaces it.
    if (FImagePalette)
        return FImagePalette.get();
    if (UsesDither()) {
        FImagePalette = std::make_unique<TMaxLogPalette>(MakeWebPalette());
        return FImagePalette.get();
    }
    // This palette belongs to the frame and is not stored in FImagePalette. The result is null
    // when there are no frames either.
    if (FHeader->ColorMap()->Count() == 0)
        return FImages->ItemCount() > 0 ? FImages->Frame(0)->FramePalette() : nullptr;
    FImagePalette = FHeader->ColorMap()->CreatePaletteHandle();
    return FImagePalette.get();
}

void TGIFImage::Assign(TPersistent* Source)
{
    // Clearing first would empty the source as well.
    if (Source == this)
        return;
    if (!Source) {
        ClearImage();
        return;
    }
    if (auto* source = dynamic_cast<TGIFImage*>(Source)) {
        ClearImage();
        // The source's handlers are borrowed so that its listeners see the copy's progress and
        // warnings. Both are null afterwards, on success and on error, so handlers set on this
        // image before the call do not survive it.
        OnProgress = source->OnProgress;
        OnGIFWarning = source->OnGIFWarning;
        const QString copying = QStringLiteral("Copying...");
        try {
            Progress(this, psStarting, 0, false, copying);
            FHeader->Assign(source->Header());
            PainterPriority = source->PainterPriority;
            PaintBackground = source->PaintBackground;
            PaintOptions = source->PaintOptions;
            ReductionMethod = source->ReductionMethod;
            DitherKind = source->DitherKind;
            const int count = source->Images()->ItemCount();
            for (int i = 0; i < count; ++i) {
                auto frame = std::make_unique<TGIFSubImage>(this);
                frame->Assign(source->Images()->Frame(i));
                FImages->AppendItem(frame.release());
                // Three frames report 33, 66 and 100. With no frames the loop body does not run,
                // so count is never a zero divisor.
                Progress(this, psRunning, uint8_t((i + 1) * 100 / count), false, copying);
            }
            Progress(this, psEnding, 100, true, copying);
        } catch (...) {
            OnProgress = nullptr;
            OnGIFWarning = nullptr;
            throw;
        }
        OnProgress = nullptr;
        OnGIFWarning = nullptr;
        Changed(this);
        return;
    }
    ClearImage();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(Source);
    } catch (const EConvertError&) {
        // A source that a frame cannot convert goes to the general graphic code. The image has
        // already been cleared by then, and other exceptions pass on and leave it empty.
        frame.reset();
        TGraphic::Assign(Source);
        return;
    }
    FImages->AppendItem(frame.release());
    Changed(this);
}

// An empty image leaves the target bitmap unchanged and raises nothing.
void TGIFImage::AssignTo(TPersistent* Dest)
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        if (TBitmap* image = ImageBitmap())
            bitmap->Assign(image);
        return;
    }
    TGraphic::AssignTo(Dest);
}

uint16_t GIFClipboardFormat()
{
    static const uint16_t format = RegisterClipboardFormat(QStringLiteral("GIF Image"), QStringLiteral("image/gif"));
    return format;
}

void TGIFImage::LoadFromClipboardFormat(uint16_t AFormat, const TClipboardData& AData, const QList<QRgb>& APalette)
{
    // The copy can be filled from the clipboard when the caller passes no data, and it must
    // outlive the QBuffer below, which reads its bytes in place.
    TClipboardData data = AData;
    if (data.IsEmpty())
        data = Clipboard()->GetAsHandle(AFormat);
    if (AFormat == GIFClipboardFormat() && !data.Bytes.isEmpty()) {
        QBuffer stream(&data.Bytes);
        stream.open(QIODevice::ReadOnly);
        LoadFromStream(stream);
        return;
    }
    if (AFormat == CF_BITMAP && data.Bitmap) {
        TBitmap bitmap;
        bitmap.LoadFromClipboardFormat(AFormat, data, APalette);
        Assign(&bitmap);
        return;
    }
    throw GIFException(QStringLiteral("Unsupported clipboard format"));
}

void TGIFImage::SaveToClipboardFormat(uint16_t& AFormat, TClipboardData& AData, QList<QRgb>& APalette)
{
    TBitmap* image = ImageBitmap();
    if (!image)
        return;
    // The arguments are filled before the GIF file is written, so they already hold the bitmap if
    // a later step raises. Errors from SaveToStream pass on as they are; only clipboard errors are
    // turned into GIFException.
    image->SaveToClipboardFormat(AFormat, AData, APalette);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    SaveToStream(stream);
    try {
        Clipboard()->SetAsHandle(GIFClipboardFormat(), {nullptr, stream.data()});
    } catch (const EClipboardException&) {
        throw GIFException(QStringLiteral("Failed to store GIF on clipboard"));
    }
}

int TGIFImage::GIFVersion() const
{
    int version = 0;
    // Stops at the first frame that needs version 2, as no higher one exists.
    for (int i = 0; i < FImages->ItemCount() && version < 2; ++i)
        version = std::max(version, FImages->Frame(i)->RequiredVersion());
    return version;
}

// A global map of 200 colours gives 8 and a local one of 16 gives 4, so the result is 8 and
// MaxColorResolution 7. With no colours at all they are 0 and -1.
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

// Two owners cannot hold the same palette, so the early return is for null over null. A cached
// bitmap was rendered with the old colours and is dropped; without one nothing is announced.
void TGIFImage::SetPalette(std::unique_ptr<TMaxLogPalette> Palette)
{
    if (Palette.get() == FImagePalette.get())
        return;
    FImagePalette = std::move(Palette);
    if (FCachedBitmap) {
        FreeImageBitmap();
        PaletteModified = true;
        Changed(this);
    }
}

// A refused request is not counted. With a limit of 100 and 90 taken, 20 is refused and 10 still
// fits.
bool TGIFImage::ReserveReadMemory(int64_t Bytes)
{
    if (FReadMemory + Bytes > ImageReadLimits().MaxBytes)
        return false;
    FReadMemory += Bytes;
    return true;
}

void TGIFImage::LoadFromStream(QIODevice& Stream)
{
    const QString loading = QStringLiteral("Loading...");
    Progress(this, psStarting, 0, false, loading);
    // No painter may go on drawing the old frames (or the new ones into the old picture).
    StopPainting();
    FreeImageBitmap();
    // The tree as it was, put back when the load fails.
    std::unique_ptr<TGIFHeader> oldHeader = std::exchange(FHeader, std::make_unique<TGIFHeader>(this));
    std::unique_ptr<TGIFImageList> oldImages = std::exchange(FImages, std::make_unique<TGIFImageList>(this));
    // Moving the palette out leaves FImagePalette null, so GetPalette makes one from the new
    // colours.
    std::unique_ptr<TMaxLogPalette> oldPalette = std::move(FImagePalette);
    const qint64 start = Stream.pos();
    // The memory count starts again for each load.
    FReadMemory = 0;
    try {
        FHeader->LoadFromStream(Stream);
        FImages->ReadItems(Stream);
        // A GIF without a frame shows nothing and could not be written again.
        if (FImages->ItemCount() == 0) RaiseGIFError(QStringLiteral("The GIF holds no image"));
        TGIFTrailer(this).LoadFromStream(Stream);
    } catch (...) {
        FImages->ClearItems();
        FImages = std::move(oldImages);
        FHeader = std::move(oldHeader);
        FImagePalette = std::move(oldPalette);
        Stream.seek(start);
        // Sent after the old tree is back, so a handler that redraws shows the old picture.
        Progress(this, psEnding, 0, true, loading);
        throw;
    }
    // The old frames are freed only now, when nothing can send the load back to them.
    oldImages->ClearItems();
    Progress(this, psEnding, 100, true, loading);
    Changed(this);
}

// Writes header, frames and trailer in file order. After an error the bytes already written stay
// in the stream, since unlike a load nothing is wound back; the closing progress call then reports
// 0 instead of 100.
void TGIFImage::SaveToStream(QIODevice& Stream)
{
    const QString saving = QStringLiteral("Saving...");
    Progress(this, psStarting, 0, false, saving);
    try {
        FHeader->SaveToStream(Stream);
        FImages->WriteItems(Stream);
        TGIFTrailer(this).SaveToStream(Stream);
    } catch (...) {
        Progress(this, psEnding, 0, true, saving);
        throw;
    }
    Progress(this, psEnding, 100, true, saving);
}

}  // namespace brs
