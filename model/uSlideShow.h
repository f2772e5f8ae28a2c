// The slide show: TSlideShowModel, a persistable model whose show is a time line (uTimeLine), with the
// player's settings, the operations that fill it, play control forwarded to the time line, the migration of
// shows stored in the older list form, and the self-running show (the external player followed by the
// model stream, its compression flag and its offset).
//
// TSlideShowModel: the show's settings, the operations that fill it, play control, the migration of the older list
// form and the self-running show (player, model stream, flag, offset)
#pragma once

#include "uTimeLine.h"

namespace brs {

// The external player program a self-running show starts with: "tools/slideshow/kvSlideShowPlayer.exe"
// below the program's folder, unless another folder is set (tests).
QString SlideShowPlayerFile();
void SetSlideShowPlayerFolder(const QString& Folder);

class TSlideShowModel : public TXOMModel {
    BRS_CLASS(TSlideShowModel, TXOMModel)
public:
    explicit TSlideShowModel(TComponent* Owner = nullptr);
    ~TSlideShowModel() override;

    TSlideShowItems* SlideShowItems() const { return FSlideShowItems; }
    void SetSlideShowItems(TSlideShowItems* Value) { FSlideShowItems->Assign(Value); }
    TTimeLine* TimeLine() const { return FTimeLine; }
    void SetTimeLine(TTimeLine* Value);
    bool Loop() const { return FTimeLine->Loop; }
    void SetLoop(bool Value) { FTimeLine->Loop = Value; }
    bool UseICM = true;
    bool FastRAWLoading = true;
    bool ManualSkip = false;
    bool LoopMusic = false;
    TSlideShowSoundFiles* Music() const { return FMusic; }
    void SetMusic(TSlideShowSoundFiles* Value) { FMusic->Assign(Value); }
    TColor BackgroundColor = clBlack;
    int8_t Volume() const { return FVolume; }
    void SetVolume(int Value) { FVolume = int8_t(std::clamp(Value, 0, 100)); }
    bool AllowPrintScreen = true;
    bool AutoRotateOnPrepare = false;
    int SlideWidth = 800;
    int SlideHeight = 600;
    uint32_t VisualTimeScale = 1000;
    // The time line's events.
    TNotifyEvent& OnStart() { return FTimeLine->OnStart; }
    TNotifyEvent& OnStop() { return FTimeLine->OnStop; }
    TNotifyEvent& OnStartItem() { return FTimeLine->OnStartItem; }
    TNotifyEvent& OnStopItem() { return FTimeLine->OnStopItem; }
    TNotifyEvent& OnNewPosition() { return FTimeLine->OnNewPosition; }

    // ---- Filling the show ----
    // None for no image, or with Check when its file does not exist; else the time line's new slide.
    TTimeLineItem* AddSlideShowItem(TImageItem* Image, TOptions* Options, bool Check);
    TTimeLineItem* AddAudioCommentForItem(TTimeLineItem* Item) { return FTimeLine->AddAudioCommentForItem(Item); }
    // A copy of the item (GUID included); its sound file's bytes are stored when its stream is empty.
    TTimeLineItem* AddSoundItem(TTimeLineItem* Item);
    // One music item for the file, with its bytes stored (none when it cannot be read) and no fades.
    TTimeLineItem* AddSoundItemFromFile(const QString& FileName);
    // A copy of the item (GUID included) without captions whose slide stores the graphic.
    TTimeLineItem* AddStillImage(TTimeLineItem* Item, TGraphic* Graphic);
    void DeleteFileName(const QString& FileName);
    void ENumSoundFileNames(TStrings* List) const;

    // ---- Playing ----
    // A playing show is stopped first, without notification.
    void Start(int64_t Position);
    void Stop() { FTimeLine->Stop(true); }
    void Pause() { FTimeLine->Pause(); }
    void Resume() { FTimeLine->Resume(); }
    bool IsPlaying() const { return FTimeLine->IsPlaying(); }

    // ---- Files ----
    // The model-file load, then the migration of the older list form.
    void Load(const QString& FileName, bool Compressed) override;
    // Writes the player, the model stream (compressed when asked), the flag 1 or 0 and the player's size as
    // two little-endian 32-bit numbers, through a temporary file and a rename. False, with FileName
    // untouched, when the player is missing; write errors pass on.
    bool SaveAsSelfRunningExe(const QString& FileName, bool Compressed);

private:
    void Migrate();
    void SetVolumeStored(int8_t Value) { SetVolume(Value); }

    TSlideShowItems* FSlideShowItems;
    TTimeLine* FTimeLine;
    TSlideShowSoundFiles* FMusic;
    int8_t FVolume = 50;
};

}  // namespace brs
