// TPDFParser: the header, the cross-reference sections, the page tree and a page's image stream of a PDF,
// found by plain text search in byte strings taken from the file; and TTiffEncoder, which wraps a page's
// samples into a one-strip TIFF file.
#include "EnPdfGr.h"

#include <algorithm>
#include <limits>

namespace brs {

namespace {

const QString CParameterNotFound = QStringLiteral("Parameter not found !");

[[noreturn]] void Fail(const QString& Message) { throw EPdfError(Message); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || IsLineBreak(c); }

// The text without blanks, CR and LF at either end.
QByteArray Trimmed(const QByteArray& Text) { return Text.trimmed(); }

// A text of decimal digits as a number; anything else (also an empty text or a value beyond 64 bits)
// is not a valid integer.
int64_t DigitsValue(const QByteArray& Digits)
{
    bool ok = !Digits.isEmpty();
    int64_t value = 0;
    for (const char c : Digits) {
        if (!IsDigit(c) || value > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!ok)
        Fail(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(Digits.left(40))));
    return value;
}

// The same for a number that must fit an integer.
int IntValue(const QByteArray& Digits)
{
    const int64_t value = DigitsValue(Digits);
    if (value > std::numeric_limits<int>::max())
        Fail(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(Digits.left(40))));
    return int(value);
}

// The run of digits that starts at From (empty when none does).
QByteArray DigitRun(const QByteArray& Text, qsizetype From)
{
    qsizetype end = From;
    while (end < Text.size() && IsDigit(Text[end]))
        ++end;
    return Text.mid(From, end - From);
}

// Where the text after the first occurrence of Key begins, or -1.
qsizetype AfterKey(const QByteArray& Text, const char* Key)
{
    const qsizetype at = Text.indexOf(Key);
    return at < 0 ? -1 : at + qsizetype(qstrlen(Key));
}

qsizetype SkipBlanks(const QByteArray& Text, qsizetype From)
{
    while (From < Text.size() && IsBlank(Text[From]))
        ++From;
    return From;
}

// The first digit run from From on: the characters before it are skipped.
QByteArray FirstDigitRun(const QByteArray& Text, qsizetype From)
{
    while (From < Text.size() && !IsDigit(Text[From]))
        ++From;
    return DigitRun(Text, From);
}

// The number after a key.
int64_t NumberAfterKey(const QByteArray& Text, const char* Key)
{
    const qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        Fail(CParameterNotFound);
    return DigitsValue(FirstDigitRun(Text, at));
}

// The name after a key: everything after the blanks up to the next blank, CR or LF; empty without the key.
QByteArray NameAfterKey(const QByteArray& Text, const char* Key)
{
    qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        return {};
    at = SkipBlanks(Text, at);
    qsizetype end = at;
    while (end < Text.size() && !IsBlank(Text[end]))
        ++end;
    return Text.mid(at, end - at);
}

// From the first occurrence of Start up to where End's text begins (to the end without one); empty when
// Start does not occur.
QByteArray TextBetween(const QByteArray& Text, const char* Start, const char* End)
{
    const qsizetype at = AfterKey(Text, Start);
    if (at < 0)
        return {};
    qsizetype end = Text.indexOf(End, at);
    if (end < 0)
        end = Text.size();
    return Text.mid(at, end - at);
}

// The dictionary after a key, "<<" to its matching ">>" (to the end of the text when unbalanced).
QByteArray DictionaryAfterKey(const QByteArray& Text, const char* Key)
{
    const qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        Fail(CParameterNotFound);
    const qsizetype open = Text.indexOf('<', at);
    if (open < 0 || Text.mid(open, 2) != "<<")
        Fail(QStringLiteral("Parameter is not a dictionary !"));
    int depth = 2;
    qsizetype end = open + 2;
    for (; end < Text.size() && depth > 0; ++end) {
        if (Text[end] == '<')
            ++depth;
        else if (Text[end] == '>')
            --depth;
    }
    return Text.mid(open, end - open);
}

// The first number of a text.
int FirstNumber(const QByteArray& Text) { return IntValue(FirstDigitRun(Text, 0)); }

// The object number of the reference after a key ("/Pages 2 0 R" gives 2).
int ReferenceAfterKey(const QByteArray& Text, const char* Key)
{
    qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        Fail(CParameterNotFound);
    at = SkipBlanks(Text, at);
    const qsizetype r = Text.indexOf('R', at);
    return FirstNumber(Text.mid(at, r < 0 ? -1 : r + 1 - at));
}

// The first character after the key and the blanks that follow it (0 when the key or that character
// is missing).
char FirstAfterKey(const QByteArray& Text, const char* Key, qsizetype* Position = nullptr)
{
    qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        return 0;
    at = SkipBlanks(Text, at);
    if (Position)
        *Position = at;
    return at < Text.size() ? Text[at] : 0;
}

// Whether only digits and blanks come between the key and an "R".
bool HoldsReference(const QByteArray& Text, const char* Key)
{
    qsizetype at = AfterKey(Text, Key);
    if (at < 0)
        return false;
    while (at < Text.size() && (IsDigit(Text[at]) || IsBlank(Text[at])))
        ++at;
    return at < Text.size() && Text[at] == 'R';
}

bool HoldsDictionary(const QByteArray& Text, const char* Key)
{
    qsizetype at = 0;
    return FirstAfterKey(Text, Key, &at) == '<' && Text.mid(at, 2) == "<<";
}

bool HoldsArray(const QByteArray& Text, const char* Key) { return FirstAfterKey(Text, Key) == '['; }

// The numbers of a box text, in order. A number may carry a sign and a fraction; it counts as the
// nearest whole number.
std::vector<int> BoxNumbers(const QByteArray& Text)
{
    std::vector<int> numbers;
    qsizetype at = 0;
    while (at < Text.size() && numbers.size() < 4) {
        const bool negative = Text[at] == '-';
        qsizetype p = at + ((Text[at] == '-' || Text[at] == '+') ? 1 : 0);
        const qsizetype digits = p;
        while (p < Text.size() && (IsDigit(Text[p]) || Text[p] == '.'))
            ++p;
        const QByteArray number = Text.mid(digits, p - digits);
        if (number.isEmpty() || number == ".") {
            ++at;
            continue;
        }
        bool ok = false;
        const double value = number.toDouble(&ok);
        if (ok && value < 1e9)
            numbers.push_back(Round(negative ? -value : value));
        at = p;
    }
    return numbers;
}

// The corners of the "/MediaBox [" of an object; false when it has none.
bool ReadBox(const QByteArray& Text, TPDFPage& Page)
{
    if (AfterKey(Text, "/MediaBox [") < 0)
        return false;
    std::vector<int> n = BoxNumbers(TextBetween(Text, "/MediaBox [", "]"));
    n.resize(4, 0);
    Page.X1 = n[0];
    Page.Y1 = n[1];
    Page.X2 = n[2];
    Page.Y2 = n[3];
    return true;
}

constexpr qsizetype CFirstChunk = 4 * 1024;
constexpr qsizetype CChunk = 64 * 1024;

}  // namespace

