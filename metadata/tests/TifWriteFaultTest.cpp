// Writes that fail part way: into a device that refuses bytes after n of them, for n across the whole
// output, and once for real in a child process whose file-size limit stops the temporary file. The
// original stays byte for byte, no temporary file is left, the error names the file, and the document can
// still be written afterwards with the bytes a fresh one writes.
#include "TifFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {
namespace {

// A random-access device over a buffer that takes no more than Limit bytes in all.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(int64_t limit) : FLimit(limit) { open(QIODevice::ReadWrite); }
    qint64 size() const override { return FBytes.size(); }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::max<qint64>(0, std::min<qint64>(max, FBytes.size() - pos()));
        memcpy(data, FBytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (FWritten >= FLimit) return -1;
        const qint64 n = std::min<qint64>(len, FLimit - FWritten);
        if (pos() + n > FBytes.size()) FBytes.resize(pos() + n);
        memcpy(FBytes.data() + pos(), data, size_t(n));
        FWritten += n;
        return n;
    }

private:
    QByteArray FBytes;
    int64_t FLimit;
    int64_t FWritten = 0;
};

QByteArray RewriteOf(TTif& tif, const QString& file)
{
    QFile old(file);
    EXPECT_TRUE(old.open(QIODevice::ReadOnly));
    QByteArray out;
    QBuffer to(&out);
    to.open(QIODevice::ReadWrite);
    QString reason;
    EXPECT_TRUE(tif.RewriteStream(old, to, &reason)) << reason.toStdString();
    return out;
}

// The peer-made files of each kind the writers handle, with a tag changed.
QStringList FaultFiles()
{
    static const QStringList files = [] {
        const QString blob = WriteScratch(QStringLiteral("fault-layers.bin"), QByteArray(3000, 'L'));
        QStringList list = {
            MakeFile(QStringLiteral("fault.jpg"), {}, ExifArguments + IptcXmpArguments +
                                                          QStringList{QStringLiteral("-ThumbnailImage<=") + ThumbnailFile()}),
            MakeFile(QStringLiteral("fault.tif"), {QStringLiteral("-define"), QStringLiteral("tiff:endian=msb")},
                     ExifArguments + IptcXmpArguments),
            MakeFile(QStringLiteral("fault-layers.tif"), {QStringLiteral("-compress"), QStringLiteral("none")},
                     ExifArguments + QStringList{QStringLiteral("-ImageSourceData<=") + blob}),
            MakeFile(QStringLiteral("fault.psd"), {}, IptcXmpArguments),
        };
        list << WriteScratch(QStringLiteral("fault-canon.jpg"), SmallJpeg());
        return list;
    }();
    return files;
}

TOwnedPtr<TTif> Edited(const QString& file)
{
    auto tif = LoadTif(file);
    if (tif->IFDs()->Count() > 0) {
        TTifTag* artist = tif->IFDs()->Items(0)->Tags()->Add();
        artist->TagNumber = 315;
        artist->DataFormat = tdfAsciiString;
        artist->SetValue(QStringLiteral("Fault test"));
    }
    if (TTifTag* headline = tif->IPTCIFD()->FindTag(105)) headline->SetValue(QStringLiteral("Changed"));
    return tif;
}

TEST(TifWriteFault, EveryFailingByteCountRaisesAndLeavesTheDocumentWritable)
{
    for (const QString& file : FaultFiles()) {
        const QByteArray expected = RewriteOf(*Edited(file), file);
        ASSERT_FALSE(expected.isEmpty()) << file.toStdString();
        const auto tif = Edited(file);
        std::vector<int64_t> limits = {0, 1, 2, 3, 4, 7, 8, 20};
        for (int64_t n = 64; n < expected.size(); n += std::max<int64_t>(1, expected.size() / 97)) limits.push_back(n);
        limits.push_back(expected.size() - 1);
        for (int64_t limit : limits) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            TFailingDevice device(limit);
            EXPECT_THROW(tif->RewriteStream(old, device), Exception) << file.toStdString() << " at " << limit;
        }
        EXPECT_EQ(RewriteOf(*tif, file), expected) << file.toStdString();
    }
}

// In a child process, so that the limit and the signal it raises stay there: the file may not grow past
// half of the original, so the temporary file cannot be completed.
TEST(TifWriteFault, FileSizeLimitStopsTheTemporaryFile)
{
    for (const QString& source : FaultFiles()) {
        const QString file = ScratchDir() + QStringLiteral("/limited-") + QFileInfo(source).fileName();
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(source, file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = ReadFile(file);
        const QStringList entries = FolderEntries(file);
        const auto tif = Edited(file);
        const int code = InChildWithFileSizeLimit(before.size() / 2, [&] {
            try {
                tif->UpdateTags();
            } catch (const Exception& e) {
                return e.Message().contains(file) ? 0 : 2;
            }
            return 3;
        });
        EXPECT_EQ(code, 0) << file.toStdString() << " (2: the error does not name the file, 3: no error, -1: no normal exit)";
        EXPECT_EQ(ReadFile(file), before) << file.toStdString();
        EXPECT_EQ(FolderEntries(file), entries) << file.toStdString();
    }
}

}  // namespace
}  // namespace brs::test
