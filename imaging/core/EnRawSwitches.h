// The switches of the camera-RAW reader, seen from the code that cannot link it: the data model sets them
// before a load and tells a RAW graphic by them. The RAW reader's graphic class implements the interface.
#pragma once

#include <QString>

namespace brs {

class TRawReaderSwitches {
public:
    virtual ~TRawReaderSwitches() = default;
    // Accept an embedded preview and convert at half size.
    virtual bool QuickRead() const = 0;
    virtual void SetQuickRead(bool Value) = 0;
    // Try the embedded preview first and convert at half size.
    virtual bool FastLoad() const = 0;
    virtual void SetFastLoad(bool Value) = 0;
    // Always convert at half size.
    virtual bool ForcedHalfSize() const = 0;
    virtual void SetForcedHalfSize(bool Value) = 0;
    // Loads a preview the file carries (an embedded TIFF page or JPEG picture, the EXIF thumbnail, the
    // converter's thumbnail) without developing the RAW data; false, the graphic as it was, when the file
    // has none. Errors of a damaged preview count as none.
    virtual bool LoadPreviewFromFile(const QString& FileName) = 0;
};

}  // namespace brs
