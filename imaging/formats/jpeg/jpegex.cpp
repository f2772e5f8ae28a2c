// TJPEGImage: the stored file, its header, decoding to and encoding from the bitmap with the codec's
// progress, and the lossless transforms on the stored file.
#include "jpegex.h"

#include "imaging/formats/EnCLib.h"
#include "EnJpgGr.h"

#include <QBuffer>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <vector>

#include <jerror.h>

namespace brs {

// Holds a picture in two forms, the compressed bytes with their header facts in FData and a
// decoded bitmap in FBitmap, and makes either from the other on demand. Reading a file replaces
// FData and drops FBitmap, which DecodeBitmap builds at first use and keeps. Assigning a bitmap
// puts an empty record in FData, and EnsureEncoded fills it before a save. Assign lets several
// images share one record, so a new file, bitmap or encode goes into a fresh record and leaves the
// shared one alone.
BRS_PUBLISHED(TJPEGImage)

namespace {

constexpr auto CProgressInterval = std::chrono::milliseconds(500);

// Runs f with codec failures turned into this unit's EJPEG "JPEG error #%d".
template <class F>
auto WithJpegErrors(F&& f)
{
    // Only the codec's own exception is translated. Others, such as EAbort from a progress
    // handler, pass through with their type, which DecodeBitmap and EncodeBitmap need to tell a
    // cancel from a failure.
    try {
        return f();
    } catch (const EJpegCodecError& e) {
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(e.Code));
    }
}

// The codec reads from the buffer for as long as it decodes, so callers declare the buffer before
// the codec object, which is then destroyed first.
QBuffer* OpenReader(const std::shared_ptr<const QByteArray>& data, QBuffer& buffer)
{
    buffer.setData(*data);
    buffer.open(QIODevice::ReadOnly);
    return &buffer;
}

// Lets the codec write straight into the bitmap's rows. RowsDone is not overridden, since progress
// comes from the codec's hook here.
class TTopDownSink : public TJpegRowSink {
public:
    explicit TTopDownSink(TDibGraphic& Bitmap) : FBitmap(Bitmap) {}
    uint8_t* RowAddress(int y) override { return FBitmap.ScanLine(y); }

private:
    TDibGraphic& FBitmap;
};

}  // namespace

// The codec's progress hook: at most one report every 500 ms, none on the first call (which starts
// the clock), and only when the percentage changed. While decoding, the report carries the band of
// rows decoded since the last one.
class TJPEGProgress {
public:
    // Decoder is null when encoding, and the reports then carry an empty band. The codec keeps a
    // pointer into this object, so it must stay in place while the codec works.
    TJPEGProgress(TJPEGImage& Image, j_common_ptr Codec, jpeg_decompress_struct* Decoder)
        : FImage(Image), FDecoder(Decoder)
    {
        FMgr.Pub.progress_monitor = Monitor;
        FMgr.Owner = this;
        Codec->progress = &FMgr.Pub;
    }

private:
    // Pub must stay the first member: the codec hands Monitor a pointer to Pub, which is cast back
    // to the whole TMgr to reach Owner.
    struct TMgr {
        jpeg_progress_mgr Pub;
        TJPEGProgress* Owner;
    };

    static void Monitor(j_common_ptr cinfo)
    {
        TJPEGProgress& self = *reinterpret_cast<TMgr*>(cinfo->progress)->Owner;
        bool failed = false;
        try {
            self.Step(*cinfo->progress);
        } catch (...) {
            // An exception must not unwind through the codec's C frames, so it is stored with the
            // codec object before the jump out.
            JpegSetPending(cinfo, std::current_exception());
            failed = true;
        }
        if (failed)  // only once the handler is finished
            JpegJumpBack(cinfo);
    }

