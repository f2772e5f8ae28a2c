// TPdfGraphic: the document written for one image byte for byte, several pages, appending, the codings of
// each pixel format, and reading hand-made documents (codings, resources, boxes, updates) and damaged
// ones.
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "PdfTestSupport.h"

#include <QTemporaryDir>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// Checks the PDF writer and reader against each other and against documents put together by hand.
// Writer tests save pictures with SavedPdf, compare the bytes or search them for dictionary lines,
// then load pages back and compare sizes, resolutions and pixels. Reader tests build documents
// with THandPdf or OneImagePdf, so that odd or broken structure can be fed in, and check that a
// refused document leaves the target image as it was. The last part does the same for the small
// TIFF encoder and decoder. The constant here is the fixed time given to the writer, since the
// creation date would otherwise differ from run to run.
const TDateTime CNewYearsEve = EncodeDate(2006, 12, 31) + EncodeTime(23, 59, 59, 0);

// ---- The written document -------------------------------------------------------------------------------

// The one-page document for a JPEG of w x h pixels shown as a W x H point page, assembled line by line.
QByteArray ExpectedOnePage(const QByteArray& jpeg, int w, int h, int W, int H)
{
    QByteArray doc("%PDF-1.3\xFF\xFE\xFD\r\n");
    std::map<int, qsizetype> offsets;
    // Notes where the object starts before appending it, because that position is what the
    // cross-reference table must hold. A CRLF is added after each item, also after binary stream
    // data, so the /Length values below leave out that last line end.
    const auto object = [&](int n, const QList<QByteArray>& lines) {
        offsets[n] = doc.size();
        doc += QByteArray::number(n) + " 0 obj\r\n";
        for (const QByteArray& line : lines)
            doc += line + "\r\n";
    };
    const QByteArray Ws = QByteArray::number(W), Hs = QByteArray::number(H);
    // The content ends with its own CRLF, which /Length counts, and object() adds another before
    // endstream, which it does not. For a 15 x 10 page the lines take 3 + 16 + 18 + 9 + 3 = 49
    // bytes, so the object says /Length 49.
    const QByteArray content = "q\r\n1 0 0 1 0 0 cm\r\n" + Ws + " 0 0 " + Hs + " 0 0 cm\r\n/Im7 Do\r\nQ\r\n";
    // The objects are laid down in the order 1, 2, 3, 4, 7, 6, 5: the image comes before the
    // contents that draw it and the catalog comes last. The order is part of the byte comparison.
    // The table further down still lists them by number, because the offsets are kept in a map by
    // object number.
    object(1, {"<</Creator (TPdfGraphic)", "/CreationDate (D:20061231235959)", "/Producer (Zovazevi Ridir Ivadadu)",
               "/Author ()", "/Title ()", "/Subject ()", "/Keywords ()", ">>", "endobj"});
    object(2, {"<</Type /Pages", "/Kids [", "3 0 R", "]", "/Count 1", ">>", "endobj"});
    object(3, {"<</Type /Page", "/Parent 2 0 R", "/Resources 4 0 R", "/Contents [6 0 R]",
               "/MediaBox [0 0 " + Ws + " " + Hs + "]", ">>", "endobj"});
    object(4, {"<< /XObject << /Im7 7 0 R >>", "/Font << >>", ">>", "endobj"});
    object(7, {"<</Type /XObject", "/Subtype /Image", "/Name /Im7", "/Width " + QByteArray::number(w),
               "/Height " + QByteArray::number(h), "/BitsPerComponent 8", "/ColorSpace /DeviceRGB",
               "/Length " + QByteArray::number(jpeg.size()), "/Filter /DCTDecode", ">>", "stream", jpeg,
               "endstream", "endobj"});
    object(6, {"<</Length " + QByteArray::number(content.size()), ">>", "stream", content, "endstream", "endobj"});
    object(5, {"<</Type /Catalog", "/Pages 2 0 R", "/PageLayout /SinglePage", "/PageMode /UseNone", ">>", "endobj"});
    // Taken after the last object and before the table is appended, as startxref has to give the
    // position of the word xref itself.
    const qsizetype table = doc.size();
    // The count 8 is the seven objects plus the free entry 0. Each entry takes exactly 20 bytes:
    // ten digits, a blank, five digits, a blank, the letter and CRLF, which is why offsets are
    // padded with zeros to ten digits.
    doc += "xref\r\n0 8\r\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 7; ++n)
        doc += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n\r\n";
    doc += "trailer\r\n<<\r\n/Size 8\r\n/Root 5 0 R\r\n/Info 1 0 R\r\n>>\r\nstartxref\r\n" +
           QByteArray::number(table) + "\r\n%%EOF\r\n";
    return doc;
}

TEST(PdfWriter, OnePageDocumentMatchesTheLayoutByteForByte)
{
    // 30 x 20 pixels at 144 dpi make a page of 30 * 72 / 144 = 15 by 10 points, the two sizes
    // passed to ExpectedOnePage.
    auto image = SmoothPicture(30, 20, ifTrueColor, 144);
    TJpegGraphic jpeg;
    jpeg.Assign(image.get());
    // The expected image stream is what TJpegGraphic saves for the same picture, not a stored
    // sample. A change in the JPEG coder therefore moves both sides alike, while a PDF writer that
    // coded the page with other settings would fail here.
    const QByteArray expected = ExpectedOnePage(SaveToBytes(jpeg), 30, 20, 15, 10);
    const QByteArray saved = SavedPdf(*image, CNewYearsEve);
    EXPECT_EQ(saved, expected);
    EXPECT_TRUE(saved.endsWith("%%EOF\r\n"));

    // At position 1000 the same bytes follow what was there.
    TPdfGraphic pdf;
    pdf.Assign(image.get());
    pdf.Clock = [] { return CNewYearsEve; };
    QByteArray bytes(1000, 'x');
    QBuffer out(&bytes);
    out.open(QIODevice::ReadWrite);
    out.seek(1000);
    pdf.SaveToStream(out);
    EXPECT_EQ(bytes.left(1000), QByteArray(1000, 'x'));
    // The expected document counts its offsets from its own first byte, so this also proves that
    // the table and startxref are relative to where saving began, not to the start of the stream.
    EXPECT_EQ(bytes.mid(1000), expected);
}

