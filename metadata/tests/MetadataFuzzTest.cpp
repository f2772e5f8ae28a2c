// Damaged input for the metadata fuzz bodies: tags of every format with odd counts and short data,
// deterministic damages of a stored document, and of the reader seeds (image files, JPEG segments,
// resource blocks), must never crash, abort or half-load (the libFuzzer targets dig deeper). With
// BRS_WRITE_FUZZ_SEEDS set to the repository's metadata/fuzz/corpus, the reader seeds and the macro, profile and
// mapping model seeds are written there.
#include "foundation/objects/ComponentStream.h"
#include "TifFixtures.h"
#include "TifSample.h"
#include "metadata/uXMP_schema.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace brs {
namespace {

// One to three damages: flipped bytes, a truncation, or a removed run.
QByteArray Damaged(QByteArray b, std::mt19937& rng)
{
    const int damages = 1 + int(rng() % 3);
    for (int i = 0; i < damages && !b.isEmpty(); ++i) {
        const qsizetype at = qsizetype(rng() % b.size());
        switch (rng() % 3) {
        case 0: b[at] = char(rng()); break;
        case 1: b.truncate(at); break;
        default: b.remove(at, qsizetype(1 + rng() % 16)); break;
        }
    }
    return b;
}

TEST(MetadataFuzz, TagsOfEveryFormatCountAndLength)
{
    std::mt19937 rng(19);
    for (int format = 0; format < 16; ++format)
        for (const int32_t count : {0, 1, 2, 3, -1, 0x7FFFFFFF})
            for (int length : {0, 1, 3, 8, 17}) {
                QByteArray input(7, 0);
                input[0] = char(format);
                const uint16_t pick = uint16_t(rng() % 700);
                input[1] = char(pick & 0xFF);
                input[2] = char(pick >> 8);
                for (int i = 0; i < 4; ++i) input[3 + i] = char((uint32_t(count) >> (8 * i)) & 0xFF);
                for (int i = 0; i < length; ++i) input.append(char(rng()));
                sample::ExerciseTagInput(input);
            }
}

TEST(MetadataFuzz, DamagedDocumentModelsNeverHalfLoad)
{
    TOwnedPtr<TTifModel> model(NewObject<TTifModel>());
    sample::FillCanon(*model->Tifs()->Add());
    TModelStream plain, packed;
    model->ToStream(plain, false);
    model->ToStream(packed, true);
    const QList<QByteArray> seeds = {plain.data(), packed.data()};
    for (const QByteArray& s : seeds) sample::ExerciseTifModelInput(s);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) sample::ExerciseTifModelInput(Damaged(seeds[i % 2], rng));
}