// ---- Parser ---------------------------------------------------------------------------------------------

TPDFParser::TPDFParser(QIODevice& Stream) : FStream(Stream), FStart(Stream.pos()), FEnd(Stream.size()) {}

TPDFParser::~TPDFParser() { FStream.seek(FStart); }

QByteArray TPDFParser::ReadAt(int64_t Offset, int64_t Length)
{
    // Offsets count from the document's first byte.
    const int64_t available = FEnd - FStart - Offset;
    if (Offset < 0 || available <= 0 || Length <= 0)
        return {};
    if (!FStream.seek(FStart + Offset))
        Fail(QStringLiteral("Invalid PDF stream: the stream cannot be positioned !"));
    return FStream.read(std::min(Length, available));
}

void TPDFParser::ReadAll()
{
    ReadHeader();
    ReadCrossReference();
    ReadPageTree();
}

void TPDFParser::ReadHeader()
{
    QByteArray head = ReadAt(0, 1024);
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    const qsizetype at = AfterKey(head, "%PDF-");
    if (at < 0)
        Fail(QStringLiteral("Invalid PDF stream: header not found !"));
    // The version is read for completeness only; a header without its digits still names a PDF.
    FVersion = 0;
    if (at < head.size() && IsDigit(head[at])) {
        FVersion = head[at] - '0';
        const qsizetype dot = head.indexOf('.', at);
        if (dot >= 0 && dot + 1 < head.size() && IsDigit(head[dot + 1]))
            FVersion += (head[dot + 1] - '0') / 10.0;
    }
}

