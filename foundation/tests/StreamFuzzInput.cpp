#include "StreamFuzzInput.h"

#include "ComponentStream.h"
#include "StreamSample.h"
#include "Win1252.h"

#include <cstdlib>

namespace brs::sample {

namespace {
template <class Model>
void ReadInto(const QByteArray& bytes)
{
    Model model;
    try {
        ReadComponentFromBytes(bytes, model);
    } catch (const Exception&) {
        return;
    }
    // What was read is a valid object: it writes, and the result reads into a fresh one.
    const QByteArray again = WriteComponentToBytes(model);
    Model copy;
    ReadComponentFromBytes(again, copy);
    if (WriteComponentToBytes(copy) != again) std::abort();
}
}  // namespace

void ExerciseStreamInput(QByteArrayView data)
{
    const QByteArray bytes = data.toByteArray();
    ReadInto<TSampleModel>(bytes);
    ReadInto<TTreeModel>(bytes);
    try {
        ObjectBinaryToText(bytes);
    } catch (const Exception&) {
    }
    try {
        ObjectTextToBinary(Win1252ToString(bytes));
    } catch (const Exception&) {
    }
}

}  // namespace brs::sample
