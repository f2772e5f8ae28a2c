// The image library's script libraries ("EnDiGrph", the fifteen format libraries, "EnMisc"), transcribed
// by hand; the line forms are those of RegistrationTable.h. The record classes TRgbWrapper and
// TBitmapInfoWrapper and the canvas class TCanvas come with "EnDiGrph" beside its four classes.
#pragma once

// Holds one raw string that lists, one record per line, the classes, methods, properties,
// routines, variables and constants that the image libraries offer to scripts. Member lines name
// their class but not its library, so each class line stands before its members. Parents have no
// such order: TDcxGraphic names TPcxGraphic as its parent well before the line that introduces
// TPcxGraphic, so a reader must not resolve parents on first sight. Everything between the
// delimiters is data, including the # lines and the line break right after the opening
// parenthesis, which makes the first line empty; a C++ comment put inside would become table text.
inline const char* const ImagingLibrariesTable = R"TABLE(
# "EnDiGrph": the bitmap library
C EnDiGrph TRgbToPaletteConverter TObject
M TRgbToPaletteConverter Create 1 object:TRgbToPaletteConverter ^ *0
M TRgbToPaletteConverter GetIndex 1 integer
C EnDiGrph TDibGraphic TGraphic
M TDibGraphic Create 0 object:TDibGraphic ^
M TDibGraphic Destroy 0 none
M TDibGraphic Assign 1 none
M TDibGraphic AssignTo 1 none
M TDibGraphic Draw 2 none
M TDibGraphic AssignFromBitmapHandle 1 none
M TDibGraphic AssignFromDIBHandle 1 none
M TDibGraphic GetImageCount 1 integer
M TDibGraphic IsEmpty 0 variant
M TDibGraphic LoadFromStream 1 none
M TDibGraphic SingleLoadFromStream 2 none
M TDibGraphic SaveToStream 1 none
M TDibGraphic AppendToStream 1 none
M TDibGraphic AppendToFile 1 none
M TDibGraphic LoadFromClipboardFormat 3 none
M TDibGraphic SaveToClipboardFormat 3 none *0,1,2
M TDibGraphic AsDibHandle 0 integer
M TDibGraphic Clear 0 none
M TDibGraphic ClearFrames 0 none
M TDibGraphic AddFrame 1 none
M TDibGraphic Fill 1 none
M TDibGraphic CreateOptimizedPalette 0 none
M TDibGraphic DestroyOptimizedPalette 0 none
P TDibGraphic ImageToLoad integer rw 0
P TDibGraphic ImageFormat enumeration ro 0
P TDibGraphic ScanLineSize integer ro 0
P TDibGraphic RGB variant rw 2
P TDibGraphic PaletteIndex integer rw 2
P TDibGraphic RgbToPaletteConverter object:TRgbToPaletteConverter ro 0
P TDibGraphic Palette variant ro 0
P TDibGraphic PaletteHandle integer rw 0
P TDibGraphic BitmapHandle integer ro 0
P TDibGraphic XDotsPerInch integer rw 0
P TDibGraphic YDotsPerInch integer rw 0
P TDibGraphic Canvas object:TCanvas ro 0
P TDibGraphic DC integer ro 0
P TDibGraphic BitmapInfo variant rw 0
P TDibGraphic MultiLoad variant rw 0
P TDibGraphic ImageDelay integer rw 0
P TDibGraphic Animated variant rw 0
P TDibGraphic Frames object:TDibGraphic ro 1
P TDibGraphic FrameCount integer ro 0
P TDibGraphic CurrentFrame integer rw 0
P TDibGraphic TransparentPixel enumeration rw 0
P TDibGraphic TransparentColor variant rw 0
C EnDiGrph TQuantizeThread TThread
M TQuantizeThread Create 1 object:TQuantizeThread ^
M TQuantizeThread Execute 0 none
R EnDiGrph EffectiveTransparentColor 1 enumeration
R EnDiGrph MakeRgb 3 variant
R EnDiGrph GetBitDepth 1 integer
R EnDiGrph SetBWPalette 1 none *0
R EnDiGrph SetGray16Palette 1 none *0
R EnDiGrph SetGray256Palette 1 none *0
R EnDiGrph SetColor16Palette 1 none *0
R EnDiGrph SetColor256Palette 1 none *0
R EnDiGrph ImageFormatStr 1 variant
R EnDiGrph GraphicsIdentical 2 variant
R EnDiGrph NewDibGraphic 1 object:TDibGraphic
R EnDiGrph StretchBltTransparent 11 none
U EnDiGrph CWhiteRgb variant ro
U EnDiGrph CBlackRgb variant ro
U EnDiGrph ScreenGamma variant rw
G EnDiGrph tpTopLeft tpTopRight tpBottomLeft tpBottomRight tpUseTransparentColor
A TGetGraphicMethod
# the record classes and the canvas object
C EnDiGrph TRgbWrapper -
P TRgbWrapper Blue integer rw 0
P TRgbWrapper Green integer rw 0
P TRgbWrapper Red integer rw 0
P TRgbWrapper Filler integer rw 0
C EnDiGrph TBitmapInfoWrapper -
T EnDiGrph TCanvas TPersistent
# the format libraries
C EnJpgGr TJpegGraphic TDibGraphic
M TJpegGraphic Create 0 object:TJpegGraphic ^
M TJpegGraphic SingleLoadFromStream 2 none
M TJpegGraphic SaveToStream 1 none
P TJpegGraphic SaveQuality enumeration rw 0
P TJpegGraphic SaveProgressive variant rw 0
P TJpegGraphic OptimizedHuffmanCodes variant rw 0
C EnJpgGr EJpegError Exception
C EnWmfGr TMetaFileGraphic TDibGraphic
M TMetaFileGraphic Create 0 object:TMetaFileGraphic ^
M TMetaFileGraphic SingleLoadFromStream 2 none
M TMetaFileGraphic SaveToStream 1 none
P TMetaFileGraphic BackgroundColor variant rw 0
C EnBmpGr TBitmapGraphic TDibGraphic
M TBitmapGraphic SingleLoadFromStream 2 none
M TBitmapGraphic SaveToStream 1 none
C EnDcxGr EDcxError Exception
C EnDcxGr TDcxGraphic TPcxGraphic
M TDcxGraphic Create 0 object:TDcxGraphic ^
M TDcxGraphic Destroy 0 none
M TDcxGraphic GetImageCount 1 integer
M TDcxGraphic SingleLoadFromStream 2 none
M TDcxGraphic SaveToStream 1 none
M TDcxGraphic AppendToStream 1 none
C EnEpsGr TEPSGraphic TDibGraphic
M TEPSGraphic SingleLoadFromStream 2 none
C EnIcoGr TIconGraphic TDibGraphic
M TIconGraphic Create 0 object:TIconGraphic ^
M TIconGraphic SingleLoadFromStream 2 none
M TIconGraphic SaveToStream 1 none
P TIconGraphic BackgroundColor variant rw 0
C EnPcxGr TPcxGraphic TDibGraphic
M TPcxGraphic Create 0 object:TPcxGraphic ^
M TPcxGraphic SingleLoadFromStream 2 none
M TPcxGraphic SaveToStream 1 none
C EnPngGr TPngGraphic TDibGraphic
M TPngGraphic Create 0 object:TPngGraphic ^
M TPngGraphic SingleLoadFromStream 2 none
M TPngGraphic SaveToStream 1 none
M TPngGraphic Assign 1 none
P TPngGraphic ImageGamma variant rw 0
P TPngGraphic BackgroundColor variant rw 0
P TPngGraphic OverwriteFileBackground variant rw 0
P TPngGraphic CompressionLevel enumeration rw 0
P TPngGraphic SaveProgressive variant rw 0
P TPngGraphic SaveTransparent variant rw 0
P TPngGraphic SaveWithBackground variant rw 0
P TPngGraphic TransparentColor variant rw 0
C EnPngGr EPNGError Exception
U EnPngGr IgnorePNGWarnings variant rw
G EnPngGr pcLow pcMedium pcHigh
C EnPpmGr TPpmGraphic TDibGraphic
M TPpmGraphic Create 0 object:TPpmGraphic ^
M TPpmGraphic SingleLoadFromStream 2 none
M TPpmGraphic SaveToStream 1 none
P TPpmGraphic Mode enumeration rw 0
G EnPpmGr pmAscii pmBinary
C EnPsdGr TEnPsdGraphic TDibGraphic
M TEnPsdGraphic Create 0 object:TEnPsdGraphic ^
M TEnPsdGraphic LoadFromFile 1 none
P TEnPsdGraphic QuickRead variant rw 0
C EnPspGr TEnPspGraphic TDibGraphic
M TEnPspGraphic Create 0 object:TEnPspGraphic ^
M TEnPspGraphic LoadFromFile 1 none
P TEnPspGraphic QuickRead variant rw 0
C EnRawGr TRawGraphic TPpmGraphic
M TRawGraphic Create 0 object:TRawGraphic ^
M TRawGraphic LoadFromFile 1 none
P TRawGraphic QuickRead variant rw 0
P TRawGraphic FastLoad variant rw 0
P TRawGraphic ForcedHalfSize variant rw 0
R EnRawGr RawSupported 0 variant
U EnRawGr dcRawFilename variant rw
U EnRawGr MinEmbeddedJpgSize integer rw
C EnSTNGr TStnGraphic TPpmGraphic
M TStnGraphic Create 0 object:TStnGraphic ^
M TStnGraphic LoadFromFile 1 none
C EnTgaGr TTgaGraphic TDibGraphic
M TTgaGraphic Create 0 object:TTgaGraphic ^
M TTgaGraphic LoadFromStream 1 none
M TTgaGraphic SaveToStream 1 none
C EnTgaGr ETgaError Exception
C EnTifGr ETiffError Exception
C EnTifGr TCustomTiffTag TObject
C EnTifGr TTiffGraphic TDibGraphic
M TTiffGraphic Create 0 object:TTiffGraphic ^
M TTiffGraphic Destroy 0 none
M TTiffGraphic Assign 1 none
M TTiffGraphic GetImageCount 1 integer
M TTiffGraphic SingleLoadFromStream 2 none
M TTiffGraphic SaveToStream 1 none
M TTiffGraphic AppendToStream 1 none
P TTiffGraphic Compression enumeration rw 0
P TTiffGraphic RowsPerStrip integer rw 0
P TTiffGraphic CustomTags object:TCustomTiffTag ro 1
P TTiffGraphic DocumentNameTag variant rw 0
P TTiffGraphic ImageDescriptionTag variant rw 0
P TTiffGraphic ScannerMakeTag variant rw 0
P TTiffGraphic ScannerModelTag variant rw 0
P TTiffGraphic PageNameTag variant rw 0
P TTiffGraphic SoftwareTag variant rw 0
P TTiffGraphic DateTimeTag variant rw 0
P TTiffGraphic ArtistTag variant rw 0
P TTiffGraphic HostComputerTag variant rw 0
P TTiffGraphic AnnotationTag variant rw 0
P TTiffGraphic JpegQuality enumeration rw 0
P TTiffGraphic FillOrderLSB2MSB variant rw 0
R EnTifGr TiffCompressionStr 1 variant
R EnTifGr RaiseTiffError 1 none
G EnTifGr tcNone tcPackbits tcGroup3_1d tcGroup3_2d tcGroup4 tcZLib tcJPEG tcLZW
K EnTifGr CAnnotationTag i0
K EnTifGr CMinCustomTag i1
K EnTifGr CMaxCustomTag i19
# "EnMisc": the image library routines
C EnMisc EVavuvuroError Exception
R EnMisc DateToDateStr 2 variant
R EnMisc TimeToTimeStr 2 variant
R EnMisc MinInteger 2 integer
R EnMisc MaxInteger 2 integer
R EnMisc MinFloat 2 variant
R EnMisc MaxFloat 2 variant
R EnMisc RoundFloat 2 variant
R EnMisc Power 2 variant
R EnMisc BoundFloat 3 variant
R EnMisc BoundInteger 3 integer
R EnMisc IncWrap 3 integer
R EnMisc DecWrap 3 integer
R EnMisc SwapIntegers 2 none *0,1
R EnMisc SafeTrunc 1 integer
R EnMisc IsOdd 1 variant
R EnMisc AreFlagsSet 2 variant
R EnMisc InchesToCm 1 variant
R EnMisc CmToInches 1 variant
R EnMisc InchesToPixels 2 integer
R EnMisc PixelsToInches 2 variant
R EnMisc BeginHourglass 0 none
R EnMisc EndHourglass 0 none
R EnMisc AddBackSlashToPath 1 variant
R EnMisc Ceiling 1 integer
R EnMisc Floor 1 integer
R EnMisc RectWidth 1 integer
R EnMisc RectHeight 1 integer
R EnMisc GetTempFileName 2 variant
R EnMisc ExecWait 3 variant *2
G EnMisc ifBlackWhite ifGray16 ifGray256 ifColor16 ifColor256 ifTrueColor
K EnMisc CCentimetersPerInch f2.54
K EnMisc CMetersPerInch f0.0254
K EnMisc CInchesPerMeter f39.370078740157480317
A TAcquireEvent
A TVavuvuroProgressEvent
)TABLE";
