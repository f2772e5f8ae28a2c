// Reading Photoshop image resources ("8BIM" blocks) and the IPTC-IIM datasets of resource 1028 into the
// document's IPTC directory; resource 1060 carries the XMP packet.
#include "ukvTif.h"

#include "TifRead.h"

#include <QBuffer>
#include <map>

namespace brs {

namespace {

// A stream may not hold more resources, a resource not more datasets, than this; the rest stays unread.
constexpr int MaxResources = 1 << 16;
constexpr int MaxDatasets = 1 << 16;

const QByteArray ResourceSignature = QByteArrayLiteral("8BIM");

bool IsRepeatableDataset(int Number) { return Number == 20 || Number == 25; }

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
        if (number >= 1 && size >= 1) {
            TTifTag* existing = IsRepeatableDataset(number) ? IFD->FindTag(number) : nullptr;
            TTifTag* tag = existing ? existing : IFD->Tags()->Add();
            if (!existing) {
                tag->TagNumber = number;
                tag->DataFormat = tdfAsciiString;
                tag->Components = int(size);
                tag->Data = value;
            } else {
                auto [it, first] = joined.try_emplace(existing);
                it->second = (first ? Trimmed(existing->Value().ToString()) : TrimmedRight(it->second)) +
                             QLatin1Char(',') + TextFromAsciiBytes(QByteArray(value).replace('\0', QByteArray()));
            }
        }
        at = Data.indexOf(marker, size > 0 ? at + 5 + size : at + 1);
    }
    for (const auto& [tag, text] : joined) tag->SetValue(text);
}

void TTif::LoadResources()
{
    if (TIPTCResource* iptc = FIPTCResources->FindResource(1028)) iptc->ParseToIFD(FIPTCIFD, tboMotorola);
    if (const TIPTCResource* xmp = FIPTCResources->FindResource(1060)) FXMPData->SetList(XmpLines(xmp->Data));
}

}  // namespace brs
