// The image record's EXIF access: every operation opens a metadata document of its own on the calling
// thread and frees it before returning; questions never raise, writes report whether they wrote.
#include "uWallSched_Exif.h"
#include "uImageSave.h"
#include "uWallSched_Geometry.h"
#include "uWallSched_Medium.h"
#include "uWallSched_MetadataWritten.h"
#include "uWallSched_Options.h"

#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/jpeg/JpegFrame.h"
#include "metadata/TagDictionary.h"
#include "metadata/uPngMetadata.h"
#include "metadata/uXMP.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <time.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

constexpr int ValueLimit = 5120;   // questions about values
constexpr int ThumbLimit = 10240;  // questions that need the embedded thumbnail
constexpr int NoLimit = -1;        // before anything is written back
constexpr int ExifThumbBox = 160;
constexpr int OrientationTag = 274;

bool HasExtension(const QString& FileName, std::initializer_list<const char*> Extensions)
{
    const QString suffix = QFileInfo(FileName).suffix();
    for (const char* e : Extensions)
        if (suffix.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The orientation tables, by the index of 1, 3, 6 and 8.
constexpr int Orientations[4] = {1, 3, 6, 8};
int OrientationIndex(int Value)
{
    for (int i = 0; i < 4; ++i)
        if (Orientations[i] == Value) return i;
    return 0;
}

// A document read through the record, freed when it goes.
struct TExifDocument {
    TOwnedPtr<TTif> Tif;
    TExifDocument(TImageItem& Item, int Limit) { Item.InitExif(Tif, Limit); }
    TTif* operator->() const { return Tif.get(); }
};

void LoadSilently(TTif& Tif, bool Quick = false)
{
    try {
        Tif.Load(true, Quick);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "metadata of" << Tif.FileName << "not read:" << e.Message();
    }
}

TMetadataWrittenHook& InstalledMetadataWrittenHook()
{
    static TMetadataWrittenHook hook;
    return hook;
}

// Writes the document of the record's file back; false (logged) when the file could not take it.
bool WriteBack(TImageItem& Item, TTif& Tif)
{
    QString reason;
    if (UpdateImageTags(Tif, &reason)) {
        if (const TMetadataWrittenHook& written = MetadataWrittenHook()) written(Item);
        return true;
    }
    qCInfo(lcModel) << "metadata of" << Tif.FileName << "not written:" << reason;
    return false;
}

// The directory whose thumbnail the EXIF thumbnail is: the one holding a thumbnail. Else, in a JPEG's
// EXIF data, IFD 1 (added after IFD 0 with JPEG compression when missing), where EXIF readers look for the
// thumbnail; in other files the EXIF directory when it has tags, else IFD 1 when there are two or more
// main directories, else IFD 0.
TTifIFD* ThumbnailDirectory(TTif& Tif, bool Jpeg)
{
    if (!Tif.ExifIFD()->ThumbStream.isEmpty()) return Tif.ExifIFD();
    for (int i = 0; i < Tif.IFDs()->Count(); ++i)
        if (!Tif.IFDs()->Items(i)->ThumbStream.isEmpty()) return Tif.IFDs()->Items(i);
    if (Jpeg && Tif.IFDs()->Count() == 1) {
        TTifIFD* thumbnail = Tif.IFDs()->Add();
        TTifTag* compression = thumbnail->Tags()->Add();
        compression->TagNumber = 259;
        compression->DataFormat = tdfUnsignedShort;
        compression->SetValue(Variant(6));
        return thumbnail;
    }
    if (!Jpeg && Tif.ExifIFD()->Tags()->Count() > 0) return Tif.ExifIFD();
    if (Tif.IFDs()->Count() >= 2) return Tif.IFDs()->Items(1);
    if (Tif.IFDs()->Count() == 1) return Tif.IFDs()->Items(0);
    return Tif.ExifIFD()->Tags()->Count() > 0 ? Tif.ExifIFD() : nullptr;
}

// The JPEG quality of a save: the one given, or for -1 the model's JPGSaveQuality, else 90.
int SaveQualityOf(const TImageItem& Item, int Quality)
{
    if (Quality != -1) return Quality;
    const TOptions* options = OptionsOf(Item);
    return options ? options->JPGSaveQuality : 90;
}

}  // namespace

TMetadataWrittenHook SetMetadataWrittenHook(TMetadataWrittenHook Hook)
{
    return std::exchange(InstalledMetadataWrittenHook(), std::move(Hook));
}

const TMetadataWrittenHook& MetadataWrittenHook() { return InstalledMetadataWrittenHook(); }

TOptions* OptionsOf(const TImageItem& Item)
{
    const TImageModel* model = Item.ImageModel();
    return model && ImageItemHooks().ModelOptions ? ImageItemHooks().ModelOptions(model) : nullptr;
}

void TurnGraphic(TDibGraphic* Graphic, int Angle)
{
    if (Angle % 360 != 0) RotateGraphic(Graphic, NormalizeRotateAngle(Angle), clWhite);
}

int UprightTurnOf(const TTif& Tif)
{
    if (!Tif.HasExif()) return 0;
    return ExifOrientationTurn(Tif.TagValueByName(QStringLiteral("Orientation"), AllIFDTypes), true);
}

void SetUprightOrientation(TTif& Tif)
{
    TTifTag* tag = Tif.FindTag(OrientationTag, AllIFDTypes);
    // A value of the wrong type that reads as no number turned nothing and stays as it is.
    const std::optional<int64_t> value = tag ? tag->IntegerValue() : std::nullopt;
    if (value && *value != 1) tag->SetValue(Variant(1));
    if (Tif.HasXMP() && ExifXmpHooks().SetOrientation) ExifXmpHooks().SetOrientation(Tif, 1);
}

namespace {

TExifXmpHooks DefaultExifXmpHooks()
{
    TExifXmpHooks hooks;
    hooks.PhotoDate = [](const TTif& Tif) { return XMPPhotoDate(Tif); };
    hooks.SetOrientation = [](TTif& Tif, int Orientation) { SetXMPOrientation(Tif, Orientation); };
    hooks.SetDateMirrors = [](TTif& Tif, TDateTime Date, bool ModifyDate) { SetPhotoDateMirrors(Tif, Date, ModifyDate); };
    return hooks;
}

}  // namespace

TExifXmpHooks& ExifXmpHooks()
{
    static TExifXmpHooks hooks = DefaultExifXmpHooks();
    return hooks;
}

void ResetExifXmpHooks() { ExifXmpHooks() = DefaultExifXmpHooks(); }

// ---- Orientation tables --------------------------------------------------------------------------------

int NormalOrientation(int Value) { return Orientations[OrientationIndex(Value)]; }

int TurnedOrientation(int Old, bool Relative, double Angle)
{
    Old = NormalOrientation(Old);
    while (Angle > 360) Angle -= 360;
    if (Angle != std::trunc(Angle)) return Old;
    // Rows: the angle's column (0, 90, 180, 270); columns: absolute, then relative from 1, 3, 6, 8.
    static constexpr int Table[4][5] = {
        {1, 1, 3, 6, 8},
        {8, 8, 6, 1, 3},
        {3, 3, 1, 8, 6},
        {6, 6, 8, 3, 1},
    };
    int row = 0;
    switch (static_cast<int>(Angle)) {
    case 90: case -270: row = 1; break;
    case 180: case -180: row = 2; break;
    case 270: case -90: row = 3; break;
    default: row = 0; break;
    }
    return Relative ? Table[row][1 + OrientationIndex(Old)] : Table[row][0];
}

int OrientationTurn(int Old, int New)
{
    static constexpr int Table[4][4] = {
        {0, 180, -90, 90},
        {180, 0, 90, -90},
        {90, -90, 0, 180},
        {-90, 90, 180, 0},
    };
    return Table[OrientationIndex(Old)][OrientationIndex(New)];
}

int DisplayTurn(int Orientation)
{
    static constexpr int Turns[4] = {0, 180, 90, -90};
    return Turns[OrientationIndex(Orientation)];
}

int ExifOrientationTurn(const QString& OrientationText, bool Inverted)
{
    if (OrientationText == QString::fromUtf8("Rotated 180\u00b0")) return 180;
    if (OrientationText == QString::fromUtf8("CounterClockwise 90\u00b0")) return Inverted ? 90 : -90;
    if (OrientationText == QString::fromUtf8("Clockwise 90\u00b0")) return Inverted ? 270 : 90;
    return 0;
}

// ---- JPEG bytes -------------------------------------------------------------------------------------------

void DecodeJpegInto(const QByteArray& Bytes, TDibGraphic* Graphic, int Box)
{
    QByteArray copy = Bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(Graphic)) {
        const int kept = jpeg->LoadScaleBox();
        jpeg->SetLoadScaleBox(Box);
        try {
            jpeg->LoadFromStream(in);
        } catch (...) {
            jpeg->SetLoadScaleBox(kept);
            throw;
        }
        jpeg->SetLoadScaleBox(kept);
        return;
    }
    TJpegGraphic decoded;
    decoded.SetLoadScaleBox(Box);
    decoded.LoadFromStream(in);
    Graphic->Assign(&decoded);
}

