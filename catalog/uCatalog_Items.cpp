// The catalogue's records and their collections: catalogue items with their thumbnail files and the mapping
// to and from image records, labels, media and ratings.
//
// The records and their collections: TCatalogItem (thumbnail files, the mapping to and from image records),
// TCatalogItems, TCatalogItemProp and TCatalogItemProps (labels and categories), TCatalogMedium(s), TRatingObject.
#include "uCatalog.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Thumbs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace brs {

namespace {

// The entries of Folder named Stem plus Extension in any spelling of its letters, as a listing of the folder
// finds them (every entry but folders, a link to a folder counting as one), sorted by name; none when the
// extension has too many letters for each spelling to be tried.
std::optional<QStringList> SpellingsPresent(const QDir& Folder, const QString& Stem, const QString& Extension)
{
    std::vector<qsizetype> letters;
    for (qsizetype i = 0; i < Extension.size(); ++i) {
        const QChar c = Extension[i];
        // Outside ASCII the upper and lower form of a letter need not be a simple pair, so the
        // caller is told to list the folder instead.
        if (c.unicode() >= 128) return std::nullopt;
        if (c.isLetter()) letters.push_back(i);
    }
    // Each letter doubles the number of lookups: ".xmp" has three letters and costs 8, while the
    // limit of six allows 64. Dots and digits do not count.
    if (letters.size() > 6) return std::nullopt;
    QStringList names;
    // Bit l of the mask chooses lower case for letter l. For ".xmp", mask 0 gives ".XMP", mask 5
    // gives ".xMp" and mask 7 gives ".xmp".
    for (int mask = 0; mask < (1 << letters.size()); ++mask) {
        QString spelt = Extension;
        for (size_t l = 0; l < letters.size(); ++l)
            spelt[letters[l]] = (mask & (1 << l)) ? spelt[letters[l]].toLower() : spelt[letters[l]].toUpper();
        const QString name = Stem + spelt;
        const QByteArray path = QFile::encodeName(Folder.filePath(name));
        struct stat entry {}, target {};
        // lstat looks at the entry itself, so a link whose target is gone still counts as present,
        // as it would in a listing.
        if (::lstat(path.constData(), &entry) != 0) continue;
        if (::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
        if (!names.contains(name)) names << name;
    }
    // Sorting makes the result independent of the order in which the masks were tried, so the
    // caller's first match is stable.
    names.sort();
    QStringList files;
    for (const QString& name : std::as_const(names)) files << Folder.filePath(name);
    return files;
}

// A thumbnail file larger than this is no thumbnail; it is left alone.
constexpr qint64 MaxThumbFileSize = qint64(32) << 20;

// The bytes of a thumbnail file; empty when it is missing, unreadable or too large.
QByteArray ReadThumbFile(const QString& FileName)
{
    QFile file(FileName);
    // The size is checked before reading, so an oversized file is not pulled into memory. A file
    // of exactly 32 MiB is still read.
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxThumbFileSize) return {};
    return file.readAll();
}

// Whether the file already holds exactly these bytes.
bool HoldsBytes(const QString& FileName, const QByteArray& Bytes)
{
    const QFileInfo info(FileName);
    // The sizes are compared first, so the file is read just when they agree.
    return info.isFile() && info.size() == Bytes.size() && ReadThumbFile(FileName) == Bytes;
}

}  // namespace

// ---- Catalogue items ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TBaseCatalogItem)
BRS_PUBLISHED(TBaseCatalogItems)

