// EXIF access of an image record: which file holds the metadata, the photo date and dimensions read from
// it, the orientation tables, and the XMP steps that the XMP units fill in. The record's own operations
// (InitExif ... RemoveExifAndIPTC) are declared with TImageItem and defined in uWallSched_Exif.cpp.
//
// The image record's EXIF access: the EXIF file (the image, its ".THM" side file, the offline copy;
// MetadataSource, the file a record not yet written reads its metadata from), documents opened per question, photo
// date and dimensions, the EXIF thumbnail, the orientation tables and turns, comment and date writes, removal; the
// XMP steps as hooks, answered by the XMP unit (photo date from the packet, the packet's orientation)
#pragma once

#include "uWallSched_ImageItem.h"

#include <functional>

namespace brs {

// The XMP steps of the EXIF operations: by default the XMP unit's (XMPPhotoDate, SetXMPOrientation); tests
// stand in for them. They never show a message; errors stay inside them.
struct TExifXmpHooks {
    // The photo date of the document's XMP packet ("exif:DateTimeOriginal", else "photoshop:DateCreated").
    std::function<TDateTime(const TTif& Tif)> PhotoDate;
    // Sets "tiff:Orientation" in the document's XMP packet and stores the packet back into its XMP lines.
    std::function<void(TTif& Tif, int Orientation)> SetOrientation;
    // A photo date written into the EXIF tags, given to the IPTC and XMP dates the document holds (none added);
    // ModifyDate: the EXIF modification date was among those written.
    std::function<void(TTif& Tif, TDateTime Date, bool ModifyDate)> SetDateMirrors;
};
TExifXmpHooks& ExifXmpHooks();
void ResetExifXmpHooks();

// The answers the record's hooks give by default (see ImageItemHooks): the photo date determined from the
// file (EXIF, XMP, then the file's UTC stamp while the medium is present) and the dimensions, read from
// the EXIF data into ImageSize when it is empty or "0x0".
TDateTime DetermineExifPhotoDate(TImageItem& Item);
// The photo date the document's own metadata records (EXIF, else XMP); 0 without one or on a read error.
TDateTime RecordedPhotoDate(TTif& Tif);
// The same from a document of the record's EXIF file read already.
TDateTime DetermineExifPhotoDateFrom(TImageItem& Item, TTif& Tif);
QString ReadExifDimensions(TImageItem& Item);
QString ReadExifDimensionsFrom(TImageItem& Item, const TTif& Tif);

// An orientation value as the tables count it: 1, 3, 6 or 8; any other value is 1.
int NormalOrientation(int Value);
// The orientation after turning by Angle degrees: taken as it is (absolute) or added to Old (relative).
// Angles above 360 come down by 360 until they are not; an angle with a fractional part keeps Old.
int TurnedOrientation(int Old, bool Relative, double Angle);
// The clockwise turn in degrees that takes a picture stored at orientation Old to orientation New.
int OrientationTurn(int Old, int New);
// The clockwise turn that shows a picture of that orientation upright (0, 180, 90, -90).
int DisplayTurn(int Orientation);
// The turn the orientation text of the tag dictionary asks for ("Rotated 180°", "CounterClockwise 90°",
// "Clockwise 90°"); 0 for any other text. Inverted gives the turn that shows the picture upright.
int ExifOrientationTurn(const QString& OrientationText, bool Inverted);

// The options of the record's image model, or nil outside a model.
TOptions* OptionsOf(const TImageItem& Item);
// Turns a graphic clockwise by Angle degrees (pixels, white corners); nothing for a multiple of 360.
void TurnGraphic(TDibGraphic* Graphic, int Angle);
// The clockwise turn that shows the pixels of the document's file upright (0 without EXIF).
int UprightTurnOf(const TTif& Tif);
// Orientation 1 in the document's tag 274 (when present) and XMP: for pixels that were turned upright.
void SetUprightOrientation(TTif& Tif);

// Empties a record's bitmap when the scope ends, when Active: for operations that load it for themselves.
struct TUnloadAtEnd {
    TImageItem* Item;
    bool Active;
    ~TUnloadAtEnd()
    {
        if (Active) Item->Unload();
    }
};

// The picture a JPEG's bytes decode to, into Graphic (whatever its class); raises on bytes that do not
// decode. Box above 0 decodes at the codec's smallest scale that still covers it.
void DecodeJpegInto(const QByteArray& Bytes, TDibGraphic* Graphic, int Box = 0);
// The graphic as a complete JPEG file (true colour or grey; other formats are converted first).
QByteArray EncodeJpeg(TDibGraphic* Graphic, int Quality);

}  // namespace brs
