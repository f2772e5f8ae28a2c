/*
 * Holds the slides and sounds of a show, with picture and sound bytes kept beside the file names.
 * A slide turns a graphic into JPEG bytes and decodes them on request; a sound reads its file into
 * memory and takes its length from those bytes or from the file. The bytes are not published
 * properties, so both types stream and copy them by hand in DefineProperties and Assign. The two
 * lists search by file name, and the sound list can also be rebuilt from names or merged into one
 * file.
 */
#include "uSlideShowItems.h"

#include "uWaveFiles.h"

#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

// ---- TBaseSlideShowItem ----------------------------------------------------------------------------------

BRS_PUBLISHED(TBaseSlideShowItem)

// ---- TSlideShowItem --------------------------------------------------------------------------------------

BRS_PUBLISHED(TSlideShowItem,
    prop("FileName", &Self::FileName),
    prop("Effect", &Self::Effect).Default(127),
    prop("EffectReverse", &Self::EffectReverse).Default(false),
    prop("ShowTimeMs", &Self::ShowTimeMs).Default(2000),
    prop("Caption", &Self::Caption),
    prop("Description", &Self::Description, &Self::SetDescription),
    prop("ImageItem", &Self::ImageItem, &Self::AssignImageItem),
    prop("EffectSetting", &Self::EffectSetting).Default(teOne),
    prop("Background", &Self::Background).Default(0),
    prop("Captions", &Self::Captions).Default(true),
    prop("CaptionList", &Self::CaptionList, &Self::SetCaptionList),
    prop("PictureStreamDate", &Self::PictureStreamDate).Type(TypeInfoTDateTime()),
    prop("CaptionsFont", &Self::CaptionsFont, &Self::SetCaptionsFont),
    prop("CaptionsColor", &Self::CaptionsColor).Default(clNavy),
    prop("CaptionsPosition", &Self::CaptionsPosition).Default(olUpperRight),
    prop("CaptionsBorder", &Self::CaptionsBorder).Default(bsRounded),
    prop("CaptionsType", &Self::CaptionsType).Default(ctNone),
    prop("CaptionOffsetX", &Self::CaptionOffsetX).Default(0),
    prop("CaptionOffsetY", &Self::CaptionOffsetY).Default(0),
    prop("CropToRatio", &Self::CropToRatio).Default(false))

TSlideShowItem::TSlideShowItem(TCollection* Collection)
    : TBaseSlideShowItem(Collection),
      FDescription(new TStringList),
      FImageItem(NewObject<TImageItem>(nullptr)),
      FCaptionList(NewObject<TImageCaptions>(QStringLiteral("Captions"), nullptr)),
      FCaptionsFont(new TFont)
{
    FCaptionsFont->Name = QStringLiteral("Arial");
    FCaptionsFont->Height = 0;
    FCaptionsFont->Color = clWhite;
    FCaptionsFont->Style.Include(fsBold);
}

TSlideShowItem::~TSlideShowItem()
{
    // SetImageItem may have exchanged the image item, so the one freed here is the current one,
    // not necessarily the constructor's.
    delete FCaptionsFont;
    Free(FCaptionList);
    Free(FImageItem);
    delete FDescription;
}

void TSlideShowItem::DefineProperties(TFiler& Filer)
{
    TBaseSlideShowItem::DefineProperties(Filer);
    // The name is the key under which the bytes are stored. After a rename, shows saved under the
    // old name would no longer fill PictureStream.
    Filer.DefineBinaryProperty(QStringLiteral("PictureStreamData"), [this](const QByteArray& b) { PictureStream = b; },
                               [this] { return PictureStream; }, true);
}

void TSlideShowItem::Assign(TPersistent* Source)
{
    TBaseSlideShowItem::Assign(Source);
    // An empty source stream is copied too, so no old picture survives. A source of another type
    // leaves the bytes as they were.
    if (auto* slide = dynamic_cast<TSlideShowItem*>(Source)) PictureStream = slide->PictureStream;
}

// Takes ownership of Value and frees the item held before. Passing the current item must return
// early, or it would be freed while still in use. Null puts a fresh empty item in place, so
// FImageItem is not null afterwards, and clears FileName.
void TSlideShowItem::SetImageItem(TImageItem* Value)
{
    if (Value == FImageItem) return;
    Free(FImageItem);
    FImageItem = Value ? Value : NewObject<TImageItem>(nullptr);
    FileName = Value ? static_cast<const QString&>(Value->FileName) : QString();
}

void TSlideShowItem::StoreGraphic(TGraphic* Graphic, TDateTime Date)
{
    if (!Graphic || Graphic->Empty()) return;
    TDibGraphic drawn;
    // Drawing onto a true-colour bitmap gives the JPEG encoder the same pixel format whatever kind
    // of graphic came in. JPEG is lossy, so storing a decoded picture again costs some quality.
    drawn.NewImage(Graphic->Width(), Graphic->Height(), ifTrueColor, nullptr, 0, 0);
    {
        // The inner block ends the canvas's life before the bitmap is changed further and encoded.
        TDibCanvas canvas = drawn.Canvas();
        Graphic->Draw(*canvas, QRect(0, 0, Graphic->Width(), Graphic->Height()));
    }
    drawn.SetXDotsPerInch(96);
    drawn.SetYDotsPerInch(96);
    TJpegGraphic jpeg;
    jpeg.Assign(&drawn);
    jpeg.SetSaveQuality(90);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(buffer);
    PictureStream = buffer.data();
    PictureStreamDate = Date;
}

