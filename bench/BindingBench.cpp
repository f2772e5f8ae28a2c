// The binding frame next to Lua 5.4's C API, in the same process, on the same work: 10 million calls of
// a bound method (an object and two integers in, an integer out) against a C function that checks its
// userdata with luaL_checkudata; 10 million property reads against a C __index; a million program events
// into a script routine against lua_pcall of a Lua function; making a scripter with every library of the
// frame against a lua_State with its standard libraries and as many C functions; a walk of a 100 000-record
// collection through Items[i] and a published property of each record against a Lua loop over a userdata
// whose C __index gives the records and theirs the property; a walk of a 100 000-image collection through
// Items.Items[i], ImageName, IsJpeg and ImageDimensions against a Lua loop over a userdata whose C __index
// gives the image records, and theirs the two texts and the method; every pixel of a 512 x 512 picture read,
// changed and written back through RGB[x, y] of "EnDiGrph" (a new colour record per read) against a Lua
// userdata whose C __index makes a new colour userdata per read and whose C __newindex writes it; 10 million
// calls of "EnMisc"'s MinInteger against a C function; 100 000 calls of a caption's Description and of a
// resource list's FindResource (10 resources) against Lua calling the same routines through C functions.
// A 100 000-item catalogue item list (filled in memory) walked through Items[i], FileName and Rating against a
// Lua loop over a userdata whose C __index gives the items, and theirs the file name and the rating.
// A 10 000-item time line walked with FindNextItem(15, Item), reading Caption and EndPoint, against Lua
// calling the same routines through C functions over a userdata.
// A million TagValueByName calls on a metadata document (the directory kinds as a set) and a walk of a
// 10 000-node macro parameter tree reading StrContent, against Lua calling the same routines through C
// functions.
// Process CPU time, best of N rounds; prints the ratios ours / Lua (target: within 2 x each).
// Also 200 effect calls (EffectBrightness, EffectSharpen) on a 640 x 480 record from a script against the
// same calls from C++ (target: within 1.05 x).
// Usage: brs_bench_binding [rounds]
#include "catalog/uCatalog.h"
#include "scripting/ScriptEvents.h"
#include "scripting/ap_Libraries.h"
#include "foundation/planning/uPeriods.h"
#include "model/uWallSched.h"
#include "scripting/ScriptRecords.h"
#include "scripting/engine/ScriptRuntime.h"
#include "imaging/core/EnDiGrph.h"
#include "scripting/model/ap_uEffectProcessor.h"
#include "effects/uEffectProcessor.h"
#include "model/uCaptions.h"
#include "model/uTimeLine.h"
#include "setup/uResources.h"
#include "metadata/uMacroParser.h"
#include "metadata/ukvTif.h"

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using namespace brs;
using namespace brs::script;

namespace {

class TBenchItem : public TPersistent {
    BRS_CLASS(TBenchItem, TPersistent)
public:
    int Add(int a, int b) const { return a + b; }
    int FTag = 3;
    TNotifyEvent FOnTick;
};

BRS_PUBLISHED(TBenchItem)

void InitBenchLibrary(TatLibrary& lib)
{
    TatScriptClass& cls = lib.DefineClass(QStringLiteral("TBenchItem"), nullptr, &TBenchItem::StaticClass());
    BindMethod(cls, QStringLiteral("Add"), &TBenchItem::Add);
    BindField(cls, QStringLiteral("Tag"), &TBenchItem::FTag);
    BindEvent(cls, QStringLiteral("OnTick"), &TBenchItem::FOnTick, QStringLiteral("TNotifyEvent"));
    DefineRecordClasses(lib);
}

TatRegisteredLibrary BenchLibrary("BenchLib", InitBenchLibrary);
const bool BenchAdapter = [] {
    DefineEventAdapter<void(TPersistent*)>(QStringLiteral("TNotifyEvent"));
    return true;
}();

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Best(int rounds, const std::function<void()>& work)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = CpuSeconds();
        work();
        best = std::min(best, CpuSeconds() - t0);
    }
    return best;
}

// ---- Lua side ------------------------------------------------------------------------------------

struct TLuaItem {
    int Tag = 3;
};

int LuaAdd(lua_State* L)
{
    luaL_checkudata(L, 1, "TBenchItem");
    const lua_Integer a = luaL_checkinteger(L, 2);
    const lua_Integer b = luaL_checkinteger(L, 3);
    lua_pushinteger(L, a + b);
    return 1;
}

int LuaIndex(lua_State* L)
{
    auto* item = static_cast<TLuaItem*>(luaL_checkudata(L, 1, "TBenchItem"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "tag") == 0) {
        lua_pushinteger(L, item->Tag);
        return 1;
    }
    if (std::strcmp(key, "add") == 0) {
        lua_pushcfunction(L, LuaAdd);
        return 1;
    }
    return 0;
}

