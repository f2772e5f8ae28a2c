// IPTC tag lists and image details. TIPTCTags is the flat, editable form of an image's IPTC record: one
// entry per dataset with its number, name, value text and caption; it is read from a file, changed (datasets
// mapped to the same record field kept in step) and written back with the file's XMP packet brought in
// line. TImageDetail is a named set of metadata to apply to images (record fields, IPTC values, XMP lines,
// a schema); TImageDetailModel keeps such sets in a model file.
//
// IPTC tag lists: TIPTCTag, TIPTCTags (values by name from the IPTC table, mapped twins kept in step, the empty
// set, reading a file, writing one with only its listed datasets replaced, the creation date and the program, the
// XMP packet in line and the file time kept), the list text of repeated datasets (IPTCListText, IPTCListValues);
// image details: TImageDetail (its own record, XMP and schema lines, tags), TImageDetails, TImageDetailModel.
#pragma once

#include "uWallSched_ImageItem.h"

#include "foundation/objects/XOM.h"

namespace brs {

class TIPTCTag : public TXOMObject {
    BRS_CLASS(TIPTCTag, TXOMObject)
public:
    explicit TIPTCTag(TCollection* Collection) : TXOMObject(Collection) {}
    int32_t IPTCTagNumber = 0;   // the dataset number (record 2, except Subfile)
    QString IPTCTagName;         // as the IPTC tag table spells it, or as the caller gave it
    QString IPTCTagValue;
    QString IPTCTagDescription;  // the table's caption
    int MaxLength = 0;           // the table's longest value; not stored
};

class TIPTCTags : public TXOMClass {
    BRS_CLASS(TIPTCTags, TXOMClass)
public:
    explicit TIPTCTags(const QString& Name = QStringLiteral("IPTCTags"), TPersistent* Owner = nullptr);
    TIPTCTag* GetItems(int Index) const override { return static_cast<TIPTCTag*>(GetItem(Index)); }
    TIPTCTag* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TIPTCTag* Add() override { return static_cast<TIPTCTag*>(TXOMClass::Add()); }

    // The first entry whose name equals Name ignoring case / whose number is Number; none.
    TIPTCTag* FindTag(const QString& Name) const;
    TIPTCTag* FindTag2(int Number) const;
    // Sets the value of the entry of that name (ignoring case), appending one from the table row when
    // there is none; none for an empty name or one the IPTC table does not know. A repeated dataset
    // (Keywords) holds all its values in one text, in the form of IPTCListText.
    TIPTCTag* AddIPTCValue(const QString& Name, const QString& Value);
    // Sets the value (appending the entry when missing and the value is not empty), then the datasets
    // that ImageIPTCMapping maps to the same record field, so that they always carry the same value.
    // Nothing for an empty or unknown name or an unchanged value (case counts).
    void UpdateIPTCValue(const QString& Name, const QString& Value);
    // AddIPTCValue of every entry of Tags with its value trimmed; with NonEmptyOnly, blank values are
    // passed over. Nothing without a list.
    void UpdateIPTCValuesFromTags(const TIPTCTags* Tags, bool NonEmptyOnly);
    // Appends an empty entry for every row of the IPTC table (in table order) that the list has no entry
    // of the same name for.
    void ReadEmptyIPTCSet();
    // The IPTC datasets of the file (read silently) into the list; unless Keep, every row of the table is
    // there first. A repeated dataset gives one text of its repetitions (IPTCListText); a value that cannot
    // be read gives "error". True.
    bool ReadFromFile(const QString& FileName, bool Keep);
    // Writes the list into the file that holds the image's metadata: false when the image cannot take
    // metadata or that file is missing or read-only. The datasets the list holds are replaced by its
    // non-empty values (an empty value removes its dataset; the record version stays); other datasets stay.
    // The photo date goes into DateCreated ("CCYYMMDD") and TimeCreated ("HHMMSS+HHMM" with the local
    // offset at that date), the program into OriginatingProgram and ProgramVersion, and the new values into
    // the file's XMP packet (a packet that cannot be read stays as it is). The file's modification time is restored, also when writing raises (the error
    // passes on; the file is then as it was).
    bool WriteToFile(const QString& FileName);
    // Appends the name of every entry (every marked one with MarkedOnly) that List does not hold yet.
    void TagsToList(TStrings* List, bool MarkedOnly) const;
};

// A repeated dataset's values as one text: joined by ","; a value holding a comma or a double quote, or
// beginning or ending with a blank, is enclosed in double quotes with its quotes doubled ("Smith, John"
// stays one value).
QString IPTCListText(const QStringList& Values);
// The value of the IPTC dataset of that name (the IPTC table's names, ignoring case) in a document read
// already, as TIPTCTags reads it (a repeated dataset as its list text); empty when absent.
QString IPTCValueOf(const TTif& Tif, const QString& Name);
// The values of such a text: split at the commas outside quotes, blanks around values dropped, empty
// values left out.
QStringList IPTCListValues(const QString& Text);

class TImageDetail : public TXOMObject {
    BRS_CLASS(TImageDetail, TXOMObject)
public:
    explicit TImageDetail(TCollection* Collection);
    ~TImageDetail() override;
    QString DetailName;
    // A record with an empty file name that carries the field values to apply; owned.
    TImageItem* ImageItem() const { return FImageItem; }
    void SetImageItem(TImageItem* Value) { FImageItem->Assign(Value); }
    TStringList* XMP() const { return FXMP; }
    void SetXMP(TStringList* Value) { FXMP->Assign(Value); }
    TStringList* MetaSchema() const { return FMetaSchema; }
    void SetMetaSchema(TStringList* Value) { FMetaSchema->Assign(Value); }
    TIPTCTags* IPTCTags() const { return FIPTCTags; }
    void SetIPTCTags(TIPTCTags* Value) { FIPTCTags->Assign(Value); }

private:
    TImageItem* FImageItem;
    TStringList* FXMP;
    TStringList* FMetaSchema;
    TIPTCTags* FIPTCTags;
};

class TImageDetails : public TXOMClass {
    BRS_CLASS(TImageDetails, TXOMClass)
public:
    explicit TImageDetails(const QString& Name = QStringLiteral("Details"), TPersistent* Owner = nullptr);
    TImageDetail* GetItems(int Index) const override { return static_cast<TImageDetail*>(GetItem(Index)); }
    TImageDetail* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TImageDetail* Add() override { return static_cast<TImageDetail*>(TXOMClass::Add()); }
};

class TImageDetailModel : public TXOMModel {
    BRS_CLASS(TImageDetailModel, TXOMModel)
public:
    explicit TImageDetailModel(TComponent* Owner = nullptr);
    ~TImageDetailModel() override;
    TImageDetails* Details() const { return FDetails; }
    void SetDetails(TImageDetails* Value) { FDetails->Assign(Value); }

private:
    TImageDetails* FDetails;
};

}  // namespace brs
