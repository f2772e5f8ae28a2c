// Private to the metadata script libraries in this folder: what their units share.
#pragma once

#include "scripting/ScriptStreams.h"
#include "scripting/model/ap_uWallSched.h"

namespace brs::script::metadata {

using wallsched::BindItems;
using wallsched::BindMember;
using wallsched::DefineRawMethod;
using wallsched::HandToScript;

// A property whose value is a script stream over bytes an object of the program holds (its own bytes, not
// a copy: what a script writes into the stream changes the object); nil when bytes gives none. The stream
// reads as freed once its owner is gone. A write, when set is given, copies the whole content of the
// script's stream into the bytes (nil empties them).
template <class T>
TatProperty& DefineBytesProperty(TatScriptClass& cls, const QString& name,
                                 std::function<std::pair<const TPersistent*, QByteArray*>(T&)> bytes, bool writable)
{
    TatNativeProc get = [bytes](TatCall& call) {
        T& self = binding::Self<T>(call);
        const auto [owner, data] = bytes(self);
        call.Result = data ? HandToScript(call, new TBytesStream(owner, *data)) : Variant(static_cast<TPersistent*>(nullptr));
    };
    TatNativeProc set;
    if (writable)
        set = [bytes](TatCall& call) {
            T& self = binding::Self<T>(call);
            auto* source = static_cast<TScriptStream*>(binding::ToObjectArg(call.Value(), 0, TScriptStream::StaticClass(), true));
            QByteArray content = source ? source->WholeContent() : QByteArray();
            const auto [owner, data] = bytes(self);
            if (data) *data = std::move(content);
        };
    TatProperty& p = cls.DefineProp(name, 0, std::move(get), std::move(set));
    p.Kind = QStringLiteral("object TMemoryStream");
    return p;
}

}  // namespace brs::script::metadata