int64_t TPDFParser::LocateCrossReference()
{
    // The last 1024 bytes (a shorter file whole); of several updates the last "startxref" counts, with
    // the "%%EOF" after it.
    const int64_t size = FEnd - FStart;
    const int64_t from = std::max<int64_t>(0, size - 1024);
    const QByteArray tail = ReadAt(from, size - from);
    if (tail.indexOf("%%EOF") < 0)
        Fail(QStringLiteral("Invalid PDF stream: EOF not found !"));
    const qsizetype keyword = tail.lastIndexOf("startxref");
    const qsizetype eof = keyword < 0 ? -1 : tail.indexOf("%%EOF", keyword);
    QByteArray text;
    if (eof >= 0) {
        const qsizetype begin = std::min(keyword + qsizetype(qstrlen("startxref")) + 1, eof);
        text = Trimmed(tail.mid(begin, eof - begin));
    }
    const int64_t offset = text.isEmpty() ? 0 : DigitsValue(text);
    if (offset == 0)
        Fail(QStringLiteral("Invalid PDF stream: XREF offset not found !"));
    return offset;
}

namespace {

// Reads a section byte by byte from a window of the stream that moves along.
class TSectionCursor {
public:
    TSectionCursor(QIODevice& Stream, int64_t Position, int64_t End) : FStream(Stream), FPos(Position), FEnd(End) {}
    // The byte Ahead bytes on, or -1 past the end.
    int Peek(int64_t Ahead = 0)
    {
        const int64_t at = FPos + Ahead;
        if (at >= FEnd)
            return -1;
        if (at < FBufferStart || at >= FBufferStart + FBuffer.size()) {
            FBufferStart = at;
            FBuffer = FStream.seek(at) ? FStream.read(std::min<int64_t>(CChunk, FEnd - at)) : QByteArray();
            if (FBuffer.isEmpty())
                Fail(QStringLiteral("Invalid PDF stream: the stream cannot be read !"));
        }
        return uint8_t(FBuffer.at(qsizetype(at - FBufferStart)));
    }
    bool AtEnd() { return Peek() < 0; }
    int Get()
    {
        const int c = Peek();
        if (c >= 0)
            ++FPos;
        return c;
    }
    bool Follows(const char* Text)
    {
        for (int64_t i = 0; Text[i]; ++i)
            if (Peek(i) != uint8_t(Text[i]))
                return false;
        return true;
    }
    void Skip(int64_t n) { FPos = std::min(FPos + n, FEnd); }
    // Up to Count CR or LF bytes.
    void SkipLineBreaks(int Count)
    {
        for (int i = 0; i < Count && (Peek() == '\r' || Peek() == '\n'); ++i)
            ++FPos;
    }
    void SkipBlanks()
    {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')
            ++FPos;
    }
    // Blanks, then a digit run; the byte after it is consumed. -1 when there is no digit run.
    int64_t Number()
    {
        SkipBlanks();
        QByteArray digits;
        while (Peek() >= '0' && Peek() <= '9' && digits.size() < 18)
            digits.append(char(Get()));
        Get();
        return digits.isEmpty() ? -1 : DigitsValue(digits);
    }
    // A line up to LF (consecutive LF bytes taken together), CR and LF trimmed from both ends.
    QByteArray Line(int MaxLength)
    {
        QByteArray line;
        while (Peek() >= 0 && Peek() != '\n') {
            const char c = char(Get());
            if (line.size() < MaxLength)
                line.append(c);
        }
        while (Peek() == '\n')
            ++FPos;
        while (!line.isEmpty() && IsLineBreak(line.back()))
            line.chop(1);
        while (!line.isEmpty() && IsLineBreak(line.front()))
            line.remove(0, 1);
        return line;
    }
    // Up to and including the first ">>", CR and LF dropped.
    QByteArray UpToDictionaryEnd()
    {
        QByteArray text;
        while (Peek() >= 0 && !text.endsWith(">>")) {
            const char c = char(Get());
            if (!IsLineBreak(c))
                text.append(c);
        }
        return text;
    }
    int64_t Remaining() const { return FEnd - FPos; }

private:
    QIODevice& FStream;
    int64_t FPos;
    int64_t FEnd;
    QByteArray FBuffer;
    int64_t FBufferStart = 0;
};

}  // namespace

