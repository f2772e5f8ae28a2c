// The payload records of a slide show: TSlideShowItem, a slide with its stored JPEG picture, and
// TSlideShowSoundFile, a piece of sound with its file's bytes, on their common base TBaseSlideShowItem; and
// their two lists. The stored picture and sound travel in model files as the binary properties
// "PictureStreamData" and "SoundStreamData", always written.
//
// The payloads of a slide show: TBaseSlideShowItem, the slide TSlideShowItem with its stored JPEG picture
// ("PictureStreamData"), the sound TSlideShowSoundFile with its file's bytes ("SoundStreamData") and play time,
// and their lists with Merge.
#pragma once

#include "uCaptions.h"
#include "uWallSched_ImageItem.h"
#include "uWallSched_Options.h"

#include "foundation/objects/XOM.h"

#include <QByteArray>

namespace brs {

// The colour that makes a slide an overlay (the platform's no-colour value).
inline constexpr TColor SlideOverlayColor = TColor(0x1FFFFFFF);

class TBaseSlideShowItem : public TXOMObject {
    BRS_CLASS(TBaseSlideShowItem, TXOMObject)
public:
    explicit TBaseSlideShowItem(TCollection* Collection = nullptr) : TXOMObject(Collection) {}
};

class TSlideShowItem : public TBaseSlideShowItem {
    BRS_CLASS(TSlideShowItem, TBaseSlideShowItem)
public:
    explicit TSlideShowItem(TCollection* Collection = nullptr);
    ~TSlideShowItem() override;
    void DefineProperties(TFiler& Filer) override;
    // The object-model copy; from a slide its picture too.
    void Assign(TPersistent* Source) override;

    QString FileName;
    int Effect = 127;
    bool EffectReverse = false;
    int ShowTimeMs = 2000;
    QString Caption;
    TStringList* Description() const { return FDescription; }
    void SetDescription(TStringList* Value) { FDescription->Assign(Value); }
    TImageItem* ImageItem() const { return FImageItem; }
    // The slide takes the record (none: an empty one) and owns it from now on; FileName follows it.
    void SetImageItem(TImageItem* Value);
    TTransitionEffectSetting EffectSetting = teOne;
    TColor Background = clBlack;
    bool Captions = true;
    TImageCaptions* CaptionList() const { return FCaptionList; }
    void SetCaptionList(TImageCaptions* Value) { FCaptionList->Assign(Value); }
    TDateTime PictureStreamDate = 0;
    // "Arial", size 0, white, bold.
    TFont* CaptionsFont() const { return FCaptionsFont; }
    void SetCaptionsFont(TFont* Value) { FCaptionsFont->Assign(Value); }
    TColor CaptionsColor = clNavy;
    TOffSetLocation CaptionsPosition = olUpperRight;
    TBorderStyle CaptionsBorder = bsRounded;
    TCaptionType CaptionsType = ctNone;
    int CaptionOffsetX = 0;
    int CaptionOffsetY = 0;
    bool CropToRatio = false;

    // The stored picture: a JPEG file's bytes.
    QByteArray PictureStream;
    bool ContainsPicture() const { return !PictureStream.isEmpty(); }
    // The graphic drawn onto a new 24-bit JPEG of its size at 96 dpi, quality 90, becomes the picture.
    void StoreGraphic(TGraphic* Graphic, TDateTime Date);
    // The picture read as JPEG into the graphic; an unreadable picture leaves the graphic as it was.
    void ENumGraphic(TGraphic* Graphic);
    bool Overlay() const { return Background == SlideOverlayColor; }
    void SetOverlay(bool Value) { Background = Value ? SlideOverlayColor : clBlack; }

private:
    void AssignImageItem(TImageItem* Value) { FImageItem->Assign(Value); }
    TStringList* FDescription;
    TImageItem* FImageItem;
    TImageCaptions* FCaptionList;
    TFont* FCaptionsFont;
};

class TSlideShowSoundFile : public TBaseSlideShowItem {
    BRS_CLASS(TSlideShowSoundFile, TBaseSlideShowItem)
public:
    explicit TSlideShowSoundFile(TCollection* Collection = nullptr) : TBaseSlideShowItem(Collection) {}
    void DefineProperties(TFiler& Filer) override;
    void Assign(TPersistent* Source) override;

    QString FileName;
    uint32_t FadeInTime = 0;
    uint32_t FadeOutTime = 0;
    int8_t Volume() const { return FVolume; }
    // Clamped to 0 .. 100.
    void SetVolume(int Value) { FVolume = int8_t(std::clamp(Value, 0, 100)); }
    bool Loop = false;
    int LoopCount = 0;
    uint32_t StartPosition = 0;
    int Track = -1;  // not stored

    // The sound file's bytes.
    QByteArray SoundStream;
    // Milliseconds: of the sound data in the stream when it holds more than 16 bytes, else of the file
    // FileName when it exists, else 0; an unreadable sound gives 0 (logged).
    uint32_t PlayTime() const;
    // The file's bytes become the stream; false (stream unchanged, logged) when the file cannot be read.
    bool LoadStreamFromFile();

private:
    void SetVolumeStored(int8_t Value) { SetVolume(Value); }
    int8_t FVolume = 50;
};

class TSlideShowItems : public TXOMClass {
    BRS_CLASS(TSlideShowItems, TXOMClass)
public:
    explicit TSlideShowItems(const QString& Name = QStringLiteral("Slide Items"), TPersistent* Owner = nullptr);
    TSlideShowItem* GetItems(int Index) const override { return static_cast<TSlideShowItem*>(GetItem(Index)); }
    TSlideShowItem* Items(int Index) const { return GetItems(Index); }
    TSlideShowItem* Add() override { return static_cast<TSlideShowItem*>(TXOMClass::Add()); }
    // The first slide whose FileName equals Name ignoring case; none when there is none.
    TSlideShowItem* FindFileName(const QString& Name) const;
};

class TSlideShowSoundFiles : public TXOMClass {
    BRS_CLASS(TSlideShowSoundFiles, TXOMClass)
public:
    explicit TSlideShowSoundFiles(const QString& Name = QStringLiteral("Music"), TPersistent* Owner = nullptr);
    TSlideShowSoundFile* GetItems(int Index) const override { return static_cast<TSlideShowSoundFile*>(GetItem(Index)); }
    TSlideShowSoundFile* Items(int Index) const { return GetItems(Index); }
    TSlideShowSoundFile* Add() override { return static_cast<TSlideShowSoundFile*>(TXOMClass::Add()); }
    TSlideShowSoundFile* AddFile(const QString& Name);
    TSlideShowSoundFile* FindFileName(const QString& Name) const;
    // Appends every FileName with its record as the object; nothing for no list.
    void EnumFileNames(TStrings* List) const;
    QString CommaText() const;
    // Clears the list, then one record per string.
    void ReadFromStrings(TStrings* Strings);
    // The sound files, in order, merged into one WAV file (MergeWaveFiles, overwriting); false, logged, on
    // any error, the target then untouched.
    bool Merge(const QString& FileName) const;
};

}  // namespace brs