BRS_PUBLISHED(TCatalogItem,
    prop("FileName", &Self::FileName),
    prop("DateTimeStamp", &Self::DateTimeStamp).Type(TypeInfoTDateTime()),
    prop("FileSize", &Self::FileSize),
    prop("FileStamp", &Self::FileStamp).Type(TypeInfoTDateTime()),
    prop("Rating", &Self::Rating),
    prop("MediumType", &Self::MediumType),
    prop("MediumName", &Self::MediumName),
    prop("MediumSerial", &Self::MediumSerial),
    prop("ImageName", &Self::ImageName),
    prop("ImageDescription", &Self::ImageDescription, &Self::SetImageDescription),
    prop("UDF1", &Self::UDF1),
    prop("UDF2", &Self::UDF2),
    prop("UDF3", &Self::UDF3),
    prop("UDF4", &Self::UDF4),
    prop("UDF5", &Self::UDF5),
    prop("ThumbFile", &Self::ThumbFile),
    prop("SmallFile", &Self::SmallFile),
    prop("MediumFile", &Self::MediumFile),
    prop("PlaceHolders", &Self::PlaceHolders),
    prop("UserGUID", &Self::UserGUID),
    prop("Definition", &Self::Definition, &Self::SetDefinition),
    prop("Data", &Self::Data).Stored(false))

