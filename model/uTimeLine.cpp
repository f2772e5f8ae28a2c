/*
 * Holds the items of a slide show (slides, titles, music, audio comments) with start points and
 * durations in milliseconds, and plays them. The adding and editing methods fill the list, and the
 * queries pick items by type and time. PrepareTo writes into a second time line a version whose
 * pictures have their overlaps split and their gaps filled. While playing, a timer calls RunTick,
 * which advances FPosition and sets the Started and Ended flags of the items. Methods that change
 * the playing state collect their events under FLock and call the listeners through Fire after
 * releasing it. FLock must be recursive, because methods holding it call others that lock it
 * again.
 */
#include "uTimeLine.h"

#include "uWallSched_Options.h"

#include "foundation/helpers/omPublic_Text.h"
#include "foundation/planning/uPeriods.h"
#include "foundation/settings/omPublic_translate.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

constexpr double MsPerDay = 86400000.0;

// Callers compute in 64 bits and narrow here, so a result below zero becomes 0 and one above
// 4294967295 stays at that maximum instead of wrapping round.
uint32_t ClampToTime(int64_t Ms) { return uint32_t(std::clamp<int64_t>(Ms, 0, 0xFFFFFFFFll)); }

// The name of a file without folder, "no name" when it is blank.
QString NameOrNoName(const QString& FileName)
{
    // A path that ends in a slash has an empty file name, so it also yields "no name".
    const QString name = QFileInfo(FileName).fileName();
    return name.trimmed().isEmpty() ? TranslateText(QStringLiteral("no name")) : name;
}

}  // namespace

// A TDateTime counts days, so 43,200,000 ms become 0.5.
TDateTime TimeLineMsToDateTime(int64_t Ms) { return double(Ms) / MsPerDay; }
// Rounds rather than truncates, because most millisecond counts have no exact binary fraction of a
// day and truncating could lose a millisecond on the way back.
int64_t TimeLineDateTimeToMs(TDateTime Value) { return RoundHalfEven(Value * MsPerDay); }

// ---- TTimeLineItem ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TTimeLineItem,
    prop("StartPoint", &Self::StartPoint).Default(0),
    prop("Duration", &Self::Duration).Default(0),
    prop("ItemType", &Self::ItemType).Default(ttSlide),
    prop("SlideItem", &Self::SlideItem, &Self::SetSlideItem),
    prop("SoundItem", &Self::SoundItem, &Self::SetSoundItem),
    prop("GroupTag", &Self::GroupTag))

TTimeLineItem::TTimeLineItem(TCollection* Collection)
    : TXOMObject(Collection),
      FSlideItem(NewObject<TSlideShowItem>(nullptr)),
      FSoundItem(NewObject<TSlideShowSoundFile>(nullptr))
{
}

// The constructor creates both payloads whatever the ItemType, so both are freed here.
TTimeLineItem::~TTimeLineItem()
{
    Free(FSoundItem);
    Free(FSlideItem);
}

// Gives the payload that belongs to the ItemType. A title yields null, although its captions are
// kept in the slide payload.
TBaseSlideShowItem* TTimeLineItem::DataObject() const
{
    switch (ItemType) {
    case ttSlide: return FSlideItem;
    case ttMusic:
    case ttAudioComment: return FSoundItem;
    default: return nullptr;
    }
}

QString TTimeLineItem::Caption() const
{
    switch (ItemType) {
    case ttSlide: return NameOrNoName(FSlideItem->FileName);
    case ttMusic: return NameOrNoName(FSoundItem->FileName);
    case ttAudioComment: return TranslateText(QStringLiteral("Audio Comment"));
    case ttTitle:
        // A title is named after its first caption that is not blank, shortened with a limit of
        // 30; blank captions are passed over.
        for (int i = 0; i < FSlideItem->CaptionList()->Count(); ++i) {
            QString text = FSlideItem->CaptionList()->Items(i)->CaptionText()->Text();
            if (text.endsWith(QLatin1String("\r\n"))) text.chop(2);  // the line break after the last line
            if (!text.trimmed().isEmpty()) return ShortStringStyle(text, 30, true, QStringLiteral("..."));
        }
        return TranslateText(QStringLiteral("no name"));
    }
    return QString();
}

// ---- TTimeLine: editing ----------------------------------------------------------------------------------

BRS_PUBLISHED(TTimeLine,
    prop("Loop", &Self::Loop).Default(false),
    prop("TimeCritical", &Self::TimeCritical).Default(false))

