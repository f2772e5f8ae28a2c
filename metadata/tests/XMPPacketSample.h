// The sample packet of the XMP tests: a design over the built-in schema with every form the writer knows
// (language alternative, bag, sequence, a structure in parseType "Resource" form and in nested-description
// form, a sequence of structures, a qualified element, a float, a date, a text with markup characters), and
// its XML as assembled from the document rules by hand.
#pragma once

#include "metadata/uXMP.h"

namespace brs::test {

inline const QString DcURI = QStringLiteral("http://purl.org/dc/elements/1.1/");
inline const QString PhotoshopURI = QStringLiteral("http://ns.adobe.com/photoshop/1.0/");
inline const QString XapURI = QStringLiteral("http://ns.adobe.com/xap/1.0/");
inline const QString XapMMURI = QStringLiteral("http://ns.adobe.com/xap/1.0/mm/");
inline const QString ExifURI = QStringLiteral("http://ns.adobe.com/exif/1.0/");
inline const QString PagedTextURI = QStringLiteral("http://ns.adobe.com/xap/1.0/t/pg/");

inline const QString SampleHeadline = QStringLiteral("a<b & 100% \u00e9");

// Fills X (with the model) with the sample design; the history event takes the schema clock's time.
void FillSampleDesign(TXMP& X);
// The text BuildDocument must give for the sample design, put together by hand.
QString SampleDocumentText();

}  // namespace brs::test

namespace brs::sample {

// The body of brs_fuzz_xmp: Input loaded as a side file's bytes with and without the model, each built, the
// build read back and built again; the second build must parse and repeat the first (aborts otherwise).
// Starts the XMP unit over a scratch folder on first use.
void ExerciseXMPInput(QByteArrayView Input);
// The body of brs_fuzz_xmp_image: Input (its first byte picks JPEG, TIFF or Photoshop) read as an image in
// memory, its packet loaded with IPTC, every part imported, the tree written back into the document and the
// document rewritten into memory.
void ExerciseXMPImageInput(QByteArrayView Input);

}  // namespace brs::sample
