/*
 * Drives the component reader and both text converters with one byte string, and damages byte
 * strings to make such input. Bytes the reader accepts are written, read and written again, and
 * the two results must match. Raw input may end in an Exception; other exception types pass
 * through.
 */
#include "StreamFuzzInput.h"

#include "foundation/objects/ComponentStream.h"
#include "SampleFault.h"
#include "StreamSample.h"
#include "foundation/base/Win1252.h"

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
    // No try here: an Exception escapes to the caller, because bytes just written must be
    // readable.
    ReadComponentFromBytes(again, copy);
    if (WriteComponentToBytes(copy) != again)
        ReportFault("what was read does not read back the same", bytes);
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
    // A try of its own, so this conversion still runs when the one before rejects the bytes.
    try {
        ObjectTextToBinary(Win1252ToString(bytes));
    } catch (const Exception&) {
    }
}

QByteArray MutateInput(QByteArray b, std::mt19937& rng)
{
    const int count = 1 + static_cast<int>(rng() % 4);
    // Truncating at 0 empties b, and another round would then compute rng() % 0.
    for (int i = 0; i < count && !b.isEmpty(); ++i) {
        const qsizetype at = static_cast<qsizetype>(rng() % b.size());
        switch (rng() % 7) {
        case 0: b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8))); break;
        case 1: b[at] = static_cast<char>(rng()); break;
        case 2: b[at] = "\x00\x01\x0E\xFF\x7F\x14\x12"[rng() % 7]; break;
        case 3: b.truncate(at); break;
        case 4: b.insert(at, QByteArray("\xFF\xFF\xFF\x7F", 4)); break;
        case 5: b.insert(at, b.mid(static_cast<qsizetype>(rng() % b.size()), 16)); break;
        default: b.remove(at, 1 + static_cast<qsizetype>(rng() % 8)); break;
        }
    }
    return b;
}

}  // namespace brs::sample
