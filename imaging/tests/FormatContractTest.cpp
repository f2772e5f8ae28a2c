// The contract every format class keeps: data errors under EImageFormatError, one set of read limits,
// and a failed load that leaves the graphic (image, frames, settings) as it was.
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/formats/jpeg/jpegex.h"

#include "FormatTestSupport.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Sets the read limits for one scope.
struct TLimitsScope {
    // Old is filled before the body runs, so it holds the limits in force until now. The limits
    // are shared state outside this object, which is why they have to be put back.
    explicit TLimitsScope(TImageReadLimits limits) : Old(ImageReadLimits()) { SetImageReadLimits(limits); }
    // Runs as well when an ASSERT returns early or an exception passes through. Nested scopes
    // unwind in reverse order, each restoring what it found.
    ~TLimitsScope() { SetImageReadLimits(Old); }
    TImageReadLimits Old;
};

// One format class: how to make one, and a setting its load changes or reads.
struct TFormatCase {
    // Used only to label failures, so that a failing check inside a loop shows which format it
    // was.
    const char* Name;
    std::function<std::unique_ptr<TDibGraphic>()> Make;
    // Read and written by name through GetPropValue and SetPropValue, so it must match the
    // published name exactly.
    const char* Setting;       // a published property
    Variant Value;             // set before the failed load, expected after it
};

// The order matters: the deferred JPEG test takes entry 0 and the multi-page test entry 2. Add new
// formats at the end.
std::vector<TFormatCase> FormatCases()
{
    return {
        {"jpeg", [] { return std::make_unique<TJpegGraphic>(); }, "SaveQuality", Variant(33)},
        {"png", [] { return std::make_unique<TPngGraphic>(); }, "ImageGamma", Variant(1.25)},
        {"tiff", [] { return std::make_unique<TTiffGraphic>(); }, "DocumentNameTag", Variant(QStringLiteral("kept"))},
    };
}

// A 40 x 30 true-colour gradient.
std::unique_ptr<TDibGraphic> Gradient(const TFormatCase& c)
{
    auto g = c.Make();
    g->NewImage(40, 30, ifTrueColor, nullptr, 72, 72);
    // No channel wraps: the largest values are 39 * 6 = 234, 29 * 8 = 232 and 39 + 29 = 68, so the
    // colours rise evenly over the picture.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            g->SetRGB(x, y, MakeRgb(uint8_t(x * 6), uint8_t(y * 8), uint8_t(x + y)));
    return g;
}

// The input files come from the format's own writer, so the load tests here also depend on saving
// to work.
QByteArray Saved(const TFormatCase& c)
{
    auto g = Gradient(c);
    return testing::SaveToBytes(*g);
}

// Loads bytes into g through LoadFromStream; returns the exception's class name, or "" on success.
QString LoadFailure(TDibGraphic& g, QByteArray bytes, bool* formatError = nullptr)
{
    // The buffer works on the by-value copy, so the caller's bytes stay untouched and one array
    // can serve several loads.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        g.LoadFromStream(in);
    } catch (const EImageFormatError& e) {
        // The flag is set only in the two handlers. A load that succeeds leaves it as it was, so
        // callers start it at false. What comes back is the exception's message, which some tests
        // search for words such as "too large".
        if (formatError) *formatError = true;
        return e.Message();
    } catch (const Exception& e) {
        if (formatError) *formatError = false;
        return e.Message();
    }
    return {};
}