TEST(PdfWriter, CreationDateAndTextEscapes)
{
    auto image = SmoothPicture(8, 8, ifGray256, 72);
    EXPECT_TRUE(SavedPdf(*image, CNewYearsEve).contains("/CreationDate (D:20061231235959)\r\n"));
    // A leap day with one-digit month, hour, minute and second shows the zero padding, and the 999
    // milliseconds show that the time is cut, not rounded: 7:05:03.999 is written as 070503.
    EXPECT_TRUE(SavedPdf(*image, EncodeDate(2024, 2, 29) + EncodeTime(7, 5, 3, 999)).contains("(D:20240229070503)"));
}

TEST(PdfWriter, A4PageAt300DpiAndItsResolutionReadBack)
{
    // The page size is rounded to whole points: 2480 * 72 / 300 = 595.2 gives 595 and 3508 * 72 /
    // 300 = 841.92 gives 842. Reading back turns this round, 2480 * 72 / 595 = 300.1 and 3508 * 72
    // / 842 = 299.97, so the reader has to round to the nearest number to return 300 both ways.
    auto image = SmoothPicture(2480, 3508, ifTrueColor, 300);
    const QByteArray saved = SavedPdf(*image);
    EXPECT_TRUE(saved.contains("/MediaBox [0 0 595 842]\r\n"));
    EXPECT_TRUE(saved.contains("q\r\n1 0 0 1 0 0 cm\r\n595 0 0 842 0 0 cm\r\n/Im7 Do\r\nQ\r\n"));
    auto loaded = LoadPage<TPdfGraphic>(saved);
    EXPECT_EQ(loaded->Width(), 2480);
    EXPECT_EQ(loaded->Height(), 3508);
    EXPECT_EQ(loaded->XDotsPerInch(), 300);
    EXPECT_EQ(loaded->YDotsPerInch(), 300);
}

// Each pixel format's coding: the lines of the image dictionary, and how the page reads back.
struct TCodingCase {
    TImageFormat Format;
    const char* ColorSpace;
    const char* Filter;
    // Differs from Format where the coding cannot keep it: the DCT pages hold 8-bit gray or RGB,
    // so ifGray16 comes back as ifGray256 and the palette formats as ifTrueColor.
    TImageFormat ReadsAs;
};

TEST(PdfWriter, EachPixelFormatIsCodedAsTheTableSays)
{
    // The ColorSpace strings run across two dictionary lines, so they check that the bit depth is
    // directly followed by the color space, line end included.
    const TCodingCase cases[] = {
        {ifBlackWhite, "/BitsPerComponent 1\r\n/ColorSpace /DeviceGray",
         "/Filter [/CCITTFaxDecode] /DecodeParms[<< /Columns 45 /Rows 31 /K -1 >>]\r\n", ifBlackWhite},
        {ifGray16, "/BitsPerComponent 8\r\n/ColorSpace /DeviceGray", "/Filter /DCTDecode\r\n", ifGray256},
        {ifGray256, "/BitsPerComponent 8\r\n/ColorSpace /DeviceGray", "/Filter /DCTDecode\r\n", ifGray256},
        {ifColor16, "/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB", "/Filter /DCTDecode\r\n", ifTrueColor},
        {ifColor256, "/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB", "/Filter /DCTDecode\r\n", ifTrueColor},
        {ifTrueColor, "/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB", "/Filter /DCTDecode\r\n", ifTrueColor},
    };
    for (const TCodingCase& c : cases) {
        const std::string name = ImageFormatStr(c.Format).toStdString();
        // CCITT coding loses nothing, so the bilevel case can use noise and ask for identical
        // pixels. JPEG is lossy, so the other cases use plain white, which has to come back
        // exactly. A width of 45 is no multiple of 8 and leaves unused bits at the end of each
        // bilevel row.
        auto image = c.Format == ifBlackWhite ? MakeNoise(45, 31, c.Format, 4) : MakeFilled(45, 31, c.Format, CWhiteRgb);
        image->SetXDotsPerInch(72);
        image->SetYDotsPerInch(72);
        const QByteArray saved = SavedPdf(*image);
        EXPECT_TRUE(saved.contains(c.ColorSpace)) << name;
        EXPECT_TRUE(saved.contains(c.Filter)) << name;
        auto loaded = LoadPage<TPdfGraphic>(saved);
        EXPECT_EQ(loaded->ImageFormat(), c.ReadsAs) << name;
        if (c.Format == ifBlackWhite) {
            EXPECT_TRUE(GraphicsIdentical(*loaded, *image)) << name;
        } else {
            EXPECT_EQ(loaded->GetRGB(20, 20), CWhiteRgb) << name;
        }
    }
}

TEST(PdfWriter, ProgressOfSaveGoesThroughTheImagesEventWhichStaysAssigned)
{
    auto image = SmoothPicture(40, 30, ifTrueColor, 72);
    TPdfGraphic pdf;
    pdf.Assign(image.get());
    std::vector<int> seen;
    pdf.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* sender, uint8_t percent) {
            // The sender has to be the PDF image itself, not a helper that codes the page, because
            // handlers use it to tell which image is at work.
            EXPECT_EQ(sender, &pdf);
            seen.push_back(percent);
        },
        nullptr);
    SaveToBytes(pdf);
    // Saving must not leave the handler cleared or replaced, or a second save would report
    // nothing.
    EXPECT_TRUE(bool(pdf.OnProgress));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Loading reports through the image too, for DCT and CCITT pages alike.
    ExpectProgressOfSaveAndLoad(pdf);
    auto bilevel = CopyAs<TPdfGraphic>(*MakeNoise(40, 30, ifBlackWhite, 1));
    ExpectProgressOfSaveAndLoad(*bilevel);
}

