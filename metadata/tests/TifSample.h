// A filled sample document for the tests, and the bodies of the metadata fuzz targets, which the
// mutation tests run as well.
#pragma once

#include "metadata/uMacroParser.h"
#include "metadata/ukvTif.h"

#include <QByteArrayView>

namespace brs::sample {

// A document as a Canon JPEG reader would leave it: IFD 0 with make, model, orientation and the EXIF
// pointer, IFD 1 with a thumbnail, EXIF, interoperability, Canon maker notes, IPTC, a resource and XMP.
void FillCanon(TTif& Tif);

// One tag made of the input (format, number, count and bytes), read as Variant and texts, formatted with
// every table row, stored back, and converted to Motorola order and back (which must restore it).
void ExerciseTagInput(QByteArrayView Data);

// One input read as a plain and as a compressed TTifModel: a failure must leave the model as it was;
// anything read must write and read back unchanged, and its documents answer their lookups.
void ExerciseTifModelInput(QByteArrayView Data);
// The same for a macro parameter model (every param read answers its texts and searches, and the model
// sorts), a detail profile and a field-mapping model.
void ExerciseMacroModelInput(QByteArrayView Data);
// A macro parameter model with a group, a condition, a structure, an array with a qualifier and an element,
// and a post function (the seed of the macro model inputs).
void FillMacroModel(macros::TMacroParamModel& Model);

// One input read as an image file in memory (the first byte picks the extension: JPG, TIF, MRW, RAF, PSD,
// NEF, CRW, X3F), strictly, quickly and silently: only the readers' two messages may come out, and the
// input is never changed.
void ExerciseLoadInput(QByteArrayView Data);
// One input read as an image file in memory as for ExerciseLoadInput, rewritten into memory, read and
// rewritten again: a JPEG or Photoshop rewrite of a rewrite gives the same bytes.
void ExerciseRewriteInput(QByteArrayView Data);
// One input as JPEG segments after the start-of-image bytes: every segment lies inside the input.
void ExerciseJpegMarkersInput(QByteArrayView Data);
// One input as Photoshop resource blocks (the first byte picks the byte order), each parsed as IIM
// datasets, and the whole input as bare IIM data.
void ExerciseIptcInput(QByteArrayView Data);

}  // namespace brs::sample
