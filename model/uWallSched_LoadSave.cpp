// The image record's bitmap: the graphic class chosen for its file, loading with retries and a red-cross
// picture when that fails, releasing it, and writing a graphic in the format of the target's extension
// with the source's EXIF, IPTC and XMP carried over or dropped (SaveGraphic, SaveBase, Save, ConvertTo).
// A save is one atomic replacement of the target, picture and metadata (with the colour space and profile
// asked for) written together: a failure leaves an existing file as it was.
//
// The image record's bitmap: the graphic class for its file, loading with retries and the red-cross placeholder
// (LoadGraphic, LoadImageFile, Load), the format predicates (a RAW graphic counts as RAW), the readers' switches
// (the RAW reader's through TRawReaderSwitches, its ForcedHalfSize kept across a reload), and writing it with the
// source's metadata carried or dropped (SaveGraphic, SaveBase, Save, ConvertTo), one atomic write per save.
#include "uImageSave.h"
#include "uWallSched_Exif.h"
#include "uWallSched_ImageItem.h"
#include "uWallSched_Options.h"
#include "uWallSched_Settings.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/uFileOperation.h"
#include "imaging/core/EnRawSwitches.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/transforms/EnTransf.h"
#include "imaging/formats/gif/GIFImage.h"
#include "metadata/ukvTif.h"
#include "metadata/uXMP.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

constexpr int PlaceholderSize = 100;
constexpr int LoadAttempts = 3;
constexpr int SaveAttempts = 3;
constexpr int DefaultJpegQuality = 90;
constexpr int ColorSpaceTag = 40961;
constexpr uint16_t ColorSpaceSRGB = 1;
constexpr uint16_t ColorSpaceUncalibrated = 65535;
const QString CanonTiffRawModel = QStringLiteral("Canon EOS-1DS");

