// The components of the palette page "Meta Data" and the metadata document a form may hold: an XML document
// (its text as lines, loaded from and saved to files) and a picture's metadata document (the program's TTif,
// read from the picture file the component names). Forms store them as "TXMLDocument" and "TTif"; a form's
// script sees each as the document it holds (ScriptObjectOf).
#pragma once

#include "ScriptControls.h"

namespace brs {
class TTif;
class TXMLDocument;
}

namespace brs::script {

// Files larger than this are not read into an XML document.
inline constexpr qint64 MaxFormXMLFileSize = 16 * 1024 * 1024;

// Reads the file's text into the document's XML (UTF-8, or the encoding its declaration names) after
// checking that it is well-formed; sets FileName, Active and the root's name. Raises with the reason
// (missing, too large, not XML, where); the document is then as it was.
void LoadXMLDocumentFile(TXMLDocument& Document, const QString& AFileName);
// Writes the document's XML as UTF-8 text to the file; raises when it cannot.
void SaveXMLDocumentFile(const TXMLDocument& Document, const QString& AFileName);

class TFormXMLDocument : public TComponent {
    BRS_CLASS(TFormXMLDocument, TComponent)
public:
    explicit TFormXMLDocument(TComponent* AOwner);
    ~TFormXMLDocument() override;

    // The stored properties are the document's.
    bool Active() const;
    void SetActive(bool Value);
    QString FileName() const;
    void SetFileName(const QString& Value);
    TStringList* XML() const;
    void SetXML(TStringList* Value);

    void LoadFromFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName) const;
    TXMLDocument* Document() const { return FDocument.get(); }

private:
    TOwnedPtr<TXMLDocument> FDocument;
};

class TFormTif : public TComponent {
    BRS_CLASS(TFormTif, TComponent)
public:
    explicit TFormTif(TComponent* AOwner);
    ~TFormTif() override;

    // The picture file whose metadata Load reads.
    QString FileName() const;
    void SetFileName(const QString& Value);
    // Reads the metadata of FileName into Document (the document's own errors reach the script).
    void Load();
    TTif* Document() const { return FDocument.get(); }

private:
    TOwnedPtr<TTif> FDocument;
};

// What a form's script sees under a component's name: the document a metadata component holds, the
// component itself otherwise.
TPersistent* ScriptObjectOf(TComponent& Component);

}  // namespace brs::script
