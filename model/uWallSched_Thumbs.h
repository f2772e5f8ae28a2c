// Thumbnails of an image record: the stored JPEG thumbnail (from a loaded bitmap, the EXIF thumbnail, a
// camera's ".THM" side file, the catalogue's offline copy or the full image), the reader threads' path,
// and the web thumbnail and web-size files. The record's operations are declared with TImageItem; this
// header holds the steps that later units fill in.
//
// The image record's thumbnails: from the bitmap, the EXIF thumbnail, the side file, the offline copy or the full
// image (JPEG at the codec's reduced scale), the reader threads' path, the web thumbnail and web-size files and
// their names, the catalogue's thumbnail file of a GUID (CatalogItemFileName, nothing for a text not in GUID
// form); frame, caption, colour and effect steps as hooks; a RAW file gives its embedded preview or the
// converter's thumbnail (LoadRawPreview) before it is developed at half size.
#pragma once

#include "uWallSched_ImageItem.h"

#include <functional>

namespace brs {

// The frame renderer's step: the design (layers, captions through the record, watermarks) renders the
// picture into a new bitmap that replaces it; false (the picture untouched) when it has no layers.
bool FrameThumbPicture(TFrameDesign* Design, TImageItem& Item, TDibGraphic& Picture);

// What the thumbnail and web-file operations ask of the frame, caption, colour-management and batch units.
// Unset, a step does nothing (no frame, no captions, no colour change, no effect run). They never show a
// message. The frame step is the renderer's from the start.
struct TThumbHooks {
    // Renders the design around the picture (replacing it); false when the design has no framers.
    std::function<bool(TFrameDesign* Design, TImageItem& Item, TDibGraphic& Picture)> Frame = FrameThumbPicture;
    std::function<void(TImageCaptions* Captions, TImageItem& Item, TOptions* Options)> Captions;
    std::function<void(TICSSettings* Settings, TImageItem& Item, TOptions* Options)> ColorManagement;
    // Runs the effect list over the copy (whose Graphic holds the picture), writing into Folder.
    std::function<void(TEffectObjects* Effects, TImageItem& Copy, const QString& Folder, TStrings* Results)>
        Effects;
};
TThumbHooks& ThumbHooks();
void ResetThumbHooks();

// Whether Text is a GUID in registry form: "{" 8-4-4-4-12 hexadecimal digits "}", either letter case.
bool IsGUIDForm(const QString& Text);
// The catalogue's file of an item in the sub-folder Kind ("Thumbs", "Small") of CatalogDir:
// CatalogDir/Kind/<the first CatalogThumbStorageLevel characters of GUID>/<GUID>.thm. Empty for a GUID that
// is not in GUID form, so that no text read from a file or the clipboard leads a path out of that folder.
QString CatalogItemFileName(const QString& Kind, const QString& GUID);

// Where StoreSmallImage puts the overlay picture (w x h) on the image (W x H) for a placement code.
QPoint OverlayPosition(int Placement, int X, int Y, QSize Image, QSize Overlay);

}  // namespace brs
