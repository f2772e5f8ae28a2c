// What the data-model tests share: hand-assembled component-stream bytes, a scope that restores the image
// records' hooks and the translation settings, and a scratch folder.
#pragma once

#include "model/uWallSched.h"

#include "foundation/base/Extended80.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic_translate.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <utility>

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

// The stream of a model: signature, class name, empty name, the model's always-written values, Body, ends.
inline QByteArray ModelStream(const QByteArray& ClassName, const std::function<void(TBytes&)>& Body)
{
    TBytes b;
    b.Data = "TPF0";
    b.Short(ClassName).Short("");
    b.Name("OMDataType").Ident("dtSystem").Name("ResultCode").Raw({vaInt8, 0});
    Body(b);
    return b.Raw({0, 0}).Data;
}

// Gives a record's schedule and its parts the identities DefaultRecordBytes expects.
inline void FixRecordIdentities(TImageItem& Item)
{
    TSchedule* s = Item.Schedule();
    Item.SetGUID(QStringLiteral("I"));
    const std::pair<TXOMObject*, const char*> parts[] = {
        {s, "S"}, {s->Period(), "P"}, {s->DaySched(), "D"}, {s->WeekSched(), "W"}, {s->MonthIntSched(), "MI"},
        {s->MonthDaySched(), "MD"}, {s->YearIntSched(), "YI"}, {s->YearDaySched(), "YD"}, {s->Repeating(), "R"}};
    for (const auto& [part, guid] : parts) part->SetGUID(QString::fromLatin1(guid));
}

// The day DefaultRecordBytes expects the schedule clock to give: Monday 2006-03-06 (38782).
inline const TDateTime RecordBytesDay = EncodeDate(2006, 3, 6);

// The stored form of a new record with those identities, made while the schedule clock gives
// RecordBytesDay, its property names under Path: the declared properties and both binary properties.
inline void DefaultRecordBytes(TBytes& e, const QByteArray& Path)
{
    e.Identity(Path, "I");
    e.Name(Path + "FileSize").Raw({vaInt8, 0});
    e.Identity(Path + "Schedule.", "S");
    e.Identity(Path + "Schedule.Period.", "P");
    e.Name(Path + "Schedule.StartMoment").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0x7E, 0x97, 0x0E, 0x40});  // 38782
    e.Identity(Path + "Schedule.DaySched.", "D");
    e.Identity(Path + "Schedule.WeekSched.", "W");
    e.Identity(Path + "Schedule.MonthIntSched.", "MI");
    e.Identity(Path + "Schedule.MonthDaySched.", "MD");
    e.Identity(Path + "Schedule.YearIntSched.", "YI");
    e.Identity(Path + "Schedule.YearDaySched.", "YD");
    e.Identity(Path + "Schedule.Repeating.", "R");
    e.Name(Path + "Schedule.Repeating.RepeatUntil").Raw({vaExtended});
    for (uint8_t b : DoubleToExtended(RecordBytesDay + 7 + EncodeTime(23, 59, 59, 999))) e.Raw({b});
    e.Name(Path + "HotItem").Raw({vaFalse});
    e.Name(Path + "Expired").Raw({vaFalse});
    e.Name(Path + "PhotoDate").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF});  // -1.0
    e.Name(Path + "MediumType").Ident("mtFixed");
    e.Name(Path + "MediumSerial").Raw({vaInt8, 0});
    e.Name(Path + "EmbedsWav").Raw({vaFalse});
    e.Name(Path + "ThumbData").Binary({});
    e.Name(Path + "MiniThumbData").Binary({});
}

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