    void Step(const jpeg_progress_mgr& p)
    {
        auto now = std::chrono::steady_clock::now();
        if (!FStarted) {
            FStarted = true;
            FLast = now;
            return;
        }
        if (now - FLast < CProgressInterval)
            return;
        // The clock restarts even when the percentage turns out unchanged, so the next look at it
        // is again 500 ms away.
        FLast = now;
        double passes = p.total_passes > 0 ? p.total_passes : 1;
        double part = p.pass_limit > 0 ? double(p.pass_counter) / double(p.pass_limit) : 0;
        // With 1 of 2 passes completed and the counter at 60 of 120, part is 0.5 and the result
        // (0.5 + 1) * 100 / 2 = 75. Zero totals are replaced above to avoid a division by zero,
        // and the clamp keeps the value fit for the uint8_t.
        int percent = std::clamp(Round((part + p.completed_passes) * 100 / passes), 0, 100);
        if (percent == FLastPercent)
            return;
        FLastPercent = percent;
        QRect band;
        if (FDecoder) {
            int row = int(FDecoder->output_scanline);
            // If the last report stopped at row 400 of 600 and the codec now stands at row 50, the
            // band is the 200 rows from 400 to the bottom.
            int end = row < FLastRow ? int(FDecoder->output_height) : row;  // a new pass began
            band = QRect(0, FLastRow, int(FDecoder->output_width), end - FLastRow);
            FLastRow = row;
        }
        // A redraw at once is asked for only when the band has more than 3 rows, so never while
        // encoding.
        FImage.Progress(psRunning, uint8_t(percent), band.height() > 3, band);
    }

    TJPEGImage& FImage;
    jpeg_decompress_struct* FDecoder;
    TMgr FMgr{};
    bool FStarted = false;
    std::chrono::steady_clock::time_point FLast;
    int FLastPercent = -1;
    int FLastRow = 0;
};

