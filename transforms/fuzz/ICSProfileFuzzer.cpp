// libFuzzer target for profile bytes: their description, the profile lists' acceptance test (colour space and
// device class) with every kind, and a one-row conversion from them (as an embedded profile) to sRGB (built
// with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_ics_profile
#include "transforms/QelEnTransf.h"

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
    brs::TICSProfileInfo info;
    if (brs::ReadICSProfileInfoOfData(bytes, info)) {
        bool any = false;
        for (int kind = brs::pkInput; kind <= brs::pkAbstract; ++kind)
            any = brs::ICSProfileAccepted(info, {brs::TICSProfileKind(kind)}) || any;
        // A profile of one kind is one of all kinds, and no kinds accept nothing.
        if (any != brs::ICSProfileAccepted(info, {brs::pkAll}) || brs::ICSProfileAccepted(info, {}))
            __builtin_trap();
    }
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
