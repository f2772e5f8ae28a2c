// IPTC tag lists (reading a file's datasets, changing values with their mapped twins, writing them back
// with the XMP packet in line) and the image details with their model file.
#include "uWallSched_IPTC.h"
#include "uImageSave.h"
#include "uWallSched_Exif.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"
#include "metadata/TagDictionary.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP.h"

#include <QLoggingCategory>
#include <QHash>
#include <QSet>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

BRS_PUBLISHED(TIPTCTag,
    prop("IPTCTagNumber", &Self::IPTCTagNumber),
    prop("IPTCTagName", &Self::IPTCTagName),
    prop("IPTCTagValue", &Self::IPTCTagValue),
    prop("IPTCTagDescription", &Self::IPTCTagDescription))

BRS_PUBLISHED(TIPTCTags)

TIPTCTags::TIPTCTags(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TIPTCTag::StaticClass(), Name, {}, Owner)
{
}

namespace {

constexpr int RecordVersionDataset = 0;
constexpr int DateCreatedDataset = 55;
constexpr int TimeCreatedDataset = 60;
constexpr int32_t Record2Key = 2 << 16;

bool IsRepeatableDataset(int Number) { return Number == 20 || Number == 25; }

QString Latin(const char* Text) { return QString::fromLatin1(Text); }

bool NeedsQuotes(const QString& Value)
{
    if (Value.contains(QLatin1Char(',')) || Value.contains(QLatin1Char('"'))) return true;
    return !Value.isEmpty() && (Value.front().unicode() <= ' ' || Value.back().unicode() <= ' ');
}

// The IIM forms of a date-time: "CCYYMMDD" and "HHMMSS" with the local offset in force then ("+HHMM").
QString IIMDate(TDateTime Value) { return DateTimeToQDateTime(Value).toString(QStringLiteral("yyyyMMdd")); }
QString IIMTime(TDateTime Value)
{
    return DateTimeToQDateTime(Value).toString(QStringLiteral("HHmmss")) +
           macros::TimeZoneSuffix(Value).remove(QLatin1Char(':'));
}

// Sets the file's modification time back to what it was when the guard was made, whatever happens.
class TFileStampGuard {
public:
    explicit TFileStampGuard(const QString& FileName) : FFileName(FileName), FStamp(FileStamp(FileName)) {}
    ~TFileStampGuard()
    {
        if (FStamp != 0 && !SetFileStamp(FFileName, FStamp))
            qCWarning(lcModel) << "The modification time of" << FFileName << "is not restored";
    }
    TFileStampGuard(const TFileStampGuard&) = delete;
    TFileStampGuard& operator=(const TFileStampGuard&) = delete;

private:
    QString FFileName;
    TDateTime FStamp;
};

// Puts one entry into the IPTC directory: a text tag per value; the values of a repeated dataset are
// tags of their own, each written as one dataset (commas and all).
void PutDataset(TTif& Tif, int Number, const QString& Value)
{
    const QStringList values = IsRepeatableDataset(Number) ? IPTCListValues(Value) : QStringList{Value};
    for (const QString& value : values) {
        TTifTag* tag = Tif.IPTC()->Tags()->Add();
        tag->TagNumber = Number;
        // UTF-8 within the dataset's length in bytes (the editor counts characters).
        if (SetIPTCDatasetText(*tag, value))
            qCInfo(lcModel) << "IPTC dataset" << Number << "cut to its length in bytes:" << value;
        if (IsRepeatableDataset(Number)) {
            tag->IptcRepeats = {QByteArray(tag->Data).replace('\0', QByteArray())};
            tag->IptcRepeatsJoined = tag->Data;
        }
    }
}

// The value text of a dataset tag: a repeated dataset's repetitions as one list text.
QString DatasetText(const TTifTag& Tag)
{
    return IsRepeatableDataset(Tag.TagNumber) ? IPTCListText(Tag.DatasetValues()) : Tag.Value().ToString();
}

// The values of the document's IPTC datasets by number, in their order (each value of a repeated one).
QHash<int, QStringList> DatasetTexts(const TTif& Tif)
{
    QHash<int, QStringList> texts;
    const TTifTags* tags = Tif.IPTC()->Tags();
    for (int i = 0; i < tags->Count(); ++i) {
        const TTifTag& tag = *tags->Items(i);
        if (IsRepeatableDataset(tag.TagNumber))
            texts[tag.TagNumber] << tag.DatasetValues();
        else
            texts[tag.TagNumber] << tag.Value().ToString();
    }
    return texts;
}

// The EXIF tags that hold the same value as a dataset: the caption, the by-line, the copyright notice and
// the object name (as the Windows title, UTF-16LE).
constexpr struct {
    int Dataset;
    int Tag;
} ExifMirrors[] = {{120, 270}, {80, 315}, {116, 33432}, {5, 40091}};

// A dataset the write changed, carried into the EXIF tag the file holds for it (an emptied one takes the
// tag away); a mirror the file does not hold is not made.
void CarryIntoExifMirror(TTif& Tif, int Dataset, const QString& Value)
{
    for (const auto& mirror : ExifMirrors) {
        if (mirror.Dataset != Dataset) continue;
        TTifTag* tag = Tif.FindTag(mirror.Tag, TTifIFDTypes{itBase, itExif});
        if (!tag) return;
        if (Value.isEmpty()) {
            Free(tag);
            return;
        }
        if (mirror.Tag == 40091) {
            QByteArray bytes;
            for (const QChar c : Value + QChar(0)) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            tag->DataFormat = tdfUnsignedByte;
            tag->Data = bytes;
        } else {
            tag->DataFormat = tdfAsciiString;
            tag->Data = Value.toUtf8().append('\0');
        }
        tag->Components = int(tag->Data.size());
        tag->DataOffset = -1;
        tag->DataSource.clear();
        return;
    }
}

}  // namespace

