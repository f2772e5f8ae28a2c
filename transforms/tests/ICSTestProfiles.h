// Colour profiles the ICC tests make with lcms2 in a temporary folder: sRGB, AdobeRGB primaries, grey, a
// CMYK device link, a copy of sRGB under another name, a damaged one and a text file.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace brs::testing {

// The description is what GetICSProfileDescription is tested on, and equal descriptions make a
// conversion do nothing, so each profile gets a different one. cmsWriteTag stores its own
// duplicate of the text, which is why mlu is freed here.
inline void SetDescription(cmsHPROFILE p, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// Closes p after writing it, so the description has to be set before this call and the handle must
// not be used after it.
inline void Save(cmsHPROFILE p, const QString& path)
{
    ASSERT_TRUE(cmsSaveProfileToFile(p, QFile::encodeName(path).constData()));
    cmsCloseProfile(p);
}

struct TProfiles {
    // Removes the folder with all profiles when the object goes, so a test keeps its TProfiles
    // alive as long as it uses any path from it.
    QTemporaryDir Dir;
    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }
    TProfiles()
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        SetDescription(srgb, "Test sRGB");
        Save(srgb, Path("srgb.icc"));
        // Same bytes and therefore the same description, "Test sRGB", under a second path: the
        // pair for the equal descriptions case.
        QFile::copy(Path("srgb.icc"), Path("srgb-copy.icc"));
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        // 563 / 256 = 2.19921875. The one curve serves all three channels and the grey profile, so
        // it is freed once, after both are saved.
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE adobe = cmsCreateRGBProfile(&white, &primaries, curves);
        SetDescription(adobe, "Test AdobeRGB");
        Save(adobe, Path("adobe.icc"));
        cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        SetDescription(grey, "Test grey");
        Save(grey, Path("grey.icc"));
        cmsFreeToneCurve(gamma);
        // A device link, not an ordinary output profile; 300 is the total ink limit in percent.
        cmsHPROFILE cmyk = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
        SetDescription(cmyk, "Test CMYK");
        Save(cmyk, Path("cmyk.icc"));
        QFile src(Path("adobe.icc"));
        src.open(QIODevice::ReadOnly);
        QByteArray bytes = src.readAll();
        QFile damaged(Path("damaged.icc"));
        damaged.open(QIODevice::WriteOnly);
        // An ICC header takes 128 bytes, so 200 bytes keep the header and the start of the tag
        // table but none of the tag data. The files opened here are flushed and closed when the
        // constructor returns, before a test reads them.
        damaged.write(bytes.left(200));
        QFile text(Path("notes.txt"));
        text.open(QIODevice::WriteOnly);
        text.write("not a profile");
    }
};

}  // namespace brs::testing