// The extension of the name's last part with its dot, as written; empty without one.
QString FileExtension(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool ExtensionIn(const QString& FileName, std::initializer_list<const char*> Extensions)
{
    const QString ext = FileExtension(FileName);
    for (const char* e : Extensions)
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsTiffExtension(const QString& FileName) { return ExtensionIn(FileName, {".tif", ".tiff"}); }

// "Error saving image to file " with the target and the reason.
[[noreturn]] void RaiseSaveError(const QString& Target, const QString& Reason)
{
    throw Exception(QStringLiteral("Error saving image to file ") + Target + QLatin1String("\n\n") + Reason);
}

// ---- Loading ------------------------------------------------------------------------------------------

// Bitmap's pixels and transparency into Graphic: a TDibGraphic takes a copy of the pixels (the transparent
// colour becomes its drawing transparency), any other graphic assigns the bitmap.
void AssignBitmap(TGraphic* Graphic, const TBitmap& Bitmap)
{
    auto* dib = dynamic_cast<TDibGraphic*>(Graphic);
    if (!dib) {
        Graphic->Assign(const_cast<TBitmap*>(&Bitmap));
        return;
    }
    dib->AssignFromBitmapHandle(Bitmap);
    dib->SetTransparent(Bitmap.Transparent());
    if (Bitmap.Transparent()) {
        const TColor c = Bitmap.TransparentColor();
        dib->SetTransparentPixel(tpUseTransparentColor);
        dib->SetTransparentColor(MakeRgb(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)));
    }
}

void AssignCross(TGraphic* Graphic, const QString& Text)
{
    TBitmap cross;
    CrossImage(&cross, PlaceholderSize, PlaceholderSize, Text);
    AssignBitmap(Graphic, cross);
}

// The frame a GIF file shows: frame 0 of a still image, over the background colour made transparent
// when the image is; of an animation the middle frame (round(count / 2), at least 1).
void DrawGifFrame(TGIFImage& Gif, TGraphic* Graphic)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(Gif.Width(), Gif.Height());
    const int count = Gif.Images()->ItemCount();
    const bool still = count <= 1;
    const int index = still ? 0 : std::max(1, Round(count / 2.0));
    // A still image's transparent pixels keep the colour of its transparent index, which becomes the
    // bitmap's transparent colour (the screen's background colour may be one the picture shows).
    const TGIFGraphicControlExtension* control = still && count == 1 ? Gif.Images()->Frame(0)->ControlExtension : nullptr;
    const bool transparent = control && control->TransparentColorFlag();
    // The screen's background colour; black when there is no global colour table to take it from.
    const TColor background = Gif.SharedColorMap()->Count() > 0 ? Gif.ScreenBackgroundColor() : clBlack;
    {
        TBitmapCanvas canvas(bitmap);
        canvas->fillRect(QRect(0, 0, Gif.Width(), Gif.Height()),
                         QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
        if (index < count) {
            TGIFSubImage* frame = Gif.Images()->Frame(index);
            frame->PaintFrame(*canvas, frame->ScreenRect(), false, !transparent);
        }
    }
    if (transparent) {
        bitmap.SetTransparent(true);
        bitmap.SetTransparentColor(control->TransparentRGB());
    }
    AssignBitmap(Graphic, bitmap);
}

// The readers' fast paths (embedded previews, half-size conversion) by the load's switches; 0 and 0 load the
// full image. The RAW reader's graphic takes QuickRead and FastLoad when they are not 0 and ForcedHalfSize as
// given; the Photoshop and Paint Shop Pro graphics take QuickRead when it is not 0; the library's other
// formats have no such switches.
void SetReaderSwitches(TDibGraphic& Graphic, uint8_t QuickRead, uint8_t FastLoad, bool ForcedHalfSize)
{
    if (auto* raw = dynamic_cast<TRawReaderSwitches*>(&Graphic)) {
        if (QuickRead != 0) raw->SetQuickRead(true);
        raw->SetForcedHalfSize(ForcedHalfSize);
        if (FastLoad != 0) raw->SetFastLoad(true);
        return;
    }
    if (QuickRead == 0) return;
    if (auto* psd = dynamic_cast<TEnPsdGraphic*>(&Graphic))
        psd->SetQuickRead(true);
    else if (auto* psp = dynamic_cast<TEnPspGraphic*>(&Graphic))
        psp->SetQuickRead(true);
}

// One try: the graphic reads the file itself when it is a JPEG class or its extension has a registered
// class; otherwise the file is read as a picture of any registered kind.
void LoadOnce(TGraphic* Graphic, const QString& FileName)
{
    if (dynamic_cast<TJPEGImage*>(Graphic) || dynamic_cast<TJpegGraphic*>(Graphic) ||
        FindDibGraphicClass(QLatin1Char('*') + FileExtension(FileName))) {
        Graphic->LoadFromFile(FileName);
        return;
    }
    TPicture picture;
    picture.LoadFromFile(FileName);
    if (auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
        gif && FileExtension(FileName).toUpper() == QLatin1String(".GIF")) {
        DrawGifFrame(*gif, Graphic);
        return;
    }
    Graphic->Assign(picture.Graphic());
}

// ---- Saving -------------------------------------------------------------------------------------------

// A bitmap the JPEG encoder takes: palette images become true colour (grey levels stay).
void MakeJpegEncodable(TDibGraphic& Graphic)
{
    if (Graphic.IsEmpty() || Graphic.ImageFormat() == ifTrueColor || Graphic.ImageFormat() == ifGray256) return;
    TImageFormatTransform toTrueColor;
    toTrueColor.TargetFormat = ifTrueColor;
    toTrueColor.Apply(&Graphic);
}

// The graphic of the target's class with the picture and the options the Part carries over.
std::unique_ptr<TDibGraphic> TargetGraphic(TDibGraphic* Source, const QString& Extension, int Quality,
                                           TTiffCompression Compression)
{
    std::unique_ptr<TDibGraphic> target;
    try {
        target = NewDibGraphic(QLatin1Char('*') + Extension);
    } catch (const EVavuvuroError&) {
        throw EVavuvuroError(QStringLiteral("File type not supported: ") + Extension);
    }
    target->Assign(Source);
    if (auto* png = dynamic_cast<TPngGraphic*>(target.get())) {
        if (auto* from = dynamic_cast<TPngGraphic*>(Source)) {
            // The transparent colour came with Assign, with the loaded file's transparent pixels: setting it
            // again would drop those.
            png->SetTransparent(from->Transparent());
            png->SetSaveTransparent(from->SaveTransparent());
            png->SetBackgroundColor(from->BackgroundColor());
            png->SetSaveWithBackground(from->SaveWithBackground());
            png->SetCompressionLevel(from->CompressionLevel());
        }
    }
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(target.get())) {
        if (auto* from = dynamic_cast<TJpegGraphic*>(Source)) {
            jpeg->SetSaveProgressive(from->SaveProgressive());
            jpeg->SetOptimizedHuffmanCodes(from->OptimizedHuffmanCodes());
        }
        jpeg->SetSaveQuality(Quality == -1 ? DefaultJpegQuality : Quality);
        MakeJpegEncodable(*jpeg);
    }
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(target.get())) {
        tiff->SetSoftwareTag(ProgramTitle());
        tiff->SetCompression(Compression);
    }
    return target;
}

// A GIF of the picture: colours reduced to an optimized system palette without dithering, maps optimized.
std::unique_ptr<TGIFImage> TargetGif(TDibGraphic* Source)
{
    auto gif = std::make_unique<TGIFImage>();
    gif->ReductionMethod = prOptimizedSystem;
    gif->DitherKind = dkNone;
    TBitmap copy;
    copy.Assign(Source);
    gif->Assign(&copy);
    gif->OptimizeColorMaps();
    return gif;
}

// The picture alone: a JPEG within the byte budget when one is set and met, else in the graphic's format.
void WritePlainFile(TGraphic* Graphic, const QString& Target, int64_t MaxSize, QStringList& Warnings)
{
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(Graphic); jpeg && MaxSize > 1) {
        if (JPGSaveMaxSize(jpeg, Target, uint32_t(std::min<int64_t>(MaxSize, UINT32_MAX)), nullptr)) return;
        Warnings << QStringLiteral("No JPEG quality keeps \"%1\" within %2 bytes; it was saved with its own quality")
                        .arg(Target)
                        .arg(MaxSize);
    }
    Graphic->SaveToFile(Target);
}

// The profile file embedded, when it exists (a profile that cannot be read is left out with a warning).
void EmbedProfileFile(TTif& Tif, const QString& ICCProfileFile, QStringList& Warnings)
{
    if (!QFileInfo(ICCProfileFile).isFile()) return;
    QFile profile(ICCProfileFile);
    if (profile.open(QIODevice::ReadOnly))
        Tif.UpdateEmbeddedColorProfile(&profile);
    else
        Warnings << QStringLiteral("The colour profile \"%1\" was not embedded: %2").arg(ICCProfileFile, profile.errorString());
}

