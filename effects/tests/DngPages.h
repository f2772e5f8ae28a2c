// Pages of DNG-like TIFF files written with libtiff, for the RAW reader's tests and its benchmark: the 16-bit
// CFA page with the DNG tags (RGGB), and a preview page holding a whole JPEG picture as its one strip.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <tiffio.h>
#include <vector>

namespace brs::test {

// The CFA page of Width x Height with each sample from Sample (x, y); without Sample the page claims the size
// but holds only 16 bytes of data. False when libtiff refuses a row.
inline bool WriteCfaPage(TIFF* Tif, uint32_t Width, uint32_t Height,
                         const std::function<uint16_t(uint32_t x, uint32_t y)>& Sample, const char* Model)
{
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const uint16_t repeat[2] = {2, 2};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, 32803);  // CFA
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(Tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Sample ? uint32_t(64) : Height);
    TIFFSetField(Tif, TIFFTAG_MAKE, "Brisval");
    TIFFSetField(Tif, TIFFTAG_MODEL, Model);
    TIFFSetField(Tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(Tif, TIFFTAG_UNIQUECAMERAMODEL, Model);
    TIFFSetField(Tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(Tif, TIFFTAG_CFAPATTERN, 4, pattern);
    if (!Sample) {
        uint8_t few[16] = {};
        TIFFWriteRawStrip(Tif, 0, few, sizeof few);
        return TIFFWriteDirectory(Tif) == 1;
    }
    std::vector<uint16_t> row(Width);
    for (uint32_t y = 0; y < Height; ++y) {
        for (uint32_t x = 0; x < Width; ++x) row[x] = Sample(x, y);
        if (TIFFWriteScanline(Tif, row.data(), y, 0) < 0) return false;
    }
    return TIFFWriteDirectory(Tif) == 1;
}

// The fields of an 8-bit, three-sample page of Width x Height in one strip.
inline void SetColourPageFields(TIFF* Tif, int Width, int Height, bool Preview, uint16_t Photometric,
                                uint16_t Compression)
{
    TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, Preview ? FILETYPE_REDUCEDIMAGE : 0);
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, uint32_t(Height));
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Photometric);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, Compression);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, uint32_t(Height));
}

// A reduced-image page of Width x Height whose one strip is the JPEG picture Jpeg.
inline bool WriteJpegPreviewPage(TIFF* Tif, int Width, int Height, const QByteArray& Jpeg)
{
    SetColourPageFields(Tif, Width, Height, true, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    TIFFWriteRawStrip(Tif, 0, const_cast<char*>(Jpeg.constData()), Jpeg.size());
    return TIFFWriteDirectory(Tif) == 1;
}

}  // namespace brs::test
