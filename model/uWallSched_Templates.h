// Web templates as the image model keeps them: THTMLTemplate (the page texts, sizes, colours, the layout
// pattern, resources, frame designs, captions and effects of a web gallery) with its fingerprint, the list
// THTMLTemplates, the template file's model TTemplateModel, and the tag-value pairs that replace texts in
// pages (TWebTemplateValues). Generating pages is not here; the template files are uWallSched_TemplateFiles.
//
// Web templates as data: THTMLTemplate (page texts, layout pattern, resources, frame designs, captions, effects,
// scripts, the fingerprint Tag made from a stripped copy in a scratch model), TWebTemplateValue(s) (AddTag,
// FindValue, ParseTo), THTMLTemplates, the template file's TTemplateModel; the preview picture "NEWTEMPLATE" is in
// images/.
#pragma once

#include "uCaptions.h"
#include "uWallSched_EffectObjects.h"
#include "uWallSched_Frames.h"
#include "uWallSched_Options.h"
#include "uWallSched_Settings.h"

#include "setup/uResources.h"

namespace brs {

// The colour of a marked cell of the layout pattern.
inline constexpr TColor PatternCellColor = TColor(0xFF973F);
// The GUID of the image model's current template and of the stored default template.
inline constexpr const char* DefaultTemplateGUID = "{370BE59A-281B-44CA-B57C-00BCD2B7EFC5}";

class THTMLTemplate : public TXOMObject {
    BRS_CLASS(THTMLTemplate, TXOMObject)
public:
    explicit THTMLTemplate(TCollection* Collection = nullptr);
    ~THTMLTemplate() override;

    // ---- Published ----
    QString TemplateName;
    // Page texts: the lines of a page as comma text, each line quoted.
    QString TemplateHeader, TemplateBody, TemplateFooter;
    TColor TemplateBackColor = TColor(0x3FA7FF);
    int TemplateCols() const { return FTemplateCols; }
    void SetTemplateCols(int Value);  // the pattern's width follows
    int TemplateRows() const { return FTemplateRows; }
    void SetTemplateRows(int Value);  // the pattern's height follows
    QString ImageHeader, ImageBody, ImageFooter;
    QString GalleryHeader, GalleryBody, GalleryFooter;
    QString AlbumHeader, AlbumBody, AlbumFooter;
    QString CSS;
    int ThumbSize = 100;
    int ImageSize = 0;  // older files: moved into ResizeSettings when that is first read
    TImageFormat Format = ifBlackWhite;
    bool Interpolated = false;
    TInterpolationFilter Filter = ifTriangle;
    // A template of an older file (ImageSize not 0) first moves its size and quality there. The stored
    // property is the settings as they are, so that writing a template never changes it; the model's and
    // the template file's loads make the move.
    TResizeSettings* ResizeSettings();
    TResizeSettings* StoredResizeSettings() const { return FResizeSettings; }
    void SetResizeSettings(TResizeSettings* Value) { FResizeSettings->Assign(Value); }
    THTMLResources* Resources() const { return FResources; }
    void SetResources(THTMLResources* Value) { FResources->Assign(Value); }
    QString Inprint;
    TOffSetLocation InprintLocation = olUpperLeft;
    int InprintOffsetX = 10;
    int InprintOffsetY = 5;
    bool InprintWatermark = false;
    QString ThumbBack;
    QString FolderRes;
    QString HTMLExtension = QStringLiteral(".htm");
    QString HTMLBaseName = QStringLiteral("index");
    TColor PasseParToutColor = TColor(0xF0FBFF);
    int PasseParToutWidth = 0;  // -1 once the model's load made it a framer layer
    TFrameDesign* FrameDesign() const { return FFrameDesign; }
    void SetFrameDesign(TFrameDesign* Value) { FFrameDesign->Assign(Value); }
    TFrameDesign* ThumbFrameDesign() const { return FThumbFrameDesign; }
    void SetThumbFrameDesign(TFrameDesign* Value) { FThumbFrameDesign->Assign(Value); }
    TImageCaption* ImageCaption() const { return FImageCaption; }
    void SetImageCaption(TImageCaption* Value) { FImageCaption->Assign(Value); }
    TImageCaptions* ImageCaptions() const { return FImageCaptions; }
    void SetImageCaptions(TImageCaptions* Value) { FImageCaptions->Assign(Value); }
    bool SquareThumbs = false;
    TPicture* Thumb() const { return FThumb.get(); }
    void SetThumb(TPicture* Value) { FThumb->Assign(Value); }
    TPicture* Pattern() const { return FPattern.get(); }
    void SetPattern(TPicture* Value) { FPattern->Assign(Value); }
    TColor ColorScheme1 = TColor(0x800000);
    TColor ColorScheme2 = TColor(0x00FFFF);
    TColor ColorScheme3 = TColor(0xFFFFFF);
    TColor ColorScheme4 = TColor(0);
    TColor ColorScheme5 = TColor(0x0000FF);
    TEffectObjects* PreBatchEffects() const { return FPreBatchEffects; }
    void SetPreBatchEffects(TEffectObjects* Value) { FPreBatchEffects->Assign(Value); }
    TEffectObjects* BatchEffects() const { return FBatchEffects; }
    void SetBatchEffects(TEffectObjects* Value) { FBatchEffects->Assign(Value); }
    TStringList* PreScript() const { return FPreScript.get(); }
    void SetPreScript(TStringList* Value) { FPreScript->Assign(Value); }
    TStringList* PostScript() const { return FPostScript.get(); }
    void SetPostScript(TStringList* Value) { FPostScript->Assign(Value); }

