// Reading Photoshop image resources ("8BIM" blocks) and the IPTC-IIM datasets of resource 1028 into the
// document's IPTC directory; resource 1060 carries the XMP packet.
//
// Photoshop "8BIM" resource blocks read and written, the IIM datasets of resource 1028 to and from the IPTC
// directory (record-1 datasets kept), LoadResources, StoreResources.
#include "ukvTif.h"

#include "TifRead.h"
#include "TagDictionary.h"

#include "foundation/base/CodePage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace brs {

namespace {

// A stream may not hold more resources, a resource not more datasets, than this; the rest stays unread.
constexpr int MaxResources = 1 << 16;
constexpr int MaxDatasets = 1 << 16;

const QByteArray ResourceSignature = QByteArrayLiteral("8BIM");

bool IsRepeatableDataset(int Number) { return Number == 20 || Number == 25; }

// The first two bytes in the other order.
QByteArray Swapped16(const QByteArray& bytes)
{
    QByteArray swapped(2, '\0');
    swapped[0] = bytes[1];
    swapped[1] = bytes[0];
    return swapped;
}

// Dataset 2:00, the record version: a big-endian 16-bit number, held as the tags hold numbers (Intel
// order); any other size as its bytes.
void HoldRecordVersion(TTifTag& tag, const QByteArray& value)
{
    if (value.size() == 2) {
        tag.DataFormat = tdfUnsignedShort;
        tag.Components = 1;
        tag.Data = Swapped16(value);
    } else {
        tag.DataFormat = tdfUndefined;
    }
}

// Delphi's trimming: characters up to the blank go at both ends, or at the end only.
QString TrimmedRight(QString text)
{
    while (!text.isEmpty() && text.back().unicode() <= ' ') text.chop(1);
    return text;
}
QString Trimmed(const QString& text)
{
    qsizetype from = 0;
    while (from < text.size() && text[from].unicode() <= ' ') ++from;
    return TrimmedRight(text.mid(from));
}

// One resource block at the stream position; false (the stream where it was) when none begins there or
// it is cut off. A name's Pascal string is padded to an even size, so an even length (0 too) is followed
// by one byte: for length 0 that byte is the name.
bool ReadResource(QIODevice& stream, TTifByteOrder order, TIPTCResources& resources)
{
    const int64_t start = stream.pos();
    try {
        if (stream.read(4) != ResourceSignature) throw EReadError(QStringLiteral("no block"));
        const int code = int(ReadWord(stream, order));
        const int length = int(ReadByte(stream));
        QByteArray name = ReadBytes(stream, std::max(length, 1));
        if (length > 0 && length % 2 == 0) ReadBytes(stream, 1);
        int64_t size = ReadLong(stream, order);
        if (size % 2) ++size;
        size = std::min<int64_t>(size, stream.size() - stream.pos());
        TIPTCResource* resource = resources.Add();
        resource->Code = code;
        resource->ResourceName = QString::fromLatin1(name);
        resource->Position = stream.pos();
        resource->Data = stream.read(size);
        return true;
    } catch (const Exception&) {
        stream.seek(start);
        return false;
    }
}

}  // namespace

void TIPTCResources::ParseFromStream(QIODevice* Stream, TTifByteOrder ByteOrder)
{
    if (!Stream) return;
    while (Count() < MaxResources && ReadResource(*Stream, ByteOrder, *this)) {}
}