TEST(FormatContract, DamagedDataRaisesAFormatErrorAndLeavesTheGraphicAsItWas)
{
    for (const TFormatCase& c : FormatCases()) {
        const QByteArray good = Saved(c);
        // A header cut short, and garbage after the first bytes.
        QByteArray garbage = good.left(16);
        // The first 16 bytes hold the signature of each of these formats, so the reader recognises
        // the file and fails later, on the 200 bytes of filler.
        garbage.append(QByteArray(200, '\x5a'));
        for (const QByteArray& bad : {good.left(12), garbage}) {
            auto g = c.Make();
            // The starting image differs from the file in size, pixel format and resolution (7 x 5
            // grey at 150 dpi against 40 x 30 true colour at 72), so anything a failed load lets
            // through shows in the checks below.
            g->NewImage(7, 5, ifGray256, nullptr, 150, 150);
            g->SetPaletteIndex(3, 2, 99);
            // Set after NewImage and before the load, so the final comparison sees a reader that
            // overwrote the setting before it failed.
            SetPropValue(*g, QString::fromLatin1(c.Setting), c.Value);
            bool formatError = false;
            const QString message = LoadFailure(*g, bad, &formatError);
            EXPECT_FALSE(message.isEmpty()) << c.Name;
            EXPECT_TRUE(formatError) << c.Name << ": " << message.toStdString();
            EXPECT_EQ(g->Width(), 7) << c.Name;
            EXPECT_EQ(g->Height(), 5) << c.Name;
            EXPECT_EQ(g->ImageFormat(), ifGray256) << c.Name;
            EXPECT_EQ(g->XDotsPerInch(), 150) << c.Name;
            EXPECT_EQ(g->GetPaletteIndex(3, 2), 99) << c.Name;
            EXPECT_EQ(g->GetRGB(3, 2), MakeRgb(99, 99, 99)) << c.Name;  // the converter sees its own palette
            EXPECT_EQ(GetPropValue(*g, QString::fromLatin1(c.Setting)), c.Value) << c.Name;
        }
    }
}

// The deferred-decode JPEG image keeps the same promise, through LoadFromStream and form streaming
// alike: its file, size, decoded bitmap and settings stay as they were, and no change is announced.
TEST(FormatContract, AFailedLoadLeavesTheDeferredJpegImageAsItWas)
{
    const QByteArray good = Saved(FormatCases()[0]);
    QByteArray garbage = good.left(16);
    garbage.append(QByteArray(200, '\x5a'));
    // Three depths of failure: a file cut off after 12 bytes, one with a good start and then
    // filler, and one without a JPEG signature.
    const QByteArray bads[] = {good.left(12), garbage, QByteArray("definitely not a jpeg")};
    const auto bitmap = Gradient(FormatCases()[0]);
    // The position in this array matters below: entry 1, ReadData, expects a length in front of
    // the bytes, and entry 0 does not.
    const std::function<void(TJPEGImage&, QIODevice&)> loads[] = {
        [](TJPEGImage& j, QIODevice& in) { j.LoadFromStream(in); },
        [](TJPEGImage& j, QIODevice& in) { j.ReadData(in); },
    };
    // The image can get its content in two ways: from a file, whose bytes it then holds, or from
    // an assigned bitmap, when HasData() is false. Both states have to survive.
    for (const bool fromFile : {true, false}) {
        for (size_t l = 0; l < std::size(loads); ++l) {
            for (const QByteArray& bad : bads) {
                const std::string name = (fromFile ? "file, " : "bitmap, ") + std::to_string(l) + ", " +
                                         std::to_string(bad.size()) + " bytes";
                TJPEGImage j;
                if (fromFile) {
                    QByteArray bytes = good;
                    QBuffer in(&bytes);
                    in.open(QIODevice::ReadOnly);
                    j.LoadFromStream(in);
                } else {
                    j.Assign(bitmap.get());
                }
                j.SetProgressiveEncoding(true);
                // Decoding before the failed load gives a pointer to compare with later. Getting
                // the same pointer back shows that the decoded bitmap was neither dropped nor
                // replaced.
                TDibGraphic* const decoded = j.DecodeBitmap();
                const TRgb pixel = decoded->GetRGB(5, 3);
                const QByteArray data = j.Data();
                int changes = 0;
                // Attached only now, after the image has been loaded, set up and decoded, so the
                // counter sees nothing but the failed load.
                j.OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, nullptr);

                QByteArray stream = bad;
                // The streamed form is a 4-byte little-endian length followed by the data. For the
                // 12-byte case the stream is 16 bytes long, and the length is correct, so it is
                // the JPEG data itself that makes the load fail.
                if (l == 1) {
                    const uint32_t size = qToLittleEndian(uint32_t(bad.size()));
                    stream.prepend(reinterpret_cast<const char*>(&size), 4);
                }
                QBuffer in(&stream);
                in.open(QIODevice::ReadOnly);
                EXPECT_THROW(loads[l](j, in), EJPEG) << name;
                // True only for the image that came from a file; an image made from a bitmap must
                // not end up holding the bad bytes.
                EXPECT_EQ(j.HasData(), fromFile) << name;
                EXPECT_EQ(j.Data(), data) << name;
                EXPECT_EQ(j.Width(), 40) << name;
                EXPECT_EQ(j.Height(), 30) << name;
                EXPECT_FALSE(j.IsGray()) << name;
                EXPECT_TRUE(j.ProgressiveEncoding()) << name;
                EXPECT_EQ(j.DecodeBitmap(), decoded) << name;
                EXPECT_EQ(j.DecodeBitmap()->GetRGB(5, 3), pixel) << name;
                EXPECT_EQ(changes, 0) << name;
            }
        }
    }
}

