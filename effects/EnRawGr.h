// The camera-RAW reader: a graphic class that shows a RAW file from the preview the camera embedded, or
// develops it with the RAW converter module (loaded at run time, one conversion at a time) into a private
// PPM that is then corrected with the file's RAW settings. Also the unit's start and end: finding the
// converter and installing the RAW rows of the data model's format registration.
//
// The previews (the last TIFF page, an embedded JPEG, the EXIF thumbnail, the converter's thumbnail) are
// chosen by the switches QuickRead, FastLoad and ForcedHalfSize; a development runs under RawLock into a
// PPM in a private folder. The RAW settings come from the ".KVRAW" side file, the settings store or the
// defaults (RawSettingsPlace names both for those who write them); Fuji pictures are straightened. The start
// (InitializeRawReader) looks for the converter, sets dcRawFilename and RawSupported and gives the RAW class
// to the data model's format registration. The converter module (raw/) is built into app/tools/raw/ of the
// build tree and linked with -z nodelete; read_raw gives an 8-bit sRGB PPM, unpack_thumb the embedded
// thumbnail as stored or a PPM, read_raw_limits the image library's read limits, checked before unpacking.
#pragma once

#include "imaging/core/EnRawSwitches.h"
#include "imaging/formats/ppm/EnPpmGr.h"

#include <QString>
#include <cstdint>
#include <mutex>

namespace brs {

class TRawSettings;

// The converter module's file name, looked for in "tools/raw" below the program's folder, then beside it.
inline constexpr const char* RawConverterLibrary = "libbrsraw.so";

// The full path of the converter found at the unit's start, empty when none was found; scripts see and may
// write it, but the reader loads only the converter the start found.
extern QString dcRawFilename;
// The pixel count (width x height) an embedded preview must exceed to be taken; 172800.
extern int64_t MinEmbeddedJpgSize;
// Held around every conversion, whichever thread asks.
std::recursive_mutex& RawLock();
// Whether the unit's start found a converter.
bool RawSupported();

// The messages of the reader's failures.
inline constexpr const char* NoRawConverterMessage =
    "Can not locate the RAW converter. Please re-install this software.";
inline constexpr const char* NoRawExportMessage = "An error occured";
inline constexpr const char* RawConversionMessage = "Error while converting RAW file.";

class TRawGraphic : public TPpmGraphic, public TRawReaderSwitches {
    BRS_CLASS(TRawGraphic, TPpmGraphic)
public:
    TRawGraphic() = default;

    bool QuickRead() const override { return FQuickRead; }
    void SetQuickRead(bool Value) override { FQuickRead = Value; }
    bool FastLoad() const override { return FFastLoad; }
    void SetFastLoad(bool Value) override { FFastLoad = Value; }
    bool ForcedHalfSize() const override { return FForcedHalfSize; }
    void SetForcedHalfSize(bool Value) override { FForcedHalfSize = Value; }

    // Without a converter raises NoRawConverterMessage; a missing file leaves the graphic as it was.
    // Otherwise, by the switches and the extension: the embedded TIFF page or JPEG picture (FastLoad), then
    // the TIFF page, EXIF thumbnail or JPEG picture QuickRead accepts; when none was taken, the file is
    // developed by ConvertRaw (at half size with either switch) and corrected with its RAW settings. A
    // failure leaves the graphic as it was.
    void LoadFromFile(const QString& FileName) override;
    // The preview sources of both switches in turn, then the converter's thumbnail export; never develops
    // the file. False, the graphic as it was, when none gives a picture.
    bool LoadPreviewFromFile(const QString& FileName) override;

    // The last page of the TIFF file into this graphic; false on any error or without a page.
    bool ReadTiffPreview(const QString& FileName);
    // Develops RawFile into PpmFile with the converter under RawLock (the module loaded and freed for this
    // call); ForcedHalfSize sets the settings' HalfSize. NoRawConverterMessage when the module cannot be
    // loaded, NoRawExportMessage without its export, RawConversionMessage when it fails.
    void ConvertRaw(const QString& RawFile, const QString& PpmFile, TRawSettings& Settings);
    // The file's RAW settings into Settings: its ".KVRAW" side file (any letter case), else the settings
    // store's section "Raw\" + extension, else the defaults. An unreadable source is logged and skipped.
    static void ReadRawSettings(const QString& FileName, TRawSettings& Settings);
    // Where the settings of a RAW file are kept, for the reader above and for those who write them: the side
    // file (the one there in any letter case, else the file's name with ".KVRAW"; empty without a file name)
    // and the settings store's section ("Raw\" + the upper-case extension with its dot) and key ("Settings").
    struct TSettingsPlace {
        QString SideFile;
        QString Section;
        QString Key;
    };
    static TSettingsPlace RawSettingsPlace(const QString& FileName);

private:
    // Step 3 and step 4 of the load: the previews FastLoad and QuickRead take; true when one was loaded.
    bool LoadFastPreview(const QString& FileName);
    bool LoadQuickPreview(const QString& FileName);
    // The embedded JPEG picture of the file between the length limits (-1: the scan's own) and over
    // MinPixels, into this graphic.
    bool LoadEmbeddedJpeg(const QString& FileName, int64_t MinPixels, int64_t MinSize, int64_t MaxSize);
    bool LoadExifThumbnail(const QString& FileName);
    // Takes a loaded preview's image; false for an empty one.
    bool TakePreview(TDibGraphic& Picture);
    bool LoadConverterThumbnail(const QString& FileName);
    // Develops and corrects the file into this graphic.
    void Develop(const QString& FileName);

    bool FQuickRead = false;
    bool FFastLoad = false;
    bool FForcedHalfSize = false;
};

// The unit's start: RawLock, MinEmbeddedJpgSize, the converter looked for below ProgramFolder (the
// application's folder when empty), and TRawGraphic installed as the data model's RAW class (before the
// data model starts). The end clears the path and the installation.
void InitializeRawReader(const QString& ProgramFolder = QString());
void FinalizeRawReader();
struct TRawReaderSetup {
    TRawReaderSetup() { InitializeRawReader(); }
    ~TRawReaderSetup() { FinalizeRawReader(); }
    TRawReaderSetup(const TRawReaderSetup&) = delete;
    TRawReaderSetup& operator=(const TRawReaderSetup&) = delete;
};

}  // namespace brs