QString IPTCValueOf(const TTif& Tif, const QString& Name)
{
    TTagEntry row;
    if (Name.isEmpty() || !FindIPTCTagEntryByName(Name, row)) return QString();
    const TTifTags* tags = Tif.IPTC()->Tags();
    for (int i = 0; i < tags->Count(); ++i)
        if (tags->Items(i)->TagNumber == row.Number) return DatasetText(*tags->Items(i));
    return QString();
}

QString IPTCListText(const QStringList& Values)
{
    QStringList parts;
    for (const QString& value : Values) {
        if (!NeedsQuotes(value)) {
            parts << value;
            continue;
        }
        QString quoted = value;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        parts << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(','));
}

QStringList IPTCListValues(const QString& Text)
{
    QStringList values;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && Text[i].unicode() <= ' ') ++i;
    };
    while (i < n) {
        skipBlanks();
        QString value;
        if (i < n && Text[i] == QLatin1Char('"')) {
            for (++i; i < n; ++i) {
                if (Text[i] != QLatin1Char('"')) {
                    value += Text[i];
                } else if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                    value += QLatin1Char('"');
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Text between the closing quote and the next comma (not of the form) is kept with the value.
            QString rest;
            while (i < n && Text[i] != QLatin1Char(',')) rest += Text[i++];
            value += rest.trimmed();
        } else {
            while (i < n && Text[i] != QLatin1Char(',')) value += Text[i++];
            value = value.trimmed();
        }
        if (!value.isEmpty()) values << value;
        if (i < n && Text[i] == QLatin1Char(',')) ++i;
    }
    return values;
}

TIPTCTag* TIPTCTags::FindTag(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IPTCTagName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

TIPTCTag* TIPTCTags::FindTag2(int Number) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IPTCTagNumber == Number) return Items(i);
    return nullptr;
}

TIPTCTag* TIPTCTags::AddIPTCValue(const QString& Name, const QString& Value)
{
    TTagEntry row;
    if (Name.isEmpty() || !FindIPTCTagEntryByName(Name, row)) return nullptr;
    if (TIPTCTag* tag = FindTag(Name)) {
        tag->IPTCTagValue = Value;
        return tag;
    }
    TIPTCTag* tag = Add();
    tag->IPTCTagNumber = row.Number;
    tag->IPTCTagName = Name;
    tag->IPTCTagValue = Value;
    tag->MaxLength = row.MaxLength;
    tag->IPTCTagDescription = row.Caption();
    return tag;
}

void TIPTCTags::UpdateIPTCValue(const QString& Name, const QString& Value)
{
    TTagEntry row;
    if (Name.isEmpty() || !FindIPTCTagEntryByName(Name, row)) return;
    TIPTCTag* tag = FindTag(Name);
    if (tag ? tag->IPTCTagValue == Value : Value.isEmpty()) return;
    AddIPTCValue(Name, Value);
    // The twins: every other dataset mapped to a record field this one is mapped to. Each call ends at
    // the datasets that already carry the value.
    const TImageMetaMappings* mappings = ImageIPTCMapping();
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        if (mapping->MetaField.compare(Name, Qt::CaseInsensitive) != 0) continue;
        for (int k = 0; k < mappings->Count(); ++k) {
            const TImageMetaMapping* twin = mappings->Items(k);
            if (k != i && twin->ImageField.compare(mapping->ImageField, Qt::CaseInsensitive) == 0)
                UpdateIPTCValue(twin->MetaField, Value);
        }
    }
}

