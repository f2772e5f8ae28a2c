// The image record's IPTC and XMP fields: single values read from the file, datasets added and removed,
// and the mapped record fields copied into the file's IPTC and XMP data and back. Every operation opens and
// frees its own tag list or packet.
//
// The image record's IPTC and XMP fields: single IPTC values read, added and removed, XMPFileName with its
// read-only fallbacks, the mapped record fields (read and set as text through the property engine) into and out of
// IPTC tag lists and XMP packets (MapToIPTC, MapFromIPTC, MapToXMP, MapFromXMP, MapFromXMPValue) and written to
// and read from the file (WriteIPTC, ReadFromIPTC, WriteXMP, ReadFromXMP)
#include "uWallSched_IPTC.h"
#include "uImageSave.h"

#include "foundation/objects/OMPropEngine.h"
#include "foundation/system/FileVersionUtils.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <utility>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// A mapped field of a record, read and set as text through the property engine.
class TMappedField {
public:
    TMappedField(TImageItem& Item, const QString& Name) : FItem(Item), FProp(PropEngine()->GetProperty(&Item, Name)) {}
    bool Exists() const { return FProp != nullptr; }
    // A string list gives its lines joined by line breaks, without a break after the last.
    QString Text() const
    {
        QString text = FProp->GetValueText(&FItem);
        if (FProp->DataType == dtStringList && text.endsWith(QLatin1String("\r\n"))) text.chop(2);
        return text;
    }
    void SetText(const QString& Text) { FProp->SetValue(&FItem, &FItem, Variant(Text)); }
    // Sets the field unless OnlyEmpty is set and it holds text already.
    void Take(const QString& Value, bool OnlyEmpty)
    {
        if (OnlyEmpty && !Text().isEmpty()) return;
        SetText(Value);
    }

private:
    TImageItem& FItem;
    TOMProp* FProp;
};

// The name with its extension changed to ".xmp".
QString XmpSideFileName(const QString& FileName)
{
    const QFileInfo info(FileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".xmp"));
}

// The mapped fields (lower case) that hold text, with OnlyEmpty; none without. A list of mappings is applied
// by what the fields held before it, so that of several mappings of one field the later one wins with
// OnlyEmpty too.
QSet<QString> FilledFields(TImageItem& Item, const TImageMetaMappings* Mappings, bool OnlyEmpty)
{
    QSet<QString> filled;
    if (!OnlyEmpty) return filled;
    for (int i = 0; i < Mappings->Count(); ++i) {
        const TMappedField field(Item, Mappings->Items(i)->ImageField);
        if (field.Exists() && !field.Text().isEmpty()) filled.insert(Mappings->Items(i)->ImageField.toLower());
    }
    return filled;
}

void LogSwallowed(const char* What, const QString& FileName, const Exception& e)
{
    qCWarning(lcModel) << What << FileName << "failed:" << e.Message();
}

}  // namespace

// ---- IPTC -----------------------------------------------------------------------------------------------

QString TImageItem::IPTCValue(const QString& Name, QString& Value)
{
    Value.clear();
    if (Name.isEmpty()) return Value;
    try {
        TIPTCTags tags;
        tags.ReadFromFile(ExifFileName(), true);
        if (const TIPTCTag* tag = tags.FindTag(Name)) Value = tag->IPTCTagValue;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "IPTC of" << FileName << "not read:" << e.Message();
        Value.clear();
    }
    return Value;
}

QString TImageItem::IPTCValue(const QString& Name)
{
    QString value;
    return IPTCValue(Name, value);
}

bool TImageItem::AddIPTCValue(const QString& Name, const QString& Value)
{
    if (!CanUpdateExif()) return false;
    const QString target = ExifFileName();
    if (IsReadOnlyImageFile(target)) return false;
    try {
        TIPTCTags tags;
        tags.ReadFromFile(target, true);
        if (!tags.AddIPTCValue(Name, Value)) return false;
        return tags.WriteToFile(FileName);
    } catch (const Exception& e) {
        LogSwallowed("Adding an IPTC value to", target, e);
        return false;
    }
}

void TImageItem::RemoveIPTCValue(const QString& Name)
{
    if (!CanUpdateExif()) return;
    try {
        TIPTCTags tags;
        tags.ReadFromFile(ExifFileName(), true);
        TIPTCTag* tag = tags.FindTag(Name);
        if (!tag) return;
        // An entry without a value removes its dataset from the file.
        tag->IPTCTagValue.clear();
        tags.WriteToFile(FileName);
    } catch (const Exception& e) {
        LogSwallowed("Removing an IPTC value from", ExifFileName(), e);
    }
}