TTimeLine::TTimeLine(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TTimeLineItem::StaticClass(), Name, {}, Owner), FClock(TimerClock()), FTimer(new TThreadTimer)
{
    // The interval is both the time between ticks and the step by which each tick moves the
    // position: 25 ticks move it by 1000 ms.
    FTimer->SetInterval(40);
    FTimer->OnTimer = TNotifyEvent(this, &TTimeLine::RunTick);
}

TTimeLine::~TTimeLine()
{
    // The timer calls RunTick on this object, so it is stopped and deleted before the base class
    // is destroyed.
    FTimer->SetEnabled(false);
    delete FTimer;
}

TTimeLineItem* TTimeLine::Add()
{
    std::lock_guard guard(FLock);
    return static_cast<TTimeLineItem*>(TXOMClass::Add());
}

// Appends a slide after the last picture, set up from the options; without options a default set
// serves for the length of the call. Without an image nothing is added.
TTimeLineItem* TTimeLine::AddSlideShowItem(TImageItem* Image, TOptions* Options)
{
    if (!Image) return nullptr;
    std::unique_ptr<TOptions> defaults;
    if (!Options) Options = (defaults = std::make_unique<TOptions>()).get();
    std::lock_guard guard(FLock);
    // The new slide starts where the pictures end: after slides at 0..5000 and 5000..8000 it
    // starts at 8000. Sounds do not push it back, since Duration counts pictures only.
    const int64_t start = Duration();
    TTimeLineItem* item = Add();
    item->ItemType = ttSlide;
    TSlideShowItem* slide = item->SlideItem();
    slide->ImageItem()->Assign(Image);
    slide->FileName = Image->FileName;
    slide->SetCaptionsFont(Options->SlideShowCaptionsFont());
    slide->CaptionsColor = Options->SlideShowCaptionsColor;
    slide->CaptionsPosition = Options->SlideShowCaptionsPosition;
    slide->CaptionsType = Options->SlideShowCaptionsType;
    slide->CropToRatio = Options->SlideShowCropToRatio;
    slide->EffectSetting = Options->SlideShowEffectSetting;
    slide->Effect = Options->SlideShowEffect;
    slide->ShowTimeMs = 2000;
    slide->Background = Options->SlideShowBackground;
    if (slide->Caption.isEmpty()) slide->Caption = Image->GetImageName();
    if (Options->SlideShowCaptions) {
        TImageCaption* caption = slide->CaptionList()->Add();
        // The placeholder itself is stored, not the name of this image.
        caption->CaptionText()->Add(QStringLiteral("%ImageName"));
        caption->SetCaptionsFont(Options->SlideShowCaptionsFont());
        caption->CaptionsBorder = bsNone;
        caption->CaptionSpacing = 10;
        caption->CaptionsPosition = Options->SlideShowCaptionsPosition;
        caption->CaptionOffsetY = 10;
        caption->CaptionOffsetX = 0;
        caption->Outlined = true;
        caption->OutlineColor = clBlack;
        caption->OutlineWidth = 1;
        caption->CaptionsColor = Options->SlideShowCaptionsColor;
        caption->RelativeSizes = true;
        caption->RelativityWidth = 418;
        caption->RelativityHeight = 445;
    }
    // The speed is in seconds, so 5 gives 5000 ms. Widening before the multiplication keeps a
    // large value from overflowing int, and a negative one ends as 0.
    item->Duration = ClampToTime(int64_t(Options->SlideShowSpeed) * 1000);
    item->StartPoint = ClampToTime(start);
    return item;
}

