// Frame designs: the frame layer (TBaseFramer, with its texture and mask as pictures of older files and as
// the image-file bytes of its two streams), the design's layer class TFramer with its accent layer, the
// design (layers, captions, watermarks) and the frame library model with its load-time migration. Drawing
// a layer or a design is the frame renderer's (uWallSched_FrameRender.cpp); ResetFrameDesign gives a design
// fixed identities so that two copies of one design stream alike.
//
// Frame designs: the frame layer TBaseFramer (published values, texture and mask pictures, the "CustomMaskStream"
// and "FrameTextureStream" blocks, description, smart colour, LoadGraphicStream, copies with streams), TFramer
// with its accent layer, TFramers, TFrameDesign (AddFramer, PackPictureStreams), TFrameDesigns, the library
// TFrameDesignModel with its load-time migration, the library's files, InstallFrameLibrary (the installed library
// copied where the user has none, never over one) and ResetFrameDesign.
#pragma once

#include "uCaptions.h"
#include "uWallSched_Watermarks.h"

#include "transforms/BlendModes.h"

#include <cstdint>
#include <vector>

namespace brs {

class TEffectObject;
class TImageItem;
class TOptions;

BRS_ENUM(TFrameUnit, fuPixels, fuPercent)
BRS_ENUM(TFrameStyle, fsRectangle, fsRoundedRectangle, fsSquare, fsRoundedSquare, fsCircle, fsEllipse, fsRedMask,
         fsCustomMask)
BRS_ENUM(TFillStyle, ffsSolid, ffsTexture, ffsEffect, ffsGradient)
BRS_ENUM(TFrameTextureStyle, ftsTile, ftsStretch)
BRS_ENUM(TGradientDirection, gdHorizontal, gdVertical, gdAuto, gdCircular)
BRS_ENUM(TFramingMethod, fmNormal, fmRatio)

// One frame layer. Every published property is written on every save; the two streams follow as the
// binary properties "CustomMaskStream" and "FrameTextureStream" (empty ones as zero-length blocks).
class TBaseFramer : public TXOMObject {
    BRS_CLASS(TBaseFramer, TXOMObject)
public:
    // A grey rectangle of percent sizes 0 with a grey south-east shadow (off); the fill effect is a grey
    // scale of value 3.
    explicit TBaseFramer(TCollection* Collection = nullptr);
    ~TBaseFramer() override;

    // The published values, the effect, and for a framer source both streams.
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;

    // "rect L:5.00 T:12.00 R:5.00 B:5.00 perc", then " shadow 3 perc" with a drop shadow; words translated,
    // numbers with the program's decimal separator.
    virtual QString GetDescription() const;
    QString Description() const { return GetDescription(); }
    // Whether a colour of the layer is ImageMatchingColor (the smart colour, resolved when the layer is drawn).
    virtual bool UsesSmartColor() const;
    // Renders this layer (with Accent, which has no accent of its own, centred on its opening when given)
    // around or over Source into Target. SmartColour stands for ImageMatchingColor in the layer's colours.
    // Sizes that are not numbers, infinite or negative (other than the -1 marker) count as 0. A working
    // bitmap beyond the image library's read limits raises EVavuvuroError with Target unchanged; other
    // errors of a step pass on as well. A transparent frame that keeps its picture makes an empty Target
    // (or one of another size than Source) a copy of Source.
    virtual void Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method,
                       TColor SmartColour, TBaseFramer* Accent);
    // The effective size of a side: its own, or FrameSize where that is -1.
    double SideSize(double Own) const { return Own == -1 ? FrameSize : Own; }

    // Loads a stored mask or texture into Target: as GIF for ".gif" (any case), else through the class the
    // registry gives "test" + Extension. An empty stream, an unknown extension or unreadable data leave
    // Target as it was (logged).
    static void LoadGraphicStream(const QByteArray& Stream, TDibGraphic* Target, const QString& Extension);

    TPicture* FrameTexture() const { return FFrameTexture; }
    void SetFrameTexture(TPicture* Value) { FFrameTexture->Assign(Value); }
    TPicture* CustomMask() const { return FCustomMask; }
    void SetCustomMask(TPicture* Value) { FCustomMask->Assign(Value); }
    TEffectObject* Effect() const { return FEffect; }
    void SetEffect(TEffectObject* Value);
    // The raw bytes of an image file in the format of CustomMaskExt / FrameTextureExt.
    QByteArray CustomMaskStream;
    QByteArray FrameTextureStream;

