// What the effect processor's tests share: the data model's and the effects unit's start per test,
// pictures of every pixel format, a bit-exact comparison, an event counter and a stand-in image model whose
// options the processor reads.
#pragma once

#include "effects/uEffectProcessor.h"

#include "model/tests/ExifTestSupport.h"
#include "model/uWallSched_Collections.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace brs::test {

// A picture of the format, Width x Height, whose pixels differ from their neighbours; palette formats get
// indices, true colour a gradient. Resolution 150 x 300 dpi.
inline std::unique_ptr<TDibGraphic> FormatPicture(TImageFormat Format, int Width = 13, int Height = 7)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, Format, nullptr, 150, 300);
    const int colours = Format == ifBlackWhite ? 2 : Format == ifColor16 ? 16 : 256;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (Format == ifTrueColor)
                g->SetRGB(x, y, MakeRgb(uint8_t(x * 19 + y), uint8_t(y * 37), uint8_t((x ^ y) * 11)));
            else
                g->SetPaletteIndex(x, y, (x * 7 + y * 3) % colours);
        }
    return g;
}

// A true-colour picture of random colours from Seed: it compresses badly (about 3 bytes a pixel as a JPEG or
// an LZW TIFF), so that its files are large.
inline std::unique_ptr<TDibGraphic> NoisePicture(int Width, int Height, uint32_t Seed)
{
    auto noise = FormatPicture(ifTrueColor, Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            Seed = Seed * 1664525u + 1013904223u;
            noise->SetRGB(x, y, TRgb::FromInteger(Seed >> 8));
        }
    return noise;
}

inline std::unique_ptr<TDibGraphic> CopyOf(const TDibGraphic* Graphic)
{
    auto g = std::make_unique<TDibGraphic>();
    g->Assign(const_cast<TDibGraphic*>(Graphic));
    return g;
}

// Same format, size, palette and pixels (indices for palette formats).
inline ::testing::AssertionResult SamePicture(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.ImageFormat() != B.ImageFormat())
        return ::testing::AssertionFailure() << "format " << int(A.ImageFormat()) << " vs " << int(B.ImageFormat());
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure() << "size " << A.Width() << "x" << A.Height() << " vs " << B.Width() << "x"
                                             << B.Height();
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            if (A.GetRGB(x, y) != B.GetRGB(x, y))
                return ::testing::AssertionFailure() << "colour at " << x << "," << y;
            if (A.ImageFormat() != ifTrueColor && A.GetPaletteIndex(x, y) != B.GetPaletteIndex(x, y))
                return ::testing::AssertionFailure() << "index at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// A record holding a copy of the picture (no file).
inline TOwnedPtr<TImageItem> RecordWith(const TDibGraphic& Picture, const QString& FileName = {})
{
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->FileName = FileName;
    item->Graphic()->Assign(const_cast<TDibGraphic*>(&Picture));
    return item;
}

// Counts the processor's two events.
struct TEventCount {
    int Effects = 0;
    int Saves = 0;
    std::vector<TPersistent*> Senders;
    void Attach(TEffectProcessor& Processor)
    {
        Processor.OnAfterEffect = TNotifyEvent::FromFunction(
            [this](TPersistent* Sender) {
                ++Effects;
                Senders.push_back(Sender);
            },
            this, 1);
        Processor.OnAfterSave = TNotifyEvent::FromFunction(
            [this](TPersistent* Sender) {
                ++Saves;
                Senders.push_back(Sender);
            },
            this, 2);
    }
};

// The hints of the processor's steps, first to last.
inline QStringList StepHints(const TEffectProcessor& Processor)
{
    QStringList hints;
    for (int i = 0; i < Processor.UndoSteps()->Images(); ++i) hints << Processor.UndoSteps()->Items()->Items(i)->GetImageName();
    return hints;
}

// The catalogue as the commands see it: an address the recorded calls name.
inline TCatalog* FakeCatalog()
{
    static int tag = 0;
    return reinterpret_cast<TCatalog*>(&tag);
}
inline TCatalogItem* FakeCatalogItem()
{
    static int tag = 0;
    return reinterpret_cast<TCatalogItem*>(&tag);
}

// Every file below Folder (relative path to content).
inline std::map<QString, QByteArray> Tree(const QString& Folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files[QDir(Folder).relativeFilePath(file)] = ReadBytes(file);
    }
    return files;
}

// The relative names of such a tree, joined by blanks.
inline QString Names(const std::map<QString, QByteArray>& Files)
{
    QStringList names;
    for (const auto& [name, bytes] : Files) names << name;
    return names.join(QLatin1Char(' '));
}

// The permission bits of a path (links not followed).
inline unsigned ModeOf(const QString& Path)
{
    struct stat s {};
    if (lstat(QFile::encodeName(Path).constData(), &s) != 0) return 0;
    return s.st_mode;
}

// The data model's and the effects unit's start for each test, and a stand-in image model whose options
// (ModelOptions) the processor reads.
class EffectTest : public ExifTest {
protected:
    void SetUp() override
    {
        ExifTest::SetUp();
        InitializeEffects();
        ModelOptions.reset(NewObject<TOptions>(nullptr));
        ImageItemHooks().ModelOptions = [this](const TImageModel* Model) -> TOptions* {
            return Model == FakeModel() ? ModelOptions.get() : nullptr;
        };
    }
    void TearDown() override
    {
        ResetEffectHooks();
        ResetEffectCatalogCalls();
        SetRedEyeDialogFactory({});
        FinalizeEffects();
        ExifTest::TearDown();
    }
    // An image model only as the processor sees it: a pointer its options are asked for.
    TImageModel* FakeModel() { return reinterpret_cast<TImageModel*>(&FModelTag); }
    TOwnedPtr<TOptions> ModelOptions;

private:
    int FModelTag = 0;
};

}  // namespace brs::test
