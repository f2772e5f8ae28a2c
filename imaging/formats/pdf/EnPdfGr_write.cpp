// TPdfGraphic writing: PDF 1.3 documents of one image per page, built in memory object by object with an
// offset table; and TTiffDecoder, which finds the Group 4 strip of a TIFF file the TIFF class wrote.
#include "EnPdfGr.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/transforms/EnTransf.h"

#include <QBuffer>
#include <QFileDevice>
#include <QtEndian>
#include <algorithm>
#include <memory>

namespace brs {

// ---- TIFF directories -------------------------------------------------------------------------------------

TTiffDecoder::TTiffDecoder(QIODevice& Stream) : FStream(Stream), FStart(Stream.pos())
{
    const QByteArray header = ReadAt(0, 8);
    if (header.size() != 8 || (header.left(2) != "II" && header.left(2) != "MM"))
        throw EPdfError(QStringLiteral("Invalid TIFF Page Number"));
    FBigEndian = header.left(2) == "MM";
    FFirstDirectory = Long(header.constData() + 4);
}

QByteArray TTiffDecoder::ReadAt(int64_t Offset, int64_t Length) const
{
    if (Offset < 0 || Length < 0 || Offset + Length > FStream.size() - FStart || !FStream.seek(FStart + Offset))
        return {};
    return FStream.read(Length);
}

uint16_t TTiffDecoder::Word(const char* p) const
{
    return FBigEndian ? qFromBigEndian<uint16_t>(p) : qFromLittleEndian<uint16_t>(p);
}

uint32_t TTiffDecoder::Long(const char* p) const
{
    return FBigEndian ? qFromBigEndian<uint32_t>(p) : qFromLittleEndian<uint32_t>(p);
}

void TTiffDecoder::ReadDirectory(int Index)
{
    // The chain ends at offset 0; a directory met again (one pointing to itself included) ends it too.
    const QString noPage = QStringLiteral("Invalid TIFF Page Number");
    std::vector<uint32_t> visited;
    uint32_t offset = FFirstDirectory;
    for (int n = 0;; ++n) {
        if (offset == 0 || std::find(visited.begin(), visited.end(), offset) != visited.end())
            throw EPdfError(noPage);
        visited.push_back(offset);
        const QByteArray countBytes = ReadAt(offset, 2);
        if (countBytes.size() != 2)
            throw EPdfError(noPage);
        const uint16_t count = Word(countBytes.constData());
        if (n == Index) {
            const QByteArray entries = ReadAt(int64_t(offset) + 2, int64_t(count) * 12);
            if (entries.size() != int64_t(count) * 12)
                throw EPdfError(noPage);
            FEntries.clear();
            for (int i = 0; i < count; ++i) {
                const char* e = entries.constData() + 12 * i;
                TEntry entry{Word(e), Word(e + 2), Long(e + 4), Long(e + 8)};
                // A single SHORT sits in the first two bytes of the value field.
                if (entry.Type == 3 && entry.Count == 1)
                    entry.Value = Word(e + 8);
                FEntries.push_back(entry);
            }
            return;
        }
        const QByteArray next = ReadAt(int64_t(offset) + 2 + int64_t(count) * 12, 4);
        if (next.size() != 4)
            throw EPdfError(noPage);
        offset = Long(next.constData());
    }
}

const TTiffDecoder::TEntry& TTiffDecoder::Entry(uint16_t Tag) const
{
    for (const TEntry& e : FEntries)
        if (e.Tag == Tag)
            return e;
    throw EPdfError(QStringLiteral("TIFF Tag Not Found: %1").arg(Tag));
}

uint32_t TTiffDecoder::TagValue(uint16_t Tag) const { return Entry(Tag).Value; }
uint32_t TTiffDecoder::TagCount(uint16_t Tag) const { return Entry(Tag).Count; }

// ---- Documents ----------------------------------------------------------------------------------------------

namespace {

const QByteArray CRLF("\r\n");

// A page's image as it goes into the file: the two coding lines, the filter text and the data.
struct TEncodedImage {
    QByteArray BitsLine, ColorSpaceLine, Filter, Data;
};

// Calls the owner's progress event with the owner as sender (nothing when it has none).
TVavuvuroProgressEvent ForwardProgress(TDibGraphic* Owner)
{
    if (!Owner || !Owner->OnProgress)
        return {};
    return TVavuvuroProgressEvent::FromFunction([Owner](TPersistent*, uint8_t Percent) { Owner->OnProgress(Owner, Percent); },
                                                Owner);
}

// Black and white as the single Group 4 strip of a TIFF file.
TEncodedImage EncodeGroup4(TDibGraphic& Image, const TVavuvuroProgressEvent& Progress)
{
    TTiffGraphic tiff;
    tiff.Assign(&Image);
    tiff.SetCompression(tcGroup4);
    tiff.SetRowsPerStrip(Image.Height());
    tiff.OnProgress = Progress;
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadWrite);
    tiff.SaveToStream(buffer);
    buffer.seek(0);
    TTiffDecoder decoder(buffer);
    decoder.ReadDirectory(0);
    const int64_t offset = decoder.TagValue(273), length = decoder.TagValue(279);
    if (decoder.TagCount(273) != 1 || decoder.TagCount(279) != 1 || offset + length > file.size())
        throw EPdfError(QStringLiteral("Invalid TIFF strip"));
    TEncodedImage e;
    e.BitsLine = "/BitsPerComponent 1";
    e.ColorSpaceLine = "/ColorSpace /DeviceGray";
    e.Filter = QByteArray("[/CCITTFaxDecode] /DecodeParms[<< /Columns ") + QByteArray::number(Image.Width()) +
               " /Rows " + QByteArray::number(Image.Height()) + " /K -1 >>]";
    e.Data = file.mid(qsizetype(offset), qsizetype(length));
    return e;
}

// Gray and true colour as a JFIF file at the JPEG class's defaults.
TEncodedImage EncodeDct(TDibGraphic& Image, const TVavuvuroProgressEvent& Progress)
{
    TJpegGraphic jpeg;
    jpeg.Assign(&Image);
    jpeg.OnProgress = Progress;
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(buffer);
    TEncodedImage e;
    e.BitsLine = "/BitsPerComponent 8";
    e.ColorSpaceLine = Image.ImageFormat() == ifGray256 ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB";
    e.Filter = "/DCTDecode";
    e.Data = file;
    return e;
}

TEncodedImage EncodeImage(TDibGraphic& Image, const TVavuvuroProgressEvent& Progress)
{
    switch (Image.ImageFormat()) {
    case ifBlackWhite: return EncodeGroup4(Image, Progress);
    case ifGray256:
    case ifTrueColor: return EncodeDct(Image, Progress);
    default: break;
    }
    // 16 grays become 256 grays, 16 and 256 colours true colour.
    TImageFormatTransform convert;
    convert.TargetFormat = Image.ImageFormat() == ifGray16 ? ifGray256 : ifTrueColor;
    TDibGraphic converted;
    convert.ApplyOnDest(&Image, &converted);
    return EncodeDct(converted, Progress);
}

// The page size in points: the image at its resolution (72 dots per inch when it has none); at least
// one point, so that no page is empty.
int PagePoints(int Pixels, int Dpi)
{
    return std::max(1, Round(double(Pixels) * 72.0 / double(Dpi > 0 ? Dpi : 72)));
}

// Inside a PDF text string: CR as \r, and "(", ")" and the backslash escaped.
QByteArray EscapedText(const QByteArray& Text)
{
    QByteArray out;
    for (const char c : Text) {
        if (c == '\r') {
            out.append("\\r");
            continue;
        }
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QByteArray CreationDate(TDateTime Value)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDate(Value, year, month, day);
    DecodeTime(Value, hour, minute, second, msec);
    return QString::asprintf("D:%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second).toLatin1();
}

QByteArray Num(int64_t Value) { return QByteArray::number(qlonglong(Value)); }

// The object numbers of one page.
struct TPageNumbers {
    int Page = 0, Resources = 0, Contents = 0, Image = 0;
};

// One document: the object numbers given out before anything is written, the bytes, and the offset at
// which each object starts (index = object number, entry 0 reserved for the free head of the table).
class TPdfDocument {
public:
    // SaveToStream's numbering: 1 information, 2 page tree, 3 page, 4 resources, 5 catalog, 6 contents,
    // 7 image.
    static TPdfDocument OnePage()
    {
        TPdfDocument d(1, 2, 5, 8);
        d.FPages.push_back({3, 4, 6, 7});
        return d;
    }
    // The numbering of documents of Count pages: 1 information, 2 page tree, 3 catalog, then per page n
    // (from 0) 4 + 4n page, 5 + 4n contents, 6 + 4n resources, 7 + 4n image.
    static TPdfDocument Pages(int Count)
    {
        TPdfDocument d(1, 2, 3, 4 + 4 * size_t(Count));
        for (int n = 0; n < Count; ++n)
            d.FPages.push_back({/*Page*/ 4 + 4 * n, /*Resources*/ 6 + 4 * n, /*Contents*/ 5 + 4 * n, /*Image*/ 7 + 4 * n});
        return d;
    }

    // The header, the information dictionary and the page tree.
    void Begin(TDateTime Created)
    {
        FBytes.append("%PDF-1.3\xFF\xFE\xFD").append(CRLF);
        Object(FInfo);
        Line("<</Creator (TPdfGraphic)");
        Line("/CreationDate (" + EscapedText(CreationDate(Created)) + ")");
        Line("/Producer (Zovazevi Ridir Ivadadu)");
        Line("/Author ()");
        Line("/Title ()");
        Line("/Subject ()");
        Line("/Keywords ()");
        EndObject();
        Object(FTree);
        Line("<</Type /Pages");
        Line("/Kids [");
        for (const TPageNumbers& p : FPages)
            Line(Num(p.Page) + " 0 R");
        Line("]");
        Line("/Count " + Num(qsizetype(FPages.size())));
        EndObject();
    }

    // Page Index (from 0) showing Image: page and resources, then the image and contents objects in
    // either order.
    void AddPage(int Index, TDibGraphic& Image, bool ImageBeforeContents, const TVavuvuroProgressEvent& Progress)
    {
        const TPageNumbers& n = FPages.at(size_t(Index));
        const int w = PagePoints(Image.Width(), Image.XDotsPerInch());
        const int h = PagePoints(Image.Height(), Image.YDotsPerInch());
        Object(n.Page);
        Line("<</Type /Page");
        Line("/Parent " + Num(FTree) + " 0 R");
        Line("/Resources " + Num(n.Resources) + " 0 R");
        Line("/Contents [" + Num(n.Contents) + " 0 R]");
        Line("/MediaBox [0 0 " + Num(w) + " " + Num(h) + "]");
        EndObject();
        Object(n.Resources);
        Line("<< /XObject << /Im" + Num(n.Image) + " " + Num(n.Image) + " 0 R >>");
        Line("/Font << >>");
        EndObject();
        if (ImageBeforeContents) {
            ImageObject(n.Image, Image, Progress);
            ContentsObject(n.Contents, n.Image, w, h);
        } else {
            ContentsObject(n.Contents, n.Image, w, h);
            ImageObject(n.Image, Image, Progress);
        }
    }

    // The catalog and the cross-reference table: the finished document.
    QByteArray Finish()
    {
        Object(FCatalog);
        Line("<</Type /Catalog");
        Line("/Pages " + Num(FTree) + " 0 R");
        Line("/PageLayout /SinglePage");
        Line("/PageMode /UseNone");
        EndObject();
        const qsizetype table = FBytes.size();
        Line("xref");
        Line("0 " + Num(qsizetype(FOffsets.size())));
        Line("0000000000 65535 f");
        for (size_t i = 1; i < FOffsets.size(); ++i)
            Line(QByteArray::number(qlonglong(FOffsets[i])).rightJustified(10, '0') + " 00000 n");
        Line("trailer");
        Line("<<");
        Line("/Size " + Num(qsizetype(FOffsets.size())));
        Line("/Root " + Num(FCatalog) + " 0 R");
        Line("/Info " + Num(FInfo) + " 0 R");
        Line(">>");
        Line("startxref");
        Line(Num(table));
        Line("%%EOF");
        return std::move(FBytes);
    }

    int PageCount() const { return int(FPages.size()); }

private:
    TPdfDocument(int Info, int Tree, int Catalog, size_t Entries)
        : FInfo(Info), FTree(Tree), FCatalog(Catalog), FOffsets(Entries, 0) {}

    void Line(const QByteArray& Text) { FBytes.append(Text).append(CRLF); }
    void Object(int Number)
    {
        FOffsets.at(size_t(Number)) = FBytes.size();
        Line(Num(Number) + " 0 obj");
    }
    void EndObject()
    {
        Line(">>");
        Line("endobj");
    }
    void ContentsObject(int Number, int Image, int w, int h)
    {
        const QByteArray content = "q" + CRLF + "1 0 0 1 0 0 cm" + CRLF + Num(w) + " 0 0 " + Num(h) + " 0 0 cm" +
                                   CRLF + "/Im" + Num(Image) + " Do" + CRLF + "Q" + CRLF;
        Object(Number);
        Line("<</Length " + Num(content.size()));
        Line(">>");
        Line("stream");
        Line(content);
        Line("endstream");
        Line("endobj");
    }
    void ImageObject(int Number, TDibGraphic& Image, const TVavuvuroProgressEvent& Progress)
    {
        const TEncodedImage e = EncodeImage(Image, Progress);
        Object(Number);
        Line("<</Type /XObject");
        Line("/Subtype /Image");
        Line("/Name /Im" + Num(Number));
        Line("/Width " + Num(Image.Width()));
        Line("/Height " + Num(Image.Height()));
        Line(e.BitsLine);
        Line(e.ColorSpaceLine);
        Line("/Length " + Num(e.Data.size()));
        Line("/Filter " + e.Filter);
        Line(">>");
        Line("stream");
        Line(e.Data);
        Line("endstream");
        Line("endobj");
    }

    int FInfo, FTree, FCatalog;
    std::vector<int64_t> FOffsets;
    std::vector<TPageNumbers> FPages;
    QByteArray FBytes;
};

void WriteAll(QIODevice& Stream, const QByteArray& Bytes)
{
    if (Stream.write(Bytes) != Bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

}  // namespace

void TPdfGraphic::SaveToStream(QIODevice& Stream)
{
    // Built in memory, so that all offsets count from the document's first byte wherever it goes.
    TPdfDocument document = TPdfDocument::OnePage();
    document.Begin(Clock ? Clock() : Now());
    document.AddPage(0, *this, true, ForwardProgress(this));
    WriteAll(Stream, document.Finish());
}

void TPdfGraphic::SaveImagesToStream(QIODevice& Stream, int Count, const TGetGraphicMethod& GetGraphic)
{
    TPdfDocument document = TPdfDocument::Pages(std::max(Count, 0));
    document.Begin(Clock ? Clock() : Now());
    for (int n = 1; n <= document.PageCount(); ++n) {
        bool freeGraphic = false;
        TDibGraphic* page = GetGraphic(n, freeGraphic);
        std::unique_ptr<TDibGraphic> owned(freeGraphic ? page : nullptr);
        Assign(page);
        owned.reset();
        document.AddPage(n - 1, *this, false, {});
    }
    WriteAll(Stream, document.Finish());
}

void TPdfGraphic::AppendToStream(QIODevice& Stream)
{
    if (Stream.size() == 0) {
        SaveToStream(Stream);
        return;
    }
    if (!Stream.seek(0))
        throw EPdfError(QStringLiteral("Invalid PDF stream: the stream cannot be positioned !"));
    const int existing = GetImageCount(Stream);
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    TPdfDocument document = TPdfDocument::Pages(existing + 1);
    document.Begin(Clock ? Clock() : Now());
    for (int n = 1; n <= existing; ++n) {
        TPdfGraphic old;
        Stream.seek(0);
        const TImageLoadBudget budget;  // each page read back is a load of its own
        old.SingleLoadFromStream(Stream, n);
        document.AddPage(n - 1, old, false, {});
        progress.Report(n, 0, existing + 1);
    }
    document.AddPage(existing, *this, true, {});
    const QByteArray bytes = document.Finish();

    // Only now is the stream touched: the new document over the old one, and nothing after it.
    if (!Stream.seek(0))
        throw EWriteError(QStringLiteral("Stream write error"));
    WriteAll(Stream, bytes);
    if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        if (!file->resize(bytes.size()))
            throw EWriteError(QStringLiteral("Stream write error"));
    } else if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().truncate(bytes.size());
    }
    progress.Done();
}

}  // namespace brs
