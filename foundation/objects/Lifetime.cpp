// The lifetime anchors behind object handles: a table of slots, each naming one live object and
// carrying a generation that moves on when that object is destroyed. Slots are reused through a free
// list; they live in chunks that never move, so a handle resolves without a lock.
#include "HandleRetirements.h"
#include "QtObjectRef.h"
#include "TypInfo.h"

#include "foundation/base/SysUtils.h"

#include <QVariant>

#include <memory>
#include <mutex>

namespace brs {

std::atomic<uint64_t> GHandleRetirements{0};

namespace {

struct TAnchor {
    std::atomic<TPersistent*> Object{nullptr};
    std::atomic<uint32_t> Generation{1};
    uint32_t NextFree = 0;
};

constexpr uint32_t ChunkBits = 12;
constexpr uint32_t ChunkSize = 1U << ChunkBits;
constexpr uint32_t MaxChunks = 1U << 16;   // 268 million objects with a handle at once

class TAnchorTable {
public:
    TAnchor* Find(uint32_t index) const
    {
        TAnchor* chunk = FChunks[index >> ChunkBits].load(std::memory_order_acquire);
        return chunk ? &chunk[index & (ChunkSize - 1)] : nullptr;
    }
    // A slot that was handed out (its chunk exists).
    TAnchor& At(uint32_t index) const
    {
        return FChunks[index >> ChunkBits].load(std::memory_order_acquire)[index & (ChunkSize - 1)];
    }

    // A free slot now naming obj; the caller holds Lock.
    uint32_t Take(TPersistent* obj)
    {
        uint32_t index = FFreeHead;
        if (index) {
            FFreeHead = At(index).NextFree;
        } else {
            index = FCount++;
            const uint32_t c = index >> ChunkBits;
            if (c >= MaxChunks) throw Exception(QStringLiteral("Too many objects with script handles"));
            if (!FChunks[c].load(std::memory_order_relaxed))
                FChunks[c].store(new TAnchor[ChunkSize], std::memory_order_release);
        }
        At(index).Object.store(obj, std::memory_order_release);
        ++FLive;
        return index;
    }

    void Retire(uint32_t index)
    {
        std::lock_guard lock(Lock);
        TAnchor& a = At(index);
        a.Object.store(nullptr, std::memory_order_release);
        // Generations keep to 31 bits: the top bit of a handle's bits stays free for its holders.
        uint32_t next = (a.Generation.load(std::memory_order_relaxed) + 1) & 0x7FFFFFFFU;
        if (next == 0) next = 1;
        a.Generation.store(next, std::memory_order_release);
        GHandleRetirements.fetch_add(1, std::memory_order_acq_rel);
        a.NextFree = FFreeHead;
        FFreeHead = index;
        --FLive;
    }

    size_t Live()
    {
        std::lock_guard lock(Lock);
        return FLive;
    }

    std::mutex Lock;

private:
    std::unique_ptr<std::atomic<TAnchor*>[]> FChunks{new std::atomic<TAnchor*>[MaxChunks]()};
    uint32_t FCount = 1;   // slot 0 is the null handle
    uint32_t FFreeHead = 0;
    size_t FLive = 0;
};

// Never destroyed: objects may die after static destruction began.
TAnchorTable& Anchors()
{
    static TAnchorTable* table = new TAnchorTable;
    return *table;
}

}  // namespace

TObjectHandle HandleOf(const TPersistent* obj)
{
    if (!obj) return {};
    uint32_t index = obj->FAnchor.load(std::memory_order_acquire);
    TAnchorTable& table = Anchors();
    if (!index) {
        std::lock_guard lock(table.Lock);
        index = obj->FAnchor.load(std::memory_order_relaxed);
        if (!index) {
            index = table.Take(const_cast<TPersistent*>(obj));
            obj->FAnchor.store(index, std::memory_order_release);
        }
    }
    return {index, table.At(index).Generation.load(std::memory_order_acquire)};
}

TPersistent* ResolveHandle(TObjectHandle handle)
{
    if (!handle.Index) return nullptr;
    const TAnchor* a = Anchors().Find(handle.Index);
    if (!a || a->Generation.load(std::memory_order_acquire) != handle.Generation) return nullptr;
    return a->Object.load(std::memory_order_acquire);
}

size_t LiveAnchorCount() { return Anchors().Live(); }

TPersistent::~TPersistent()
{
    if (const uint32_t index = FAnchor.load(std::memory_order_acquire)) Anchors().Retire(index);
}

// ---- Stand-ins of Qt objects ------------------------------------------------------------------------

namespace {
// The dynamic property of a Qt object that names its stand-in.
constexpr const char* StandInProperty = "_brs_stand_in";
}  // namespace

TQtObjectRef::TQtObjectRef(QObject* obj) : FObject(obj)
{
    // Runs in the Qt object's destructor: the stand-in goes with it (and leaves the object alone).
    FWatch = QObject::connect(obj, &QObject::destroyed, [this] {
        FObject.clear();
        delete this;
    });
    obj->setProperty(StandInProperty, QVariant::fromValue(static_cast<void*>(this)));
}

TQtObjectRef::~TQtObjectRef()
{
    QObject::disconnect(FWatch);
    if (QObject* obj = FObject.data()) {
        obj->setProperty(StandInProperty, QVariant());
        if (FOwnsObject) delete obj;
    }
}

TQtObjectRef* TQtObjectRef::Of(QObject* obj, TMaker make)
{
    if (!obj) return nullptr;
    const QVariant known = obj->property(StandInProperty);
    if (known.isValid()) return static_cast<TQtObjectRef*>(known.value<void*>());
    return make ? make(obj) : new TQtObjectRef(obj);
}

BRS_PUBLISHED(TQtObjectRef)

}  // namespace brs
