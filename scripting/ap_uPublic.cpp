// The script library "uPublic": the program's shared routines, folders and files, the shared pictures,
// the medium cache and the collection list view. Unit properties are the program's own globals: a folder a
// script writes is the folder the program uses. Objects the program holds (the supported extensions, the
// shared pictures) stay the program's: a script's write copies its object into them.
#include "ap_Libraries.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptStreams.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/uPublic_listview.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/SetupGraphics.h"
#include "setup/SharedPictures.h"
#include "setup/uPublic.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/VolumeInfo.h"
#include "imaging/core/Graphics.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_Users.h"

#include <QAbstractItemModel>
#include <map>
#include <mutex>
#include <unordered_set>

namespace brs::script {

// A hot spot of the list view, as a copy of its name and rectangle.
class TLVHotSpotWrapper : public TatRecordWrapper {
    BRS_CLASS(TLVHotSpotWrapper, TatRecordWrapper)
public:
    // A copy by value: a script that edits the wrapper changes nothing in the view until it writes
    // the wrapper back through the HotSpots property.
    TLVHotSpot Value;
};

// A row of the list view (the item a point or an event names): its index and caption.
class TListItemWrapper : public TatRecordWrapper {
    BRS_CLASS(TListItemWrapper, TatRecordWrapper)
public:
    // Stays -1 until Conv<QModelIndex>::To fills it. Index and caption are read once and do not
    // follow the row if it later moves or is renamed.
    int Index = -1;
    QString Caption;
};

BRS_PUBLISHED(TVolumeInformationWrapper)
BRS_PUBLISHED(TLVHotSpotWrapper)
BRS_PUBLISHED(TListItemWrapper)
BRS_PUBLISHED(TCriticalSectionObject)

namespace binding {

// Only the outward direction is defined here. Hot spots a script hands back are unpacked through
// the wrapper class with RecordArg, in the HotSpots setter.
template <>
struct Conv<TLVHotSpot*> {
    static Variant To(const TLVHotSpot* h)
    {
        // No hot spot at the point reaches the script as a nil object, so the script can compare
        // the result with nil.
        if (!h) return Variant(static_cast<TPersistent*>(nullptr));
        auto* w = new TLVHotSpotWrapper;
        // Copying cuts the tie to the view's pointer, so a script may keep the wrapper after the
        // hot spot itself has been deleted.
        w->Value = *h;
        return Variant(static_cast<TPersistent*>(w));
    }
};

// A QModelIndex is meant for immediate use and can go stale when the model changes, so the script
// receives plain values taken from it and not the index itself.
template <>
struct Conv<QModelIndex> {
    static Variant To(const QModelIndex& index)
    {
        // Qt returns an invalid index where there is no row. Without this test the script would
        // get an item with row -1 and an empty caption instead of nil.
        if (!index.isValid()) return Variant(static_cast<TPersistent*>(nullptr));
        auto* w = new TListItemWrapper;
        w->Index = index.row();
        w->Caption = index.data(Qt::DisplayRole).toString();
        return Variant(static_cast<TPersistent*>(w));
    }
};

// A list view's sender: no script object stands for a widget the program raises an event from, so the
// routine gets nil.
template <>
struct Conv<QObject*> {
    static Variant To(QObject*) { return Variant(static_cast<TPersistent*>(nullptr)); }
};

}  // namespace binding

namespace {

// ---- Routines --------------------------------------------------------------------------------------------

void RegisterV() {}   // no component palette at run time

// The list is a reference to a pointer because the parameter is registered as by-reference
// (position 2). The routine fills the object and leaves the script's variable pointing at the same
// list.
void EnumSubDirsV(QString folder, TDateTime minDate, TStrings*& list, bool recursive)
{
    EnumSubDirs(folder, *list, recursive, minDate);
}
bool SearchFolderV(QString folder, QString masks, TDateTime minDate, TStrings*& list, bool recursive, int maxCount)
{
    // The script's order is date, then list; SearchFolder takes the list before the date. The
    // by-reference position in InitUPublic counts in the script's order, so the list is 3 there.
    return SearchFolder(folder, masks, *list, minDate, recursive, maxCount);
}
QString FileVersionV() { return FileVersion(); }

// The splash comes from the shell; the program installs it (InstallSplashRoutines).
TSplashRoutines& Splash()
{
    // A function-local static is built on first use, so InstallSplashRoutines can be called at any
    // point of start-up without depending on the order in which units initialise their globals.
    static TSplashRoutines routines;
    return routines;
}
void ShowSplashV(int delay)
{
    // Before the shell has installed its routines the table is empty, and a script's call passes
    // without effect.
    if (Splash().Show) Splash().Show(delay);
}
// Without an installed routine the answer is false; the left operand keeps an empty function from
// being called.
bool SplashIsVisibleV() { return Splash().IsVisible && Splash().IsVisible(); }

int AskOnceV(QString key, QString text, TMsgDlgButtons buttons, int defaultResult)
{
    return AskOnce(key, text, buttons, defaultResult);
}
bool SayOnceV(QString key, QString text) { return SayOnce(key, text); }
bool GetVolumeInformationV(QString path, TVolumeInformation& info) { return GetVolumeInformation(path, info); }
void LoadResourceStreamV(QString name, QString type, TScriptStream* stream)
{
    // LoadResourceStream works on a device, so the script's stream is wrapped in an adapter that
    // lives for this one call. The stream itself remains the script's.
    TScriptStreamDevice device(*stream);
    LoadResourceStream(name, type, &device);
}
QString LoadResourceStringV(QString name, bool scrambled)
{
    // Turns the out parameter into a return value. The text starts empty, so the script gets an
    // empty string if the loader leaves it untouched.
    QString text;
    LoadResourceString(name, scrambled, text);
    return text;
}
void ReadLanguageV() { ReadLanguage(); }
void ReadProxySettingsV(bool& useProxy, QString& host, int& port, QString& user, QString& password)
{
    ReadProxySettingsFromWindows(useProxy, host, port, user, password);
}
bool SelectFolderV(QString caption, QString question, QString root, QString& folder, bool allowCreate)
{
    // SelectFolder takes the folder last, while the script passes it fourth, before allowCreate.
    // That fourth place is the by-reference position 3 in InitUPublic.
    return SelectFolder(caption, question, root, allowCreate, folder);
}
void ReadSupportedExtentionsV() { ReadSupportedExtentions(); }
int GetMediumTypeV(QString path) { return GetMediumType(path); }
// Scripts pass a medium type as a plain integer, so it is checked before the cast: 0 and 1, the
// values of the mtFixed and mtSwapable constants, pass, and 2 raises a conversion error naming the
// number.
TMediumType MediumArg(int value)
{
    if (value != mtFixed && value != mtSwapable) throw EConvertError(QStringLiteral("%1 is no medium type").arg(value));
    return static_cast<TMediumType>(value);
}
bool FindDriveInMediaCacheV(QString drive, int& mediumType, TVolumeInformation& info)
{
    // The script's variable is an int and the lookup wants a TMediumType, so a local stands
    // between them. It is copied out only on success; after a miss the script's medium type keeps
    // its old value instead of becoming mtFixed.
    TMediumType type = mtFixed;
    const bool found = FindDriveInMediaCache(drive, type, info);
    if (found) mediumType = type;
    return found;
}
bool FindSerialInMediaCacheV(int serial, QString& drive, int& mediumType, TVolumeInformation& info)
{
    // The same detour as in FindDriveInMediaCacheV applies to the medium type alone. The drive and
    // the volume information are passed straight through, so after a miss they hold whatever the
    // lookup left in them.
    TMediumType type = mtFixed;
    const bool found = FindSerialInMediaCache(serial, drive, type, info);
    if (found) mediumType = type;
    return found;
}
int AddDriveToMediaCacheV(QString drive, int mediumType, TVolumeInformation info)
{
    // MediumArg throws before the call is made, so an invalid type never reaches the cache.
    return AddDriveToMediaCache(drive, MediumArg(mediumType), info);
}
void ClearMediaCacheV() { ClearMediaCache(); }
void EnumSampleGraphicV(TGraphic* graphic) { EnumSampleGraphic(graphic); }

// ---- Unit properties -------------------------------------------------------------------------------------

TCriticalSectionObject* InitCriticalV()
{
    // Made on the first read and kept until exit. Every read returns this same object, which
    // scripts need if they are to exclude one another by entering it.
    static TCriticalSectionObject* one = new TCriticalSectionObject;
    return one;
}

// A list of the program's (an extension list) as a list object of the program's. The object and the global
// are kept the same: whichever changed since they were last the same wins (a script's Add on the object
// reaches the global when the object is next read or the run ends). One mirror per global, whichever
// library names it.
struct TListMirror {
    // Null marks an entry the map has just created; MirrorOf uses it to tell a first request from
    // later ones.
    QStringList* Global = nullptr;
    TStringList* List = new TStringList;   // the program's, never freed (scripts may hold it until exit)
    // The value both sides had when they last agreed. Comparing each side with it shows which one
    // changed since, which a direct comparison of the two could not.
    QStringList Synced;
    std::unordered_set<const TatPascalScripter*> SyncAtRunEnd;   // runs that read it, synced once as they end
    // With Synced "a", a script's Add that makes the object "a, b" sends "a, b" to the global,
    // while a program change of the global to "a, c" is copied into the object. If both changed,
    // the object is tested first, so the script's change wins. The caller holds MirrorLock.
    void Sync()
    {
        if (List->List() != Synced) *Global = List->List();
        else if (*Global != Synced) List->SetList(*Global);
        // After either branch both sides are equal, so the global can be recorded as the new
        // common value.
        Synced = *Global;
    }
};

// One lock serves all list mirrors and the map that holds them, because runs on different threads
// can ask for the same global.
std::mutex& MirrorLock()
{
    static std::mutex lock;
    return lock;
}

// The caller must hold MirrorLock, since a first request inserts into the map. A std::map does not
// move its nodes, so the returned reference stays valid when other lists are added.
TListMirror& MirrorOf(QStringList& global)
{
    // The map is allocated and never deleted, so a run that ends late during program exit still
    // finds its mirror.
    static auto* mirrors = new std::map<const QStringList*, TListMirror>;
    TListMirror& m = (*mirrors)[&global];
    if (!m.Global) {
        // The object and the Synced copy both start from the global's present value, so the first
        // Sync sees no change on either side.
        m.Global = &global;
        m.List->SetList(global);
        m.Synced = global;
    }
    return m;
}

}  // namespace

// Stands outside the unnamed namespace so that other libraries can publish a list of theirs.
// Mirrors are keyed by the global's address, so two libraries naming one global share a single
// list object.
TatRoutine& DefineListVariable(TatLibrary& lib, const QString& name, QStringList& global)
{
    QStringList* g = &global;
    TatRoutine& r = lib.DefineProp(
        name,
        [g](TatCall& call) {
            std::lock_guard lock(MirrorLock());
            TListMirror& m = MirrorOf(*g);
            // Syncing before the object is handed out publishes what a script added since the last
            // read and picks up what the program changed.
            m.Sync();
            const TatPascalScripter* s = &call.Scripter();
            // insert reports true only for the first read in a run, so a script that reads the
            // list in a loop still registers one callback.
            if (m.SyncAtRunEnd.insert(s).second)
                call.Scripter().AtRunEnd([s, g] {
                    // The callback runs after the getter has returned and released its lock, so it
                    // takes the lock for itself.
                    std::lock_guard lock(MirrorLock());
                    TListMirror& mirror = MirrorOf(*g);
                    // Removing the entry lets the next run of the same scripter register again.
                    // Left in place, it would block that, and changes made late in the later run
                    // would not reach the global at its end.
                    mirror.SyncAtRunEnd.erase(s);
                    // Catches changes made after the last read, for example an Add on a list the
                    // script keeps in a variable.
                    mirror.Sync();
                });
            call.Result = Variant(static_cast<TPersistent*>(m.List));
        },
        [g](TatCall& call) {
            // The value is converted before the lock is taken and before anything is synced, so a
            // value the conversion rejects leaves the mirror untouched.
            auto* source = static_cast<TStrings*>(binding::ToObjectArg(call.Value(), 0, TStrings::StaticClass(), false));
            std::lock_guard lock(MirrorLock());
            TListMirror& m = MirrorOf(*g);
            // Needed before the write. Say object and Synced are "a", the program has set the
            // global to "b", and the script assigns "a": without this step the object would look
            // unchanged, and the last Sync would copy "b" over the script's value.
            m.Sync();
            // Writing the mirror's own object back needs no copy, since the Sync above has already
            // carried its contents to the global.
            if (source != m.List) m.List->Assign(source);
            m.Sync();
        });
    r.ResultKind = QStringLiteral("object TStringList");
    return r;
}

namespace {

// A shared picture as a TBitmap of the program's: refreshed from the picture when the picture changed,
// and a script's write copies its bitmap into both.
struct TPictureMirror {
    const char* Name;
    // Points at the program's own picture, which the setter overwrites in place, so the program
    // sees a script's picture without being told.
    QImage* Image;   // null: the resource-file picture (a graphic of its own)
    TBitmap* Bitmap = nullptr;
    // -1 means nothing has been copied yet. For a QImage it then holds the cacheKey of the picture
    // last copied; for the resource-file picture it only turns to 0.
    qint64 SyncedKey = -1;
};

// Not const, because each row also stores its bitmap and key. The property closures keep pointers
// to the rows, so the array must stay a static one whose elements do not move.
TPictureMirror PictureMirrors[] = {
    {"ResourceFileBitmap", nullptr}, {"FolderBitmap", &FolderBitmap}, {"FolderUpBitmap", &FolderUpBitmap},
    {"SelectedBitmap", &SelectedBitmap}, {"UnSelectedBitmap", &UnSelectedBitmap}, {"CatalogBitmap", &CatalogBitmap},
    {"MenuBumpBitmap", &MenuBumpBitmap}, {"PenBitmap", &PenBitmap}, {"RatingStar0", &RatingStar0},
    {"RatingStar1", &RatingStar1}, {"RatingStar2", &RatingStar2}, {"RatingStar3", &RatingStar3},
    {"RatingStar4", &RatingStar4}, {"RatingStar5", &RatingStar5}, {"LockBitmap", &LockBitmap},
    {"CheckBitmap", &CheckBitmap}, {"SpeakerBitmap", &SpeakerBitmap}, {"PreviewBitmap", &PreviewBitmap},
    {"VersionBitmap", &VersionBitmap}, {"OfflineBitmap", &OfflineBitmap}, {"OnlineBitmap", &OnlineBitmap},
};

TBitmap* MirrorOf(TPictureMirror& m)
{
    if (!m.Bitmap) m.Bitmap = new TBitmap;   // the program's, never freed
    if (!m.Image) {
        // The resource-file picture is copied on the first request only; the key then moves from
        // -1 to 0 and later reads return the bitmap as it stands. The cast is there because Assign
        // takes a non-const source.
        if (m.SyncedKey < 0) m.Bitmap->Assign(const_cast<TDibGraphic*>(&ResourceFileBitmap()));
        m.SyncedKey = 0;
    } else if (m.Image->cacheKey() != m.SyncedKey) {
        // QImage gives an altered picture a new cacheKey, so comparing keys detects a change
        // without comparing pixels.
        m.Bitmap->AssignImage(*m.Image);
        m.SyncedKey = m.Image->cacheKey();
    }
    return m.Bitmap;
}

void DefinePictures(TatLibrary& lib)
{
    for (TPictureMirror& mirror : PictureMirrors) {
        // Both closures capture this pointer by value. It points into a static array and so
        // outlives the library setup.
        TPictureMirror* m = &mirror;
        TatRoutine& r = lib.DefineProp(
            QString::fromLatin1(m->Name), [m](TatCall& call) { call.Result = Variant(static_cast<TPersistent*>(MirrorOf(*m))); },
            [m](TatCall& call) {
                auto* source = static_cast<TBitmap*>(binding::ToObjectArg(call.Value(), 0, TBitmap::StaticClass(), false));
                // Fetching the mirror first makes sure the bitmap exists even when a script writes
                // a picture it has never read.
                TBitmap* target = MirrorOf(*m);
                if (source == target) return;
                target->Assign(source);
                if (m->Image) {
                    *m->Image = target->Image().copy();
                    // Replacing the picture gave it a new cacheKey. Recording it here keeps the
                    // next read from copying the same pixels back into the bitmap they came from.
                    m->SyncedKey = m->Image->cacheKey();
                } else {
                    // The program gives this graphic out as const; the cast lets the script's
                    // picture replace its contents while the object stays the same for whoever
                    // holds it.
                    const_cast<TDibGraphic&>(ResourceFileBitmap()).Assign(target);
                }
            });
        r.ResultKind = QStringLiteral("object TBitmap");
    }
}

int CatalogThumbStorageLevelV() { return CatalogThumbStorageLevel; }
void SetCatalogThumbStorageLevelV(int v) { CatalogThumbStorageLevel = v; }
int TimeZoneOffsetV() { return TimeZoneOffset; }
void SetTimeZoneOffsetV(int v) { TimeZoneOffset = v; }
bool ShowTipOfTheDayV() { return ShowTipOfTheDay; }
void SetShowTipOfTheDayV(bool v) { ShowTipOfTheDay = v; }
bool UseMediaCacheV() { return UseMediaCache.load(); }
void SetUseMediaCacheV(bool v) { UseMediaCache.store(v); }

// The folder and file texts, one getter and setter each over the global.
template <QString* Global>
QString TextGet() { return *Global; }
// The target is a template argument, so TextSet<&MaskDir> is an ordinary function that writes
// MaskDir and nothing else. The text is stored as given; no check is made that the folder or file
// exists.
template <QString* Global>
void TextSet(QString v) { *Global = v; }

// ---- The collection list view ----------------------------------------------------------------------------

TCollectionListView& ListViewOf(TatCall& call)
{
    // qobject_cast yields null both for a widget of another class and for a null widget, so one
    // test covers both cases.
    auto* view = qobject_cast<TCollectionListView*>(WidgetOf(call.Object()));
    if (!view) throw EConvertError(QStringLiteral("The object stands for no collection list view"));
    return *view;
}

QPoint PointArg(TatCall& call, int index) { return binding::Conv<QPoint>::From(call.Arg(index), index); }

template <class Sig>
void DefineListViewEvent(TatScriptClass& cls, const char* name, const char* typeName, TEvent<Sig> TCollectionListView::*field)
{
    const QString property = QString::fromLatin1(name);
    const QString type = QString::fromLatin1(typeName);
    // The property can only be written, as no getter is given. The closure keeps a member pointer
    // and no view, and finds the view anew at each write, so one definition serves every list
    // view.
    cls.DefineProp(property, 0, {}, [property, type, field](TatCall& call) {
        TCollectionListView& view = ListViewOf(call);
        // The type name and typeid(Sig) have their counterpart in the DefineEventAdapter calls at
        // the end of this unit, so a changed event signature must be changed there too. The lambda
        // refers to the local view and is good only during this call.
        binding::SetEventHandler(call, property, type, std::type_index(typeid(Sig)),
                                 [&](const TMethod& m) { view.*field = TEvent<Sig>::FromMethod(m); });
    }).Kind = QStringLiteral("event ") + type;
}

void DefineListView(TatLibrary& lib, TatScriptClass& object)
{
    TatScriptClass& hotSpot = lib.DefineClass(QStringLiteral("TLVHotSpot"), &object, &TLVHotSpotWrapper::StaticClass());
    BindLifecycle(hotSpot, {QStringLiteral("AfterConstruction")});
    // Has no native class behind it: the name exists so that the HotSpots property can state its
    // kind, while its values travel as arrays.
    TatScriptClass& hotSpots = lib.DefineClass(QStringLiteral("TLVHotSpots"), &object);
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TListItem"), &object, &TListItemWrapper::StaticClass());
    BindField(item, QStringLiteral("Index"), &TListItemWrapper::Index, true);
    BindField(item, QStringLiteral("Caption"), &TListItemWrapper::Caption, true);

    TatScriptClass& view = lib.DefineClass(QStringLiteral("TCollectionListView"), &object);
    // The kind does two jobs: "none" marks a procedure without a result, and any other text marks
    // a function and is recorded as the kind of its result.
    const auto method = [&view](const char* name, int args, const char* kind, TatNativeProc proc) {
        TatRoutine& r = view.DefineMethod(QString::fromLatin1(name), args, QLatin1String(kind) != QLatin1String("none"), std::move(proc));
        r.ResultKind = QString::fromLatin1(kind);
    };
    // The view is made and freed by its form; the script does not repeat those steps.
    const auto refused = [](const char* what) {
        // Captures only the pointer, which outlives this function because the callers pass string
        // literals.
        return [what](TatCall&) {
            throw Exception(QStringLiteral("%1 refused: the object is owned by the program").arg(QLatin1String(what)));
        };
    };
    method("AfterConstruction", 0, "none", refused("AfterConstruction"));
    method("BeforeDestruction", 0, "none", refused("BeforeDestruction"));
    method("RefreshContent", 0, "none", [](TatCall& call) { ListViewOf(call).RefreshContent(); });
    method("IsInHotSpot", 1, "variant", [](TatCall& call) { call.Result = ListViewOf(call).IsInHotSpot(PointArg(call, 0)); });
    method("FindHotSpot", 1, "object TLVHotSpot", [](TatCall& call) {
        call.Result = binding::Conv<TLVHotSpot*>::To(ListViewOf(call).FindHotSpot(PointArg(call, 0)));
    });
    method("GetItemAtPoint", 1, "object TListItem", [](TatCall& call) {
        call.Result = binding::Conv<QModelIndex>::To(ListViewOf(call).GetItemAtPoint(PointArg(call, 0)));
    });
    method("IconSpacing", 2, "none", [](TatCall& call) {
        ListViewOf(call).IconSpacing(static_cast<int>(binding::ToOrdinal(call.Arg(0), 0)),
                                     static_cast<int>(binding::ToOrdinal(call.Arg(1), 1)));
    });
    // HotSpots: a list of copies of the host's hot spots (the host owns them), written back by value.
    view.DefineProp(QStringLiteral("HotSpots"), 0,
                    [](TatCall& call) {
                        std::vector<Variant> items;
                        // Each read builds new copies in the view's order. A script that changes
                        // one hot spot has to keep the array and assign it back whole.
                        for (const TLVHotSpot* h : ListViewOf(call).HotSpots) items.push_back(binding::Conv<TLVHotSpot*>::To(h));
                        call.Result = Variant::Array(items);
                    },
                    [](TatCall& call) {
                        TCollectionListView& v = ListViewOf(call);
                        const Variant& value = call.Value();
                        if (!value.IsArray()) throw EConvertError(QStringLiteral("HotSpots takes an array of hot spots"));
                        // A first pass whose results are dropped: it converts every element before
                        // the view is touched. If the third of five is not a hot spot, the error
                        // is raised here and the view keeps its old list.
                        for (int i = 0; i < value.ArrayLength(); ++i)
                            binding::RecordArg<TLVHotSpotWrapper>(value.ArrayItem(i), 0);
                        // The view holds pointers its host owns; the script's copies become hot spots the view's
                        // parent keeps alive with it.
                        v.HotSpots.clear();
                        for (int i = 0; i < value.ArrayLength(); ++i) {
                            auto* h = new TLVHotSpot(binding::RecordArg<TLVHotSpotWrapper>(value.ArrayItem(i), 0).Value);
                            // destroyed is emitted from the QObject destructor, when the view's
                            // own part is already gone. A hot spot replaced by a later write
                            // therefore stays valid until then, for code that still holds its
                            // pointer.
                            QObject::connect(&v, &QObject::destroyed, [h] { delete h; });
                            v.HotSpots.append(h);
                        }
                    })
        .Kind = QStringLiteral("object TLVHotSpots");
    // IsScrolling, Drawing and VisibleCount get no setter, because they report the view's present
    // state.
    view.DefineProp(QStringLiteral("IsScrolling"), 0, [](TatCall& call) { call.Result = ListViewOf(call).IsScrolling(); })
        .Kind = QStringLiteral("variant");
    view.DefineProp(QStringLiteral("Drawing"), 0, [](TatCall& call) { call.Result = ListViewOf(call).Drawing(); })
        .Kind = QStringLiteral("variant");
    view.DefineProp(QStringLiteral("VisibleCount"), 0, [](TatCall& call) { call.Result = ListViewOf(call).VisibleCount(); })
        .Kind = QStringLiteral("integer");
    DefineListViewEvent(view, "OnFileReceived", "TFileReceived", &TCollectionListView::OnFileReceived);
    DefineListViewEvent(view, "OnHotSpotClick", "TMyHotSpotEvent", &TCollectionListView::OnHotSpotClick);
    DefineListViewEvent(view, "OnHotSpotInfoTip", "TMyInfoTipEvent", &TCollectionListView::OnHotSpotInfoTip);
    (void)hotSpots;
}

// ---- Constants -------------------------------------------------------------------------------------------

const struct {
    const char* Name;
    // A signed 32-bit value. 0xFF00000F does not fit and braces forbid the silent narrowing, hence
    // the cast in its row; the script sees -16777201.
    int Value;
} IntConstants[] = {
    {"gsCollection", 0}, {"gsGallery", 1}, {"gsAlbum", 2},
    {"ssExact", 0}, {"ssNotExact", 1}, {"ssAnyPosition", 2}, {"ssNotAnyPosition", 3}, {"ssBeginning", 4},
    {"ssNotBeginning", 5}, {"ssEnding", 6}, {"ssNotEnding", 7}, {"ssGreaterThan", 8}, {"ssSmallerThan", 9},
    {"ssGreaterThanOrEqual", 10}, {"ssSmallerThanOrEqual", 11},
    {"rsStopped", 0}, {"rsStarted", 1}, {"rsPaused", 2},
    {"mtFixed", 0}, {"mtSwapable", 1},
    {"crNoCursor", 30}, {"crFootprint", 31},
    {"UM_HotSpotClick", 2525}, {"UM_CANCEL_DRAG", 1824},
    {"clHighBlue", 0xF25B00}, {"clLowBlue", 0xFF973F}, {"ColorOn", 0xFF973F},
    {"ColorOff", int32_t(0xFF00000F)},   // the button-face system colour
};

void InitUPublic(TatLibrary& lib)
{
    // The base classes come first because each later DefineClass takes its parent by reference.
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"), &object);
    DefineListView(lib, object);
    TatScriptClass& volume = lib.DefineClass(QStringLiteral("TVolumeInformationWrapper"), &object,
                                             &TVolumeInformationWrapper::StaticClass());
    volume.DefineProp(QStringLiteral("VolumeName"), 0,
                      [](TatCall& c) { c.Result = binding::Self<TVolumeInformationWrapper>(c).Value.VolumeName; },
                      [](TatCall& c) { binding::Self<TVolumeInformationWrapper>(c).Value.VolumeName = c.Value().ToString(); });
    // The serial is a signed 32-bit number, so a larger script value wraps: 4294967295 is stored
    // as -1.
    volume.DefineProp(QStringLiteral("VolumeSerialNumber"), 0,
                      [](TatCall& c) { c.Result = Variant(binding::Self<TVolumeInformationWrapper>(c).Value.VolumeSerialNumber); },
                      [](TatCall& c) {
                          binding::Self<TVolumeInformationWrapper>(c).Value.VolumeSerialNumber =
                              static_cast<int32_t>(binding::ToOrdinal(c.Value(), 0));
                      });
    // Unsigned, and widened for reading so that a large value does not turn negative in the
    // script: 4294967295 stays 4294967295. Writing narrows to 32 bits again, so -1 is stored as
    // that same number.
    volume.DefineProp(QStringLiteral("MaximumComponentLength"), 0,
                      [](TatCall& c) {
                          c.Result = Variant(static_cast<long long>(binding::Self<TVolumeInformationWrapper>(c).Value.MaximumComponentLength));
                      },
                      [](TatCall& c) {
                          binding::Self<TVolumeInformationWrapper>(c).Value.MaximumComponentLength =
                              static_cast<uint32_t>(binding::ToOrdinal(c.Value(), 0));
                      });
    // Widened for the same reason: with the top bit set, a script reads 2147483648 or more and not
    // a negative number.
    volume.DefineProp(QStringLiteral("FileSystemFlags"), 0,
                      [](TatCall& c) {
                          c.Result = Variant(static_cast<long long>(binding::Self<TVolumeInformationWrapper>(c).Value.FileSystemFlags));
                      },
                      [](TatCall& c) {
                          binding::Self<TVolumeInformationWrapper>(c).Value.FileSystemFlags =
                              static_cast<uint32_t>(binding::ToOrdinal(c.Value(), 0));
                      });
    volume.DefineProp(QStringLiteral("FileSystemName"), 0,
                      [](TatCall& c) { c.Result = binding::Self<TVolumeInformationWrapper>(c).Value.FileSystemName; },
                      [](TatCall& c) { binding::Self<TVolumeInformationWrapper>(c).Value.FileSystemName = c.Value().ToString(); });
    lib.DefineClass(QStringLiteral("TCriticalSection"), &persistent, &TCriticalSectionObject::StaticClass());
    // The shared pictures' class; the bitmap library gives it its members. A script makes bitmaps to write
    // into the shared pictures and to pass to the routines that fill graphics.
    TatScriptClass& graphic = lib.DefineClass(QStringLiteral("TGraphic"), &persistent, &TGraphic::StaticClass());
    BindConstructor(lib.DefineClass(QStringLiteral("TBitmap"), &graphic, &TBitmap::StaticClass()));

    // byRef lists the zero-based positions of the parameters a routine writes back.
    // FindDriveInMediaCache has {1, 2}, the medium type and the volume information, while the
    // drive at 0 is input only. Inserting a parameter shifts these numbers.
    const auto r = [&lib](const char* name, auto fn, std::initializer_list<int> byRef = {}) {
        BindRoutine(lib, QString::fromLatin1(name), fn, byRef);
    };
    r("Register", &RegisterV);
    r("EnumSubDirs", &EnumSubDirsV, {2});
    r("SearchFolder", &SearchFolderV, {3});
    r("FileVersion", &FileVersionV);
    r("ShowSplash", &ShowSplashV);
    r("SplashIsVisible", &SplashIsVisibleV);
    r("AskOnce", &AskOnceV);
    r("SayOnce", &SayOnceV);
    r("GetVolumeInformation", &GetVolumeInformationV, {1});
    r("LoadResourceStream", &LoadResourceStreamV);
    r("LoadResourceString", &LoadResourceStringV);
    r("ReadLanguage", &ReadLanguageV);
    r("ReadProxySettingsFromWindows", &ReadProxySettingsV, {0, 1, 2, 3, 4});
    r("SelectFolder", &SelectFolderV, {3});
    r("ReadSupportedExtentions", &ReadSupportedExtentionsV);
    r("GetMediumType", &GetMediumTypeV);
    r("FindDriveInMediaCache", &FindDriveInMediaCacheV, {1, 2});
    r("FindSerialInMediaCache", &FindSerialInMediaCacheV, {1, 2, 3});
    r("AddDriveToMediaCache", &AddDriveToMediaCacheV);
    r("ClearMediaCache", &ClearMediaCacheV);
    r("EnumSampleGraphic", &EnumSampleGraphicV);
    // The wrapper returns int, so the kind is corrected by hand. The routine must be registered
    // before this line, as the lookup result is used without a test.
    const_cast<TatRoutine*>(lib.FindRoutine(QStringLiteral("GetMediumType")))->ResultKind = QStringLiteral("enumeration");

    // Bound without a setter, so a script cannot put another object in place of the shared one.
    BindUnitProperty(lib, QStringLiteral("InitCritical"), &InitCriticalV);
    const_cast<TatRoutine*>(lib.FindRoutine(QStringLiteral("InitCritical")))->ResultKind = QStringLiteral("object TCriticalSection");
    DefineListVariable(lib, QStringLiteral("SupportedExtentions"), SupportedExtentions);
    DefinePictures(lib);
    BindUnitProperty(lib, QStringLiteral("CatalogThumbStorageLevel"), &CatalogThumbStorageLevelV, &SetCatalogThumbStorageLevelV);
    BindUnitProperty(lib, QStringLiteral("TimeZoneOffset"), &TimeZoneOffsetV, &SetTimeZoneOffsetV);
    BindUnitProperty(lib, QStringLiteral("ShowTipOfTheDay"), &ShowTipOfTheDayV, &SetShowTipOfTheDayV);
    BindUnitProperty(lib, QStringLiteral("UseMediaCache"), &UseMediaCacheV, &SetUseMediaCacheV);
    BindUnitProperty(lib, QStringLiteral("TemplateDir"), &TextGet<&TemplateDir>, &TextSet<&TemplateDir>);
    BindUnitProperty(lib, QStringLiteral("TextureDir"), &TextGet<&TextureDir>, &TextSet<&TextureDir>);
    BindUnitProperty(lib, QStringLiteral("MaskDir"), &TextGet<&MaskDir>, &TextSet<&MaskDir>);
    BindUnitProperty(lib, QStringLiteral("FramesDir"), &TextGet<&FramesDir>, &TextSet<&FramesDir>);
    BindUnitProperty(lib, QStringLiteral("FramesFile"), &TextGet<&FramesFile>, &TextSet<&FramesFile>);
    BindUnitProperty(lib, QStringLiteral("FramesInstFile"), &TextGet<&FramesInstFile>, &TextSet<&FramesInstFile>);
    BindUnitProperty(lib, QStringLiteral("CatalogDir"), &TextGet<&CatalogDir>, &TextSet<&CatalogDir>);
    BindUnitProperty(lib, QStringLiteral("CatalogFile"), &TextGet<&CatalogFile>, &TextSet<&CatalogFile>);
    BindUnitProperty(lib, QStringLiteral("OptionsFile"), &TextGet<&OptionsFile>, &TextSet<&OptionsFile>);
    BindUnitProperty(lib, QStringLiteral("DetailProfileFile"), &TextGet<&DetailProfileFile>, &TextSet<&DetailProfileFile>);

    for (const auto& c : IntConstants) lib.AddConstant(QString::fromLatin1(c.Name), Variant(c.Value));
    lib.AddConstant(QStringLiteral("ThumbExtension"), Variant(QStringLiteral(".thm")));
    lib.AddConstant(QStringLiteral("AdminID"), Variant(AdministratorGUID));
}

TatRegisteredLibrary UPublicLibrary("uPublic", InitUPublic);

// The lambda runs while the program's globals are initialised, which registers the adapters before
// scripts run; the value itself carries no information.
const bool UPublicAdapters = [] {
    DefineEventAdapter<void(TPersistent*, const QString&, bool&)>(QStringLiteral("TNotifyTextEvent"));
    DefineEventAdapter<void(TPersistent*, TPersistent*)>(QStringLiteral("TNotifyEvent2"));
    DefineEventAdapter<void(TPersistent*, bool&)>(QStringLiteral("TNotifyHandledEvent"));
    DefineEventAdapter<void(TPersistent*, TPersistent*, bool&)>(QStringLiteral("TNotifyHandledEvent2"));
    DefineEventAdapter<void(const QString&, bool&)>(QStringLiteral("TFileReceived"));
    // The parameters reach the script through the conversions above: the sender as nil, the hot
    // spot as a copy and the index as a TListItem or nil.
    DefineEventAdapter<void(QObject*, TLVHotSpot*, const QModelIndex&, int, int)>(QStringLiteral("TMyHotSpotEvent"));
    // The non-const QString reference is how a handler supplies the tip's text, as the bool
    // references above carry its answer back.
    DefineEventAdapter<void(QObject*, TLVHotSpot*, const QModelIndex&, QString&)>(QStringLiteral("TMyInfoTipEvent"));
    return true;
}();

}  // namespace

// Replaces the whole table, so a routine left empty in the new one switches that function off
// again.
void InstallSplashRoutines(TSplashRoutines routines) { Splash() = std::move(routines); }

// Empty on purpose: a call from another unit makes the linker keep this one, and with it the
// static objects that register the library and its event adapters.
void LinkUPublicLibrary() {}

}  // namespace brs::script