namespace {

// The object in Slot, made by Make when there is none yet; a thread that loses the race frees its own.
template <typename T, typename TMake>
T* MadeOnce(std::atomic<T*>& Slot, TMake Make)
{
    // The acquire load pairs with the release in the exchange: a thread that sees the pointer also
    // sees the finished object behind it.
    T* current = Slot.load(std::memory_order_acquire);
    if (current) return current;
    // Two threads may both get this far, so Make can run twice at once and must do nothing beyond
    // building an object.
    T* made = Make();
    if (Slot.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
    Free(made);
    // The failed exchange has put the winner's pointer into current, so both threads return the
    // same object.
    return current;
}

}  // namespace

TCatalogItem::TCatalogItem(TCollection* Collection) : TBaseCatalogItem(Collection) {}

TCatalogItem::~TCatalogItem()
{
    // The two lists are made on first use, so a slot can still be null here.
    Free(FDefinition.load());
    Free(FImageDescription.load());
}

TStringList* TCatalogItem::ImageDescription() const
{
    // Asking for the list creates it, even on a const item. PopFromImage and PushToImage test
    // HasImageDescription first to avoid making lists for nothing.
    return MadeOnce(FImageDescription, [] { return NewObject<TStringList>(); });
}

TCatalogItemProps* TCatalogItem::Definition() const
{
    return MadeOnce(FDefinition, [] {
        return NewObject<TCatalogItemProps>(&TCatalogItemProp::StaticClass(), QStringLiteral("Definition"), citOther);
    });
}

// The content is copied into the item's own list; the pointer held in FDefinition does not change.
void TCatalogItem::SetDefinition(TCatalogItemProps* Value) { Definition()->Assign(Value); }

void TCatalogItem::DefineProperties(TFiler& Filer)
{
    TBaseCatalogItem::DefineProperties(Filer);
    Filer.DefineBinaryProperty(QStringLiteral("ThumbStream"), [this](const QByteArray& b) { ThumbStream = b; },
                               [this] { return ThumbStream; }, true);
    // Data stored under this name is read and dropped, and empty data is written, so the property
    // stays known to the stream without taking up a field.
    Filer.DefineBinaryProperty(QStringLiteral("MiniThumbStream"), [](const QByteArray&) {},
                               [] { return QByteArray(); }, true);
}

// The name follows from the GUID alone, not from the image file. Renaming the image therefore
// keeps its thumbnail, whereas giving the item another GUID cuts it off from the file.
QString TCatalogItem::ThumbFileName() const { return CatalogItemFileName(QStringLiteral("Thumbs"), GUID()); }

QString TCatalogItem::SmallFileName() const { return CatalogItemFileName(QStringLiteral("Small"), GUID()); }

bool TCatalogItem::HasThumb() const
{
    const QString name = ThumbFileName();
    return !name.isEmpty() && QFileInfo(name).isFile();
}

bool TCatalogItem::HasSmall() const
{
    const QString name = SmallFileName();
    return !name.isEmpty() && QFileInfo(name).isFile();
}

bool TCatalogItem::DeleteThumb()
{
    const QString name = ThumbFileName();
    // False also covers the case where there was no thumbnail file to delete.
    return !name.isEmpty() && QFileInfo(name).isFile() && QFile::remove(name);
}

bool TCatalogItem::LoadThumb()
{
    const QString name = ThumbFileName();
    if (name.isEmpty() || !QFileInfo(name).isFile()) return false;
    // The old bytes go as soon as a thumbnail file is known to exist, so a picture that fails to
    // load does not leave stale ones behind.
    ThumbStream.clear();
    TJpegGraphic picture;
    const bool loaded = TImageItem::LoadGraphic(&picture, name, 1);
    if (!loaded) return false;
    try {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The picture is encoded as JPEG again, so ThumbStream need not equal the bytes of the
        // file.
        picture.SaveToStream(out);
        ThumbStream = out.data();
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "The thumbnail" << name << "could not be encoded:" << e.Message();
        ThumbStream.clear();
    }
    return loaded;
}

bool TCatalogItem::SaveThumbToFile(const QByteArray* Stream)
{
    // A null Stream means the item's own ThumbStream. A stream passed in goes to the file without
    // being copied into the item.
    const QByteArray& bytes = Stream ? *Stream : ThumbStream;
    if (bytes.isEmpty()) return false;
    const QString name = ThumbFileName();
    if (name.isEmpty()) return false;
    return SaveSmallToFile(bytes, name);
}

bool TCatalogItem::SaveSmallToFile(const QByteArray& Stream, const QString& FileName)
{
    const QString name = FileName.isEmpty() ? SmallFileName() : FileName;
    if (name.isEmpty() || Stream.isEmpty()) return false;
    // False means that nothing was written, not that something failed: an unchanged thumbnail also
    // ends here. Callers must not take it for an error.
    if (HoldsBytes(name, Stream)) return false;
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) return false;
    WriteFileAtomically(name, [&Stream](QIODevice& out) {
        // A short write is turned into an exception, so an incomplete thumbnail does not pass as a
        // success.
        if (out.write(Stream) != Stream.size()) throw EWriteError(out.errorString());
    });
    // The metadata is read from the image itself, so the copy can be made just while the swappable
    // medium is present.
    if (CatalogStoreMetaForOffline && MediumType == mtSwapable && MediumLoaded()) {
        // The thumbnail stands in for the image while its disc is away: it carries the image's metadata,
        // without an embedded thumbnail of its own.
        try {
            TOwnedPtr<TTif> image(NewObject<TTif>());
            image->FileName = this->FileName;
            image->Load(true);
            if (image->HasExif()) {
                TOwnedPtr<TTif> thumb(NewObject<TTif>());
                thumb->FileName = name;
                thumb->Load(true);
                // The tags go into the thumbnail that was just written, so the file has to exist
                // before this step.
                image->SyncToTif(thumb.get());
                thumb->RemoveThumbnail();
                QString reason;
                // A failure here is logged and the method still returns true, because the
                // thumbnail itself has been saved.
                if (!UpdateImageTags(*thumb, &reason))
                    qCWarning(lcCatalog).noquote() << "The metadata of" << this->FileName << "was not copied into"
                                                   << name << ":" << reason;
            }
        } catch (const Exception& e) {
            qCWarning(lcCatalog).noquote() << "The metadata of" << this->FileName << "was not copied into" << name
                                           << ":" << e.Message();
        }
    }
    return true;
}

// Lends an item the file functions of TImageItem, such as MediumLoaded and CanUpdateExif. The
// thumbnail is left out, so no thumbnail file is read for these questions.
TOwnedPtr<TImageItem> TCatalogItem::TemporaryImage() const
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    PushToImage(image.get(), false);
    return image;
}