TEST(FormatContract, AFailedMultiPageLoadKeepsTheFramesAndMultiLoad)
{
    // Two pages, the second over the read limits; and one page over them (MultiLoad drops to false
    // for a single page before the page fails).
    TFormatCase tiff = FormatCases()[2];
    auto small = tiff.Make();
    small->NewImage(10, 10, ifTrueColor, nullptr, 72, 72);
    // The first page is 10 x 10, so 100 pixels, well under the limit of 500 set below. It must
    // load before the second page fails, or the test would not reach the half-finished state it is
    // about.
    QByteArray twoPages = testing::SaveToBytes(*small);
    {
        auto big = Gradient(tiff);
        QBuffer out(&twoPages);
        out.open(QIODevice::ReadWrite);
        // The second page is 40 x 30, so 1200 pixels, and is the one that exceeds the limit.
        big->AppendToStream(out);
    }
    // The first member is the pixel limit; the byte limit is passed on unchanged, so that only the
    // pixel count can cause the refusal.
    TLimitsScope limits({500, ImageReadLimits().MaxBytes});
    for (const QByteArray& file : {twoPages, Saved(tiff)}) {
        auto g = tiff.Make();
        g->NewImage(4, 4, ifTrueColor, nullptr, 72, 72);
        auto frame = std::make_unique<TDibGraphic>();
        frame->NewImage(2, 2, ifTrueColor, nullptr, 72, 72);
        // The graphic starts with a frame of its own, 2 x 2, a size neither page has. A frame left
        // over from the failed load would therefore be noticed by its count or its width.
        g->AddFrame(std::move(frame));
        g->SetMultiLoad(true);
        EXPECT_TRUE(LoadFailure(*g, file).contains(QStringLiteral("too large")));
        // Has to be an ASSERT, since the next line reads the frame and needs it to exist.
        ASSERT_EQ(g->FrameCount(), 1);
        EXPECT_EQ(g->Frames(1)->Width(), 2);
        EXPECT_TRUE(g->MultiLoad());
        EXPECT_EQ(g->Width(), 4);
    }
}

// The counterpart of the failure tests: a reader that kept the old image in every case would pass
// those, and fails here.
TEST(FormatContract, ASuccessfulLoadReplacesTheImage)
{
    for (const TFormatCase& c : FormatCases()) {
        auto g = c.Make();
        g->NewImage(7, 5, ifGray256, nullptr, 150, 150);
        EXPECT_EQ(LoadFailure(*g, Saved(c)), QString()) << c.Name;
        EXPECT_EQ(g->Width(), 40) << c.Name;
        EXPECT_EQ(g->Height(), 30) << c.Name;
    }
}