void TIPTCTags::UpdateIPTCValuesFromTags(const TIPTCTags* Tags, bool NonEmptyOnly)
{
    if (!Tags) return;
    for (int i = 0; i < Tags->Count(); ++i) {
        const TIPTCTag* tag = Tags->Items(i);
        const QString value = tag->IPTCTagValue.trimmed();
        if (NonEmptyOnly && value.isEmpty()) continue;
        AddIPTCValue(tag->IPTCTagName, value);
    }
}

void TIPTCTags::ReadEmptyIPTCSet()
{
    for (const TTagEntry& row : IPTCTagEntries()) {
        if (FindTag(row.Name)) continue;
        TIPTCTag* tag = Add();
        tag->IPTCTagNumber = row.Number;
        tag->IPTCTagName = row.Name;
        tag->IPTCTagDescription = row.Caption();
        tag->MaxLength = row.MaxLength;
    }
}

bool TIPTCTags::ReadFromFile(const QString& FileName, bool Keep)
{
    TOwnedPtr<TTif> document(NewObject<TTif>(nullptr));
    TTif& tif = *document;
    tif.FileName = FileName;
    try {
        tif.Load(true, false);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "IPTC of" << FileName << "not read:" << e.Message();
    }
    if (!Keep) ReadEmptyIPTCSet();
    const TTifTags* tags = tif.IPTC()->Tags();
    for (int i = 0; i < tags->Count(); ++i) {
        const TTifTag* tag = tags->Items(i);
        TTagEntry row;
        if (!FindIPTCTagEntry(tag->TagNumber, row)) continue;
        TIPTCTag* entry = FindTag2(tag->TagNumber);
        if (!entry) {
            entry = Add();
            entry->IPTCTagNumber = tag->TagNumber;
            entry->IPTCTagName = row.Name;
        }
        try {
            entry->IPTCTagValue = DatasetText(*tag);
        } catch (const Exception& e) {
            qCDebug(lcModel) << "IPTC dataset" << tag->TagNumber << "of" << FileName << "not read:" << e.Message();
            entry->IPTCTagValue = QStringLiteral("error");
        }
        entry->MaxLength = row.MaxLength;
        entry->IPTCTagDescription = row.Caption();
    }
    return true;
}

