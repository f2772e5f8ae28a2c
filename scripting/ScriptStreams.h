// A script's stream (TMemoryStream, TFileStream) as a QIODevice, so that program routines that read and
// write devices work on it directly: reads, writes and seeks go to the stream, from its current position.
#pragma once

#include "scripting/engine/RtlStreams.h"

#include <QIODevice>
#include <cstdint>

namespace brs::script {

class TScriptStreamDevice : public QIODevice {
public:
    explicit TScriptStreamDevice(TScriptStream& stream);
    bool isSequential() const override { return false; }
    qint64 size() const override { return FStream.Size(); }
    bool seek(qint64 pos) override;
    // Reads end (as at the stream's end) once this many bytes were read; ReadLimitReached then says so.
    void SetReadLimit(qint64 bytes) { FReadLimit = bytes; }
    bool ReadLimitReached() const { return FRead >= FReadLimit; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    TScriptStream& FStream;
    qint64 FReadLimit = INT64_MAX;
    qint64 FRead = 0;
};

// A script stream (a TMemoryStream to scripts) over a byte array of a program object, such as a record's
// thumbnail: reads and writes reach the array itself, from the stream's own position. Once the owner is
// gone every use is the script error "The object was freed"; made without an owner it is so at once.
class TBytesStream : public TScriptStream {
    BRS_CLASS(TBytesStream, TScriptStream)
public:
    TBytesStream() = default;
    TBytesStream(const TPersistent* owner, QByteArray& bytes);
    int64_t Read(char* data, int64_t count) override;
    int64_t Write(const char* data, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return Bytes().size(); }
    void SetSize(int64_t value) override;   // EStreamError beyond the cap of a script's stream

private:
    QByteArray& Bytes() const;
    TObjectHandle FOwner;
    QByteArray* FBytes = nullptr;
    int64_t FPosition = 0;
};

}  // namespace brs::script