TEST(PdfReader, ADocumentWithoutPagesHasNoPageOne)
{
    THandPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const QByteArray bytes = pdf.Finish(1);
    EXPECT_EQ(PdfPageCount(bytes), 0);
    // Both ways of loading have to refuse the document with the same message. The 3 x 3 image and
    // the MultiLoad setting must survive, so neither may be changed before the page is known to
    // exist.
    for (const bool multiLoad : {false, true}) {
        TPdfGraphic g;
        g.NewImage(3, 3, ifGray256, nullptr, 72, 72);
        g.SetMultiLoad(multiLoad);
        EXPECT_EQ(Message([&] { LoadFromBytes(g, bytes); }), "Page 1 does not exist") << multiLoad;
        EXPECT_EQ(g.MultiLoad(), multiLoad);
        EXPECT_EQ(g.Width(), 3);
    }
}

TEST(PdfWriter, ZeroDpiIsWrittenAt72AndTinyImagesKeepAPage)
{
    auto image = SmoothPicture(30, 20, ifTrueColor, 72);
    image->SetXDotsPerInch(0);
    image->SetYDotsPerInch(0);
    EXPECT_TRUE(SavedPdf(*image).contains("/MediaBox [0 0 30 20]"));
    // One pixel at 300 dpi is 0.24 points, which would round to 0 and give a page without area, so
    // a side is at least 1 point.
    auto tiny = SmoothPicture(1, 1, ifTrueColor, 300);
    EXPECT_TRUE(SavedPdf(*tiny).contains("/MediaBox [0 0 1 1]"));
}

TEST(PdfWriter, ThreePagesReadBackWithTheirSizesAndResolutions)
{
    auto a = SmoothPicture(60, 40, ifTrueColor, 72);
    auto b = SmoothPicture(50, 70, ifGray256, 144);
    auto c = MakeNoise(64, 16, ifBlackWhite, 2);
    // The two resolutions differ so that a mix-up of X and Y would show. 64 pixels at 200 dpi are
    // 23.04 points, written as 23, and 64 * 72 / 23 = 200.3 still rounds back to 200; 16 pixels at
    // 144 dpi are exactly 8 points.
    c->SetXDotsPerInch(200);
    c->SetYDotsPerInch(144);
    const QByteArray saved = SavedPdf({a.get(), b.get(), c.get()});
    ASSERT_EQ(PdfPageCount(saved), 3);
    // 1 information, 2 page tree, 3 catalog, then four objects a page.
    EXPECT_TRUE(saved.contains("/Kids [\r\n4 0 R\r\n8 0 R\r\n12 0 R\r\n]\r\n/Count 3\r\n"));
    EXPECT_TRUE(saved.contains("/Root 3 0 R\r\n/Info 1 0 R"));
    // Three shared objects and 3 * 4 page objects make 15, and the free entry 0 makes 16.
    EXPECT_TRUE(saved.contains("xref\r\n0 16\r\n"));
    // Written: page, resources, contents, image of each page, then the catalog.
    const auto at = [&](int n) { return saved.indexOf("\n" + QByteArray::number(n) + " 0 obj"); };
    // The search text starts with a line end, so that looking for object 4 does not stop at "14 0
    // obj". The catalog, number 3, is written after all the others, although its number was
    // settled before the first page.
    for (const int n : {1, 2, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15})
        EXPECT_LT(at(n), at(3)) << n;
    EXPECT_TRUE(at(4) < at(6) && at(6) < at(5) && at(5) < at(7) && at(7) < at(8)) << "page 1";
    const TDibGraphic* sources[] = {a.get(), b.get(), c.get()};
    for (int page = 1; page <= 3; ++page) {
        auto loaded = LoadPage<TPdfGraphic>(saved, page);
        EXPECT_EQ(loaded->Width(), sources[page - 1]->Width()) << page;
        EXPECT_EQ(loaded->Height(), sources[page - 1]->Height()) << page;
        EXPECT_EQ(loaded->XDotsPerInch(), sources[page - 1]->XDotsPerInch()) << page;
        EXPECT_EQ(loaded->YDotsPerInch(), sources[page - 1]->YDotsPerInch()) << page;
    }
    EXPECT_TRUE(GraphicsIdentical(*LoadPage<TPdfGraphic>(saved, 3), *c));

    // Page 4 does not exist: the image stays as it was. With MultiLoad every page is a frame.
    TPdfGraphic g;
    g.NewImage(5, 5, ifGray256, nullptr, 72, 72);
    g.SetImageToLoad(4);
    EXPECT_EQ(Message([&] { LoadFromBytes(g, saved); }), "Page 4 does not exist");
    EXPECT_EQ(g.Width(), 5);
    EXPECT_EQ(g.ImageFormat(), ifGray256);
    g.SetMultiLoad(true);
    // The page number is still 4 here, but it no longer matters: MultiLoad takes all the pages.
    // Frames are counted from 1, so Frames(2) is the 50 pixel wide second picture, while the image
    // itself shows the first page, 60 pixels wide.
    LoadFromBytes(g, saved);
    ASSERT_EQ(g.FrameCount(), 3);
    EXPECT_EQ(g.Frames(2)->Width(), 50);
    EXPECT_EQ(g.Width(), 60);
}

// The image data of page n as the file stores it.
QByteArray StoredImage(QByteArray bytes, int page)
{
    // The buffer works on the by-value copy of the bytes, so the caller's document stays
    // untouched. ReadAll goes first, as it collects the pages that ReadPageImage is then asked for
    // by a number counted from 1.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPDFParser parser(in);
    parser.ReadAll();
    return parser.ReadPageImage(page).Data;
}

