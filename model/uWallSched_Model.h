// The image model, the document of the data model: galleries (TImageGallery, each with its collections of
// image records), the current web template and the stored ones, and the program options; its file is a model
// file, its text form (beginning "object TImageModel") the clipboard form of copied records. Also the list of
// models TImageModelItem(s) the catalogue holds several models in.
//
// The image model: TImageGallery (the collections' gallery), TImageGalleries, TImageModel (load with its steps for
// older files, save, finds, searches, export and import of whole models into "Gall" folders) and
// TImageModelItem(s); IsImageModelText, the clipboard test.
#pragma once

#include "uWallSched_Collections.h"
#include "uWallSched_Options.h"
#include "uWallSched_Templates.h"

namespace brs {

class TImageModel;

class TImageGallery : public TXOMObject, public IImageGallery {
    BRS_CLASS(TImageGallery, TXOMObject)
public:
    explicit TImageGallery(TCollection* Collection = nullptr);
    ~TImageGallery() override;

    // ---- Published ----
    QString GalleryName;
    TImageCollections* Collections() const { return FCollections; }
    void SetCollections(TImageCollections* Value) { FCollections->Assign(Value); }
    QString LastUsedTemplate;
    QString LastUsedTargetDir;
    QString LastUsedFTPDir;
    bool LastOpenState = true;

    TImageCollections* GalleryCollections() override { return FCollections; }

    TImageCollection* FindCollection(const QString& GUID) const { return FCollections->FindCollection(GUID); }
    // The first answer of the collections in order (full path, recursive).
    TImageItem* FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                             int32_t MediumSerial);
    TImageItem* FindHotItem();
    // None for an empty image GUID; with a collection GUID only collections whose tree holds it are asked.
    TImageItem* FindItem(const QString& CollectionGUID, const QString& ImageGUID);
    // Collections with own records or sub-collections that are not "Up (..)" entries.
    int FilledCollections() const;
    bool SearchTitle(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period);
    bool SearchDescription(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period);
    QString UniqueCollectionName(TImageCollection* Collection) const
    {
        return FCollections->UniqueCollectionName(Collection, QStringLiteral("Coll"));
    }
    void EnumAllImages(TImageCollection* Target);
    void DeleteFileName(const QString& FileName);
    void UpdateFileName(TImageItem* OldItem, const QString& NewFileName);
    void UpdateFolderName(const QString& OldFolder, const QString& NewFolder);
    void BuildNewGUIDs();
    // Collection k goes to Folder/Collk (see TImageCollection); nothing when Folder does not exist.
    void ExportToFolder(const QString& Folder, TImageGallery* Target);
    void ImportFromFolder(const QString& Folder, TImageGallery* Source, const QString& Passed);

private:
    TImageCollections* FCollections;
};

class TImageGalleries : public TXOMClass {
    BRS_CLASS(TImageGalleries, TXOMClass)
public:
    explicit TImageGalleries(const QString& Name = QStringLiteral("Galleries"), TPersistent* Owner = nullptr);
    TImageGallery* GetItems(int Index) const override { return static_cast<TImageGallery*>(GetItem(Index)); }
    TImageGallery* Items(int Index) const { return GetItems(Index); }
    TImageGallery* Add() override { return static_cast<TImageGallery*>(TXOMClass::Add()); }

    // Empties the list and adds the gallery "Main Gallery" (translated); the owning model's Modified mark
    // is the same afterwards, also on an error.
    void InitMainGallery();
    TImageCollection* FindCollection(const QString& GUID) const;
    TImageItem* FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                             int32_t MediumSerial);
    void BuildNewGUIDs();
};

class TImageModel : public TXOMModel {
    BRS_CLASS(TImageModel, TXOMModel)
public:
    explicit TImageModel(TComponent* Owner = nullptr);
    ~TImageModel() override;