void TIPTCResource::ParseToIFD(TTifIFD* IFD, TTifByteOrder ByteOrder)
{
    if (!IFD) return;
    // The repetitions of repeatable datasets are joined here and stored once at the end, so that many
    // keywords cost linear time.
    std::map<TTifTag*, QString> joined;
    std::map<TTifTag*, QList<QByteArray>> repeats;
    QBuffer data(&Data);
    data.open(QIODevice::ReadOnly);
    const QByteArray marker("\x1C\x02", 2);
    int datasets = 0;
    for (qsizetype at = Data.indexOf(marker); at >= 0 && at < Data.size() && datasets < MaxDatasets;
         ++datasets) {
        data.seek(at + 2);
        int number = 0;
        int64_t size = 0;
        try {
            number = int(ReadByte(data));
            size = ReadWord(data, ByteOrder);
        } catch (const Exception&) {
            break;
        }
        size = std::min<int64_t>(size, data.size() - data.pos());
        const QByteArray value = data.read(size);
        // Dataset 2:00, the record version, is a number: kept as its bytes.
        if (size >= 1) {
            TTifTag* existing = IsRepeatableDataset(number) ? IFD->FindTag(number) : nullptr;
            TTifTag* tag = existing ? existing : IFD->Tags()->Add();
            if (IsRepeatableDataset(number)) repeats[tag].append(value);
            if (!existing) {
                tag->TagNumber = number;
                tag->DataFormat = tdfAsciiString;
                tag->Components = int(size);
                tag->Data = value;
                if (number == 0) HoldRecordVersion(*tag, value);
            } else {
                auto [it, first] = joined.try_emplace(existing);
                it->second = (first ? Trimmed(existing->Value().ToString()) : TrimmedRight(it->second)) +
                             QLatin1Char(',') + TextFromAsciiBytes(QByteArray(value).replace('\0', QByteArray()));
            }
        }
        at = Data.indexOf(marker, size > 0 ? at + 5 + size : at + 1);
    }
    for (const auto& [tag, text] : joined) tag->SetValue(text);
    for (const auto& [tag, values] : repeats) {
        tag->IptcRepeats = values;
        tag->IptcRepeatsJoined = tag->Data;
    }
}

QStringList TTifTag::DatasetValues() const
{
    QStringList values;
    if (!IptcRepeats.isEmpty() && Data == IptcRepeatsJoined) {
        for (const QByteArray& value : IptcRepeats) values << TextFromAsciiBytes(QByteArray(value).replace('\0', QByteArray()));
        return values;
    }
    const QString text = Value().ToString();
    return text.isEmpty() ? values : text.split(QLatin1Char(','));
}

void TTif::LoadResources()
{
    if (TIPTCResource* iptc = FIPTCResources->FindResource(1028)) iptc->ParseToIFD(FIPTCIFD, tboMotorola);
    if (const TIPTCResource* xmp = FIPTCResources->FindResource(1060)) TakePacket(xmp->Data);
}

}  // namespace brs

// ---- Writing ---------------------------------------------------------------------------------------