TEST(FormatContract, EveryReaderHonoursTheOneSetOfReadLimits)
{
    for (const TFormatCase& c : FormatCases()) {
        const QByteArray file = Saved(c);
        {
            // One pixel too few: 1199 allowed against the 1200 of the file. The graphic starts
            // empty and has to be empty still after the refusal.
            TLimitsScope small({40 * 30 - 1, ImageReadLimits().MaxBytes});
            auto g = c.Make();
            bool formatError = false;
            const QString message = LoadFailure(*g, file, &formatError);
            EXPECT_TRUE(message.contains(QStringLiteral("too large"))) << c.Name << ": " << message.toStdString();
            EXPECT_TRUE(formatError) << c.Name;
            EXPECT_TRUE(g->IsEmpty()) << c.Name;
        }
        // The limit is inclusive, so 1200 pixels pass when 1200 are allowed. The smaller scope has
        // closed by now and restored the earlier limits, from which the byte limit is read.
        TLimitsScope exact({40 * 30, ImageReadLimits().MaxBytes});
        auto g = c.Make();
        EXPECT_EQ(LoadFailure(*g, file), QString()) << c.Name;
    }
}

// The registry as the program fills it: the image library's own formats and those the data model adds.
// One extension per class, in registration order.
struct TRegistryScope {
    TRegistryScope()
    {
        // These are added to whatever the registry already holds, and they stay until the
        // destructor resets it.
        const std::pair<const char*, TClass> added[] = {
            {"BMP", &TBitmapGraphic::StaticClass()}, {"ICO", &TIconGraphic::StaticClass()},
            {"PSD", &TEnPsdGraphic::StaticClass()},  {"PSP", &TEnPspGraphic::StaticClass()},
            {"WMF", &TMetaFileGraphic::StaticClass()}, {"EMF", &TMetaFileGraphic::StaticClass()},
        };
        for (const auto& [extension, cls] : added)
            RegisterDibGraphicFormat(QString::fromLatin1(extension), QStringLiteral("test"), cls);
        for (const QString& extension : DibGraphicRegistry().Extensions()) {
            const TClass cls = DibGraphicRegistry().Find(extension);
            // Keeps the first extension met for each class. WMF and EMF share TMetaFileGraphic, so
            // just one of them gets in and the same reader is not tested twice.
            if (std::none_of(Formats.begin(), Formats.end(), [&](const auto& f) { return f.second == cls; }))
                Formats.emplace_back(extension, cls);
        }
    }
    ~TRegistryScope() { ResetDibGraphicRegistry(); }
    std::vector<std::pair<QString, TClass>> Formats;
};

// Saves a 40 x 30 gradient in the format; empty when the format class does not write files.
QByteArray SavedByClass(const QString& Extension)
{
    // The registry picks the class from a file name, so the extension is given a dummy name in
    // front.
    auto g = DibGraphicRegistry().New(QStringLiteral("a.") + Extension);
    g->NewImage(40, 30, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(x * 6), uint8_t(y * 8), uint8_t(x + y)));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    try {
        g->SaveToStream(out);
    } catch (const Exception&) {
        // Bytes written before the exception are dropped, so a partial file is not taken for a
        // good one. A writer that breaks looks the same here as a class without one, which is why
        // the limits test counts the formats that wrote.
        return {};
    }
    return bytes;
}

TEST(FormatContract, EveryRegisteredFormatRaisesAFormatErrorAndKeepsTheGraphic)
{
    const TRegistryScope registry;
    // Stops the test if the registry is too short, as the loop below would otherwise pass with
    // little or nothing checked.
    ASSERT_GE(registry.Formats.size(), 13u);
    for (const auto& [extension, cls] : registry.Formats) {
        const std::string name = extension.toStdString();
        // An empty file, then a short and a long one of the same byte, since 'Z' is 0x5a. They
        // need no writer, so even formats that cannot save get these three.
        std::vector<QByteArray> bads = {QByteArray(), QByteArray(12, 'Z'), QByteArray(300, '\x5a')};
        const QByteArray good = SavedByClass(extension);
        // Formats that can save get two more, both beginning as a real file does, so that the
        // failure comes after the signature has been accepted.
        if (!good.isEmpty()) {
            bads.push_back(good.left(12));
            bads.push_back(good.left(16) + QByteArray(200, '\x5a'));
        }
        for (const QByteArray& bad : bads) {
            auto g = DibGraphicRegistry().New(QStringLiteral("a.") + extension);
            g->NewImage(7, 5, ifGray256, nullptr, 150, 150);
            g->SetPaletteIndex(3, 2, 99);
            QString message;
            bool formatError = false;
            try {
                QByteArray copy = bad;
                QBuffer in(&copy);
                in.open(QIODevice::ReadOnly);
                g->LoadFromStream(in);
            } catch (const EImageFormatError& e) {
                formatError = true;
                message = e.Message();
            } catch (const std::exception& e) {
                // Errors of other kinds are caught so that the loop goes on. The flag stays false,
                // and the check below reports the text with the format's name.
                message = QString::fromUtf8(e.what());
            }
            EXPECT_TRUE(formatError) << name << ", " << bad.size() << " bytes: " << message.toStdString();
            EXPECT_FALSE(message.isEmpty()) << name;
            EXPECT_EQ(g->Width(), 7) << name;
            EXPECT_EQ(g->Height(), 5) << name;
            EXPECT_EQ(g->ImageFormat(), ifGray256) << name;
            EXPECT_EQ(g->GetPaletteIndex(3, 2), 99) << name;
        }
    }
}

