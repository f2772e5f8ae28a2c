// TOMModel: the plain form of a model in streams, files and text.
#include "OM.h"

#include "ComponentStream.h"
#include "foundation/system/omPublic_File.h"

#include <QFile>
#include <QFileInfo>
#include <typeinfo>

namespace brs {

BRS_PUBLISHED(TOMModel,
    prop("Tag", &Self::Tag).Default(0),
    prop("Description", &Self::Description),
    prop("OMDataType", &Self::OMDataType))

TOMModel::TOMModel(TComponent* AOwner) : TComponent(AOwner) {}

// ---- Streams ----

void TOMModel::SaveToStream(QIODevice& Stream)
{
    // The complete form is built in memory before the device is touched, so an error while the
    // component is being written leaves the stream unchanged.
    const QByteArray plain = WriteComponentToBytes(*this);
    if (Stream.write(plain) != plain.size())
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
}

std::unique_ptr<TModelStream> TOMModel::AsStream()
{
    auto stream = std::make_unique<TModelStream>();
    SaveToStream(*stream);
    // Saving leaves the position at the end, where a caller's first read would find nothing, so
    // the stream is handed out rewound.
    stream->seek(0);
    return stream;
}

// A random-access device is read from its start whatever its position, so a stream just written
// can be passed on as it is. A sequential device cannot seek and is read from where it stands.
QByteArray TOMModel::ReadWholeStream(QIODevice& Stream) const
{
    const auto tooLarge = [this](qint64 size) {
        return EReadError(QStringLiteral("The model data holds %1 bytes, more than the %2 bytes a model may hold")
                              .arg(size).arg(MaxStreamSize));
    };
    if (!Stream.isSequential()) {
        if (!Stream.seek(0)) throw EReadError(QStringLiteral("Stream read error: %1").arg(Stream.errorString()));
        if (Stream.size() > MaxStreamSize) throw tooLarge(Stream.size());
    }
    QByteArray data;
    for (QByteArray block; !(block = Stream.read(qint64(1) << 20)).isEmpty();) {
        // A sequential device does not tell its total size beforehand, so the limit is checked
        // again for each block, before the block is appended.
        if (block.size() > MaxStreamSize - data.size()) throw tooLarge(data.size() + block.size());
        data += block;
    }
    return data;
}

void TOMModel::LoadFromStream(QIODevice& Stream) { ReadPlainForm(ReadWholeStream(Stream)); }

TOMModel* TOMModel::CreateScratchModel() const
{
    const TClassInfo& cls = ClassType();
    if (!cls.CanCreate()) return nullptr;
    TPersistent* made = cls.CreateInstance(nullptr);
    auto* model = dynamic_cast<TOMModel*>(made);
    // A subclass that does not declare its own class information would be made as its parent: no scratch
    // model then, since the parent lacks the subclass's properties.
    if (!model || typeid(*model) != typeid(*this)) {
        // Nothing has used this object yet, and it may be null, which delete accepts.
        delete made;
        return nullptr;
    }
    return Constructed(model);
}

void TOMModel::ReadPlainForm(const QByteArray& Data)
{
    // A trial read into a throw-away model of the same class makes malformed data throw before
    // this model is touched. Without a scratch model, the read below is the first test of the
    // data.
    if (TOMModel* scratch = CreateScratchModel()) {
        const std::unique_ptr<TOMModel, void (*)(TOMModel*)> owned(scratch, [](TOMModel* m) { Free(m); });
        ReadComponentFromBytes(Data, *scratch);
    }
    try {
        ReadComponentFromBytes(Data, *this);
    } catch (...) {
        AfterFailedRead();
        throw;
    }
}

// ---- Text ----

void TOMModel::AsString(QString& Text) { Text = ObjectBinaryToText(WriteComponentToBytes(*this)); }

void TOMModel::FromString(const QString& Text)
{
    TModelStream stream;
    stream.write(ObjectTextToBinary(Text));
    LoadFromStream(stream);
}

// ---- Files ----

void TOMModel::SaveToFile(const QString& FileName)
{
    WriteFileAtomically(FileName, [this](QIODevice& file) { SaveToStream(file); });
    // Reached only when the write did not throw, so a failed save keeps the model marked as
    // modified.
    FModified = false;
}

void TOMModel::LoadFromFile(const QString& FileName)
{
    // A missing file is no error: the model and its modified flag stay as they are.
    if (!QFileInfo::exists(FileName)) return;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
    FModified = false;
}

}  // namespace brs