int LuaNothing(lua_State*) { return 0; }

// The collection: a userdata holding the records' values; indexing it gives a record (a light userdata
// pointing at its value), indexing a record by "data" gives the value.
struct TLuaCollection {
    std::vector<double> Data;
};

int LuaRecordIndex(lua_State* L)
{
    const auto* value = static_cast<const double*>(lua_touserdata(L, 1));
    if (value && std::strcmp(luaL_checkstring(L, 2), "data") == 0) {
        lua_pushnumber(L, *value);
        return 1;
    }
    return 0;
}

int LuaCollectionIndex(lua_State* L)
{
    auto* c = static_cast<TLuaCollection*>(luaL_checkudata(L, 1, "TPeriods"));
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= lua_Integer(c->Data.size())) return luaL_error(L, "index out of range");
        lua_pushlightuserdata(L, &c->Data[size_t(i)]);
        return 1;
    }
    if (std::strcmp(luaL_checkstring(L, 2), "count") == 0) {
        lua_pushinteger(L, lua_Integer(c->Data.size()));
        return 1;
    }
    return 0;
}

// Every light userdata shares one metatable: the records', with this __index.
void SetRecordIndex(lua_State* L, lua_CFunction index)
{
    lua_pushlightuserdata(L, nullptr);
    lua_newtable(L);
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

lua_State* LuaWithCollection(int count)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto* c = new (lua_newuserdatauv(L, sizeof(TLuaCollection), 0)) TLuaCollection;
    for (int i = 0; i < count; ++i) c->Data.push_back(i % 7);
    luaL_newmetatable(L, "TPeriods");
    lua_pushcfunction(L, LuaCollectionIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, [](lua_State* S) {
        static_cast<TLuaCollection*>(lua_touserdata(S, 1))->~TLuaCollection();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "c");
    SetRecordIndex(L, LuaRecordIndex);
    return L;
}

lua_State* LuaWithItem()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    new (lua_newuserdatauv(L, sizeof(TLuaItem), 0)) TLuaItem;
    luaL_newmetatable(L, "TBenchItem");
    lua_pushcfunction(L, LuaIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "o");
    return L;
}

long long LuaRun(lua_State* L, const char* chunk)
{
    if (luaL_dostring(L, chunk) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    const long long r = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return r;
}

// The image collection: a userdata over the program's image list; indexing it gives a record (a light
// userdata pointing at the TImageItem), whose C __index gives "imagename" and "imagedimensions" as texts
// and "isjpeg" as a method.
int LuaIsJpeg(lua_State* L)
{
    lua_pushboolean(L, static_cast<const TImageItem*>(lua_touserdata(L, 1))->IsJpeg());
    return 1;
}

int LuaImageIndex(lua_State* L)
{
    auto* item = static_cast<TImageItem*>(lua_touserdata(L, 1));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "imagename") == 0) lua_pushstring(L, item->GetImageName().toUtf8().constData());
    else if (std::strcmp(key, "imagedimensions") == 0) lua_pushstring(L, item->ImageDimensions().toUtf8().constData());
    else if (std::strcmp(key, "isjpeg") == 0) lua_pushcfunction(L, LuaIsJpeg);
    else lua_pushnil(L);
    return 1;
}

int LuaImagesIndex(lua_State* L)
{
    auto* items = *static_cast<TImageItems**>(luaL_checkudata(L, 1, "TImageItems"));
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= items->Count()) return luaL_error(L, "index out of range");
        lua_pushlightuserdata(L, items->Items(int(i)));
    } else if (std::strcmp(luaL_checkstring(L, 2), "count") == 0) {
        lua_pushinteger(L, items->Count());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

lua_State* LuaWithImages(TImageItems* items)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    *static_cast<TImageItems**>(lua_newuserdatauv(L, sizeof(TImageItems*), 0)) = items;
    luaL_newmetatable(L, "TImageItems");
    lua_pushcfunction(L, LuaImagesIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "items");
    SetRecordIndex(L, LuaImageIndex);
    return L;
}

// The picture: a userdata holding 3 bytes per pixel (blue, green, red); indexing it by x + 512 y gives a new
// colour userdata, assigning a colour userdata writes the pixel; a colour's red, green and blue read and write.
constexpr int PictureSide = 512;
struct TLuaPicture {
    uint8_t Bytes[PictureSide * PictureSide * 3];
};
struct TLuaRgb {
    uint8_t Blue, Green, Red, Filler;
};