void TPDFParser::ReadSection(int64_t Offset, std::vector<TPDFObject>& Entries, QByteArray& Trailer)
{
    const QString notFound = QStringLiteral("Invalid PDF stream: \"xref\" not found !");
    const QString notValid = QStringLiteral("Invalid PDF stream: cross-reference section not valid !");
    if (Offset < 0 || Offset >= FEnd - FStart)
        Fail(notFound);
    TSectionCursor c(FStream, FStart + Offset, FEnd);
    if (!c.Follows("xref"))
        Fail(notFound);
    c.Skip(4);
    c.SkipLineBreaks(2);
    for (;;) {
        c.SkipBlanks();
        if (c.Follows("trailer"))
            break;
        if (c.AtEnd())
            Fail(QStringLiteral("Invalid PDF stream: \"trailer\" not found !"));
        // A subsection starts with two numbers; every entry takes at least two bytes, and object numbers
        // stay integers.
        const int64_t first = c.Number();
        const int64_t count = c.Number();
        c.SkipLineBreaks(2);
        if (first < 0 || count < 0 || count > c.Remaining() / 2 || first + count > std::numeric_limits<int>::max())
            Fail(notValid);
        for (int64_t i = 0; i < count; ++i) {
            if (c.AtEnd())
                Fail(notValid);
            const QByteArray line = c.Line(64);
            TPDFObject entry;
            entry.Offset = DigitsValue(Trimmed(line.mid(0, 10)));
            entry.Generation = IntValue(Trimmed(line.mid(11, 5)));
            entry.Number = int(first + i);
            Entries.push_back(entry);
        }
    }
    c.Skip(qsizetype(qstrlen("trailer")));
    c.SkipBlanks();
    Trailer = c.UpToDictionaryEnd();
}

void TPDFParser::ReadCrossReference()
{
    FCrossReferenceOffset = LocateCrossReference();
    // Newest section first; an older one (/Prev) adds its entries after, so the newer entry of an object
    // is the one found. The newest trailer that names the catalog and the information dictionary counts.
    std::vector<int64_t> visited;
    int64_t offset = FCrossReferenceOffset;
    for (;;) {
        if (std::find(visited.begin(), visited.end(), offset) != visited.end())
            Fail(QStringLiteral("Invalid PDF stream: the cross-reference sections form a cycle !"));
        visited.push_back(offset);
        QByteArray trailer;
        ReadSection(offset, FObjects, trailer);
        if (FRoot < 0 && AfterKey(trailer, "/Root ") >= 0)
            FRoot = FirstNumber(TextBetween(trailer, "/Root ", " R"));
        if (FInfo < 0 && AfterKey(trailer, "/Info ") >= 0)
            FInfo = FirstNumber(TextBetween(trailer, "/Info ", " R"));
        const qsizetype prev = AfterKey(trailer, "/Prev ");
        const QByteArray digits = prev < 0 ? QByteArray() : DigitRun(trailer, SkipBlanks(trailer, prev));
        if (digits.isEmpty())
            break;
        offset = DigitsValue(digits);
    }
    for (size_t i = 0; i < FObjects.size(); ++i)
        FFirstEntry.try_emplace(FObjects[i].Number, i);
}

QByteArray TPDFParser::ObjectText(int Number)
{
    const auto found = FFirstEntry.find(Number);
    if (found == FFirstEntry.end())
        return {};
    const int64_t offset = FObjects[found->second].Offset;
    if (offset <= 0 || offset >= FEnd - FStart)
        Fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(Number));
    // Most objects are short: the first read is small, later ones large.
    QByteArray text;
    for (int64_t at = offset; at < FEnd - FStart;) {
        const QByteArray chunk = ReadAt(at, text.isEmpty() ? CFirstChunk : CChunk);
        if (chunk.isEmpty())
            break;
        const qsizetype searchFrom = std::max<qsizetype>(0, text.size() - 5);
        text.append(chunk);
        at += chunk.size();
        const qsizetype end = text.indexOf("endobj", searchFrom);
        if (end >= 0) {
            text.truncate(end + 6);
            break;
        }
    }
    return text;
}