namespace brs {

namespace {

// The datasets of one record in IIM data: each whole dataset's bytes, in order. Reading stops at the first
// byte that does not begin a dataset or at a dataset that does not fit.
QByteArray DatasetsOfRecord(const QByteArray& data, int record)
{
    QByteArray kept;
    for (qsizetype at = 0; at + 5 <= data.size() && uchar(data[at]) == 0x1C;) {
        int64_t size = (uchar(data[at + 3]) << 8) | uchar(data[at + 4]);
        qsizetype header = 5;
        if (size & 0x8000) {
            // An extended dataset: the low bits give how many bytes the size takes.
            const int sizeBytes = int(size & 0x7FFF);
            if (sizeBytes > 4 || at + 5 + sizeBytes > data.size()) break;
            size = 0;
            for (int i = 0; i < sizeBytes; ++i) size = (size << 8) | uchar(data[at + 5 + i]);
            header += sizeBytes;
        }
        if (size > data.size() - at - header) break;
        if (uchar(data[at + 1]) == record) kept += data.mid(at, header + size);
        at += header + size;
    }
    return kept;
}

// The value of the first dataset record:number in IIM data, or none.
std::optional<QByteArray> DatasetValue(const QByteArray& data, int record, int number)
{
    const QByteArray kept = DatasetsOfRecord(data, record);
    for (qsizetype at = 0; at + 5 <= kept.size();) {
        const int size = (uchar(kept[at + 3]) << 8) | uchar(kept[at + 4]);
        if (size & 0x8000) break;  // extended datasets hold no character set
        if (uchar(kept[at + 2]) == number) return kept.mid(at + 5, size);
        at += 5 + size;
    }
    return std::nullopt;
}

// Dataset 1:90, coded character set: ESC % G says UTF-8.
const QByteArray Utf8Designation("\x1B%G", 3);

bool DeclaresUtf8(const QByteArray& data)
{
    const std::optional<QByteArray> set = DatasetValue(data, 1, 90);
    return set && set->startsWith(Utf8Designation);
}

QByteArray DatasetBytes(int Record, int Dataset, const QByteArray& Value, TTifByteOrder ByteOrder)
{
    if (Value.size() > 0x7FFF)
        throw ETifError(QStringLiteral("The IPTC dataset %1:%2 is %3 bytes long; a dataset holds at most 32767")
                            .arg(Record)
                            .arg(Dataset)
                            .arg(Value.size()));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteByte(out, 0x1C);
    WriteByte(out, uint32_t(Record));
    WriteByte(out, uint32_t(Dataset) & 0xFF);
    WriteWord(out, uint32_t(Value.size()), ByteOrder);
    WriteBytes(out, Value);
    return bytes;
}

// The datasets of IIM data as (record, number, value), ordered by record and number with the repetitions
// of one dataset in their order; none when the data holds an extended dataset or bytes that begin none.
std::optional<std::vector<std::tuple<int, int, QByteArray>>> DatasetList(const QByteArray& data)
{
    std::vector<std::tuple<int, int, QByteArray>> list;
    qsizetype at = 0;
    for (; at + 5 <= data.size() && uchar(data[at]) == 0x1C;) {
        const int size = (uchar(data[at + 3]) << 8) | uchar(data[at + 4]);
        if ((size & 0x8000) || size > data.size() - at - 5) return std::nullopt;
        list.emplace_back(uchar(data[at + 1]), uchar(data[at + 2]), data.mid(at + 5, size));
        at += 5 + size;
    }
    if (data.mid(at).count('\0') != data.size() - at) return std::nullopt;  // only padding may follow
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::make_pair(std::get<0>(a), std::get<1>(a)) < std::make_pair(std::get<0>(b), std::get<1>(b));
    });
    return list;
}

bool SameDatasets(const QByteArray& held, const QByteArray& built)
{
    if (held.isEmpty()) return false;
    const auto a = DatasetList(held), b = DatasetList(built);
    return a && b && *a == *b;
}

// IIM text is not zero-terminated; the zero bytes a held value ends with stay out of the file.
QByteArray WithoutTrailingZeros(QByteArray Text)
{
    while (Text.endsWith('\0')) Text.chop(1);
    return Text;
}

}  // namespace

void TIPTCResource::AddRawString(int Dataset, QByteArray Text, TTifByteOrder ByteOrder)
{
    Data += DatasetBytes(2, Dataset, WithoutTrailingZeros(Text), ByteOrder);
}