QByteArray EncodeJpeg(TDibGraphic* Graphic, int Quality)
{
    TJpegGraphic jpeg;
    if (Graphic->ImageFormat() == ifTrueColor || Graphic->ImageFormat() == ifGray256) {
        jpeg.Assign(Graphic);
    } else {
        TImageFormatTransform toTrueColour;
        toTrueColour.TargetFormat = ifTrueColor;
        toTrueColour.ApplyOnDest(Graphic, &jpeg);
    }
    jpeg.SetSaveQuality(Quality);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(out);
    return bytes;
}

// ---- Which file, which document -----------------------------------------------------------------------

namespace {

// A folder's files by name with the part after its last dot in lower case, the names as they are.
using TFolderNames = QHash<QString, QStringList>;

// Complete, when given, tells whether every entry was read (false for a folder that cannot be listed, which
// may still let its files be looked up by name).
TFolderNames ListFolder(const QString& Folder, bool* Complete = nullptr)
{
    TFolderNames files;
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(Folder).toStdString()), error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;  // as QFileInfo::isFile: links followed, regular files only
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        files[name.left(dot + 1) + name.mid(dot + 1).toLower()] << name;
    }
    if (Complete) *Complete = !error;
    return files;
}

// The folders listed within a TSideFileLookupScope.
struct TSideFileListings {
    bool ListFolders = true;
    QHash<QString, TFolderNames> Folders;
    // Without listings: the answers looked up, by file name and extension.
    QHash<std::pair<QString, QString>, QString> Answers;

