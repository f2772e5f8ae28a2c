// The time line of a slide show: timed items (slides, titles, music, audio comments) with the editing and
// query operations of a show editor, the flattened playable copy (PrepareTo), and playing on a
// TThreadTimer whose ticks advance a position and tell listeners when items start and stop.
//
// Times are unsigned 32-bit milliseconds in files; the arithmetic on them is signed and stops at 0. A lock
// guards the items and the play state: a tick decides under it and calls the listeners after releasing it,
// so that another thread may edit a playing time line. A listener's exception is logged at the tick.
//
// The slide-show time line: TTimeLineItem, item-type sets as one byte, TTimeLine with its queries and edits, the
// playable copy (PrepareTo) and playing on a TThreadTimer under one lock, listeners called after it is released.
#pragma once

#include "uSlideShowItems.h"

#include "foundation/planning/ThreadTimer.h"

#include <mutex>

namespace brs {

class TOptions;

BRS_ENUM(TTimelineItemType, ttSlide, ttMusic, ttAudioComment, ttTitle)
// A set of item types in one byte: bit n stands for type n (1 slides, 2 music, 4 audio comments, 8 titles).
using TTimelineItemTypes = uint8_t;
inline constexpr TTimelineItemTypes TypeBit(TTimelineItemType Type) { return TTimelineItemTypes(1u << Type); }
inline constexpr TTimelineItemTypes ttPictureTypes = TypeBit(ttSlide) | TypeBit(ttTitle);
inline constexpr TTimelineItemTypes ttSoundTypes = TypeBit(ttMusic) | TypeBit(ttAudioComment);
inline constexpr TTimelineItemTypes ttAllTypes = ttPictureTypes | ttSoundTypes;

// The play state flags.
enum : int { tsStopped = 1, tsPaused = 2, tsPlaying = 4 };

// A day in TDateTime and milliseconds: rounded to whole milliseconds, days kept (the time line's own
// converters; a show may run longer than a day).
TDateTime TimeLineMsToDateTime(int64_t Ms);
int64_t TimeLineDateTimeToMs(TDateTime Value);

class TTimeLineItem : public TXOMObject {
    BRS_CLASS(TTimeLineItem, TXOMObject)
public:
    explicit TTimeLineItem(TCollection* Collection = nullptr);
    ~TTimeLineItem() override;

    uint32_t StartPoint = 0;
    uint32_t Duration = 0;
    TTimelineItemType ItemType = ttSlide;
    TSlideShowItem* SlideItem() const { return FSlideItem; }
    void SetSlideItem(TSlideShowItem* Value) { FSlideItem->Assign(Value); }
    TSlideShowSoundFile* SoundItem() const { return FSoundItem; }
    void SetSoundItem(TSlideShowSoundFile* Value) { FSoundItem->Assign(Value); }
    QString GroupTag;

    // Not stored: the play marks and the ticks at which the item last started and stopped.
    bool Started = false;
    bool Ended = false;
    int64_t StartTick = 0;
    int64_t StopTick = 0;

    int64_t EndPoint() const { return int64_t(StartPoint) + Duration; }
    bool IsOfTypes(TTimelineItemTypes Types) const { return (Types & TypeBit(ItemType)) != 0; }
    bool IsPicture() const { return IsOfTypes(ttPictureTypes); }
    // The slide for slides, the sound for music and audio comments, none for titles.
    TBaseSlideShowItem* DataObject() const;
    // Slides and music: the file name without folder ("no name" when blank); audio comments "Audio Comment";
    // titles the first caption text that is not blank, cut to 30 characters with "...".
    QString Caption() const;

private:
    TSlideShowItem* FSlideItem;
    TSlideShowSoundFile* FSoundItem;
};

class TTimeLine : public TXOMClass {
    BRS_CLASS(TTimeLine, TXOMClass)
public:
    explicit TTimeLine(const QString& Name = QStringLiteral("TimeLine"), TPersistent* Owner = nullptr);
    ~TTimeLine() override;

    TTimeLineItem* GetItems(int Index) const override { return static_cast<TTimeLineItem*>(GetItem(Index)); }
    TTimeLineItem* Items(int Index) const { return GetItems(Index); }
    // A new item at the end (under the lock).
    TTimeLineItem* Add() override;