// Adds a title at the very beginning, not after the last picture as AddSlideShowItem does, so it
// can lie over a slide that is already there. PrepareTo deals with such overlaps.
TTimeLineItem* TTimeLine::AddTitleItem(TOptions* Options)
{
    std::unique_ptr<TOptions> defaults;
    if (!Options) Options = (defaults = std::make_unique<TOptions>()).get();
    std::lock_guard guard(FLock);
    TTimeLineItem* item = Add();
    item->ItemType = ttTitle;
    TSlideShowItem* slide = item->SlideItem();
    slide->FileName.clear();
    slide->SetCaptionsFont(Options->SlideShowCaptionsFont());
    slide->CaptionsColor = Options->SlideShowCaptionsColor;
    slide->CaptionsPosition = Options->SlideShowCaptionsPosition;
    slide->CaptionsType = Options->SlideShowCaptionsType;
    slide->CropToRatio = Options->SlideShowCropToRatio;
    // Effect and its setting are fixed for titles; the options supply only the remaining slide
    // settings.
    slide->EffectSetting = teOne;
    slide->Effect = 118;
    slide->ShowTimeMs = 2000;
    slide->Background = Options->SlideShowBackground;
    slide->Captions = true;
    TImageCaption* caption = slide->CaptionList()->Add();
    caption->CaptionText()->Add(TranslateText(QStringLiteral("(( Your Title Here ))")));
    TFont* font = caption->CaptionsFont();
    font->Name = QStringLiteral("Arial");
    font->SetSize(72);
    font->Style = TFontStyles().Include(fsBold);
    font->Color = TColor(0x0080FF);
    caption->CaptionsBorder = bsNone;
    caption->CaptionsPosition = olCentered;
    caption->CaptionOffsetX = 0;
    caption->CaptionOffsetY = 0;
    caption->Outlined = true;
    caption->OutlineColor = clBlack;
    caption->OutlineWidth = 1;
    caption->CaptionsColor = SlideOverlayColor;
    caption->RelativeSizes = true;
    caption->RelativityHeight = PositionedScreenHeight();
    item->Duration = ClampToTime(int64_t(Options->SlideShowSpeed) * 1000);
    item->StartPoint = 0;
    return item;
}

TTimeLineItem* TTimeLine::AddMusicFile(const QString& FileName)
{
    std::lock_guard guard(FLock);
    TTimeLineItem* item = Add();
    item->ItemType = ttMusic;
    TSlideShowSoundFile* sound = item->SoundItem();
    sound->FileName = FileName;
    sound->StartPosition = 0;
    sound->FadeInTime = 1500;
    sound->FadeOutTime = 1500;
    sound->SetVolume(50);
    // The stream of the new record is empty, so PlayTime measures the file by its name, which must
    // therefore be set first. A missing or unreadable file gives a duration of 0, and the item is
    // added all the same.
    item->Duration = sound->PlayTime();
    item->StartPoint = 0;
    return item;
}

// Unlike music, a comment takes the bytes of its file into the item, so they are loaded before
// PlayTime measures them. If loading fails the item is still added.
TTimeLineItem* TTimeLine::AddAudioCommentFile(const QString& FileName)
{
    std::lock_guard guard(FLock);
    TTimeLineItem* item = Add();
    item->ItemType = ttAudioComment;
    TSlideShowSoundFile* sound = item->SoundItem();
    sound->FileName = FileName;
    sound->LoadStreamFromFile();
    item->Duration = sound->PlayTime();
    item->StartPoint = 0;
    return item;
}

// Turns the sound attached to a picture into an audio comment item of its own, tied to the picture
// by a shared GroupTag. Returns null and changes nothing when Item is null, is no picture or has
// no sound.
TTimeLineItem* TTimeLine::AddAudioCommentForItem(TTimeLineItem* Item)
{
    if (!Item || !Item->IsPicture()) return nullptr;
    TImageItem* image = Item->SlideItem()->ImageItem();
    if (!image->HasWave()) return nullptr;
    QBuffer wave;
    wave.open(QIODevice::ReadWrite);
    image->ExtractWav(&wave);
    std::lock_guard guard(FLock);
    // A picture that already belongs to a group keeps its tag, and the comment joins that group.
    if (Item->GroupTag.isEmpty()) Item->GroupTag = TOMService::NewGUID();
    TTimeLineItem* comment = Add();
    comment->ItemType = ttAudioComment;
    comment->StartPoint = Item->StartPoint;
    comment->GroupTag = Item->GroupTag;
    comment->SlideItem()->FileName = Item->SlideItem()->FileName;
    TSlideShowSoundFile* sound = comment->SoundItem();
    // The bytes must be in place before PlayTime is asked, since it reads the stream first. The
    // file name below is only a label derived from the image; no such file is written here.
    sound->SoundStream = wave.data();
    sound->FileName = QFileInfo(image->FileName).completeBaseName() + QStringLiteral(".wav");
    const uint32_t length = sound->PlayTime();
    // The picture is lengthened to fit the sound but never shortened, and the comment takes the
    // same duration. A 2000 ms slide with a 3500 ms sound makes both 3500; a 5000 ms slide makes
    // both 5000. Later items are not moved, so they may now overlap.
    if (Item->Duration < length) Item->Duration = length;
    comment->Duration = Item->Duration;
    return comment;
}