void TPDFParser::ReadPageTree()
{
    FPages.clear();
    const int root = ReferenceAfterKey(ObjectText(FRoot), "/Pages ");
    std::vector<int> visited;
    WalkNode(root, 0, visited);
}

void TPDFParser::WalkNode(int Number, int Depth, std::vector<int>& Visited)
{
    if (Depth > CMaxPageTreeDepth)
        Fail(QStringLiteral("Invalid PDF stream: the page tree is too deep !"));
    if (std::find(Visited.begin(), Visited.end(), Number) != Visited.end())
        Fail(QStringLiteral("Invalid PDF stream: the page tree forms a cycle !"));
    Visited.push_back(Number);
    const QByteArray node = ObjectText(Number);
    TPDFPage box;
    ReadBox(node, box);
    const QByteArray kids = Trimmed(TextBetween(node, "/Kids [", "]"));
    for (qsizetype at = 0;;) {
        const qsizetype end = kids.indexOf(" R", at);
        if (end < 0)
            break;
        const int kid = FirstNumber(kids.mid(at, end - at));
        at = end + 2;
        const QByteArray text = ObjectText(kid);
        if (text.contains("/Pages")) {
            WalkNode(kid, Depth + 1, Visited);
            continue;
        }
        TPDFPage page = box;
        page.Number = kid;
        ReadBox(text, page);
        FPages.push_back(page);
    }
}

QByteArray TPDFParser::PageResources(const QByteArray& PageText)
{
    if (HoldsDictionary(PageText, "/Resources"))
        return DictionaryAfterKey(PageText, "/Resources");
    return DictionaryAfterKey(ObjectText(ReferenceAfterKey(PageText, "/Resources")), "obj");
}

TPDFImage TPDFParser::ReadPageImage(int PageNo)
{
    const QByteArray resources = PageResources(ObjectText(FPages.at(size_t(PageNo - 1)).Number));

    // The first XObject: "/Im7 7 0 R" names object 7.
    QByteArray xobject = DictionaryAfterKey(resources, "/XObject");
    qsizetype from = 0, to = xobject.size();
    while (from < to && (IsBlank(xobject[from]) || xobject[from] == '<'))
        ++from;
    while (to > from && (IsBlank(xobject[to - 1]) || xobject[to - 1] == '>'))
        --to;
    xobject = Trimmed(xobject.mid(from, to - from));
    const qsizetype blank = xobject.indexOf(' ');
    const qsizetype next = blank < 0 ? -1 : xobject.indexOf(' ', blank + 1);
    const QByteArray number = blank < 0 ? QByteArray() : xobject.mid(blank + 1, next < 0 ? -1 : next - blank - 1);
    if (number.isEmpty())
        Fail(CParameterNotFound);
    const int imageObject = IntValue(number);
    const QByteArray text = ObjectText(imageObject);

    TPDFImage image;
    const int64_t width = NumberAfterKey(text, "/Width");
    const int64_t height = NumberAfterKey(text, "/Height");
    const int64_t bits = NumberAfterKey(text, "/BitsPerComponent");
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max() || bits > 64)
        Fail(QStringLiteral("Invalid PDF stream: image size not valid !"));
    image.Width = int(width);
    image.Height = int(height);
    image.BitsPerComponent = int(bits);
    const bool rgb = NameAfterKey(text, "/ColorSpace").compare("/DeviceRGB", Qt::CaseInsensitive) == 0;
    image.BitsPerPixel = rgb ? 3 * image.BitsPerComponent : image.BitsPerComponent;

    // The coding; decode parameters and filter chains are not read.
    QByteArray filter;
    if (HoldsArray(text, "/Filter")) {
        const QByteArray after = text.mid(AfterKey(text, "/Filter"));
        filter = Trimmed(TextBetween(after, "[", "]"));
    } else {
        filter = NameAfterKey(text, "/Filter");
    }
    const auto is = [&](const char* name) { return filter.compare(name, Qt::CaseInsensitive) == 0; };
    image.Dct = is("/DCTDecode");
    image.Compression = is("/RunLengthDecode") ? 32773 : is("/FlateDecode") ? 32946 : is("/CCITTFaxDecode") ? 4 : 1;

    // The data: after "stream" and its line break (CR LF or LF).
    const qsizetype stream = text.indexOf("stream");
    if (stream < 0)
        Fail(QStringLiteral("Stream not found !"));
    qsizetype data = stream + 6;
    data += data < text.size() && text[data] == '\r' ? 2 : 1;
    int64_t length = 0;
    if (HoldsReference(text, "/Length")) {
        QByteArray body = ObjectText(ReferenceAfterKey(text, "/Length"));
        body = body.mid(std::max<qsizetype>(0, AfterKey(body, "obj")));
        body.chop(6);
        length = DigitsValue(Trimmed(body));
    } else {
        length = NumberAfterKey(text, "/Length");
    }
    const int64_t offset = FObjects[FFirstEntry.at(imageObject)].Offset + data;
    if (length > FEnd - FStart - offset)
        Fail(QStringLiteral("Invalid PDF stream: length of object %1 not valid !").arg(imageObject));
    image.Data = ReadAt(offset, length);
    if (image.Data.size() != length)
        Fail(QStringLiteral("Invalid PDF stream: length of object %1 not valid !").arg(imageObject));
    return image;
}

