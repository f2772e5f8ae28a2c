// Web templates in files: the default template "default.tem" of a folder, template files of their own (each
// an image model holding the template), and the blank thumbnail picture of a web gallery written as GIF.
//
// Web templates in files: the default template "default.tem" (ReadDefaultTemplate, StoreDefaultTemplate), template
// files (LoadTemplateFromFile, StoreTemplateToFile; a damaged file leaves the template as it was), the blank
// thumbnail GIF (StoreBlankThumb, written through a temporary file) and the GIF frame step (AddGIFFrame: loop,
// delay, transparent index)
#pragma once

#include "uWallSched_Templates.h"

#include "imaging/formats/gif/GIFImage.h"

namespace brs {

// The first template of Folder/"default.tem" (a compressed image model) into Template, with the default
// template's GUID; nothing without that file or without a template in it. A file that cannot be read leaves
// the template as it was and clears the setting "DefaultTemplate" (the error is logged, never raised).
void ReadDefaultTemplate(const QString& Folder, THTMLTemplate* Template);
// Writes a copy of Template, with the default template's GUID, as Folder/"default.tem" (compressed). Errors
// are logged, never raised.
void StoreDefaultTemplate(const QString& Folder, THTMLTemplate* Template);
// The first template of the file into Template (all its values and its identity), named after the file
// (without folder and extension). False for no template, a missing file, a file without templates or one
// that cannot be read; the template is then unchanged. Loading never runs what the template holds.
bool LoadTemplateFromFile(const QString& FileName, THTMLTemplate* Template);
// Writes a copy of Template (its GUID kept) into a new image model saved compressed as FileName; false for
// no template or a failed write (the old file then stays as it was).
bool StoreTemplateToFile(const QString& FileName, THTMLTemplate* Template);

// Writes Prefix + "tmbBlank.gif" (Prefix is a folder ending with its separator, or a name prefix): a square of
// Size pixels, grown to the picture of Resource when that is larger, filled with Color, which is transparent.
// SizeText gets "<width>x<height>" ("0x0" before anything is written). Answers the file's name; empty for an
// empty prefix. A size that is not positive (without a larger picture) raises, nothing written. The file is
// replaced only once the new one is complete; errors of the writer pass on. Flag is not used.
QString StoreBlankThumb(const QString& Prefix, QString& SizeText, int Size, THTMLResource* Resource, bool Flag,
                        TColor Color);
// Appends Bitmap as a frame of Image: the first frame gets a loop extension (for ever), every frame a control
// extension with the delay in hundredths (DelayMs / 10 rounded) and, when Transparent, the colour index of the
// frame's bottom-left pixel as its transparent index. The frame's index.
int AddGIFFrame(TGIFImage& Image, TBitmap& Bitmap, int DelayMs, bool Transparent);

}  // namespace brs
