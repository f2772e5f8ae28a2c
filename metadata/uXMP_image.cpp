// XMP packets in image files and side files, and the conversion between the tree and the EXIF, TIFF and
// IPTC values of a metadata document. The tag-number mapping that drives the conversion is XMPMappingModel
// (tag or dataset number to property); every image operation reads and frees its own TTif.
//
// XMP in image files and side files: SaveToImage, LoadFromImage, Save, Load, SyncImageFile, the packet routine
// XMPPacketLines, the extended XMP of a JPEG merged on reading (and its segments dropped when the packet is
// rebuilt), XMPLinesWithExtension (one whole packet for a TIFF or Photoshop file) and SplitXMPPacket (the largest
// properties moved into extended XMP until the main packet fits a JPEG segment), InitializeFromTif with the tag
// mapping of one directory (Flash bits, byte tags, repeated datasets, user comment), WriteToTif (IPTC datasets,
// IIM dates, TIFF/EXIF tags), and the record's questions XMPPhotoDate, SetXMPOrientation.
#include "uXMP.h"
#include "TagDictionary.h"
#include "TifRead.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QtEndian>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace brs {

using namespace macros;

namespace {

const QString DcNS = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString PhotoshopNS = QStringLiteral("http://ns.adobe.com/photoshop/1.0/");
const QString ExifNS = QStringLiteral("http://ns.adobe.com/exif/1.0/");
const QString AuxNS = QStringLiteral("http://ns.adobe.com/exif/1.0/aux/");
const QString TiffNS = QStringLiteral("http://ns.adobe.com/tiff/1.0/");
const QString XmpNoteNS = QStringLiteral("http://ns.adobe.com/xmp/note/");

constexpr int FlashTag = 37385;
constexpr int ComponentsConfigurationTag = 37121;
constexpr int FileSourceTag = 41728;
constexpr int SceneTypeTag = 41729;
constexpr int DateTimeOriginalTag = 36867;
constexpr int XPTitleTag = 40091;
constexpr int ExifRatingTag = 18246;
constexpr int ExifRatingPercentTag = 18249;
constexpr int DateCreatedDataset = 55;
constexpr int TimeCreatedDataset = 60;

// The TIFF/EXIF tags WriteToTif fills from the tree, with the format a new tag takes.
struct TTagProperty {
    const char* Property;
    int Tag;
    TTifTagDataFormat Format;
};
constexpr TTagProperty TagProperties[] = {
    {"dc:description", 270, tdfAsciiString},
    {"dc:title", XPTitleTag, tdfUnsignedByte},
    {"dc:creator", 315, tdfAsciiString},
    {"dc:rights", 33432, tdfAsciiString},
    {"photoshop:headline", cUserCommentTag, tdfUndefined},
};

bool IsEmptyContent(const Variant& V) { return V.IsEmptyOrNull() || (V.IsStr() && V.RawString().isEmpty()); }

bool IsSideFileName(const QString& FileName) { return FileName.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive); }

// The file's metadata document; read errors are logged and leave what was read. PacketOnly: only its XMP
// lines are used.
TOwnedPtr<TTif> LoadFileTif(const QString& FileName, bool PacketOnly = false)
{
    TOwnedPtr<TTif> tif(new TTif);
    tif->FileName = FileName;
    tif->PacketOnly = PacketOnly;
    try {
        tif->Load(true);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "The metadata of" << FileName << "is not read:" << e.Message();
    }
    return tif;
}

QString TitleOf(const TTif* ATif) { return QFileInfo(ATif->FileName).completeBaseName(); }

// The text of 40091: UTF-16LE bytes (as the Windows XP tags hold it), else the tag's value.
QString XPText(const TTifTag* Tag)
{
    if (Tag->DataFormat != tdfUnsignedByte && Tag->DataFormat != tdfUndefined) return Tag->Value().ToString();
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    QString text = decoder(Tag->Data);
    text.remove(QChar(0));
    return text;
}

// The text of a user comment after its eight-byte character-code prefix.
QString UserCommentText(const TTifTag* Tag, TTifByteOrder Order)
{
    const QByteArray code = Tag->Data.left(8);
    QByteArray body = Tag->Data.mid(8);
    QString text;
    if (code.startsWith("UNICODE")) {
        QStringDecoder decoder(Order == tboMotorola ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                               QStringDecoder::Flag::Stateless);
        text = decoder(body);
    } else {
        text = TextFromAsciiBytes(body);
    }
    text.remove(QChar(0));
    return text.trimmed();
}

// The value bytes of a user comment: ASCII text as such, any other as UTF-16 in the document's order.
QByteArray UserCommentBytes(const QString& Text, TTifByteOrder Order)
{
    const bool ascii = std::all_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) return QByteArray("ASCII\0\0\0", 8) + Text.toLatin1();
    QByteArray bytes("UNICODE\0", 8);
    for (const QChar c : Text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(Order == tboMotorola ? hi : lo).append(Order == tboMotorola ? lo : hi);
    }
    return bytes;
}

QByteArray XPBytes(const QString& Text)
{
    QByteArray bytes;
    for (const QChar c : Text) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes + QByteArray(2, '\0');
}

// The flash structure from the EXIF Flash bits: fired 0, return 1-2, mode 3-4, function 5, red-eye 6.
void SetFlashFields(TMacroParam* Flash, int V)
{
    TMacroParams* fields = Flash->CustomParams();
    const Variant values[] = {Variant(bool(V & 1)), Variant((V >> 1) & 3), Variant((V >> 3) & 3),
                              Variant(bool((V >> 5) & 1)), Variant(bool((V >> 6) & 1))};
    for (int i = 0; i < 5 && i < fields->Count(); ++i) fields->Items(i)->ParamContent = values[i];
}

// A date text (ISO, EXIF, IIM) as a date-time; 0 for a text that does not begin with a four-digit year (the
// ISO helper would take today's date for it).
TDateTime DateOfText(const QString& Text)
{
    static const QRegularExpression year(QStringLiteral(R"(^\d{4})"));
    const QString text = Text.trimmed();
    return year.match(text).hasMatch() ? ISODateStringToDateTime(text) : 0;
}