// Moves the items that start after Item by Delta; Item itself stays. With Item at 2000 and Delta
// 500, an item at 3000 goes to 3500, while another one at 2000 moves only when Inclusive is set.
// With Delta -4000 the item at 3000 stops at 0.
void TTimeLine::ShiftItemsAfter(TTimeLineItem* Item, int64_t Delta, TTimelineItemTypes Types, bool Inclusive)
{
    if (!Item) return;
    std::lock_guard guard(FLock);
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* other = Items(i);
        // Items with a group tag are taken whatever their type, so a comment moves along with its
        // picture even if Types names pictures only.
        if (other == Item || !(other->IsOfTypes(Types) || !other->GroupTag.isEmpty())) continue;
        if (Inclusive ? other->StartPoint < Item->StartPoint : other->StartPoint <= Item->StartPoint) continue;
        other->StartPoint = ClampToTime(int64_t(other->StartPoint) + Delta);
        // Members of Item's own group do not keep the shift: they are set to the start of Item.
        if (!Item->GroupTag.isEmpty() && Item->GroupTag.compare(other->GroupTag, Qt::CaseInsensitive) == 0)
            other->StartPoint = Item->StartPoint;
    }
}

// Copies start and duration of Item to the other members of its group. An empty tag means no
// group. True says that another member exists, not that its times have changed.
bool TTimeLine::SyncGroup(TTimeLineItem* Item)
{
    if (!Item || Item->GroupTag.isEmpty()) return false;
    std::lock_guard guard(FLock);
    bool any = false;
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* other = Items(i);
        if (other == Item || other->GroupTag != Item->GroupTag) continue;
        other->StartPoint = Item->StartPoint;
        other->Duration = Item->Duration;
        any = true;
    }
    return any;
}

void TTimeLine::DeleteDataObject(TBaseSlideShowItem* Object)
{
    if (!Object) return;
    std::lock_guard guard(FLock);
    // Searches afresh after each deletion, because deleting shifts the indexes, and ends when no
    // item holds the object. FindDataObject compares addresses only, so Object is not read once
    // its item is gone.
    while (TTimeLineItem* item = FindDataObject(Object)) {
        // The other members of the group are only marked omDeleted here; the item that holds the
        // object is deleted outright.
        if (!item->GroupTag.isEmpty())
            for (int i = 0; i < Count(); ++i)
                if (Items(i) != item && Items(i)->GroupTag == item->GroupTag) Items(i)->SetState(omDeleted);
        Delete(IndexOf(item));
    }
}

// Deletes this one item and leaves its group alone, unlike DeleteDataObject. An item that is not
// in the list is ignored.
void TTimeLine::DeleteItem(TTimeLineItem* Item)
{
    std::lock_guard guard(FLock);
    const int index = IndexOf(Item);
    if (index >= 0) Delete(index);
}

// ---- TTimeLine: queries ----------------------------------------------------------------------------------

TTimeLineItem* TTimeLine::FindDataObject(const TBaseSlideShowItem* Object) const
{
    std::lock_guard guard(FLock);
    // Both payloads are compared whatever the ItemType, so an item is also found by the payload
    // its type does not use.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->SlideItem() == Object || Items(i)->SoundItem() == Object) return Items(i);
    return nullptr;
}

TTimeLineItem* TTimeLine::FindFileName(const QString& Name) const
{
    std::lock_guard guard(FLock);
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        // Without this line a title would be compared by its unused sound record, whose empty name
        // would match an empty Name.
        if (item->ItemType == ttTitle) continue;
        const QString& file = item->ItemType == ttSlide ? item->SlideItem()->FileName : item->SoundItem()->FileName;
        if (file.compare(Name, Qt::CaseInsensitive) == 0) return item;
    }
    return nullptr;
}

int TTimeLine::CountTypes(TTimelineItemTypes Types) const
{
    std::lock_guard guard(FLock);
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += Items(i)->IsOfTypes(Types);
    return n;
}

int TTimeLine::DeleteTypes(TTimelineItemTypes Types)
{
    std::lock_guard guard(FLock);
    int n = 0;
    // Runs backwards because a deletion moves the later items down: going forwards, deleting index
    // 1 would put the next item at 1 while the loop went on to 2.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->IsOfTypes(Types)) {
            Delete(i);
            ++n;
        }
    return n;
}

