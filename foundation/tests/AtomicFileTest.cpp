// WriteFileAtomically and TAtomicFile: the new file appears whole or not at all, also for writes long
// enough that their first stretches go to the disk while the writer is still producing the rest.
#include "ScratchFolder.h"

#include "foundation/system/omPublic_File.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Bytes that differ from position to position, so a lost, doubled or shifted stretch shows.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    uint32_t x = 2654435761u * uint32_t(seed + 1);
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

struct TWriteCase {
    const char* Name;
    int Size;       // bytes written in all
    int Chunk;      // bytes per write call
    bool PatchHead; // seeks back and rewrites the first 64 bytes at the end, as writers of offsets do
};

class AtomicFileWrites : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(AtomicFileWrites, TheFileHoldsExactlyWhatWasWritten)
{
    const TWriteCase c = GetParam();
    TScratchFolder folder;
    const QString target = folder.Make(QStringLiteral("picture.jpg"), "the old file");
    QByteArray expected = Pattern(c.Size, c.Size);
    WriteFileAtomically(target, [&](QIODevice& out) {
        for (int at = 0; at < c.Size; at += c.Chunk)
            ASSERT_EQ(out.write(expected.constData() + at, std::min(c.Chunk, c.Size - at)), std::min(c.Chunk, c.Size - at));
        if (c.PatchHead) {
            ASSERT_TRUE(out.seek(0));
            const QByteArray head = Pattern(64, 99);
            ASSERT_EQ(out.write(head), 64);
            ASSERT_TRUE(out.seek(c.Size));
        }
    });
    if (c.PatchHead)
        expected.replace(0, 64, Pattern(64, 99));
    EXPECT_EQ(folder.Read(QStringLiteral("picture.jpg")), expected);
    EXPECT_EQ(folder.Entries(), QStringList{QStringLiteral("picture.jpg")}) << "no temporary file stays behind";
}

INSTANTIATE_TEST_SUITE_P(, AtomicFileWrites,
                         ::testing::Values(TWriteCase{"Small", 100, 7, false},
                                           TWriteCase{"OddChunksOverSeveralWritebackSteps", 3 * 1024 * 1024 + 17, 4093, false},
                                           TWriteCase{"OneLargeWrite", 2 * 1024 * 1024 + 5, 2 * 1024 * 1024 + 5, false},
                                           TWriteCase{"HeadPatchedAfterTheWritebackStarted", 1024 * 1024 + 3, 65536, true}),
                         [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

TEST(AtomicFile, AFailedLongWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TScratchFolder folder;
    const QString target = folder.Make(QStringLiteral("picture.jpg"), "the old file");
    const QByteArray bytes = Pattern(2 * 1024 * 1024, 3);
    EXPECT_THROW(WriteFileAtomically(target,
                                     [&](QIODevice& out) {
                                         out.write(bytes);
                                         throw EWriteError(QStringLiteral("encoder failed half-way"));
                                     }),
                 EWriteError);
    EXPECT_EQ(folder.Read(QStringLiteral("picture.jpg")), QByteArray("the old file"));
    EXPECT_EQ(folder.Entries(), QStringList{QStringLiteral("picture.jpg")});
}

}  // namespace
}  // namespace brs
