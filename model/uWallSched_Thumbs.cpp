// The image record's thumbnails: the stored thumbnail made from the bitmap, the embedded or side-file
// thumbnail, the offline copy or the full image; the reader threads' path; the web thumbnail and
// web-size files.
#include "uWallSched_Thumbs.h"
#include "uImageSave.h"
#include "uWallSched_Exif.h"
#include "uWallSched_Geometry.h"

#include "foundation/system/omPublic_File.h"
#include "setup/uPublic.h"
#include "setup/uResources.h"
#include "imaging/core/EnRawSwitches.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "uWallSched_Options.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>

namespace brs {

// Makes the small pictures of an image record: JPEG thumbnail bytes kept in ThumbStream, and web
// thumbnails and web-size copies written to disk. CreateThumb and DefineImage go through
// CreateSmall, which picks a source and hands it to StoreThumbFromGraphic for fitting, turning and
// encoding; ReaderDefineImage has its own path and decodes into a local picture. StoreThumb loads
// into the record's graphic when that is empty, while StoreSmallImage works on a copy of the
// record. Frames, effects, colour management and captions come in through the shared ThumbHooks,
// and a hook that is not set is skipped.
Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// JPEG quality for ReaderDefineImage alone; StoreThumbFromGraphic takes its quality from the
// options.
constexpr int ReaderThumbQuality = 80;
// Side in pixels used when DefineImage gets a negative thumbnail size or StoreSmallImage a width
// of -1.
constexpr int WebSizeDefault = 480;
constexpr int BadgeInset = 5;
constexpr int SharpenStrength = 30;

template <class T>
TOwnedPtr<T> Make()
{
    return TOwnedPtr<T>(NewObject<T>(nullptr));
}

// A true-colour copy of any picture into Dest (drawn at (0, 0) for other formats) at Dpi when converted.
void AssignTrueColour(TDibGraphic* Source, TDibGraphic* Dest, int Dpi)
{
    if (Source->ImageFormat() == ifTrueColor) {
        // The source's own resolution is kept here; Dpi matters only for the conversion below.
        Dest->Assign(Source);
        return;
    }
    Dest->NewImage(Source->Width(), Source->Height(), ifTrueColor, nullptr, uint16_t(Dpi), uint16_t(Dpi));
    TDibCanvas canvas = Dest->Canvas();
    Source->Draw(*canvas, QRect(0, 0, Source->Width(), Source->Height()));
}

// A file that cannot be opened gives the same empty bytes as an empty file, so callers see the
// difference only if they test for existence first.
QByteArray ReadWholeFile(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TColor holds red in its lowest byte: 0xFF973F gives red 0x3F, green 0x97 and blue 0xFF.
TRgb RgbOf(TColor Color) { return MakeRgb(uint8_t(Color & 0xFF), uint8_t((Color >> 8) & 0xFF), uint8_t((Color >> 16) & 0xFF)); }

// Loads the record's file into its bitmap for a thumbnail of Box pixels: a JPEG decoded at the codec's
// smallest scale that covers the box, any other file in full.
void LoadScaled(TImageItem& Item, int Box, bool ApplyRotation)
{
    Item.LoadScaleBox = Box;
    Item.LoadImageFile(0, 1, ApplyRotation);
}

// The reader's picture of the image file itself, true colour at 72 dpi, into Picture; the size the file
// holds. A JPEG decodes at the codec's smallest scale that covers Box; other files in full.
QSize LoadReaderPicture(TImageItem& Item, TDibGraphic* Picture, int Box, uint8_t QuickRead, uint8_t FastLoad)
{
    // A GIF goes through the record's own loader and so fills the record's graphic; the other
    // formats below decode into a separate graphic and leave the record's alone. QuickRead and
    // FastLoad take effect in this branch only, since the RAW branch sets its own switches.
    if (QFileInfo(Item.FileName).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0) {
        Item.LoadImageFile(QuickRead, FastLoad, false);
        AssignTrueColour(Item.Graphic(), Picture, 72);
        return {Item.Graphic()->Width(), Item.Graphic()->Height()};
    }
    std::unique_ptr<TGraphic> graphic = NewGraphic(Item.FileName);
    auto* dib = dynamic_cast<TDibGraphic*>(graphic.get());
    if (!dib) return {};
    auto* jpeg = dynamic_cast<TJpegGraphic*>(dib);
    // The box has to be set before the load, which chooses the decoding scale from it.
    if (jpeg) jpeg->SetLoadScaleBox(Box);
    // Layered files give their embedded previews; a RAW file its preview, and only a file without one is
    // developed (at half size).
    if (auto* psd = dynamic_cast<TEnPsdGraphic*>(dib)) psd->SetQuickRead(true);
    if (auto* psp = dynamic_cast<TEnPspGraphic*>(dib)) psp->SetQuickRead(true);
    auto* raw = dynamic_cast<TRawReaderSwitches*>(dib);
    if (raw) {
        raw->SetQuickRead(true);
        raw->SetFastLoad(true);
    }
    try {
        // Reads the whole file for a format that is not RAW, and for a RAW file only after its
        // preview could not be loaded.
        if (!raw || !raw->LoadPreviewFromFile(Item.FileName)) dib->LoadFromFile(Item.FileName);
    } catch (const Exception& e) {
        // A read error is only logged; the test for an empty graphic below decides what the caller
        // gets.
        qCDebug(lcModel) << "picture of" << Item.FileName << "not read:" << e.Message();
    }
    // A default QSize is not valid, so ReaderDefineImage leaves ImageSize as it is, and the
    // untouched Picture makes it return false.
    if (dib->IsEmpty()) return {};
    AssignTrueColour(dib, Picture, 72);
    // A JPEG may have been decoded at a reduced scale, so the file's own size is given: a
    // 4000x3000 file decoded to 500x375 still reports 4000x3000.
    return jpeg ? QSize(jpeg->FileWidth(), jpeg->FileHeight()) : QSize(dib->Width(), dib->Height());
}

// Turns a picture by the document's EXIF orientation (the pixel path of AutoRotateOnTifExif).
void TurnByExif(const TTif& Tif, TDibGraphic* Picture, bool Inverted)
{
    if (!Tif.HasExif()) return;
    const int angle = ExifOrientationTurn(Tif.TagValueByName(QStringLiteral("Orientation"), AllIFDTypes), Inverted);
    if (angle != 0) RotateGraphic(Picture, NormalizeRotateAngle(angle), clWhite);
}

// A web file is never written over the record's own picture (a prefix or folder that names its own place).
void RefuseOwnFile(const TImageItem& Item, const QString& Target)
{
    // Both web methods call this before they load or draw, and neither catches the exception, so a
    // refused target reaches their caller as an error.
    if (SameFile(Item.FileName, Target))
        throw Exception(QStringLiteral("\"%1\" is the picture itself; a web copy is not written over it").arg(Target));
}

// Shrinks a picture to fit Size x Size when a side exceeds it (settings at their reset values).
void ShrinkToBox(TDibGraphic* Picture, int Size)
{
    // A picture already inside the box is left alone, so small pictures are not enlarged.
    if (Picture->Width() <= Size && Picture->Height() <= Size) return;
    auto settings = Make<TResizeSettings>();
    settings->Reset();
    settings->Width = Size;
    settings->Height = Size;
    ResizeGraphic(Picture, *settings);
}

}  // namespace

// One set of hooks for the whole program, built on first use. The reference lets other units
// assign their functions to it.
TThumbHooks& ThumbHooks()
{
    static TThumbHooks hooks;
    return hooks;
}

void ResetThumbHooks() { ThumbHooks() = TThumbHooks(); }

// Placement picks the corner or edge that X and Y are measured from: 1 lower left, 2 upper right,
// 3 lower right, 4 centre, 5 top centre, 6 bottom centre, any other value upper left. X is ignored
// for 4 to 6 and Y for 4. With an 800x600 image, a 100x50 overlay, X 10 and Y 5, placement 3 gives
// (690, 545) and placement 4 gives (350, 275).
QPoint OverlayPosition(int Placement, int X, int Y, QSize Image, QSize Overlay)
{
    const int W = Image.width(), H = Image.height(), w = Overlay.width(), h = Overlay.height();
    // An overlay larger than the image gets a negative position, so it stays centred and sticks
    // out on both sides: width 140 on 100 gives -20.
    const int centreX = Round(W / 2.0 - w / 2.0), centreY = Round(H / 2.0 - h / 2.0);
    switch (Placement) {
    case 1: return {X, H - Y - h};
    case 2: return {W - X - w, Y};
    case 3: return {W - X - w, H - Y - h};
    case 4: return {centreX, centreY};
    case 5: return {centreX, Y};
    case 6: return {centreX, H - Y - h};
    default: return {X, Y};
    }
}

// ---- File names ----------------------------------------------------------------------------------------------

bool IsGUIDForm(const QString& Text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    // 38 is the 36 characters of the GUID plus two braces. The length test also turns away a text
    // with a trailing line break, which "$" alone would accept.
    return Text.size() == 38 && form.match(Text).hasMatch();
}

QString CatalogItemFileName(const QString& Kind, const QString& GUID)
{
    // The GUID becomes part of a path, so a text of another form gives an empty name, which
    // ReaderDefineImage takes as no offline copy.
    if (!IsGUIDForm(GUID)) return QString();
    QString folder = CatalogDir;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // The subfolder is the first characters of the GUID, the opening brace included: level 3 puts
    // {370BE59A-...} into the folder "{37". A negative level is raised to 0 because left() with a
    // negative count would return the whole GUID.
    return folder + Kind + QLatin1Char('/') + GUID.left(std::max(0, CatalogThumbStorageLevel)) + QLatin1Char('/') +
           GUID + QLatin1String(".thm");
}

QString TImageItem::OfflineThumbFileName() const { return CatalogItemFileName(QStringLiteral("Thumbs"), GUID()); }

QString TImageItem::_BuildThumbFileName(const QString& Prefix, bool Unique) const
{
    // Prefix is joined directly to the file name, so a folder must bring its own trailing slash,
    // and text after the last slash becomes the start of the name.
    QString name = Prefix + FileNameOnly();
    // Only "jpg" in any case counts as the right ending; a name ending in ".jpeg" becomes
    // ".jpeg.jpg".
    if (QFileInfo(name).suffix().toLower() != QLatin1String("jpg")) name += QLatin1String(".jpg");
    // Cleaned first, so that the name found free is the one used and its "(n)" stays.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // Only the part after the last slash is cleaned, so the folders stay as given. Without a slash
    // the index is -1, the folder part is empty and the whole name is cleaned.
    name = name.left(slash + 1) + BuildValidFileName(name.mid(slash + 1));
    return Unique ? UniqueFileName(name, -1, QStringLiteral("("), QStringLiteral(")")) : name;
}

// Not made unique, so storing the same picture again in the same folder gives the same target
// name.
QString TImageItem::_BuildImageFileName(const QString& Prefix) const { return _BuildThumbFileName(Prefix, false); }

// ---- The stored thumbnail -------------------------------------------------------------------------------------

void TImageItem::StoreThumbFromGraphic(TDibGraphic* Source, TResizeSettings* Settings, QIODevice* Target,
                                       bool Square, bool Orient)
{
    // On these early returns Target is not touched; CreateThumb then ends with an empty
    // ThumbStream, because its buffer is new.
    if (!Source || !Settings || !Target) return;
    if ((Settings->Width == 0 && Settings->Height == 0) || (Source->Width() == 0 && Source->Height() == 0)) return;
    // A scratch record with the same file name lets AutoRotateOnExif turn the small picture by the
    // file's orientation, while the caller's source keeps its pixels.
    auto temp = Make<TImageItem>();
    temp->FileName = FileName;
    auto jpeg = std::make_unique<TJpegGraphic>();
    AssignTrueColour(Source, jpeg.get(), 96);
    // The scratch record takes ownership in the next step; this plain pointer is kept to go on
    // working with the same graphic.
    TJpegGraphic* picture = jpeg.get();
    temp->ReplaceGraphic(std::move(jpeg));
    if (Square) CropGraphicToRatio(picture, true, 1, 1);
    // Width is passed for both sides, so the canvas is square and Settings->Height has no
    // influence on it.
    CanvasSizeGraphic(picture, Settings->Width, Settings->Width, clWhite, wdCenter, true, false);
    if (const TOptions* options = OptionsOf(*this)) picture->SetSaveQuality(options->ThumbQuality);
    // A picture that was turned upright when it was loaded is not turned a second time.
    if (Orient && !IsNef() && ExifTurnOf(Source) == 0)
        temp->AutoRotateOnExif(false, picture->SaveQuality(), false, true);
    const QByteArray bytes = EncodeJpeg(temp->Graphic(), picture->SaveQuality());
    // The stream is emptied first: a buffer is cleared, a file cut to nothing.
    if (auto* buffer = dynamic_cast<QBuffer*>(Target)) buffer->buffer().clear();
    else if (auto* file = dynamic_cast<QFileDevice*>(Target)) file->resize(0);
    // Emptying the target does not move its position back; without the seek, a target written
    // before would get a gap in front of the new bytes.
    Target->seek(0);
    Target->write(bytes);
}

bool TImageItem::CreateThumb(TResizeSettings* Settings, bool Orient, bool UseEmbedded, bool Ignored,
                             bool RebuildExifThumb)
{
    // The bytes are gathered in a local buffer because CreateSmall clears ThumbStream at its
    // start. If it throws, the record is left with an empty thumbnail, not the old one.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const bool result = CreateSmall(&stream, Settings, Orient, UseEmbedded, Ignored, RebuildExifThumb);
    ThumbStream = stream.data();
    return result;
}

bool TImageItem::CreateSmall(QIODevice* Target, TResizeSettings* Settings, bool Orient, bool UseEmbedded, bool,
                             bool RebuildExifThumb)
{
    ThumbStream.clear();
    if (UseEmbedded && !IsNef()) {
        // A picture already in the record is used before any embedded thumbnail, and it stays
        // loaded, as no unloading guard is set up on this path.
        if (!FGraphic->IsEmpty()) {
            StoreThumbFromGraphic(FGraphic.get(), Settings, Target, false, Orient);
            return false;
        }
        try {
            // The guard belongs to the try block, so it has finished before the handler runs and
            // before the code below tests whether the graphic is empty.
            TUnloadAtEnd clear{this, true};
            ReplaceGraphic(std::make_unique<TJpegGraphic>());
            const QString exifFile = ExifFileName();
            // A .thm side file is decoded as a JPEG in its own right, with no search for a
            // thumbnail inside it.
            if (QFileInfo(exifFile).suffix().compare(QLatin1String("thm"), Qt::CaseInsensitive) == 0) {
                if (QFileInfo::exists(exifFile)) DecodeJpegInto(ReadWholeFile(exifFile), FGraphic.get());
                StoreThumbFromGraphic(FGraphic.get(), Settings, Target, false, Orient);
                return true;
            }
            auto tif = Make<TTif>();
            tif->FileName = exifFile;
            tif->Load(true, false);
            if (const QByteArray* thumb = tif->ThumbStream()) {
                DecodeJpegInto(*thumb, FGraphic.get());
                const int box = std::max(Settings->Width, Settings->Height);
                // A thumbnail smaller than the box would have to be enlarged, so the picture file
                // itself is decoded instead. A 160x120 thumbnail serves a box of 150; for a box of
                // 300 the file is read.
                if (std::max(FGraphic->Width(), FGraphic->Height()) < box) {
                    auto temp = Make<TImageItem>();
                    temp->FileName = FileName;
                    temp->SetMediumType(FMediumType);
                    temp->SetMediumName(FMediumName);
                    temp->SetMediumSerial(FMediumSerial);
                    // With Orient set, the load leaves out its own rotation, because
                    // StoreThumbFromGraphic turns the picture afterwards.
                    LoadScaled(*temp, box, !Orient);
                    FGraphic->Assign(temp->Graphic());
                }
                StoreThumbFromGraphic(FGraphic.get(), Settings, Target, false, Orient);
                return true;
            }
        } catch (const Exception& e) {
            qCDebug(lcModel) << "embedded thumbnail of" << FileName << "not used:" << e.Message();
        }
        // Reached when there is no embedded thumbnail or it failed; clearing the flag makes the
        // method return false after the full picture was used.
        UseEmbedded = false;
    }
    ForgetHintText();
    // Taken before anything is loaded: the guard, the load and the half-size reset below all
    // depend on it, so a picture the caller had loaded is neither read again nor unloaded here.
    const bool load = FGraphic->IsEmpty();
    TUnloadAtEnd unload{this, load};
    // Loaded here for an oriented thumbnail, the picture skips the open-time rotation setting and is turned
    // by its EXIF orientation below, so it comes out upright whatever that setting says. A RAW file gives
    // its preview when it has one; only a file without one is developed (at half size).
    if (load && !LoadRawPreview()) {
        if (Orient)
            LoadImageFile(1, 1, false);
        else
            Load(1, 1);
    }
    StoreThumbFromGraphic(FGraphic.get(), Settings, Target, false, Orient);
    // Has to come before the return, while the guard still leaves the picture in the record.
    if (RebuildExifThumb) UpdateExifThumb(true);
    // The half size asked of a RAW graphic loaded here holds for this thumbnail only.
    if (load)
        if (auto* raw = dynamic_cast<TRawReaderSwitches*>(FGraphic.get())) raw->SetForcedHalfSize(false);
    return UseEmbedded;
}

bool TImageItem::LoadRawPreview()
{
    // A false result sends CreateSmall on to its ordinary load, so not being RAW, a missing file
    // and a missing preview need no separate handling there.
    if (!IsRaw() || !QFileInfo(FileName).isFile()) return false;
    NewGraphic(FileName);
    auto* raw = dynamic_cast<TRawReaderSwitches*>(FGraphic.get());
    if (!raw) return false;
    // Both switches are set before the preview is read, as they steer the reading.
    raw->SetQuickRead(true);
    raw->SetFastLoad(true);
    if (!raw->LoadPreviewFromFile(FileName)) return false;
    TLoadState& state = Seldom().LoadState;
    // Wiped first so that no mark of an earlier load, such as a turn, sticks to the preview; then
    // the state is tied to this graphic and file.
    state = {};
    state.Graphic = FGraphic.get();
    state.LoadedFrom = FileName;
    // This is the size of the preview as decoded, which can be smaller than the developed picture.
    ImageSize = QStringLiteral("%1x%2").arg(FGraphic->Width()).arg(FGraphic->Height());
    return true;
}

bool TImageItem::DefineImage(const QString& ImageFileName, bool MakeThumb, int ThumbSize, bool UseEmbedded,
                             bool Ignored, bool Orient)
{
    const QString name = ImageFileName.isEmpty() ? FileName : ImageFileName;
    try {
        // Checked before FileName is assigned, so a file refused here leaves the record as it was.
        if (!MediumLoaded() || !QFileInfo::exists(name) || !IsSupportedImageFile(name)) return false;
        FileName = name;
        if (MakeThumb) {
            // -1 asks for the resize's default size, as for the web copies.
            if (ThumbSize < 0) ThumbSize = WebSizeDefault;
            auto settings = Make<TResizeSettings>();
            settings->Reset();
            // The box is square: the embedded thumbnail is measured against the requested size, not the
            // reset height.
            settings->Width = ThumbSize;
            settings->Height = ThumbSize;
            // The result is not looked at: it tells which source was used, not whether a thumbnail
            // was made.
            CreateThumb(settings.get(), Orient, UseEmbedded, Ignored, false);
        }
        UpdateFileInfo(false);
        return true;
    } catch (const Exception& e) {
        // Errors end here as a false result, so callers need no handler of their own for a bad
        // file.
        qCInfo(lcModel) << "image" << name << "not defined:" << e.Message();
        return false;
    }
}

bool TImageItem::ReaderDefineImage(const QString& ImageFileName, bool MakeThumb, int ThumbSize, uint8_t QuickRead,
                                   uint8_t FastLoad, bool Orient, bool UseOffline)
{
    // No check for existence at this point: a missing file is answered further down with a
    // crossed-out picture.
    if (!ImageFileName.isEmpty()) FileName = ImageFileName;
    if (!MakeThumb) return true;
    // A picture that was loaded before the call is kept; one that the GIF path loads into the
    // record is given to the guard to clear.
    const bool wasEmpty = FGraphic->IsEmpty();
    TUnloadAtEnd clear{this, wasEmpty};
    try {
        TOwnedPtr<TTif> tif;
        InitExif(tif, 10240);
        // The size from the file's tags comes first; only if it is empty does the size found by
        // decoding replace it below.
        ImageSize = tif->Dimensions();
        TJpegGraphic picture;
        bool fromOffline = false;
        const QString offline = UseOffline ? OfflineThumbFileName() : QString();
        const QString thm = ThmFileOf(FileName);
        // The first source that applies wins, cheap ones before costly ones: the loaded picture,
        // the cross for a missing file, the offline copy, the .thm file, the embedded thumbnail,
        // and last the file itself.
        if (!wasEmpty) {
            picture.Assign(FGraphic.get());
        } else if (!QFileInfo::exists(FileName)) {
            TBitmap cross;
            // A missing file still yields a thumbnail and a true result, so the return value does
            // not tell whether the file exists.
            CrossImage(&cross, ThumbSize, ThumbSize, QStringLiteral("not exists"));
            picture.AssignFromBitmapHandle(cross);
        } else if (!offline.isEmpty() && QFileInfo::exists(offline)) {
            DecodeJpegInto(ReadWholeFile(offline), &picture);
            fromOffline = true;
        } else if (!thm.isEmpty()) {
            DecodeJpegInto(ReadWholeFile(thm), &picture);
        } else if (const QByteArray* thumb = tif->ThumbStream()) {
            DecodeJpegInto(*thumb, &picture);
        } else {
            const QSize size = LoadReaderPicture(*this, &picture, ThumbSize, QuickRead, FastLoad);
            if (ImageSize.isEmpty() && size.isValid())
                ImageSize = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        }
        // Cleared only after the source has been read, so an error thrown above leaves the earlier
        // thumbnail in place, while an empty picture leaves none.
        ThumbStream.clear();
        if (picture.Width() == 0 || picture.Height() == 0) return false;
        // An offline copy is taken as finished: it is neither shrunk nor turned, only encoded
        // again.
        if (!fromOffline) ShrinkToBox(&picture, ThumbSize);
        const bool upright = !wasEmpty && ExifTurnOf(FGraphic.get()) != 0;
        // Turning after shrinking moves fewer pixels, and because the box is square a quarter turn
        // still fits it. A loaded picture that was already turned is left out, or it would be
        // turned twice.
        if (!fromOffline && Orient && !upright) TurnByExif(*tif, &picture, true);
        ThumbStream = EncodeJpeg(&picture, ReaderThumbQuality);
        return true;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "reader thumbnail of" << FileName << "not made:" << e.Message();
        return false;
    }
}

// ---- Web files -----------------------------------------------------------------------------------------------

QString TImageItem::StoreThumb(const QString& Prefix, TFrameDesign* Design, QString& Dimensions,
                               TResizeSettings* Settings, THTMLResource* Background, bool Square, bool Unique,
                               bool Orient, TColor BackgroundColor, TDibGraphic* Badge)
{
    // Set before the first return, so the caller gets a readable size even when no file is
    // written.
    Dimensions = QStringLiteral("0x0");
    if (Prefix.isEmpty() || !Settings) return QString();
    const QString target = _BuildThumbFileName(Prefix, Unique);
    RefuseOwnFile(*this, target);
    const bool load = FGraphic->IsEmpty();
    TUnloadAtEnd unload{this, load};
    if (load) Load(0, 0);
    // Written into the caller's settings, so the width chosen here is still there after the call.
    if (Settings->Width < 1) Settings->Width = ThumbWidth();
    if (IsRaw()) Orient = false;

    // The thumbnail is encoded to memory and decoded again, so that cropping, fitting and turning
    // stay the work of StoreThumbFromGraphic alone.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    StoreThumbFromGraphic(FGraphic.get(), Settings, &stream, Square, Orient);
    TJpegGraphic thumb;
    DecodeJpegInto(stream.data(), &thumb);
    int W = thumb.Width(), H = thumb.Height();
    QPoint offset(0, 0);
    std::unique_ptr<TPicture> picture;
    if (Background) {
        picture = std::make_unique<TPicture>();
        Background->EnumPicture(picture.get());
        // The canvas takes the larger side in each direction and the thumbnail is centred on it:
        // 100x100 on a 140x120 background gives 140x120 with an offset of (20, 10).
        W = std::max(W, picture->Width());
        H = std::max(H, picture->Height());
        offset = {Round((W - thumb.Width()) / 2.0), Round((H - thumb.Height()) / 2.0)};
    }
    auto bitmap = std::make_unique<TJpegGraphic>();
    bitmap->NewImage(W, H, ifTrueColor, nullptr, uint16_t(thumb.XDotsPerInch()), uint16_t(thumb.YDotsPerInch()));
    // Filled before drawing, so the colour shows wherever the background or the thumbnail does not
    // cover the canvas.
    bitmap->Fill(RgbOf(BackgroundColor));
    {
        TDibCanvas canvas = bitmap->Canvas();
        if (picture && picture->Graphic()) picture->Graphic()->Draw(*canvas, QRect(0, 0, W, H));
        thumb.Draw(*canvas, QRect(offset, QSize(thumb.Width(), thumb.Height())));
        if (Badge && !Badge->IsEmpty()) {
            TDibGraphic badge;
            // Transparency is set on a copy, so the caller's badge keeps its own setting.
            badge.Assign(Badge);
            badge.SetTransparent(true);
            // Placed from the lower right corner: a 16x16 badge on a 140x120 canvas lands at (119,
            // 99).
            badge.Draw(*canvas, QRect(W - BadgeInset - badge.Width(), H - BadgeInset - badge.Height(), badge.Width(),
                                      badge.Height()));
        }
    }
    if (Design && ThumbHooks().Frame) ThumbHooks().Frame(Design, *this, *bitmap);
    // Read after the frame hook, which gets the bitmap itself and may change its size.
    Dimensions = QStringLiteral("%1x%2").arg(bitmap->Width()).arg(bitmap->Height());
    const TOptions* options = OptionsOf(*this);
    // A JPEG source is saved at full quality; other sources use the option, or 85 when the record
    // has no options.
    const int quality = IsJpegFileName(FileName) ? 100 : options ? options->JPGQuality : 85;
    bitmap->SetSaveProgressive(false);
    bitmap->SetSaveQuality(quality);
    SaveGraphic(bitmap.get(), FileName, target, false, false, quality, 0, 3, false, tcLZW);
    return target;
}

QString TImageItem::StoreSmallImage(const QString& Folder, TFrameDesign* Design, QString& Dimensions,
                                    TResizeSettings* Settings, THTMLResource* Overlay, int OverlayX, int OverlayY,
                                    int OverlayPlacement, bool, bool KeepMetadata, bool AutoRotate,
                                    TColor BackgroundColor, TImageCaptions* Captions, TICSSettings* ColorSettings,
                                    TEffectObjects* Effects, TStrings* BatchResults, TOptions* Options, bool Sharpen)
{
    Dimensions = QStringLiteral("0x0");
    if (!Settings) return QString();
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (!folder.isEmpty()) QDir().mkpath(folder);
    const QString target = _BuildImageFileName(folder);
    RefuseOwnFile(*this, target);

    // The steps below change pixels, so they run on a copy and the record's own picture stays as
    // it is.
    auto copy = Make<TImageItem>();
    copy->Assign(this);
    copy->Graphic()->Assign(FGraphic.get());
    // The marks of an earlier turn are carried over by hand, so that the rotation and the save
    // below know the copied pixels are already turned.
    if (const int turned = ExifTurnOf(FGraphic.get()); turned != 0) copy->MarkExifTurn(turned);
    if (PixelsTurnedByEdit(*this, FGraphic.get())) MarkPixelsTurned(*copy);
    // When the record has no picture loaded, the copy loads the file and the record stays empty.
    if (copy->Graphic()->IsEmpty()) copy->Load(0, 1);
    TDibGraphic* picture = copy->Graphic();

    // -1 asks for the default box of 480x480 and -2 for the picture's own size. The resolved
    // numbers go into the caller's object, so a caller that uses it for several pictures has to
    // set -1 or -2 again each time.
    if (Settings->Width == -1) {
        Settings->Width = Settings->Height = WebSizeDefault;
        Settings->Proportional = true;
        Settings->ProportionalSetting = rsAuto;
    } else if (Settings->Width == -2) {
        Settings->Width = picture->Width();
        Settings->Height = picture->Height();
        Settings->Proportional = true;
        Settings->ProportionalSetting = rsAuto;
    }
    // A picture with both sides under the width is set on a square instead of being enlarged:
    // 300x200 at width 480 stands at (90, 140) on a 480x480 field. After -2 this cannot apply, as
    // the width is the picture's own.
    if (std::max(picture->Width(), picture->Height()) < Settings->Width) {
        auto square = std::make_unique<TDibGraphic>();
        square->NewImage(Settings->Width, Settings->Width, ifTrueColor, nullptr, uint16_t(picture->XDotsPerInch()),
                         uint16_t(picture->YDotsPerInch()));
        square->Fill(RgbOf(BackgroundColor));
        {
            TDibCanvas canvas = square->Canvas();
            // The background is a filled rectangle whose outline the canvas's pen (black, 1 pixel) draws.
            canvas->setPen(Qt::black);
            // A rectangle drawn with a 1 pixel pen covers one pixel more than its given width, so
            // 1 is taken off to keep the right and bottom lines inside the square.
            canvas->drawRect(0, 0, Settings->Width - 1, Settings->Width - 1);
            const QPoint at = OverlayPosition(4, 0, 0, QSize(Settings->Width, Settings->Width),
                                              QSize(picture->Width(), picture->Height()));
            picture->Draw(*canvas, QRect(at, QSize(picture->Width(), picture->Height())));
        }
        picture->Assign(square.get());
    }
    // Resized first, so that effects, sharpening, frame, overlay and captions work at the final
    // scale and are not scaled down with the picture.
    ResizeGraphic(picture, *Settings);

    if (Effects && ThumbHooks().Effects) ThumbHooks().Effects(Effects, *copy, folder, BatchResults);
    if (ColorSettings && ThumbHooks().ColorManagement) ThumbHooks().ColorManagement(ColorSettings, *copy, Options);
    if (Sharpen) {
        TSharpenTransform sharpen;
        sharpen.Strength = SharpenStrength;
        sharpen.Apply(copy->Graphic());
    }
    // Turned before the frame, overlay and captions are added, or they would be turned along with
    // the picture.
    if (AutoRotate && !IsRaw()) copy->AutoRotateOnExif(false, -1, true, true);
    if (Design && ThumbHooks().Frame) ThumbHooks().Frame(Design, *copy, *copy->Graphic());
    if (Overlay) {
        TPicture overlay;
        Overlay->EnumPicture(&overlay);
        if (overlay.Graphic() && overlay.Width() > 0) {
            // The graphic and its size are fetched anew, since the turn and the frame may have
            // changed them since the resize.
            TDibGraphic* g = copy->Graphic();
            const QPoint at = OverlayPosition(OverlayPlacement, OverlayX, OverlayY, QSize(g->Width(), g->Height()),
                                              QSize(overlay.Width(), overlay.Height()));
            TDibCanvas canvas = g->Canvas();
            overlay.Graphic()->Draw(*canvas, QRect(at, QSize(overlay.Width(), overlay.Height())));
        }
    }
    // Drawn last, so captions lie over the frame and the overlay.
    if (Captions && ThumbHooks().Captions) ThumbHooks().Captions(Captions, *copy, Options);
    // Saved by the copy, which knows whether its picture was turned upright (orientation 1 is written then).
    const struct TWarningsBack {
        // Hands the copy's save warnings to this record when the scope ends, even if the save
        // throws. It is declared after the copy and so destroyed before it, which keeps both
        // references valid.
        TImageItem& From;
        TImageItem& To;
        ~TWarningsBack()
        {
            if (!From.SaveWarnings().isEmpty()) To.Seldom().SaveWarnings << From.SaveWarnings();
        }
    } warnings{*copy, *this};
    copy->SaveGraphic(copy->Graphic(), FileName, target, KeepMetadata, KeepMetadata,
                      Options ? Options->JPGQuality : -1, 0, 3, false, tcLZW);
    // Taken from the copy after all steps, so a frame or a quarter turn is included in the size
    // given back.
    Dimensions = QStringLiteral("%1x%2").arg(copy->Graphic()->Width()).arg(copy->Graphic()->Height());
    return target;
}

}  // namespace brs
