// Stand-ins for the macro engine's tests, fuzz target and benchmark: a record and a file whose values are
// set directly, and a scripter that records every source it is given and answers from a table.
#pragma once

#include "metadata/uMacroParser_expand.h"

#include <QHash>
#include <map>
#include <memory>

namespace brs::macros::test {

// Values by lower-case name.
class TFakeFileValues : public IMacroFileValues {
public:
    std::map<QString, QString> Exif, IPTC, XMP;
    int Questions = 0;
    QString ExifValue(const QString& Name, TTifIFDTypes) override { return Find(Exif, Name); }
    QString IPTCValue(const QString& Name) override { return Find(IPTC, Name); }
    QString XMPValue(const QString& Name) override { return Find(XMP, Name); }

private:
    QString Find(const std::map<QString, QString>& Values, const QString& Name)
    {
        ++Questions;
        const auto it = Values.find(Name.toLower());
        return it == Values.end() ? QString() : it->second;
    }
};

class TFakeImage : public IMacroImage {
public:
    QString FFileName, FImageName, FDimension, FUDF = QStringLiteral("third");
    QStringList FDescription{QStringLiteral("line 1"), QStringLiteral("line 2")};
    bool FWave = false, FExif = false;
    int FIndex = -1;
    int ExifQuestions = 0;
    TFakeFileValues FFileValues;

    QString FileName() override { return FFileName; }
    QString ImageName() override { return FImageName; }
    QStringList ImageDescription() override { return FDescription; }
    QString UDF(int) override { return FUDF; }
    int Index() override { return FIndex; }
    QString Dimension() override { return FDimension; }
    QString ImageDimensions() override { return FDimension; }
    uint32_t FileSize() override { return 1234; }
    QString ImageFileSize() override { return QStringLiteral("1 KB"); }
    TDateTime FileStamp() override { return 45000.5; }
    TDateTime PhotoDate() override { return 45000.25; }
    bool HasExif() override
    {
        ++ExifQuestions;
        return FExif;
    }
    QString ShortExif() override { return QStringLiteral("f/8"); }
    bool HasIPTC() override { return false; }
    bool HasXMP() override { return false; }
    bool HasWave() override { return FWave; }
    QString ExifValue(const QString& Name, TTifIFDTypes Kinds) override { return FFileValues.ExifValue(Name, Kinds); }
    QString IPTCValue(const QString& Name) override { return FFileValues.IPTCValue(Name); }
    QString XMPValue(const QString& Name) override { return FFileValues.XMPValue(Name); }
};

// What the recording scripters of one test saw.
struct TScriptLog {
    QStringList Sources;
    QStringList Objects;
    QHash<QString, QString> Results;  // by source; any other source gives "[" + source + "]"
};

class TRecordingScripter : public IMacroScripter {
public:
    explicit TRecordingScripter(std::shared_ptr<TScriptLog> Log) : FLog(std::move(Log)) {}
    void AddObject(const QString& Name, TPersistent*) override { FLog->Objects << Name; }
    void RemoveObject(const QString& Name) override { FLog->Objects.removeOne(Name); }
    Variant RunBlock(const QString& Source, int64_t) override
    {
        FLog->Sources << Source;
        const auto it = FLog->Results.constFind(Source);
        return it != FLog->Results.cend() ? Variant(*it) : Variant(u'[' + Source + u']');
    }
    bool Running() const override { return false; }

private:
    std::shared_ptr<TScriptLog> FLog;
};

}  // namespace brs::macros::test

namespace brs::macros::test {

// The fuzz body: the input split at bytes 1 into a mask, variable names, their values, "name=value" lines
// of file values, remembered "%user:" answers and the bytes of an image file whose metadata is read from
// memory. Every value carries a private-use character the mask never holds; the recording scripter aborts
// when a compiled source holds it outside a string literal or holds code that is not the mask's.
void ExerciseMacroInput(QByteArrayView Input);

}  // namespace brs::macros::test
