// The XMP unit started over scratch folders for one test (the user's data folder and the installed
// defaults), with the schema clock fixed; ended again afterwards.
#pragma once

#include "metadata/uXMP_schema.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs::test {

// 2006-05-04 13:14:15, the time the schema's dates take in the tests.
inline constexpr TDateTime FixedSchemaTime = 38841.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0;

class XMPUnitTest : public ::testing::Test {
protected:
    void SetUp() override { SetXMPSchemaClock([] { return FixedSchemaTime; }); }
    void TearDown() override
    {
        FinalizeXMPUnit();
        SetXMPSchemaClock({});
    }
    void Start() { InitializeXMPUnit(FData.path(), FInstalled.path()); }
    QString DataFile(const char* Name) const { return FData.filePath(QString::fromLatin1(Name)); }
    QString InstalledFile(const char* Name) const { return FInstalled.filePath(QString::fromLatin1(Name)); }

    QTemporaryDir FData;
    QTemporaryDir FInstalled;
};

}  // namespace brs::test
