// The effect processor's file commands: renaming and saving under a name mask, redating, writing meta
// properties and imported XMP into the file, removing EXIF and reloading the pixels. They work on the record
// and its file, never through the undo stack.
#include "uEffectProcessor.h"
#include "uSideFiles.h"

#include "model/uWallSched_IPTC.h"

#include "foundation/base/Variant.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "metadata/uXMP.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace brs {

namespace {

// ---- Names made from masks ------------------------------------------------------------------------------

// A name's parts: "/" and "\" both separate (batch files name folders the Windows way); empty parts stay.
QStringList NameParts(QString Name)
{
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Name.split(QLatin1Char('/'));
}

// The extension of one file-name part from its last ".", with the dot ("." for a name ending in one).
QString PartExtension(const QString& Part)
{
    const qsizetype dot = Part.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? Part.mid(dot) : QString();
}

// The part with its extension (from its last ".") replaced by Extension.
QString ChangePartExtension(const QString& Part, const QString& Extension)
{
    const qsizetype dot = Part.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? Part.left(dot) : Part) + Extension;
}

// The extension Part ends with, when it counts as one: written by the mask, or the very extension wanted
// (Wanted, such as the file's own or the output format, already there).
QString CountedExtension(const QString& Part, const QString& Mask, const QString& Wanted)
{
    const QString extension = PartExtension(Part);
    if (extension.isEmpty()) return {};
    if (MaskNamesExtension(Mask) || extension.compare(Wanted, Qt::CaseInsensitive) == 0) return extension;
    return {};
}

// A part without an extension (or with a lone dot) gets the extension of the file FileName.
QString WithExtensionOf(QString Part, const QString& FileName, const QString& Mask)
{
    const QString own = PartExtension(QFileInfo(FileName).fileName());
    const QString extension = CountedExtension(Part, Mask, own);
    if (!extension.isEmpty() && extension != QLatin1String(".")) return Part;
    if (extension == QLatin1String(".")) Part.chop(1);
    return Part + own;
}

// One folder or file name of a target: a name that stays where it is put ("." and ".." move, an empty part
// stands for the root or the folder itself).
bool IsPlainPart(const QString& Part)
{
    return Part != QLatin1String(".") && Part != QLatin1String("..") && IsValidFileName(Part);
}

[[noreturn]] void RaiseBadTarget(const QString& Name)
{
    throw Exception(Format(TranslateText(QStringLiteral(
                               "The name \"%s\" made from the mask cannot be used: it must name a file in the image's folder")),
                           {Name}));
}

// The folder of a file name with its trailing "/"; empty for a bare name.
QString FolderOf(const QString& FileName)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

}  // namespace

