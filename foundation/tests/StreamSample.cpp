/*
 * Ties property names to the members of the sample classes and manages the objects nested in them.
 * The models and tree items create their nested objects when constructed and delete them when
 * destroyed. Setters for nested objects copy through Assign, so the object passed in stays with
 * the caller.
 */
#include "StreamSample.h"

namespace brs::sample {

BRS_PUBLISHED(TEmptyModel)

BRS_PUBLISHED(TFlagsModel,
    prop("NoDefault", &Self::FNoDefault),
    prop("Off", &Self::FOff).Default(false))

BRS_PUBLISHED(TValueModel,
    prop("Count", &Self::FCount).Default(0),
    prop("Unsigned", &Self::FUnsigned).Default(0),
    prop("Flag", &Self::FFlag).Default(false),
    prop("Mode", &Self::FMode).Default(smNone),
    prop("Options", &Self::FOptions).Default(0),
    prop("Color", &Self::FColor).Default(clBlack),
    prop("Cursor", &Self::FCursor).Default(crDefault),
    prop("Charset", &Self::FCharset).Default(DEFAULT_CHARSET),
    prop("Ratio", &Self::FRatio),
    prop("Stamp", &Self::FStamp).Type(TypeInfoTDateTime()),
    prop("Single", &Self::FSingle),
    prop("Big", &Self::FBig),
    prop("Letter", &Self::FLetter).Default(0),
    prop("Text", &Self::FText),
    prop("Value", &Self::FValue),
    prop("Hidden", &Self::FHidden).Stored(false),
    prop("OnChange", &Self::FOnChange),
    prop("ReadOnly", &Self::GetReadOnly))

BRS_PUBLISHED(TSampleSettings,
    prop("Width", &Self::FWidth).Default(640),
    prop("Title", &Self::FTitle))

void TSampleSettings::Assign(TPersistent* source)
{
    // The cast gives null for a null source as well as for another class, so both go on to the
    // base class.
    if (auto* s = dynamic_cast<TSampleSettings*>(source)) {
        FWidth = s->FWidth;
        FTitle = s->FTitle;
        return;
    }
    TPersistent::Assign(source);
}

BRS_PUBLISHED(TSampleItem,
    prop("Caption", &Self::FCaption),
    prop("Size", &Self::FSize).Default(0))

void TSampleItem::Assign(TPersistent* source)
{
    // A matching source never reaches TCollectionItem::Assign: only these two fields are copied,
    // and a new field must be added here too.
    if (auto* s = dynamic_cast<TSampleItem*>(source)) {
        FCaption = s->FCaption;
        FSize = s->FSize;
        return;
    }
    TCollectionItem::Assign(source);
}

BRS_PUBLISHED(TSampleItems)

TSampleModel::TSampleModel(TComponent* owner)
    : TValueModel(owner), FSettings(new TSampleSettings), FLines(new TStringList), FItems(new TSampleItems)
{
}

TSampleModel::~TSampleModel()
{
    // FLink is left alone, as it refers to a component this model does not own.
    delete FItems;
    delete FLines;
    delete FSettings;
}

void TSampleModel::DefineProperties(TFiler& filer)
{
    TValueModel::DefineProperties(filer);
    // The last argument is computed during this call, so an empty picture is declared as having no
    // data. The lambdas hold this, so the filer may call them only while the model lives.
    filer.DefineBinaryProperty(QStringLiteral("Picture"), [this](const QByteArray& b) { FPicture = b; },
                               [this] { return FPicture; }, !FPicture.isEmpty());
}

// Link names the pointer member directly and has no setter, so setting it changes the reference
// and copies nothing.
BRS_PUBLISHED(TSampleModel,
    prop("Settings", &Self::Settings, &Self::SetSettings),
    prop("Lines", &Self::Lines, &Self::SetLines),
    prop("Items", &Self::Items, &Self::SetItems),
    prop("Link", &Self::FLink))

TTreeItem::TTreeItem(TCollection* collection)
    : TCollectionItem(collection), FChildren(new TCollection(&TTreeItem::StaticClass()))
{
}

// Only the item's own children collection is deleted here, not the collection passed to the
// constructor.
TTreeItem::~TTreeItem() { delete FChildren; }

// Children holds items of this same class, so nesting has no fixed depth; a new item starts with
// an empty collection, which ends the recursion.
BRS_PUBLISHED(TTreeItem, prop("Children", &Self::Children, &Self::SetChildren))

TTreeModel::TTreeModel(TComponent* owner) : TComponent(owner), FRoots(new TCollection(&TTreeItem::StaticClass())) {}

TTreeModel::~TTreeModel() { delete FRoots; }

BRS_PUBLISHED(TTreeModel, prop("Roots", &Self::Roots, &Self::SetRoots))

}  // namespace brs::sample