bool TCatalogItem::CreateThumb(TResizeSettings* Settings)
{
    TOwnedPtr<TImageItem> image = TemporaryImage();
    image->CreateThumb(Settings, true, true, false, false);
    ThumbStream = image->ThumbStream;
    // The new bytes are in ThumbStream whatever this returns; false is also the answer when the
    // file already held the same thumbnail.
    return SaveThumbToFile();
}

bool TCatalogItem::MediumLoaded() const { return TemporaryImage()->MediumLoaded(); }

QString TCatalogItem::ExifFileName() const { return TemporaryImage()->ExifFileName(); }

QString TCatalogItem::XMPFileName() const
{
    // The first of the file's side files (TImageItem::SideFilesOf) whose suffix is "xmp": each spelling of
    // such a side file's extension looked up by its name instead of the folder listed (an import of a
    // folder of thousands of photos asks this for each of them).
    const QFileInfo info(FileName);
    // Searched in the file name alone, so a dot in a folder name is not mistaken for the start of
    // an extension.
    const qsizetype dot = info.fileName().lastIndexOf(QLatin1Char('.'));
    // For "/p/a.jpg" the file name has 5 characters with the dot at 1, so 4 are cut off and "/p/a"
    // remains. A name like ".hidden" has its dot at 0 and is kept whole.
    const QFileInfo base(dot > 0 ? FileName.left(FileName.size() - (info.fileName().size() - dot)) : FileName);
    const QDir folder = base.dir();
    for (const QString& extension : PhantomExtentions) {
        // Extensions that do not lead to an xmp suffix are skipped before the disk is touched.
        if (QFileInfo(base.filePath() + extension).suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) != 0)
            continue;
        const std::optional<QStringList> present = SpellingsPresent(folder, base.fileName(), extension);
        if (!present) {  // an extension of too many letters to try each spelling
            for (const QString& side : TImageItem::SideFilesOf(FileName))
                if (QFileInfo(side).suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0) return side;
            return FileName;
        }
        for (const QString& side : *present)
            if (side != FileName) return side;
    }
    // The image's own name is the answer when no side file exists, so the result is not a proof
    // that an xmp file is there.
    return FileName;
}

bool TCatalogItem::CanUpdateExif() const { return TemporaryImage()->CanUpdateExif(); }

void TCatalogItem::UpdateFileInfo()
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    image->UpdateFileInfo(false);
    PopFromImage(image.get(), true);
}

bool TCatalogItem::IsFileChanged() const
{
    TOwnedPtr<TImageItem> image = TemporaryImage();
    // A file on an absent medium counts as unchanged, since there is nothing to compare with.
    if (!image->MediumLoaded()) return false;
    image->UpdateFileInfo(true);
    // The temporary image now has the values from the disk, while the item still has those from
    // the catalogue. Either one differing is enough.
    return image->FileStamp != FileStamp || image->FileSize != FileSize;
}

bool TCatalogItem::IsJpeg() const
{
    // Judged by the suffix in any case, so "A.JPG" counts; the content of the file is not looked
    // at.
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe");
}

void TCatalogItem::PopFromImage(TImageItem* Image, bool WithThumb)
{
    if (!Image) return;
    // Kept because FileStamp is overwritten below, while the thumbnail test at the end needs the
    // stamp the item had before.
    const TDateTime previousStamp = FileStamp;
    FileName = Image->FileName;
    MediumType = Image->MediumType();
    MediumName = Image->MediumName();
    MediumSerial = Image->MediumSerial();
    DateTimeStamp = Image->GetPhotoDate();
    FileSize = Image->FileSize;
    FileStamp = Image->FileStamp;
    ImageName = Image->GetImageName();
    // Neither list made: both are empty, and the item is left without one.
    if (Image->HasImageDescription() || HasImageDescription()) ImageDescription()->Assign(Image->ImageDescription());
    // The item has five such fields to the image's four, and its UDF2 holds the image size. From
    // there on they are shifted by one: the image's UDF2 goes to UDF3, and so on. PushToImage
    // undoes exactly this, so both must be changed together.
    UDF1 = Image->UDF1;
    UDF2 = Image->ImageSize;
    UDF3 = Image->UDF2;
    UDF4 = Image->UDF3;
    UDF5 = Image->UDF4;
    UserGUID = Image->UserGUID;
    HotItem = Image->HotItem() ? 1 : 0;
    if (!WithThumb || Image->ThumbStream.isEmpty()) return;
    // A thumbnail is current when its file holds the same bytes; a file changed since brings a new one.
    const bool take = !Image->MediumLoaded() || previousStamp != Image->FileStamp ||
                      !HoldsBytes(ThumbFileName(), Image->ThumbStream);
    // A current thumbnail is left alone, which saves writing the file again each time an item is
    // refreshed.
    if (!take) return;
    ThumbStream.clear();
    // The bytes belong in the thumbnail file, so the item keeps no second copy of them in
    // ThumbStream.
    if (SaveThumbToFile(&Image->ThumbStream)) ThumbStream.clear();
}