int TTimeLine::EnumTypes(TTimelineItemTypes Types, TTimeLine* Target) const
{
    if (!Target || Target == this) return 0;
    // Takes both locks in one step that avoids deadlock, so two time lines copying into each other
    // at once do not block. The check above keeps the same lock from being passed twice.
    std::scoped_lock guard(FLock, Target->FLock);
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        if (!item->IsOfTypes(Types)) continue;
        // An item already present under the same GUID is overwritten rather than added again.
        // Items of the target that have no match here stay.
        auto* there = static_cast<TTimeLineItem*>(Target->FindByGUID(item->GUID()));
        (there ? there : Target->Add())->Assign(item);
    }
    return 0;
}

// Gives the number of Item among those of the types, counted from 1 in list order: in slide,
// music, slide the last slide is number 2. If Item is not in the list, the result is the count of
// all matching items.
int TTimeLine::CountInTypes(TTimelineItemTypes Types, const TTimeLineItem* Item) const
{
    std::lock_guard guard(FLock);
    int n = 0;
    for (int i = 0; i < Count(); ++i) {
        n += Items(i)->IsOfTypes(Types);
        if (Items(i) == Item) break;
    }
    return n;
}

TTimeLineItem* TTimeLine::FindBest(TTimelineItemTypes Types, const TTimeLineItem* Skip,
                                   const std::function<bool(const TTimeLineItem*)>& Accept, bool Greatest) const
{
    // The search behind the first, last, next and previous queries, so the list need not be
    // sorted. Both comparisons are strict, so of several items with the same best start the one
    // earliest in the list wins, also when looking for the greatest.
    std::lock_guard guard(FLock);
    TTimeLineItem* best = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        if (item == Skip || !item->IsOfTypes(Types) || !Accept(item)) continue;
        if (!best || (Greatest ? item->StartPoint > best->StartPoint : item->StartPoint < best->StartPoint)) best = item;
    }
    return best;
}

TTimeLineItem* TTimeLine::FindFirstItem(TTimelineItemTypes Types) const
{
    return FindBest(Types, nullptr, [](const TTimeLineItem*) { return true; }, false);
}

TTimeLineItem* TTimeLine::FindLastItem(TTimelineItemTypes Types) const
{
    return FindBest(Types, nullptr, [](const TTimeLineItem*) { return true; }, true);
}

// Only items that start strictly later count, so one that starts together with Item is passed
// over. With starts 0, 2000 and 2000, the next after either 2000 is none, or the item at 0 when
// Loop is set. In a loop with a single matching item the result can be Item itself.
TTimeLineItem* TTimeLine::FindNextItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const
{
    if (!Item) return nullptr;
    const uint32_t from = Item->StartPoint;
    TTimeLineItem* next = FindBest(Types, Item, [from](const TTimeLineItem* x) { return x->StartPoint > from; }, false);
    return next || !Loop ? next : FindFirstItem(Types);
}

// The mirror of FindNextItem: strictly earlier starts only, and with Loop set the first item wraps
// round to the last.
TTimeLineItem* TTimeLine::FindPreviousItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const
{
    if (!Item) return nullptr;
    const uint32_t from = Item->StartPoint;
    TTimeLineItem* previous = FindBest(Types, Item, [from](const TTimeLineItem* x) { return x->StartPoint < from; }, true);
    return previous || !Loop ? previous : FindLastItem(Types);
}

// Finds the item that starts exactly when Item ends: after 0..2000 one at 2000 is found, one at
// 2001 is not.
TTimeLineItem* TTimeLine::FindConcurrentItem(TTimelineItemTypes Types, const TTimeLineItem* Item) const
{
    return Item ? FindItemStarting(Types, Item, Item->EndPoint()) : nullptr;
}

TTimeLineItem* TTimeLine::FindItemStarting(TTimelineItemTypes Types, const TTimeLineItem* Skip, int64_t Point) const
{
    std::lock_guard guard(FLock);
    for (int i = 0; i < Count(); ++i)
        if (Items(i) != Skip && Items(i)->IsOfTypes(Types) && Items(i)->StartPoint == Point) return Items(i);
    return nullptr;
}

TTimeLineItem* TTimeLine::FindItemAt(TTimelineItemTypes Types, int64_t Position) const
{
    std::lock_guard guard(FLock);
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        // The end does not belong to the item: at 2000 an item 0..2000 is over and one starting at
        // 2000 is found. An item of duration 0 is never found, and of overlapping items the first
        // in the list is taken.
        if (item->IsOfTypes(Types) && item->StartPoint <= Position && Position < item->EndPoint()) return item;
    }
    return nullptr;
}