bool TImageItem::WriteIPTC()
{
    if (!CanUpdateExif()) return false;
    const QString target = ExifFileName();
    if (!QFileInfo(target).isFile()) return false;
    try {
        TIPTCTags tags;
        tags.ReadFromFile(target, true);
        MapToIPTC(&tags, false);
        return tags.WriteToFile(FileName);
    } catch (const Exception& e) {
        LogSwallowed("Writing the IPTC fields of", target, e);
        return false;
    }
}

bool TImageItem::ReadFromIPTC(bool OnlyEmpty)
{
    try {
        TIPTCTags tags;
        tags.ReadFromFile(ExifFileName(), true);
        MapFromIPTC(&tags, OnlyEmpty);
        return true;
    } catch (const Exception& e) {
        qCDebug(lcModel) << "IPTC fields of" << FileName << "not read:" << e.Message();
        return false;
    }
}

void TImageItem::MapToIPTC(TIPTCTags* Tags, bool OnlyFilled)
{
    if (!Tags) return;
    Tags->AddIPTCValue(QStringLiteral("OriginatingProgram"), ProgramTitle());
    Tags->AddIPTCValue(QStringLiteral("ProgramVersion"), ProgramVersionText());
    const TImageMetaMappings* mappings = ImageIPTCMapping();
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        const TMappedField field(*this, mapping->ImageField);
        if (!field.Exists()) continue;
        const QString text = field.Text();
        if (OnlyFilled && text.isEmpty()) continue;
        Tags->AddIPTCValue(mapping->MetaField, text);
    }
}

void TImageItem::MapFromIPTC(TIPTCTags* Tags, bool OnlyEmpty)
{
    if (!Tags) return;
    const TImageMetaMappings* mappings = ImageIPTCMapping();
    const QSet<QString> filled = FilledFields(*this, mappings, OnlyEmpty);
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        TMappedField field(*this, mapping->ImageField);
        const TIPTCTag* tag = Tags->FindTag(mapping->MetaField);
        if (field.Exists() && tag && !filled.contains(mapping->ImageField.toLower())) field.SetText(tag->IPTCTagValue);
    }
}

// ---- XMP ------------------------------------------------------------------------------------------------

QString TImageItem::XMPFileName()
{
    // The side file kept in the program's own store (for a file that cannot take its packet, or a medium
    // that is not there); its folder is made here, so that every writer of the packet finds it.
    const auto offlineSideFile = [this] {
        const QString side = XmpSideFileName(OfflineThumbFileName());
        if (const QString folder = QFileInfo(side).absolutePath(); !QDir().mkpath(folder))
            qCWarning(lcModel) << "The folder" << folder << "of the kept XMP side files cannot be made";
        return side;
    };
    if (!MediumLoaded()) return offlineSideFile();
    const QString existing = SideFileOf(FileName, QStringLiteral("xmp"));
    if (!existing.isEmpty()) return IsReadOnlyImageFile(existing) ? offlineSideFile() : existing;
    if (!CanUpdateExif()) return XmpSideFileName(FileName);
    const QString exifFile = ExifFileName();
    if (!IsReadOnlyImageFile(exifFile)) return exifFile;
    // A missing file counts as read-only here; the side file taken instead does not exist either.
    return offlineSideFile();
}

namespace {

// The record's packet, read without the schema model (an image or side file without one gives an empty
// packet); false (logged) when a packet is there but cannot be read.
bool LoadPacket(TXMP& Packet, TImageItem& Item, bool ImportIPTC)
{
    Packet.Silent = true;
    const QString file = Item.XMPFileName();
    Packet.Load(file, Item.ExifFileName(), ImportIPTC);
    if (Packet.LastError.isEmpty()) return true;
    qCWarning(lcModel) << "The XMP of" << file << "cannot be read:" << Packet.LastError;
    return false;
}

// While the record reads its metadata from another file (MetadataSource: a batch's work copy whose target is
// not written yet), it reads its packet as the record of that file would: from that file's side file or the
// file itself. Writes go to the record's own files.
class TReadAsMetadataSource {
public:
    explicit TReadAsMetadataSource(TImageItem& Item)
        : FItem(Item), FFileName(Item.FileName), FSource(std::exchange(Item.MetadataSource, QString()))
    {
        if (!FSource.isEmpty()) FItem.FileName = FSource;
    }
    ~TReadAsMetadataSource()
    {
        FItem.FileName = FFileName;
        FItem.MetadataSource = FSource;
    }
    TReadAsMetadataSource(const TReadAsMetadataSource&) = delete;
    TReadAsMetadataSource& operator=(const TReadAsMetadataSource&) = delete;

private:
    TImageItem& FItem;
    const QString FFileName, FSource;
};

// The packet the record's values are read from (LoadPacket of the metadata source's files).
bool ReadPacket(TXMP& Packet, TImageItem& Item)
{
    const TReadAsMetadataSource source(Item);
    return LoadPacket(Packet, Item, Item.CanUpdateExif());
}

}  // namespace