    const TFolderNames& Of(const QString& Folder)
    {
        auto known = Folders.find(Folder);
        if (known != Folders.end()) return *known;
        return *Folders.insert(Folder, ListFolder(Folder));
    }
};

thread_local TSideFileListings* SideFileListings = nullptr;

// Listings of the folders looked in lately, kept across look-ups and threads. A listing answers while its
// folder's modification time is the one it had when listed: adding, removing or renaming a file changes it.
// A folder changed in the last seconds is not listed, since a second change within the same tick of its
// file system's clock (up to two seconds on a memory card) would leave the time as it was.
class TKeptListings {
public:
    static TKeptListings& Instance()
    {
        // Never destroyed: reader threads may still look up side files while the program ends.
        static TKeptListings* const kept = new TKeptListings;
        return *kept;
    }

    // The listing of Folder (an absolute path), or null when the folder is not there, changed lately, changed
    // while listed, cannot be listed or holds too many files to keep.
    std::shared_ptr<const TFolderNames> Of(const QString& Folder)
    {
        const QByteArray path = QFile::encodeName(Folder);
        struct stat before {};
        if (::stat(path.constData(), &before) != 0 || !S_ISDIR(before.st_mode)) return nullptr;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A time of zero is a file system that keeps no times for folders: its listings would never be renewed.
        if (before.st_mtim.tv_sec <= 0 || now.tv_sec - before.st_mtim.tv_sec < SettleSeconds) return nullptr;
        {
            const std::lock_guard lock(FLock);
            const auto known = FFolders.find(Folder);
            if (known != FFolders.end() && known->Seconds == before.st_mtim.tv_sec &&
                known->Nanoseconds == before.st_mtim.tv_nsec) {
                known->Used = ++FUses;
                return known->Names;  // null for a folder too large to keep: looked up by name
            }
        }
        bool complete = false;
        auto names = std::make_shared<const TFolderNames>(ListFolder(Folder, &complete));
        struct stat after {};
        if (!complete || ::stat(path.constData(), &after) != 0 || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            return nullptr;
        // A folder of very many files is kept without its names, so that it is not listed again until it changes.
        if (names->size() > MaxKeptNames) names.reset();
        const std::lock_guard lock(FLock);
        if (FFolders.size() >= MaxKeptFolders && !FFolders.contains(Folder)) {
            auto oldest = FFolders.begin();
            for (auto it = FFolders.begin(); it != FFolders.end(); ++it)
                if (it->Used < oldest->Used) oldest = it;
            FFolders.erase(oldest);
        }
        FFolders.insert(Folder, {before.st_mtim.tv_sec, before.st_mtim.tv_nsec, names, ++FUses});
        return names;
    }

private:
    static constexpr int SettleSeconds = 3;
    static constexpr int MaxKeptFolders = 16;
    static constexpr qsizetype MaxKeptNames = 50000;
    struct TKept {
        int64_t Seconds;
        long Nanoseconds;
        std::shared_ptr<const TFolderNames> Names;
        quint64 Used;
    };
    std::mutex FLock;
    QHash<QString, TKept> FFolders;
    quint64 FUses = 0;
};

// The side file of FileName named Base plus the extension Upper in any spelling: every spelling tried, a few
// lookups instead of listing the folder.
QString SpelledSideFile(const QString& FileName, const QString& Base, const QString& Upper)
{
    for (int mask = 0; mask < (1 << Upper.size()); ++mask) {
        QString candidate = Base;
        for (qsizetype i = 0; i < Upper.size(); ++i) candidate += (mask & (1 << i)) ? Upper[i].toLower() : Upper[i];
        if (candidate != FileName && QFileInfo(candidate).isFile()) return candidate;
    }
    return QString();
}

// The same side file found in a listing of its folder: the spelling SpelledSideFile would find first, the one
// whose letters are upper case the most often from the first letter on.
QString ListedSideFile(const TFolderNames& Names, const QString& FileName, const QString& Stem, const QString& Base,
                       const QString& Upper)
{
    QString found;
    qsizetype best = -1;
    for (const QString& side : Names.value(Stem + QLatin1Char('.') + Upper.toLower())) {
        qsizetype mask = 0;
        bool spelt = side.size() == Stem.size() + 1 + Upper.size();
        for (qsizetype i = 0; spelt && i < Upper.size(); ++i) {
            const QChar c = side[Stem.size() + 1 + i];
            if (c != Upper[i]) mask |= qsizetype(1) << i;
            spelt = c == Upper[i] || c == Upper[i].toLower();
        }
        const QString path = Base + side.mid(Stem.size() + 1);
        if (spelt && path != FileName && (best < 0 || mask < best)) {
            best = mask;
            found = path;
        }
    }
    return found;
}

}  // namespace

