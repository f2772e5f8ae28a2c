// The PDF format class: a PDF file as a multi-page image file whose page n is the first image of the n-th
// page. Reads the files it writes and simple image-only PDFs of the same layout (classic cross-reference
// tables, uncompressed object syntax, one image per page) with a small text-search parser; writes PDF 1.3
// files with one DCT- or CCITT Group 4-coded image per page, each page the size of its image.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QByteArray>
#include <functional>
#include <unordered_map>
#include <vector>

namespace brs {

// Whatever is wrong with a PDF file's structure (and with the small TIFF files the writer cuts apart).
class EPdfError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

// One cross-reference entry: where object Number of generation Generation starts, counted from the
// document's first byte.
struct TPDFObject {
    int64_t Offset = 0;
    int Number = 0;
    int Generation = 0;
};

// One page: its object number and the corners of its media box (all 0 when no box is known).
struct TPDFPage {
    int Number = 0;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The coding of a page's image and its samples as the file stores them.
struct TPDFImage {
    int Width = 0;
    int Height = 0;
    int BitsPerComponent = 0;
    int BitsPerPixel = 0;
    bool Dct = false;          // DCT-coded: Data is a JPEG file
    uint16_t Compression = 1;  // otherwise the TIFF compression of Data
    QByteArray Data;
};

// Finds the cross-reference sections, the page tree and a page's image stream of the PDF that starts at
// the stream's position when the parser is made. Every offset and length from the file is checked against
// the stream before it is used; chains of sections and the page tree are walked with visited sets. The
// stream's position is put back when the parser goes.
class TPDFParser {
public:
    static constexpr int CMaxPageTreeDepth = 64;

    explicit TPDFParser(QIODevice& Stream);
    TPDFParser(const TPDFParser&) = delete;
    TPDFParser& operator=(const TPDFParser&) = delete;
    ~TPDFParser();

    // The header, then the cross-reference data, then the page tree.
    void ReadHeader();
    void ReadCrossReference();
    void ReadPageTree();
    // Header, cross-reference data and page tree in turn.
    void ReadAll();

    double Version() const { return FVersion; }
    int64_t CrossReferenceOffset() const { return FCrossReferenceOffset; }
    const std::vector<TPDFObject>& Objects() const { return FObjects; }
    const std::vector<TPDFPage>& Pages() const { return FPages; }
    int Root() const { return FRoot; }
    int Info() const { return FInfo; }

    // The text of an object from its offset up to and including the first "endobj" (to the end of the
    // data when there is none); empty when the object has no entry.
    QByteArray ObjectText(int Number);
    // The first image of page PageNo (1-based).
    TPDFImage ReadPageImage(int PageNo);

private:
    QByteArray ReadAt(int64_t Offset, int64_t Length);
    int64_t LocateCrossReference();
    void ReadSection(int64_t Offset, std::vector<TPDFObject>& Entries, QByteArray& Trailer);
    void WalkNode(int Number, int Depth, std::vector<int>& Visited);
    QByteArray PageResources(const QByteArray& PageText);

    QIODevice& FStream;
    int64_t FStart;
    int64_t FEnd;
    double FVersion = 0;
    int64_t FCrossReferenceOffset = 0;
    std::vector<TPDFObject> FObjects;
    std::unordered_map<int, size_t> FFirstEntry;  // object number -> its first entry in FObjects
    std::vector<TPDFPage> FPages;
    int FRoot = -1;
    int FInfo = -1;
};

// Wraps the samples of a PDF image into a one-strip little-endian TIFF file in memory, for TTiffGraphic.
class TTiffEncoder {
public:
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    uint16_t Compression = 1;  // TIFF compression tag value
    QByteArray Encode(const QByteArray& Data) const;
};

// Reads the directories of a TIFF file in a stream, enough to find a page's single strip.
class TTiffDecoder {
public:
    // Remembers the position and reads the 8-byte header there.
    explicit TTiffDecoder(QIODevice& Stream);
    // Reads the entries of the 0-based directory Index of the chain. EPdfError "Invalid TIFF Page Number"
    // when there is none.
    void ReadDirectory(int Index);
    // The value of the entry with that tag in the directory read. EPdfError "TIFF Tag Not Found: %d".
    uint32_t TagValue(uint16_t Tag) const;
    // The count of the entry with that tag (EPdfError as TagValue).
    uint32_t TagCount(uint16_t Tag) const;

private:
    struct TEntry {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    const TEntry& Entry(uint16_t Tag) const;
    QByteArray ReadAt(int64_t Offset, int64_t Length) const;
    uint16_t Word(const char* p) const;
    uint32_t Long(const char* p) const;

    QIODevice& FStream;
    int64_t FStart;
    bool FBigEndian = false;
    uint32_t FFirstDirectory = 0;
    std::vector<TEntry> FEntries;
};

// The local date and time a new document is stamped with.
using TPdfClock = std::function<TDateTime()>;

class TPdfGraphic : public TDibGraphic {
    BRS_CLASS(TPdfGraphic, TDibGraphic)
public:
    TPdfGraphic() = default;

    // The pages of the PDF at the stream's position.
    int GetImageCount(QIODevice& Stream) override;
    // Reads the image of page ImageToLoad (1-based). EPdfError "Page %d does not exist" beyond the last
    // page; on any failure the image stays as it was.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Writes a one-page document with this image at the stream's position.
    void SaveToStream(QIODevice& Stream) override;
    // Rewrites the document the stream holds from position 0 with every page re-encoded and this image
    // as a further page (a one-page document when the stream is empty). The new document is built in
    // memory first, so a failure leaves the stream as it was.
    void AppendToStream(QIODevice& Stream) override;
    // Writes a document of Count pages supplied by GetGraphic at the stream's position.
    void SaveImagesToStream(QIODevice& Stream, int Count, const TGetGraphicMethod& GetGraphic) override;

    // The creation date of documents written from now on; empty: the local date and time.
    TPdfClock Clock;
};

}  // namespace brs
