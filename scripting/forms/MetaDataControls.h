// The components of the palette page "Meta Data" and the metadata document a form may hold: an XML document
// (its text as lines, loaded from and saved to files) and a picture's metadata document (the program's TTif,
// read from the picture file the component names). Forms store them as "TXMLDocument" and "TTif".
#pragma once

#include "ScriptControls.h"

namespace brs {
class TTif;
}

namespace brs::script {

// Files larger than this are not read into an XML document.
inline constexpr qint64 MaxFormXMLFileSize = 16 * 1024 * 1024;

class TFormXMLDocument : public TComponent {
    BRS_CLASS(TFormXMLDocument, TComponent)
public:
    explicit TFormXMLDocument(TComponent* AOwner);
    ~TFormXMLDocument() override;

    bool Active = false;
    QString FileName;
    TStringList* XML() const { return FXML.get(); }
    void SetXML(TStringList* Value) { FXML->Assign(Value); }

    // Reads the file's text into XML (UTF-8, or the encoding its declaration names) after checking that it
    // is well-formed; sets FileName and Active. Raises with the reason (missing, too large, not XML, where).
    void LoadFromFile(const QString& AFileName);
    // Writes XML as UTF-8 text to the file; raises when it cannot.
    void SaveToFile(const QString& AFileName) const;

private:
    TOwnedPtr<TStringList> FXML;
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

}  // namespace brs::script