void TTimeLine::SortTimeLine()
{
    std::lock_guard guard(FLock);
    // A stable sort: items that start together keep their order. Items move only by Exchange.
    std::vector<TTimeLineItem*> order;
    for (int i = 0; i < Count(); ++i) order.push_back(Items(i));
    std::stable_sort(order.begin(), order.end(),
                     [](const TTimeLineItem* a, const TTimeLineItem* b) { return a->StartPoint < b->StartPoint; });
    for (int i = 0; i < int(order.size()); ++i) {
        // The index is looked up each time because earlier exchanges have moved items; places
        // before i are final. To turn C, A, B into A, B, C, the first exchange gives A, C, B and
        // the second A, B, C.
        const int at = IndexOf(order[i]);
        if (at != i) Exchange(i, at);
    }
}

// The furthest end of a picture, 0 when there is none. Sounds do not count: 60 seconds of music
// under 10 seconds of slides give 10000.
int64_t TTimeLine::Duration() const
{
    std::lock_guard guard(FLock);
    int64_t end = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IsPicture()) end = std::max(end, Items(i)->EndPoint());
    return end;
}

// Rebuilds Target for playing: its old items are cleared, sounds are copied unchanged, and
// pictures go through a list of periods that splits overlaps. The items of this time line keep
// their values, but their order changes because it is sorted first.
void TTimeLine::PrepareTo(TTimeLine* Target)
{
    if (!Target) return;
    if (Target == this) throw Exception(TranslateText(QStringLiteral("Can not prepare the timeline to itself")));
    std::scoped_lock guard(FLock, Target->FLock);
    Target->Clear();
    Target->TimeCritical = TimeCritical;
    Target->Loop = Loop;
    Target->SetInterval(Interval());
    SortTimeLine();

    TPeriods periods;
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        if (!item->IsPicture()) {
            Target->Add()->Assign(item);
            continue;
        }
        int64_t from = item->StartPoint;
        // A title that starts together with a slide begins 100 ms later, so that the two periods
        // do not share a starting moment: a title at 0 over a slide at 0 enters as 100 up to its
        // end.
        if (item->ItemType == ttTitle && FindItemStarting(TypeBit(ttSlide), item, item->StartPoint)) from += 100;
        TPeriod* period = periods.AddPeriod(TimeLineMsToDateTime(from), TimeLineMsToDateTime(item->EndPoint()));
        // The period remembers its source item, so the copies below can be made from it after the
        // split.
        period->SetDataObject(item);
    }
    periods.SplitOverlap();
    for (int i = 0; i < periods.Count(); ++i) {
        TPeriod* period = periods.Items(i);
        auto* source = static_cast<TTimeLineItem*>(period->DataObject());
        TTimeLineItem* copy = Target->Add();
        copy->Assign(source);
        // An item may come back as several periods, and each copy needs a GUID of its own to be
        // told apart.
        copy->GetNewGUID();
        const int64_t from = TimeLineDateTimeToMs(period->FromMoment());
        copy->StartPoint = ClampToTime(from);
        // The length is taken between the two rounded moments, so start plus duration meets the
        // rounded end exactly and no stray millisecond arises between neighbours.
        copy->Duration = ClampToTime(TimeLineDateTimeToMs(period->ToMoment()) - from);
        if (period->FromMinus()) copy->SlideItem()->ShowTimeMs = 0;
    }
    TPeriods gaps;
    // Gaps in the picture periods get an empty slide: between 0..2000 and 5000..8000 a filler
    // starts at 2000 and lasts 3000. Fillers land at the end of the list; StartLocked sorts it
    // before playing.
    periods.GetGaps(&gaps);
    for (int i = 0; i < gaps.Count(); ++i) {
        const int64_t from = TimeLineDateTimeToMs(gaps.Items(i)->FromMoment());
        const int64_t length = TimeLineDateTimeToMs(gaps.Items(i)->ToMoment()) - from;
        // A gap narrower than the rounding comes out with no length and needs no filler.
        if (length <= 0) continue;
        TTimeLineItem* filler = Target->Add();
        filler->ItemType = ttSlide;
        filler->SlideItem()->Effect = 118;
        filler->SlideItem()->ShowTimeMs = 1000;
        filler->StartPoint = ClampToTime(from);
        filler->Duration = ClampToTime(length);
    }
}