// ---- TIFF wrapping --------------------------------------------------------------------------------------

QByteArray TTiffEncoder::Encode(const QByteArray& Data) const
{
    struct TLayout {
        uint16_t BitsPerSample, SamplesPerPixel, Photometric;
    };
    // 1-bit samples read as fax data (white 0) when CCITT-coded and as PDF's gray (black 0) otherwise;
    // 4-bit samples as 16 shades of gray.
    TLayout layout{0, 0, 0};
    switch (BitsPerPixel) {
    case 1: layout = {1, 1, uint16_t(Compression == 4 ? 0 : 1)}; break;
    case 4: layout = {4, 1, 1}; break;
    case 8: layout = {8, 1, 1}; break;
    case 24: layout = {8, 3, 2}; break;
    default: break;
    }
    struct TEntry {
        uint16_t Tag, Type;
        uint32_t Value;
    };
    constexpr uint16_t cShort = 3, cLong = 4;
    std::vector<TEntry> entries = {{256, cLong, uint32_t(Width)}, {257, cLong, uint32_t(Height)}};
    if (layout.BitsPerSample)
        entries.push_back({258, cShort, layout.BitsPerSample});
    entries.push_back({259, cShort, Compression});
    if (layout.BitsPerSample)
        entries.push_back({262, cShort, layout.Photometric});
    entries.push_back({266, cShort, 1});
    entries.push_back({273, cLong, 8});
    if (layout.BitsPerSample)
        entries.push_back({277, cShort, layout.SamplesPerPixel});
    entries.push_back({278, cLong, uint32_t(Height)});
    entries.push_back({279, cLong, uint32_t(Data.size())});
    entries.push_back({292, cShort, 0});

    QByteArray tiff;
    const auto put16 = [&](uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(uint16_t(v & 0xFFFF)); put16(uint16_t(v >> 16)); };
    const int64_t dataEnd = 8 + int64_t(Data.size());
    const int64_t directory = dataEnd + (dataEnd & 1);
    if (directory > 0xFFFFFFFFLL)
        Fail(QStringLiteral("Invalid PDF stream: image data too large !"));
    tiff.reserve(qsizetype(directory + 2 + 12 * qsizetype(entries.size())));
    tiff.append("II", 2);
    put16(42);
    put32(uint32_t(directory));
    tiff.append(Data);
    if (dataEnd & 1)
        tiff.append('\0');
    put16(uint16_t(entries.size()));
    for (const TEntry& e : entries) {
        put16(e.Tag);
        put16(e.Type);
        put32(1);
        put32(e.Value);
    }
    return tiff;
}

}  // namespace brs
