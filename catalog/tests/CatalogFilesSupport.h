// What the tests of the model's image-file operations share: an open catalogue with a model over the test's
// module, the XMP unit started over scratch folders, image files made on the spot, and a progress sink that
// records what it was shown and presses Cancel when told.
#pragma once

#include "CatalogRowsSupport.h"

#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"

#include <QTemporaryDir>

#include <functional>

namespace brs::test {

// A progress sink that notes every text, maximum and position, and answers Cancel once CancelWhen says so.
class TRecordingProgress : public TProgressSink {
public:
    struct TLog {
        QStringList Texts;
        QString Caption;
        int Max = -1;
        int Pos = -1;
        int Sinks = 0;
    };
    TRecordingProgress(TLog& Log, std::function<bool(const TLog&)> CancelWhen) : FLog(Log), FCancelWhen(std::move(CancelWhen))
    {
        ++FLog.Sinks;
    }
    void SetProgressText(const QString& Value) override { FLog.Texts << Value; }
    bool Cancel() const override { return FCancelWhen && FCancelWhen(FLog); }
    void SetCaption(const QString& Value) override { FLog.Caption = Value; }
    void SetMax(int Value) override { FLog.Max = Value; }
    void SetPos(int Value) override { FLog.Pos = Value; }

private:
    TLog& FLog;
    std::function<bool(const TLog&)> FCancelWhen;
};

class CatalogFilesTest : public CatalogRowsTest {
protected:
    void SetUp() override
    {
        CatalogRowsTest::SetUp();
        InitializeXMPUnit(FXmpData.path(), FXmpInstalled.path());
        Catalog.reset(NewObject<TCatalog>(nullptr, Module.get()));
    }
    void TearDown() override
    {
        SetCatalogProgressFactory({});
        Catalog.reset();
        FinalizeXMPUnit();
        CatalogRowsTest::TearDown();
    }
    // Every progress sink the catalogue makes records into Progress; Cancel as CancelWhen says.
    void RecordProgress(std::function<bool(const TRecordingProgress::TLog&)> CancelWhen = {})
    {
        Progress = {};
        SetCatalogProgressFactory([this, CancelWhen] {
            return std::unique_ptr<TProgressSink>(std::make_unique<TRecordingProgress>(Progress, CancelWhen));
        });
    }
    // A small JPEG in the scratch files folder.
    QString Jpeg(const QString& Name, int Width = 24, int Height = 16)
    {
        return PutFile(Name, JpegBytes(Width, Height));
    }
    // An image record of the file with its file information read.
    TOwnedPtr<TImageItem> Record(const QString& FileName)
    {
        TOwnedPtr<TImageItem> image = RecordFor(FileName);
        image->UpdateFileInfo(false);
        return image;
    }
    // The catalogue item of a file, added through the model.
    TCatalogItem* Added(const QString& FileName)
    {
        TCatalogItem* item = NewItem(QString());
        EXPECT_TRUE(Catalog->FindOrAddImageItem(Record(FileName).get(), item, false)) << FileName.toStdString();
        return item;
    }
    // A user label stored under the parent (a category's or a label's GUID).
    TCatalogItemProp* UserLabel(const QString& Name, const QString& Parent)
    {
        return Label(TOMService::NewGUID(), Parent, Name);
    }
    QString GuidOfLabel(const QString& Name)
    {
        return Raw->Value(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = '%1'").arg(Name));
    }
    int Items() { return Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")); }
    int Versions() { return Count(QStringLiteral("SELECT count(*) FROM kvImageVersion")); }

    TOwnedPtr<TCatalog> Catalog;
    TRecordingProgress::TLog Progress;

private:
    QTemporaryDir FXmpData;
    QTemporaryDir FXmpInstalled;
};

}  // namespace brs::test