// ---- TTimeLine: playing ----------------------------------------------------------------------------------

void TTimeLine::Fire(const TPending& Pending)
{
    // Must run without FLock held. A listener that throws a standard exception is logged, and the
    // ones after it are still called.
    for (const auto& [event, sender] : Pending) {
        try {
            if (event) event(sender);
        } catch (const std::exception& e) {
            qCWarning(lcModel) << "time line listener failed:" << e.what();
        }
    }
}

// Brings the flags of the items in line with the position New and queues the events of the move;
// the caller holds FLock. For an item at 2000..5000, going from 1000 to 3000 starts it and going
// from 3000 to 6000 stops it. A jump from 1000 to 6000 passes over an item not yet started without
// an event.
void TTimeLine::UpdateItems(int64_t Old, int64_t New, TPending& Pending)
{
    const bool playing = (FState & tsPlaying) != 0;
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        const int64_t start = item->StartPoint, end = item->EndPoint();
        if (New < start) {
            if (Old != New && item->Started) Pending.emplace_back(OnStopItem, item);
            item->Started = item->Ended = false;
        } else if (New < end) {
            if (Old < start || Old >= end) item->Started = false;
            // Pictures are started even when the show is not playing, so moving the position shows
            // the right slide; sounds start only while playing.
            if (Old != New && !item->Started && (item->IsPicture() || playing)) Pending.emplace_back(OnStartItem, item);
            item->Started = true;
            item->Ended = false;
        } else {
            if (Old != New && item->Started && !item->Ended) Pending.emplace_back(OnStopItem, item);
            // Both flags set means finished, so RunTick neither starts nor stops the item.
            item->Started = item->Ended = true;
        }
    }
}

// Begins a run; the caller holds FLock and fires the queue afterwards. RunTick also uses it to
// begin the next round of a loop.
void TTimeLine::StartLocked(int64_t Position, TPending& Pending)
{
    SortTimeLine();
    FStartTick = FClock.NowMs();
    const int64_t old = FPosition;
    FPosition = std::max<int64_t>(Position, 0);
    UpdateItems(old, FPosition, Pending);
    // The run length is fixed here; later edits to the items do not change it until the next
    // start.
    FRunLength = Duration();
    // Items that start right at this position are reset so that the first tick starts them.
    // Starting at 0 from a stopped show is no move, so UpdateItems has marked them as started
    // without queuing an event.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->StartPoint == FPosition) Items(i)->Started = Items(i)->Ended = false;
    Pending.emplace_back(OnStart, this);
    FState = tsPlaying;
    FTimer->SetEnabled(true);
}

// Ends the run; the caller holds FLock. Items still running get their OnStopItem in any case;
// Notify governs only the events of the time line itself.
void TTimeLine::StopLocked(bool Notify, TPending& Pending)
{
    FTimer->SetEnabled(false);
    FState |= tsPaused;
    for (int i = 0; i < Count(); ++i) {
        TTimeLineItem* item = Items(i);
        if (!item->Started || item->Ended) continue;
        Pending.emplace_back(OnStopItem, item);
        item->Ended = true;
    }
    FState = tsStopped;
    FPosition = 0;
    if (Notify) {
        Pending.emplace_back(OnNewPosition, this);
        Pending.emplace_back(OnStop, this);
    }
}

void TTimeLine::Start(int64_t Position)
{
    // Events are gathered under the lock and fired after it is released. A listener that waits for
    // another thread which itself needs this time line would otherwise block both.
    TPending pending;
    {
        std::lock_guard guard(FLock);
        StartLocked(Position, pending);
    }
    Fire(pending);
}

void TTimeLine::Stop(bool Notify)
{
    TPending pending;
    {
        std::lock_guard guard(FLock);
        StopLocked(Notify, pending);
    }
    Fire(pending);
}

// Only adds the paused bit, so IsPlaying stays true during a pause and the position is kept. No
// events are sent.
void TTimeLine::Pause()
{
    std::lock_guard guard(FLock);
    FTimer->SetEnabled(false);
    FState |= tsPaused;
}

// Continues from the kept position. It does not set the playing bit, so RunTick does nothing
// unless Start has run before.
void TTimeLine::Resume()
{
    std::lock_guard guard(FLock);
    FTimer->SetEnabled(true);
    FState &= ~tsPaused;
}