void TIPTCResource::ParseFromIFD(TTifIFD* IFD, TTifByteOrder ByteOrder)
{
    if (!IFD) return;
    QByteArray record1 = DatasetsOfRecord(Data, 1);
    TTifTags* tags = IFD->Tags();
    const int present = tags->Count();
    for (int i = 0; i < present; ++i) {
        TTifTag* tag = tags->Items(i);
        if (!IsRepeatableDataset(tag->TagNumber)) continue;
        // Repetitions whose joined value was not changed go back as they were read.
        if (!tag->IptcRepeats.isEmpty() && tag->Data == tag->IptcRepeatsJoined) continue;
        tag->IptcRepeats.clear();
        const QString text = tag->Value().ToString();
        if (text.isEmpty()) continue;
        const QStringList items = text.split(QLatin1Char(','));
        if (items.size() < 2) continue;
        tag->SetValue(items.first());
        for (qsizetype k = 1; k < items.size(); ++k) {
            TTifTag* copy = tags->Add();
            copy->AssignButGUID(tag);
            copy->SetValue(items[k]);
        }
    }
    tags->SortByNumber();
    std::vector<std::pair<int, QByteArray>> values;
    for (int i = 0; i < tags->Count(); ++i) {
        const TTifTag* tag = tags->Items(i);
        if (tag->TagNumber == 0) {
            const bool number = tag->DataFormat == tdfUnsignedShort && tag->Data.size() >= 2;
            values.emplace_back(0, number ? Swapped16(tag->Data) : tag->Data);
        } else if (tag->DataFormat == tdfAsciiString) {
            if (!tag->IptcRepeats.isEmpty() && tag->Data == tag->IptcRepeatsJoined)
                for (const QByteArray& value : tag->IptcRepeats) values.emplace_back(tag->TagNumber, value);
            else
                values.emplace_back(tag->TagNumber, WithoutTrailingZeros(tag->Data));
        }
    }
    // Text that is UTF-8 is declared so by dataset 1:90; once declared, every text is written as UTF-8
    // (texts held in the Windows code page are converted). Texts of a file without the declaration are
    // left as they are while none of them needs it.
    const auto utf8Text = [](const QByteArray& v) { return !IsAscii(v) && IsValidUtf8(v); };
    bool utf8 = DeclaresUtf8(record1);
    if (!utf8 && std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first != 0 && utf8Text(v.second); })) {
        record1 += DatasetBytes(1, 90, Utf8Designation, ByteOrder);
        utf8 = true;
    }
    QByteArray built = record1;
    for (auto& [number, value] : values) {
        if (utf8 && number != 0 && !IsAscii(value) && !IsValidUtf8(value)) {
            // The converted text grows; it is cut again to the dataset's length in bytes.
            TTagEntry entry;
            value = Utf8Within(TextFromAnsiBytes(value).toUtf8(), FindIPTCTagEntry(number, entry) ? entry.MaxLength : 0);
        }
        built += DatasetBytes(2, number, value, ByteOrder);
    }
    // A block that already holds these datasets (in whatever order it holds them) keeps its bytes: its
    // digest stays true and no reader sees a change.
    if (!SameDatasets(Data, built)) Data = built;
}

void TIPTCResource::SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder)
{
    // The name as a Pascal string padded to an even size; the reader holds the empty name as one zero byte.
    QByteArray name = ResourceName.toLatin1().left(255);
    if (name == QByteArray(1, '\0')) name.clear();
    QByteArray block = ResourceSignature;
    QBuffer out(&block);
    out.open(QIODevice::WriteOnly | QIODevice::Append);
    WriteWord(out, uint32_t(Code), ByteOrder);
    WriteByte(out, uint32_t(name.size()));
    WriteBytes(out, name);
    if (name.size() % 2 == 0) WriteByte(out, 0);
    if (Data.size() % 2) Data += '\0';
    WriteLong(out, uint32_t(Data.size()), ByteOrder);
    WriteBytes(Stream, block);
    Position = Stream.pos();
    WriteBytes(Stream, Data);
}

void TIPTCResources::SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder)
{
    for (int i = 0; i < Count(); ++i) Items(i)->SaveToStream(Stream, ByteOrder);
}

void TTif::StoreResources(bool AddXmpResource)
{
    const auto resource = [this](int code) {
        TIPTCResource* found = FIPTCResources->FindResource(code);
        if (!found) {
            found = FIPTCResources->Add();
            found->Code = code;
        }
        return found;
    };
    if (CarriesXMPPacket() && (AddXmpResource || FIPTCResources->FindResource(1060)))
        resource(1060)->Data = XMPPacketBytes(true);
    if (FIPTCIFD->Tags()->Count() > 0) resource(1028)->ParseFromIFD(FIPTCIFD, tboMotorola);
    // The IPTC digest: the MD5 of the IPTC resource's data as stored (padded to an even size), which
    // readers compare to tell whether the IPTC was changed by a program that did not update the XMP.
    TIPTCResource* digest = FIPTCResources->FindResource(1061);
    const TIPTCResource* iptc = FIPTCResources->FindResource(1028);
    if (digest && iptc) digest->Data = IPTCDigest(iptc->Data);
}