// The EXIF colour space of the profile file (65535, uncalibrated, for the Adobe RGB file; 1, sRGB, for any
// other) and, when the file exists, the profile itself embedded (a profile that cannot be read is left out
// with a warning).
void SetColorSpaceAndProfile(TTif& Tif, const QString& ICCProfileFile, QStringList& Warnings)
{
    TTifTag* tag = Tif.FindTag(ColorSpaceTag, TTifIFDTypes{itExif});
    if (!tag) {
        tag = Tif.ExifIFD()->Tags()->Add();
        tag->TagNumber = ColorSpaceTag;
        tag->DataFormat = tdfUnsignedShort;
    }
    const bool adobe = ICCProfileFile.compare(sRGBICMFile, Qt::CaseInsensitive) != 0 &&
                       ICCProfileFile.compare(AdobeICMFile, Qt::CaseInsensitive) == 0;
    tag->SetValue(adobe ? ColorSpaceUncalibrated : ColorSpaceSRGB);
    EmbedProfileFile(Tif, ICCProfileFile, Warnings);
}

// Whether the document holds metadata the save keeps: EXIF, IPTC, or an XMP packet (which goes with
// either: its camera part with the EXIF data, the rest with the IPTC data).
bool KeepsMetadata(const TTif& Tif, bool KeepExif, bool KeepIPTC)
{
    return (KeepExif && Tif.HasExif()) || (KeepIPTC && Tif.HasIPTC()) || ((KeepExif || KeepIPTC) && Tif.HasXMP());
}

// Whether the graphic's format carries metadata written by the document (JPEG and TIFF; PNG its EXIF data
// and XMP packet, in chunks of their own).
bool WritesMetadata(TGraphic* Graphic)
{
    return dynamic_cast<TJpegGraphic*>(Graphic) || dynamic_cast<TTiffGraphic*>(Graphic) ||
           dynamic_cast<TPngGraphic*>(Graphic);
}

// The document's embedded colour profile, or nothing.
QByteArray ProfileOf(const TTif& Tif)
{
    QByteArray profile;
    if (Tif.HasEmbeddedColorProfile()) {
        QBuffer out(&profile);
        out.open(QIODevice::WriteOnly);
        Tif.ExtractEmbeddedColorProfile(out);
    }
    return profile;
}

// Empties the document but for its colour profile (kept only when Kept: the target can carry it).
void KeepOnlyProfile(TTif& Tif, bool Kept)
{
    QByteArray profile = Kept ? ProfileOf(Tif) : QByteArray();
    Tif.Reset();
    if (profile.isEmpty()) return;
    Tif.IFDs()->Add();
    QBuffer in(&profile);
    in.open(QIODevice::ReadOnly);
    Tif.UpdateEmbeddedColorProfile(&in);
}

// Why a target of a format without metadata leaves out what the save keeps: its EXIF data, else its IPTC
// data; empty when the document has nothing of what is kept.
QString UnwrittenMetadata(const TTif& Tif, const QString& Target, bool KeepExif, bool KeepIPTC)
{
    if (KeepExif && Tif.HasExif())
        return Format(TranslateText(QStringLiteral("Can not write Exif to this file type %s")), {FileExtension(Target)});
    if (KeepIPTC && Tif.HasIPTC())
        return Format(TranslateText(QStringLiteral("Can not write IPTC to this file type %s")), {FileExtension(Target)});
    return QString();
}

// An embedded colour profile describes pixels of its own colour space (header bytes 16 to 19): a CMYK or grey
// profile never goes with RGB pixels, nor an RGB one with grey pixels. Such a profile is left out.
void DropProfileOfOtherSpace(TTif& Tif, const TGraphic* Output, const QString& Target)
{
    const auto* pixels = dynamic_cast<const TDibGraphic*>(Output);
    if (!pixels || !Tif.HasEmbeddedColorProfile()) return;
    const QByteArray profile = ProfileOf(Tif);
    const TImageFormat format = pixels->ImageFormat();
    const QByteArray space = format == ifGray256 || format == ifGray16 || format == ifBlackWhite ? "GRAY" : "RGB ";
    if (profile.mid(16, 4) == space) return;
    qCInfo(lcModel) << "the colour profile of the source of" << Target << "describes" << profile.mid(16, 4)
                    << "pixels; it is not written with" << space.trimmed() << "pixels";
    Tif.RemoveEmbeddedColorProfile();
}

