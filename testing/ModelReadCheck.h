// The check a model-file fuzz input goes through: read into a filled model, plain or compressed. A failed
// read must leave the model as it was; whatever was read must write, and read back into the same model
// without a change; then Ask puts its questions to what was read. Settle (when given) first puts values
// that the stored form cannot keep (see its caller) where reading them back would put them. A fault goes
// to ReportFault: a fuzzer aborts and keeps the input, a test reports it as a failure.
#pragma once

#include "foundation/objects/ComponentStream.h"
#include "foundation/objects/XOM.h"
#include "foundation/tests/SampleFault.h"

#include <QByteArray>
#include <cstdlib>
#include <functional>
#include <random>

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
        if (WriteComponentToBytes(*model) != before) ReportFault("a failed read changed the model", Bytes);
        return;
    }
    if (Settle) Settle(*model);
    const QByteArray again = WriteComponentToBytes(*model);
    ReadComponentFromBytes(again, *model);
    if (WriteComponentToBytes(*model) != again) ReportFault("what was read does not read back the same", Bytes);
    Ask(*model);
}

// A copy of Bytes with one to four random edits (a byte changed, a few bytes cut out, the rest cut off), for
// the tests that feed damaged model files through CheckModelRead.
inline QByteArray DamagedCopy(const QByteArray& Bytes, std::mt19937& Rng)
{
    QByteArray input = Bytes;
    const int edits = 1 + int(Rng() % 4);
    for (int e = 0; e < edits && !input.isEmpty(); ++e) {
        const auto at = qsizetype(Rng() % input.size());
        switch (Rng() % 3) {
        case 0: input[at] = char(Rng()); break;
        case 1: input.remove(at, 1 + qsizetype(Rng() % 8)); break;
        default: input.truncate(at); break;
        }
    }
    return input;
}

}  // namespace brs::sample