uint8_t* LuaRgbField(lua_State* L, TLuaRgb* c)
{
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "red") == 0) return &c->Red;
    if (std::strcmp(key, "green") == 0) return &c->Green;
    if (std::strcmp(key, "blue") == 0) return &c->Blue;
    luaL_error(L, "no field %s", key);
    return nullptr;
}
int LuaRgbIndex(lua_State* L)
{
    lua_pushinteger(L, *LuaRgbField(L, static_cast<TLuaRgb*>(luaL_checkudata(L, 1, "TRgb"))));
    return 1;
}
int LuaRgbNewIndex(lua_State* L)
{
    *LuaRgbField(L, static_cast<TLuaRgb*>(luaL_checkudata(L, 1, "TRgb"))) = uint8_t(luaL_checkinteger(L, 3));
    return 0;
}
uint8_t* LuaPixel(lua_State* L)
{
    auto* p = static_cast<TLuaPicture*>(luaL_checkudata(L, 1, "TPicture"));
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 0 && i < PictureSide * PictureSide, 2, "outside the picture");
    return p->Bytes + 3 * i;
}
int LuaPictureIndex(lua_State* L)
{
    const uint8_t* px = LuaPixel(L);
    auto* c = static_cast<TLuaRgb*>(lua_newuserdatauv(L, sizeof(TLuaRgb), 0));
    *c = {px[0], px[1], px[2], 0};
    luaL_setmetatable(L, "TRgb");
    return 1;
}
int LuaPictureNewIndex(lua_State* L)
{
    uint8_t* px = LuaPixel(L);
    const auto* c = static_cast<TLuaRgb*>(luaL_checkudata(L, 3, "TRgb"));
    px[0] = c->Blue;
    px[1] = c->Green;
    px[2] = c->Red;
    return 0;
}
int LuaMinInteger(lua_State* L)
{
    const lua_Integer a = luaL_checkinteger(L, 1);
    const lua_Integer b = luaL_checkinteger(L, 2);
    lua_pushinteger(L, a < b ? a : b);
    return 1;
}

lua_State* LuaWithPicture(const TDibGraphic& source)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "TRgb");
    lua_pushcfunction(L, LuaRgbIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, LuaRgbNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    auto* p = static_cast<TLuaPicture*>(lua_newuserdatauv(L, sizeof(TLuaPicture), 0));
    for (int y = 0; y < PictureSide; ++y) std::memcpy(p->Bytes + 3 * PictureSide * y, source.ScanLine(y), 3 * PictureSide);
    luaL_newmetatable(L, "TPicture");
    lua_pushcfunction(L, LuaPictureIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, LuaPictureNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "p");
    lua_register(L, "mininteger", LuaMinInteger);
    return L;
}

// A caption and a resource list as userdata holding their addresses: the caption's __index gives
// "description" through the caption's routine, the list's gives the method "findresource".
int LuaDescriptionIndex(lua_State* L)
{
    auto* caption = *static_cast<TImageCaption**>(luaL_checkudata(L, 1, "TImageCaption"));
    if (std::strcmp(luaL_checkstring(L, 2), "description") != 0) return 0;
    lua_pushstring(L, caption->Description().toUtf8().constData());
    return 1;
}

int LuaFindResource(lua_State* L)
{
    auto* list = *static_cast<THTMLResources**>(luaL_checkudata(L, 1, "THTMLResources"));
    THTMLResource* found = list->FindResource(QString::fromUtf8(luaL_checkstring(L, 2)));
    if (found) lua_pushlightuserdata(L, found);
    else lua_pushnil(L);
    return 1;
}

int LuaResourcesIndex(lua_State* L)
{
    luaL_checkudata(L, 1, "THTMLResources");
    if (std::strcmp(luaL_checkstring(L, 2), "findresource") != 0) return 0;
    lua_pushcfunction(L, LuaFindResource);
    return 1;
}

// The catalogue items: a userdata over the program's item list; indexing it gives an item (a light userdata
// pointing at the TCatalogItem), whose C __index gives "filename" as a text and "rating" as an integer.
int LuaCatalogItemIndex(lua_State* L)
{
    const auto* item = static_cast<const TCatalogItem*>(lua_touserdata(L, 1));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "filename") == 0) lua_pushstring(L, item->FileName.toUtf8().constData());
    else if (std::strcmp(key, "rating") == 0) lua_pushinteger(L, item->Rating);
    else lua_pushnil(L);
    return 1;
}