TJPEGImage::TJPEGImage() : FData(std::make_shared<TJPEGData>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::NewData()
{
    // The record is replaced, not cleared, because another image may hold the same one after
    // Assign.
    FData = std::make_shared<TJPEGData>();
}

void TJPEGImage::Progress(TProgressStage Stage, uint8_t Percent, bool RedrawNow, const QRect& R)
{
    // The handler may throw. EAbort is the way to cancel a running decode or encode.
    if (OnProgress)
        OnProgress(this, Stage, Percent, RedrawNow, R, QString());
}

// ---- Stored file --------------------------------------------------------------------------------------

// The new file and what its header says are taken only once the header has been read, so a file that
// fails leaves the stored file, the decoded bitmap and the settings as they were.
void TJPEGImage::ReadJpegStream(int64_t Size, QIODevice& Stream)
{
    auto next = std::make_shared<TJPEGData>();
    bool progressive = FProgressiveEncoding;
    // A negative Size means up to the stream's end. Empty input is no error: it skips the header
    // and leaves an empty image with the progressive setting unchanged.
    QByteArray bytes = Size < 0 ? Stream.readAll() : Stream.read(Size);
    if (!bytes.isEmpty()) {
        auto data = std::make_shared<const QByteArray>(std::move(bytes));
        QBuffer in;
        TJpegDecompress d;
        d.SetSource(*OpenReader(data, in));
        WithJpegErrors([&] { d.ReadHeader(); });
        next->Data = data;
        next->Width = int(d.Info()->image_width);
        next->Height = int(d.Info()->image_height);
        next->Gray = d.Info()->jpeg_color_space == JCS_GRAYSCALE;
        // The output space is tested because the codec sets it to CMYK for YCCK files as well.
        next->CMYK = d.Info()->out_color_space == JCS_CMYK && d.Info()->num_components == 4;
        progressive = jpeg_has_multiple_scans(d.Info());
    }
    FData = std::move(next);
    FBitmap.reset();
    FProgressiveEncoding = progressive;
    Changed(this);
}

void TJPEGImage::LoadFromStream(QIODevice& Stream)
{
    // A sequential stream cannot tell how much is left, so it is read to its end.
    ReadJpegStream(Stream.isSequential() ? -1 : Stream.size() - Stream.pos(), Stream);
}

void TJPEGImage::SaveToStream(QIODevice& Stream)
{
    // An image with neither bytes nor pixels still has no Data after this, and nothing is written
    // for it.
    EnsureEncoded();
    if (FData->Data && Stream.write(*FData->Data) != FData->Data->size())
        throw EWriteError("Stream write error");
}

void TJPEGImage::ReadData(QIODevice& Stream)
{
    char count[4];
    if (Stream.read(count, 4) != 4)
        throw EReadError("Stream read error");
    uint32_t size = qFromLittleEndian<uint32_t>(count);
    // The count is checked against what the stream still holds before reading, so a damaged count
    // is refused and the image stays as it was.
    if (!Stream.isSequential() && int64_t(size) > Stream.size() - Stream.pos())
        throw EReadError("Stream read error");
    ReadJpegStream(size, Stream);
}

void TJPEGImage::WriteData(QIODevice& Stream)
{
    QByteArray bytes = Data();
    char count[4];
    // The form ReadData expects: 300 bytes are stored as 2C 01 00 00 followed by the bytes
    // themselves.
    qToLittleEndian<uint32_t>(uint32_t(bytes.size()), count);
    if (Stream.write(count, 4) != 4 || Stream.write(bytes) != bytes.size())
        throw EWriteError("Stream write error");
}

void TJPEGImage::EnsureEncoded()
{
    // Missing Data is the mark of a picture not yet encoded. Bytes already there are kept, so
    // saving a loaded file does not compress it a second time.
    if (!FData->Data)
        EncodeBitmap();
}

// ---- Decoding and encoding ----------------------------------------------------------------------------

TDibGraphic* TJPEGImage::DecodeBitmap()
{
    // The bitmap stays owned by this image; the pointer is good only until a load, an assignment
    // or a transform replaces FBitmap.
    if (FBitmap)
        return FBitmap.get();
    auto bitmap = std::make_unique<TDibGraphic>();
    if (!FData->Data) {
        FBitmap = std::move(bitmap);
        return FBitmap.get();
    }
    bool failed = true;
    try {
        WithJpegErrors([&] {
            QBuffer in;
            TJpegDecompress d;
            TJPEGProgress hook(*this, reinterpret_cast<j_common_ptr>(d.Info()), d.Info());
            d.SetSource(*OpenReader(FData->Data, in));
            d.ReadHeader();
            TJpegRowKind kind = JpegChooseOutput(d);
            // Thrown as a codec error so that WithJpegErrors turns it into EJPEG like the codec's
            // own failures.
            if (kind == TJpegRowKind::Unsupported)
                throw EJpegCodecError("Unsupported color conversion request", JERR_CONVERSION_NOTIMPL);
            // Has to come before StartDecompress and NewImage, which take memory for the size the
            // header claims.
            d.CheckClaimedSize();
            Progress(psStarting, 0, false, QRect());
            d.StartDecompress();
            TJpegHeaderInfo h = d.GetHeaderInfo();
            bitmap->NewImage(h.Width, h.Height, kind == TJpegRowKind::Gray ? ifGray256 : ifTrueColor, nullptr,
                             JpegDensityToDpi(h.DensityUnit, h.XDensity), JpegDensityToDpi(h.DensityUnit, h.YDensity));
            TTopDownSink sink(*bitmap);
            JpegReadRows(d, kind, sink);
            d.FinishDecompress();
        });
        failed = false;
    } catch (const EAbort&) {
        // The partly filled bitmap is then kept in FBitmap, and later calls return it without
        // decoding again.
        failed = false;  // a cancel keeps the rows decoded so far
    } catch (...) {
        // FBitmap is still null here, so the next call decodes afresh.
        Progress(psEnding, 0, false, QRect());
        throw;
    }
    Progress(psEnding, failed ? 0 : 100, true, QRect());
    FBitmap = std::move(bitmap);
    return FBitmap.get();
}

void TJPEGImage::EncodeBitmap()
{
    // The old record goes first, so a failed or cancelled encode leaves Data null and the next
    // EnsureEncoded tries again from FBitmap.
    NewData();
    if (!FBitmap || FBitmap->IsEmpty())
        return;
    const int width = FBitmap->Width(), height = FBitmap->Height();
    // The codec writes into this local array, and FData receives it only when the file is
    // complete.
    QByteArray bytes;
    try {
        WithJpegErrors([&] {
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            TJpegCompress c;
            TJPEGProgress hook(*this, reinterpret_cast<j_common_ptr>(c.Info()), nullptr);
            c.SetDest(out);
            TJpegCompressSetup s;
            s.Width = width;
            s.Height = height;
            s.DensityUnit = 0;  // the codec's defaults: aspect ratio 1:1
            s.XDensity = s.YDensity = 1;
            s.Quality = CompressionQuality;
            s.Progressive = FProgressiveEncoding;
            c.Setup(s);
            Progress(psStarting, 0, false, QRect());
            c.StartCompress();
            // Rows in blue-green-red order: true colour as it is, other formats through their colours.
            std::vector<TRgb> colours(static_cast<size_t>(width));
            std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
            for (int y = 0; y < height; ++y) {
                JSAMPROW r = FBitmap->ScanLine(y);
                if (FBitmap->ImageFormat() != ifTrueColor) {
                    FBitmap->ReadRgbRow(y, colours.data());
                    for (int x = 0; x < width; ++x) {
                        // Three bytes a pixel: pixel 2 fills bytes 6, 7 and 8 with blue, green and
                        // red.
                        row[size_t(x) * 3] = colours[size_t(x)].Blue;
                        row[size_t(x) * 3 + 1] = colours[size_t(x)].Green;
                        row[size_t(x) * 3 + 2] = colours[size_t(x)].Red;
                    }
                    r = row.data();
                }
                c.WriteScanlines(&r, 1);
            }
            c.FinishCompress();
        });
    } catch (const EAbort&) {
        NewData();
        Progress(psEnding, 0, false, QRect());
        return;
    } catch (...) {
        NewData();
        Progress(psEnding, 0, false, QRect());
        throw;
    }
    // The record made at the start belongs to this image alone, so it can be filled in place.
    FData->Data = std::make_shared<const QByteArray>(std::move(bytes));
    FData->Width = width;
    FData->Height = height;
    Progress(psEnding, 100, false, QRect());
}

void TJPEGImage::TransformLossless(uint8_t Index)
{
    // Index 0 to 6 becomes transform code 1 to 7 below.
    if (Index > 6)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid lossless transform %1").arg(Index));
    if (!FData->Data)
        return;
    // Runs after success and failure alike. Dropping the bitmap is harmless to the picture, as the
    // stored bytes are there to decode again.
    auto finish = [this] {
        FBitmap.reset();
        Progress(psEnding, 0, false, QRect());
        Changed(this);
    };
    try {
        Progress(psStarting, 0, false, QRect());
        bool dataEnded = false;
        QByteArray result = WithJpegErrors(
            [&] { return JpegTransformLossless(*FData->Data, TJpegTransformCode(Index + 1), &dataEnded); });
        // Checked before the result is loaded, so a transform of a truncated file is thrown away
        // and the stored file stays.
        if (dataEnded)
            throw EJPEG("Premature end of JPEG file");
        QBuffer in(&result);
        in.open(QIODevice::ReadOnly);
        LoadFromStream(in);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- Graphic --------------------------------------------------------------------------------------------

void TJPEGImage::Assign(TPersistent* Source)
{
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(Source)) {
        if (jpeg == this)
            return;
        // The compressed bytes are shared, while the bitmap below is copied, so each image owns
        // its pixels. The encoding settings are not taken over.
        FData = jpeg->FData;
        FBitmap.reset();
        if (jpeg->FBitmap) {
            FBitmap = std::make_unique<TDibGraphic>();
            FBitmap->Assign(jpeg->FBitmap.get());
        }
        Changed(this);
    } else if (auto* dib = dynamic_cast<TDibGraphic*>(Source)) {
        // Copied before anything is replaced: a failed copy changes nothing, and Source may even
        // be this image's own decoded bitmap.
        auto copy = std::make_unique<TDibGraphic>();
        copy->Assign(dib);
        NewData();
        FBitmap = std::move(copy);
        Changed(this);
    } else {
        TGraphic::Assign(Source);
    }
}

void TJPEGImage::AssignTo(TPersistent* Dest)
{
    if (auto* dib = dynamic_cast<TDibGraphic*>(Dest))
        dib->Assign(DecodeBitmap());
    else
        TGraphic::AssignTo(Dest);
}

void TJPEGImage::Draw(QPainter& Canvas, const QRect& Rect)
{
    TDibGraphic* bitmap = DecodeBitmap();
    if (!bitmap->IsEmpty())
        bitmap->Draw(Canvas, Rect);
}

bool TJPEGImage::Equals(const TGraphic* Graphic)
{
    auto* other = dynamic_cast<const TJPEGImage*>(Graphic);
    if (!other)
        return false;
    // Two encoded images are equal when their bytes are, whatever their pixels. Otherwise only a
    // shared record counts, so two images given the same bitmap separately differ until both are
    // encoded.
    if (FData->Data && other->FData->Data)
        return *FData->Data == *other->FData->Data;
    return FData == other->FData;
}

bool TJPEGImage::GetEmpty() const
{
    // The bitmap's own test is needed because DecodeBitmap keeps an empty bitmap for an image
    // without data.
    return !FData->Data && (!FBitmap || FBitmap->IsEmpty());
}

int TJPEGImage::GetWidth() const
{
    // Before any decode the size comes from the header, so callers can check it without paying for
    // the pixels.
    return FBitmap ? FBitmap->Width() : FData->Width;
}

int TJPEGImage::GetHeight() const
{
    return FBitmap ? FBitmap->Height() : FData->Height;
}

void TJPEGImage::SetWidth(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int)
{
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

}  // namespace brs