// The picture with the document's metadata, minus what is not kept, in one write; only JPEG, TIFF and PNG
// files carry it (a PNG no IPTC data). A refusal of the metadata (a segment over its size) is tried once more without the XMP
// packet.
void WriteWithMetadata(TTif& Tif, TGraphic* Graphic, const QString& Target, bool KeepExif, bool KeepIPTC,
                       int64_t MaxSize, const QString& ICCProfileFile, QStringList& Warnings)
{
    if (!KeepExif) {
        // The packet's copy of the EXIF data goes with it; EXIF data of every shape goes, also one with a
        // main directory only, and the source's Software tag (a rewrite of directories names this program).
        Tif.RemoveExif();
        Tif.RemoveTag(305, TTifIFDTypes{itBase});
        if (const QString note = RemoveCameraXMP(Tif); !note.isEmpty()) Warnings << note;
    }
    if (!KeepIPTC) {
        Tif.RemoveIptc();
        Tif.RemoveXMP();
    }
    auto* dib = dynamic_cast<TDibGraphic*>(Graphic);
    if (!dib || !WritesMetadata(dib))
        throw Exception(Format(TranslateText(QStringLiteral("Can not write Exif to this file type %s")),
                               {FileExtension(Target)}));
    if (!ICCProfileFile.trimmed().isEmpty()) {
        if (Tif.HasExif())
            SetColorSpaceAndProfile(Tif, ICCProfileFile, Warnings);
        else if (Tif.HasEmbeddedColorProfile())
            // The source's own profile would describe pixels that now stand in the given one.
            EmbedProfileFile(Tif, ICCProfileFile, Warnings);
    }
    const int budget = int(std::clamp<int64_t>(MaxSize, 0, INT32_MAX));
    try {
        Tif.WriteGraphicFile(dib, Target, true, dib->XDotsPerInch(), budget, &Warnings);
    } catch (const ETifError& e) {
        if (!Tif.HasXMP()) throw;
        // The packet comes back when leaving it out does not help (the EXIF block is what does not fit), so
        // that a caller's next try without EXIF still writes it.
        const TOwnedPtr<TStringList> packet(NewObject<TStringList>());
        packet->Assign(Tif.XMPData());
        const bool dropExtension = Tif.DropXMPExtension;
        Tif.RemoveXMP();
        try {
            Tif.WriteGraphicFile(dib, Target, true, dib->XDotsPerInch(), budget, &Warnings);
        } catch (const ETifError&) {
            Tif.SetXMPData(packet.get());
            Tif.DropXMPExtension = dropExtension;
            throw;
        }
        Warnings << QStringLiteral("The metadata of \"%1\" was written without its XMP packet: %2").arg(Target, e.Message());
    }
}

// WriteWithMetadata with the document's EXIF data (and the packet's copy of it) left out; false when there
// was no EXIF data to leave out or the write still failed.
bool WriteWithoutExif(TTif& Tif, TGraphic* Graphic, const QString& Target, bool KeepIPTC, int64_t MaxSize,
                      const QString& ICCProfileFile, QStringList& Warnings)
{
    if (!Tif.HasExif()) return false;
    Tif.RemoveExif();
    RemoveCameraXMP(Tif);
    try {
        WriteWithMetadata(Tif, Graphic, Target, false, KeepIPTC, MaxSize, ICCProfileFile, Warnings);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the metadata of" << Target << "without its EXIF data was not written either:" << e.Message();
        return false;
    }
}

// The ".THM" side file of the image, in any letter case, when there is one.
QString ThumbSideFile(const QString& FileName)
{
    for (const QString& side : TImageItem::SideFilesOf(FileName))
        if (FileExtension(side).compare(QLatin1String(".thm"), Qt::CaseInsensitive) == 0) return side;
    return QString();
}

// No write bit for anyone (also for root, who could write anyway).
bool HasNoWriteBit(const QString& FileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(FileName).constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool GiveOwnerWrite(const QString& FileName)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(FileName);
    return ::stat(path.constData(), &st) == 0 && ::chmod(path.constData(), (st.st_mode | S_IWUSR) & 07777) == 0;
}

}  // namespace

bool SameFile(const QString& A, const QString& B)
{
    if (A.isEmpty() || B.isEmpty()) return false;
    const QString a = QFileInfo(A).canonicalFilePath(), b = QFileInfo(B).canonicalFilePath();
    return a.isEmpty() || b.isEmpty() ? QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath() : a == b;
}

// ---- Unit routines --------------------------------------------------------------------------------------

void ReleaseBitmap(TBitmap* Bitmap)
{
    const std::lock_guard lock(ImageCritical());
    if (!Bitmap) return;
    try {
        Bitmap->SetSize(0, 0);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "bitmap not released:" << e.Message();
    }
}

void CrossImage(TBitmap* Bitmap, int Width, int Height, const QString& Text)
{
    const std::lock_guard lock(ImageCritical());
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(Width, Height);
    TBitmapCanvas canvas(*Bitmap);
    canvas->fillRect(QRect(0, 0, Width, Height), Qt::white);
    canvas->setPen(Qt::black);
    const int textWidth = canvas->fontMetrics().horizontalAdvance(Text);
    canvas->drawText(Round(Width / 2.0 - textWidth / 2.0), 1 + canvas->fontMetrics().ascent(), Text);
    canvas->setPen(QPen(Qt::red, 3));
    canvas->drawLine(0, 0, Width, Height);
    canvas->drawLine(Width, 0, 0, Height);
}

// ---- Format predicates ------------------------------------------------------------------------------------

bool TImageItem::IsJpeg() const { return ExtensionIn(FileName, {".jpg", ".jpeg", ".jpe", ".thm"}); }

bool TImageItem::IsTif() { return IsTiffExtension(FileName) && !IsRaw(); }

bool TImageItem::IsNef() const { return ExtensionIn(FileName, {".nef"}); }

bool TImageItem::IsCrw() const { return ExtensionIn(FileName, {".crw", ".thm"}); }

