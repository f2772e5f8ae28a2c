// libFuzzer target for profile bytes: their description, and a one-row conversion from them (as an embedded
// profile) to sRGB (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_ics_profile
#include "effects/transforms/QelEnTransf.h"

#include <QDir>
#include <QTemporaryDir>
#include <lcms2.h>

#include <cstddef>
#include <cstdint>

namespace {

// An sRGB profile file made once for the run.
const QString& TargetProfile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("srgb.icc"));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsSaveProfileToFile(srgb, QFile::encodeName(p).constData());
        cmsCloseProfile(srgb);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    brs::GetICSProfileDescriptionOfData(bytes, QStringLiteral("fuzz.icc"));
    brs::TDibGraphic row;
    row.NewImage(17, 1, brs::ifTrueColor, nullptr, 0, 0);
    for (int x = 0; x < 17; ++x)
        row.SetRGB(x, 0, brs::MakeRgb(uint8_t(x * 15), uint8_t(255 - x * 15), uint8_t(x * 7)));
    brs::TICSTransform transform;
    transform.SourceProfileData = bytes;
    transform.TargetICSFile = TargetProfile();
    transform.MaxThreads = 1;
    transform.Apply(&row);
    return 0;
}
