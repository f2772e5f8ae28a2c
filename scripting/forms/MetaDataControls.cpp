/*
 * Wraps two document classes in components that own them. The components keep no values of their
 * own: their properties pass straight to the document, which is also the object ScriptObjectOf
 * hands to scripts, so both sides work on the same state. Loading XML reads, checks and decodes
 * the whole file before it touches the document.
 */
#include "MetaDataControls.h"

#include "metadata/uXMP.h"
#include "metadata/ukvTif.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace brs::script {

BRS_PUBLISHED(TFormXMLDocument,
    prop("Active", &Self::Active, &Self::SetActive).Default(false),
    prop("FileName", &Self::FileName, &Self::SetFileName),
    prop("XML", &Self::XML, &Self::SetXML))

TFormXMLDocument::TFormXMLDocument(TComponent* AOwner) : TComponent(AOwner), FDocument(NewObject<TXMLDocument>()) {}

// Defined here because the header only declares the document class, and destroying the owning
// pointer belongs where the class is complete.
TFormXMLDocument::~TFormXMLDocument() = default;

bool TFormXMLDocument::Active() const { return FDocument->Active; }
void TFormXMLDocument::SetActive(bool Value) { FDocument->Active = Value; }
QString TFormXMLDocument::FileName() const { return FDocument->FileName; }
void TFormXMLDocument::SetFileName(const QString& Value) { FDocument->FileName = Value; }
TStringList* TFormXMLDocument::XML() const { return FDocument->XML(); }
void TFormXMLDocument::SetXML(TStringList* Value) { FDocument->SetXML(Value); }
void TFormXMLDocument::LoadFromFile(const QString& AFileName) { LoadXMLDocumentFile(*FDocument, AFileName); }
void TFormXMLDocument::SaveToFile(const QString& AFileName) const { SaveXMLDocumentFile(*FDocument, AFileName); }

namespace {

// The reader also reports its end at the first error, so the loop stops there and the line and
// column name the spot. An empty or cut-off file counts as an error too.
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

void LoadXMLDocumentFile(TXMLDocument& Document, const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, f.errorString()));
    if (f.size() > MaxFormXMLFileSize)
        throw Exception(QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(AFileName).arg(MaxFormXMLFileSize));
    // Asks for one byte more than allowed, since the file may have grown after its size was read:
    // 16777216 bytes pass, 16777217 do not.
    const QByteArray bytes = f.read(MaxFormXMLFileSize + 1);
    if (bytes.size() > MaxFormXMLFileSize)
        throw Exception(QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(AFileName).arg(MaxFormXMLFileSize));
    CheckXML(bytes, QStringLiteral("\"%1\"").arg(AFileName));
    // The reader decodes after the declaration; the lines keep the text as the file has it.
    QString text;
    QXmlStreamReader reader(bytes);
    reader.readNext();
    const QString encoding = reader.documentEncoding().toString();
    // UTF-8 serves both when no encoding is declared and when Qt has no decoder for the declared
    // name.
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
    text = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    while (!reader.atEnd() && !reader.isStartElement()) reader.readNext();
    // The document changes only from here on; a new check that can throw belongs above this line.
    Document.XML()->SetText(text);
    // The qualified name keeps a prefix, so a root <x:data> gives "x:data".
    Document.DocumentElementName = reader.isStartElement() ? reader.qualifiedName().toString() : QString();
    Document.FileName = AFileName;
    Document.Active = true;
}

void SaveXMLDocumentFile(const TXMLDocument& Document, const QString& AFileName)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves the existing file as it was.
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Document.XML()->Text().toUtf8()) < 0 || !f.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(AFileName, f.errorString()));
}

BRS_PUBLISHED(TFormTif, prop("FileName", &Self::FileName, &Self::SetFileName))

TFormTif::TFormTif(TComponent* AOwner) : TComponent(AOwner), FDocument(NewObject<TTif>()) {}

TFormTif::~TFormTif() = default;

QString TFormTif::FileName() const { return FDocument->FileName; }

void TFormTif::SetFileName(const QString& Value) { FDocument->FileName = Value; }

void TFormTif::Load() { FDocument->Load(); }

// The returned document still belongs to its component and must not be used after the component is
// freed.
TPersistent* ScriptObjectOf(TComponent& Component)
{
    if (auto* tif = dynamic_cast<TFormTif*>(&Component)) return tif->Document();
    if (auto* xml = dynamic_cast<TFormXMLDocument*>(&Component)) return xml->Document();
    return &Component;
}

}  // namespace brs::script