bool TImageItem::IsRaw()
{
    if (ExtensionIn(FileName, {".crw", ".cr2", ".raf", ".nef", ".orf", ".srf", ".dng", ".pef", ".mrw", ".x3f", ".dcr"}))
        return true;
    if (dynamic_cast<const TRawReaderSwitches*>(FGraphic.get())) return true;
    return IsTiffExtension(FileName) && ExifValue(QStringLiteral("Model")) == CanonTiffRawModel;
}

bool TImageItem::IsSaveable() const { return IsSaveableImageFile(FileName); }

bool TImageItem::IsLoadPlaceholder() const
{
    const TLoadState& state = SeldomOrEmpty().LoadState;
    return state.Placeholder && state.Graphic == FGraphic.get() && !FGraphic->IsEmpty();
}

int TImageItem::ExifTurnOf(const TDibGraphic* Graphic) const
{
    const TLoadState& state = SeldomOrEmpty().LoadState;
    return Graphic && Graphic == FGraphic.get() && state.Graphic == Graphic && !Graphic->IsEmpty() ? state.ExifTurn : 0;
}

void TImageItem::MoveGraphicTo(TImageItem& Target)
{
    if (&Target == this) return;
    const std::lock_guard<std::recursive_mutex> lock(ImageCritical());
    Target.FGraphic.Exchange(FGraphic.Exchange(nullptr));
    if (TSeldomState* state = FSeldom.load(std::memory_order_acquire))
        Target.Seldom().LoadState = std::exchange(state->LoadState, TLoadState{});
    else
        Target.ForgetLoadState();
    MovePixelsTurned(*this, Target);
}

void TImageItem::MarkExifTurn(int Angle)
{
    TLoadState& state = Seldom().LoadState;
    if (state.Graphic != FGraphic.get()) {
        state = {};
        state.Graphic = FGraphic.get();
    }
    state.ExifTurn = Angle;
}

// ---- Loading --------------------------------------------------------------------------------------------------

void TImageItem::NewGraphic(const QString& GraphicFileName)
{
    std::unique_ptr<TDibGraphic> graphic;
    const QString ext = FileExtension(GraphicFileName);
    if (FindDibGraphicClass(QLatin1Char('*') + ext)) {
        // A TIFF of this camera is its RAW format, read by the RAW reader when that is registered.
        const bool cameraRaw = ext.compare(QLatin1String(".tif"), Qt::CaseInsensitive) == 0 &&
                               FindDibGraphicClass(QStringLiteral("*.cr2")) &&
                               ExifValue(QStringLiteral("Model")) == CanonTiffRawModel;
        graphic = NewDibGraphic(cameraRaw ? QStringLiteral("*.cr2") : GraphicFileName);
    }
    ReplaceGraphic(std::move(graphic));
}

bool TImageItem::LoadGraphic(TGraphic* Graphic, const QString& GraphicFileName, int Attempts, QString* Message)
{
    QString reason;
    bool loaded = false;
    try {
        if (!QFileInfo(GraphicFileName).isFile()) {
            reason = QStringLiteral("not exist");
            AssignCross(Graphic, reason);
        } else {
            QString lastError;
            for (int failed = 0; failed < Attempts;) {
                try {
                    LoadOnce(Graphic, GraphicFileName);
                    break;
                } catch (const Exception& e) {
                    lastError = e.Message();
                    ++failed;
                }
            }
            if (Graphic->Empty() || Graphic->Width() == 0 || Graphic->Height() == 0) {
                reason = lastError.isEmpty() ? QStringLiteral("invalid size") : lastError;
                AssignCross(Graphic, QStringLiteral("invalid size"));
            } else {
                loaded = true;
            }
        }
    } catch (const Exception& e) {
        reason = e.Message();
        try {
            AssignCross(Graphic, reason);
        } catch (const Exception& again) {
            qCWarning(lcModel) << "no placeholder for" << GraphicFileName << again.Message();
        }
    }
    if (Message) *Message = reason;
    return loaded;
}