bool MaskNamesExtension(const QString& Mask)
{
    if (Mask.isEmpty()) return true;
    static const QRegularExpression code(QStringLiteral("%code.*?(%/code|$)"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    QString text = Mask;
    text.remove(code);
    return NameParts(text).last().contains(QLatin1Char('.'));
}

QString RenameTargetName(const QString& FileName, const QString& Expanded, const QString& Mask)
{
    const QString part = NameParts(Expanded).last();
    if (!IsPlainPart(part)) RaiseBadTarget(Expanded);
    return FolderOf(FileName) + WithExtensionOf(part, FileName, Mask);
}

QString SaveTargetName(const QString& FileName, const QString& Expanded, const QString& OutputFormat,
                       const QString& Mask)
{
    QStringList parts = NameParts(Expanded);
    if (parts.size() > 1 && parts.first().isEmpty()) parts.removeFirst();
    for (const QString& part : parts)
        if (!IsPlainPart(part)) RaiseBadTarget(Expanded);
    QString& name = parts.last();
    const QString counted = CountedExtension(name, Mask, OutputFormat);
    if (counted.isEmpty()) {
        name += OutputFormat;
    } else if (counted.compare(OutputFormat, Qt::CaseInsensitive) != 0) {
        name = ChangePartExtension(name, OutputFormat);
    }
    name = WithExtensionOf(name, FileName, Mask);
    if (!IsPlainPart(name)) RaiseBadTarget(Expanded);
    return FolderOf(FileName) + parts.join(QLatin1Char('/'));
}

namespace {

// ---- Dates ----------------------------------------------------------------------------------------------

constexpr double MSecsPerDay = 86'400'000.0;

// The time of day of a stamp: its fraction, which counts away from zero before 1899-12-30 as the day does.
double TimeOfDay(TDateTime Value) { return std::fabs(Value - std::trunc(Value)); }

// A stamp as milliseconds on one straight time line (day times a day's length plus the time of day), and back.
int64_t LinearMSecs(TDateTime Value)
{
    return std::llround((std::trunc(Value) + TimeOfDay(Value)) * MSecsPerDay);
}

TDateTime FromLinearMSecs(int64_t MSecs)
{
    const double linear = double(MSecs) / MSecsPerDay;
    const double day = std::floor(linear);
    return ComposeDateTime(day, linear - day);
}

// Value moved by a number of days, hours, minutes and seconds on the wall clock, to the millisecond.
TDateTime ShiftedDateTime(TDateTime Value, int Days, int Hours, int Minutes, int Seconds)
{
    const int64_t shift = ((int64_t(Days) * 24 + Hours) * 60 + Minutes) * 60 + Seconds;
    return FromLinearMSecs(LinearMSecs(Value) + shift * 1000);
}

// ---- XMP ------------------------------------------------------------------------------------------------

// Where the record's packet is read from and written back to.
struct TPacketPlace {
    QString XMPFile;
    QString ExifFile;
    bool UpdateImage;
};

TPacketPlace PacketPlaceOf(TImageItem& Item)
{
    return {Item.XMPFileName(), Item.ExifFileName(), Item.CanUpdateExif()};
}

// The record's current packet, off the schema model; a packet that is there but cannot be read raises, so
// that it is never replaced by a merge that lost it. Answers whether the file held a packet.
bool LoadRecordPacket(TXMP& Packet, const TPacketPlace& Place)
{
    Packet.SetUseXMPModel(false);
    Packet.Silent = true;
    const bool loaded = Packet.Load(Place.XMPFile, Place.ExifFile, Place.UpdateImage);
    if (!Packet.LastError.isEmpty())
        throw Exception(Format(TranslateText(QStringLiteral("The XMP data of %s cannot be read: %s")),
                               {Place.XMPFile, Packet.LastError}));
    return loaded;
}

void SaveRecordPacket(TXMP& Packet, const TPacketPlace& Place)
{
    QString reason;
    if (!Packet.Save(Place.XMPFile, Place.ExifFile, Place.UpdateImage, &reason))
        throw Exception(Format(TranslateText(QStringLiteral("The XMP data of %s cannot be written: %s")),
                               {Place.XMPFile, reason}));
}

// Copies a field unless SkipEmpty is on and the source text is empty.
void CopyField(QString& Target, const QString& Source, bool SkipEmpty)
{
    if (!SkipEmpty || !Source.trimmed().isEmpty()) Target = Source;
}

}  // namespace

// ---- Rename ---------------------------------------------------------------------------------------------

QString TakenSideFile(const QString& Source, const QString& Target)
{
    const QStringList ownSides = TImageItem::SideFilesOf(Source);
    for (const QString& side : TImageItem::SideFilesOf(Target))
        if (!ownSides.contains(side)) return side;
    return QString();
}

void TEffectProcessor::CommandRename(TImageItem* Item, TRenameSettings* Settings)
{
    if (!Item || !Settings) return;
    const QString expanded = Item->ParseMask(Settings->Mask, FOptions.get(), Settings->NumberOffset(),
                                             Settings->NumberLength, Settings->CacheVars(), nullptr, true);
    QString target = RenameTargetName(Item->FileName, expanded, Settings->Mask);
    const QString oldName = Item->FileName;
    if (target == oldName) return;
    if (Settings->Unique) target = UniqueFileName(target);
    const QFileInfo there(target);
    const QString taken = there.exists() || there.isSymLink() ? target : TakenSideFile(oldName, target);
    const bool replace = !taken.isEmpty();
    if (replace) {
        const QString question = Format(
            TranslateText(QStringLiteral("The specified file name %s already exists. Overwrite?")), {taken});
        if (Ask(question, {mbYes, mbNo}, mtConfirmation) != mrYes) return;
        if (there.isDir())
            throw Exception(Format(TranslateText(QStringLiteral("Can not rename %s: %s is a folder")), {oldName, target}));
    }
    if (QFileInfo::exists(oldName)) {
        // The existing file is replaced by the rename itself: until it succeeds both files stay.
        const bool imageTaken = there.exists() || there.isSymLink();
        const bool renamed = imageTaken ? Item->MoveFile(target, true) : Item->RenameFile(target);
        if (!renamed)
            throw Exception(Format(TranslateText(QStringLiteral("Can not rename %s to %s")), {oldName, target}));
        if (Item->GetImageName().compare(QFileInfo(oldName).fileName(), Qt::CaseInsensitive) == 0)
            Item->SetImageName(QFileInfo(target).fileName());
    }
    // A record without its file (the batch run's work copy) only takes the name its result will be written to.
    if (Catalog && EffectCatalogCalls().RenameFileName)
        EffectCatalogCalls().RenameFileName(Catalog, oldName, Item->MediumType(), target, Item->MediumSerial(),
                                            Item->MediumName());
    Item->FileName = target;
    Item->UpdateFileInfo(true);
}

// ---- Redate ---------------------------------------------------------------------------------------------

void TEffectProcessor::CommandRedate(TImageItem* Item, TRedateSettings* Settings)
{
    if (!Item || !Settings) return;
    TDateTime date = 0;
    if (Item->HasExif()) {
        Item->SetPhotoDate(0);
        date = Item->GetPhotoDate();
    }
    // Without a photo date there is nothing to shift, and no EXIF date is invented.
    bool exifDateKept = false;
    if (Settings->ChangeExifDate && date != 0) {
        if (Settings->ExifChangeStyle == csSingle)
            date = Settings->ExifDateTime;
        else
            date = ShiftedDateTime(date, Settings->ExifShiftDays, Settings->ExifShiftHours, Settings->ExifShiftMinutes,
                                   Settings->ExifShiftSeconds);
        // A file whose EXIF data cannot be written in place (a PNG's eXIf) keeps its date: the step says so once
        // the file date is done, rather than passing for done. (A file holding no date tag has nothing to shift.)
        if (Item->CanUpdateExif())
            Item->WriteExifDateTime(date);
        else
            exifDateKept = true;
    }
    if (Settings->ChangeFileDate && QFileInfo::exists(Item->FileName)) {
        if (!Settings->FileDateAsExif || date == 0)
            date = ComposeDateTime(Settings->FileDate, Settings->FileTimeAlso ? Settings->FileTime : TimeOfDay(Item->FileStamp));
        // The stamp as the file keeps it (to even seconds), so that the record's facts match the file's.
        if (SetFileStamp(Item->FileName, date)) Item->FileStamp = FileStampGMT(Item->FileName);
        Item->SetPhotoDate(0);
        Item->GetPhotoDate();
    }
    if (exifDateKept)
        throw Exception(Format(TranslateText(QStringLiteral("The EXIF date of %s was not changed: its EXIF data cannot be written into the file")),
                               {Item->FileName}));
}

// ---- Properties and XMP ---------------------------------------------------------------------------------

void TEffectProcessor::CommandProperties(TImageItem* Item, TImageDetail* Detail, bool SkipEmpty, bool Unused,
                                         TStrings* OutputLines)
{
    Q_UNUSED(Unused);
    if (!Item || !Detail) return;
    struct TKeepGUID {
        TImageItem* Item;
        const QString GUID;
        ~TKeepGUID()
        {
            if (Item->GUID() != GUID) Item->SetGUID(GUID);
        }
    } keepGUID{Item, Item->GUID()};

    const TImageItem* fields = Detail->ImageItem();
    if (const QString name = fields->GetImageName(); !SkipEmpty || !name.trimmed().isEmpty()) Item->SetImageName(name);
    if (!SkipEmpty || !fields->ImageDescription()->Text().isEmpty()) Item->SetImageDescription(fields->ImageDescription());
    CopyField(Item->UDF1, fields->UDF1, SkipEmpty);
    CopyField(Item->UDF2, fields->UDF2, SkipEmpty);
    CopyField(Item->UDF3, fields->UDF3, SkipEmpty);
    CopyField(Item->UDF4, fields->UDF4, SkipEmpty);
    CopyField(Item->UDF5, fields->UDF5, SkipEmpty);

    // The step carries the details the user filled in; they are merged into each image's (an empty field,
    // as older stored steps hold every field, gives nothing and takes nothing away).
    TXMP addition(false);
    addition.Silent = true;
    if (Detail->XMP()->Count() > 0) addition.LoadFromStrings(Detail->XMP()->List());
    RemoveCameraGroups(addition);

    const TPacketPlace place = PacketPlaceOf(*Item);
    TXMP merged(true);
    if (!LoadRecordPacket(merged, place)) {
        merged.ImportMeta(place.ExifFile, true, true, true);
        merged.RememberAsRead();
    }
    merged.MergeFilledFrom(&addition);

    if (OutputLines) {
        QStringList lines;
        merged.SaveToStrings(lines);
        OutputLines->Clear();
        for (const QString& line : lines) OutputLines->Add(line);
        return;
    }
    SaveRecordPacket(merged, place);
    const TEffectCatalogCalls& calls = EffectCatalogCalls();
    if (!Catalog || !calls.FindOrAddImageItem) return;
    TCatalogItem* entry = nullptr;
    if (!calls.FindOrAddImageItem(Catalog, Item, entry, false) || !entry) return;
    if (calls.PopFromImage) calls.PopFromImage(entry, Item, false);
    if (calls.StoreItemToDataBase) calls.StoreItemToDataBase(Catalog, entry, false);
    if (calls.WriteXMPTagsForItem) calls.WriteXMPTagsForItem(Catalog, entry, &merged);
}

void TEffectProcessor::CommandImportXMP(TImageItem* Item, const QString& FileName)
{
    if (!Item || FileName.isEmpty() || !QFileInfo(FileName).isFile()) return;
    const TPacketPlace place = PacketPlaceOf(*Item);
    TXMP merged(true);
    LoadRecordPacket(merged, place);
    TXMP imported(false);
    imported.Silent = true;
    imported.LoadFromFile(FileName);
    if (!imported.LastError.isEmpty())
        throw Exception(Format(TranslateText(QStringLiteral("The XMP data of %s cannot be read: %s")),
                               {FileName, imported.LastError}));
    merged.ImportFromXMP(&imported, false);
    SaveRecordPacket(merged, place);
}

void TEffectProcessor::CommandRemoveExif(TImageItem* Item)
{
    if (!Item) return;
    // A file left holding what was to be removed is said, never passed over.
    QString failure;
    Item->RemoveExifAndIPTCChecked(failure);
    if (!failure.isEmpty())
        throw Exception(Format(TranslateText(QStringLiteral("The EXIF data of %s was not removed: %s")),
                               {Item->FileName, failure}));
}

// ---- Save and load --------------------------------------------------------------------------------------

void TEffectProcessor::CommandSave(TImageItem* Item, TSaveSettings* Settings, TRenameSettings* RenameSettings)
{
    if (!Item || !Settings || !RenameSettings) return;
    const QString expanded = Item->ParseMask(RenameSettings->Mask, FOptions.get(), RenameSettings->NumberOffset(),
                                             RenameSettings->NumberLength, nullptr, nullptr, true);
    QString target = SaveTargetName(Item->FileName, expanded, Settings->OutputFormat, RenameSettings->Mask);
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder))
        throw Exception(Format(TranslateText(QStringLiteral("Can not create output folder %s")), {folder}));
    // The source is never written over unless that is allowed; also not through another spelling of its path.
    if (!Settings->AllowOverwrite && QFileInfo::exists(Item->FileName) &&
        (target == Item->FileName || SameFile(target, Item->FileName)))
        return;
    if (RenameSettings->Unique) target = UniqueFileName(target);
    if (Settings->SourceFileName.isEmpty()) Settings->SourceFileName = Item->FileName;
    if (CheckSaveTarget) CheckSaveTarget(Settings->SourceFileName, target);
    // A record without its pixels gives those of its file, released again at the end.
    const bool loadHere = Item->Graphic()->IsEmpty();
    if (loadHere) Item->Load(0, 0);
    struct TNameBack {
        TImageItem* Item;
        const QString Name;
        bool Unload;
        ~TNameBack()
        {
            Item->FileName = Name;
            if (Unload) Item->Unload();
        }
    } nameBack{Item, Item->FileName, loadHere};
    // An existing target is replaced by the save's atomic write: a failed save leaves it as it was.
    Item->FileName = target;
    EffectSave(Item, Settings, true);
    Item->Remark = target;
}

void TEffectProcessor::CommandLoad(TImageItem* Item, const QString& FileName, bool QuickLoad)
{
    if (!Item || FileName.isEmpty() || !QFileInfo(FileName).isFile()) return;
    struct TNameBack {
        TImageItem* Item;
        const QString Name;
        ~TNameBack()
        {
            Item->FileName = Name;
            try {
                Item->UpdateFileInfo(true);
            } catch (const Exception& e) {
                qCWarning(lcEffects) << "the file facts of" << Name << "were not refreshed:" << e.Message();
            }
        }
    } nameBack{Item, Item->FileName};
    Item->FileName = FileName;
    Item->Unload();
    Item->Load(0, QuickLoad ? 1 : 0);
}

}  // namespace brs
