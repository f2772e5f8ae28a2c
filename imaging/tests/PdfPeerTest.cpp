// The PDF files we write as the tools people use see them: qpdf checks their structure, poppler's pdfinfo,
// pdfimages and pdftoppm read their pages, images, encodings and resolutions; and documents rewritten by
// qpdf read back page for page.
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "PdfTestSupport.h"

#include <QRegularExpression>

namespace brs {
namespace {

using namespace brs::testing;

// Runs poppler's and qpdf's tools; the test fails when one is not installed (scripts/packages.txt lists
// poppler-utils and qpdf).
class PdfPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm"})
            ASSERT_FALSE(Tool(tool).isEmpty()) << tool << " is not installed";
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        WriteFile(Path(name), bytes);
        return Path(name);
    }
    // The tool's standard output; fails the test when it does not exit with 0.
    QByteArray Run(const char* tool, const QStringList& args)
    {
        const TToolResult r = RunTool(Tool(tool), args);
        EXPECT_EQ(r.ExitCode, 0) << tool << " " << args.join(' ').toStdString() << ": " << r.Err.toStdString()
                                 << r.Out.toStdString();
        return r.Out;
    }
    // The rows of "pdfimages -list": page, type, width, height, colour, bits, encoding, x-ppi, y-ppi.
    std::vector<QStringList> ImageList(const QString& file)
    {
        std::vector<QStringList> rows;
        const QList<QByteArray> lines = Run("pdfimages", {"-list", file}).split('\n');
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList f = QString::fromLatin1(lines[i]).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            if (f.size() >= 14)
                rows.push_back({f[0], f[2], f[3], f[4], f[5], f[7], f[8], f[12], f[13]});
        }
        return rows;
    }
    QTemporaryDir Dir;
};

// Pages of each kind the writer makes, at 300 dots per inch.
struct TPeerPages {
    std::unique_ptr<TDibGraphic> Color = SmoothPicture(600, 300, ifTrueColor, 300);
    std::unique_ptr<TDibGraphic> Gray = SmoothPicture(300, 150, ifGray256, 300);
    std::unique_ptr<TDibGraphic> Bilevel = MakeNoise(300, 150, ifBlackWhite, 9);
    std::unique_ptr<TDibGraphic> Palette = MakeNoise(60, 30, ifColor16, 3);
    TPeerPages()
    {
        for (TDibGraphic* g : {Bilevel.get(), Palette.get()}) {
            g->SetXDotsPerInch(300);
            g->SetYDotsPerInch(300);
        }
    }
    std::vector<const TDibGraphic*> All() const { return {Color.get(), Gray.get(), Bilevel.get(), Palette.get()}; }
};

// Our own reading of every page.
std::vector<std::unique_ptr<TPdfGraphic>> OurPages(const QByteArray& bytes)
{
    std::vector<std::unique_ptr<TPdfGraphic>> pages;
    for (int n = 1; n <= PdfPageCount(bytes); ++n)
        pages.push_back(LoadPage<TPdfGraphic>(bytes, n));
    return pages;
}

TEST_F(PdfPeers, QpdfFindsNoErrorInAnyDocumentWeWrite)
{
    const TPeerPages pages;
    std::vector<std::pair<QString, QByteArray>> documents;
    for (const TDibGraphic* g : pages.All())
        documents.emplace_back(ImageFormatStr(g->ImageFormat()), SavedPdf(*g));
    documents.emplace_back("four pages", SavedPdf(pages.All()));
    {
        QByteArray bytes = SavedPdf(*pages.Gray);
        QBuffer io(&bytes);
        io.open(QIODevice::ReadWrite);
        TPdfGraphic pdf;
        pdf.Assign(pages.Bilevel.get());
        pdf.AppendToStream(io);
        io.close();
        documents.emplace_back("appended", bytes);
    }
    for (const auto& [name, bytes] : documents) {
        const QByteArray out = Run("qpdf", {"--check", Write("check.pdf", bytes)});
        EXPECT_TRUE(out.contains("No syntax or stream encoding errors found")) << name.toStdString() << ": "
                                                                                << out.toStdString();
    }
}