namespace {

// The bytes of IIM data up to the end of its last whole dataset (what follows is padding).
QByteArray WholeDatasets(const QByteArray& Data)
{
    qsizetype at = 0;
    while (at + 5 <= Data.size() && uchar(Data[at]) == 0x1C) {
        qsizetype size = (uchar(Data[at + 3]) << 8) | uchar(Data[at + 4]);
        qsizetype header = 5;
        if (size & 0x8000) {
            const int sizeBytes = int(size & 0x7FFF);
            if (sizeBytes > 4 || at + 5 + sizeBytes > Data.size()) break;
            size = 0;
            for (int i = 0; i < sizeBytes; ++i) size = (size << 8) | uchar(Data[at + 5 + i]);
            header += sizeBytes;
        }
        if (size > Data.size() - at - header) break;
        at += header + size;
    }
    return Data.left(at);
}

}  // namespace

TTif::TIPTCDigestState TTif::IPTCDigestState() const
{
    QByteArray stored;
    std::optional<QByteArray> iptc;
    if (const TIPTCResource* digest = FIPTCResources->FindResource(1061)) stored = digest->Data;
    if (const TIPTCResource* block = FIPTCResources->FindResource(1028)) iptc = block->Data;
    if (const TTifTag* tag = FIFDs->FindTag(cIptcTag)) iptc = tag->Data;
    if (stored.isEmpty())
        if (const TTifTag* photoshop = FIFDs->FindTag(cPhotoshopTag)) {
            QByteArray bytes = photoshop->Data;
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            const TOwnedPtr<TIPTCResources> blocks(NewObject<TIPTCResources>());
            blocks->ParseFromStream(&in, tboMotorola);
            if (const TIPTCResource* digest = blocks->FindResource(1061)) stored = digest->Data;
        }
    if (stored.size() < 16) return TIPTCDigestState::NoDigest;
    if (!iptc) return TIPTCDigestState::Differs;
    stored.truncate(16);
    // Writers differ on the padding they count: the block as stored, its datasets alone, or those padded
    // to an even size.
    const QByteArray datasets = WholeDatasets(*iptc);
    const auto md5 = [](const QByteArray& Bytes) { return QCryptographicHash::hash(Bytes, QCryptographicHash::Md5); };
    for (const QByteArray& digest : {md5(*iptc), md5(datasets), IPTCDigest(datasets)})
        if (digest == stored) return TIPTCDigestState::Matches;
    return TIPTCDigestState::Differs;
}

QByteArray Utf8Within(QByteArray Utf8, qsizetype MaxBytes)
{
    if (MaxBytes <= 0 || Utf8.size() <= MaxBytes) return Utf8;
    qsizetype cut = MaxBytes;
    while (cut > 0 && (uchar(Utf8[cut]) & 0xC0) == 0x80) --cut;  // the first byte left out continues a character
    Utf8.truncate(cut);
    return Utf8;
}

bool SetIPTCDatasetText(TTifTag& Tag, const QString& Text)
{
    TTagEntry entry;
    const int max = FindIPTCTagEntry(Tag.TagNumber, entry) ? entry.MaxLength : 0;
    const QByteArray whole = Text.toUtf8();
    const QByteArray kept = Utf8Within(whole, max);
    Tag.DataFormat = tdfAsciiString;
    Tag.Data = kept + '\0';
    Tag.Components = int(Tag.Data.size());
    Tag.DataOffset = -1;
    Tag.DataSource.clear();
    return kept.size() < whole.size();
}

QByteArray IPTCDigest(QByteArray Datasets)
{
    if (Datasets.size() % 2) Datasets += '\0';
    return QCryptographicHash::hash(Datasets, QCryptographicHash::Md5);
}

QByteArray WithIPTCDigest(const QByteArray& Resources, const QByteArray& Digest)
{
    QByteArray bytes = Resources;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const TOwnedPtr<TIPTCResources> blocks(NewObject<TIPTCResources>());
    blocks->ParseFromStream(&in, tboMotorola);
    TIPTCResource* digest = blocks->FindResource(1061);
    if (!digest || digest->Data == Digest) return Resources;
    digest->Data = Digest;
    const QByteArray tail = in.readAll();  // bytes after the last whole block stay as they were
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    blocks->SaveToStream(out, tboMotorola);
    return result + tail;
}

}  // namespace brs
