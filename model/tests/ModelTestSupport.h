// What the data-model tests share: hand-assembled component-stream bytes, a scope that restores the image
// records' hooks and the translation settings, and a scratch folder.
#pragma once

#include "model/uWallSched.h"

#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic_translate.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>

namespace brs::test {

// The stream's pieces, assembled by hand.
struct TBytes {
    QByteArray Data;
    TBytes& Raw(std::initializer_list<int> Bytes)
    {
        for (int b : Bytes) Data.append(static_cast<char>(b));
        return *this;
    }
    TBytes& Short(const QByteArray& Text)
    {
        Data.append(static_cast<char>(Text.size()));
        Data.append(Text);
        return *this;
    }
    TBytes& Name(const QByteArray& Text) { return Short(Text); }
    TBytes& Ident(const QByteArray& Text) { Raw({vaIdent}); return Short(Text); }
    TBytes& Str(const QByteArray& Text) { Raw({vaString}); return Short(Text); }
    TBytes& Binary(const QByteArray& Bytes)
    {
        const auto n = static_cast<uint32_t>(Bytes.size());
        Raw({vaBinary, int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF), int(n >> 24)});
        Data.append(Bytes);
        return *this;
    }
    // GUID, then the state every object writes (a collection's items are added as omInserted).
    TBytes& Identity(const QByteArray& Path, const QByteArray& GUID, const QByteArray& State = "omCreated")
    {
        Name(Path + "GUID").Str(GUID);
        return Name(Path + "State").Ident(State);
    }
};

inline QByteArray Written(TPersistent& Object)
{
    QByteArray out;
    TWriter writer(out);
    writer.WriteProperties(Object);
    return out;
}

// A file's bytes, or "<missing>".
inline QByteArray Content(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes (folders made as needed) and answers the name.
inline QString Put(const QString& FileName, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << FileName.toStdString();
    f.write(Bytes);
    return FileName;
}

// Resets the hooks of image records and the language after each test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { FFolder = GetTranslationInstance().TextDomainFolder(); }
    void TearDown() override
    {
        GetTranslationInstance().BindTextDomainFolder(FFolder);
        ResetImageItemHooks();
        SetScheduleClock({});
        SwitchLanguage(QStringLiteral("__none"));
    }
    // The test catalogue "xx".
    static void UseTestLanguage()
    {
        GetTranslationInstance().BindTextDomainFolder(QStringLiteral(BRS_TEST_LOCALE_DIR));
        SwitchLanguage(QStringLiteral("xx"));
    }
    QTemporaryDir Scratch;

private:
    QString FFolder;
};

// With the data model's unit started for each test.
class DataModelTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        InitializeDataModel();
    }
    void TearDown() override
    {
        FinalizeDataModel();
        SetModelClock({});
        ModelTest::TearDown();
    }
};

}  // namespace brs::test