bool TIPTCTags::WriteToFile(const QString& FileName)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    if (!image->CanUpdateExif()) return false;
    const QString target = image->ExifFileName();
    if (IsReadOnlyImageFile(target)) return false;
    const TDateTime photoDate = image->GetPhotoDate();
    const TFileStampGuard stamp(target);

    TOwnedPtr<TTif> document(NewObject<TTif>(nullptr));
    TTif& tif = *document;
    tif.FileName = target;
    tif.DataSizeLimit = -1;
    tif.Load(true, false);

    // The values written: the list's own, then the date and the program, each also set in the list. A photo
    // date that is only the file's modification time (its metadata records none) is no creation date.
    if (photoDate != 0 && (RecordedPhotoDate(tif) != 0 || photoDate != FileStampGMT(image->FileName))) {
        AddIPTCValue(Latin("DateCreated"), IIMDate(photoDate));
        AddIPTCValue(Latin("TimeCreated"), IIMTime(photoDate));
    }
    AddIPTCValue(Latin("OriginatingProgram"), ProgramTitle());
    AddIPTCValue(Latin("ProgramVersion"), ProgramVersionText());

    // The record-2 datasets the list holds go, other datasets stay. The record version is the writer's,
    // and Subfile (record 8) shares its number with Urgency, so neither is touched.
    QSet<int> replaced;
    std::vector<const TIPTCTag*> written;
    for (int i = 0; i < Count(); ++i) {
        const TIPTCTag* entry = Items(i);
        TTagEntry row;
        if (!FindIPTCTagEntryByName(entry->IPTCTagName, row) || row.RecordKey != Record2Key ||
            row.Number == RecordVersionDataset)
            continue;
        replaced.insert(row.Number);
        if (!entry->IPTCTagValue.isEmpty()) written.push_back(entry);
    }
    const QHash<int, QStringList> before = DatasetTexts(tif);
    TTifTags* tags = tif.IPTC()->Tags();
    for (int i = tags->Count() - 1; i >= 0; --i)
        if (replaced.contains(tags->Items(i)->TagNumber)) Free(tags->Items(i));
    for (const TIPTCTag* entry : written) {
        TTagEntry row;
        FindIPTCTagEntryByName(entry->IPTCTagName, row);
        PutDataset(tif, row.Number, entry->IPTCTagValue);
        replaced.remove(row.Number);  // what stays in replaced was emptied (or never held)
    }
    // Only the datasets whose values this write changed are carried into the packet: a dataset the file
    // held already (keywords older than the labels in the packet) leaves its XMP counterpart alone.
    const QHash<int, QStringList> after = DatasetTexts(tif);
    TOwnedPtr<TTif> changes(NewObject<TTif>(nullptr));
    for (const TIPTCTag* entry : written) {
        TTagEntry row;
        FindIPTCTagEntryByName(entry->IPTCTagName, row);
        if (after.value(row.Number) != before.value(row.Number)) {
            PutDataset(*changes, row.Number, entry->IPTCTagValue);
            CarryIntoExifMirror(tif, row.Number, after.value(row.Number).join(QLatin1Char(',')));
        }
    }
    for (const int number : replaced)
        if (before.contains(number)) CarryIntoExifMirror(tif, number, QString());

    // The packet in line with the new values: read without the schema model, so that nothing it does not
    // know is lost, and stored as a wrapped packet.
    // A packet that cannot be read is kept as it is rather than replaced.
    TXMP xmp(false);
    xmp.Silent = true;
    xmp.StampSaves = false;
    xmp.LoadFromTif(&tif, false);
    if (xmp.LastError.isEmpty()) {
        xmp.ImportIPTCFromTif(changes.get());
        // Datasets the list emptied leave the packet too; one the file never held leaves the packet alone.
        QSet<int> emptied;
        for (const int number : replaced)
            if (before.contains(number)) emptied.insert(number);
        xmp.RemoveIPTCProperties(emptied);
        xmp.StorePacket(&tif);
    } else {
        qCWarning(lcModel) << "The XMP packet of" << target << "cannot be read and stays as it is:" << xmp.LastError;
    }

    QString reason;
    if (!UpdateImageTags(tif, &reason)) {
        qCWarning(lcModel) << "IPTC of" << target << "not written:" << reason;
        return false;
    }
    return true;
}

void TIPTCTags::TagsToList(TStrings* List, bool MarkedOnly) const
{
    if (!List) return;
    for (int i = 0; i < Count(); ++i) {
        const TIPTCTag* tag = Items(i);
        if (MarkedOnly && !tag->Marked()) continue;
        if (List->IndexOf(tag->IPTCTagName) < 0) List->Add(tag->IPTCTagName);
    }
}

// ---- Image details --------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageDetail,
    prop("DetailName", &Self::DetailName),
    prop("ImageItem", &Self::ImageItem, &Self::SetImageItem),
    prop("XMP", &Self::XMP, &Self::SetXMP),
    prop("MetaSchema", &Self::MetaSchema, &Self::SetMetaSchema),
    prop("IPTCTags", &Self::IPTCTags, &Self::SetIPTCTags))

TImageDetail::TImageDetail(TCollection* Collection)
    : TXOMObject(Collection),
      FImageItem(NewObject<TImageItem>(nullptr)),
      FXMP(NewObject<TStringList>()),
      FMetaSchema(NewObject<TStringList>()),
      FIPTCTags(NewObject<TIPTCTags>(QStringLiteral("IPTCTags"), this))
{
}

TImageDetail::~TImageDetail()
{
    Free(FIPTCTags);
    Free(FMetaSchema);
    Free(FXMP);
    Free(FImageItem);
}

BRS_PUBLISHED(TImageDetails)

TImageDetails::TImageDetails(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageDetail::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TImageDetailModel,
    prop("Details", &Self::Details, &Self::SetDetails))

TImageDetailModel::TImageDetailModel(TComponent* Owner)
    : TXOMModel(Owner), FDetails(NewObject<TImageDetails>(QStringLiteral("Details"), this))
{
}

TImageDetailModel::~TImageDetailModel() { Free(FDetails); }

}  // namespace brs