bool TTimeLine::IsPlaying() const
{
    std::lock_guard guard(FLock);
    return (FState & tsPlaying) != 0;
}

bool TTimeLine::IsPaused() const
{
    std::lock_guard guard(FLock);
    return (FState & tsPaused) != 0;
}

int64_t TTimeLine::Position() const
{
    std::lock_guard guard(FLock);
    return FPosition;
}

// Moves the position, with values below 0 taken as 0, and starts or stops the items affected.
// Neither the run state nor the timer changes, and OnNewPosition is not sent.
void TTimeLine::SetPosition(int64_t Value)
{
    TPending pending;
    {
        std::lock_guard guard(FLock);
        const int64_t old = FPosition;
        FPosition = std::max<int64_t>(Value, 0);
        UpdateItems(old, FPosition, pending);
    }
    Fire(pending);
}

int TTimeLine::Interval() const
{
    std::lock_guard guard(FLock);
    return FTimer->Interval();
}

void TTimeLine::SetInterval(int Value)
{
    std::lock_guard guard(FLock);
    // At least 1, since each tick moves the position by the interval and 0 would leave it standing
    // still.
    FTimer->SetInterval(std::max(Value, 1));
}

int TTimeLine::State() const
{
    std::lock_guard guard(FLock);
    return FState;
}

// Milliseconds on the clock from the start of the run to the moment RunTick started the item;
// before that the value says nothing. StopRunTick does the same for the stop.
int64_t TTimeLine::StartRunTick(const TTimeLineItem* Item) const
{
    std::lock_guard guard(FLock);
    return Item ? Item->StartTick - FStartTick : 0;
}

int64_t TTimeLine::StopRunTick(const TTimeLineItem* Item) const
{
    std::lock_guard guard(FLock);
    return Item ? Item->StopTick - FStartTick : 0;
}

void TTimeLine::RunTick(TPersistent*)
{
    TPending pending;
    int64_t t0 = 0;
    {
        std::lock_guard guard(FLock);
        if (!(FState & tsPlaying)) return;
        t0 = FClock.NowMs();
        // Moves by the nominal interval, not by the time measured, so a late tick delays the show
        // rather than skipping part of it; TimeCritical below adds the time spent in the tick.
        FPosition += FTimer->Interval();
        pending.emplace_back(OnNewPosition, this);
        // Stops are handled before starts, so when one slide follows another the old one's stop
        // reaches the listeners first.
        for (int i = 0; i < Count(); ++i) {
            TTimeLineItem* item = Items(i);
            if (!item->Started || item->Ended) continue;
            // An item that outlasts the show is cut at the run length. Music up to 60000 in a show
            // of 10000 with a fade of 1500 is due once the position passes 8500, at 8520 with 40
            // ms ticks, which leaves time to fade out. Pictures, and sounds without a fade, are
            // due at the end itself.
            const int64_t end = std::min(item->EndPoint(), FRunLength);
            const int64_t fade = item->IsPicture() ? 0 : item->SoundItem()->FadeOutTime;
            const bool due = fade > 0 ? end - fade < FPosition : FPosition >= end;
            if (!due) continue;
            item->StopTick = FClock.NowMs();
            pending.emplace_back(OnStopItem, item);
            item->Ended = true;
        }
        for (int i = 0; i < Count(); ++i) {
            TTimeLineItem* item = Items(i);
            if (FPosition < item->StartPoint || item->Started) continue;
            item->Started = true;
            item->Ended = false;
            item->StartTick = FClock.NowMs();
            // An item so short that a single tick passes both its start and its end is marked as
            // started but not announced.
            if (item->EndPoint() >= FPosition) pending.emplace_back(OnStartItem, item);
        }
    }
    Fire(pending);
    // The list is used again below; without clearing, the same events would be fired twice.
    pending.clear();
    {
        std::lock_guard guard(FLock);
        if (!(FState & tsPlaying)) return;  // a listener stopped the show
        // Adds the time this tick and its listeners took: if they needed 120 ms, a 40 ms tick
        // moves the position by 160 in all.
        if (TimeCritical) FPosition += FClock.NowMs() - t0;
        // Checked after the listeners have run, because they may have moved the position.
        if (FPosition >= FRunLength) {
            if (Loop)
                StartLocked(0, pending);
            else
                StopLocked(true, pending);
        }
    }
    Fire(pending);
}

}  // namespace brs
