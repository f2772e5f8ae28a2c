/*
 * Keeps one process-wide table of event adapters, found by signature or by type name, and carries
 * events between the program and script routines. Assigning an event property looks up the adapter
 * and stores the handler it makes. When the event is raised, that handler comes back through
 * DispatchEvent, which checks thread, lifetime and routine, in that order, before it runs
 * anything.
 */
#include "ScriptEvents.h"

Q_LOGGING_CATEGORY(lcScriptEvents, "brs.script.events")

namespace brs::script {

namespace {

struct TAdapterEntry {
    QString TypeName;
    TatEventAdapter Adapter;
};

struct TAdapterTable {
    std::mutex Lock;
    std::unordered_map<std::type_index, TAdapterEntry> Entries;
    QHash<TNameKey, std::type_index> Names;
};

TAdapterTable& Adapters()
{
    // Allocated once and never deleted, so the table and its mutex stay usable while other static
    // objects are destroyed at exit.
    static TAdapterTable* table = new TAdapterTable;
    return *table;
}

}  // namespace

void TatEventAdapters::Define(std::type_index signature, QString typeName, TatEventAdapter adapter)
{
    TAdapterTable& t = Adapters();
    std::lock_guard lock(t.Lock);
    // The name goes in first because the next line moves typeName away. Names defined earlier for
    // this signature stay and still lead to it.
    t.Names.insert(TNameKey{typeName}, signature);
    t.Entries.insert_or_assign(signature, TAdapterEntry{std::move(typeName), std::move(adapter)});
}

std::optional<std::type_index> TatEventAdapters::SignatureOf(const QString& typeName)
{
    TAdapterTable& t = Adapters();
    std::lock_guard lock(t.Lock);
    auto it = t.Names.constFind(TNameKey{typeName});
    if (it == t.Names.cend()) return std::nullopt;
    return *it;
}

const TatEventAdapter* TatEventAdapters::Find(std::type_index signature)
{
    TAdapterTable& t = Adapters();
    std::lock_guard lock(t.Lock);
    auto it = t.Entries.find(signature);
    // The pointer is used after the lock is released. That holds because entries are never erased
    // and unordered_map does not move its elements when it grows; a second Define assigns into the
    // same entry.
    return it == t.Entries.end() ? nullptr : &it->second.Adapter;
}

namespace binding {

TScriptValue DispatchEvent(TatPascalScripter& scripter, const std::weak_ptr<const void>& alive,
                           std::thread::id thread, const QString& routine, TScriptValue* args, int count,
                           TatPascalScripter::TRoutineCache& cache)
{
    // The thread first: the scripter is destroyed only on its own thread, so once this is that thread, a
    // token that has not expired stays alive for the call (no reference to take).
    if (std::this_thread::get_id() != thread) {
        if (alive.expired()) return {};
        qCWarning(lcScriptEvents) << "Event handler" << routine << "raised on another thread than its script's; skipped";
        return {};
    }
    if (alive.expired()) return {};
    // A routine a recompile dropped answers as an unassigned event.
    if (!scripter.RoutineMayExist(routine, cache)) return {};
    // The earlier returns leave args as the handler filled them, so its read-back gives the caller
    // its own values.
    return scripter.CallSubroutine(routine, args, count, cache);
}

void SetEventHandler(TatCall& call, const QString& property, const QString& typeName, std::type_index signature,
                     const std::function<void(const TMethod&)>& store)
{
    const Variant& value = call.Value();
    if (value.IsEmptyOrNull() || (value.IsObject() && !value.ToObject()) || (value.IsStr() && value.ToString().isEmpty())) {
        store(TMethod());
        return;
    }
    if (!value.IsStr()) throw Exception(QStringLiteral("A routine is needed for event '%1'").arg(property));
    const TatEventAdapter* adapter = TatEventAdapters::Find(signature);
    if (!adapter)
        throw Exception(QStringLiteral("Event adapter not defined for '%1' property (%2)").arg(property, typeName));
    const QString routine = value.ToString();
    // Checked on assignment, so a misspelt name fails in the script that sets it; a routine that
    // disappears later is skipped silently by DispatchEvent.
    if (!call.Scripter().RoutineExists(routine))
        throw Exception(QStringLiteral("Routine not found: '%1'").arg(routine));
    store((*adapter)(call.Scripter(), routine));
}

}  // namespace binding

}  // namespace brs::script
