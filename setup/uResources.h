// Named resources: whole files (the pictures of an HTML template, a watermark, files scripts use) carried
// inside a model as items. A resource holds a name, an extension and the file's bytes, which travel as the
// binary property "ResourceData"; it makes a picture of its bytes for display and writes itself out as a file.
#pragma once

#include "foundation/objects/XOM.h"
#include "imaging/core/Graphics.h"

#include <QByteArray>

namespace brs {

class THTMLResource : public TXOMObject {
    BRS_CLASS(THTMLResource, TXOMObject)
public:
    explicit THTMLResource(TCollection* Collection);
    ~THTMLResource() override;

    const QString& ResourceName() const { return FResourceName; }
    void SetResourceName(const QString& Value) { FResourceName = Value; }
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
    int DisplayHeight() const { return FDisplayHeight; }
    void SetDisplayHeight(int Value) { FDisplayHeight = Value; }
    // With its leading ".", as ".jpg".
    const QString& Extension() const { return FExtension; }
    void SetExtension(const QString& Value) { FExtension = Value; }
    const QByteArray& Data() const { return FData; }
    void SetData(const QByteArray& Value) { FData = Value; }
    // The bytes themselves, for a stream over them that reads and writes in place.
    QByteArray& DataBytes() { return FData; }

    // The published properties, and the bytes from another resource.
    void Assign(TPersistent* Source) override;
    // "ResourceData": the bytes, always written.
    void DefineProperties(TFiler& Filer) override;

    // Takes the bytes and extension of an existing file, and its name (without folder and extension) when
    // the resource has none; false when the file does not exist. Raises EFOpenError when it cannot be read.
    bool Load(const QString& FileName);
    // Fills Picture (nothing when none) from the bytes: a graphic of the class registered for the extension
    // when it is a known graphic extension and the bytes read as one still picture of some size; otherwise
    // the placeholder: a copy of the picture for resource files, or an empty 32 x 32 bitmap without bytes.
    void EnumPicture(TPicture* Picture);
    // Writes the bytes to Folder / (Prefix + ResourceName + Extension), made one file name (separators and
    // control characters become "_", "." and ".." become "_"), creating missing folders and replacing an
    // existing file only once the new one is complete; returns the file's name. Raises EFCreateError for
    // an empty name or when the file cannot be written.
    QString Store(const QString& Folder, const QString& Prefix);

private:
    void SetPlaceholder(TPicture& Picture) const;
    QString FResourceName;
    std::unique_ptr<TPicture> FPicture;
    int FDisplayHeight = 21;
    QString FExtension;
    QByteArray FData;
};

class THTMLResources : public TXOMClass {
    BRS_CLASS(THTMLResources, TXOMClass)
public:
    explicit THTMLResources(const QString& Name = QStringLiteral("HTMLResources"), TPersistent* Owner = nullptr);
    THTMLResource* GetItems(int Index) const override { return static_cast<THTMLResource*>(GetItem(Index)); }
    THTMLResource* New() { return static_cast<THTMLResource*>(Add()); }
    // The first resource whose name equals Name, the letters A to Z compared without case; none otherwise.
    THTMLResource* FindResource(const QString& Name) const;
    // Stores every resource in Folder, in order, without a prefix.
    void Store(const QString& Folder);
};

}  // namespace brs
