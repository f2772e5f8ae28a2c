#include "MetaDataControls.h"

#include "metadata/ukvTif.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace brs::script {

BRS_PUBLISHED(TFormXMLDocument,
    prop("Active", &Self::Active).Default(false),
    prop("FileName", &Self::FileName),
    prop("XML", &Self::XML, &Self::SetXML))

TFormXMLDocument::TFormXMLDocument(TComponent* AOwner) : TComponent(AOwner), FXML(NewObject<TStringList>()) {}

TFormXMLDocument::~TFormXMLDocument() = default;

namespace {

void CheckXML(const QByteArray& bytes, const QString& what)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError())
        throw Exception(QStringLiteral("%1 is not well-formed XML: %2 (line %3, column %4)")
                            .arg(what, reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber()));
}

}  // namespace

void TFormXMLDocument::LoadFromFile(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, f.errorString()));
    if (f.size() > MaxFormXMLFileSize)
        throw Exception(QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(AFileName).arg(MaxFormXMLFileSize));
    const QByteArray bytes = f.read(MaxFormXMLFileSize + 1);
    if (bytes.size() > MaxFormXMLFileSize)
        throw Exception(QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(AFileName).arg(MaxFormXMLFileSize));
    CheckXML(bytes, QStringLiteral("\"%1\"").arg(AFileName));
    // The reader decodes after the declaration; the lines keep the text as the file has it.
    QString text;
    QXmlStreamReader reader(bytes);
    reader.readNext();
    const QString encoding = reader.documentEncoding().toString();
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
    text = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    FXML->SetText(text);
    FileName = AFileName;
    Active = true;
}

void TFormXMLDocument::SaveToFile(const QString& AFileName) const
{
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(FXML->Text().toUtf8()) < 0 || !f.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(AFileName, f.errorString()));
}

BRS_PUBLISHED(TFormTif, prop("FileName", &Self::FileName, &Self::SetFileName))

TFormTif::TFormTif(TComponent* AOwner) : TComponent(AOwner), FDocument(NewObject<TTif>()) {}

TFormTif::~TFormTif() = default;

QString TFormTif::FileName() const { return FDocument->FileName; }

void TFormTif::SetFileName(const QString& Value) { FDocument->FileName = Value; }

void TFormTif::Load() { FDocument->Load(); }

}  // namespace brs::script
