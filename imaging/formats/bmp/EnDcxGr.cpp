// TDcxGraphic: the DCX page table, and pages read and written as PCX.
#include "EnDcxGr.h"

#include <QtEndian>

namespace brs {

BRS_PUBLISHED(TDcxGraphic)

namespace {

[[noreturn]] void NotValid() { throw EDcxError(QStringLiteral("The DCX file header is not valid")); }

// The page table of the DCX that starts at Base: the page offsets (relative to Base) up to the first 0
// entry, and the position just after that entry. Offsets must lie inside the stream and rise.
struct TDcxTable {
    std::vector<uint32_t> Offsets;
    int64_t AfterEnd = 0;
};

uint32_t ReadEntry(QIODevice& s)
{
    uchar b[4];
    if (s.read(reinterpret_cast<char*>(b), 4) != 4)
        NotValid();
    return qFromLittleEndian<uint32_t>(b);
}

TDcxTable ReadTable(QIODevice& s, int64_t Base)
{
    if (!s.seek(Base) || ReadEntry(s) != TDcxGraphic::CMagic)
        NotValid();
    TDcxTable table;
    const int64_t size = s.size() - Base;
    for (int i = 0; i < TDcxGraphic::CTableEntries; ++i) {
        const uint32_t offset = ReadEntry(s);
        if (offset == 0) {
            table.AfterEnd = s.pos() - Base;
            return table;
        }
        if (offset <= 4 || offset >= size || (!table.Offsets.empty() && offset <= table.Offsets.back()))
            NotValid();
        table.Offsets.push_back(offset);
    }
    // A full table of another writer: the page data start after it.
    table.AfterEnd = s.pos() - Base;
    return table;
}

void WriteEntry(QIODevice& s, uint32_t v)
{
    uchar b[4];
    qToLittleEndian(v, b);
    GbmWriteExactly(s, b, 4);
}

}  // namespace

int TDcxGraphic::GetImageCount(QIODevice& Stream) { return int(ReadTable(Stream, Stream.pos()).Offsets.size()); }

void TDcxGraphic::SingleLoadFromStream(QIODevice& Stream, int ImageToLoad)
{
    const int64_t base = Stream.pos();
    const TDcxTable table = ReadTable(Stream, base);
    if (ImageToLoad < 1 || ImageToLoad > int(table.Offsets.size()))
        NotValid();
    const int64_t start = base + table.Offsets[ImageToLoad - 1];
    const int64_t end = ImageToLoad < int(table.Offsets.size()) ? base + table.Offsets[ImageToLoad] : Stream.size();
    if (end - start > ImageReadLimits().MaxBytes)
        throw EGbmError(QStringLiteral("The image of %1 bytes is too large").arg(end - start));
    if (!Stream.seek(start))
        NotValid();
    QByteArray page = Stream.read(end - start);
    if (page.size() != end - start)
        NotValid();
    QBuffer buffer(&page);
    buffer.open(QIODevice::ReadOnly);
    TPcxGraphic::SingleLoadFromStream(buffer, 1);
}

void TDcxGraphic::SaveToStream(QIODevice& Stream)
{
    WriteEntry(Stream, CMagic);
    WriteEntry(Stream, CFirstPage);
    const QByteArray zeros(4 * (CTableEntries - 1), '\0');
    GbmWriteExactly(Stream, zeros.constData(), zeros.size());
    TPcxGraphic::SaveToStream(Stream);
}

void TDcxGraphic::AppendToStream(QIODevice& Stream)
{
    if (Stream.size() == 0) {
        SaveToStream(Stream);
        return;
    }
    const int64_t offset = Stream.size();
    const TDcxTable table = ReadTable(Stream, 0);
    if (table.Offsets.empty())
        NotValid();
    // The new entry and the 0 after it must both fit before the first page.
    if (int(table.Offsets.size()) == CTableEntries || table.AfterEnd + 4 > table.Offsets.front() ||
        offset > 0xFFFFFFFFLL)
        throw EDcxError(QStringLiteral("The DCX file header is full"));
    if (!Stream.seek(table.AfterEnd - 4))
        NotValid();
    WriteEntry(Stream, uint32_t(offset));
    WriteEntry(Stream, 0);
    if (!Stream.seek(offset))
        NotValid();
    TPcxGraphic::SaveToStream(Stream);
}

bool TDcxGraphic::IsValidStream(QIODevice& Stream)
{
    const QByteArray h = Stream.peek(4);
    return h.size() == 4 && qFromLittleEndian<uint32_t>(h.constData()) == CMagic;
}

}  // namespace brs