int LuaCatalogItemsIndex(lua_State* L)
{
    auto* items = *static_cast<TCatalogItems**>(luaL_checkudata(L, 1, "TCatalogItems"));
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= items->Count()) return luaL_error(L, "index out of range");
        lua_pushlightuserdata(L, items->Items(int(i)));
    } else if (std::strcmp(luaL_checkstring(L, 2), "count") == 0) {
        lua_pushinteger(L, items->Count());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// A time line as a userdata holding its address: its __index gives the methods "findfirstitem" and
// "findnextitem" (items as light userdata), an item's gives "caption" and "endpoint".
TTimeLine* LuaLine(lua_State* L) { return *static_cast<TTimeLine**>(luaL_checkudata(L, 1, "TTimeLine")); }
void LuaPushItem(lua_State* L, TTimeLineItem* item)
{
    if (item) lua_pushlightuserdata(L, item);
    else lua_pushnil(L);
}
int LuaFindFirstItem(lua_State* L)
{
    LuaPushItem(L, LuaLine(L)->FindFirstItem(TTimelineItemTypes(luaL_checkinteger(L, 2) & 0xFF)));
    return 1;
}
int LuaFindNextItem(lua_State* L)
{
    LuaPushItem(L, LuaLine(L)->FindNextItem(TTimelineItemTypes(luaL_checkinteger(L, 2) & 0xFF),
                                           static_cast<const TTimeLineItem*>(lua_touserdata(L, 3))));
    return 1;
}
int LuaLineIndex(lua_State* L)
{
    LuaLine(L);
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "findfirstitem") == 0) lua_pushcfunction(L, LuaFindFirstItem);
    else if (std::strcmp(key, "findnextitem") == 0) lua_pushcfunction(L, LuaFindNextItem);
    else lua_pushnil(L);
    return 1;
}
int LuaTimeLineItemIndex(lua_State* L)
{
    const auto* item = static_cast<const TTimeLineItem*>(lua_touserdata(L, 1));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "caption") == 0) lua_pushstring(L, item->Caption().toUtf8().constData());
    else if (std::strcmp(key, "endpoint") == 0) lua_pushinteger(L, item->EndPoint());
    else lua_pushnil(L);
    return 1;
}

template <class T>
void LuaGlobalPointer(lua_State* L, const char* global, const char* meta, T* object, lua_CFunction index)
{
    *static_cast<T**>(lua_newuserdatauv(L, sizeof(T*), 0)) = object;
    luaL_newmetatable(L, meta);
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, global);
}

// A metadata document whose C __index gives the method "tagvaluebyname" (name, kinds as a bit mask), and a
// parameter list (count, items by index) whose params give "strcontent" and "subparams".
int LuaTagValueByName(lua_State* L)
{
    auto* tif = *static_cast<TTif**>(luaL_checkudata(L, 1, "TTif"));
    const QString value = tif->TagValueByName(QString::fromUtf8(luaL_checkstring(L, 2)),
                                              TTifIFDTypes::FromBits(static_cast<uint64_t>(luaL_checkinteger(L, 3)) & 63));
    lua_pushstring(L, value.toUtf8().constData());
    return 1;
}

int LuaTifIndex(lua_State* L)
{
    luaL_checkudata(L, 1, "TTif");
    if (std::strcmp(luaL_checkstring(L, 2), "tagvaluebyname") != 0) return 0;
    lua_pushcfunction(L, LuaTagValueByName);
    return 1;
}

void LuaPushParams(lua_State* L, macros::TMacroParams* list);

int LuaParamIndex(lua_State* L)
{
    auto* param = *static_cast<macros::TMacroParam**>(luaL_checkudata(L, 1, "TMacroParam"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "strcontent") == 0) {
        lua_pushstring(L, param->StrContent().toUtf8().constData());
        return 1;
    }
    if (std::strcmp(key, "subparams") == 0) {
        LuaPushParams(L, param->SubParams());
        return 1;
    }
    return 0;
}

int LuaParamsIndex(lua_State* L)
{
    auto* list = *static_cast<macros::TMacroParams**>(luaL_checkudata(L, 1, "TMacroParams"));
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= list->Count()) return luaL_error(L, "index out of range");
        *static_cast<macros::TMacroParam**>(lua_newuserdatauv(L, sizeof(void*), 0)) = list->Items(int(i));
        if (luaL_newmetatable(L, "TMacroParam")) {
            lua_pushcfunction(L, LuaParamIndex);
            lua_setfield(L, -2, "__index");
        }
        lua_setmetatable(L, -2);
        return 1;
    }
    if (std::strcmp(luaL_checkstring(L, 2), "count") != 0) return 0;
    lua_pushinteger(L, list->Count());
    return 1;
}