void TImageItem::LoadImageFile(uint8_t QuickRead, uint8_t FastLoad, bool ApplyRotation)
{
    if (FGraphic->IsEmpty()) {
        const auto* before = dynamic_cast<const TRawReaderSwitches*>(FGraphic.get());
        const bool forcedHalfSize = before && before->ForcedHalfSize();
        NewGraphic(ExtensionIn(FileName, {".thm"}) ? QStringLiteral("*.jpg") : FileName);
        SetReaderSwitches(*FGraphic, QuickRead, FastLoad, forcedHalfSize);
        // A picture turned on opening is resized after the turn, from the whole picture.
        const auto turnsOnOpening = [this] {
            const Variant rotate = IsRaw() ? ReadFromRegistry(QStringLiteral("Raw"), QStringLiteral("AutoRotateOnOpen"), 1)
                                           : ReadFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"), 1);
            return rotate.ToInt() == 1;
        };
        // Only a picture whose EXIF orientation turns it (read quickly, before the picture) is.
        const auto turnsUpright = [this] {
            TOwnedPtr<TTif> tif;
            InitExif(tif, 5120, true);
            return UprightTurnOf(*tif) != 0;
        };
        if (auto* jpeg = dynamic_cast<TJpegGraphic*>(FGraphic.get())) {
            jpeg->SetLoadScaleBox(LoadScaleBox);
            const bool turned = LoadResize && ApplyRotation && turnsOnOpening() && turnsUpright();
            jpeg->SetLoadResize(LoadResize && !turned ? LoadResize : nullptr);
        }
        QString message;
        const bool loaded = LoadGraphic(FGraphic.get(), FileName, LoadAttempts, &message);
        TLoadState& state = Seldom().LoadState;
        state.Graphic = FGraphic.get();
        state.Placeholder = !loaded;
        state.Message = message;
        state.LoadedFrom = FileName;
        const auto* jpeg = dynamic_cast<const TJpegGraphic*>(FGraphic.get());
        state.DataIncomplete = loaded && jpeg && jpeg->DataIncomplete();
        RetrieveResolution();
        UpdateFileInfo(false);
        if (ApplyRotation && loaded && turnsOnOpening()) AutoRotateOnExif(false, -1, false, true);
    }
    if (!FGraphic->IsEmpty()) {
        const auto* jpeg = dynamic_cast<const TJpegGraphic*>(FGraphic.get());
        const bool scaled = jpeg && (jpeg->LoadScaleBox() > 0 || jpeg->LoadedResize()) && jpeg->FileWidth() > 0;
        ImageSize = scaled ? QStringLiteral("%1x%2").arg(jpeg->FileWidth()).arg(jpeg->FileHeight())
                           : QStringLiteral("%1x%2").arg(FGraphic->Width()).arg(FGraphic->Height());
    }
}

void TImageItem::RetrieveResolution()
{
    TResizeSettings settings(nullptr);
    settings.InitializeFromImage(this);
    const auto dpi = uint16_t(std::clamp(Round(settings.Resolution), 0, 65535));
    FGraphic->SetXDotsPerInch(dpi);
    FGraphic->SetYDotsPerInch(dpi);
}

// ---- Saving -----------------------------------------------------------------------------------------------------