TEST(FormatContract, EveryRegisteredFormatHonoursTheReadLimits)
{
    const TRegistryScope registry;
    int written = 0;
    for (const auto& [extension, cls] : registry.Formats) {
        const std::string name = extension.toStdString();
        const QByteArray file = SavedByClass(extension);
        if (file.isEmpty()) continue;
        ++written;
        // Each call reads a private copy of the file into a new graphic, so no attempt sees the
        // state left by an earlier one.
        const auto load = [&]() -> std::unique_ptr<TDibGraphic> {
            QByteArray copy = file;
            QBuffer in(&copy);
            in.open(QIODevice::ReadOnly);
            auto g = DibGraphicRegistry().New(QStringLiteral("a.") + extension);
            g->LoadFromStream(in);
            return g;
        };
        // Loaded once under the normal limits. The limits that follow are worked out from what the
        // format really gave back, not from the 40 x 30 that was saved.
        const auto full = load();
        const int64_t pixels = int64_t(full->Width()) * full->Height();
        {
            TLimitsScope small({pixels - 1, ImageReadLimits().MaxBytes});
            EXPECT_THROW(load(), EImageFormatError) << name;
        }
        {
            TImageReadLimits limits = ImageReadLimits();
            // One byte less than the scan lines take together. For a format that loads as 24-bit
            // colour that is 120 bytes a line times 30 lines, 3600, so 3599 are allowed. The pixel
            // limit stays as it was, so the refusal has to come from the load's byte budget.
            limits.MaxLoadBytes = int64_t(full->ScanLineSize()) * full->Height() - 1;
            TLimitsScope budget(limits);
            EXPECT_THROW(load(), EImageFormatError) << name;
        }
        // Exactly the needed number of pixels must be enough, which shows that the refusals above
        // come from the limits and not from the file.
        TLimitsScope exact({pixels, ImageReadLimits().MaxBytes});
        EXPECT_NO_THROW(load()) << name;
    }
    // Formats that do not save are skipped above, so this keeps the test from passing when most of
    // them have been skipped.
    EXPECT_GE(written, 9);
}

TEST(FormatContract, EveryFormatErrorClassSitsUnderTheOneBase)
{
    // False covers two outcomes: an exception outside the base class, and no exception at all.
    // Catching by reference to the base is the same test a caller makes when it handles format
    // errors in one place.
    const auto isFormatError = [](auto raise) {
        try {
            raise();
        } catch (const EImageFormatError&) {
            return true;
        } catch (...) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(isFormatError([] { throw EJPEG(QStringLiteral("x")); }));
    EXPECT_TRUE(isFormatError([] { throw EJpegError(QStringLiteral("x")); }));
    EXPECT_TRUE(isFormatError([] { throw EJpegCodecError(QStringLiteral("x"), 1); }));
    EXPECT_TRUE(isFormatError([] { throw EPNGError(QStringLiteral("x")); }));
    EXPECT_TRUE(isFormatError([] { throw ETiffError(QStringLiteral("x")); }));
    EXPECT_TRUE(isFormatError([] { throw EBmpError(QStringLiteral("x")); }));
    EXPECT_TRUE(isFormatError([] { throw EImageSizeError(QStringLiteral("x")); }));
}

}  // namespace
}  // namespace brs