void TCatalogItem::PushToImage(TImageItem* Image, bool WithThumb) const
{
    if (!Image) return;
    // An image that already has a thumbnail keeps it, which also saves reading the file.
    if (WithThumb && Image->ThumbStream.isEmpty()) Image->ThumbStream = ReadThumbFile(ThumbFileName());
    // The GUID travels with the data, so PushToCollection can find this image again. PopFromImage
    // does not copy it back.
    Image->SetGUID(GUID());
    Image->FileName = FileName;
    Image->SetMediumType(MediumType);
    Image->SetMediumName(MediumName);
    Image->SetMediumSerial(MediumSerial);
    Image->SetPhotoDate(DateTimeStamp);
    Image->FileSize = FileSize;
    Image->FileStamp = FileStamp;
    Image->SetImageName(ImageName);
    if (HasImageDescription() || Image->HasImageDescription()) Image->ImageDescription()->Assign(ImageDescription());
    Image->UDF1 = UDF1;
    // An item without a recorded size must not wipe out one the image already knows.
    if (!UDF2.isEmpty()) Image->ImageSize = UDF2;
    Image->UDF2 = UDF3;
    Image->UDF3 = UDF4;
    Image->UDF4 = UDF5;
    Image->UserGUID = UserGUID;
    // A value of -1 means the flag was not recorded, so the image's own flag stays. PopFromImage
    // writes 0 or 1.
    if (HotItem != -1) Image->SetHotItem(HotItem == 1);
}

// Compared by key, so two records with different GUIDs are the same item when they name the same
// file on the same medium.
bool TCatalogItem::IsSameItemAs(const TCatalogItem* Other) const { return Other && Key().Matches(Other->Key()); }

bool TCatalogItem::IsSameItemAs(const TImageItem* Other) const
{
    return Other && Key().Matches(TMediumKey::Of(Other));
}

// ---- Catalogue item lists ----------------------------------------------------------------------------------

BRS_PUBLISHED(TCatalogItems)

TCatalogItems::TCatalogItems(const QString& Name, TPersistent* Owner)
    : TBaseCatalogItems(&TCatalogItem::StaticClass(), Name, Owner)
{
}

int TCatalogItems::CountRating(int Value) const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Rating == Value) ++n;
    return n;
}

void TCatalogItems::EnumPhotosRating(int Value, TCatalogItems* Target, bool, bool AsNew)
{
    if (!Target) return;
    // The unnamed third parameter has no effect; items are chosen by an exact match of the rating.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Rating == Value) CopyItemTo(Items(i), Target, AsNew);
}

void TCatalogItems::CopyItemTo(TCatalogItem* Item, TCatalogItems* Target, bool AsNew)
{
    if (!AsNew) {
        Item->CopyTo(Target);
        return;
    }
    // With AsNew the target makes a record of its own, which is then filled from the item instead
    // of being produced by CopyTo. The file name is set explicitly after CleanAssign.
    TCatalogItem* copy = Target->Add();
    copy->CleanAssign(Item);
    copy->FileName = Item->FileName;
}