bool TImageItem::SaveGraphic(TDibGraphic* Graphic, const QString& SourceFileName, const QString& TargetFileName,
                             bool KeepExif, bool KeepIPTC, int JpegQuality, int64_t MaxFileSize, int Attempts,
                             bool NotifyShell, TTiffCompression Compression)
{
    if (TargetFileName.isEmpty()) return false;
    if (!IsSaveableImageFile(TargetFileName))
        throw Exception(TargetFileName + QLatin1String("\n\n") +
                        Format(TranslateText(QStringLiteral(
                                   "%s can not save this file type. Try saving it to a different file type.")),
                               {QStringLiteral("Brisval")}));
    // A picture read from its source is saved with what that file holds: a file gone since (moved or deleted)
    // cannot give it, and over it the save would put the picture alone. Nothing is written; a window asked
    // the user before it saves.
    if (const TLoadState& loaded = SeldomOrEmpty().LoadState;
        !InWindowSave() && !SourceFileName.isEmpty() && loaded.Graphic == Graphic && Graphic &&
        SameFile(loaded.LoadedFrom, SourceFileName) && !QFileInfo::exists(SourceFileName))
        throw Exception(Format(TranslateText(QStringLiteral("The file %s is no longer there: it was moved or deleted after "
                                                            "it was read. Nothing was written.")),
                               {SourceFileName}));
    // What the target cannot hold of the source: a warning line, or over the source itself a refusal or
    // the window's question.
    if (!CheckSaveLoss(SourceFileName, TargetFileName, Seldom().SaveWarnings)) return false;
    const QString ext = FileExtension(TargetFileName);
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    std::unique_ptr<TGraphic> owned;
    TGraphic* output = Graphic;
    // Pixels turned upright get orientation 1; pixels as the source stores them keep its orientation tag,
    // and where that tag is not written they are turned upright on the way out, so that the file shows
    // the picture the right way up either way.
    const bool turned = ExifTurnOf(Graphic) != 0 || PixelsTurnedByEdit(*this, Graphic);
    const QString metadataFile = SourceFileName.isEmpty() ? QString() : ThumbSideFile(SourceFileName);
    const auto uprightTurn = [&](bool TagWritten) {
        if (turned || TagWritten || SourceFileName.isEmpty()) return 0;
        const TOwnedPtr<TTif> source(NewObject<TTif>());
        source->FileName = metadataFile.isEmpty() ? SourceFileName : metadataFile;
        source->DataSizeLimit = 5120;
        source->Load(true);
        return UprightTurnOf(*source);
    };
    bool tagWritten = false;  // the source's orientation tag goes with pixels as it stores them
    if (FindDibGraphicClass(QLatin1Char('*') + ext)) {
        owned = TargetGraphic(Graphic, ext, JpegQuality, Compression);
        output = owned.get();
        if (!SourceFileName.isEmpty()) {
            // Read whole before the target is replaced: a save over its own source copies nothing from
            // the new file.
            tif->FileName = metadataFile.isEmpty() ? SourceFileName : metadataFile;
            tif->DataSizeLimit = -1;
            tif->FullDng = true;
            tif->Load(true);
            DropProfileOfOtherSpace(*tif, output, TargetFileName);
            // A PNG's colour profile is its iCCP chunk: the one the save converted the colours to, else the
            // source's. Its EXIF data and XMP packet go in chunks of their own; IPTC data has none.
            if (auto* png = dynamic_cast<TPngGraphic*>(owned.get())) {
                QFile chosen(SeldomOrEmpty().SaveProfile);
                if (!chosen.fileName().isEmpty() && chosen.open(QIODevice::ReadOnly))
                    png->SetIccProfile(chosen.readAll());
                else if (tif->HasEmbeddedColorProfile())
                    png->SetIccProfile(ProfileOf(*tif));
            }
            // Without kept metadata the colour profile still goes with the picture (in JPEG and TIFF files).
            if (!KeepsMetadata(*tif, KeepExif, KeepIPTC)) KeepOnlyProfile(*tif, WritesMetadata(output));
        }
        // A PNG's pixels are always written upright: not every reader turns a PNG by its EXIF orientation.
        tagWritten = KeepExif && tif->HasExif() && WritesMetadata(output) && !dynamic_cast<TPngGraphic*>(output);
        if (const int turn = uprightTurn(tagWritten); turn != 0) {
            TurnGraphic(static_cast<TDibGraphic*>(owned.get()), turn);
            SetUprightOrientation(*tif);
        } else if (turned) {
            SetUprightOrientation(*tif);
        }
    } else if (ext.toUpper() == QLatin1String(".GIF")) {
        if (const int turn = uprightTurn(false); turn != 0) {
            TDibGraphic upright;
            upright.Assign(Graphic);
            TurnGraphic(&upright, turn);
            owned = TargetGif(&upright);
        } else {
            owned = TargetGif(Graphic);
        }
        output = owned.get();
    } else if (Graphic && &Graphic->ClassType() == &TDibGraphic::StaticClass()) {
        // A bare bitmap has no file format of its own to fall back on.
        throw EVavuvuroError(QStringLiteral("File type not supported: ") + ext);
    }

    const bool existed = QFileInfo::exists(TargetFileName);
    // A format that carries none of the document (PNG, BMP, ...) is written plain, and says so only of what it
    // was told to keep.
    const bool carried = WritesMetadata(output);
    const QString unwritten = carried ? QString() : UnwrittenMetadata(*tif, TargetFileName, KeepExif, KeepIPTC);
    if (dynamic_cast<TPngGraphic*>(output) && KeepIPTC && tif->HasIPTC())
        Seldom().SaveWarnings << QStringLiteral("\"%1\" was written without its IPTC data: %2")
                                     .arg(TargetFileName, UnwrittenMetadata(*tif, TargetFileName, false, true));
    QString lastError;
    bool written = false;
    QStringList& saveWarnings = Seldom().SaveWarnings;
    const QString& saveProfile = Seldom().SaveProfile;
    for (int count = 0; !written && count <= Attempts;) {
        try {
            if (carried && (KeepsMetadata(*tif, KeepExif, KeepIPTC) || tif->HasEmbeddedColorProfile())) {
                try {
                    WriteWithMetadata(*tif, output, TargetFileName, KeepExif, KeepIPTC, MaxFileSize, saveProfile,
                                      saveWarnings);
                } catch (const Exception& e) {
                    // The EXIF block does not fit: the pixels are turned upright as its orientation tag goes,
                    // and the rest of the metadata is written without it; failing that, the plain picture.
                    // Said only once the file is there: a try that fails altogether warns of nothing.
                    if (auto* dib = dynamic_cast<TDibGraphic*>(output); dib && tagWritten)
                        if (const int turn = uprightTurn(false); turn != 0) TurnGraphic(dib, turn);
                    tagWritten = false;
                    QStringList laterWarnings;
                    if (!WriteWithoutExif(*tif, output, TargetFileName, KeepIPTC, MaxFileSize, saveProfile, laterWarnings)) {
                        laterWarnings.clear();
                        WritePlainFile(output, TargetFileName, 0, laterWarnings);
                        saveWarnings << QStringLiteral("\"%1\" was written without its metadata: %2").arg(TargetFileName, e.Message());
                    } else {
                        saveWarnings << QStringLiteral("\"%1\" was written without its EXIF data: %2").arg(TargetFileName, e.Message());
                    }
                    saveWarnings << laterWarnings;
                }
            } else {
                WritePlainFile(output, TargetFileName, MaxFileSize, saveWarnings);
                if (!unwritten.isEmpty())
                    saveWarnings << QStringLiteral("\"%1\" was written without its metadata: %2").arg(TargetFileName, unwritten);
            }
            if (NotifyShell && QFileInfo::exists(TargetFileName))
                existed ? kvNotifyUpdateFile(TargetFileName) : kvNotifyCreateFile(TargetFileName);
            written = true;
        } catch (const Exception& e) {
            lastError = e.Message();
            ++count;
        }
    }
    if (!written) RaiseSaveError(TargetFileName, lastError);
    RecordImageWrite(TImageWriteKind::Picture, TargetFileName, SourceFileName);
    return true;
}

