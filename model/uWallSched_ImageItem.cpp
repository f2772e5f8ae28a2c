/*
 * Holds what an image record does without decoding or writing its own file: creation, copying and
 * streaming, lazily made parts, the question whether its thumbnail is stale, and the markup of its
 * info tip. Questions about collection, model, EXIF data and dimensions go through one shared hook
 * table, so records follow a replaced hook at its next call. Schedule, description, bitmap and
 * rarely used state start as null atomic pointers; an accessor makes the object and publishes it
 * by compare-and-swap. Changes to the picture or the medium drop the state derived from them, so
 * code that writes those fields directly must do the same.
 */
#include "uWallSched_ImageItem.h"
#include "uImageSave.h"

#include "uWallSched_Collections.h"
#include "uWallSched_Exif.h"
#include "uWallSched_Model.h"

#include "foundation/system/omPublic_File.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/formats/jpeg/jpegex.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>

namespace brs {

// The threshold is Info, so debug messages of this category stay silent unless logging rules
// enable them.
Q_LOGGING_CATEGORY(lcModel, "brs.model", QtInfoMsg)

namespace {

constexpr int DefaultThumbWidth = 120;

TImageItemHooks DefaultHooks()
{
    TImageItemHooks h;
    h.ShortExif = [](TImageItem& Item) { return Item.ShortExif(); };
    h.ImageDimensions = ReadExifDimensions;
    h.DeterminePhotoDate = DetermineExifPhotoDate;
    h.ExifValue = [](TImageItem& Item, const QString& Tag) { return Item.ExifValueTyped(Tag, AllIFDTypes); };
    h.ImageCollection = [](const TImageItem& Item) { return CollectionOfRecord(Item); };
    h.IsStaticCollection = [](const TImageCollection* Collection) { return IsStaticCollection(Collection); };
    // Leads from the record to its collection and on to that collection's owner. A failed cast at
    // either step gives null, which callers take as "no model".
    h.ImageModel = [](const TImageItem& Item) -> TImageModel* {
        auto* list = dynamic_cast<TOMClass*>(Item.Collection());
        return list ? dynamic_cast<TImageModel*>(list->Owner()) : nullptr;
    };
    h.ThumbSize = [](const TImageModel* Model) { return Model ? Model->Options()->ThumbSize : DefaultThumbWidth; };
    h.ModelOptions = [](const TImageModel* Model) -> TOptions* { return Model ? Model->Options() : nullptr; };
    return h;
}

constexpr int HintFileNameLength = 35;
// Also serves as a marker: StatusBarHintText searches for this exact text to put a colon in its
// place, so both uses must share the constant.
const QString Indent = QStringLiteral("<ind x=\"90\">");

// One line of the info tip: the translated label, then the value in bold.
QString HintLine(const char* Label, const QString& Value)
{
    // Only the value is escaped. The translated label goes in as it is, so markup in a translation
    // takes effect.
    return TranslateText(QString::fromLatin1(Label)) + Indent + QLatin1String("<b>") + Value.toHtmlEscaped() +
           QLatin1String("</b><br>");
}

}  // namespace

// The table is built on the first call, so it can be used at any point of program start. Callers
// get a reference and may assign single hooks; ResetImageItemHooks overwrites the whole table.
TImageItemHooks& ImageItemHooks()
{
    static TImageItemHooks hooks = DefaultHooks();
    return hooks;
}

void ResetImageItemHooks() { ImageItemHooks() = DefaultHooks(); }

// ---- Construction, persistence and copies -----------------------------------------------------------

BRS_PUBLISHED(TImageItem,
    prop("ImageName", &Self::GetImageName, &Self::SetImageName),
    prop("ImageDescription", &Self::ImageDescription, &Self::SetImageDescription),
    prop("FileName", &Self::GetFileName, &Self::SetFileName),
    prop("FileNameOnly", &Self::FileNameOnly),
    prop("FileNamePath", &Self::FileNamePath),
    prop("FileStamp", &Self::FileStamp).Type(TypeInfoTDateTime()),
    prop("FileSize", &Self::FileSize),
    prop("ImageSize", &Self::ImageSize),
    prop("Schedule", &Self::Schedule, &Self::SetSchedule),
    prop("Remark", &Self::Remark),
    prop("HotItem", &Self::HotItem, &Self::SetHotItem),
    prop("Expired", &Self::Expired),
    prop("PhotoDate", &Self::GetPhotoDate, &Self::SetPhotoDate).Type(TypeInfoTDateTime()),
    prop("CleanExifPhotoDate", &Self::CleanExifPhotoDate).Type(TypeInfoTDateTime()),
    prop("UDF1", &Self::UDF1),
    prop("UDF2", &Self::UDF2),
    prop("UDF3", &Self::UDF3),
    prop("UDF4", &Self::UDF4),
    prop("UDF5", &Self::UDF5),
    prop("UserGUID", &Self::UserGUID),
    prop("MediumType", &Self::MediumType, &Self::SetMediumType),
    prop("MediumName", &Self::FMediumName, &Self::SetMediumName),
    prop("MediumSerial", &Self::MediumSerial, &Self::SetMediumSerial),
    prop("EmbedsWav", &Self::EmbedsWav),
    prop("__Rating", &Self::GetRatingProp),
    prop("__Cataloged", &Self::GetCatalogedProp))

TImageItem::TImageItem(TCollection* Collection)
    : TXOMObject(Collection),
      FMadeOn(ScheduleToday())
{
}

// Reads the atomic pointers directly, because the accessors would create a missing schedule or
// description merely to free it.
TImageItem::~TImageItem()
{
    ForgetPixelsTurned(*this);
    Free(FSchedule.load());
    Free(FImageDescription.load());
    delete FSeldom.load();
}

TStringList* TImageItem::MakeImageDescription() const
{
    TStringList* made = NewObject<TStringList>();
    TStringList* expected = nullptr;
    // When another thread stored its list first, the exchange fails and writes that list into
    // expected. The local one is then freed and every caller ends up with the same object.
    if (FImageDescription.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    Free(made);
    return expected;
}

TImageItem::TSeldomState& TImageItem::Seldom()
{
    if (TSeldomState* state = FSeldom.load(std::memory_order_acquire)) return *state;
    auto made = std::make_unique<TSeldomState>();
    TSeldomState* expected = nullptr;
    // Ownership leaves the unique_ptr only after the pointer is stored. A thread that loses the
    // race deletes its own state on return and uses the winner's.
    if (FSeldom.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *expected;
}

// For reading only: the fallback is one constant object shared by all records without state, so a
// query allocates nothing. Writers go through Seldom().
const TImageItem::TSeldomState& TImageItem::SeldomOrEmpty() const
{
    static const TSeldomState empty;
    const TSeldomState* state = FSeldom.load(std::memory_order_acquire);
    return state ? *state : empty;
}

void TImageItem::ForgetLoadState()
{
    ForgetPixelsTurned(*this);
    if (TSeldomState* state = FSeldom.load(std::memory_order_acquire)) state->LoadState = {};
}

void TImageItem::ForgetHintText()
{
    if (TSeldomState* state = FSeldom.load(std::memory_order_acquire)) state->HintText.clear();
}

void TImageItem::ForgetSaveWarnings()
{
    if (TSeldomState* state = FSeldom.load(std::memory_order_acquire)) state->SaveWarnings.clear();
}

// An empty text only clears existing state; going through Seldom() would allocate state just to
// hold nothing.
void TImageItem::SetHintText(const QString& Value)
{
    if (Value.isEmpty())
        ForgetHintText();
    else
        Seldom().HintText = Value;
}

TDibGraphic* TRecordGraphic::Make() const
{
    auto made = std::make_unique<TDibGraphic>();
    TDibGraphic* expected = nullptr;
    if (FValue.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
    return expected;
}

// Neither side ever sees null: a missing Value is replaced by an empty bitmap before the swap, and
// a record whose bitmap was never made hands back a new empty one. The caller owns the result.
std::unique_ptr<TDibGraphic> TRecordGraphic::Exchange(std::unique_ptr<TDibGraphic> Value)
{
    if (!Value) Value = std::make_unique<TDibGraphic>();
    std::unique_ptr<TDibGraphic> held(FValue.exchange(Value.release(), std::memory_order_acq_rel));
    return held ? std::move(held) : std::make_unique<TDibGraphic>();
}

TSchedule* TImageItem::MakeSchedule() const
{
    TSchedule* made = NewObject<TSchedule>(nullptr);
    // Moves the defaults back to the day the record was made. A record made on day 100 whose
    // schedule is first asked for on day 103 starts at 100 and repeats until 107. This happens
    // before the schedule is published, so no other thread sees it half adjusted.
    if (made->StartMoment != FMadeOn) {
        made->StartMoment = FMadeOn;
        made->Repeating()->SetRepeatUntil(FMadeOn + 7);
    }
    // Two threads asking at once: the first schedule stored is the record's.
    TSchedule* expected = nullptr;
    if (FSchedule.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    Free(made);
    return expected;
}

// Negative sizes become 0. Without the upper clamp a file of exactly 4294967296 bytes would wrap
// to 0, which ThumbMustBeRenewed takes as a reason to rebuild the thumbnail.
uint32_t TImageItem::FileSizeOf(int64_t Bytes)
{
    return Bytes <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(Bytes, UINT32_MAX));
}

void TImageItem::Assign(TPersistent* Source)
{
    {
        const std::lock_guard lock(ImageCritical());
        const TModelCopyBracket bracket;
        TXOMObject::Assign(Source);
    }
    // ThumbStream is not among the published properties, so it is copied by hand. A source that is
    // no image record leaves the present thumbnail alone.
    if (auto* src = dynamic_cast<TImageItem*>(Source); src && src != this) ThumbStream = src->ThumbStream;
}

void TImageItem::BaseAssign(TPersistent* Source, bool AssignClasses)
{
    const std::lock_guard lock(ImageCritical());
    const TModelCopyBracket bracket;
    TXOMObject::BaseAssign(Source, AssignClasses);
}

void TImageItem::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    // The reader appends, so the bytes read form a single JPEG only when ThumbStream was empty
    // beforehand.
    Filer.DefineBinaryProperty(QStringLiteral("ThumbData"), [this](const QByteArray& b) { ThumbStream.append(b); },
                               [this] { return ThumbStream; }, true);
    Filer.DefineBinaryProperty(QStringLiteral("MiniThumbData"), [](const QByteArray&) {}, [] { return QByteArray(); },
                               true);
}

// ---- Fields with effects -----------------------------------------------------------------------------

QString TImageItem::GetImageName() const { return FImageName.isEmpty() ? FileNameOnly() : FImageName; }

QString TImageItem::FileNameOnly() const { return QFileInfo(FileName).fileName(); }

QString TImageItem::FileNamePath() const
{
    // The slash itself is kept: "pics/a.jpg" gives "pics/", and a bare "a.jpg" gives an empty
    // text.
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

// The item class is checked as well as the list's type, so a list made for other items gives null
// and SetHotItem then changes this record alone.
TXOMClass* TImageItem::ImageList() const
{
    auto* list = dynamic_cast<TXOMClass*>(Collection());
    return list && list->ItemClass()->InheritsFrom(&TImageItem::StaticClass()) ? list : nullptr;
}

void TImageItem::SetHotItem(bool Value)
{
    // Setting the flag walks the whole list to keep at most one hot record in it; clearing it
    // touches only this record.
    if (Value)
        if (TXOMClass* list = ImageList())
            for (int i = 0; i < list->Count(); ++i)
                if (auto* other = dynamic_cast<TImageItem*>(list->Items(i)); other && other != this) other->FHotItem = false;
    FHotItem = Value;
}

TDateTime TImageItem::GetPhotoDate()
{
    // The initial value is -1, so the first call asks the hook and stores the answer. An answer of
    // 0 or less is not final: the next call asks again. During saving the stored value is returned
    // unchanged, so writing a record neither looks up its date nor alters it.
    if (FPhotoDate <= 0 && !ModelSaving()) FPhotoDate = ImageItemHooks().DeterminePhotoDate(*this);
    return FPhotoDate;
}

// The cached tip must go with each change of medium. Otherwise a record switched from fixed to
// swapable and back would show the tip built before the change.
void TImageItem::SetMediumType(TMediumType Value)
{
    FMediumType = Value;
    ForgetHintText();
}

void TImageItem::SetMediumName(const QString& Value)
{
    FMediumName = Value;
    ForgetHintText();
}

void TImageItem::SetMediumSerial(int32_t Value)
{
    FMediumSerial = Value;
    ForgetHintText();
}

std::unique_ptr<TDibGraphic> TImageItem::ReplaceGraphic(std::unique_ptr<TDibGraphic> Value)
{
    Value = FGraphic.Exchange(std::move(Value));
    // The load state describes the bitmap just taken out (placeholder, EXIF turn, message), so it
    // must not carry over to the new one.
    ForgetLoadState();
    return Value;
}

// ---- Accessors ------------------------------------------------------------------------------------------

QString TImageItem::ImageFileSize() const { return GetSizeString(FileSize, 0, true); }

QString TImageItem::ImageDimensions() { return ImageItemHooks().ImageDimensions(*this); }

QString TImageItem::ExifValue(const QString& TagName) { return ImageItemHooks().ExifValue(*this, TagName); }

TImageCollection* TImageItem::ImageCollection() const { return ImageItemHooks().ImageCollection(*this); }

TImageModel* TImageItem::ImageModel() const { return ImageItemHooks().ImageModel(*this); }

int TImageItem::ThumbWidth() const
{
    const TImageModel* model = ImageModel();
    // A record without a model gets 120 here, without asking the ThumbSize hook.
    return model ? ImageItemHooks().ThumbSize(model) : DefaultThumbWidth;
}


void TImageItem::EnumThumbnail(TDibGraphic* Bitmap) const
{
    if (!Bitmap || ThumbStream.isEmpty()) return;
    try {
        QBuffer buffer;
        buffer.setData(ThumbStream);
        buffer.open(QIODevice::ReadOnly);
        TJPEGImage jpeg;
        jpeg.LoadFromStream(buffer);
        // Decoding goes into a local bitmap first, so damaged bytes raise before the caller's
        // Bitmap is touched.
        TDibGraphic decoded;
        decoded.Assign(&jpeg);
        Bitmap->Assign(&decoded);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "The thumbnail of" << FileName << "does not decode:" << e.Message();
    }
}

void TImageItem::CheckExpired()
{
    if (Expired) return;
    // The file's stamp is compared last, so a record without thumbnail or size is marked without
    // looking at the file.
    if (ThumbStream.isEmpty() || FileSize == 0 || FileStampGMT(FileName) != FileStamp) Expired = true;
}

bool ThumbMustBeRenewed(const TThumbFacts& Facts, TFileStamps* Stamps)
{
    // With the medium absent the file cannot be read again, so an existing thumbnail is kept even
    // when Expired is set.
    if (!Facts.MediumLoaded) return !Facts.HasThumb;
    if (Facts.Expired || !Facts.HasThumb) return true;
    if (Facts.WatchFile) {
        TDateTime stamp = 0;
        const bool exists = Stamps ? Stamps->Read(Facts.FileName, stamp) : TryFileStamp(Facts.FileName, stamp);
        // A watched file that is missing does not count as changed; the decision then falls to
        // FileSize. Any difference counts, also a stamp older than the stored one.
        if (exists && stamp != Facts.FileStamp) return true;
    }
    return Facts.FileSize == 0;
}

// Asks the hooks and the medium here, once, so that ThumbMustBeRenewed needs neither the record
// nor its collection. A record outside any collection is not watched.
TThumbFacts TImageItem::ThumbFacts()
{
    TThumbFacts facts;
    facts.MediumLoaded = MediumLoaded();
    facts.Expired = Expired;
    facts.HasThumb = !ThumbStream.isEmpty();
    const TImageCollection* collection = ImageCollection();
    facts.WatchFile = collection && !ImageItemHooks().IsStaticCollection(collection);
    facts.FileName = FileName;
    facts.FileStamp = FileStamp;
    facts.FileSize = FileSize;
    return facts;
}

bool TImageItem::MustUpdateThumb() { return ThumbMustBeRenewed(ThumbFacts()); }

bool TImageItem::IsSameFileAs(const TImageItem* Other) const
{
    return Other && FMediumType == Other->FMediumType && FMediumName == Other->FMediumName &&
           FMediumSerial == Other->FMediumSerial && FileName.compare(Other->FileName, Qt::CaseInsensitive) == 0;
}

// ---- Hint texts -------------------------------------------------------------------------------------------

QString TImageItem::GetHintText()
{
    // This message is returned without being cached, so the full tip appears on the first call
    // after the medium is back.
    if (!MediumLoaded())
        return Format(TranslateText(QStringLiteral(
                          "Disk or medium where this image is stored can not be accessed.<br><br>Please insert/attach "
                          "medium or drive \"<font color=\"#FF0000\"><b>%s</b></font>\" first.")),
                      {FMediumName.toHtmlEscaped()});
    // The text is stored for swapable media too, but served only for fixed ones; for the others
    // each call builds it afresh.
    if (const QString& cached = SeldomOrEmpty().HintText; !cached.isEmpty() && FMediumType == mtFixed) return cached;

    const QString summary = ImageItemHooks().ShortExif(*this);
    const QString exif =
        summary.isEmpty()
            ? QLatin1String("<font color=\"#AA0000\"><i>") + TranslateText(QStringLiteral("No Exif info available")) +
                  QLatin1String("</i></font>")
            : QLatin1String("<font color=\"#00AA00\"><b>") + summary.toHtmlEscaped() + QLatin1String("</b></font>");
    // The name is shortened before HintLine escapes it, so the cut cannot fall inside an escaped
    // character.
    QString text = HintLine("Source", ShortStringStyle(FileName, HintFileNameLength, false, QStringLiteral("...")));
    text += HintLine("Photo Date/Time", DateTimeToStr(GetPhotoDate()));
    if (FileSize != 0) text += HintLine("Size", ImageFileSize());
    if (const QString dimensions = ImageDimensions();
        !dimensions.isEmpty() && dimensions.compare(QLatin1String("0x0"), Qt::CaseInsensitive) != 0)
        text += HintLine("Dimensions", dimensions);
    text += QLatin1String("<br>") + exif;
    Seldom().HintText = text;
    return text;
}

QString TImageItem::StatusBarHintText()
{
    QString text = GetHintText();
    // Turns the lines into one: a size line becomes "Size: 2 MB; " with its value still bold.
    // Values were escaped earlier, so only the tip's own markup can match.
    text.replace(QLatin1String("<br>"), QLatin1String("; ")).replace(Indent, QLatin1String(": "));
    return QLatin1String("<p align=\"center\">") + text + QLatin1String("</p>");
}

// ---- Operations on the file ---------------------------------------------------------------------------------

void TImageItem::Unload()
{
    const std::lock_guard lock(ImageCritical());
    // Clears the bitmap in place, so pointers obtained from Graphic() stay valid, unlike after
    // ReplaceGraphic. The lock also covers forgetting the load state that belonged to the pixels.
    FGraphic->Clear();
    ForgetLoadState();
}

void TImageItem::Load(uint8_t QuickRead, uint8_t FastLoad) { LoadImageFile(QuickRead, FastLoad, true); }
bool TImageItem::Save(int JpegQuality, int64_t MaxFileSize, const QString& ICCProfileFile, bool KeepExif,
                      bool KeepIPTC, bool NotifyShell, TTiffCompression Compression)
{
    // The record's own file is the metadata source here. SaveBase takes the profile before the
    // quality, the reverse of Save's order, so keep the arguments matched when changing either
    // signature.
    return SaveBase(FileName, ICCProfileFile, JpegQuality, MaxFileSize, KeepExif, KeepIPTC, NotifyShell, Compression);
}

}  // namespace brs