bool TImageItem::LoadXMPPacket(TXMP& Packet) { return ReadPacket(Packet, *this); }

bool TImageItem::HasXMP()
{
    if (!MediumLoaded()) return false;
    try {
        const TReadAsMetadataSource source(*this);
        TXMP packet(false);
        packet.Silent = true;
        return packet.Load(XMPFileName(), ExifFileName(), false);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "XMP of" << FileName << "not read:" << e.Message();
        return false;
    }
}

QString TImageItem::XMPValue(const QString& Name, QString& Value)
{
    Value.clear();
    try {
        TXMP packet(false);
        if (!ReadPacket(packet, *this)) return Value;
        if (const TMacroParam* param = packet.XMPDesign()->FindCommand(Name, true)) Value = param->StrContent();
    } catch (const Exception& e) {
        qCDebug(lcModel) << "XMP of" << FileName << "not read:" << e.Message();
        Value.clear();
    }
    return Value;
}

QString TImageItem::XMPValue(const QString& Name)
{
    QString value;
    return XMPValue(Name, value);
}

bool TImageItem::WriteXMP()
{
    if (!MediumLoaded()) return false;
    const QString file = XMPFileName();
    try {
        TXMP packet(false);
        if (!LoadPacket(packet, *this, false)) return false;
        MapToXMP(&packet, false);
        QString reason;
        if (SaveXMPPacket(packet, file, ExifFileName(), CanUpdateExif(), &reason)) return true;
        qCWarning(lcModel) << "The XMP of" << file << "is not written:" << reason;
    } catch (const Exception& e) {
        LogSwallowed("Writing the XMP fields of", file, e);
    }
    return false;
}

void TImageItem::ReadFromXMP(bool OnlyEmpty)
{
    try {
        TXMP packet(false);
        if (ReadPacket(packet, *this)) MapFromXMP(&packet, OnlyEmpty);
    } catch (const Exception& e) {
        qCDebug(lcModel) << "XMP fields of" << FileName << "not read:" << e.Message();
    }
}

void TImageItem::MapToXMP(TPersistent* Packet, bool OnlyFilled)
{
    auto* xmp = dynamic_cast<TXMP*>(Packet);
    if (!xmp) return;
    const TImageMetaMappings* mappings = ImageXMPMapping();
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        const TMappedField field(*this, mapping->ImageField);
        if (!field.Exists()) continue;
        const QString text = field.Text();
        if (OnlyFilled && text.isEmpty()) continue;
        xmp->QuickSetProperty(mapping->NameSpace, mapping->MetaField, text);
    }
}

void TImageItem::MapFromXMP(TPersistent* Packet, bool OnlyEmpty)
{
    auto* xmp = dynamic_cast<TXMP*>(Packet);
    if (!xmp) return;
    const TImageMetaMappings* mappings = ImageXMPMapping();
    const QSet<QString> filled = FilledFields(*this, mappings, OnlyEmpty);
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        const TMacroParam* param = xmp->FindDesignProperty(mapping->NameSpace, mapping->MetaField);
        if (!param) continue;
        // As MapFromXMPValue without a namespace: every field mapped to a property of that name.
        const QString text = param->StrContent();
        for (int k = 0; k < mappings->Count(); ++k) {
            const TImageMetaMapping* target = mappings->Items(k);
            if (target->MetaField.compare(mapping->MetaField, Qt::CaseInsensitive) != 0) continue;
            TMappedField field(*this, target->ImageField);
            if (field.Exists() && !filled.contains(target->ImageField.toLower())) field.SetText(text);
        }
    }
}

void TImageItem::MapFromXMPValue(const QString& NameSpace, const QString& Name, const QString& Value, bool OnlyEmpty)
{
    const TImageMetaMappings* mappings = ImageXMPMapping();
    for (int i = 0; i < mappings->Count(); ++i) {
        const TImageMetaMapping* mapping = mappings->Items(i);
        if (!NameSpace.isEmpty() && mapping->NameSpace.compare(NameSpace, Qt::CaseInsensitive) != 0) continue;
        if (mapping->MetaField.compare(Name, Qt::CaseInsensitive) != 0) continue;
        TMappedField field(*this, mapping->ImageField);
        if (field.Exists()) field.Take(Value, OnlyEmpty);
    }
}

}  // namespace brs