TEST(MetadataFuzz, DamagedMacroModelsNeverHalfLoad)
{
    TOwnedPtr<macros::TMacroParamModel> model(NewObject<macros::TMacroParamModel>());
    sample::FillMacroModel(*model);
    TModelStream plain, packed;
    model->ToStream(plain, false);
    model->ToStream(packed, true);
    const QList<QByteArray> seeds = {plain.data(), packed.data()};
    // The model seeds of the model-file fuzz target, beside the document ones.
    if (const QString seedDir = qEnvironmentVariable("BRS_WRITE_FUZZ_SEEDS"); !seedDir.isEmpty()) {
        QDir().mkpath(seedDir + QStringLiteral("/model"));
        for (int i = 0; i < 2; ++i) {
            QFile f(seedDir + (i ? QStringLiteral("/model/macro.z") : QStringLiteral("/model/macro.bin")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(seeds[i]);
        }
    }
    for (const QByteArray& s : seeds) sample::ExerciseMacroModelInput(s);
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) sample::ExerciseMacroModelInput(Damaged(seeds[i % 2], rng));
}

// Detail profiles and field-mapping models, the other model files of the XMP unit, through the same body.
TEST(MetadataFuzz, DamagedProfileAndMappingModelsNeverHalfLoad)
{
    TOwnedPtr<TMetaSchemaModel> profile(NewObject<TMetaSchemaModel>());
    profile->Initialize();
    TOwnedPtr<TImageMetaMappingModel> mapping(NewObject<TImageMetaMappingModel>());
    FillDefaultImageMappings(mapping->Mappings(), mapping->Mappings());
    const std::pair<const char*, TOMModel*> models[] = {{"profile", profile.get()}, {"mapping", mapping.get()}};
    QList<QByteArray> seeds;
    for (const auto& [name, model] : models) {
        TModelStream plain, packed;
        static_cast<TXOMModel*>(model)->ToStream(plain, false);
        static_cast<TXOMModel*>(model)->ToStream(packed, true);
        seeds << plain.data() << packed.data();
        if (const QString seedDir = qEnvironmentVariable("BRS_WRITE_FUZZ_SEEDS"); !seedDir.isEmpty()) {
            QDir().mkpath(seedDir + QStringLiteral("/model"));
            for (const auto& [suffix, bytes] : {std::pair{".bin", plain.data()}, std::pair{".z", packed.data()}}) {
                QFile f(seedDir + QStringLiteral("/model/") + QLatin1String(name) + QLatin1String(suffix));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
        }
    }
    for (const QByteArray& s : seeds) sample::ExerciseMacroModelInput(s);
    std::mt19937 rng(13);
    for (int i = 0; i < 200; ++i) sample::ExerciseMacroModelInput(Damaged(seeds[i % seeds.size()], rng));
}

// The reader seeds by target: the image files with their extension byte, the segments of a JPEG after its
// start-of-image bytes, and resource blocks with their byte-order byte.
std::map<QString, QList<QByteArray>> ReaderSeeds()
{
    using namespace test;
    const auto withExt = [](int ext, const QByteArray& file) { return QByteArray(1, char(ext)) + file; };
    const QByteArray jpeg = SmallJpeg();
    QByteArray mrw = QByteArray("\0MRM", 4).leftJustified(48, '\0') + SmallTiff();
    const QByteArray raf = QByteArray("FUJIFILMCCD-RAW 0201").leftJustified(64, '\0') + jpeg;
    const QByteArray nikon = JpegWithMakerNote("NIKON", [](int64_t) {
        TTiffBuilder b(true);
        b.Directories = {{{b.Undefined(1, "0210"), b.Short(2, {0, 200}), b.Ascii(4, "FINE  ")}}};
        return QByteArray("Nikon\0\x02\x10\0\0", 10) + b.Build();
    });
    // A Photoshop file whose EXIF resource holds a TIFF structure with an EXIF directory.
    TTiffBuilder exif(false);
    exif.Directories = {{{exif.Ascii(271, "Maker"), exif.Pointer(cExifTag, 1)}}, {{exif.Rational(33434, 1, 250)}}};
    const QByteArray psdResources = ResourceBlock(1028, {}, Dataset(2, 5, "Title")) + ResourceBlock(1058, {}, exif.Build());
    QByteArray psdExif = QByteArray("8BPS\0\x01", 6).leftJustified(26, '\0') + QByteArray("\0\0\0\0", 4);
    for (int i = 3; i >= 0; --i) psdExif += char((psdResources.size() >> (8 * i)) & 0xFF);
    psdExif += psdResources + QByteArray(8, 0);
    const QByteArray blocks = ResourceBlock(1028, {}, Dataset(1, 90, "x") + Dataset(2, 25, "a") + Dataset(2, 25, "b")) +
                              ResourceBlock(1000, "ab", "12345") + ResourceBlock(1060, "", "<x/>");
    return {
        {QStringLiteral("load"), {withExt(0, jpeg), withExt(1, SmallTiff()), withExt(2, mrw), withExt(3, raf),
                                  withExt(4, SmallPsd()), withExt(0, nikon), withExt(4, psdExif)}},
        {QStringLiteral("rewrite"),
         {withExt(0, jpeg), withExt(1, SmallTiff()), withExt(4, SmallPsd()), withExt(0, nikon), withExt(4, psdExif)}},
        {QStringLiteral("markers"), {jpeg.mid(2), nikon.mid(2)}},
        {QStringLiteral("iptc"), {QByteArray(1, 0) + blocks, QByteArray(1, 0) + blocks.left(blocks.size() - 3)}},
    };
}

TEST(MetadataFuzz, DamagedReaderSeeds)
{
    const std::map<QString, void (*)(QByteArrayView)> bodies = {
        {QStringLiteral("load"), sample::ExerciseLoadInput},
        {QStringLiteral("rewrite"), sample::ExerciseRewriteInput},
        {QStringLiteral("markers"), sample::ExerciseJpegMarkersInput},
        {QStringLiteral("iptc"), sample::ExerciseIptcInput},
    };
    const QString seedDir = qEnvironmentVariable("BRS_WRITE_FUZZ_SEEDS");
    std::mt19937 rng(23);
    for (const auto& [target, seeds] : ReaderSeeds()) {
        for (int i = 0; i < seeds.size(); ++i) {
            if (!seedDir.isEmpty()) {
                QDir().mkpath(seedDir + QLatin1Char('/') + target);
                QFile f(QStringLiteral("%1/%2/seed%3").arg(seedDir, target).arg(i));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(seeds[i]);
            }
            bodies.at(target)(seeds[i]);
        }
        for (int i = 0; i < 300; ++i) bodies.at(target)(Damaged(seeds[i % seeds.size()], rng));
    }
}

}  // namespace
}  // namespace brs