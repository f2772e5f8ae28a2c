// Field mappings: one image-side field paired with one metadata field (TImageMetaMapping), their list
// (TImageMetaMappings) and the model file that holds a list (TImageMetaMappingModel). Three lists use the
// record: the XMP tag mapping of the schema unit (tag or dataset number to XMP property) and the two
// process-wide lists of the image record (record field to IPTC dataset name, record field to XMP property).
//
// Field mappings: TImageMetaMapping, TImageMetaMappings (AddMapping, FindImageField), TImageMetaMappingModel; the
// default rows and the image record's process-wide lists ImageIPTCMapping, ImageXMPMapping.
#pragma once

#include "foundation/objects/XOM.h"

namespace brs {

class TImageMetaMapping : public TXOMObject {
    BRS_CLASS(TImageMetaMapping, TXOMObject)
public:
    explicit TImageMetaMapping(TCollection* Collection) : TXOMObject(Collection) {}
    QString ImageField;
    QString NameSpace;
    QString MetaField;
};

class TImageMetaMappings : public TXOMClass {
    BRS_CLASS(TImageMetaMappings, TXOMClass)
public:
    explicit TImageMetaMappings(const QString& Name = QStringLiteral("Mappings"), TPersistent* Owner = nullptr);
    TImageMetaMapping* GetItems(int Index) const override { return static_cast<TImageMetaMapping*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TImageMetaMapping* Items(int Index) const { return GetItems(Index); }
    TImageMetaMapping* Add() override { return static_cast<TImageMetaMapping*>(TXOMClass::Add()); }

    // Appends a mapping with the three texts.
    TImageMetaMapping* AddMapping(const QString& ImageField, const QString& NameSpace, const QString& MetaField);
    // The first mapping in list order whose ImageField equals the text without regard to case; none else.
    TImageMetaMapping* FindImageField(const QString& ImageField) const;
};

class TImageMetaMappingModel : public TXOMModel {
    BRS_CLASS(TImageMetaMappingModel, TXOMModel)
public:
    explicit TImageMetaMappingModel(TComponent* Owner = nullptr);
    ~TImageMetaMappingModel() override;
    TImageMetaMappings* Mappings() const { return FMappings; }
    void SetMappings(TImageMetaMappings* Value) { FMappings->Assign(Value); }

private:
    TImageMetaMappings* FMappings;
};

// Appends the default rows: record fields to IPTC dataset names, and record fields to XMP properties with
// the namespace URIs of the built-in schema.
void FillDefaultImageMappings(TImageMetaMappings* IPTCMapping, TImageMetaMappings* XMPMapping);

// The image record's two process-wide lists, without an owner model and never saved; created with their
// default rows by CreateImageMappings, or on first use when nothing created them, and freed by
// FreeImageMappings. Creation and freeing are for the program's start and end.
TImageMetaMappings* ImageIPTCMapping();
TImageMetaMappings* ImageXMPMapping();
void CreateImageMappings();
void FreeImageMappings();

}  // namespace brs