bool TImageItem::SaveBase(const QString& SourceFileName, const QString& ICCProfileFile, int JpegQuality,
                          int64_t MaxFileSize, bool KeepExif, bool KeepIPTC, bool NotifyShell,
                          TTiffCompression Compression)
{
    ForgetSaveWarnings();
    // What the save writes (the metadata of SourceFileName) and reads back afterwards is the record's own file.
    struct TOwnMetadata {
        QString& Slot;
        const QString Kept = std::exchange(Slot, QString());
        ~TOwnMetadata() { Slot = Kept; }
    } ownMetadata{MetadataSource};
    if (MediumLoaded() && QFileInfo::exists(FileName) && HasNoWriteBit(FileName)) {
        const TModalResult answer = AskOnce(
            QStringLiteral("saveReadOnly"),
            TranslateText(QStringLiteral(
                "The specified output file name is read only. Would you still like to save the file?")),
            {mbYes, mbNo}, 0);
        if (answer != mrYes) return false;
        if (!GiveOwnerWrite(FileName)) {
            Say(TranslateText(QStringLiteral(
                "Failed to remove the read only flag. The image can not be saved to the specified file name.")));
            return false;
        }
    }
    const QString folder = QFileInfo(FileName).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        Say(TranslateText(QStringLiteral("Failed to access or create the specified folder. The image can not be "
                                         "saved to the specified file name.")));
        return false;
    }

    const bool unloadAtEnd = FGraphic->IsEmpty();
    if (unloadAtEnd) Load(0, 0);
    struct TUnloadAtEnd {
        TImageItem* Item;
        ~TUnloadAtEnd() { if (Item) Item->Unload(); }
    } unload{unloadAtEnd ? this : nullptr};

    const TLoadState& loaded = SeldomOrEmpty().LoadState;
    if (IsLoadPlaceholder()) RaiseSaveError(FileName, loaded.Message);
    if (loaded.DataIncomplete && loaded.Graphic == FGraphic.get() && SameFile(FileName, loaded.LoadedFrom))
        RaiseSaveError(FileName, TranslateText(QStringLiteral(
                                     "The picture was read from a damaged file whose data ends early; it is not "
                                     "written over that file.")));

    if (JpegQuality < 1) {
        const TImageModel* model = ImageModel();
        const TOptions* options = model ? ImageItemHooks().ModelOptions(model) : nullptr;
        JpegQuality = options ? options->JPGSaveQuality : DefaultJpegQuality;
    }
    // The colour space and profile travel with the metadata in the save's one write.
    struct TProfileDuringSave {
        TImageItem& Item;
        ~TProfileDuringSave()
        {
            if (TSeldomState* state = Item.FSeldom.load(std::memory_order_acquire)) state->SaveProfile.clear();
        }
    } profile{*this};
    if (CanUpdateExif() || ExtensionIn(FileName, {".png"})) Seldom().SaveProfile = ICCProfileFile.trimmed();
    const bool existed = QFileInfo::exists(FileName);
    if (!SaveGraphic(FGraphic.get(), SourceFileName, FileName, KeepExif, KeepIPTC, JpegQuality, MaxFileSize,
                     SaveAttempts, NotifyShell, Compression))
        return false;
    // The thumbnail refresh is a second write. A new file whose refresh fails is removed and the save fails:
    // a failed save leaves no file. A file written over an existing one cannot be given back; it stays, and
    // the save succeeds with a warning that its thumbnail is the one it had before.
    if (KeepExif) {
        try {
            UpdateExifThumb(true);
        } catch (const Exception& e) {
            if (!existed) {
                QFile::remove(FileName);
                throw;
            }
            Seldom().SaveWarnings << QStringLiteral("\"%1\" was written, but its EXIF thumbnail was not refreshed: %2")
                                         .arg(FileName, e.Message());
        }
    }
    UpdateFileInfo(true);
    return true;
}

bool TImageItem::ConvertTo(const QString& TargetFileName, bool UnloadAfterwards, const QString& ICCProfileFile,
                           int JpegQuality, int64_t MaxFileSize, bool KeepExif, bool KeepIPTC,
                           TTiffCompression Compression)
{
    if (!IsSupportedImageFile(TargetFileName)) return false;
    if (FGraphic->IsEmpty()) UnloadAfterwards = true;
    if (UnloadAfterwards) Load(0, 0);
    struct TUnloadAtEnd {
        TImageItem* Item;
        ~TUnloadAtEnd() { if (Item) Item->Unload(); }
    } unload{UnloadAfterwards ? this : nullptr};

    // The temporary record writes this record's graphic (lent, not copied) and gives it back.
    const auto target = std::make_unique<TImageItem>(nullptr);
    target->FileName = TargetFileName;
    struct TLend {
        TImageItem& From;
        TImageItem& To;
        TLend(TImageItem& f, TImageItem& t) : From(f), To(t), Turned(PixelsTurnedByEdit(f, f.Graphic()))
        {
            const TLoadState state = From.SeldomOrEmpty().LoadState;
            To.ReplaceGraphic(From.ReplaceGraphic(nullptr));
            To.Seldom().LoadState = state;
            From.Seldom().LoadState = state;
            if (Turned) MarkPixelsTurned(To);
        }
        ~TLend()
        {
            const TLoadState state = From.SeldomOrEmpty().LoadState;
            From.ReplaceGraphic(To.ReplaceGraphic(nullptr));
            From.Seldom().LoadState = state;
            From.Seldom().SaveWarnings = To.SaveWarnings();
            if (Turned) MarkPixelsTurned(From);
        }
        const bool Turned;
    } lend(*this, *target);
    return target->SaveBase(FileName, ICCProfileFile, JpegQuality, MaxFileSize, KeepExif, KeepIPTC, true, Compression);
}

}  // namespace brs
