// The metafile under TMetaFileGraphic: a WMF (with or without the placeable header) or an EMF, checked
// record by record before any renderer sees it, sized at a resolution, and rendered over a background
// colour (WMF through libwmf's gd device, EMF through libemf2svg and Qt SVG); and our EMF writer.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "imaging/core/EnDiGrph.h"

#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <QRectF>

namespace brs::metafile {

enum class TKind { Wmf, PlaceableWmf, Emf };

// A metafile that passed the record check: its bytes from the first header to the end record (a WMF's
// header sizes made to agree with its records), its size in pixels at the resolution it was read at, and
// the area of the drawing that fills those pixels (a placeable WMF's box or the scanned bounds in libwmf's
// units; an EMF's frame in the SVG's units).
struct TMetafile {
    TKind Kind = TKind::Emf;
    QByteArray Data;
    int Width = 0, Height = 0;
    QRectF Frame;
    // An EMF's bitmaps: their pixels together (each decoded into a picture of its own as it is drawn).
    int64_t BitmapPixels = 0;
};

// The first bytes of an EMF (the value 1, " EMF" at offset 40) or of a placeable WMF (its key).
bool IsMetafileSignature(const QByteArray& First100);

// Reads the metafile at the stream's position (a header and the records up to the end record) and checks
// every record: sizes inside the data and at least a record header, counts and object indices in range,
// embedded bitmaps inside their records (an EMF's also within the read limits, and counted), EMF records
// through libuemf's U_emf_record_safe. The size is
// taken at Dpi dots per inch: an EMF's frame (0.01 mm), a placeable WMF's box and units per inch, else the
// bounds libwmf scans. EImageFormatError "Metafile is not valid (...)" saying what is wrong.
TMetafile ReadMetafile(QIODevice& Stream, int Dpi);

// The drawing in Width x Height pixels over Background (ARGB32 premultiplied, opaque). EImageFormatError
// when the renderer refuses it.
QImage Render(const TMetafile& Metafile, QRgb Background);

// Where the drawing leaves the background: it rendered over white and over black, combined by exclusive
// or; QImage::Format_Mono, 1 = background showing.
QImage UndrawnMask(const TMetafile& Metafile);

// Writes Image as an enhanced metafile: EMR_HEADER (bounds and a frame for Dpi), one EMR_STRETCHDIBITS of
// the image at 24 bits, EMR_EOF. EVavuvuroError for an empty image or one too large for the records.
void WriteEnhMetafile(const TDibGraphic& Image, QIODevice& Stream, int Dpi);

}  // namespace brs::metafile
