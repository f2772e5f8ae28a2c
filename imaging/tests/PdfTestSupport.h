// Helpers of the PDF tests: documents assembled by hand (objects, a classic cross-reference table and
// incremental updates), smooth pictures for the lossy pages, and documents saved and loaded in memory.
#pragma once

#include "imaging/formats/pdf/EnPdfGr.h"
#include "FormatTestSupport.h"

#include <map>

namespace brs::testing {

// A PDF assembled object by object; Finish adds the cross-reference table, the trailer and "%%EOF".
// Update starts an incremental update: later objects go into a section of their own whose trailer points
// back to the previous one with /Prev.
class THandPdf {
public:
    explicit THandPdf(QByteArray Header = "%PDF-1.4\n") : Bytes(std::move(Header)) {}

    void Object(int Number, const QByteArray& Body)
    {
        FSection[Number] = Bytes.size();
        Bytes += QByteArray::number(Number) + " 0 obj\n" + Body + "\nendobj\n";
    }
    // An image XObject with its dictionary entries and data.
    void Image(int Number, const QByteArray& Entries, const QByteArray& Data)
    {
        Object(Number, "<< /Type /XObject /Subtype /Image " + Entries + " /Length " +
                           QByteArray::number(Data.size()) + " >>\nstream\n" + Data + "\nendstream");
    }
    // The table of this section's objects and its trailer; returns the document so far.
    QByteArray Finish(int Root, const QByteArray& TrailerExtra = {})
    {
        const qsizetype table = Bytes.size();
        Bytes += "xref\n";
        if (FPrevious < 0) {
            Bytes += "0 1\n0000000000 65535 f \n";
        }
        for (const auto& [number, offset] : FSection)
            Bytes += QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
                     " 00000 n \n";
        FMaxNumber = std::max(FMaxNumber, FSection.empty() ? 0 : FSection.rbegin()->first);
        Bytes += "trailer\n<< /Size " + QByteArray::number(FMaxNumber + 1) + " /Root " + QByteArray::number(Root) +
                 " 0 R" + (FPrevious >= 0 ? " /Prev " + QByteArray::number(FPrevious) : QByteArray()) + TrailerExtra +
                 " >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        FPrevious = table;
        FSection.clear();
        return Bytes;
    }

    QByteArray Bytes;

private:
    std::map<int, qsizetype> FSection;
    qsizetype FPrevious = -1;
    int FMaxNumber = 0;
};

// A one-page document: catalog 1, page tree 2, page 3 (with Page's extra entries), image 4 with Entries and
// Data; the page's resources are given inline unless Resources says otherwise.
inline QByteArray OneImagePdf(const QByteArray& Entries, const QByteArray& Data,
                              const QByteArray& Page = "/MediaBox [0 0 72 72]",
                              const QByteArray& Resources = "/Resources << /XObject << /Im4 4 0 R >> >>",
                              const QByteArray& Tree = "")
{
    THandPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + Tree + ">>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R " + Page + " " + Resources + " >>");
    pdf.Image(4, Entries, Data);
    return pdf.Finish(1);
}

// A smooth true-colour or gray picture (JPEG keeps it close).
inline std::unique_ptr<TDibGraphic> SmoothPicture(int w, int h, TImageFormat format, uint16_t dpi)
{
    TPixels p = MakePicture(w, h, 3);
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, format, nullptr, dpi, dpi);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = p.Row(y) + 3 * x;
            g->SetRGB(x, y, format == ifGray256 ? MakeRgb(px[0], px[0], px[0]) : MakeRgb(px[2], px[1], px[0]));
        }
    return g;
}

// The document TPdfGraphic writes for one image, with a fixed creation date.
inline QByteArray SavedPdf(const TDibGraphic& image, TDateTime created = 0)
{
    TPdfGraphic pdf;
    pdf.Assign(const_cast<TDibGraphic*>(&image));
    pdf.Clock = [created] { return created; };
    return SaveToBytes(pdf);
}

// A document of several images written by SaveImagesToStream.
inline QByteArray SavedPdf(const std::vector<const TDibGraphic*>& images)
{
    TPdfGraphic pdf;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    pdf.SaveImagesToStream(out, int(images.size()),
                           TGetGraphicMethod::FromFunction(
                               [&](int n, bool& freeGraphic) {
                                   freeGraphic = false;
                                   return const_cast<TDibGraphic*>(images.at(size_t(n - 1)));
                               },
                               nullptr));
    return bytes;
}

inline int PdfPageCount(QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return TPdfGraphic().GetImageCount(in);
}

}  // namespace brs::testing