// Returns the first match in list order, or null. The pointer belongs to the list and must not be
// freed by the caller.
TCatalogItem* TCatalogItems::FindFileName(const TMediumKey& Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Key().Matches(Key)) return Items(i);
    return nullptr;
}

TCatalogItem* TCatalogItems::FindPlaceHolder(TCatalogVersionPlaceHolderType Type) const
{
    // PlaceHolders is a set, so an item can stand for several types; the first one that contains
    // Type wins.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->PlaceHolders.Contains(Type)) return Items(i);
    return nullptr;
}

void TCatalogItems::PopFromCollection(TImageCollection* Collection)
{
    if (!Collection) return;
    TImageItems* images = Collection->Items();
    for (int i = 0; i < images->Count(); ++i) {
        TImageItem* image = images->Items(i);
        auto* item = static_cast<TCatalogItem*>(FindByGUID(image->GUID()));
        if (!item) item = Add();
        // The thumbnail is included, so filling the list can also write thumbnail files to the
        // disk.
        item->PopFromImage(image, true);
    }
}

void TCatalogItems::PopulateFileNames(TStrings* List) const
{
    if (!List) return;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->FileName.isEmpty()) List->Add(Items(i)->FileName);
}

void TCatalogItems::PushToCollection(TImageCollection* Collection) const
{
    if (!Collection) return;
    TImageItems* images = Collection->Items();
    for (int i = 0; i < Count(); ++i) {
        TCatalogItem* item = Items(i);
        // PushToImage gives a new image the item's GUID, so pushing the same list a second time
        // updates those images instead of adding them again.
        auto* image = static_cast<TImageItem*>(images->FindByGUID(item->GUID()));
        if (!image) image = images->Add();
        item->PushToImage(image, true);
    }
}

// ---- Labels and categories ---------------------------------------------------------------------------------

BRS_PUBLISHED(TCatalogItemProps,
    prop("IsPrivate", &Self::IsPrivate))

TCatalogItemProps::TCatalogItemProps(TClass ItemClass, const QString& Caption, TCatalogItemType Type, TPersistent* Owner)
    : TBaseCatalogItems(ItemClass, Caption, Owner), DefaultType(Type)
{
}

TCatalogItemProps::TCatalogItemProps(const QString& Caption, TPersistent* Owner)
    : TCatalogItemProps(&TCatalogItemProp::StaticClass(), Caption, citOther, Owner)
{
}

// The cast is unchecked, so the ItemClass given to the constructor must be TCatalogItemProp or a
// class derived from it.
TCatalogItemProp* TCatalogItemProps::GetItems(int Index) const { return static_cast<TCatalogItemProp*>(GetItem(Index)); }

TCatalogItemProp* TCatalogItemProps::Items(int Index) const { return GetItems(Index); }

TCatalogItemProp* TCatalogItemProps::Add() { return static_cast<TCatalogItemProp*>(TXOMClass::Add()); }

void TCatalogItemProps::ItemAdded(TPersistent* Sender, TOMObject* Item)
{
    TBaseCatalogItems::ItemAdded(Sender, Item);
    // A label takes the type of the list it joins. Setting that type also sets the default of its
    // own sub list, so the type is handed down as the tree grows.
    if (auto* label = dynamic_cast<TCatalogItemProp*>(Item)) label->SetCatalogType(DefaultType);
}

TCatalogItemProp* TCatalogItemProps::FindPropByGUID(const QString& GUID, bool Recursive) const
{
    // This level is searched in full before the search goes down, so a label here wins over one
    // deeper in the tree. Below it, the branches are followed one after the other.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GUID() == GUID) return Items(i);
    if (!Recursive) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (TCatalogItemProp* found = Items(i)->SubProps()->FindPropByGUID(GUID, true)) return found;
    return nullptr;
}