    // ---- Public ----
    // The resource named by FolderRes, Inprint or ThumbBack (letters compared without case); none for an
    // empty name or a name not in Resources.
    THTMLResource* FolderResource() const { return FResources->FindResource(FolderRes); }
    THTMLResource* InprintResource() const { return FResources->FindResource(Inprint); }
    THTMLResource* ThumbBackResource() const { return FResources->FindResource(ThumbBack); }
    // The marked cells of the pattern, and whether the cell at column X, row Y is marked.
    int PatternCount() const;
    bool XYValue(int X, int Y) const;
    // The fingerprint of the settings that shape the pictures: the component text of a copy in which
    // identities get fixed values and names, page texts, page colours, resources, pictures and scripts are
    // cleared. The template itself, its place in its list and its modified mark stay as they are. Empty
    // when the copy cannot be made (the error is logged).
    QString Tag() const;

private:
    void ResizePattern();

    int FTemplateCols = 5;
    int FTemplateRows = 4;
    TResizeSettings* FResizeSettings;
    THTMLResources* FResources;
    TFrameDesign* FFrameDesign;
    TFrameDesign* FThumbFrameDesign;
    TImageCaption* FImageCaption;
    TImageCaptions* FImageCaptions;
    std::unique_ptr<TPicture> FThumb;
    std::unique_ptr<TPicture> FPattern;
    TEffectObjects* FPreBatchEffects;
    TEffectObjects* FBatchEffects;
    std::unique_ptr<TStringList> FPreScript;
    std::unique_ptr<TStringList> FPostScript;
};

class THTMLTemplates : public TXOMClass {
    BRS_CLASS(THTMLTemplates, TXOMClass)
public:
    explicit THTMLTemplates(const QString& Name = QStringLiteral("Templates"), TPersistent* Owner = nullptr);
    THTMLTemplate* GetItems(int Index) const override { return static_cast<THTMLTemplate*>(GetItem(Index)); }
    THTMLTemplate* Items(int Index) const { return GetItems(Index); }
    THTMLTemplate* Add() override { return static_cast<THTMLTemplate*>(TXOMClass::Add()); }
};

// A template file's model: one template.
class TTemplateModel : public TXOMModel {
    BRS_CLASS(TTemplateModel, TXOMModel)
public:
    explicit TTemplateModel(TComponent* Owner = nullptr);
    ~TTemplateModel() override;
    THTMLTemplate* Template() const { return FTemplate; }
    void SetTemplate(THTMLTemplate* Value) { FTemplate->Assign(Value); }
    // The model-file load, then the frame designs' older pictures moved into their streams.
    void Load(const QString& FileName, bool Compressed) override;

private:
    THTMLTemplate* FTemplate;
};

// One text replacement of a page: TemplateTag is replaced by TemplateValue.
class TWebTemplateValue : public TXOMObject {
    BRS_CLASS(TWebTemplateValue, TXOMObject)
public:
    using TXOMObject::TXOMObject;
    QString TemplateTag;
    QString TemplateValue;
};

class TWebTemplateValues : public TXOMClass {
    BRS_CLASS(TWebTemplateValues, TXOMClass)
public:
    explicit TWebTemplateValues(const QString& Name = QStringLiteral("WebTemplateValues"), TPersistent* Owner = nullptr);
    TWebTemplateValue* GetItems(int Index) const override { return static_cast<TWebTemplateValue*>(GetItem(Index)); }
    TWebTemplateValue* Items(int Index) const { return GetItems(Index); }
    TWebTemplateValue* Add() override { return static_cast<TWebTemplateValue*>(TXOMClass::Add()); }
    // A new entry with both texts (a tag may be listed more than once).
    TWebTemplateValue* AddTag(const QString& Tag, const QString& Value);
    // The first entry whose tag equals Tag without regard to case, or none.
    TWebTemplateValue* FindValue(const QString& Tag) const;
    // Each line, each entry in list order: every occurrence of the entry's tag (any case) is replaced by its
    // value, so later entries see earlier replacements. An entry whose tag is "%", "<%" or "%>" and whose
    // value is blank is skipped. Nothing for no lines.
    void ParseTo(TStrings* Lines) const;
};

// The default page texts, as the lines of each page.
QStringList DefaultTemplateLines(const QString& Field);
// Lines as a page text: each line in double quotes (inner ones doubled), separated by commas.
QString QuotedLines(const QStringList& Lines);

}  // namespace brs