// The creation date of IPTC datasets 55 and 60 as an ISO text: the IIM forms "CCYYMMDD" and
// "HHMMSS±HHMM" spelt out, the forms older files hold ("yyyy-mm-dd", "hh:nn:ss+hh:mm") as they are.
QString ISOOfIIMDate(const QString& Date, const QString& Time)
{
    static const QRegularExpression compactDate(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    static const QRegularExpression compactTime(QStringLiteral(R"(^(\d{2})(\d{2})(\d{2})(?:([+-]\d{2})(\d{2}))?$)"));
    QString text = Date.trimmed();
    if (const auto m = compactDate.match(text); m.hasMatch())
        text = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
    if (Time.isNull()) return text;
    QString time = Time.trimmed();
    if (const auto m = compactTime.match(time); m.hasMatch()) {
        time = m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') + m.captured(3);
        if (!m.captured(4).isEmpty()) time += m.captured(4) + QLatin1Char(':') + m.captured(5);
    }
    return text + QLatin1Char('T') + time;
}

// An XMP date text ("YYYY[-MM[-DD[Thh:mm[:ss[.s]][zone]]]]") in the IIM forms: dataset 55 "CCYYMMDD"
// (unknown month or day "00") and, when it has a time, dataset 60 "HHMMSS±HHMM" (no zone: the local one at
// that date). False for any other text.
bool IIMDateTimeOf(const QString& Text, QString& Date, QString& Time)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})(?:-(\d{2})(?:-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?(Z|[+-]\d{2}:\d{2})?)?)?)?$)"));
    const QRegularExpressionMatch m = form.match(Text.trimmed());
    if (!m.hasMatch()) return false;
    const int month = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    if (!QDate(m.captured(1).toInt(), month, day).isValid()) return false;
    Date = m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral("00") : m.captured(2)) +
           (m.captured(3).isEmpty() ? QStringLiteral("00") : m.captured(3));
    Time.clear();
    if (m.captured(4).isEmpty()) return true;
    if (m.captured(4).toInt() > 23 || m.captured(5).toInt() > 59 || m.captured(6).toInt() > 59) return false;
    QString zone = m.captured(7);
    if (zone == QLatin1String("Z")) zone = QStringLiteral("+00:00");
    if (zone.isEmpty()) zone = TimeZoneSuffix(ISODateStringToDateTime(Text.trimmed()));
    Time = m.captured(4) + m.captured(5) + (m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6)) +
           zone.remove(QLatin1Char(':'));
    return true;
}

// The IIM date and time of photoshop:DateCreated's content: a text read as an XMP date first, then as any
// date the ISO helpers read; a date value as the local date. False when the content is no date.
bool IIMDateCreated(const Variant& Content, QString& Date, QString& Time)
{
    if (Content.IsEmptyOrNull()) return false;
    if (Content.IsStr()) {
        if (IIMDateTimeOf(Content.ToString(), Date, Time)) return true;
        const TDateTime date = DateOfText(Content.ToString());
        return date != 0 && IIMDateTimeOf(DateTimeToISODateString(date), Date, Time);
    }
    if (!Content.IsNumeric() || Content.ToDouble() == 0) return false;
    return IIMDateTimeOf(DateTimeToISODateString(Content.ToDouble()), Date, Time);
}

bool IsJpegFileName(const QString& FileName)
{
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe");
}

// A tag (value held in Intel order) added to a directory that lacks its number.
void AddMissingTag(TTifIFD* IFD, int Number, TTifTagDataFormat Format, const QByteArray& Data, int Components)
{
    if (IFD->FindTag(Number)) return;
    TTifTag* tag = IFD->Tags()->Add();
    tag->TagNumber = Number;
    tag->DataFormat = Format;
    tag->Data = Data;
    tag->Components = Components;
}

QByteArray Little32(uint32_t V)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<uint32_t>(V, bytes.data());
    return bytes;
}

// The tags EXIF requires of an EXIF directory made new: versions and colour space, and for a JPEG the
// components and the pixel size (read from the file's frame header).
void AddRequiredExifTags(TTif* ATif)
{
    TTifIFD* exif = ATif->ExifIFD();
    AddMissingTag(exif, 36864, tdfUndefined, QByteArrayLiteral("0232"), 4);
    AddMissingTag(exif, 40960, tdfUndefined, QByteArrayLiteral("0100"), 4);
    AddMissingTag(exif, 40961, tdfUnsignedShort, QByteArray("\x01\x00", 2), 1);  // sRGB
    if (!IsJpegFileName(ATif->FileName)) return;
    AddMissingTag(exif, 37121, tdfUndefined, QByteArray("\x01\x02\x03\x00", 4), 4);
    const QSize size = QImageReader(ATif->FileName).size();
    if (size.isValid()) {
        AddMissingTag(exif, 40962, tdfUnsignedLong, Little32(uint32_t(size.width())), 1);
        AddMissingTag(exif, 40963, tdfUnsignedLong, Little32(uint32_t(size.height())), 1);
    }
}

// The tags EXIF requires of IFD 0 in a JPEG: resolution 72 by 72 per inch and centred chroma samples.
void AddRequiredJpegIFD0Tags(TTifIFD* IFD0)
{
    const QByteArray dpi72 = Little32(72) + Little32(1);
    AddMissingTag(IFD0, 282, tdfUnsignedRational, dpi72, 1);
    AddMissingTag(IFD0, 283, tdfUnsignedRational, dpi72, 1);
    AddMissingTag(IFD0, 296, tdfUnsignedShort, QByteArray("\x02\x00", 2), 1);  // inches
    AddMissingTag(IFD0, 531, tdfUnsignedShort, QByteArray("\x01\x00", 2), 1);  // centred
}

// An ASCII dataset's value as UTF-8, the text cut at a character boundary so that its bytes stay within
// the dataset's standard length.
void SetDatasetText(TTifTag* Tag, const QString& Text) { SetIPTCDatasetText(*Tag, Text); }

// An ASCII dataset of the IPTC directory set to Text (found or added).
void SetDataset(TTif* ATif, int Number, const QString& Text)
{
    SetDatasetText(FindOrAdd(*ATif->IPTCIFD(), Number, tdfAsciiString), Text);
}

}  // namespace

// ---- The packet --------------------------------------------------------------------------------------------

QStringList XMPPacketLines(QStringList Lines)
{
    if (Lines.isEmpty()) return Lines;
    const auto isPacketLine = [](const QString& Line) { return Line.startsWith(QLatin1String("<?xpacket"), Qt::CaseInsensitive); };
    if (isPacketLine(Lines.first())) {
        Lines.removeFirst();
        while (!Lines.isEmpty() && Lines.last().trimmed().isEmpty()) Lines.removeLast();
        if (!Lines.isEmpty() && isPacketLine(Lines.last())) Lines.removeLast();
    }
    qsizetype bytes = 0;
    for (const QString& line : Lines) bytes += line.toUtf8().size() + 2;
    if (bytes % 2 != 0) Lines << QStringLiteral(" ");
    if (Lines.isEmpty() || !isPacketLine(Lines.first())) {
        Lines.prepend(QString::fromUtf8(XMPPacketHeader));
        Lines << QString::fromUtf8(XMPPacketTrailer);
    }
    return Lines;
}