TEST(PdfWriter, AppendingRewritesTheDocumentWithEveryPageCodedAgain)
{
    auto a = SmoothPicture(60, 40, ifTrueColor, 72);
    auto b = SmoothPicture(50, 70, ifGray256, 144);
    QByteArray bytes = SavedPdf({a.get(), b.get()});
    const QByteArray before = bytes;

    TPdfGraphic pdf;
    auto c = MakeNoise(64, 16, ifBlackWhite, 2);
    pdf.Assign(c.get());
    std::vector<int> seen;
    pdf.OnProgress = TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t p) { seen.push_back(p); }, nullptr);
    QBuffer io(&bytes);
    io.open(QIODevice::ReadWrite);
    // The position is at the end here, and at 0 in the test with the longer document. Appending
    // gives a whole document either way, unlike SaveToStream, which writes from the current
    // position.
    io.seek(io.size());
    pdf.AppendToStream(io);
    io.close();

    // Progress runs once over the whole rewrite, not once for each page: two old pages and the new
    // one give 100 / 3 and 200 / 3 rounded down, then 100.
    EXPECT_EQ(seen, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_TRUE(bytes.endsWith("%%EOF\r\n"));
    ASSERT_EQ(PdfPageCount(bytes), 3);
    // The old pages are decoded and compressed anew, so their stored JPEG bytes change. Passing
    // the old streams through unchanged would fail here, and callers should expect some loss on
    // old pages with each append.
    for (int page = 1; page <= 2; ++page)
        EXPECT_NE(StoredImage(bytes, page), StoredImage(before, page)) << page;
    EXPECT_EQ(LoadPage<TPdfGraphic>(bytes, 2)->XDotsPerInch(), 144);
    EXPECT_TRUE(GraphicsIdentical(*LoadPage<TPdfGraphic>(bytes, 3), *c));
    // The appended page's image comes before its contents.
    EXPECT_LT(bytes.indexOf("15 0 obj"), bytes.indexOf("13 0 obj"));
}

TEST(PdfWriter, AppendingToALongerDocumentCutsOffWhatIsLeft)
{
    THandPdf old;
    old.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    old.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    old.Object(3, "<< /Type /Page /MediaBox [0 0 72 72] /Resources << /XObject << /Im4 4 0 R >> >> >>");
    old.Image(4, "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcd");
    // No page refers to this string of 20000 bytes, so the rewrite drops it and the new document
    // ends well before the old one did. That is what leaves an old tail to be cut off.
    old.Object(5, "(" + QByteArray(20000, 'p') + ")");
    QByteArray bytes = old.Finish(1);
    const qsizetype oldSize = bytes.size();
    TPdfGraphic pdf;
    auto c = MakeNoise(8, 8, ifBlackWhite, 2);
    pdf.Assign(c.get());
    QBuffer io(&bytes);
    io.open(QIODevice::ReadWrite);
    pdf.AppendToStream(io);
    io.close();
    EXPECT_LT(bytes.size(), oldSize);
    // The hand-made document ends its lines with a bare LF, so a CRLF after the last %%EOF shows
    // that the end is the writer's own. An old tail left behind would also bring its own
    // startxref, and the reader goes by the last one.
    EXPECT_TRUE(bytes.endsWith("%%EOF\r\n"));
    EXPECT_EQ(PdfPageCount(bytes), 2);
    EXPECT_EQ(LoadPage<TPdfGraphic>(bytes, 1)->ImageFormat(), ifGray256);
}

TEST(PdfWriter, AppendToFileLeavesADamagedFileAsItWas)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.pdf"), bad = dir.filePath("bad.pdf");
    auto a = SmoothPicture(20, 10, ifTrueColor, 72);
    WriteFile(good, SavedPdf(*a));
    // Puts a 9 in front of the table's offset, so that for example 1234 becomes 91234, far beyond
    // the end. The old document has to be parsed before anything is written, or the file could not
    // stay as it was.
    const QByteArray damaged = SavedPdf(*a).replace("startxref\r\n", "startxref\r\n9");
    WriteFile(bad, damaged);
    TPdfGraphic pdf;
    pdf.Assign(a.get());
    pdf.AppendToFile(good);
    EXPECT_EQ(PdfPageCount(ReadFile(good)), 2);
    EXPECT_THROW(pdf.AppendToFile(bad), EPdfError);
    EXPECT_EQ(ReadFile(bad), damaged);
    // An empty file gets a one-page document.
    WriteFile(dir.filePath("empty.pdf"), {});
    pdf.AppendToFile(dir.filePath("empty.pdf"));
    EXPECT_EQ(PdfPageCount(ReadFile(dir.filePath("empty.pdf"))), 1);
}

TEST(PdfWriter, RegisteredForItsExtension)
{
    EXPECT_EQ(FindDibGraphicClass("scan.PDF"), &TPdfGraphic::StaticClass());
    EXPECT_TRUE(TPicture::GraphicFilter().contains("PDF file (*.pdf)"));
}

// ---- Reading documents made by hand ---------------------------------------------------------------------

QByteArray Raw(int w, int h, int channels, int salt)
{
    // The bytes depend only on the index and the salt, so a picture is the same in each run, while
    // different salts give different pictures.
    QByteArray data;
    for (int i = 0; i < w * h * channels; ++i)
        data.append(char(Hash(i, salt) & 0xFF));
    return data;
}

