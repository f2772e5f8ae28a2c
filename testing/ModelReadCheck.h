// The check a model-file fuzz input goes through: read into a filled model, plain or compressed. A failed
// read must leave the model as it was; whatever was read must write, and read back into the same model
// without a change; then Ask puts its questions to what was read. Settle (when given) first puts values
// that the stored form cannot keep (see its caller) where reading them back would put them. Aborts on a
// fault, so a fuzzer keeps the input.
#pragma once

#include "foundation/objects/ComponentStream.h"
#include "foundation/objects/XOM.h"

#include <QByteArray>
#include <cstdlib>
#include <functional>

namespace brs::sample {

template <class TModel>
void CheckModelRead(const QByteArray& Bytes, bool Compressed, const std::function<void(TModel&)>& Fill,
                    const std::function<void(TModel&)>& Ask,
                    const std::function<void(TModel&)>& Settle = nullptr)
{
    TOwnedPtr<TModel> model(NewObject<TModel>());
    Fill(*model);
    model->MaxStreamSize = 1 << 20;
    const QByteArray before = WriteComponentToBytes(*model);
    TModelStream stream;
    stream.write(Bytes);
    try {
        model->FromStream(stream, Compressed);
    } catch (const Exception&) {
        if (WriteComponentToBytes(*model) != before) std::abort();  // a failed read changed the model
        return;
    }
    if (Settle) Settle(*model);
    const QByteArray again = WriteComponentToBytes(*model);
    ReadComponentFromBytes(again, *model);
    if (WriteComponentToBytes(*model) != again) std::abort();
    Ask(*model);
}

}  // namespace brs::sample
