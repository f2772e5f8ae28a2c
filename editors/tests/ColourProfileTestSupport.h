// What the colour-management editor tests share: profiles made with lcms2, a profile folder of the user in a
// temporary data folder (ICMFolder), the data model's lists of extensions, and the "UseICC" setting.
#pragma once

#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace brs::editors::test {

// The bytes of a profile with the colour space, device class and description (grey profiles have a grey
// response, every other one sRGB's tags under the header's colour space).
inline QByteArray ProfileBytes(cmsColorSpaceSignature Space, cmsProfileClassSignature Class, const char* Description)
{
    cmsHPROFILE p = nullptr;
    if (Space == cmsSigGrayData) {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
    } else {
        p = cmsCreate_sRGBProfile();
        cmsSetColorSpace(p, Space);
    }
    cmsSetDeviceClass(p, Class);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", Description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

inline uint32_t BigEndian32(const QByteArray& Bytes, qsizetype At)
{
    return (uint32_t(uint8_t(Bytes[At])) << 24) | (uint32_t(uint8_t(Bytes[At + 1])) << 16) |
           (uint32_t(uint8_t(Bytes[At + 2])) << 8) | uint32_t(uint8_t(Bytes[At + 3]));
}

// A profile whose description tag is damaged: its record length (a multi-localized text) or its text length
// (a text description) made impossible, so the colour engine reports the tag as corrupted.
inline QByteArray DamagedProfileBytes()
{
    QByteArray bytes = ProfileBytes(cmsSigRgbData, cmsSigDisplayClass, "Damaged");
    const uint32_t count = BigEndian32(bytes, 128);
    for (uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = 132 + qsizetype(i) * 12;
        if (bytes.mid(entry, 4) != "desc") continue;
        const qsizetype at = BigEndian32(bytes, entry + 4);
        if (bytes.mid(at, 4) == "mluc")
            bytes[at + 15] = char(13);  // a record length of 13
        else
            bytes.replace(at + 8, 4, QByteArray("\x7f\xff\xff\xf0", 4));  // far more text than the tag holds
        return bytes;
    }
    ADD_FAILURE() << "the profile has no description tag";
    return bytes;
}

// Writes the bytes (folders made as needed) and answers the clean path.
inline QString PutFile(const QString& FileName, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << FileName.toStdString();
    f.write(Bytes);
    return QDir::cleanPath(FileName);
}

// Each test with the data model started in a data folder of its own, so ICMFolder is an empty folder of the
// test; "UseICC" is removed again afterwards.
class ColourSettingsTest : public ::testing::Test {
public:
    // A file in the user's profile folder.
    static QString Put(const QString& Name, const QByteArray& Bytes) { return PutFile(ICMFolder + Name, Bytes); }

protected:
    void SetUp() override
    {
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(FData.path()));
        InitializeDataModel();
        ASSERT_TRUE(ICMFolder.startsWith(FData.path()));
        QDir().mkpath(ICMFolder);
    }
    void TearDown() override
    {
        DeleteFromRegistry(QStringLiteral("ICM"), QStringLiteral("UseICC"));
        FinalizeDataModel();
        qputenv("XDG_DATA_HOME", FOldData);
    }
    static void SetUseICC(int Value) { WriteToRegistry(QStringLiteral("ICM"), QStringLiteral("UseICC"), Value); }

private:
    QTemporaryDir FData;
    QByteArray FOldData;
};

}  // namespace brs::editors::test