TEST(PdfReader, CodingsOtherThanDctAreReadThroughTheTiffClass)
{
    // 4 x 3 gray and RGB samples, uncompressed, deflated and run-length coded.
    const QByteArray gray = Raw(4, 3, 1, 1), rgb = Raw(4, 3, 3, 2);
    // qCompress puts the uncompressed length in four bytes before the zlib stream. FlateDecode
    // data starts with the zlib stream itself, so they are cut off.
    const auto deflated = [](const QByteArray& d) { return qCompress(d).mid(4); };
    // Makes a single literal run: a length byte n from 0 to 127 means that n + 1 bytes follow, and
    // 128 ends the data. The 36 RGB bytes are led by 35. One run holds at most 128 bytes, so
    // longer samples would need several.
    const auto runLength = [](const QByteArray& d) { return char(d.size() - 1) + d + char(128); };
    // Two cases are about leniency: a color space name in lower case is accepted, and data under a
    // filter the reader does not know is taken as uncompressed samples, which is why
    // unknown_filter expects its input back.
    struct TCase {
        const char* Name;
        QByteArray Entries, Data, Expected;
        TImageFormat Format;
    } cases[] = {
        {"gray", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray, gray, ifGray256},
        {"rgb", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /devicergb", rgb, rgb, ifTrueColor},
        {"flate", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", deflated(rgb), rgb, ifTrueColor},
        {"flate_array", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [ /FlateDecode ]", deflated(gray), gray, ifGray256},
        {"runlength", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /RunLengthDecode", runLength(rgb), rgb, ifTrueColor},
        {"unknown_filter", "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /LZWDecode", gray, gray, ifGray256},
    };
    for (const TCase& c : cases) {
        auto g = LoadPage<TPdfGraphic>(OneImagePdf(c.Entries, c.Data));
        EXPECT_EQ(g->ImageFormat(), c.Format) << c.Name;
        QByteArray expected = c.Expected;
        // RgbBytes gives three bytes a pixel for gray images too, so each expected gray sample is
        // repeated three times.
        if (c.Format == ifGray256) {
            expected.clear();
            for (const char v : c.Expected)
                expected.append(v).append(v).append(v);
        }
        EXPECT_EQ(RgbBytes(*g), expected) << c.Name;
        EXPECT_EQ(g->XDotsPerInch(), 4) << c.Name;  // 4 pixels over a 72-point box
    }
}

TEST(PdfReader, OneBitSamplesReadBlackAsZero)
{
    // Rows 10000000 and 01111111 padded to bytes.
    auto g = LoadPage<TPdfGraphic>(OneImagePdf("/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray",
                                               QByteArray("\x80\x7f", 2)));
    EXPECT_EQ(g->ImageFormat(), ifBlackWhite);
    // In DeviceGray a 1 bit is white. The first byte, 0x80, therefore gives one white pixel
    // followed by black ones, and the second, 0x7f, the reverse, which catches both a swapped
    // polarity and a reversed bit order.
    EXPECT_EQ(g->GetRGB(0, 0), CWhiteRgb);
    EXPECT_EQ(g->GetRGB(1, 0), CBlackRgb);
    EXPECT_EQ(g->GetRGB(0, 1), CBlackRgb);
    EXPECT_EQ(g->GetRGB(1, 1), CWhiteRgb);
}

TEST(PdfReader, LengthAsAReferenceAndResourcesAsAnObject)
{
    THandPdf pdf;
    const QByteArray gray = Raw(4, 3, 1, 3);
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 36 36] /Resources 5 0 R >>");
    pdf.Object(4, "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                  "/Length 6 0 R >>\nstream\r\n" + gray + "\nendstream");
    pdf.Object(5, "<< /XObject << /Im1 4 0 R >> /ProcSet [/PDF /ImageB] >>");
    // The length, 4 * 3 = 12 bytes, stands in an object written after the stream that needs it, so
    // the reader has to find it through the table rather than by reading on.
    pdf.Object(6, "12");
    auto g = LoadPage<TPdfGraphic>(pdf.Finish(1));
    EXPECT_EQ(g->Width(), 4);
    // Compares the second sample. Counting part of the CRLF after the word stream as data would
    // shift the row and show here.
    EXPECT_EQ(g->GetRGB(1, 0).Red, uint8_t(gray[1]));
    EXPECT_EQ(g->XDotsPerInch(), 8);
}

TEST(PdfReader, PageTreesAndBoxes)
{
    const QByteArray gray = Raw(4, 3, 1, 3);
    // Two levels: the box of the node holding the pages counts, a page's own box wins.
    THandPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The pages come out in the order of the tree, not of their numbers: node 7 is first and gives
    // 5 and 6, then comes 3. Page 3 hangs directly under this node, which has no box, so its X2
    // stays 0.
    pdf.Object(2, "<< /Type /Pages /Kids [7 0 R 3 0 R] /Count 3 >>");
    pdf.Object(7, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 144 144] >>");
    pdf.Object(3, "<< /Type /Page /Resources << /XObject << /Im4 4 0 R >> >> >>");
    pdf.Object(5, "<< /Type /Page /Resources << /XObject << /Im4 4 0 R >> >> >>");
    pdf.Object(6, "<< /Type /Page /MediaBox [0 0 18.4 9] /Resources << /XObject << /Im4 4 0 R >> >> >>");
    pdf.Image(4, "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray);
    QByteArray bytes = pdf.Finish(1);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPDFParser parser(in);
    parser.ReadAll();
    ASSERT_EQ(parser.Pages().size(), 3u);
    EXPECT_EQ(parser.Pages()[0].Number, 5);
    EXPECT_EQ(parser.Pages()[0].X2, 144);
    EXPECT_EQ(parser.Pages()[1].Number, 6);
    // The box's 18.4 is read as 18 whole points. The resolutions below follow from it: 4 * 72 / 18
    // = 16 across and 3 * 72 / 9 = 24 down.
    EXPECT_EQ(parser.Pages()[1].X2, 18);
    EXPECT_EQ(parser.Pages()[1].Y2, 9);
    EXPECT_EQ(parser.Pages()[2].Number, 3);
    EXPECT_EQ(parser.Pages()[2].X2, 0);
    EXPECT_EQ(parser.Root(), 1);
    // The trailer names no information object, which the parser reports as -1.
    EXPECT_EQ(parser.Info(), -1);
    EXPECT_EQ(LoadPage<TPdfGraphic>(bytes, 2)->XDotsPerInch(), 16);
    EXPECT_EQ(LoadPage<TPdfGraphic>(bytes, 2)->YDotsPerInch(), 24);
}

TEST(PdfReader, APageWithoutABoxKeepsTheResolutionOfItsImage)
{
    // A box written without the blank before "[" is no box.
    auto picture = SmoothPicture(16, 8, ifTrueColor, 150);
    TJpegGraphic jpeg;
    jpeg.Assign(picture.get());
    const QByteArray entries = "/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode";
    auto g = LoadPage<TPdfGraphic>(OneImagePdf(entries, SaveToBytes(jpeg), "/MediaBox[0 0 72 72]"));
    EXPECT_EQ(g->XDotsPerInch(), 150);
    EXPECT_EQ(g->YDotsPerInch(), 150);
    // The same JPEG with a proper 72-point box: now the box decides, 16 * 72 / 72 = 16 dpi, and
    // the 150 dpi stored in the JPEG is ignored.
    EXPECT_EQ(LoadPage<TPdfGraphic>(OneImagePdf(entries, SaveToBytes(jpeg)))->XDotsPerInch(), 16);
}

TEST(PdfReader, AnIncrementalUpdateFindsTheNewestObject)
{
    THandPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /MediaBox [0 0 72 72] /Resources << /XObject << /Im4 4 0 R >> >> >>");
    pdf.Image(4, "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", QByteArray(1, '\x10'));
    pdf.Finish(1);
    // Written after the first Finish, so object 4 is now in the file twice and the second Finish
    // adds a newer table for it. The newer entry must win: an older section read later may not
    // overwrite it, or the width would be 1.
    pdf.Image(4, "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", QByteArray(2, '\x20'));
    const QByteArray bytes = pdf.Finish(1);
    auto g = LoadPage<TPdfGraphic>(bytes);
    EXPECT_EQ(g->Width(), 2);
    EXPECT_EQ(g->GetRGB(1, 0), MakeRgb(0x20, 0x20, 0x20));
}

// A document with one change that breaks it, and the message it gives.
struct TDamageCase {
    const char* Name;
    // Gets its own copy of the sound document and returns the damaged one, so the cases cannot
    // influence each other.
    std::function<QByteArray(QByteArray)> Damage;
    const char* Message;
};

// Where the last cross-reference table starts.
qsizetype TableOffset(const QByteArray& bytes) { return bytes.lastIndexOf("\nxref\n") + 1; }

QByteArray Replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    // Changes the first occurrence only, unlike QByteArray's replace by text, which changes them
    // all. The text has to occur in the document, since its position is used directly.
    return bytes.replace(bytes.indexOf(before), before.size(), after);
}

TEST(PdfReader, DamagedDocumentsRaiseClearErrorsAndLeaveTheImage)
{
    const QByteArray gray = Raw(4, 3, 1, 3);
    const QByteArray entries = "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    const QByteArray good = OneImagePdf(entries, gray);
    const qsizetype xref = TableOffset(good);
    // Most replacements are as long as the text they replace, for example "/Length 12 " by
    // "/Length 999", so the objects behind them stay where the table says and each case has a
    // single fault. Where the length does change, as with the startxref numbers, the text lies
    // behind the objects. The table has a section for each object, so "3 1" followed by digits is
    // the entry of object 3.
    const TDamageCase cases[] = {
        {"no header", [](QByteArray b) { return Replaced(b, "%PDF-", "%PDX-"); }, "Invalid PDF stream: header not found !"},
        {"header after a zero byte", [](QByteArray b) { return b.prepend(QByteArray("\0", 1)); }, "Invalid PDF stream: header not found !"},
        {"no %%EOF", [](QByteArray b) { return Replaced(b, "%%EOF", "%%EOX"); }, "Invalid PDF stream: EOF not found !"},
        {"offset 0", [&](QByteArray b) { return Replaced(b, "startxref\n" + QByteArray::number(xref), "startxref\n0"); },
         "Invalid PDF stream: XREF offset not found !"},
        {"offset to no xref", [&](QByteArray b) { return Replaced(b, "startxref\n" + QByteArray::number(xref), "startxref\n9"); },
         "Invalid PDF stream: \"xref\" not found !"},
        {"offset beyond the end", [&](QByteArray b) { return Replaced(b, "startxref\n" + QByteArray::number(xref), "startxref\n99999999"); },
         "Invalid PDF stream: \"xref\" not found !"},
        {"offset not a number", [&](QByteArray b) { return Replaced(b, "startxref\n" + QByteArray::number(xref), "startxref\n12a"); },
         "'12a' is not a valid integer value"},
        {"object beyond the end", [](QByteArray b) { return Replaced(b, "3 1\n00000", "3 1\n09999"); },
         "Invalid PDF stream: object offset 3 not valid !"},
        {"object at 0", [](QByteArray b) { return Replaced(b, "1 1\n00000000", "1 1\n00000000").replace("1 1\n0000000009", "1 1\n0000000000"); },
         "Invalid PDF stream: object offset 1 not valid !"},
        {"no trailer", [](QByteArray b) { return Replaced(b, "trailer", "trailex"); },
         "Invalid PDF stream: cross-reference section not valid !"},
        {"table cut short", [&](QByteArray b) { return b.left(xref + 30) + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n"; },
         "Invalid PDF stream: cross-reference section not valid !"},
        {"huge entry count", [](QByteArray b) { return Replaced(b, "0 1\n", "0 99999999\n"); },
         "Invalid PDF stream: cross-reference section not valid !"},
        {"no root", [](QByteArray b) { return Replaced(b, "/Root 1 0 R", "/Rooo 1 0 R"); }, "Parameter not found !"},
        {"inherited resources", [&](QByteArray) { return OneImagePdf(entries, gray, "/MediaBox [0 0 72 72]", "", "/Resources << /XObject << /Im4 4 0 R >> >> "); },
         "Parameter not found !"},
        {"resources not a dictionary", [](QByteArray b) { return Replaced(b, "/XObject << /Im4", "/XObject [  /Im4"); }, "Parameter is not a dictionary !"},
        {"no width", [](QByteArray b) { return Replaced(b, "/Width", "/Wodth"); }, "Parameter not found !"},
        {"no stream", [](QByteArray b) { return b.replace("stream", "strean"); }, "Stream not found !"},
        {"length beyond the end", [](QByteArray b) { return Replaced(b, "/Length 12 ", "/Length 999"); },
         "Invalid PDF stream: length of object 4 not valid !"},
    };
    for (const TDamageCase& c : cases) {
        const QByteArray bad = c.Damage(good);
        // Makes sure that the damage took effect. Otherwise a pattern that no longer matches the
        // document would look like a reader that overlooks the fault.
        ASSERT_NE(bad, good) << c.Name;
        TPdfGraphic g;
        // Size, resolution and one marked pixel are set to values the document does not have, so
        // that a load which changes the image before it fails is noticed.
        g.NewImage(7, 5, ifTrueColor, nullptr, 150, 150);
        g.SetRGB(3, 2, MakeRgb(1, 2, 3));
        try {
            LoadFromBytes(g, bad);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EImageFormatError& e) {
            // The message alone is not enough: the number that does not parse must also arrive as
            // EImageFormatError, since other exceptions end in the handler below and fail the
            // case.
            EXPECT_EQ(e.Message().toStdString(), c.Message) << c.Name;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(g.Width(), 7) << c.Name;
        EXPECT_EQ(g.XDotsPerInch(), 150) << c.Name;
        EXPECT_EQ(g.GetRGB(3, 2), MakeRgb(1, 2, 3)) << c.Name;
    }
}

TEST(PdfReader, AJpegPageCutShortIsADamagedPage)
{
    auto image = SmoothPicture(256, 192, ifTrueColor, 72);
    TJpegGraphic jpeg;
    jpeg.Assign(image.get());
    const QByteArray whole = SaveToBytes(jpeg);
    const QByteArray entries = "/Width 256 /Height 192 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode";

    TPdfGraphic complete;
    // The complete picture is loaded first, to show that the dictionary entries fit it and that
    // the later error comes from the cut alone.
    LoadFromBytes(complete, OneImagePdf(entries, whole));
    EXPECT_EQ(complete.Width(), 256);

    TPdfGraphic g;
    g.NewImage(7, 5, ifTrueColor, nullptr, 150, 150);
    g.SetRGB(3, 2, MakeRgb(1, 2, 3));
    try {
        // Only the JPEG data is cut, to three quarters, while the document around it is built
        // afresh and stays well formed. The fault thus appears only when the page is decoded, and
        // a partly decoded picture must not reach the image.
        LoadFromBytes(g, OneImagePdf(entries, whole.left(whole.size() * 3 / 4)));
        ADD_FAILURE() << "no error";
    } catch (const EImageFormatError& e) {
        EXPECT_EQ(e.Message().toStdString(), "Invalid PDF stream: image data of page 1 is incomplete !");
    }
    EXPECT_EQ(g.Width(), 7);
    EXPECT_EQ(g.GetRGB(3, 2), MakeRgb(1, 2, 3));
}

TEST(PdfReader, CyclesAndDeepTreesAreRefused)
{
    const QByteArray gray = Raw(4, 3, 1, 3);
    // /Prev pointing at itself, and two sections pointing at each other.
    const QByteArray one = OneImagePdf("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray);
    const QByteArray xref = QByteArray::number(TableOffset(one));
    // The insertion goes into the trailer, behind the table, so the table's offset stays right and
    // /Prev leads back to the section being read.
    const QByteArray selfPrev = Replaced(one, "/Root 1 0 R", "/Root 1 0 R /Prev " + xref);
    THandPdf two;
    two.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    two.Object(2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
    QByteArray kidsCycle = two.Finish(1);
    THandPdf deep;
    deep.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // A chain of 98 nodes, 2 to 99, each with one child. Node 99 points to an object 100 that is
    // not there, so the depth limit has to stop the walk before its end is reached; no node
    // repeats, so the cycle check alone would not.
    for (int n = 2; n < 100; ++n)
        deep.Object(n, "<< /Type /Pages /Kids [" + QByteArray::number(n + 1) + " 0 R] /Count 1 >>");
    const QByteArray deepTree = deep.Finish(1);
    THandPdf updated;
    updated.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const QByteArray first = updated.Finish(1);
    const qsizetype firstTable = TableOffset(first);
    updated.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    QByteArray prevCycle = updated.Finish(1);
    // The first section's trailer now points to the second.
    prevCycle = Replaced(prevCycle, " >>\nstartxref\n" + QByteArray::number(firstTable),
                         " /Prev " + QByteArray::number(TableOffset(prevCycle)) + " >>\nstartxref\n" +
                             QByteArray::number(firstTable));
    // The newest table moved by the inserted text; point startxref at it again.
    const qsizetype newest = TableOffset(prevCycle);
    prevCycle = prevCycle.left(prevCycle.lastIndexOf("startxref\n")) + "startxref\n" + QByteArray::number(newest) + "\n%%EOF\n";

    const std::pair<const char*, QByteArray> cases[] = {
        {"self /Prev", selfPrev}, {"/Kids cycle", kidsCycle}, {"deep tree", deepTree}};
    for (const auto& [name, bytes] : cases) {
        bool formatError = false;
        try {
            // Counting the pages is enough, as it already needs the table sections and the page
            // tree. Without the checks these documents would be followed round and round, or ever
            // deeper.
            PdfPageCount(bytes);
        } catch (const EPdfError&) {
            formatError = true;
        }
        EXPECT_TRUE(formatError) << name;
    }
    EXPECT_EQ(Message([&] { PdfPageCount(selfPrev); }), "Invalid PDF stream: the cross-reference sections form a cycle !");
    EXPECT_EQ(Message([&] { PdfPageCount(kidsCycle); }), "Invalid PDF stream: the page tree forms a cycle !");
    EXPECT_EQ(Message([&] { PdfPageCount(deepTree); }), "Invalid PDF stream: the page tree is too deep !");
    EXPECT_TRUE(Message([&] { PdfPageCount(prevCycle); }).startsWith("Invalid PDF stream:"));
}

TEST(PdfReader, EveryCutOfAWrittenDocumentFailsCleanly)
{
    auto image = MakeNoise(24, 9, ifBlackWhite, 6);
    const QByteArray saved = SavedPdf(*image);
    // Starts with an empty document and goes up in steps of 7 bytes. EImageFormatError is the one
    // exception let through, and a cut document that loaded after all would show as a width of 24
    // instead of 3.
    for (qsizetype cut = 0; cut < saved.size(); cut += 7) {
        TPdfGraphic g;
        g.NewImage(3, 3, ifGray256, nullptr, 72, 72);
        try {
            LoadFromBytes(g, saved.left(cut));
        } catch (const EImageFormatError&) {
        }
        EXPECT_EQ(g.Width(), 3) << cut;
    }
}

TEST(PdfReader, ShortFilesAndSeveralEndsOfFile)
{
    // The whole of a short file is searched; of two "%%EOF" the last "startxref" and the one after it count.
    const QByteArray gray = Raw(2, 2, 1, 4);
    const QByteArray one = OneImagePdf("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray);
    ASSERT_LT(one.size(), 1024);
    EXPECT_EQ(PdfPageCount(one), 1);
    // Appended behind the sound document are a startxref of 0, which alone would be an error, some
    // garbage and then the true ending again. As nothing is inserted before the objects, the
    // offsets in the table still hold.
    EXPECT_EQ(PdfPageCount(one + "startxref\n0\n%%EOF garbage " + one.mid(one.lastIndexOf("startxref"))), 1);
}

// ---- TIFF wrapping and TIFF directories ---------------------------------------------------------------------

TEST(PdfTiff, TheEncoderWritesTheOneStripFileByHand)
{
    // An eight byte header giving the directory's offset 12, the three data bytes at 8 and a zero
    // that brings the directory to an even offset. The literal is split before "abc" because those
    // letters are hex digits and would join the escape, and the length is given because the text
    // contains zeros.
    QByteArray expected("II\x2a\x00\x0c\x00\x00\x00" "abc" "\x00", 12);
    // One 12-byte directory entry, little-endian: tag, type, a count of 1 and the value. Type 3 is
    // a 16-bit and type 4 a 32-bit number.
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        const char e[12] = {char(tag), char(tag >> 8), char(type), 0, 1, 0, 0, 0,
                            char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
        expected.append(e, 12);
    };
    // Eleven entries in ascending order of tags, as TIFF asks for. The 24 bits per pixel are split
    // into 8 bits (258) and 3 samples (277), the strip starts right behind the header at 8 (273),
    // and its 3 bytes are the length of the data (279).
    expected.append("\x0b\x00", 2);
    entry(256, 4, 1);
    entry(257, 4, 1);
    entry(258, 3, 8);
    entry(259, 3, 32946);
    entry(262, 3, 2);
    entry(266, 3, 1);
    entry(273, 4, 8);
    entry(277, 3, 3);
    entry(278, 4, 1);
    entry(279, 4, 3);
    entry(292, 3, 0);
    EXPECT_EQ((TTiffEncoder{1, 1, 24, 32946}.Encode("abc")), expected);
    // Bits per pixel the table does not know leave out the sample layout.
    EXPECT_EQ((TTiffEncoder{1, 1, 16, 1}.Encode("ab")).mid(10, 2), QByteArray("\x08\x00", 2));
}

QByteArray TiffFile(bool bigEndian, const std::vector<std::vector<std::array<uint32_t, 3>>>& directories, bool loop = false)
{
    QByteArray f = bigEndian ? QByteArray("MM\x00\x2a", 4) : QByteArray("II\x2a\x00", 4);
    const auto put = [&](uint32_t v, int bytes) {
        // Writes the lowest bytes of v in the file's byte order: put(8, 4) gives 00 00 00 08 for
        // big-endian and 08 00 00 00 for little-endian.
        for (int i = 0; i < bytes; ++i)
            f.append(char(bigEndian ? v >> (8 * (bytes - 1 - i)) : v >> (8 * i)));
    };
    put(8, 4);
    for (size_t d = 0; d < directories.size(); ++d) {
        put(uint32_t(directories[d].size()), 2);
        for (const auto& [tag, type, value] : directories[d]) {
            put(tag, 2);
            put(type, 2);
            put(1, 4);
            // A 16-bit value fills the first two bytes of the four-byte field in both byte orders,
            // followed by zeros. Written as four bytes in a big-endian file it would end up in the
            // last two, where a reader of type 3 does not look.
            if (type == 3) {
                put(value, 2);
                put(0, 2);
            } else {
                put(value, 4);
            }
        }
        const bool last = d + 1 == directories.size();
        // The next directory starts right after this four-byte field, hence the size so far plus
        // 4. The last one holds 0, or with loop the offset 8 of the first directory, so that the
        // chain never ends.
        put(last ? (loop ? 8 : 0) : uint32_t(f.size() + 4), 4);
    }
    return f;
}

TEST(PdfTiff, TheDecoderWalksDirectoriesInBothByteOrders)
{
    for (const bool big : {false, true}) {
        // The values show wrong widths and byte orders: 70000 does not fit into 16 bits, and 513
        // is 0x0201, which would read as 258 with its bytes swapped.
        QByteArray file = TiffFile(big, {{{256, 4, 7}}, {{273, 4, 70000}, {279, 3, 513}}});
        QBuffer in(&file);
        in.open(QIODevice::ReadOnly);
        TTiffDecoder decoder(in);
        decoder.ReadDirectory(1);
        EXPECT_EQ(decoder.TagValue(273), 70000u) << big;
        EXPECT_EQ(decoder.TagValue(279), 513u) << big;
        // Tag 256 exists only in the first directory, so reading another one has to replace the
        // tags rather than add to them. Going back to directory 0 next shows that each call starts
        // from the header again.
        EXPECT_EQ(Message([&] { decoder.TagValue(256); }), "TIFF Tag Not Found: 256") << big;
        decoder.ReadDirectory(0);
        EXPECT_EQ(decoder.TagValue(256), 7u) << big;
        EXPECT_EQ(Message([&] { decoder.ReadDirectory(2); }), "Invalid TIFF Page Number") << big;
    }
    QByteArray loop = TiffFile(false, {{{256, 4, 7}}}, true);
    QBuffer in(&loop);
    in.open(QIODevice::ReadOnly);
    TTiffDecoder decoder(in);
    // The single directory names itself as the next one. Without a check the decoder would take it
    // for directory 1 and return its tags.
    EXPECT_THROW(decoder.ReadDirectory(1), EPdfError);
}

}  // namespace
}  // namespace brs