QString TCatalogItemProps::PropList() const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i) {
        const TCatalogItemProp* label = Items(i);
        // A label that refers to an original is listed under the original's name, so a later
        // change of that name shows here. The cast gives null when there is none, and the label's
        // own name is used.
        const auto* original = dynamic_cast<const TCatalogItemProp*>(label->Original());
        names << (original ? original->PropName : label->PropName);
    }
    return names.join(QLatin1Char(','));
}

QString TCatalogItemProps::UniquePropName(const TCatalogItemProp* Prop) const
{
    if (!Prop) return QString();
    // Case is ignored, and Prop itself is left out, so a label already in the list does not clash
    // with its own name.
    const auto taken = [this, Prop](const QString& Name) {
        for (int i = 0; i < Count(); ++i)
            if (Items(i) != Prop && Items(i)->PropName.compare(Name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QString name = Prop->PropName;
    // The number is added to the original name and not to the last attempt. With "trip" and
    // "Trip(1)" taken, "Trip" becomes "Trip(1)" and then "Trip(2)", not "Trip(1)(2)".
    for (int n = 1; taken(name); ++n) name = Prop->PropName + QStringLiteral("(%1)").arg(n);
    return name;
}

BRS_PUBLISHED(TCatalogItemProp,
    prop("CatalogType", &Self::CatalogType, &Self::SetCatalogType),
    prop("PropName", &Self::PropName),
    prop("PropValue", &Self::PropValue),
    prop("Data", &Self::Data).Stored(false),
    prop("SubProps", &Self::SubProps, &Self::SetSubProps),
    prop("Quick", &Self::Quick))

TCatalogItemProp::TCatalogItemProp(TCollection* Collection)
    : TBaseCatalogItem(Collection),
      // A label's children are registered with no model: a model's label collections are its categories.
      FSubProps(NewObject<TCatalogItemProps>(&TCatalogItemProp::StaticClass(),
                                             TranslateText(QStringLiteral("Sub Items")), citKeyWord))
{
}

// The sub list belongs to the label, so freeing a label frees the branch below it.
TCatalogItemProp::~TCatalogItemProp() { Free(FSubProps); }

void TCatalogItemProp::SetSubProps(TCatalogItemProps* Value) { FSubProps->Assign(Value); }

void TCatalogItemProp::SetCatalogType(TCatalogItemType Value)
{
    FCatalogType = Value;
    // This affects children added from now on; those already in the list keep their type.
    FSubProps->DefaultType = Value;
}

void TCatalogItemProp::DefineProps()
{
    if (TOMProp* name = AddPropDefinition(QStringLiteral("PropName"), dtUnknown)) name->EntryField = true;
    if (TOMProp* subs = AddPropDefinition(QStringLiteral("SubProps"), dtXClass))
        subs->Caption = TranslateText(QStringLiteral("Sub Items"));
}

// ---- Media and ratings -------------------------------------------------------------------------------------

BRS_PUBLISHED(TCatalogMedium,
    prop("MediumType", &Self::MediumType),
    prop("MediumName", &Self::MediumName),
    prop("MediumSerial", &Self::MediumSerial),
    prop("AlternateName", &Self::AlternateName))

BRS_PUBLISHED(TCatalogMediums)

TCatalogMediums::TCatalogMediums(const QString& Name, TPersistent* Owner)
    : TBaseCatalogItems(&TCatalogMedium::StaticClass(), Name, Owner)
{
}

BRS_PUBLISHED(TRatingObject,
    prop("Value", &Self::Value),
    prop("Caption", &Self::Caption),
    prop("PhotoCount", &Self::PhotoCount))

TRatingObject::TRatingObject(int Value, const QString& Caption) : TXOMObject(nullptr), Value(Value), Caption(Caption)
{
    // The GUID is made from the value, so rating 3 has "{3}" each time and can be found by GUID
    // without being stored.
    SetGUID(QStringLiteral("{%1}").arg(Value));
}

}  // namespace brs