    TColor FrameColor = TColor(0x808080);
    TFrameStyle FrameStyle = fsRectangle;
    TFillStyle FrameFillStyle = ffsSolid;
    TFrameTextureStyle TextureStyle = ftsTile;
    double FrameSize = 0.0;
    double FrameSizeLeft = -1.0;
    double FrameSizeTop = -1.0;
    double FrameSizeRight = -1.0;
    double FrameSizeBottom = -1.0;
    TFrameUnit FrameUnit = fuPercent;
    bool TransparantFrame = false;
    bool DropShadow = false;
    TColor ShadowColor = TColor(0x808080);
    TColor ShadowBackColor = TColor(0xFFFFFF);
    int ShadowSize = 3;
    TFrameUnit ShadowUnit = fuPercent;
    TWindDirection ShadowDirection = wdSE;
    TShadowPosition ShadowPosition = spOuter;
    bool MaskInvert = false;
    QString CustomMaskExt;
    QString FrameTextureExt;
    TColor GradientColor = TColor(0xFFFFFF);
    TGradientDirection GradientDirection = gdAuto;
    int GradientPosition = 50;

private:
    TPicture* FFrameTexture;
    TPicture* FCustomMask;
    TEffectObject* FEffect;
};

// A layer of a design, with an accent layer drawn inside its opening when UseAccentFramer is on.
class TFramer : public TBaseFramer {
    BRS_CLASS(TFramer, TBaseFramer)
public:
    explicit TFramer(TCollection* Collection = nullptr);
    ~TFramer() override;

    // "(a) " in front of the layer's description with UseAccentFramer.
    QString GetDescription() const override;
    // The layer's colours or else the accent layer's, whether or not the accent is used.
    bool UsesSmartColor() const override;
    using TBaseFramer::Frame;
    // The layer's Frame with AccentFramer as the accent when UseAccentFramer is set, else with none.
    void Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method, TColor SmartColour);

    TBaseFramer* AccentFramer() const { return FAccentFramer; }
    void SetAccentFramer(TBaseFramer* Value) { FAccentFramer->Assign(Value); }
    bool UseAccentFramer = false;

private:
    TBaseFramer* FAccentFramer;
};

class TFramers : public TXOMClass {
    BRS_CLASS(TFramers, TXOMClass)
public:
    explicit TFramers(const QString& Name = QStringLiteral("Framers"), TPersistent* Owner = nullptr);
    // EXOMError when the item is not a TFramer.
    TFramer* GetItems(int Index) const override;
    TFramer* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TFramer* Add() override { return static_cast<TFramer*>(TXOMClass::Add()); }

    // Renders every layer, outermost first, each around the result of the ones before (always additive;
    // with frFit the result is resized back proportionally to Source's width or height). One smart colour,
    // the picture's average, serves every layer when any uses it, else black. Progress 0, then
    // MulDiv(j + 1, 90, n) before layer j of n, 95 and 100.
    void Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method,
               const TVavuvuroProgressEvent& OnProgress = {});
};

// A named, categorised frame: layers (outermost first), then captions, then watermarks.
class TFrameDesign : public TXOMObject {
    BRS_CLASS(TFrameDesign, TXOMObject)
public:
    // Named with the translated "(new frame)".
    explicit TFrameDesign(TCollection* Collection = nullptr);
    ~TFrameDesign() override;

    TFramers* Framers() const { return FFramers; }
    void SetFramers(TFramers* Value) { FFramers->Assign(Value); }
    TImageCaptions* Captions() const { return FCaptions; }
    void SetCaptions(TImageCaptions* Value) { FCaptions->Assign(Value); }
    TImageWatermarks* Watermarks() const { return FWatermarks; }
    void SetWatermarks(TImageWatermarks* Value) { FWatermarks->Assign(Value); }

