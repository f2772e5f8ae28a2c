// The data model's side of the macro engine: the image record and its file as the engine reads them (one
// metadata document per expansion, XMP read only when asked for), the personal data of the options, and
// the installation of the options' expander and of the file readers the engine's passes use.
//
// The record's macro values: TImageItem.ParseMask (the running number, the engine's passes in their order, the
// record as "ImageItem" for code blocks, file-name safe values on request), the record and its file as the macro
// engine reads them (one document per expansion, quick first; the packet only for "%xmp:"), the options' expander
// and the engine's file readers, installed by the data model's start.
#pragma once

#include "uWallSched_ImageItem.h"

#include "metadata/uMacroParser_expand.h"

namespace brs {

// The personal data of the options; the defaults without options.
macros::TMacroPersonalData MacroPersonalData(const TOptions* Options);
// The record as the image variables and file passes read it. The document of its EXIF file is read on
// the first question and kept; the packet likewise.
std::unique_ptr<macros::IMacroImage> NewImageMacroSource(TImageItem& Item);
// The options' expander (the base variables) and the file readers of the engine's passes (through a scratch
// record, so that side files and offline copies count). The program's wiring calls it; so does the data model's
// start with TSeamFill::Fill (tests, benchmarks and fuzzers).
void InstallModelMacros();

}  // namespace brs