bool IsReadOnlyImageFile(const QString& FileName)
{
    const QFileInfo info(FileName);
    return !info.isFile() || !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

bool TXMP::StorePacket(TTif* ATif)
{
    if (FIncomplete || !ATif->XMPUnread.isEmpty()) {
        qCWarning(lcMetadata) << "The XMP packet of" << ATif->FileName << "stays as it is: it was not read whole:"
                              << (ATif->XMPUnread.isEmpty() ? LastError : ATif->XMPUnread);
        return false;
    }
    {
        const QScopedValueRollback keep(FKeepToolkit, true);
        BuildDocument();
    }
    ATif->XMPData()->SetList(XMPPacketLines(FXMLDocument->XML()->List()));
    ATif->XMPExtension.clear();  // the tree held it, so the packet does now
    ATif->DropXMPExtension = true;
    return true;
}

// ---- The record's questions --------------------------------------------------------------------------------

TDateTime XMPPhotoDate(const TTif& Tif)
{
    if (Tif.XMPData()->Count() == 0) return 0;
    try {
        TXMP xmp(false);
        xmp.Silent = true;
        xmp.LoadFromStrings(Tif.XMPData()->List());
        Variant value = xmp.QuickGetProperty(ExifNS, QStringLiteral("exif:DateTimeOriginal"));
        if (IsEmptyContent(value)) value = xmp.QuickGetProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated"));
        if (value.IsStr()) return ISODateStringToDateTime(value.ToString().trimmed());
        if (value.IsNumeric()) return value.ToDouble();
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "No photo date from the XMP of" << Tif.FileName << ":" << e.Message();
    }
    return 0;
}

void SetXMPOrientation(TTif& Tif, int Orientation)
{
    if (Tif.XMPData()->Count() == 0) return;
    try {
        TXMP xmp(false);
        xmp.Silent = true;
        xmp.LoadFromTif(&Tif, false);
        // A packet that does not parse or was not read whole stays as it is.
        if (!xmp.HasXMP() || !xmp.LastError.isEmpty()) return;
        TMacroParam* param = xmp.FindDesignProperty(TiffNS, QStringLiteral("tiff:Orientation"));
        // Only a packet that states an orientation is given the new one: none is added to a packet without.
        if (!param || IsArrayType(param->ParamType)) return;
        param->ParamContent = Orientation;
        xmp.StorePacket(&Tif);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "The XMP orientation of" << Tif.FileName << "is not set:" << e.Message();
    }
}

namespace {

// The zone a date text ends with ("Z", "+02:00"), when it has a time; empty without one.
QString XMPZoneOf(const QString& Text)
{
    static const QRegularExpression zone(QStringLiteral(R"(T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(Z|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch m = zone.match(Text.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

void SetPhotoDateMirrors(TTif& Tif, TDateTime Date, bool ModifyDate)
{
    const QDateTime when = DateTimeToQDateTime(Date);
    if (!when.isValid()) return;
    try {
        // IPTC: Date Created "CCYYMMDD" and Time Created "HHMMSS" with the zone it had.
        TTifIFD* iptc = Tif.IPTCIFD();
        if (TTifTag* date = iptc->FindTag(DateCreatedDataset))
            SetDatasetText(date, when.date().toString(QStringLiteral("yyyyMMdd")));
        if (TTifTag* time = iptc->FindTag(TimeCreatedDataset)) {
            static const QRegularExpression zoned(QStringLiteral(R"(^\s*\d{6}([+-]\d{4})\s*$)"));
            const QRegularExpressionMatch m = zoned.match(time->Value().ToString());
            SetDatasetText(time, when.time().toString(QStringLiteral("HHmmss")) + (m.hasMatch() ? m.captured(1) : QString()));
        }
        if (Tif.XMPData()->Count() == 0) return;
        TXMP xmp(false);
        xmp.Silent = true;
        xmp.LoadFromTif(&Tif, false);
        // A packet that does not parse or was not read whole stays as it is.
        if (!xmp.HasXMP() || !xmp.LastError.isEmpty()) return;
        const QString xapNS = QStringLiteral("http://ns.adobe.com/xap/1.0/");
        QList<std::pair<QString, QString>> names{{PhotoshopNS, QStringLiteral("photoshop:DateCreated")},
                                                 {xapNS, QStringLiteral("xmp:CreateDate")},
                                                 {ExifNS, QStringLiteral("exif:DateTimeOriginal")}};
        if (ModifyDate) names += {{xapNS, QStringLiteral("xmp:ModifyDate")}, {TiffNS, QStringLiteral("tiff:DateTime")}};
        const QString text = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        bool changed = false;
        for (const auto& [nameSpace, name] : names) {
            TMacroParam* param = xmp.FindDesignProperty(nameSpace, name);
            if (!param || IsArrayType(param->ParamType) || param->ParamType == ptStructure) continue;
            const QString held = param->ParamContent.IsStr() ? param->ParamContent.ToString() : QString();
            const QString value = text + XMPZoneOf(held);
            if (held == value) continue;
            param->ParamContent = value;
            changed = true;
        }
        if (changed) xmp.StorePacket(&Tif);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "The IPTC and XMP dates of" << Tif.FileName << "are not set:" << e.Message();
    }
}

// ---- Image files -------------------------------------------------------------------------------------------

bool TXMP::SaveToTif(TTif* ATif, const QString& FileName, bool SyncMeta)
{
    const TXMPModelReadLock lock;
    if (StampSaves) {
        QuickSetProperty(DcNS, QStringLiteral("dc:format"), FileMimeType(FileName));
        if (TMacroParam* created = FindDesignProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated"));
            created && !IsLeftOut(created)) {
            const Variant& content = created->ParamContent;
            if (IsEmptyContent(content) || (content.IsNumeric() && content.ToDouble() == 0))
                QuickSetProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated"), Variant::FromDate(XMPSchemaNow()));
        }
        UpdateHistory();
    }
    // The packet goes into the image as its own, also one the image held only in its side file.
    if (StorePacket(ATif)) ATif->AdoptXMPPacket();
    if (SyncMeta) {
        WriteToTif(ATif);
        return true;
    }
    return SyncRating && WriteRatingToTif(ATif);
}

bool TXMP::SaveToImage(const QString& FileName, bool SyncMeta, QString* Reason)
{
    if (IsReadOnlyImageFile(FileName)) {
        if (Reason) *Reason = QStringLiteral("The file \"%1\" is missing or read-only").arg(FileName);
        return false;
    }
    if (FIncomplete) {
        if (Reason) *Reason = QStringLiteral("The XMP packet was not read whole: %1").arg(LastError);
        return false;
    }
    // The tree as it was, put back when nothing is written.
    TMacroParams before;
    before.Assign(FXMPDesign->Params());
    const auto restore = [&] { FXMPDesign->Params()->Assign(&before); };
    try {
        TOwnedPtr<TTif> tif = LoadFileTif(FileName);
        if (!tif->XMPUnread.isEmpty()) {
            if (Reason) *Reason = tif->XMPUnread;
            return false;
        }
        const bool beyondPacket = SaveToTif(tif.get(), FileName, SyncMeta);
        // A packet that fits the room the old one had in a JPEG is written over it; the file is replaced
        // whole only when the packet grew beyond it or more than the packet changes.
        if (!beyondPacket && WriteXMPPacketInPlace(*tif)) {
            if (Reason) Reason->clear();
            RememberAsRead();
            return true;
        }
        if (tif->UpdateTags(Reason)) {
            RememberAsRead();
            return true;
        }
    } catch (const Exception&) {
        restore();
        throw;
    }
    restore();
    return false;
}

bool TXMP::LoadFromTif(TTif* ATif, bool ImportIPTC)
{
    FXMPDesign->Params()->Clear();
    BeginRead();
    bool found = false;
    if (ATif->XMPData()->Count() > 0) {
        // The bytes read, while the lines are still theirs: no second copy of the text for the parser.
        const QStringList& lines = ATif->XMPData()->List();
        if (const QByteArrayView bytes = ATif->XMPUtf8AsRead(); !bytes.isEmpty())
            LoadXMLInput({.Bytes = bytes, .Utf8 = true, .Lines = &lines});
        else
            LoadXMLStrings(lines);
        found = true;
        if (!ATif->XMPExtension.isEmpty() && ATif->XMPUnread.isEmpty() && LastError.isEmpty())
            MergeExtension(ATif->XMPExtension);
    }
    if (!ATif->XMPUnread.isEmpty()) SetIncomplete(ATif->XMPUnread);
    if (ImportIPTC) ImportIPTCFromTif(ATif);
    RememberAsRead();
    return found;
}

void TXMP::MergeExtension(const QByteArray& Packet)
{
    TXMP extension(UseXMPModel);
    extension.KeepUnknown = KeepUnknown;
    extension.Silent = true;
    if (IsValidUtf8(Packet))
        extension.LoadXMLInput({.Bytes = Packet, .Utf8 = true});
    else
        extension.LoadXMLStrings(XmpLines(Packet));
    if (!extension.LastError.isEmpty()) {
        SetIncomplete(QStringLiteral("The extended XMP is not read: %1").arg(extension.LastError));
        return;
    }
    ImportFromXMP(&extension, false);
    // The packet now holds what the extension held; a packet built from it names no extension.
    while (TMacroParam* note = FindDesignProperty(XmpNoteNS, QStringLiteral("xmpNote:HasExtendedXMP"))) Free(note);
}

QStringList XMPLinesWithExtension(const QStringList& Lines, const QByteArray& Extension)
{
    const TOwnedPtr<TTif> whole(NewObject<TTif>());
    whole->XMPData()->SetList(Lines);
    whole->XMPExtension = Extension;
    TXMP xmp(false);
    xmp.Silent = true;
    xmp.LoadFromTif(whole.get(), false);
    if (!xmp.StorePacket(whole.get())) {
        qCWarning(lcMetadata) << "The extended XMP is left out of the packet:" << xmp.LastError;
        return Lines;
    }
    return whole->XMPData()->List();
}

namespace {

// A property's share of a built packet, roughly: its names and texts, and those of its members.
qsizetype EstimatedSize(const TMacroParam& Param)
{
    qsizetype size = 40 + Param.Id.size() + Param.ParamCommand.size();
    if (Param.ParamContent.IsStr()) size += Param.ParamContent.ToString().size();
    for (const TMacroParams* list : {Param.SubParamsIfAny(), Param.CustomParamsIfAny(), Param.ArrayContentIfAny(),
                                     Param.QualifiersIfAny()})
        if (list)
            for (int i = 0; i < list->Count(); ++i) size += EstimatedSize(*list->Items(i));
    return size;
}

// The top-level properties of a tree, in tree order.
std::vector<TMacroParam*> TopProperties(TXMP& Xmp)
{
    std::vector<TMacroParam*> found;
    const TMacroParams* groups = Xmp.XMPDesign()->Params();
    for (int g = 0; g < groups->Count(); ++g)
        if (const TMacroParams* members = groups->Items(g)->SubParamsIfAny())
            for (int i = 0; i < members->Count(); ++i) found.push_back(members->Items(i));
    return found;
}

// An XMP document holding only xmpNote:HasExtendedXMP with Guid.
QString ExtensionNoteDocument(const QString& Guid)
{
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                          "rdf:about=\"\" xmlns:xmpNote=\"%1\" xmpNote:HasExtendedXMP=\"%2\"/></rdf:RDF>"
                          "</x:xmpmeta>")
        .arg(XmpNoteNS, Guid);
}

// The GUID of extended XMP: the MD5 of its bytes in uppercase hexadecimal.
QString ExtensionGuid(const QByteArray& Extension)
{
    return QString::fromLatin1(QCryptographicHash::hash(Extension, QCryptographicHash::Md5).toHex().toUpper());
}

// The packet's xmpNote:HasExtendedXMP set to Guid (the schema model has no such property to set it by).
void SetExtensionNote(TXMP& Xmp, const QString& Guid)
{
    while (TMacroParam* note = Xmp.FindDesignProperty(XmpNoteNS, QStringLiteral("xmpNote:HasExtendedXMP"))) Free(note);
    TXMP note(false);
    note.Silent = true;
    note.LoadXMLStrings({ExtensionNoteDocument(Guid)});
    Xmp.ImportFromXMP(&note, false);
}

// Packet without the processing instructions around it and the blanks that pad it.
QByteArray WithoutPacketWrapper(const QByteArray& Packet)
{
    static const QByteArray instruction("<?xpacket");
    QByteArrayView rest = QByteArrayView(Packet).trimmed();
    if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3).trimmed();
    if (rest.startsWith(instruction))
        if (const qsizetype close = rest.indexOf("?>"); close >= 0) rest = rest.sliced(close + 2);
    if (rest.endsWith("?>"))
        if (const qsizetype open = rest.lastIndexOf(instruction); open >= 0) rest = rest.first(open);
    return rest.trimmed().toByteArray();
}

QStringList BuiltLines(TXMP& Xmp)
{
    QStringList lines;
    Xmp.SaveToStrings(lines);
    return lines;
}

}  // namespace

bool SplitXMPPacket(const QStringList& Lines, qsizetype MaxMain, QStringList& Main, QByteArray& Extension,
                    QString& Error)
{
    // Two reads of the same lines: the properties that stay are taken out of the extension's, those that
    // move out of the main one.
    TXMP main(false), extension(false);
    for (TXMP* xmp : {&main, &extension}) {
        xmp->Silent = true;
        xmp->LoadXMLStrings(Lines);
        if (!xmp->HasXMP() || !xmp->LastError.isEmpty() || xmp->Incomplete()) {
            Error = QStringLiteral("The XMP packet is not split: %1").arg(xmp->LastError);
            return false;
        }
    }
    for (TXMP* xmp : {&main, &extension})
        while (TMacroParam* note = xmp->FindDesignProperty(XmpNoteNS, QStringLiteral("xmpNote:HasExtendedXMP"))) Free(note);
    const std::vector<TMacroParam*> inMain = TopProperties(main);
    const std::vector<TMacroParam*> inExtension = TopProperties(extension);
    if (inExtension.size() != inMain.size()) {
        Error = QStringLiteral("The XMP packet is not split: two reads of it differ");
        return false;
    }
    std::vector<size_t> order(inMain.size());
    std::vector<qsizetype> sizes(inMain.size());
    for (size_t i = 0; i < inMain.size(); ++i) {
        order[i] = i;
        sizes[i] = EstimatedSize(*inMain[i]);
    }
    std::stable_sort(order.begin(), order.end(), [&sizes](size_t a, size_t b) { return sizes[a] > sizes[b]; });

    // The GUID's place is held by 32 digits while the main packet is measured.
    SetExtensionNote(main, QString(32, QLatin1Char('0')));
    std::vector<bool> moved(inMain.size(), false);
    const auto packetSize = [&main] { return XmpPacket(XMPPacketLines(BuiltLines(main))).size(); };
    size_t next = 0;
    while (packetSize() > MaxMain) {
        if (next == order.size()) {
            Error = QStringLiteral("The XMP packet does not fit a JPEG segment even with its properties moved out");
            return false;
        }
        moved[order[next]] = true;
        Free(inMain[order[next++]]);
    }
    for (size_t i = 0; i < inExtension.size(); ++i)
        if (!moved[i]) Free(inExtension[i]);
    Extension = XmpPacket(BuiltLines(extension));
    if (Extension.size() > MaxXMPSideFileSize) {
        Error = QStringLiteral("The extended XMP of %1 bytes is larger than %2 bytes").arg(Extension.size()).arg(MaxXMPSideFileSize);
        return false;
    }
    const QString guid = ExtensionGuid(Extension);
    SetExtensionNote(main, guid);
    Main = XMPPacketLines(BuiltLines(main));
    if (NamedXMPExtension(Main) != guid.toLatin1()) {
        Error = QStringLiteral("The XMP packet does not name its extension");
        return false;
    }
    return true;
}

void UnreadPacketAsExtension(const QByteArray& Packet, QStringList& Main, QByteArray& Extension)
{
    Extension = WithoutPacketWrapper(Packet);
    Main = XMPPacketLines({ExtensionNoteDocument(ExtensionGuid(Extension))});
}

bool TXMP::LoadFromImage(const QString& FileName, bool ImportIPTC)
{
    FXMPDesign->Params()->Clear();
    if (!QFileInfo(FileName).isFile()) return false;
    TOwnedPtr<TTif> tif = LoadFileTif(FileName, !ImportIPTC);
    return LoadFromTif(tif.get(), ImportIPTC);
}

bool TXMP::Save(const QString& FileName, const QString& ImageFileName, bool Sync, QString* Reason)
{
    FImageBesideWritten = false;
    if (!IsSideFileName(FileName)) return SaveToImage(FileName, Sync, Reason);
    bool saved = SaveToFile(FileName);
    // The side file is the packet's home: the image beside it takes every mapped value (not only those
    // changed since the read), so that values written while it could not take them reach it too; with
    // SyncRating alone only its EXIF rating tags follow. A read-only image is left as it is (its packet is
    // kept in the side file for that reason).
    if (saved && (Sync || SyncRating) && QFileInfo(ImageFileName).isFile() && !IsReadOnlyImageFile(ImageFileName)) {
        const bool remembered = std::exchange(FRemembered, false);
        try {
            saved = Sync ? SyncImageFile(ImageFileName, Reason) : SyncRatingIntoImage(ImageFileName, Reason);
        } catch (...) {
            FRemembered = remembered;
            throw;
        }
        FRemembered = remembered;
        if (Sync) FImageBesideWritten = saved;
    }
    if (saved) RememberAsRead();
    return saved;
}

bool TXMP::SyncRatingIntoImage(const QString& FileName, QString* Reason)
{
    TOwnedPtr<TTif> tif = LoadFileTif(FileName);
    // Tags already holding the stars leave the file as it is.
    if (!WriteRatingToTif(tif.get())) return true;
    if (!tif->UpdateTags(Reason)) {
        if (Reason) *Reason = QStringLiteral("The EXIF rating of \"%1\" was not written: %2").arg(FileName, *Reason);
        return false;
    }
    FImageBesideWritten = true;
    return true;
}

bool TXMP::Load(const QString& FileName, const QString& ImageFileName, bool ImportIPTC)
{
    if (!IsSideFileName(FileName)) return LoadFromImage(FileName, ImportIPTC);
    const bool loaded = LoadFromFile(FileName);
    if (ImportIPTC && QFileInfo(ImageFileName).isFile()) ImportIPTCFromFile(ImageFileName);
    RememberAsRead();
    return loaded;
}

bool TXMP::SyncImageFile(const QString& FileName, QString* Reason)
{
    if (IsReadOnlyImageFile(FileName)) {
        if (Reason) *Reason = QStringLiteral("The file \"%1\" is missing or read-only").arg(FileName);
        return false;
    }
    TOwnedPtr<TTif> tif = LoadFileTif(FileName);
    WriteToTif(tif.get());
    return tif->UpdateTags(Reason);
}

namespace {

// Tags that describe how the file encodes its picture rather than what it shows: the TIFF layout, the
// resolution and the chroma positioning. A packet filled from an image file's tags (ImportMeta) leaves them
// out: in the packet they would state what the next writer of the picture changes without looking at it.
bool IsEncodingTag(int Number)
{
    static const QSet<int> encoding = [] {
        QSet<int> numbers(std::begin(ImageLayoutTags), std::end(ImageLayoutTags));
        numbers.unite({282, 283, 296, 531});
        return numbers;
    }();
    return encoding.contains(Number);
}

}  // namespace

void TXMP::ImportMeta(const QString& FileName, bool AMain, bool AExif, bool AIPTC)
{
    TOwnedPtr<TTif> tif = LoadFileTif(FileName);
    // The properties of the picture's encoding the tree already held stay; those the import adds go.
    QSet<QString> held;
    const auto encodingProperties = [&](const std::function<void(const QString&)>& Visit) {
        if (!XMPMappingModel) return;
        TImageMetaMappings* rows = XMPMappingModel->Mappings();
        for (int i = 0; i < rows->Count(); ++i) {
            bool ok = false;
            const int number = rows->Items(i)->ImageField.toInt(&ok);
            if (ok && number >= 256 && IsEncodingTag(number)) Visit(rows->Items(i)->MetaField);
        }
    };
    const TXMPModelReadLock lock;
    encodingProperties([&](const QString& Command) {
        if (FXMPDesign->FindCommand(Command, true)) held.insert(Command);
    });
    InitializeFromTif(tif.get(), AMain, AExif, AIPTC);
    encodingProperties([&](const QString& Command) {
        if (held.contains(Command)) return;
        while (TMacroParam* param = FXMPDesign->FindCommand(Command, true)) Free(param);
    });
}

bool TXMP::ImportIPTCFromFile(const QString& FileName)
{
    ImportMeta(FileName, false, false, true);
    return true;
}

bool TXMP::ImportExifFromFile(const QString& FileName)
{
    ImportMeta(FileName, true, true, false);
    return true;
}

// ---- From the document into the tree -------------------------------------------------------------------------

namespace {

bool HoldsValue(const TMacroParam& Param) { return TXMP::HoldsValue(Param); }


QString ElementLanguage(const TMacroParam& Element) { return XMPElementLanguage(Element); }

// The element of a language alternative that stands for all: "x-default", else the first.
TMacroParam* DefaultAlternative(TMacroParam& Param)
{
    TMacroParams* elements = Param.ArrayContent();
    for (int i = 0; i < elements->Count(); ++i)
        if (ElementLanguage(*elements->Items(i)).compare(QLatin1String("x-default"), Qt::CaseInsensitive) == 0)
            return elements->Items(i);
    return elements->Count() > 0 ? elements->Items(0) : nullptr;
}

// The mirror's text says the same as the property's: equal, or the property's text cut to the limit a
// dataset of MaxBytes bytes (0: none) holds.
bool SameText(const QString& Held, const QString& Mirror, int MaxBytes)
{
    if (Held == Mirror) return true;
    if (MaxBytes <= 0 || Mirror.isEmpty() || !Held.startsWith(Mirror)) return false;
    return Held.toUtf8().size() > MaxBytes && Mirror.toUtf8().size() + 4 > MaxBytes;
}

// A mirror's text (an IPTC dataset, an EXIF tag) reconciled with a property that already holds a value,
// as current tools read both: a single value that differs is taken, a language alternative takes it as its
// default text and keeps its other languages, a list gains the mirror's items it lacks and loses none.
void MergeMirrorTexts(TXMP& X, TMacroParam& Param, const QStringList& Texts, int MaxBytes)
{
    if (Texts.isEmpty()) return;
    if (!IsArrayType(Param.ParamType)) {
        if (!SameText(Param.StrContent(), Texts.first(), MaxBytes)) Param.ParamContent = X.TextToValue(&Param, Texts.first());
        return;
    }
    if (Param.ParamType == ptAlternative) {
        TMacroParam* element = DefaultAlternative(Param);
        if (!element)
            Param.AddArrayElement(X.TextToValue(&Param, Texts.first()));
        else if (!SameText(element->StrContent(), Texts.first(), MaxBytes))
            element->ParamContent = X.TextToValue(&Param, Texts.first());
        return;
    }
    QSet<QString> held;
    for (int i = 0; i < Param.ArrayContent()->Count(); ++i) held.insert(Param.ArrayContent()->Items(i)->StrContent());
    // A single text holding the list's items joined (an EXIF Artist of several creators) is the same list.
    if (Texts.size() == 1) {
        static const QRegularExpression separator(QStringLiteral("\\s*[;,]\\s*"));
        const QStringList parts = Texts.first().split(separator, Qt::SkipEmptyParts);
        if (parts.size() > 1 && std::all_of(parts.begin(), parts.end(), [&](const QString& P) { return held.contains(P); }))
            return;
    }
    for (const QString& text : Texts) {
        if (text.isEmpty() || held.contains(text)) continue;
        Param.AddArrayElement(X.TextToValue(&Param, text));
        held.insert(text);
    }
}

// Maps the tags of one directory into the design through XMPMappingModel. Datasets that repeat (one tag
// each) fill one array together. With Reconcile, a property the design already held a value for is
// reconciled with the tag's value instead (MergeMirrorTexts), or, with XMPWins, kept as it is.
class TDirectoryImport {
public:
    TDirectoryImport(TXMP& X, TTif* ATif) : FX(X), FTif(ATif) {}

    void Run(TTifIFD* IFD, bool Reconcile = false, bool XMPWins = false)
    {
        if (!IFD || !XMPMappingModel || !XMPModel) return;
        FFilled.clear();
        FHeld.clear();
        FReconcile = Reconcile;
        FXMPWins = XMPWins;
        FDatasets = IFD == FTif->IPTCIFD();
        for (int i = 0; i < IFD->Tags()->Count(); ++i) {
            TTifTag* tag = IFD->Tags()->Items(i);
            try {
                Import(tag);
            } catch (const Exception& e) {
                qCDebug(lcMetadata) << "Tag" << tag->TagNumber << "not imported into XMP:" << e.Message();
            }
        }
    }

private:
    TMacroParam* Definition(int Number) const
    {
        const TImageMetaMapping* row = XMPMappingModel->Mappings()->FindImageField(QString::number(Number));
        if (!row) return nullptr;
        const QString prefix = row->MetaField.section(QLatin1Char(':'), 0, 0);
        TMacroParam* group = XMPModel->Params()->FindID(prefix, false);
        return group ? group->SubParams()->FindCommand(row->MetaField, true) : nullptr;
    }

    void Import(TTifTag* Tag)
    {
        // The mapping holds IPTC dataset numbers (one byte) beside TIFF/EXIF tag numbers (the mapped ones
        // from 256 up): a TIFF or EXIF directory's tag below 256 is no dataset (tag 5 of a damaged EXIF
        // directory is no object name).
        if (!FDatasets && Tag->TagNumber < 256) return;
        // Date and Time Created together make the creation date, which the import's own step reads (a date
        // compared as a date, not as the text of one of its halves).
        if (FDatasets && (Tag->TagNumber == DateCreatedDataset || Tag->TagNumber == TimeCreatedDataset)) return;
        TMacroParam* definition = Definition(Tag->TagNumber);
        if (!definition) return;
        TMacroParam* before = FReconcile ? FX.XMPDesign()->Params()->FindCommand(definition->ParamCommand, true) : nullptr;
        TMacroParam* param = FX.AddParamToDesign(definition, true);
        if (!param) return;
        const int number = Tag->TagNumber;
        if (FReconcile) {
            const auto [held, first] = FHeld.try_emplace(param, before && HoldsValue(*before));
            if (held->second) {
                if (FXMPWins) return;
                TTagEntry entry;
                const int max = FindIPTCTagEntry(number, entry) ? entry.MaxLength : 0;
                const QStringList texts = number == 12 || number == 25 ? Tag->DatasetValues() : QStringList{Tag->RawTagValue()};
                MergeMirrorTexts(FX, *param, texts, max);
                return;
            }
        }
        if (!IsArrayType(param->ParamType)) {
            if (number == FlashTag && param->ParamType == ptStructure) {
                // Flash bits of a wrong type that read as no number leave the structure as it was.
                if (const std::optional<int64_t> bits = Tag->IntegerValue()) SetFlashFields(param, int(*bits));
            } else if (number == FileSourceTag || number == SceneTypeTag) {
                const QString text = Tag->Value().ToString();
                if (!text.isEmpty()) param->ParamContent = int(text.at(0).unicode());
            } else {
                param->ParamContent = FX.TextToValue(param, Tag->RawTagValue());
            }
            return;
        }
        // An array filled once per directory: the first tag of a number empties it.
        if (!FFilled.contains(param)) {
            param->ArrayContent()->Clear();
            FFilled.insert(param);
        }
        if (number == 12 || number == 25) {
            for (const QString& element : Tag->DatasetValues()) param->AddArrayElement(FX.TextToValue(param, element));
        } else if (number == ComponentsConfigurationTag) {
            for (const char byte : Tag->Data) param->AddArrayElement(int(uint8_t(byte)));
        } else if (number == cUserCommentTag) {
            const QString text = UserCommentText(Tag, FTif->ByteOrder);
            if (!text.isEmpty()) param->AddArrayElement(text);
        } else {
            param->ArrayContent()->Clear();
            param->AddArrayElement(FX.TextToValue(param, Tag->RawTagValue()));
        }
    }

    TXMP& FX;
    TTif* FTif;
    QSet<TMacroParam*> FFilled;
    std::map<TMacroParam*, bool> FHeld;  // whether the property held a value before this directory
    bool FReconcile = false;
    bool FXMPWins = false;
    bool FDatasets = false;  // the directory holds IPTC datasets
};

// The one text a mirror holds of a property: a language alternative's default text, else its text.
QString MirrorText(TMacroParam& Param)
{
    if (Param.ParamType != ptAlternative) return Param.StrContent();
    const TMacroParam* element = DefaultAlternative(Param);
    return element ? element->StrContent() : QString();
}

// "YYYY-MM-DDThh:mm:ss" of an ISO, XMP or EXIF date text, as far as it goes (no zone).
QString WallClockOf(const QString& Text)
{
    QString text = Text.trimmed().left(19);
    if (text.size() >= 10) {
        text[4] = QLatin1Char('-');
        text[7] = QLatin1Char('-');
    }
    if (text.size() > 10) text[10] = QLatin1Char('T');
    return text;
}

// The creation date the design holds says the same moment as a mirror's date text.
bool SameDate(const Variant& Held, const QString& Mirror)
{
    const QString held = Held.IsStr() ? Held.ToString() : Held.IsNumeric() ? DateTimeToISODateString(Held.ToDouble()) : QString();
    return !held.isEmpty() && WallClockOf(held) == WallClockOf(Mirror);
}

}  // namespace

void TXMP::InitializeFromTif(TTif* ATif, bool AMain, bool AExif, bool AIPTC)
{
    if (!ATif) return;
    const TXMPModelReadLock lock;
    TDirectoryImport import(*this, ATif);
    const QString title = TitleOf(ATif);
    const TMacroParam* heldTitle = FindDesignProperty(DcNS, QStringLiteral("dc:title"));
    const bool hadTitle = heldTitle && HoldsValue(*heldTitle);
    const auto setText = [&](const QString& NameSpace, const char* Name, const QString& Text) {
        if (!Text.isEmpty()) QuickSetProperty(NameSpace, QString::fromLatin1(Name), Text);
    };
    if (AMain) {
        setText(DcNS, "dc:title", title);
        for (int i = 0; i < ATif->IFDs()->Count(); ++i) import.Run(ATif->IFDs()->Items(i));
    }
    if (AExif) {
        import.Run(ATif->ExifIFD());
        setText(AuxNS, "aux:Lens", ATif->LensInformation());
        setText(ExifNS, "exif:ISOSpeedRatings", ATif->ISOValue());
    }
    if (!AIPTC) return;
    // The EXIF mirrors and then the IPTC datasets fill what the packet lacks; where it holds a value, a
    // mirror that says otherwise was changed by a program that left the XMP alone, and is taken (lists are
    // merged). The IPTC digest, when it matches the datasets, says they were written with this packet:
    // the packet's values stand.
    const TTifIFDTypes mainAndExif{itBase, itExif};
    const auto mirror = [&](const char* Name, const QString& Text) {
        if (Text.isEmpty()) return;
        TMacroParam* param = FindDesignProperty(DcNS, QString::fromLatin1(Name));
        if (param && HoldsValue(*param))
            MergeMirrorTexts(*this, *param, {Text}, 0);
        else
            setText(DcNS, Name, Text);
    };
    if (const TTifTag* tag = ATif->FindTag(270, mainAndExif)) mirror("dc:description", tag->Value().ToString());
    if (const TTifTag* tag = ATif->FindTag(XPTitleTag, mainAndExif)) mirror("dc:title", XPText(tag));
    if (const TTifTag* tag = ATif->FindTag(315, mainAndExif)) mirror("dc:creator", tag->Value().ToString());
    if (const TTifTag* tag = ATif->FindTag(33432, mainAndExif)) mirror("dc:rights", tag->Value().ToString());
    const bool xmpWins = ATif->IPTCDigestState() == TTif::TIPTCDigestState::Matches;
    import.Run(ATif->IPTCIFD(), true, xmpWins);

    // The creation date: the EXIF original date, else IPTC date and time created. Without either the
    // design keeps what it holds; a text that is no date leaves a property the design already had.
    // A creation date the packet holds stays (with its zone) while the mirror says the same moment, or
    // while the IPTC digest vouches for the packet.
    QString text;
    bool fromIPTC = false;
    if (const TTifTag* original = ATif->ExifIFD()->FindTag(DateTimeOriginalTag)) {
        text = original->Value().ToString();
    } else if (const TTifTag* date = ATif->IPTCIFD()->FindTag(DateCreatedDataset)) {
        const TTifTag* time = ATif->IPTCIFD()->FindTag(TimeCreatedDataset);
        text = ISOOfIIMDate(date->Value().ToString(), time ? time->Value().ToString() : QString());
        fromIPTC = true;
    }
    if (TMacroParam* held = FindDesignProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated"));
        held && HoldsValue(*held) && !text.isEmpty() &&
        ((fromIPTC && xmpWins) || SameDate(held->ParamContent.IsNumeric() ? Variant(ValueToText(held)) : held->ParamContent, text)))
        text.clear();
    if (!text.isEmpty()) {
        if (TMacroParam* definition = FindModelProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated"))) {
            const bool had = FindDesignProperty(PhotoshopNS, QStringLiteral("photoshop:DateCreated")) != nullptr;
            TMacroParam* param = AddParamToDesign(definition, true);
            const TDateTime date = DateOfText(text);
            if (date != 0)
                param->ParamContent = Variant::FromDate(date);
            else if (!had)
                Free(param);
        }
    }
    TMacroParam* titleParam = FindDesignProperty(DcNS, QStringLiteral("dc:title"));
    if (!titleParam || IsEmptyContent(QuickGetProperty(DcNS, QStringLiteral("dc:title")))) setText(DcNS, "dc:title", title);
    // A title that is only the file's name is shown, not written, until the user gives one.
    if (TMacroParam* shown = FindDesignProperty(DcNS, QStringLiteral("dc:title"));
        shown && !hadTitle && QuickGetProperty(DcNS, QStringLiteral("dc:title")).ToString() == title)
        MarkUnsetField(shown);
}

void TXMP::RemoveIPTCProperties(const QSet<int>& Datasets)
{
    if (!XMPMappingModel || Datasets.isEmpty()) return;
    const TXMPModelReadLock lock;
    TImageMetaMappings* rows = XMPMappingModel->Mappings();
    for (int i = 0; i < rows->Count(); ++i) {
        const TImageMetaMapping* row = rows->Items(i);
        bool ok = false;
        const int number = row->ImageField.toInt(&ok);
        TTagEntry entry;
        if (!ok || !Datasets.contains(number) || !FindIPTCTagEntry(number, entry)) continue;
        while (TMacroParam* param = FXMPDesign->FindCommand(row->MetaField, true)) Free(param);
    }
}

// ---- From the tree into the document -------------------------------------------------------------------------

bool TXMP::WriteToTif(TTif* ATif)
{
    if (!ATif) return false;
    try {
        const TXMPModelReadLock lock;
        TTifIFD* iptc = ATif->IPTCIFD();
        // Only what the user changed reaches the mirrors: a property as it was read leaves its datasets
        // and tags as they are (and re-creates none that something else removed); one the user removed
        // or emptied takes them away.
        bool iptcChanged = false;
        // 1. The mapped IPTC datasets; each element of an array is a dataset of its own.
        if (XMPMappingModel) {
            TImageMetaMappings* rows = XMPMappingModel->Mappings();
            for (int i = 0; i < rows->Count(); ++i) {
                const TImageMetaMapping* row = rows->Items(i);
                const TPropertyEdit edit = EditOf(row->MetaField);
                if (edit == TPropertyEdit::Untouched) continue;
                TMacroParam* param = FXMPDesign->FindCommand(row->MetaField, true);
                bool ok = false;
                const int number = row->ImageField.toInt(&ok);
                TTagEntry entry;
                if (!ok || !FindIPTCTagEntry(number, entry)) continue;
                if (number == DateCreatedDataset || number == TimeCreatedDataset) continue;  // step 2's
                iptcChanged = true;
                RemoveAll(*iptc, number);
                if (edit == TPropertyEdit::Removed || !param) continue;
                QStringList texts;
                if (param->ParamType == ptSequence || param->ParamType == ptBag) {
                    for (int e = 0; e < param->ArrayContent()->Count(); ++e)
                        texts << param->ArrayContent()->Items(e)->StrContent();
                } else {
                    texts << MirrorText(*param);
                }
                texts.removeAll(QString());
                for (const QString& text : texts) {
                    TTifTag* tag = iptc->Tags()->Add();
                    tag->TagNumber = number;
                    SetDatasetText(tag, text);
                    // Kept as one dataset when written, commas and all.
                    tag->IptcRepeats = {QByteArray(tag->Data).replace('\0', QByteArray())};
                    tag->IptcRepeatsJoined = tag->Data;
                }
            }
        }
        // 2. The creation date in the IIM forms; content that is no date leaves both datasets.
        const TPropertyEdit dateEdit = EditOf(QStringLiteral("photoshop:DateCreated"));
        if (TMacroParam* created = FindProperty(FXMPDesign, PhotoshopNS, QStringLiteral("photoshop:DateCreated"));
            created && dateEdit == TPropertyEdit::Set) {
            QString date, time;
            const Variant content = created->ParamContent.IsNumeric() ? Variant(ValueToText(created)) : created->ParamContent;
            if (IIMDateCreated(content, date, time)) {
                SetDataset(ATif, DateCreatedDataset, date);
                if (!time.isEmpty()) SetDataset(ATif, TimeCreatedDataset, time);
                iptcChanged = true;
            }
        } else if (dateEdit == TPropertyEdit::Removed && FRemembered) {
            RemoveAll(*iptc, DateCreatedDataset);
            RemoveAll(*iptc, TimeCreatedDataset);
            iptcChanged = true;
        }
        // 3. The originating program, when the IPTC changed.
        if (iptcChanged) {
            SetDataset(ATif, 65, ProgramTitle());
            SetDataset(ATif, 70, ProgramVersionText());
        }
        // 4. The TIFF/EXIF tags, new ones where EXIF defines them.
        for (const TTagProperty& row : TagProperties) {
            const TPropertyEdit edit = EditOf(QString::fromLatin1(row.Property));
            if (edit == TPropertyEdit::Untouched) continue;
            TMacroParam* param = FXMPDesign->FindCommand(QString::fromLatin1(row.Property), true);
            const QString text = edit == TPropertyEdit::Removed || !param ? QString() : MirrorText(*param);
            // The user comment belongs in the EXIF directory (the JPEG reader's empty one in IFD 0 is
            // never written); the others are looked for in both.
            const bool exifOnly = row.Tag == cUserCommentTag;
            TTifTag* tag = ATif->FindTag(row.Tag, exifOnly ? TTifIFDTypes{itExif} : TTifIFDTypes{itBase, itExif});
            if (text.isEmpty()) {
                if (tag) Free(tag);
                continue;
            }
            if (!tag) {
                TTifIFD* ifd0 = ATif->IFDs()->Count() > 0 ? ATif->IFDs()->Items(0) : ATif->IFDs()->Add();
                if (IsJpegFileName(ATif->FileName)) AddRequiredJpegIFD0Tags(ifd0);
                if (exifOnly && !ifd0->FindTag(cExifTag)) {
                    // The writer writes the EXIF directory that IFD 0 points to.
                    TTifTag* pointer = FindOrAdd(*ifd0, cExifTag, tdfUnsignedLong);
                    pointer->Data = QByteArray(4, '\0');
                    pointer->Components = 1;
                    AddRequiredExifTags(ATif);
                }
                tag = (exifOnly ? ATif->ExifIFD() : ifd0)->Tags()->Add();
                tag->TagNumber = row.Tag;
            }
            tag->DataFormat = row.Format;
            // ASCII-typed texts as UTF-8, as current readers expect of these tags whatever their type says.
            tag->Data = row.Tag == XPTitleTag        ? XPBytes(text)
                        : row.Tag == cUserCommentTag ? UserCommentBytes(text, ATif->ByteOrder)
                                                     : QByteArray(text.toUtf8()).append('\0');
            tag->Components = int(tag->Data.size());
            tag->DataOffset = -1;
            tag->DataSource.clear();
        }
        // 5. The rating, into the EXIF rating tags the file holds.
        WriteRatingToTif(ATif);
    } catch (const Exception& e) {
        qCWarning(lcMetadata) << "XMP values not all written into the metadata of" << ATif->FileName << ":" << e.Message();
        return false;
    }
    return true;
}

// ---- Stars ----------------------------------------------------------------------------------------------------

std::optional<int> StarsOfRating(double Value)
{
    if (std::isnan(Value)) return std::nullopt;
    if (Value >= 5) return 5;
    if (Value <= 0) return 0;
    return int(RoundHalfEven(Value));
}

std::optional<int> StarsOfRatingText(const QString& Text)
{
    const QString text = Text.trimmed();
    const QChar separator = FormatSettingsSnapshot()->DecimalSeparator;
    int digits = 0, marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') || c == separator)
            ++marks;
        else if (c != QLatin1Char('-') || i != 0)
            return std::nullopt;
    }
    if (digits == 0 || marks > 1) return std::nullopt;
    QString number = text;
    number.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? StarsOfRating(value) : std::nullopt;
}

std::optional<int> StarsOfRatingValue(const Variant& Content)
{
    if (Content.IsNumeric()) return StarsOfRating(Content.ToDouble());
    if (Content.IsEmptyOrNull()) return std::nullopt;
    return StarsOfRatingText(Content.ToString());
}

bool TXMP::WriteRatingToTif(TTif* ATif)
{
    const TPropertyEdit edit = EditOf(QStringLiteral("xap:Rating"));
    if (!ATif || edit == TPropertyEdit::Untouched) return false;
    TMacroParam* param = FXMPDesign->FindCommand(QStringLiteral("xap:Rating"), true);
    const std::optional<int> stars =
        edit == TPropertyEdit::Set && param ? StarsOfRatingValue(param->ParamContent) : std::nullopt;
    static constexpr int percent[] = {0, 1, 25, 50, 75, 99};
    bool changed = false;
    for (const int number : {ExifRatingTag, ExifRatingPercentTag}) {
        TTifTag* tag = ATif->FindTag(number, TTifIFDTypes{itBase, itExif});
        if (!tag) continue;
        if (!stars) {
            Free(tag);
            changed = true;
            continue;
        }
        const int value = number == ExifRatingTag ? *stars : percent[*stars];
        QByteArray data(2, '\0');
        qToLittleEndian<uint16_t>(uint16_t(value), data.data());
        if (tag->DataFormat == tdfUnsignedShort && tag->Components == 1 && tag->Data == data) continue;
        tag->DataFormat = tdfUnsignedShort;
        tag->Components = 1;
        tag->Data = data;
        tag->DataOffset = -1;
        tag->DataSource.clear();
        changed = true;
    }
    return changed;
}

}  // namespace brs
