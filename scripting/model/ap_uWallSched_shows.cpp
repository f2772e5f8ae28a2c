// The data model's script library: slide shows (the slide and sound entries and their lists, the time line
// with its items, the show model), the burn list and the upload state of web galleries. Each member calls
// the object's operation of the same name; item type sets travel as the low byte of the script's integer
// (bit n for the type of ordinal n), the play state as its one byte.
#include "ap_uWallSched.h"

#include "model/uSlideShow.h"
#include "model/uWallSched.h"

namespace brs::script::wallsched {

namespace {

// A set of item types as scripts pass it: a bit pattern (its low byte; bits above the four types select
// nothing) or an array of type ordinals.
using TTypes = TSet<TTimelineItemType>;
// Wrappers that take a type set go through this mask before the object sees it. A script value of
// 0x105 becomes 0x05 here, which selects the types with ordinals 0 and 2.
TTimelineItemTypes Bits(TTypes types) { return TTimelineItemTypes(types.Bits() & 0xFF); }

// ---- Slides and sounds ---------------------------------------------------------------------------------

bool ContainsPictureV(TSlideShowItem& s) { return s.ContainsPicture(); }
// The graphic is handed on as the plain pointer the script layer delivered, with no test on this
// side.
void ENumGraphicV(TSlideShowItem& s, TGraphic* graphic) { s.ENumGraphic(graphic); }
void StoreGraphicV(TSlideShowItem& s, TGraphic* graphic, TDateTime date) { s.StoreGraphic(graphic, date); }
bool OverlayP(const TSlideShowItem& s) { return s.Overlay(); }
void SetOverlayP(TSlideShowItem& s, bool value) { s.SetOverlay(value); }

// Functions ending in V are bound as methods and those ending in P as property accessors. Members
// whose signature scripts can use as it is, such as Assign, are bound by member pointer without a
// wrapper.
void DefineSlideShowItem(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMethod(cls, QStringLiteral("Assign"), &TSlideShowItem::Assign);
    BindSelfMethod(cls, QStringLiteral("ContainsPicture"), &ContainsPictureV);
    BindSelfMethod(cls, QStringLiteral("ENumGraphic"), &ENumGraphicV);
    BindSelfMethod(cls, QStringLiteral("StoreGraphic"), &StoreGraphicV);
    BindBytes(cls, "PictureStream", &TSlideShowItem::PictureStream);
    // With a getter and a setter, Overlay can be read and assigned. Properties bound with a getter
    // alone give scripts no way to write.
    BindSelfProperty(cls, QStringLiteral("Overlay"), &OverlayP, &SetOverlayP);
}

// The TNilable result lets a lookup answer nil to the script as an ordinary value, so scripts test
// for nil after the call.
TNilable<TSlideShowItem> FindSlideV(TSlideShowItems& l, QString name) { return l.FindFileName(name); }

// The unsigned 32-bit play time is capped before it becomes the script's signed integer. A value
// of 3000000000 comes out as 2147483647; a bare cast would turn it into -1294967296.
int PlayTimeP(const TSlideShowSoundFile& s) { return int(std::min<uint32_t>(s.PlayTime(), INT32_MAX)); }

void DefineSoundFile(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMethod(cls, QStringLiteral("Assign"), &TSlideShowSoundFile::Assign);
    BindBytes(cls, "SoundStream", &TSlideShowSoundFile::SoundStream);
    // PlayTime has a getter alone, so a script cannot assign it, while Track next to it is bound
    // straight to the data member.
    BindSelfProperty(cls, QStringLiteral("PlayTime"), &PlayTimeP);
    BindField(cls, QStringLiteral("Track"), &TSlideShowSoundFile::Track);
}

void EnumSoundNamesV(TSlideShowSoundFiles& l, TStrings* list) { l.EnumFileNames(list); }
void ReadSoundsV(TSlideShowSoundFiles& l, TStrings* strings) { l.ReadFromStrings(strings); }
TNilable<TSlideShowSoundFile> FindSoundV(TSlideShowSoundFiles& l, QString name) { return l.FindFileName(name); }
// Returns the entry the list answers with, so a script can go on to set members such as Track on
// it.
TNilable<TSlideShowSoundFile> AddSoundV(TSlideShowSoundFiles& l, QString name) { return l.AddFile(name); }
bool MergeV(TSlideShowSoundFiles& l, QString fileName) { return l.Merge(fileName); }
// Takes the list as const: building the text changes no entry. There is no matching setter, so
// scripts fill the list through ReadFromStrings, AddFile or Merge.
QString CommaTextP(const TSlideShowSoundFiles& l) { return l.CommaText(); }

void DefineSoundFiles(TatScriptClass& cls)
{
    BindSelfMethod(cls, QStringLiteral("EnumFileNames"), &EnumSoundNamesV);
    BindSelfMethod(cls, QStringLiteral("ReadFromStrings"), &ReadSoundsV);
    BindSelfMethod(cls, QStringLiteral("FindFileName"), &FindSoundV);
    BindSelfMethod(cls, QStringLiteral("AddFile"), &AddSoundV);
    BindSelfMethod(cls, QStringLiteral("Merge"), &MergeV);
    BindSelfProperty(cls, QStringLiteral("CommaText"), &CommaTextP);
    // Names both the list and the element type, because access to the entries has to yield
    // TSlideShowSoundFile objects and not just a common base.
    BindItems<TSlideShowSoundFiles, TSlideShowSoundFile>(cls);
}

// ---- The time line -------------------------------------------------------------------------------------

int64_t EndPointP(const TTimeLineItem& i) { return i.EndPoint(); }
QString CaptionP(const TTimeLineItem& i) { return i.Caption(); }

void DefineTimeLineItem(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // The end point is computed by the item and bound without a setter. It stays 64 bits wide on
    // its way to the script, as do the positions and ticks of the time line.
    BindSelfProperty(cls, QStringLiteral("EndPoint"), &EndPointP);
    BindField(cls, QStringLiteral("Started"), &TTimeLineItem::Started, true);
    BindField(cls, QStringLiteral("Ended"), &TTimeLineItem::Ended, true);
    // The slide, the sound, or nil for a title.
    TatProperty& data = cls.DefineProp(QStringLiteral("DataObject"), 0, [](TatCall& call) {
        // The cast settles the Variant on a TPersistent pointer, one object form for slides and
        // sounds alike. A null pointer stays null through it, which is how a title comes to answer
        // nil.
        call.Result = Variant(static_cast<TPersistent*>(binding::Self<TTimeLineItem>(call).DataObject()));
    });
    // The getter above is a raw call handler with no typed C++ result, so the kind the script sees
    // is written out by hand.
    data.Kind = QStringLiteral("object TObject");
    BindSelfProperty(cls, QStringLiteral("Caption"), &CaptionP);
}

// The queries a time line and a show share by name (the show asks its time line).
template <class T>
TTimeLine& LineOf(T& self)
{
    // The test has to be made at compile time: both branches sit in one template, and the one not
    // taken must not be compiled for a T it does not fit. The second branch dereferences the
    // pointer, so a show needs its time line in place before a finder is called on it.
    if constexpr (std::is_same_v<T, TTimeLine>) return self;
    else return *self.TimeLine();
}
// One body per query serves both classes. LineOf picks the time line, Bits narrows the type set,
// and the search itself is left to the time line.
template <class T>
TNilable<TTimeLineItem> FindFirstV(T& s, TTypes types) { return LineOf(s).FindFirstItem(Bits(types)); }
template <class T>
TNilable<TTimeLineItem> FindLastV(T& s, TTypes types) { return LineOf(s).FindLastItem(Bits(types)); }
// The reference item may be nil. It is passed on untouched, so the meaning of a search without a
// starting item is settled by the time line and is the same for a time line and a show.
template <class T>
TNilable<TTimeLineItem> FindPreviousV(T& s, TTypes types, TNilable<TTimeLineItem> item)
{
    return LineOf(s).FindPreviousItem(Bits(types), item);
}
template <class T>
TNilable<TTimeLineItem> FindNextV(T& s, TTypes types, TNilable<TTimeLineItem> item)
{
    return LineOf(s).FindNextItem(Bits(types), item);
}
// Follows the same pattern as the previous and next queries, with the item as the one to compare
// against.
template <class T>
TNilable<TTimeLineItem> FindConcurrentV(T& s, TTypes types, TNilable<TTimeLineItem> item)
{
    return LineOf(s).FindConcurrentItem(Bits(types), item);
}
// Keeps the script's argument order of types, item to skip, then point. The skip item may be nil,
// and the point is a 64-bit time line value like Position.
template <class T>
TNilable<TTimeLineItem> FindStartingV(T& s, TTypes types, TNilable<TTimeLineItem> skip, int64_t point)
{
    return LineOf(s).FindItemStarting(Bits(types), skip, point);
}
template <class T>
TNilable<TTimeLineItem> FindAtV(T& s, TTypes types, int64_t position) { return LineOf(s).FindItemAt(Bits(types), position); }

// Registers the finders under the same script names for whichever class T stands for. It is
// instantiated for the time line and for the show, so a finder added here appears on both and
// needs to work through LineOf.
template <class T>
void BindFinders(TatScriptClass& cls)
{
    BindSelfMethod(cls, QStringLiteral("FindFirstItem"), &FindFirstV<T>);
    BindSelfMethod(cls, QStringLiteral("FindLastItem"), &FindLastV<T>);
    BindSelfMethod(cls, QStringLiteral("FindPreviousItem"), &FindPreviousV<T>);
    BindSelfMethod(cls, QStringLiteral("FindNextItem"), &FindNextV<T>);
    BindSelfMethod(cls, QStringLiteral("FindConcurrentItem"), &FindConcurrentV<T>);
    BindSelfMethod(cls, QStringLiteral("FindItemStarting"), &FindStartingV<T>);
    BindSelfMethod(cls, QStringLiteral("FindItemAt"), &FindAtV<T>);
}

// Both the image and the options are nilable, so a script may leave either out by passing nil, and
// the time line decides how to treat that.
TNilable<TTimeLineItem> AddSlideV(TTimeLine& t, TNilable<TImageItem> image, TNilable<TOptions> options)
{
    return t.AddSlideShowItem(image, options);
}
TNilable<TTimeLineItem> AddTitleV(TTimeLine& t, TNilable<TOptions> options) { return t.AddTitleItem(options); }
// Item and result are both time line items: the argument is the item the comment belongs to, the
// result is what the time line answers for the comment.
TNilable<TTimeLineItem> AddCommentForV(TTimeLine& t, TNilable<TTimeLineItem> item) { return t.AddAudioCommentForItem(item); }
TNilable<TTimeLineItem> AddMusicV(TTimeLine& t, QString fileName) { return t.AddMusicFile(fileName); }
TNilable<TTimeLineItem> AddCommentFileV(TTimeLine& t, QString fileName) { return t.AddAudioCommentFile(fileName); }
// The tick is returned in 64 bits. Narrowing it to the int used for counts would cut off large
// values.
int64_t StartRunTickV(TTimeLine& t, TNilable<TTimeLineItem> item) { return t.StartRunTick(item); }
int64_t StopRunTickV(TTimeLine& t, TNilable<TTimeLineItem> item) { return t.StopRunTick(item); }
// The type set stands third, between the distance and the inclusive flag, in the order scripts
// pass it. The delta is signed, so the type allows a shift in either direction.
void ShiftV(TTimeLine& t, TNilable<TTimeLineItem> item, int64_t delta, TTypes types, bool inclusive)
{
    t.ShiftItemsAfter(item, delta, Bits(types), inclusive);
}
bool SyncGroupV(TTimeLine& t, TNilable<TTimeLineItem> item) { return t.SyncGroup(item); }
// Takes the data object and not the time line item that refers to it. A script holding an item
// reaches this argument through the item's DataObject.
void DeleteDataObjectV(TTimeLine& t, TNilable<TBaseSlideShowItem> object) { t.DeleteDataObject(object); }
// The reverse of DataObject: it starts from the data object and answers the time line item, or
// nil.
TNilable<TTimeLineItem> FindDataObjectV(TTimeLine& t, TNilable<TBaseSlideShowItem> object) { return t.FindDataObject(object); }
TNilable<TTimeLineItem> FindLineFileV(TTimeLine& t, QString name) { return t.FindFileName(name); }
int CountTypesV(TTimeLine& t, TTypes types) { return t.CountTypes(Bits(types)); }
int DeleteTypesV(TTimeLine& t, TTypes types) { return t.DeleteTypes(Bits(types)); }
// The target is a second time line and may be nil. The integer the time line returns goes to the
// script unchanged, as with CountTypes and DeleteTypes.
int EnumTypesV(TTimeLine& t, TTypes types, TNilable<TTimeLine> target) { return t.EnumTypes(Bits(types), target); }
bool HasTypesV(TTimeLine& t, TTypes types) { return t.HasTypes(Bits(types)); }
// Combines the type set with an item that may be nil, and both go on to the time line, which does
// the counting.
int CountInTypesV(TTimeLine& t, TTypes types, TNilable<TTimeLineItem> item) { return t.CountInTypes(Bits(types), item); }
// The target goes back as it came.
void PrepareToV(TTimeLine& t, TNilable<TTimeLine>& target) { t.PrepareTo(target); }

// Read under the time line's lock (its ticks write them).
int IntervalP(const TTimeLine& t) { return t.Interval(); }
// The setters and getters here take no lock of their own. Locking belongs to the time line's
// accessors, so a new property must go through an accessor and not bind the member directly.
void SetIntervalP(TTimeLine& t, int value) { t.SetInterval(value); }
int64_t PositionP(const TTimeLine& t) { return t.Position(); }
// Position is 64 bits wide in both directions, so a script can read a value and write it back
// without loss.
void SetPositionP(TTimeLine& t, int64_t value) { t.SetPosition(value); }
int64_t DurationP(const TTimeLine& t)
{
    return t.Duration();
}
bool IsPlayingP(const TTimeLine& t) { return t.IsPlaying(); }
bool IsPausedP(const TTimeLine& t) { return t.IsPaused(); }
// The mask confines the result to 0 to 255, so a script that compares play states never meets a
// negative number or stray higher bits.
int StateP(const TTimeLine& t) { return t.State() & 0xFF; }

void DefineTimeLine(TatScriptClass& cls)
{
    using L = TTimeLine;
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindSelfMethod(cls, QStringLiteral("AddSlideShowItem"), &AddSlideV);
    BindSelfMethod(cls, QStringLiteral("AddTitleItem"), &AddTitleV);
    BindSelfMethod(cls, QStringLiteral("AddAudioCommentForItem"), &AddCommentForV);
    BindSelfMethod(cls, QStringLiteral("AddMusicFile"), &AddMusicV);
    BindSelfMethod(cls, QStringLiteral("AddAudioCommentFile"), &AddCommentFileV);
    BindSelfMethod(cls, QStringLiteral("StartRunTick"), &StartRunTickV);
    BindSelfMethod(cls, QStringLiteral("StopRunTick"), &StopRunTickV);
    // The four transport calls need no conversion of arguments, so they are bound by member
    // pointer. A script changes IsPlaying, IsPaused and State through them, because those
    // properties have no setter.
    BindMethod(cls, QStringLiteral("Start"), &L::Start);
    BindMethod(cls, QStringLiteral("Pause"), &L::Pause);
    BindMethod(cls, QStringLiteral("Resume"), &L::Resume);
    BindMethod(cls, QStringLiteral("Stop"), &L::Stop);
    BindSelfMethod(cls, QStringLiteral("ShiftItemsAfter"), &ShiftV);
    BindSelfMethod(cls, QStringLiteral("SyncGroup"), &SyncGroupV);
    BindSelfMethod(cls, QStringLiteral("DeleteDataObject"), &DeleteDataObjectV);
    BindSelfMethod(cls, QStringLiteral("FindDataObject"), &FindDataObjectV);
    BindSelfMethod(cls, QStringLiteral("FindFileName"), &FindLineFileV);
    BindSelfMethod(cls, QStringLiteral("CountTypes"), &CountTypesV);
    BindSelfMethod(cls, QStringLiteral("DeleteTypes"), &DeleteTypesV);
    BindSelfMethod(cls, QStringLiteral("EnumTypes"), &EnumTypesV);
    BindSelfMethod(cls, QStringLiteral("HasTypes"), &HasTypesV);
    BindSelfMethod(cls, QStringLiteral("CountInTypes"), &CountInTypesV);
    // Adds the shared queries with T as the time line itself, so LineOf returns the object
    // unchanged.
    BindFinders<L>(cls);
    BindMethod(cls, QStringLiteral("SortTimeLine"), &L::SortTimeLine);
    // PrepareToV takes its target by reference, and the index list marks that parameter. The index
    // counts script arguments from zero, without the time line itself, so it must be adjusted if a
    // parameter is put in front.
    BindSelfMethod(cls, QStringLiteral("PrepareTo"), &PrepareToV, {0});
    BindItems<TTimeLine, TTimeLineItem>(cls);
    // Interval and Position are the two properties here that scripts may assign. The remaining
    // ones report what the time line works out and are bound without a setter.
    BindSelfProperty(cls, QStringLiteral("Interval"), &IntervalP, &SetIntervalP);
    BindSelfProperty(cls, QStringLiteral("Position"), &PositionP, &SetPositionP);
    BindSelfProperty(cls, QStringLiteral("Duration"), &DurationP);
    BindSelfProperty(cls, QStringLiteral("IsPlaying"), &IsPlayingP);
    BindSelfProperty(cls, QStringLiteral("IsPaused"), &IsPausedP);
    BindSelfProperty(cls, QStringLiteral("State"), &StateP);
}

// ---- The show ------------------------------------------------------------------------------------------

void LoadShowV(TSlideShowModel& m, QString fileName, bool compressed) { m.Load(fileName, compressed); }
// Has the same script name as the time line's method but one more argument, the check flag, which
// goes to the model. Scripts therefore call the two with different argument lists.
TNilable<TTimeLineItem> AddShowSlideV(TSlideShowModel& m, TNilable<TImageItem> image, TNilable<TOptions> options, bool check)
{
    return m.AddSlideShowItem(image, options, check);
}
TNilable<TTimeLineItem> AddShowCommentV(TSlideShowModel& m, TNilable<TTimeLineItem> item) { return m.AddAudioCommentForItem(item); }
// A nil item makes the call do nothing: the model's operation is reached with an actual item or
// not at all.
void AddStillImageV(TSlideShowModel& m, TNilable<TTimeLineItem> item, TGraphic* graphic)
{
    if (item) m.AddStillImage(item, graphic);
}
// Guards against nil in the same way as AddStillImageV, so a script may pass the result of a
// failed search straight in.
void AddSoundItemV(TSlideShowModel& m, TNilable<TTimeLineItem> item)
{
    if (item) m.AddSoundItem(item);
}
void AddSoundFromFileV(TSlideShowModel& m, QString fileName) { m.AddSoundItemFromFile(fileName); }
// There is no executable of this platform to write: the show's player followed by its model stream.
bool SelfRunningV(TSlideShowModel& m, QString fileName, bool compressed) { return m.SaveAsSelfRunningExe(fileName, compressed); }
bool ShowPlayingV(TSlideShowModel& m) { return m.IsPlaying(); }
void SoundNamesV(TSlideShowModel& m, TStrings* list) { m.ENumSoundFileNames(list); }

void DefineSlideShowModel(TatScriptClass& cls)
{
    using M = TSlideShowModel;
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindSelfMethod(cls, QStringLiteral("Load"), &LoadShowV);
    BindSelfMethod(cls, QStringLiteral("AddSlideShowItem"), &AddShowSlideV);
    BindSelfMethod(cls, QStringLiteral("AddAudioCommentForItem"), &AddShowCommentV);
    BindMethod(cls, QStringLiteral("DeleteFileName"), &M::DeleteFileName);
    BindSelfMethod(cls, QStringLiteral("AddStillImage"), &AddStillImageV);
    BindSelfMethod(cls, QStringLiteral("AddSoundItem"), &AddSoundItemV);
    BindSelfMethod(cls, QStringLiteral("AddSoundItemFromFile"), &AddSoundFromFileV);
    BindSelfMethod(cls, QStringLiteral("SaveAsSelfRunningExe"), &SelfRunningV);
    BindMethod(cls, QStringLiteral("Start"), &M::Start);
    BindMethod(cls, QStringLiteral("Stop"), &M::Stop);
    BindMethod(cls, QStringLiteral("Pause"), &M::Pause);
    BindMethod(cls, QStringLiteral("Resume"), &M::Resume);
    // IsPlaying is a method on the show but a property on the time line, so the two are registered
    // through different binders.
    BindSelfMethod(cls, QStringLiteral("IsPlaying"), &ShowPlayingV);
    // Here T is the show, so LineOf follows TimeLine() on each call and the query runs on the time
    // line the show holds at that moment.
    BindFinders<M>(cls);
    BindSelfMethod(cls, QStringLiteral("ENumSoundFileNames"), &SoundNamesV);
}

// ---- The burn list -------------------------------------------------------------------------------------

bool IsBurnedV(TBurnFile& f) { return f.IsBurned(); }
QString TargetFileNameP(const TBurnFile& f) { return f.TargetFileName(); }

// The entry gives scripts its target name read-only. DiscSerial is bound as a data member, so
// reading it runs no code of the entry.
void DefineBurnFile(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction")});
    BindSelfMethod(cls, QStringLiteral("IsBurned"), &IsBurnedV);
    BindSelfProperty(cls, QStringLiteral("TargetFileName"), &TargetFileNameP);
    BindField(cls, QStringLiteral("DiscSerial"), &TBurnFile::DiscSerial);
}

// HasUnburnedFiles and HasBurnedFiles are separate questions to the list. One is not the negation
// of the other, since a list can hold entries of both sorts.
bool HasUnburnedV(TBurnFiles& l) { return l.HasUnburnedFiles(); }
bool HasBurnedV(TBurnFiles& l) { return l.HasBurnedFiles(); }
bool IsDuplicateV(TBurnFiles& l, TBurnFile* entry) { return l.IsDuplicate(entry); }
// All three arguments are strings, so a swapped pair would still compile. The order is target
// folder, file name, reference ID, both here and in the list's AddFile.
TNilable<TBurnFile> AddBurnFileV(TBurnFiles& l, QString targetFolder, QString fileName, QString referenceID)
{
    return l.AddFile(targetFolder, fileName, referenceID);
}

void DefineBurnFiles(TatScriptClass& cls)
{
    BindSelfMethod(cls, QStringLiteral("HasUnburnedFiles"), &HasUnburnedV);
    BindSelfMethod(cls, QStringLiteral("HasBurnedFiles"), &HasBurnedV);
    BindSelfMethod(cls, QStringLiteral("IsDuplicate"), &IsDuplicateV);
    BindMethod(cls, QStringLiteral("UpdateDiscSerial"), &TBurnFiles::UpdateDiscSerial);
    BindMethod(cls, QStringLiteral("Reset"), &TBurnFiles::Reset);
    BindSelfMethod(cls, QStringLiteral("AddFile"), &AddBurnFileV);
    BindItems<TBurnFiles, TBurnFile>(cls);
}

// ---- The upload state ----------------------------------------------------------------------------------

int FileSizeSumV(TFTPFileItems& l) { return l.FileSizeSum(); }
// Local and remote names have separate lookups, so a script must choose the one that fits the name
// it holds. Either may answer nil.
TNilable<TFTPFileItem> FindLocalV(TFTPFileItems& l, QString name) { return l.FindLocalFileName(name); }
TNilable<TFTPFileItem> FindRemoteV(TFTPFileItems& l, QString name) { return l.FindFTPFileName(name); }
// The search takes an image that may be nil together with a local name; how the two are weighed
// against each other is left to the list.
TNilable<TFTPFileItem> FindImageV(TFTPFileItems& l, TNilable<TImageItem> image, QString localName)
{
    return l.FindImageItem(image, localName);
}
TNilable<TFTPFileItem> FindImageFileV(TFTPFileItems& l, QString name) { return l.FindImageItemFileName(name); }
TNilable<TFTPFileItem> FindGUIDV(TFTPFileItems& l, QString guid) { return l.FindLocalGUID(guid); }
// The candidate is a whole entry and not a name, so a script needs an entry object in hand before
// it can ask.
bool HasChangedV(TFTPFileItems& l, TFTPFileItem* candidate) { return l.HasChanged(candidate); }
bool HasOriginalChangedV(TFTPFileItems& l, TFTPFileItem* entry) { return l.HasOriginalChanged(entry); }

void DefineFTPFileItems(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction")});
    BindSelfMethod(cls, QStringLiteral("FileSizeSum"), &FileSizeSumV);
    BindSelfMethod(cls, QStringLiteral("FindLocalFileName"), &FindLocalV);
    BindSelfMethod(cls, QStringLiteral("FindFTPFileName"), &FindRemoteV);
    BindSelfMethod(cls, QStringLiteral("FindImageItem"), &FindImageV);
    BindSelfMethod(cls, QStringLiteral("FindImageItemFileName"), &FindImageFileV);
    BindSelfMethod(cls, QStringLiteral("FindLocalGUID"), &FindGUIDV);
    BindSelfMethod(cls, QStringLiteral("HasChanged"), &HasChangedV);
    BindSelfMethod(cls, QStringLiteral("HasOriginalChanged"), &HasOriginalChangedV);
    // Sorting takes no arguments and returns nothing to convert, so the list's own method is bound
    // directly.
    BindMethod(cls, QStringLiteral("SortByLocation"), &TFTPFileItems::SortByLocation);
    BindItems<TFTPFileItems, TFTPFileItem>(cls);
}

// The nilable gallery, collection and image pass through as they come. The two dimension strings
// stand side by side with the same type, so their order, image before thumbnail, must match the
// model's.
TNilable<TFTPFileItem> AddUploadV(TFTPFileModel& m, QString localFileName, TNilable<TImageGallery> gallery,
                                  TNilable<TImageCollection> collection, TNilable<TImageItem> image, bool force,
                                  QString imageDimensions, QString thumbDimensions)
{
    return m.AddFile(localFileName, gallery, collection, image, force, imageDimensions, thumbDimensions);
}
// AddFile and Add are procedures to scripts.
void AddUploadProcV(TFTPFileModel& m, QString localFileName, TNilable<TImageGallery> gallery,
                    TNilable<TImageCollection> collection, TNilable<TImageItem> image, bool force,
                    QString imageDimensions, QString thumbDimensions)
{
    // The returned entry is dropped on purpose: the void result of this wrapper is what makes the
    // script member a procedure. A script that needs the entry asks FindFile afterwards.
    AddUploadV(m, localFileName, gallery, collection, image, force, imageDimensions, thumbDimensions);
}
// The body is a plain statement, so nothing comes back to the script, in line with AddFile.
void AddLocalV(TFTPFileModel& m, QString localFileName) { m.Add(localFileName); }
TNilable<TFTPFileItem> FindUploadV(TFTPFileModel& m, QString name) { return m.FindFile(name); }
void SaveUploadV(TFTPFileModel& m, QString fileName, bool compressed) { m.Save(fileName, compressed); }
void SortUploadV(TFTPFileModel& m) { m.SortByLocation(); }

void DefineFTPFileModel(TatScriptClass& cls)
{
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    // Binds the void wrapper. Binding AddUploadV here instead would turn the script's procedure
    // into a function.
    BindSelfMethod(cls, QStringLiteral("AddFile"), &AddUploadProcV);
    BindSelfMethod(cls, QStringLiteral("Add"), &AddLocalV);
    BindMethod(cls, QStringLiteral("Remove"), &TFTPFileModel::Remove);
    BindSelfMethod(cls, QStringLiteral("FindFile"), &FindUploadV);
    BindSelfMethod(cls, QStringLiteral("SortByLocation"), &SortUploadV);
    BindMethod(cls, QStringLiteral("Prepare"), &TFTPFileModel::Prepare);
    BindSelfMethod(cls, QStringLiteral("Save"), &SaveUploadV);
}

}  // namespace

// The one function here outside the unnamed namespace, and so the entry point for the library. It
// defines each class by name and hands the returned class object to its filler. The names are what
// scripts and object lookup go by, so they must match the C++ class names exactly.
void DefineShowMembers(TatLibrary& lib)
{
    DefineSlideShowItem(lib.DefineClass(QStringLiteral("TSlideShowItem")));
    // The reference is kept because two binders fill this class in place; the list has too few
    // members for a function of its own.
    TatScriptClass& slides = lib.DefineClass(QStringLiteral("TSlideShowItems"));
    BindSelfMethod(slides, QStringLiteral("FindFileName"), &FindSlideV);
    BindItems<TSlideShowItems, TSlideShowItem>(slides);
    DefineSoundFile(lib.DefineClass(QStringLiteral("TSlideShowSoundFile")));
    DefineSoundFiles(lib.DefineClass(QStringLiteral("TSlideShowSoundFiles")));
    DefineTimeLineItem(lib.DefineClass(QStringLiteral("TTimeLineItem")));
    DefineTimeLine(lib.DefineClass(QStringLiteral("TTimeLine")));
    DefineSlideShowModel(lib.DefineClass(QStringLiteral("TSlideShowModel")));
    DefineBurnFile(lib.DefineClass(QStringLiteral("TBurnFile")));
    DefineBurnFiles(lib.DefineClass(QStringLiteral("TBurnFiles")));
    // An upload entry gets nothing but its construction hook here. Scripts obtain entries through
    // the list's and the model's lookups.
    BindLifecycle(lib.DefineClass(QStringLiteral("TFTPFileItem")), {QStringLiteral("AfterConstruction")});
    DefineFTPFileItems(lib.DefineClass(QStringLiteral("TFTPFileItems")));
    DefineFTPFileModel(lib.DefineClass(QStringLiteral("TFTPFileModel")));
}

}  // namespace brs::script::wallsched