    // ---- Published ----
    QString GUID;
    QString ModelName;
    TImageCollections* Collections() const { return FCollections; }
    void SetCollections(TImageCollections* Value) { FCollections->Assign(Value); }
    TImageGalleries* Galleries() const { return FGalleries; }
    void SetGalleries(TImageGalleries* Value) { FGalleries->Assign(Value); }
    THTMLTemplate* HTMLTemplate() const { return FHTMLTemplate; }
    void SetHTMLTemplate(THTMLTemplate* Value) { FHTMLTemplate->Assign(Value); }
    THTMLTemplates* HTMLTemplates() const { return FHTMLTemplates; }
    void SetHTMLTemplates(THTMLTemplates* Value) { FHTMLTemplates->Assign(Value); }
    TOptions* Options() const { return FOptions; }
    void SetOptions(TOptions* Value) { FOptions->Assign(Value); }
    QString LastUsedTemplate;
    QString LastUsedTargetDir;
    QString LastUsedFTPDir;

    // ---- Public ----
    QString FileName;  // the file last loaded

    void DefineProps() override;
    // The model file written with ModelSaving set meanwhile.
    void Save(const QString& FileName, bool Compressed) override;
    // The model file read with ModelLoading set meanwhile, then the steps for older files (name and GUID,
    // top-level collections into the first gallery, frame pictures, passe-partout layers, resource pictures)
    // and the one-time extension list. A file that cannot be read raises an EReadError naming it and leaves
    // the model as it was, without any of the steps.
    void Load(const QString& FileName, bool Compressed) override;

    void BuildNewGUIDs();
    TImageItem* FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                             int32_t MediumSerial)
    {
        return FGalleries->FindFileName(FileName, MediumType, MediumName, MediumSerial);
    }
    TImageCollection* FindCollection(const QString& GUID) const { return FGalleries->FindCollection(GUID); }
    // Galleries whose GUID differs exactly from a given gallery GUID are skipped.
    TImageItem* FindItem(const QString& GalleryGUID, const QString& CollectionGUID, const QString& ImageGUID);
    int FilledGalleries() const;
    void EnumAllImages(TImageCollection* Target);
    void DeleteFileName(const QString& FileName);
    void UpdateFileName(TImageItem* OldItem, const QString& NewFileName);
    void UpdateFolderName(const QString& OldFolder, const QString& NewFolder);
    // The top-level collections, then every gallery's collections in order.
    void EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target);
    // For each record of the galleries' trees whose FileName equals the record's ignoring case, a copy of the
    // published values of the collection that holds it is added to Target.
    void EnumCollectionsForImage(TImageItem* Item, TImageCollections* Target);
    QString UniqueGalleryName(TImageGallery* Gallery) const;
    // Gallery k goes to Folder/Gallk; nothing when Folder does not exist.
    void ExportToFolder(const QString& Folder, TImageModel* Target);
    // A source of another GUID first gets new GUIDs throughout, so that its objects are added as new ones.
    void ImportFromFolder(const QString& Folder, TImageModel* Source, const QString& Passed);

private:
    void UpgradeTemplate(THTMLTemplate* Template);

    TImageCollections* FCollections;
    TImageGalleries* FGalleries;
    THTMLTemplate* FHTMLTemplate;
    THTMLTemplates* FHTMLTemplates;
    TOptions* FOptions;
};

class TImageModelItem : public TXOMObject {
    BRS_CLASS(TImageModelItem, TXOMObject)
public:
    // Its model starts without the main gallery.
    explicit TImageModelItem(TCollection* Collection = nullptr);
    ~TImageModelItem() override;
    TImageModel* Model() const { return FModel; }
    void SetModel(TImageModel* Value);

private:
    TImageModel* FModel;
};

class TImageModelItems : public TXOMClass {
    BRS_CLASS(TImageModelItems, TXOMClass)
public:
    explicit TImageModelItems(const QString& Name = QStringLiteral("Models"), TPersistent* Owner = nullptr);
    TImageModelItem* GetItems(int Index) const override { return static_cast<TImageModelItem*>(GetItem(Index)); }
    TImageModelItem* Items(int Index) const { return GetItems(Index); }
    TImageModelItem* Add() override { return static_cast<TImageModelItem*>(TXOMClass::Add()); }
    // The last item whose model's GUID equals GUID exactly; none otherwise.
    TImageModelItem* FindModelGUID(const QString& GUID) const;
};

// Whether clipboard text holds copied image records: its first 18 characters are "object TImageModel".
bool IsImageModelText(const QString& Text);

}  // namespace brs
