// The stream objects scripts make through TMemoryStream and TFileStream (see RtlStreams.cpp). Private to
// the engine.
#pragma once

#include "RuntimeTable.h"
#include "ScriptValue.h"

#include <QByteArray>
#include <memory>

class QFile;

namespace brs {
class TAtomicFile;
}

namespace brs::script {

constexpr int fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmShareCompat = 0, fmShareExclusive = 0x10,
              fmShareDenyWrite = 0x20, fmShareDenyRead = 0x30, fmShareDenyNone = 0x40, fmCreate = 0xFF00;
constexpr int soBeginning = 0, soCurrent = 1, soEnd = 2;

class TScriptStream : public TPersistent {
    BRS_CLASS(TScriptStream, TPersistent)
public:
    // Bytes moved; 0 when the stream cannot read or write.
    virtual int64_t Read(char* data, int64_t count) = 0;
    virtual int64_t Write(const char* data, int64_t count) = 0;
    // The new position; -1 (position kept) for a target before the start.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t value) = 0;
    int64_t Position();
    void SetPosition(int64_t value);
    void ReadBuffer(char* data, int64_t count);          // EReadError when fewer bytes came
    void WriteBuffer(const char* data, int64_t count);   // EWriteError when fewer bytes went
    // Count bytes from source's position; 0 copies the whole source from its start.
    int64_t CopyFrom(TScriptStream& source, int64_t count);
    QByteArray ReadToEnd();
    QByteArray WholeContent();   // from the start to the end, the position kept
};

class TScriptMemoryStream : public TScriptStream {
    BRS_CLASS(TScriptMemoryStream, TScriptStream)
public:
    int64_t Read(char* data, int64_t count) override;
    int64_t Write(const char* data, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return FData.size(); }
    void SetSize(int64_t value) override;   // EStreamError beyond the cap
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    QByteArray FData;
    int64_t FPosition = 0;
    TScriptMemoryCharge FCharge;   // the buffer, against the run's memory budget
};

class TScriptFileStream : public TScriptStream {
    BRS_CLASS(TScriptFileStream, TScriptStream)
public:
    // EFCreateError (fmCreate) or EFOpenError with the file name and the system's reason.
    TScriptFileStream(const QString& fileName, int mode);
    ~TScriptFileStream() override;
    // Free puts a file made with fmCreate in place (EFCreateError when that fails); destruction without
    // Free drops it.
    void BeforeDestruction() override;
    const QString& FileName() const { return FFileName; }
    int64_t Read(char* data, int64_t count) override;
    int64_t Write(const char* data, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override;
    void SetSize(int64_t value) override;

private:
    void Commit();
    QString FFileName;
    std::unique_ptr<QFile> FOwnFile;
    std::unique_ptr<TAtomicFile> FReplacement;   // fmCreate: the file that replaces the target
    QFile* FFile = nullptr;
};

// TStream, TMemoryStream and, with files, TFileStream with the fm and so constants.
void InstallStreams(TatLibrary& lib, const TatScriptClass& object, bool files);
// The stream argument of a call (EConvertError when it is no stream).
TScriptStream& StreamArg(TatCall& c, int index);

}  // namespace brs::script