void TSlideShowItem::ENumGraphic(TGraphic* Graphic)
{
    if (!Graphic || PictureStream.isEmpty()) return;
    try {
        TJpegGraphic jpeg;
        QBuffer buffer(&PictureStream);
        buffer.open(QIODevice::ReadOnly);
        jpeg.LoadFromStream(buffer);
        // Reached only after the bytes were decoded, so a damaged stream leaves Graphic as it was
        // and is logged, not thrown.
        Graphic->Assign(&jpeg);
    } catch (const Exception& e) {
        qCWarning(lcModel) << "slide picture could not be read:" << FileName << e.Message();
    }
}

// ---- TSlideShowSoundFile ---------------------------------------------------------------------------------

BRS_PUBLISHED(TSlideShowSoundFile,
    prop("FileName", &Self::FileName),
    prop("FadeInTime", &Self::FadeInTime).Default(0),
    prop("FadeOutTime", &Self::FadeOutTime).Default(0),
    prop("Volume", &Self::Volume, &Self::SetVolumeStored).Default(50),
    prop("Loop", &Self::Loop).Default(false),
    prop("LoopCount", &Self::LoopCount).Default(0),
    prop("StartPosition", &Self::StartPosition).Default(0))

void TSlideShowSoundFile::DefineProperties(TFiler& Filer)
{
    TBaseSlideShowItem::DefineProperties(Filer);
    Filer.DefineBinaryProperty(QStringLiteral("SoundStreamData"), [this](const QByteArray& b) { SoundStream = b; },
                               [this] { return SoundStream; }, true);
}

void TSlideShowSoundFile::Assign(TPersistent* Source)
{
    TBaseSlideShowItem::Assign(Source);
    if (auto* sound = dynamic_cast<TSlideShowSoundFile*>(Source)) SoundStream = sound->SoundStream;
}

uint32_t TSlideShowSoundFile::PlayTime() const
{
    // A stream of 16 bytes or fewer counts as no sound: 17 bytes are measured from memory, 16 send
    // the question to the file. With neither to measure, the length is 0.
    if (SoundStream.size() > 16) return SoundDataPlayTime(SoundStream);
    if (!FileName.isEmpty() && QFileInfo::exists(FileName)) return SoundFilePlayTime(FileName);
    return 0;
}

bool TSlideShowSoundFile::LoadStreamFromFile()
{
    // On failure the earlier SoundStream stays in place. A readable but empty file still gives
    // true, with an empty stream.
    QFile file(FileName);
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcModel) << "sound file could not be read:" << FileName << file.errorString();
        return false;
    }
    SoundStream = file.readAll();
    return true;
}

// ---- Lists -----------------------------------------------------------------------------------------------

BRS_PUBLISHED(TSlideShowItems)

TSlideShowItems::TSlideShowItems(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TSlideShowItem::StaticClass(), Name, {}, Owner)
{
}

TSlideShowItem* TSlideShowItems::FindFileName(const QString& Name) const
{
    // Letter case is ignored, so "A.JPG" finds "a.jpg". Of several slides with the same name the
    // first in the list is returned.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FileName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

BRS_PUBLISHED(TSlideShowSoundFiles)

TSlideShowSoundFiles::TSlideShowSoundFiles(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TSlideShowSoundFile::StaticClass(), Name, {}, Owner)
{
}

TSlideShowSoundFile* TSlideShowSoundFiles::AddFile(const QString& Name)
{
    // Sets the name alone: the file is neither checked nor read, and a name already in the list is
    // added again.
    TSlideShowSoundFile* sound = Add();
    sound->FileName = Name;
    return sound;
}

TSlideShowSoundFile* TSlideShowSoundFiles::FindFileName(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FileName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

void TSlideShowSoundFiles::EnumFileNames(TStrings* List) const
{
    if (!List) return;
    // Each name carries its item as a plain pointer, which is valid only as long as that item
    // stays in this list. Names already in List are kept.
    for (int i = 0; i < Count(); ++i) List->AddObject(Items(i)->FileName, Items(i));
}

QString TSlideShowSoundFiles::CommaText() const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i) names << Items(i)->FileName;
    return ToCommaText(names);
}

void TSlideShowSoundFiles::ReadFromStrings(TStrings* Strings)
{
    // Clearing comes before the null check, so null empties the list. The old items' fades,
    // volumes and stored bytes go with them, as the new ones get a name only.
    Clear();
    if (!Strings) return;
    for (int i = 0; i < Strings->Count(); ++i) AddFile(Strings->Get(i));
}

bool TSlideShowSoundFiles::Merge(const QString& FileName) const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i) names << Items(i)->FileName;
    try {
        // Only the names are passed on, in list order, so the merge works from the files and not
        // from the bytes in SoundStream. An Exception becomes a logged warning and false.
        MergeWaveFiles(names, FileName, true);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "sound files not merged into" << FileName << ":" << e.Message();
        return false;
    }
}

}  // namespace brs
