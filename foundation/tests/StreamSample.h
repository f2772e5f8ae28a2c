// Sample classes with every kind of published property, for the component-stream tests and the
// stream reader's fuzz target.
#pragma once

#include "foundation/objects/Classes.h"

namespace brs::sample {

BRS_ENUM(TSampleMode, smNone, smFast, smBest)
BRS_ENUM(TSampleOption, soBold, soItalic, soUnderline)
using TSampleOptions = TSet<TSampleOption>;

// No properties of its own.
class TEmptyModel : public TComponent {
    BRS_CLASS(TEmptyModel, TComponent)
public:
    explicit TEmptyModel(TComponent* owner = nullptr) : TComponent(owner) {}
};

// Two Booleans: one without a declared default, one with the default false.
class TFlagsModel : public TComponent {
    BRS_CLASS(TFlagsModel, TComponent)
public:
    explicit TFlagsModel(TComponent* owner = nullptr) : TComponent(owner) {}
    bool FNoDefault = false;
    bool FOff = false;
};

// Scalar properties of every kind; each one's initial value is its default, so a fresh object
// writes no property at all.
class TValueModel : public TComponent {
    BRS_CLASS(TValueModel, TComponent)
public:
    explicit TValueModel(TComponent* owner = nullptr) : TComponent(owner) {}
    int FCount = 0;
    uint32_t FUnsigned = 0;
    bool FFlag = false;
    TSampleMode FMode = smNone;
    TSampleOptions FOptions;
    TColor FColor = clBlack;
    TCursor FCursor = crDefault;
    TFontCharset FCharset = DEFAULT_CHARSET;
    double FRatio = 0;
    double FStamp = 0;   // a TDateTime
    float FSingle = 0;
    int64_t FBig = 0;
    QChar FLetter;
    QString FText;
    Variant FValue;
    int FHidden = 0;     // stored false
    TEvent<void(int)> FOnChange;
    QString GetReadOnly() const { return QStringLiteral("fixed"); }
};

class TSampleSettings : public TPersistent {
    BRS_CLASS(TSampleSettings, TPersistent)
public:
    int FWidth = 640;
    QString FTitle;
    void Assign(TPersistent* source) override;
};

class TSampleItem : public TCollectionItem {
    BRS_CLASS(TSampleItem, TCollectionItem)
public:
    explicit TSampleItem(TCollection* collection) : TCollectionItem(collection) {}
    QString FCaption;
    int FSize = 0;
    void Assign(TPersistent* source) override;
};

class TSampleItems : public TCollection {
    BRS_CLASS(TSampleItems, TCollection)
public:
    TSampleItems() : TCollection(&TSampleItem::StaticClass()) {}
    TSampleItem* Add() { return static_cast<TSampleItem*>(AddItem()); }
    TSampleItem* Item(int i) const { return static_cast<TSampleItem*>(GetItem(i)); }
};

// Everything of TValueModel, then a nested settings object, a string list, a collection, a binary
// property defined by the class itself, and a reference to another component.
class TSampleModel : public TValueModel {
    BRS_CLASS(TSampleModel, TValueModel)
public:
    explicit TSampleModel(TComponent* owner = nullptr);
    ~TSampleModel() override;
    TSampleSettings* Settings() const { return FSettings; }
    void SetSettings(TSampleSettings* v) { FSettings->Assign(v); }
    TStringList* Lines() const { return FLines; }
    void SetLines(TStringList* v) { FLines->Assign(v); }
    TSampleItems* Items() const { return FItems; }
    void SetItems(TSampleItems* v) { FItems->Assign(v); }
    QByteArray FPicture;
    TComponent* FLink = nullptr;
    void DefineProperties(TFiler& filer) override;

private:
    TSampleSettings* FSettings;
    TStringList* FLines;
    TSampleItems* FItems;
};

// An item with a collection of its own kind: a tree, for nesting limits.
class TTreeItem : public TCollectionItem {
    BRS_CLASS(TTreeItem, TCollectionItem)
public:
    explicit TTreeItem(TCollection* collection);
    ~TTreeItem() override;
    TCollection* Children() const { return FChildren; }
    void SetChildren(TCollection* v) { FChildren->Assign(v); }

private:
    TCollection* FChildren;
};

class TTreeModel : public TComponent {
    BRS_CLASS(TTreeModel, TComponent)
public:
    explicit TTreeModel(TComponent* owner = nullptr);
    ~TTreeModel() override;
    TCollection* Roots() const { return FRoots; }
    void SetRoots(TCollection* v) { FRoots->Assign(v); }

private:
    TCollection* FRoots;
};

}  // namespace brs::sample