TEST_F(PdfPeers, PopplerSeesThePagesTheirSizesEncodingsAndResolutions)
{
    const TPeerPages pages;
    const QString file = Write("pages.pdf", SavedPdf(pages.All()));
    const QByteArray info = Run("pdfinfo", {"-f", "1", "-l", "4", file});
    EXPECT_TRUE(QString::fromLatin1(info).contains(QRegularExpression("Pages:\\s+4\\n"))) << info.toStdString();
    const char* sizes[] = {"144 x 72 pts", "72 x 36 pts", "72 x 36 pts", "14 x 7 pts"};
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(QString::fromLatin1(info).contains(
            QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+%2").arg(n + 1).arg(sizes[n]))))
            << sizes[n] << "\n" << info.toStdString();

    const std::vector<QStringList> rows = ImageList(file);
    // page, type, width, height, colour, bits, encoding, x-ppi, y-ppi
    const std::vector<QStringList> expected = {
        {"1", "image", "600", "300", "rgb", "8", "jpeg", "300", "300"},
        {"2", "image", "300", "150", "gray", "8", "jpeg", "300", "300"},
        {"3", "image", "300", "150", "gray", "1", "ccitt", "300", "300"},
        {"4", "image", "60", "30", "rgb", "8", "jpeg", "309", "309"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(PdfPeers, PopplerDecodesTheImagesAsWeDo)
{
    const TPeerPages pages;
    const QByteArray bytes = SavedPdf(pages.All());
    const QString file = Write("pages.pdf", bytes);
    Run("pdfimages", {"-png", file, Path("img")});
    const auto ours = OurPages(bytes);
    for (int n = 0; n < 4; ++n) {
        TPngGraphic png;
        QFile in(Path(QStringLiteral("img-%1.png").arg(n, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << n;
        png.SingleLoadFromStream(in, 1);
        EXPECT_LE(MaxChannelDifference(*ours[size_t(n)], RgbBytes(png)), n == 2 ? 0 : 2) << n;
    }
    // The black-and-white page is exactly the image we saved.
    EXPECT_TRUE(GraphicsIdentical(*ours[2], *pages.Bilevel));
}

TEST_F(PdfPeers, PopplerRendersAPageAtItsImagesSize)
{
    const TPeerPages pages;
    const QString file = Write("page.pdf", SavedPdf(*pages.Color));
    Run("pdftoppm", {"-r", "300", "-png", "-singlefile", file, Path("page")});
    TPngGraphic png;
    QFile in(Path("page.png"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    png.SingleLoadFromStream(in, 1);
    ASSERT_EQ(png.Width(), 600);
    ASSERT_EQ(png.Height(), 300);
    // The rendered colours follow the picture (JPEG and rendering keep them close).
    const QByteArray rendered = RgbBytes(png), source = RgbBytes(*pages.Color);
    double sum = 0;
    for (qsizetype i = 0; i < source.size(); ++i)
        sum += std::abs(int(uint8_t(rendered[i])) - int(uint8_t(source[i])));
    EXPECT_LT(sum / double(source.size()), 4.0);
}

TEST_F(PdfPeers, ADocumentRewrittenByQpdfReadsPageForPage)
{
    const TPeerPages pages;
    const QByteArray bytes = SavedPdf(pages.All());
    const QString file = Write("pages.pdf", bytes);
    Run("qpdf", {"--object-streams=disable", file, Path("plain.pdf")});
    const QByteArray rewritten = ReadFile(Path("plain.pdf"));
    ASSERT_NE(rewritten, bytes);
    const auto ours = OurPages(bytes), theirs = OurPages(rewritten);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t n = 0; n < ours.size(); ++n) {
        EXPECT_TRUE(GraphicsIdentical(*theirs[n], *ours[n])) << n;
        EXPECT_EQ(theirs[n]->XDotsPerInch(), ours[n]->XDotsPerInch()) << n;
    }

    // A cross-reference stream is not read.
    Run("qpdf", {"--object-streams=generate", file, Path("streams.pdf")});
    EXPECT_EQ(brs::test::Message([&] { PdfPageCount(ReadFile(Path("streams.pdf"))); }),
              "Invalid PDF stream: \"xref\" not found !");
}

}  // namespace
}  // namespace brs
