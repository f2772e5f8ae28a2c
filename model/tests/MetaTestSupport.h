// What the IPTC and XMP tests of the data model share: the data model and the XMP unit started over scratch
// folders for each test, pictures written as files, and exiftool's view of a file and its validation.
#pragma once

#include "ExifTestSupport.h"
#include "model/uWallSched_IPTC.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/Graphics.h"
#include "metadata/uImageMetaMapping.h"
#include "metadata/uXMP.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace brs::test {

class MetaTest : public DataModelTest {
protected:
    void SetUp() override
    {
        DataModelTest::SetUp();
        InitializeXMPUnit(FXmpData.path(), FXmpInstalled.path());
    }
    void TearDown() override
    {
        FinalizeXMPUnit();
        DataModelTest::TearDown();
    }
    QString Path(const QString& Name) const { return Scratch.filePath(Name); }

    // A picture of the extension's format (the class registered for it) written to the file.
    QString Picture(const QString& Name, int Width = 32, int Height = 24) const
    {
        const QString file = Path(Name);
        std::unique_ptr<TDibGraphic> g = NewDibGraphic(file);
        PaintMarked(*g, Width, Height);
        g->SaveToFile(file);
        return file;
    }

private:
    QTemporaryDir FXmpData;
    QTemporaryDir FXmpInstalled;
};

// exiftool's tags of a file, "Group1:Name" to value (lists as arrays), every instance (-a).
inline QJsonObject ExiftoolJson(const QString& File)
{
    const QJsonArray all = QJsonDocument::fromJson(Exiftool({"-json", "-a", "-G1", File})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// A value of that JSON as a list of texts (a single value gives one).
inline QStringList JsonTexts(const QJsonValue& Value)
{
    if (!Value.isArray()) return Value.isUndefined() ? QStringList() : QStringList{Value.toVariant().toString()};
    QStringList texts;
    for (const QJsonValue& v : Value.toArray()) texts << v.toVariant().toString();
    return texts;
}

// exiftool's validation warnings of a file (-validate -warning -a), without the summary line.
inline QStringList ValidationWarnings(const QString& File)
{
    QStringList lines = QString::fromUtf8(Exiftool({"-validate", "-warning", "-a", "-s", File})).split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.simplified();
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Validate")); });
    return lines;
}

}  // namespace brs::test