    // Appends a layer named with the translated "(new frame layer)".
    TFramer* AddFramer();
    // Moves every layer's mask and texture picture (accent layers not visited) into its stream as GIF with
    // the extension ".gif" and empties the picture; true when anything moved. A picture that cannot be
    // converted stays where it is (logged).
    virtual bool PackPictureStreams();
    // The layers (TFramers::Frame with the design's style and method), then the captions, then the
    // watermarks: with Item through a copy of the record and the effect processor's operations (so that
    // caption macros read the image's values), without one straight onto Target.
    void Frame(TGraphic* Source, TDibGraphic* Target, TImageItem* Item, TOptions* Options,
               const TVavuvuroProgressEvent& OnProgress = {});

    QString FrameName;
    TFramingStyle FramingStyle = frFit;
    TFramingMethod FramingMethod = fmNormal;
    QString Category;

private:
    TFramers* FFramers;
    TImageCaptions* FCaptions;
    TImageWatermarks* FWatermarks;
};

class TFrameDesigns : public TXOMClass {
    BRS_CLASS(TFrameDesigns, TXOMClass)
public:
    explicit TFrameDesigns(const QString& Name = QStringLiteral("FrameDesigns"), TPersistent* Owner = nullptr);
    // EXOMError when the item is not a TFrameDesign.
    TFrameDesign* GetItems(int Index) const override;
    TFrameDesign* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TFrameDesign* Add() override { return static_cast<TFrameDesign*>(TXOMClass::Add()); }
};

// The frame library, and the form of an exported frame file (one design, its category only).
class TFrameDesignModel : public TXOMModel {
    BRS_CLASS(TFrameDesignModel, TXOMModel)
public:
    explicit TFrameDesignModel(TComponent* Owner = nullptr);
    ~TFrameDesignModel() override;

    TStringList* Categories() const { return FCategories; }
    void SetCategories(TStringList* Value) { FCategories->Assign(Value); }
    TFrameDesigns* FrameDesigns() const { return FFrameDesigns; }
    void SetFrameDesigns(TFrameDesigns* Value) { FFrameDesigns->Assign(Value); }

    // The model-file load, then the migration: "Divers" becomes "Various" and "Sloppy" "Sloppy Art
    // Frames" (categories and designs), old pictures move into streams, and the six standard categories
    // missing are appended; each change marks the model modified. Never writes the file.
    void Load(const QString& FileName, bool Compressed) override;

private:
    TStringList* FCategories;
    TFrameDesigns* FFrameDesigns;
};

// The standard categories in the order the migration appends them.
extern const char* const StandardFrameCategories[6];

// The user's frame library (the data folder's "Frames/frames.fmd"), the installed copy it starts from
// ("frames.inst" in the program's "Frames" data folder), and the extension of exported designs.
QString UserFrameLibraryFile();
QString InstalledFrameLibraryFile();
// Puts the installed library in place of a user's library that does not exist yet: a copy of InstalledFile
// (when that is a file) becomes UserFile, its folder made. An existing UserFile is never replaced. True when
// UserFile exists afterwards; a copy that fails is logged.
bool InstallFrameLibrary(const QString& UserFile, const QString& InstalledFile);
inline constexpr const char* FrameExportExtension = ".vskfrm";

// Marks of a picture's pixels, [column][row] (stored column by column).
struct TPixelMarks {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Marks;
    bool At(int Column, int Row) const { return Marks[size_t(Column) * size_t(Height) + size_t(Row)] != 0; }
};

// Converts Bitmap to 24 bits and marks each pixel whose red, green and blue each lie within
// MulDiv(c, TolerancePercent, 100) of the key's own channel c (bounds included; a system colour key is
// resolved first). White at 5 percent marks every pixel whose channels are all 242 or more.
void ColorKeyMask(TDibGraphic* Bitmap, TColor Key, TPixelMarks& Marks, int TolerancePercent);
// Copies the three bytes of every marked pixel from Source into Target (both true colour; pixels outside
// either bitmap or the marks are left alone).
void CopyMaskedPixels(TDibGraphic* Target, const TDibGraphic* Source, const TPixelMarks& Marks);

// Gives the design, its lists, its layers' effects and accent layers fixed identities (see the unit
// comment); the layers' own GUIDs and the caption and watermark items stay.
void ResetFrameDesign(TFrameDesign* Design);

}  // namespace brs