TSideFileLookupScope::TSideFileLookupScope(TKind Kind) : FOwner(!SideFileListings)
{
    if (!FOwner) return;
    SideFileListings = new TSideFileListings;
    SideFileListings->ListFolders = Kind == ListFolders;
}

TSideFileLookupScope::~TSideFileLookupScope()
{
    if (!FOwner) return;
    delete SideFileListings;
    SideFileListings = nullptr;
}

QString TImageItem::SideFileOf(const QString& FileName, const QString& Extension)
{
    if (FileName.isEmpty() || Extension.isEmpty() || Extension.size() > 8) return QString();
    const bool remember = SideFileListings && !SideFileListings->ListFolders;
    if (remember) {
        const auto known = SideFileListings->Answers.constFind(std::pair(FileName, Extension));
        if (known != SideFileListings->Answers.cend()) return *known;
    }
    const QFileInfo info(FileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString base = info.dir().filePath(stem) + QLatin1Char('.');
    const QString upper = Extension.toUpper();
    const bool plain = std::all_of(Extension.begin(), Extension.end(),
                                   [](QChar c) { return c.unicode() < 128 && c != QLatin1Char('.') && c != QLatin1Char('/'); });
    if (SideFileListings && SideFileListings->ListFolders && plain)
        return ListedSideFile(SideFileListings->Of(info.path()), FileName, stem, base, upper);
    QString found;
    const std::shared_ptr<const TFolderNames> kept = plain ? TKeptListings::Instance().Of(info.absolutePath()) : nullptr;
    if (kept) {
        // A name the listing holds is looked at once more: a link may have lost its target meanwhile.
        found = ListedSideFile(*kept, FileName, stem, base, upper);
        if (!found.isEmpty() && !QFileInfo(found).isFile()) found = SpelledSideFile(FileName, base, upper);
    } else {
        found = SpelledSideFile(FileName, base, upper);
    }
    if (remember) SideFileListings->Answers.insert(std::pair(FileName, Extension), found);
    return found;
}

QString TImageItem::ThmFileOf(const QString& FileName) { return SideFileOf(FileName, QStringLiteral("THM")); }

QString TImageItem::ExifFileName()
{
    if (!MediumLoaded()) return OfflineThumbFileName();
    const QString thm = ThmFileOf(FileName);
    return thm.isEmpty() ? FileName : thm;
}

QString TImageItem::MetadataFileName()
{
    if (MetadataSource.isEmpty()) return ExifFileName();
    const QString thm = ThmFileOf(MetadataSource);
    return thm.isEmpty() ? MetadataSource : thm;
}

void TImageItem::InitExif(TOwnedPtr<TTif>& Tif, int DataSizeLimit, bool Quick)
{
    Tif.reset(NewObject<TTif>(nullptr));
    const QString name = MetadataFileName();
    Tif->FileName = name;
    Tif->DataSizeLimit = DataSizeLimit;
    LoadSilently(*Tif, Quick);
    if (Tif->FileName.compare(name, Qt::CaseInsensitive) != 0) {
        Tif->FileName = name;
        LoadSilently(*Tif, Quick);
    }
    // A document read from another file never writes to it.
    if (!MetadataSource.isEmpty()) Tif->FileName = ExifFileName();
}

void TImageItem::DeInitExif(TOwnedPtr<TTif>& Tif) { Tif.reset(); }

bool TImageItem::CanUpdateExif()
{
    if (!MediumLoaded()) return false;
    if (IsJpeg() || IsTif() || !ThmFileOf(FileName).isEmpty() || HasExtension(FileName, {"dng", "psd"})) return true;
    return AllowRAWMetaWriting && HasExtension(FileName, {"nef", "orf", "cr2"});
}

bool TImageItem::HasExif()
{
    if (!MediumLoaded()) return false;
    try {
        return TExifDocument(*this, ValueLimit)->HasExif();
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF of" << FileName << "not read:" << e.Message();
        return false;
    }
}

bool TImageItem::HasIPTC()
{
    if (!CanUpdateExif()) return false;
    try {
        return TExifDocument(*this, ValueLimit)->HasIPTC();
    } catch (const Exception& e) {
        qCDebug(lcModel) << "IPTC of" << FileName << "not read:" << e.Message();
        return false;
    }
}

bool TImageItem::HasExifThumb()
{
    if (!ThmFileOf(FileName).isEmpty() || IsNef()) return true;
    try {
        return TExifDocument(*this, ThumbLimit)->HasExifThumb();
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF of" << FileName << "not read:" << e.Message();
        return false;
    }
}

QString TImageItem::ExifValueTyped(const QString& TagName, TTifIFDTypes Kinds)
{
    if (!MediumLoaded()) return QString();
    try {
        return TExifDocument(*this, ValueLimit)->TagValueByName(TagName, Kinds);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF value" << TagName << "of" << FileName << "not read:" << e.Message();
        return QString();
    }
}

QString TImageItem::ShortExif()
{
    try {
        return TExifDocument(*this, ValueLimit)->ShortExifString(QStringLiteral(" "), false);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF summary of" << FileName << "not read:" << e.Message();
        return QString();
    }
}

bool TImageItem::EnumExif(TStrings* ExifList, TStrings* Text, TDibGraphic* Thumb, bool* HasExifBlock)
{
    if (HasExifBlock) *HasExifBlock = false;
    if (!ExifList || !Text) return false;
    // The document and the thumbnail both ask for the side file: looked up once.
    const TSideFileLookupScope sides(TSideFileLookupScope::Remember);
    try {
        TExifDocument tif(*this, NoLimit);
        if (HasExifBlock) *HasExifBlock = tif->HasExif() || tif->HoldsExifData();
        if (!tif->HasMetaData()) return false;
        tif->DumpExif(*ExifList, AllIFDTypes);
        ExifThumbInto(Thumb, tif.Tif.get());
        Text->SetText(tif->LongExifString());
        return true;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF of" << FileName << "not listed:" << e.Message();
        return false;
    }
}

QString ReadExifDimensions(TImageItem& Item)
{
    if (Item.ImageSize.isEmpty() || Item.ImageSize == QLatin1String("0x0")) {
        try {
            TOwnedPtr<TTif> tif;
            Item.InitExif(tif, ValueLimit);
            Item.ImageSize = tif->Dimensions();
        } catch (const Exception& e) {
            qCDebug(lcModel) << "dimensions of" << Item.FileName << "not read:" << e.Message();
        }
    }
    return Item.ImageSize;
}

QString ReadExifDimensionsFrom(TImageItem& Item, const TTif& Tif)
{
    if (Item.ImageSize.isEmpty() || Item.ImageSize == QLatin1String("0x0")) Item.ImageSize = Tif.Dimensions();
    return Item.ImageSize;
}

TDateTime RecordedPhotoDate(TTif& Tif)
{
    try {
        const TDateTime date = Tif.PhotoExifDate();
        if (date == 0 && Tif.HasXMP() && ExifXmpHooks().PhotoDate) return ExifXmpHooks().PhotoDate(Tif);
        return date;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "photo date of" << Tif.FileName << "not read:" << e.Message();
        return 0;
    }
}

TDateTime DetermineExifPhotoDateFrom(TImageItem& Item, TTif& Tif)
{
    if (Item.FileName.isEmpty()) return Item.CleanExifPhotoDate();
    TDateTime date = RecordedPhotoDate(Tif);
    if (date == 0 && Item.MediumLoaded()) date = FileStampGMT(Item.FileName);
    return date;
}

TDateTime DetermineExifPhotoDate(TImageItem& Item)
{
    // A record without a file has nothing to read the date from: it keeps what it holds.
    if (Item.FileName.isEmpty()) return Item.CleanExifPhotoDate();
    TOwnedPtr<TTif> tif;
    try {
        Item.InitExif(tif, ValueLimit);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "photo date of" << Item.FileName << "not read:" << e.Message();
        tif.reset(NewObject<TTif>(nullptr));
    }
    return DetermineExifPhotoDateFrom(Item, *tif);
}

// ---- The embedded thumbnail ------------------------------------------------------------------------------

bool TImageItem::EnumExifThumb(TDibGraphic* Graphic) { return ExifThumbInto(Graphic, nullptr); }

bool TImageItem::ExifThumbInto(TDibGraphic* Graphic, const TTif* Loaded)
{
    if (!Graphic || FileName.isEmpty()) return false;
    try {
        if (const QString thm = ThmFileOf(FileName); !thm.isEmpty()) {
            try {
                QFile file(thm);
                if (file.open(QIODevice::ReadOnly)) DecodeJpegInto(file.readAll(), Graphic);
                if (Graphic->Width() > 0) return true;
            } catch (const Exception& e) {
                qCDebug(lcModel) << "side file" << thm << "not read:" << e.Message();
            }
        }
        if (IsNef()) {
            const bool load = FGraphic->IsEmpty();
            try {
                if (load) Load(1, 0);
                // The cross of a failed load is no thumbnail.
                if (!IsLoadPlaceholder()) Graphic->Assign(FGraphic.get());
            } catch (const Exception& e) {
                qCDebug(lcModel) << "picture of" << FileName << "not read:" << e.Message();
            }
            if (load) Unload();
            if (Graphic->Width() > 0) return true;
        }
        if (Loaded) {
            if (!Loaded->HasExifThumb()) return false;
            DecodeJpegInto(*Loaded->ThumbStream(), Graphic);
            return true;
        }
        TExifDocument tif(*this, ThumbLimit);
        if (!tif->HasExifThumb()) return false;
        DecodeJpegInto(*tif->ThumbStream(), Graphic);
        return true;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "EXIF thumbnail of" << FileName << "not read:" << e.Message();
        return false;
    }
}

void TImageItem::UpdateExifThumbFromGraphic(TDibGraphic* Graphic)
{
    if (!Graphic || !CanUpdateExif()) return;
    TExifDocument tif(*this, NoLimit);
    const int quality = dynamic_cast<TJpegGraphic*>(Graphic) ? static_cast<TJpegGraphic*>(Graphic)->SaveQuality() : 80;
    if (const QString thm = ThmFileOf(FileName); !thm.isEmpty()) {
        // The whole side file is the thumbnail; its metadata goes back into the new file.
        const QByteArray bytes = EncodeJpeg(Graphic, quality);
        WriteFileAtomically(thm, [&](QIODevice& Out) { Out.write(bytes); });
        WriteBack(*this, *tif.Tif);
        return;
    }
    if (TTifTag* pseudo = tif->IPTCIFD()->FindTag(198)) Free(pseudo);
    TTifIFD* directory = ThumbnailDirectory(*tif.Tif, IsJpeg());
    if (!directory) return;
    directory->ThumbStream = EncodeJpeg(Graphic, quality);
    WriteBack(*this, *tif.Tif);
}

void TImageItem::UpdateExifThumb(bool FromImage)
{
    if (!CanUpdateExif() || !HasExif()) return;
    TJpegGraphic thumb;
    if (FromImage) {
        // The thumbnail shows the pixels as the file stores them, so that the file's orientation tag turns
        // both alike: loaded for it without the open-time rotation, or a picture turned upright turned back
        // unless the file's pixels were turned too (its tag says 1 then).
        const bool load = FGraphic->IsEmpty();
        if (load) LoadImageFile(0, 1, false);
        TUnloadAtEnd unload{this, load};
        if (IsLoadPlaceholder()) return;  // the file did not load: its thumbnail stays
        thumb.Assign(FGraphic.get());
        if (const int turned = ExifTurnOf(FGraphic.get()); turned != 0) {
            TExifDocument tif(*this, ValueLimit);
            if (UprightTurnOf(*tif.Tif) != 0) TurnGraphic(&thumb, -turned);
        }
        auto settings = TOwnedPtr<TResizeSettings>(NewObject<TResizeSettings>(nullptr));
        settings->Width = ExifThumbBox;
        settings->Height = ExifThumbBox;
        settings->Proportional = true;
        ResizeGraphic(&thumb, *settings);
    } else if (!EnumExifThumb(&thumb)) {
        return;
    }
    UpdateExifThumbFromGraphic(&thumb);
}

// ---- Orientation -------------------------------------------------------------------------------------------

void TImageItem::UpdateExifRotationOrientation(bool Relative, bool RotateThumbs, double Angle)
{
    if (!CanUpdateExif()) return;
    int oldOrientation = 1, newOrientation = 1;
    {
        TExifDocument tif(*this, NoLimit);
        TTifTag* tag = tif->FindTag(OrientationTag, AllIFDTypes);
        const std::optional<int64_t> value = tag ? tag->IntegerValue() : std::nullopt;
        if (!value) return;  // no tag, or one that reads as no number
        oldOrientation = NormalOrientation(int(std::clamp<int64_t>(*value, 0, 9)));
        newOrientation = TurnedOrientation(oldOrientation, Relative, Angle);
        if (newOrientation != oldOrientation) {
            tag->SetValue(Variant(newOrientation));
            if (tif->HasXMP() && ExifXmpHooks().SetOrientation) ExifXmpHooks().SetOrientation(*tif.Tif, newOrientation);
            WriteBack(*this, *tif.Tif);
        }
    }
    if (!RotateThumbs || oldOrientation == newOrientation) return;
    const int turn = OrientationTurn(oldOrientation, newOrientation);
    TJpegGraphic thumb;
    if (turn == 0 || !EnumExifThumb(&thumb) || thumb.Width() == 0 || thumb.Height() == 0) return;
    TurnGraphic(&thumb, turn);
    UpdateExifThumbFromGraphic(&thumb);
    TurnGraphic(&thumb, DisplayTurn(newOrientation));
    ThumbStream = EncodeJpeg(&thumb, thumb.SaveQuality());
    UpdateFileInfo(false);
}

void TImageItem::AutoRotateOnExif(bool WriteBack, int SaveQuality, bool KeepUnloaded, bool Inverted)
{
    TOwnedPtr<TTif> tif;
    InitExif(tif, ValueLimit);
    AutoRotateOnTifExif(tif.get(), WriteBack, SaveQuality, KeepUnloaded, Inverted);
}

void TImageItem::AutoRotateOnTifExif(TTif* Tif, bool WriteBack, int SaveQuality, bool KeepUnloaded, bool Inverted)
{
    if (!Tif || !Tif->HasExif()) return;
    if (WriteBack) {
        // A missing file counts as read-only; so does one without any write bit.
        const QFileInfo file(FileName);
        const bool readOnly =
            !file.exists() || !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        if (!IsSaveableImageFile(FileName) || !CanUpdateExif() || readOnly) return;
    }
    const int angle = ExifOrientationTurn(Tif->TagValueByName(QStringLiteral("Orientation"), AllIFDTypes), Inverted);
    if (angle == 0) return;
    // A JPEG whose sides are not whole blocks would lose the part blocks of one side in a lossless turn: it is
    // turned through its pixels, as any other file, and written back.
    const bool turnsWhole = WriteBack && IsJpeg() && LosslessTurnKeepsEveryPixel(FileName);
    if (turnsWhole) {
        // The lossless turn of the file, then what the effect processor does after it, without its events.
        RotateJpegFileLossless(FileName, static_cast<int>(NormalizeRotateAngle(angle)));
        UpdateExifRotationOrientation(false, false, 0);  // the pixels are upright now
        UpdateFileInfo(false);
        UpdateExifThumb(true);
        const TOptions* options = OptionsOf(*this);
        DefineImage(FileName, true, ThumbWidth(), true, false, !options || options->ThumbCreateExifOrientated);
        Unload();
        return;
    }
    const bool load = FGraphic->IsEmpty() && (!KeepUnloaded || (WriteBack && IsJpeg()));
    // Loaded here without the open-time rotation: the picture is turned once, below.
    if (load) LoadImageFile(0, 0, false);
    TUnloadAtEnd unload{this, load};
    if (IsLoadPlaceholder() || FGraphic->IsEmpty()) return;  // nothing to turn, nothing written over the file
    if (ExifTurnOf(FGraphic.get()) != 0) return;              // upright already
    TurnGraphic(FGraphic.get(), angle);
    MarkExifTurn(angle);
    if (!WriteBack) return;
    SaveGraphic(FGraphic.get(), FileName, FileName, true, true, SaveQualityOf(*this, SaveQuality), 0, 3, true, tcLZW);
    // The pixels are upright now: the kept orientation tag must not turn them a second time.
    UpdateExifRotationOrientation(false, false, 0);
}

// ---- Writes -------------------------------------------------------------------------------------------------

bool TImageItem::WriteExifComment(const QString& Text)
{
    if (!CanUpdateExif()) return false;
    try {
        TExifDocument tif(*this, NoLimit);
        // The comment belongs in an Exif sub-directory: EXIF of a main directory alone gets none.
        if (!tif->FindTag(cExifTag, AllIFDTypes) && tif->ExifIFD()->Tags()->Count() == 0) return false;
        TTifTag* tag = tif->FindTag(cUserCommentTag, AllIFDTypes);
        if (!tag) return false;
        // The empty comment the JPEG reader gives IFD 0 stands for the one the file lacks (the writer leaves it
        // out): the comment given goes into the Exif sub-directory.
        if (tag->Data == QByteArray("ASCII\0\0\0", 8) && tif->FindTag(cUserCommentTag, TTifIFDTypes{itBase}) == tag) {
            Free(tag);
            tag = tif->ExifIFD()->Tags()->Add();
            tag->TagNumber = cUserCommentTag;
            tag->DataFormat = tdfUndefined;
        }
        const QString text = Text.size() >= 256 ? Text.left(255) : Text;
        QByteArray value("ASCII\0\0\0", 8);
        value += text.toLatin1();
        tag->Data = value;
        tag->Components = static_cast<int>(value.size() / std::max(1, BytesPerComponent(tag->DataFormat)));
        return WriteBack(*this, *tif.Tif);
    } catch (const Exception& e) {
        qCInfo(lcModel) << "comment of" << FileName << "not written:" << e.Message();
        return false;
    }
}

bool TImageItem::WriteExifDateTime(TDateTime Value)
{
    if (!CanUpdateExif()) return false;
    try {
        TExifDocument tif(*this, NoLimit);
        bool found = false;
        bool modifyDate = false;
        for (int number : {306, 36867})
            if (TTifTag* tag = tif->FindTag(number, AllIFDTypes)) {
                tag->SetValue(Variant(DateTimeToExifDate(Value)));
                found = true;
                modifyDate = modifyDate || number == 306;
            }
        if (!found) return false;
        // The same moment where the file's IPTC and XMP record the photo's date.
        if (ExifXmpHooks().SetDateMirrors) ExifXmpHooks().SetDateMirrors(*tif.Tif, Value, modifyDate);
        if (!WriteBack(*this, *tif.Tif)) return false;
        SetPhotoDate(Value);
        return true;
    } catch (const Exception& e) {
        qCInfo(lcModel) << "date of" << FileName << "not written:" << e.Message();
        return false;
    }
}

bool TImageItem::RemoveExifAndIPTC()
{
    QString failure;
    return RemoveExifAndIPTCChecked(failure);
}

bool TImageItem::RemoveExifAndIPTCChecked(QString& Failure, QStringList* Notes)
{
    Failure.clear();
    if (!MediumLoaded()) return false;
    const QString target = ExifFileName();
    QFile probe(target);
    if (probe.open(QIODevice::ReadOnly) && IsPngSignature(probe.read(8))) {
        probe.close();
        // Through the save path's in-place entry, which records the rewrite.
        int removed = 0;
        QString reason;
        bool readable = true;
        RewriteImageMetadata(target, [&] {
            readable = RemovePngExifChunks(target, removed, &reason);
            return readable && removed > 0;
        });
        if (!readable) {
            Failure = reason;
            return false;
        }
        if (removed > 0)
            if (const TMetadataWrittenHook& written = MetadataWrittenHook()) written(*this);
        return removed > 0;
    }
    probe.close();
    try {
        TExifDocument tif(*this, NoLimit);
        tif->CompactOnWrite = false;
        tif->RemoveExif();
        const QString note = RemoveCameraXMP(*tif.Tif);
        if (!tif->CompactOnWrite) return false;  // nothing of the camera's data to remove
        if (!CanUpdateExif()) {
            Failure = Format(TranslateText(QStringLiteral("The EXIF data of %s cannot be removed from a file of this type")),
                             {target});
            return false;
        }
        tif->RemoveIptc();
        QString reason;
        if (!UpdateImageTags(*tif.Tif, &reason)) {
            Failure = reason.isEmpty() ? QStringLiteral("%1 was not written").arg(target) : reason;
            return false;
        }
        if (const TMetadataWrittenHook& written = MetadataWrittenHook()) written(*this);
        if (Notes && !note.isEmpty()) *Notes << note;
        return true;
    } catch (const Exception& e) {
        qCInfo(lcModel) << "EXIF of" << FileName << "not removed:" << e.Message();
        Failure = e.Message();
        return false;
    }
}

}  // namespace brs