void LuaPushParams(lua_State* L, macros::TMacroParams* list)
{
    *static_cast<macros::TMacroParams**>(lua_newuserdatauv(L, sizeof(void*), 0)) = list;
    if (luaL_newmetatable(L, "TMacroParams")) {
        lua_pushcfunction(L, LuaParamsIndex);
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
}

// ---- Ours ----------------------------------------------------------------------------------------

std::unique_ptr<TatPascalScripter> OursWithItem(TBenchItem& item)
{
    auto s = std::make_unique<TatPascalScripter>();
    InstallRuntimeLibraries(*s);
    s->AddLibrary(QStringLiteral("BenchLib"));
    s->AddObject(QStringLiteral("o"), &item);
    return s;
}

long long OursRun(TatPascalScripter& s)
{
    return s.Execute().ToInt64();
}

void Report(const char* name, double ours, double lua)
{
    std::printf("%-34s %12.4f %12.4f %8.2f\n", name, ours, lua, ours / lua);
}

// The script (compiled here) and the Lua chunk on L (closed here), each best of rounds; their checksums must
// match.
void CompareWithLua(int rounds, const char* name, TatPascalScripter& s, lua_State* L, const char* chunk)
{
    s.Compile();
    long long ours = 0, theirs = 0;
    const double tOurs = Best(rounds, [&] { ours = s.Execute().ToInt64(); });
    const double tLua = Best(rounds, [&] { theirs = LuaRun(L, chunk); });
    lua_close(L);
    if (ours != theirs) std::fprintf(stderr, "checksums differ: %lld %lld\n", ours, theirs);
    Report(name, tOurs, tLua);
}

int RoutineCountOf(const TatPascalScripter& s)
{
    int n = 0;
    for (const auto& lib : s.Libraries()) n += lib->RoutineCount();
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    LinkFoundationLibraries();
    LinkProgramLibraries();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%-34s %12s %12s %8s\n", "work", "ours (s)", "Lua (s)", "ratio");

    TBenchItem item;
    // The same loop on both sides; the checksums must match.
    const auto loop = [&](const char* name, const char* pascal, const char* lua) {
        auto s = OursWithItem(item);
        s->SetSourceText(QString::fromLatin1(pascal));
        s->Compile();
        long long ours = 0, theirs = 0;
        const double tOurs = Best(rounds, [&] { ours = OursRun(*s); });
        lua_State* L = LuaWithItem();
        const double tLua = Best(rounds, [&] { theirs = LuaRun(L, lua); });
        lua_close(L);
        if (ours != theirs) std::fprintf(stderr, "checksums differ: %lld %lld\n", ours, theirs);
        Report(name, tOurs, tLua);
    };
    // 1. A bound method: object, two integers, an integer result.
    loop("10M bound method calls",
         "var i, r: Integer;\nbegin\n  r := 0;\n  for i := 1 to 10000000 do r := o.Add(r, 1) mod 1000;\n  result := r;\nend.",
         "local o = o local r = 0 for i = 1, 10000000 do r = o:add(r, 1) % 1000 end return r");
    // 2. A property read.
    loop("10M property reads",
         "var i, r: Integer;\nbegin\n  r := 0;\n  for i := 1 to 10000000 do r := r + o.Tag;\n  result := r;\nend.",
         "local o = o local r = 0 for i = 1, 10000000 do r = r + o.tag end return r");
    // 3. A program event into a script routine, a million times.
    {
        auto s = OursWithItem(item);
        s->SetSourceText(QStringLiteral("var n: Integer;\nprocedure Tick(Sender);\nbegin\n  n := n + 1;\nend;\n"
                                        "begin\n  o.OnTick := @Tick;\n  n := 0;\nend."));
        s->Execute();
        const double tOurs = Best(rounds, [&] {
            for (int i = 0; i < 1000000; ++i) item.FOnTick(&item);
        });
        lua_State* L = LuaWithItem();
        LuaRun(L, "n = 0 function tick(sender) n = n + 1 end return 0");
        const double tLua = Best(rounds, [&] {
            for (int i = 0; i < 1000000; ++i) {
                lua_getglobal(L, "tick");
                lua_getglobal(L, "o");
                if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::exit(1);
            }
        });
        lua_close(L);
        Report("1M events into a script routine", tOurs, tLua);
        item.FOnTick = nullptr;
    }
    // 5. A 100 000-record collection walked through Items[i] and a published property of each record.
    {
        constexpr int Records = 100000;
        TPeriods periods;
        for (int i = 0; i < Records; ++i) periods.AddPeriod(0, 0)->SetData(i % 7);
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.AddLibrary(QStringLiteral("XOM"));
        s.AddLibrary(QStringLiteral("uPeriods"));
        s.AddObject(QStringLiteral("c"), &periods);
        s.SetSourceText(QStringLiteral("var i, n: Integer; r: Double;\nbegin\n  r := 0;\n  n := c.Count - 1;\n"
                                       "  for i := 0 to n do r := r + c.Items[i].Data;\n  result := Round(r);\nend."));
        CompareWithLua(rounds, "100k records: Items[i].Data", s, LuaWithCollection(Records),
                       "local c = c local r = 0 for i = 0, c.count - 1 do r = r + c[i].data end return math.floor(r + 0.5)");
    }
    // 6. A 100 000-image collection walked through Items.Items[i], ImageName, IsJpeg and ImageDimensions.
    {
        constexpr int Images = 100000;
        TOwnedPtr<TImageCollection> coll(NewObject<TImageCollection>(nullptr));
        for (int i = 0; i < Images; ++i) {
            TImageItem* item = coll->Items()->Add();
            item->FileName = QStringLiteral("/nonexistent/img%1.%2").arg(i).arg(i % 3 ? "jpg" : "png");
            item->ImageSize = QStringLiteral("640x480");
        }
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.AddLibrary(QStringLiteral("XOM"));
        s.AddLibrary(QStringLiteral("uWallSched"));
        s.AddObject(QStringLiteral("Coll"), coll.get());
        s.SetSourceText(QStringLiteral(
            "var i, n, r: Integer; it;\nbegin\n  r := 0;\n  n := Coll.Items.Count - 1;\n  for i := 0 to n do begin\n"
            "    it := Coll.Items.Items[i];\n    r := r + Length(it.ImageName) + Ord(it.IsJpeg) + Length(it.ImageDimensions);\n"
            "  end;\n  result := r;\nend."));
        CompareWithLua(rounds, "100k images: name, IsJpeg, dims", s, LuaWithImages(coll->Items()),
                       "local c = items local r = 0 for i = 0, c.count - 1 do local it = c[i] "
                       "r = r + #it.imagename + (it:isjpeg() and 1 or 0) + #it.imagedimensions end return r");
    }
    // 7. A caption's Description and a resource list's FindResource, 100 000 calls each.
    {
        TOwnedPtr<TImageCaption> caption(NewObject<TImageCaption>(nullptr));
        caption->CaptionText()->Add(QStringLiteral("Evening at the harbour"));
        TOwnedPtr<THTMLResources> list(NewObject<THTMLResources>());
        for (int i = 0; i < 10; ++i) list->New()->SetResourceName(QStringLiteral("Picture%1").arg(i));
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        for (const char* name : {"XOM", "uWallSched", "uResources", "uCaptions"}) s.AddLibrary(QString::fromLatin1(name));
        s.AddObject(QStringLiteral("Cap"), caption.get());
        s.AddObject(QStringLiteral("Res"), list.get());
        s.SetSourceText(QStringLiteral("var i, r: Integer;\nbegin\n  r := 0;\n  for i := 1 to 100000 do begin\n"
                                       "    r := r + Length(Cap.Description);\n    if Res.FindResource('picture9') <> nil then r := r + 1;\n"
                                       "  end;\n  result := r;\nend."));
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        LuaGlobalPointer(L, "cap", "TImageCaption", caption.get(), LuaDescriptionIndex);
        LuaGlobalPointer(L, "res", "THTMLResources", list.get(), LuaResourcesIndex);
        CompareWithLua(rounds, "100k Description + FindResource", s, L,
                       "local cap, res = cap, res local r = 0 for i = 1, 100000 do r = r + #cap.description "
                       "if res:findresource('picture9') ~= nil then r = r + 1 end end return r");
    }
    // A 100 000-item catalogue item list walked through Items[i], FileName and Rating.
    {
        constexpr int Count = 100000;
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
        for (int i = 0; i < Count; ++i) {
            TCatalogItem* it = items->Add();
            it->FileName = QStringLiteral("/photos/%1/IMG_%2.jpg").arg(2000 + i % 25).arg(i, 6, 10, QLatin1Char('0'));
            it->Rating = i % 6;
        }
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        for (const char* name : {"XOM", "uWallSched", "uCatalog"}) s.AddLibrary(QString::fromLatin1(name));
        s.AddObject(QStringLiteral("Cat"), items.get());
        s.SetSourceText(QStringLiteral("var i, n, r: Integer; it;\nbegin\n  r := 0;\n  n := Cat.Count - 1;\n  for i := 0 to n do begin\n"
                                       "    it := Cat.Items[i];\n    r := r + Length(it.FileName) + it.Rating;\n  end;\n"
                                       "  result := r;\nend."));
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        LuaGlobalPointer(L, "items", "TCatalogItems", items.get(), LuaCatalogItemsIndex);
        SetRecordIndex(L, LuaCatalogItemIndex);
        CompareWithLua(rounds, "100k catalogue items: name, rating", s, L,
                       "local c = items local r = 0 for i = 0, c.count - 1 do local it = c[i] "
                       "r = r + #it.filename + it.rating end return r");
    }
    // A 10 000-item time line walked with FindNextItem(15, Item), reading Caption and EndPoint.
    {
        constexpr int Items = 10000;
        TOwnedPtr<TTimeLine> line(NewObject<TTimeLine>());
        for (int i = 0; i < Items; ++i) {
            TTimeLineItem* it = line->AddMusicFile(QStringLiteral("/nonexistent/song%1.wav").arg(i));
            it->StartPoint = uint32_t(i) * 10;
            it->Duration = 10;
        }
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.AddLibrary(QStringLiteral("XOM"));
        s.AddLibrary(QStringLiteral("uWallSched"));
        s.AddObject(QStringLiteral("Line"), line.get());
        s.SetSourceText(QStringLiteral("var r: Integer; it;\nbegin\n  r := 0;\n  it := Line.FindFirstItem(15);\n  while it <> nil do begin\n"
                                       "    r := r + Length(it.Caption) + it.EndPoint;\n    it := Line.FindNextItem(15, it);\n  end;\n"
                                       "  result := r;\nend."));
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        LuaGlobalPointer(L, "line", "TTimeLine", line.get(), LuaLineIndex);
        SetRecordIndex(L, LuaTimeLineItemIndex);
        CompareWithLua(rounds, "10k time line: FindNextItem walk", s, L,
                       "local l = line local r = 0 local it = l:findfirstitem(15) while it ~= nil do "
                       "r = r + #it.caption + it.endpoint it = l:findnextitem(15, it) end return r");
    }
    // 8. 200 effect calls on a 640 x 480 record from a script against the same calls from C++ (the last
    // column is C++ here).
    {
        const auto picture = [](TImageItem& item) {
            item.Graphic()->NewImage(640, 480, ifTrueColor, nullptr, 96, 96);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) item.Graphic()->SetRGB(x, y, MakeRgb(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        };
        TOwnedPtr<TImageItem> scripted(NewObject<TImageItem>(nullptr)), native(NewObject<TImageItem>(nullptr));
        TScriptEffectProcessor holder(nullptr, false);
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        for (const char* name : {"XOM", "uWallSched", "uEffectProcessor"}) s.AddLibrary(QString::fromLatin1(name));
        s.AddObject(QStringLiteral("P"), &holder);
        s.AddObject(QStringLiteral("Item"), scripted.get());
        s.SetSourceText(QStringLiteral("var i: Integer;\nbegin\n  for i := 1 to 100 do begin\n    P.EffectBrightness(Item, 1);\n"
                                       "    P.EffectSharpen(Item, 1);\n  end;\n  result := 0;\nend."));
        s.Compile();
        picture(*scripted);
        const double tOurs = Best(rounds, [&] { s.Execute(); });
        picture(*native);
        TEffectProcessor cpp(nullptr, false);
        const double tCpp = Best(rounds, [&] {
            for (int i = 0; i < 100; ++i) {
                cpp.EffectBrightness(native.get(), 1);
                cpp.EffectSharpen(native.get(), 1);
            }
        });
        Report("200 effects (C++ in last column)", tOurs, tCpp);
    }
    // 7. Every pixel of a 512 x 512 picture read, changed and written back; 8. MinInteger.
    {
        TDibGraphic picture;
        picture.NewImage(PictureSide, PictureSide, ifTrueColor, nullptr, 0, 0);
        for (int y = 0; y < PictureSide; ++y)
            for (int x = 0; x < PictureSide; ++x) picture.SetRGB(x, y, MakeRgb(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        lua_State* L = LuaWithPicture(picture);
        TatPascalScripter s;
        InstallRuntimeLibraries(s);
        s.AddLibrary(QStringLiteral("EnDiGrph"));
        s.AddLibrary(QStringLiteral("EnMisc"));
        s.AddObject(QStringLiteral("g"), &picture);
        const auto both = [&](const char* name, const char* pascal, const char* lua) {
            s.SetSourceText(QString::fromLatin1(pascal));
            s.Compile();
            long long ours = 0, theirs = 0;
            const double tOurs = Best(rounds, [&] { ours = s.Execute().ToInt64(); });
            const double tLua = Best(rounds, [&] { theirs = LuaRun(L, lua); });
            if (ours != theirs) std::fprintf(stderr, "checksums differ: %lld %lld\n", ours, theirs);
            Report(name, tOurs, tLua);
        };
        both("512 x 512 pixels: RGB[x, y] r/w",
             "var x, y, r: Integer; c;\nbegin\n  r := 0;\n  for y := 0 to 511 do\n    for x := 0 to 511 do begin\n"
             "      c := g.RGB[x, y];\n      c.Red := 255 - c.Red;\n      g.RGB[x, y] := c;\n      r := r + c.Red;\n    end;\n"
             "  result := r;\nend.",
             "local p = p local r = 0 for y = 0, 511 do for x = 0, 511 do local i = x + 512 * y local c = p[i] "
             "c.red = 255 - c.red p[i] = c r = r + c.red end end return r");
        both("10M MinInteger calls",
             "var i, r: Integer;\nbegin\n  r := 0;\n  for i := 1 to 10000000 do r := (r + MinInteger(i, 7)) mod 1000;\n"
             "  result := r;\nend.",
             "local m = mininteger local r = 0 for i = 1, 10000000 do r = (r + m(i, 7)) % 1000 end return r");
        lua_close(L);
    }
    // 9. A million TagValueByName calls; a walk of a 10 000-node parameter tree reading StrContent.
    {
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        TTifTag* model = tif->IFDs()->Add()->Tags()->Add();
        model->TagNumber = 272;
        model->DataFormat = tdfAsciiString;
        model->SetValue(Variant(QStringLiteral("Bench One")));
        TOwnedPtr<macros::TMacroParamModel> tree(NewObject<macros::TMacroParamModel>(nullptr));
        for (int i = 0; i < 100; ++i) {
            macros::TMacroParam* top = tree->Params()->AddParam(QStringLiteral("Group %1").arg(i), QStringLiteral("%g%1").arg(i),
                                                                QStringLiteral("group"), macros::ptVariable, QString(),
                                                                macros::dtString, macros::etDefault);
            for (int j = 0; j < 99; ++j)
                top->SubParams()->AddParam(QStringLiteral("P%1").arg(j), QStringLiteral("%p%1").arg(j), QStringLiteral("value %1").arg(j),
                                           macros::ptVariable, QString(), macros::dtString, macros::etDefault);
        }
        {
            TatPascalScripter s;
            InstallRuntimeLibraries(s);
            for (const char* name : {"XOM", "ukvTif"}) s.AddLibrary(QString::fromLatin1(name));
            s.AddObject(QStringLiteral("Tif"), tif.get());
            s.SetSourceText(QStringLiteral("var i, r: Integer;\nbegin\n  r := 0;\n  for i := 1 to 1000000 do\n"
                                           "    r := r + Length(Tif.TagValueByName('Model', [itBase, itExif]));\n  result := r;\nend."));
            lua_State* L = luaL_newstate();
            luaL_openlibs(L);
            LuaGlobalPointer(L, "tif", "TTif", tif.get(), LuaTifIndex);
            CompareWithLua(rounds, "1M TagValueByName", s, L,
                           "local t = tif local r = 0 for i = 1, 1000000 do r = r + #t:tagvaluebyname('Model', 3) end return r");
        }
        {
            TatPascalScripter s;
            InstallRuntimeLibraries(s);
            for (const char* name : {"XOM", "uMacroParser"}) s.AddLibrary(QString::fromLatin1(name));
            s.AddObject(QStringLiteral("Tree"), tree->Params());
            s.SetSourceText(QStringLiteral(
                "var i, j, r: Integer; p, subs;\nbegin\n  r := 0;\n  for i := 0 to Tree.Count - 1 do begin\n    p := Tree.Items[i];\n"
                "    r := r + Length(p.StrContent);\n    subs := p.SubParams;\n    for j := 0 to subs.Count - 1 do\n"
                "      r := r + Length(subs.Items[j].StrContent);\n  end;\n  result := r;\nend."));
            lua_State* L = luaL_newstate();
            luaL_openlibs(L);
            LuaPushParams(L, tree->Params());
            lua_setglobal(L, "tree");
            CompareWithLua(rounds, "10k-node tree: StrContent", s, L,
                           "local t = tree local r = 0 for i = 0, t.count - 1 do local p = t[i] r = r + #p.strcontent "
                           "local subs = p.subparams for j = 0, subs.count - 1 do r = r + #subs[j].strcontent end end return r");
        }
    }
    // 4. A scripter with every library against a lua_State with as many C functions.
    {
        int routines = 0;
        const double tOurs = Best(rounds * 10, [&] {
            TatPascalScripter s;
            InstallRuntimeLibraries(s);
            for (const QString& name : TatLibraryCatalog::Names()) s.AddLibrary(name);
            routines = RoutineCountOf(s);
        });
        const double tLua = Best(rounds * 10, [&] {
            lua_State* L = luaL_newstate();
            luaL_openlibs(L);
            char name[32];
            for (int i = 0; i < routines; ++i) {
                std::snprintf(name, sizeof name, "f%d", i);
                lua_register(L, name, LuaNothing);
            }
            lua_close(L);
        });
        char label[64];
        std::snprintf(label, sizeof label, "a scripter (%d routines)", routines);
        Report(label, tOurs, tLua);
    }
    return 0;
}