    bool Loop = false;
    bool TimeCritical = false;

    // ---- Editing ----
    TTimeLineItem* AddSlideShowItem(TImageItem* Image, TOptions* Options);
    TTimeLineItem* AddTitleItem(TOptions* Options);
    TTimeLineItem* AddMusicFile(const QString& FileName);
    TTimeLineItem* AddAudioCommentFile(const QString& FileName);
    TTimeLineItem* AddAudioCommentForItem(TTimeLineItem* Item);
    // Moves the other items of the types, or with a group tag, that start at or after (Inclusive) or after
    // the item by Delta (a start stops at 0); items of the item's group (ignoring case) take its start.
    void ShiftItemsAfter(TTimeLineItem* Item, int64_t Delta, TTimelineItemTypes Types, bool Inclusive);
    bool SyncGroup(TTimeLineItem* Item);
    void DeleteDataObject(TBaseSlideShowItem* Object);
    // Frees the item (under the lock).
    void DeleteItem(TTimeLineItem* Item);

    // ---- Queries ----
    TTimeLineItem* FindDataObject(const TBaseSlideShowItem* Object) const;
    TTimeLineItem* FindFileName(const QString& Name) const;
    int CountTypes(TTimelineItemTypes Types) const;
    int DeleteTypes(TTimelineItemTypes Types);
    int EnumTypes(TTimelineItemTypes Types, TTimeLine* Target) const;
    bool HasTypes(TTimelineItemTypes Types) const { return CountTypes(Types) > 0; }
    int CountInTypes(TTimelineItemTypes Types, const TTimeLineItem* Item) const;
    TTimeLineItem* FindFirstItem(TTimelineItemTypes Types) const;
    TTimeLineItem* FindLastItem(TTimelineItemTypes Types) const;
    TTimeLineItem* FindNextItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const;
    TTimeLineItem* FindPreviousItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const;
    TTimeLineItem* FindConcurrentItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const;
    TTimeLineItem* FindItemStarting(TTimelineItemTypes Types, const TTimeLineItem* Skip, int64_t Point) const;
    TTimeLineItem* FindItemAt(TTimelineItemTypes Types, int64_t Position) const;
    // By StartPoint, stable.
    void SortTimeLine();
    // The greatest end of the slides and titles; 0 without them.
    int64_t Duration() const;
    // The flattened, playable copy into Target (cleared first). EXOMError "Can not prepare the timeline to
    // itself" for this time line as the target.
    void PrepareTo(TTimeLine* Target);

    // ---- Playing ----
    void Start(int64_t Position);
    void Stop(bool Notify);
    void Pause();
    void Resume();
    bool IsPlaying() const;
    bool IsPaused() const;
    int64_t Position() const;
    void SetPosition(int64_t Value);
    int Interval() const;
    void SetInterval(int Value);
    int State() const;
    int64_t StartRunTick(const TTimeLineItem* Item) const;
    int64_t StopRunTick(const TTimeLineItem* Item) const;
    TThreadTimer* Timer() const { return FTimer; }

    TNotifyEvent OnStartItem;
    TNotifyEvent OnStopItem;
    TNotifyEvent OnNewPosition;
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;

private:
    using TPending = std::vector<std::pair<TNotifyEvent, TPersistent*>>;
    void RunTick(TPersistent* Sender);
    void UpdateItems(int64_t Old, int64_t New, TPending& Pending);
    void StartLocked(int64_t Position, TPending& Pending);
    void StopLocked(bool Notify, TPending& Pending);
    static void Fire(const TPending& Pending);
    TTimeLineItem* FindBest(TTimelineItemTypes Types, const TTimeLineItem* Skip,
                            const std::function<bool(const TTimeLineItem*)>& Accept, bool Greatest) const;

    mutable std::recursive_mutex FLock;
    TTimerClock& FClock;
    TThreadTimer* FTimer;
    int64_t FPosition = 0;
    int FState = tsStopped;
    int64_t FRunLength = 0;
    int64_t FStartTick = 0;
};

}  // namespace brs
