/*
 * Builds web gallery templates with their default pages, settings objects and cell pattern, makes
 * a fingerprint of them, and fills placeholders into page lines. The constructor turns the raw
 * lines of DefaultPages into quoted, comma-joined text and paints a pattern bitmap with one pixel
 * per table cell; the column and row setters resize that bitmap, and PatternCount and XYValue read
 * it by comparing pixels with PatternCellColor. Tag streams a copy through scratch models, strips
 * what should not count and returns the rest as text. ParseTo replaces tags by values in list
 * order, so that order matters.
 */
#include "uWallSched_Templates.h"

#include "foundation/settings/omPublic_translate.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>

namespace brs {

// Declares the category without defining it; a second definition here would clash at link time.
Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

// This and the next string are built during static initialisation, and DefaultPages copies them on
// its first call. That call, and so the first THTMLTemplate, must come after this unit's statics
// are ready.
const QString StyleSheetLine =
    QStringLiteral("<link rel=stylesheet href=\"%CSSFileName\" type=\"text/css\">");
const QString PageLinksLine = QStringLiteral(
    "%PreviousPageExists[ <a href=\"%PreviousPageFileName\">previous page</a> ]&nbsp;&nbsp;%/PreviousPageExists "
    "%NextPageExists[ <a href=\"%NextPageFileName\">next page</a> ]%/NextPageExists");

const QHash<QString, QStringList>& DefaultPages()
{
    // Built once, on the first call, and shared afterwards. The keys are the field names the
    // constructor passes to DefaultTemplateLines, so a key and its use there must be changed
    // together.
    static const QHash<QString, QStringList> pages = [] {
        const QStringList footer = {"</table>", PageLinksLine, "</center>", "</body>", "</html>"};
        // arg replaces just the numbered marker %1. Names such as %ThumbFileName do not start with
        // a digit, so they stay in the line as placeholders for later; the same holds for the
        // placeholders inserted through Href and Alt.
        const auto body = [](const char* Href, const char* Alt) {
            return QStringList{"%<tr>", "<td align=\"center\">", QStringLiteral("<a href=\"%1\">").arg(QLatin1String(Href)),
                               QStringLiteral("<img border=\"0\" src=\"%ThumbFileName\" alt=\"%1\">").arg(QLatin1String(Alt)),
                               "</a>", "</td>", "%</tr>"};
        };
        QHash<QString, QStringList> p;
        p[QStringLiteral("AlbumHeader")] = {"<html>", "<head>", "<title>Album - %AlbumName</title>", StyleSheetLine,
                                           "</head>", "<body bgcolor=\"%BackgroundColor\">", "<center>",
                                           "<h1>Photo Album %AlbumName</h1>", "<table>"};
        p[QStringLiteral("AlbumBody")] = body("%GalleryFileName", "%GalleryName - %Collections collections");
        p[QStringLiteral("AlbumFooter")] = footer;
        p[QStringLiteral("GalleryHeader")] = {
            "<html>", "<head>", "<title>Gallery - %GalleryName</title>", StyleSheetLine, "</head>",
            "<body bgcolor=\"%BackgroundColor\">", "<center>", "%AlbumExists",
            "<h1>Photo Album <a href=\"%AlbumFileName\">%AlbumName</a></h1><br>", "%/AlbumExists",
            "<h1>Photo Gallery %GalleryName</h1>", "<table>"};
        p[QStringLiteral("GalleryBody")] = body("%CollectionFileName", "%CollectionName - %Images images");
        p[QStringLiteral("GalleryFooter")] = footer;
        p[QStringLiteral("TemplateHeader")] = {
            "<html>", "<head>", "<title>Collection - %CollectionName</title>", StyleSheetLine, "</head>",
            "<body bgcolor=\"%BackgroundColor\">", "<center>", "%GalleryExists",
            "<h1>Photo Gallery <a href=\"%GalleryFileName\">%GalleryName</a></h1><br>", "%/GalleryExists",
            "<h1>Photo Collection %CollectionName</h1>", "<table>"};
        p[QStringLiteral("TemplateBody")] = body("%FullImageHTMLFileName", "%ImageDimension (%ImageFileSize)");
        p[QStringLiteral("TemplateFooter")] = footer;
        p[QStringLiteral("ImageHeader")] = {
            "<html>", "<head>", "<Title>%ImageName</Title>", "</head>", "<body bgcolor=\"%BackgroundColor\">",
            "<center>", "<table border=\"1\">", "<tr style=\"background: %Color3\">", "<td align=\"center\">",
            "<table>", "<tr>", "<td>", "%ImageName", "</td>", "<td>",
            "&nbsp;<a href=\"%CollectionFileName\">%CollectionName</a>", "</td>", "</tr>", "</table>", "</td>",
            "</tr>"};
        p[QStringLiteral("ImageBody")] = {"<tr>", "<td align=\"center\">", "<table>", "<tr>", "<td align=\"center\">",
                                         "<img border=\"0\" src=\"%ImageFileName\" alt=\"\">", "</td>", "</tr>",
                                         "<tr>", "<td>", "%ImageDescription", "</td>", "</tr>", "</table>", "</td>",
                                         "</tr>"};
        p[QStringLiteral("ImageFooter")] = {"<tr>", "<td align=\"center\">", PageLinksLine, "</td>", "</tr>",
                                           "</table>", "</center>", "</body>", "</html>"};
        return p;
    }();
    return pages;
}

// The template's preview as the program ships it.
void LoadNewTemplatePicture(TPicture& Picture)
{
    QImage image(QStringLiteral(":/brisval/BITMAP/NEWTEMPLATE.png"));
    // A missing resource leaves Picture as it was and costs a warning, so a template can still be
    // constructed.
    if (image.isNull()) {
        qCWarning(lcModel) << "the picture NEWTEMPLATE is missing";
        return;
    }
    TBitmap bitmap;
    // Format_RGB888 has three bytes per pixel and no alpha, so any transparency of the shipped
    // picture ends here.
    bitmap.AssignImage(image.convertToFormat(QImage::Format_RGB888));
    Picture.SetGraphic(&bitmap);
}

// The pattern's bitmap: the picture's TBitmap, made when the picture holds none.
TBitmap& PatternBitmap(TPicture& Picture)
{
    // Callers may draw on the result directly, since it is the picture's own bitmap. When the
    // picture holds another kind of graphic, that graphic is replaced below and its content is
    // lost.
    if (auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic())) return *bitmap;
    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    Picture.SetGraphic(&empty);
    // Asked from the picture again, because the local bitmap dies on return. The cast relies on
    // SetGraphic having stored a TBitmap for the TBitmap it was given.
    return *static_cast<TBitmap*>(Picture.Graphic());
}

// The fingerprint's scratch model: the templates only.
class TTemplateTagModel : public TXOMModel {
    BRS_CLASS(TTemplateTagModel, TXOMModel)
public:
    explicit TTemplateTagModel(TComponent* Owner = nullptr)
        : TXOMModel(Owner), FTemplates(NewObject<THTMLTemplates>(QStringLiteral("Templates"), this))
    {
    }
    ~TTemplateTagModel() override { Free(FTemplates); }
    THTMLTemplates* HTMLTemplates() const { return FTemplates; }
    // Copies into the model's own list and keeps the pointer, which the destructor frees.
    void SetHTMLTemplates(THTMLTemplates* Value) { FTemplates->Assign(Value); }

private:
    THTMLTemplates* FTemplates;
};

// The fixed identities of an effect step's settings objects in a fingerprint, per list.
struct TEffectTagGUIDs {
    const char* Resize;
    const char* AutoLevelColors;
    const char* Save;
    const char* SaveICM;
    const char* Properties;
    const char* PropertiesIPTC;
    const char* ICS;
    const char* Rename;
    const char* Redate;
};
// These identities become part of the fingerprint, so changing one gives a different Tag to a
// template with batch steps although none of its values changed.
constexpr TEffectTagGUIDs BatchEffectTagGUIDs = {
    "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}", "{67964E05-C340-4C96-972E-AFA721E3F07E}",
    "{24670E92-719F-4BEC-96A1-8701CDCF9382}", "{55453BAF-F902-49AD-8FBD-E2583873B6B2}",
    "{0537F449-D84D-40F0-B0C2-9F56B0D34687}", "{465A967E-5ADB-45DA-9843-ABE6BC3F651E}",
    "{D6E5ADC3-58C5-4ABF-A944-AFA1F1789529}", "{36BF79BC-5A20-4A9F-93D3-EC1B396B38C0}",
    "{501C3AAC-AC43-4D1D-8058-632AF9D18374}"};
// The Rename identity is the same as in the batch list; the others differ, which keeps the
// settings of the two lists apart.
constexpr TEffectTagGUIDs PreBatchEffectTagGUIDs = {
    "{E8D3577F-47B8-4C1D-B4CF-A05E051B04D7}", "{CE4F1346-680E-431A-AF6F-40C2A6DBBD00}",
    "{F8CA90A5-1790-4567-A89A-F9AC0ACC5A81}", "{6AC568DB-E69A-4B27-8B3D-A35AEF309875}",
    "{B7A02B7F-648F-4972-A0C7-30A62427E3E5}", "{F76306C8-4F8E-4119-89E4-77B36630614E}",
    "{6CBCA296-5D19-4DFE-82B6-427947B49DE3}", "{36BF79BC-5A20-4A9F-93D3-EC1B396B38C0}",
    "{5539356E-5C6F-4804-A15B-9A594DC9A627}"};

void FixEffectIdentities(TEffectObjects* Effects, const char* ListGUID, const TEffectTagGUIDs& GUIDs)
{
    Effects->SetGUID(QLatin1String(ListGUID));
    // Each step gets the same identities for the same kind of settings. Two copies of a template
    // thus agree whatever GUIDs their settings were created with, and steps differ by their values
    // and their place in the list.
    for (int i = 0; i < Effects->Count(); ++i) {
        TEffectObject* e = Effects->Items(i);
        e->ResizeSettings()->SetGUID(QLatin1String(GUIDs.Resize));
        e->AutoLevelColors()->SetGUID(QLatin1String(GUIDs.AutoLevelColors));
        e->SaveSettings()->SetGUID(QLatin1String(GUIDs.Save));
        e->SaveSettings()->ICMSettings()->SetGUID(QLatin1String(GUIDs.SaveICM));
        // A step may come without Properties, so they are tested first. The other settings objects
        // are used untested and must exist.
        if (TImageDetail* properties = e->Properties()) {
            properties->SetGUID(QLatin1String(GUIDs.Properties));
            properties->IPTCTags()->SetGUID(QLatin1String(GUIDs.PropertiesIPTC));
        }
        e->ICSSettings()->SetGUID(QLatin1String(GUIDs.ICS));
        e->RenameSettings()->SetGUID(QLatin1String(GUIDs.Rename));
        e->RedateSettings()->SetGUID(QLatin1String(GUIDs.Redate));
        ResetFrameDesign(e->EffectFrameDesign());
    }
}

// Gives the copy its fixed identities and clears what does not shape the pictures.
void StripForTag(THTMLTemplate& T)
{
    T.SetGUID(QStringLiteral("{F5B130FF-5C27-428A-BC4B-97B514D6A003}"));
    T.ImageCaption()->SetGUID(QStringLiteral("{44A1394A-934E-4871-9B8D-E774F23CF691}"));
    T.ImageCaptions()->SetGUID(QStringLiteral("{0C749B14-B5A8-4EBE-8065-24F6DD3CF462}"));
    // Takes the stored object, because ResizeSettings() would move a non-zero ImageSize into it
    // and set ImageSize to 0.
    T.StoredResizeSettings()->SetGUID(QStringLiteral("{9E4D1DA4-CD22-4734-89ED-5A9D700C1CDF}"));
    T.Resources()->SetGUID(QStringLiteral("{D978D7EA-993D-4945-9E90-E15B6675C7B3}"));
    ResetFrameDesign(T.FrameDesign());
    ResetFrameDesign(T.ThumbFrameDesign());
    FixEffectIdentities(T.BatchEffects(), "{80941E8E-8315-4EA4-9AAF-D3DA25906463}", BatchEffectTagGUIDs);
    FixEffectIdentities(T.PreBatchEffects(), "{0F1A6F4A-C9D5-43D5-B79C-E997E08AA927}", PreBatchEffectTagGUIDs);
    // Page texts, style sheet, name and extension do not change the pictures. Emptying them means
    // that editing a header, for instance, leaves the fingerprint as it was. Fields not reset in
    // this function, such as ThumbSize, Filter and the effect steps, still count; a new published
    // field counts too unless it is cleared here.
    for (QString* text : {&T.TemplateHeader, &T.TemplateBody, &T.TemplateFooter, &T.ImageHeader, &T.ImageBody,
                          &T.ImageFooter, &T.GalleryHeader, &T.GalleryBody, &T.GalleryFooter, &T.AlbumHeader,
                          &T.AlbumBody, &T.AlbumFooter, &T.CSS, &T.TemplateName, &T.HTMLExtension})
        text->clear();
    // One common value for each colour, so that a different page background or colour scheme does
    // not alter the fingerprint.
    for (TColor* color : {&T.TemplateBackColor, &T.ColorScheme1, &T.ColorScheme2, &T.ColorScheme3, &T.ColorScheme4,
                          &T.ColorScheme5, &T.PasseParToutColor})
        *color = clNone;
    T.PasseParToutWidth = 0;
    T.Resources()->Clear();
    T.Pattern()->SetGraphic(nullptr);
    T.Thumb()->SetGraphic(nullptr);
    T.PreScript()->Clear();
    T.PostScript()->Clear();
}

// PatternCellColor has red in its low byte and QRgb has it in bits 16 to 23, so the bytes are
// regrouped. qRgb sets alpha to 255, and the comparisons in PatternCount and XYValue therefore
// match opaque pixel values.
QRgb CellRgb() { return qRgb(PatternCellColor & 0xFF, (PatternCellColor >> 8) & 0xFF, (PatternCellColor >> 16) & 0xFF); }

}  // namespace

QString QuotedLines(const QStringList& Lines)
{
    QStringList quoted;
    quoted.reserve(Lines.size());
    // The line is taken by value because replace changes it. Inner quotes are doubled before the
    // outer ones are added: <a href="x"> becomes "<a href=""x"">". An empty line still gives a
    // pair of quotes, while an empty list gives an empty text.
    for (QString line : Lines) quoted << QLatin1Char('"') + line.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

// An unknown field name is no error and gives an empty list.
QStringList DefaultTemplateLines(const QString& Field) { return DefaultPages().value(Field); }

// ---- THTMLTemplate ---------------------------------------------------------------------------------------

BRS_PUBLISHED(THTMLTemplate,
    prop("TemplateName", &Self::TemplateName),
    prop("TemplateHeader", &Self::TemplateHeader),
    prop("TemplateBody", &Self::TemplateBody),
    prop("TemplateFooter", &Self::TemplateFooter),
    prop("TemplateBackColor", &Self::TemplateBackColor),
    prop("TemplateCols", &Self::TemplateCols, &Self::SetTemplateCols),
    prop("TemplateRows", &Self::TemplateRows, &Self::SetTemplateRows),
    prop("ImageHeader", &Self::ImageHeader),
    prop("ImageBody", &Self::ImageBody),
    prop("ImageFooter", &Self::ImageFooter),
    prop("GalleryHeader", &Self::GalleryHeader),
    prop("GalleryBody", &Self::GalleryBody),
    prop("GalleryFooter", &Self::GalleryFooter),
    prop("AlbumHeader", &Self::AlbumHeader),
    prop("AlbumBody", &Self::AlbumBody),
    prop("AlbumFooter", &Self::AlbumFooter),
    prop("CSS", &Self::CSS),
    prop("ThumbSize", &Self::ThumbSize),
    prop("ImageSize", &Self::ImageSize),
    prop("Format", &Self::Format),
    prop("Interpolated", &Self::Interpolated),
    prop("Filter", &Self::Filter),
    prop("ResizeSettings", &Self::StoredResizeSettings, &Self::SetResizeSettings),
    prop("Resources", &Self::Resources, &Self::SetResources),
    prop("Inprint", &Self::Inprint),
    prop("InprintLocation", &Self::InprintLocation),
    prop("InprintOffsetX", &Self::InprintOffsetX),
    prop("InprintOffsetY", &Self::InprintOffsetY),
    prop("InprintWatermark", &Self::InprintWatermark),
    prop("ThumbBack", &Self::ThumbBack),
    prop("FolderRes", &Self::FolderRes),
    prop("HTMLExtension", &Self::HTMLExtension),
    prop("HTMLBaseName", &Self::HTMLBaseName),
    prop("PasseParToutColor", &Self::PasseParToutColor),
    prop("PasseParToutWidth", &Self::PasseParToutWidth),
    prop("FrameDesign", &Self::FrameDesign, &Self::SetFrameDesign),
    prop("ThumbFrameDesign", &Self::ThumbFrameDesign, &Self::SetThumbFrameDesign),
    prop("ImageCaption", &Self::ImageCaption, &Self::SetImageCaption),
    prop("ImageCaptions", &Self::ImageCaptions, &Self::SetImageCaptions),
    prop("SquareThumbs", &Self::SquareThumbs),
    prop("Thumb", &Self::Thumb, &Self::SetThumb),
    prop("Pattern", &Self::Pattern, &Self::SetPattern),
    prop("ColorScheme1", &Self::ColorScheme1),
    prop("ColorScheme2", &Self::ColorScheme2),
    prop("ColorScheme3", &Self::ColorScheme3),
    prop("ColorScheme4", &Self::ColorScheme4),
    prop("ColorScheme5", &Self::ColorScheme5),
    prop("PreBatchEffects", &Self::PreBatchEffects, &Self::SetPreBatchEffects),
    prop("BatchEffects", &Self::BatchEffects, &Self::SetBatchEffects),
    prop("PreScript", &Self::PreScript, &Self::SetPreScript),
    prop("PostScript", &Self::PostScript, &Self::SetPostScript))

THTMLTemplate::THTMLTemplate(TCollection* Collection)
    : TXOMObject(Collection),
      TemplateHeader(QuotedLines(DefaultTemplateLines(QStringLiteral("TemplateHeader")))),
      TemplateBody(QuotedLines(DefaultTemplateLines(QStringLiteral("TemplateBody")))),
      TemplateFooter(QuotedLines(DefaultTemplateLines(QStringLiteral("TemplateFooter")))),
      ImageHeader(QuotedLines(DefaultTemplateLines(QStringLiteral("ImageHeader")))),
      ImageBody(QuotedLines(DefaultTemplateLines(QStringLiteral("ImageBody")))),
      ImageFooter(QuotedLines(DefaultTemplateLines(QStringLiteral("ImageFooter")))),
      GalleryHeader(QuotedLines(DefaultTemplateLines(QStringLiteral("GalleryHeader")))),
      GalleryBody(QuotedLines(DefaultTemplateLines(QStringLiteral("GalleryBody")))),
      GalleryFooter(QuotedLines(DefaultTemplateLines(QStringLiteral("GalleryFooter")))),
      AlbumHeader(QuotedLines(DefaultTemplateLines(QStringLiteral("AlbumHeader")))),
      AlbumBody(QuotedLines(DefaultTemplateLines(QStringLiteral("AlbumBody")))),
      AlbumFooter(QuotedLines(DefaultTemplateLines(QStringLiteral("AlbumFooter")))),
      FResizeSettings(NewObject<TResizeSettings>(nullptr)),
      FResources(NewObject<THTMLResources>(QStringLiteral("HTML Resources"), this)),
      FFrameDesign(NewObject<TFrameDesign>(nullptr)),
      FThumbFrameDesign(NewObject<TFrameDesign>(nullptr)),
      FImageCaption(NewObject<TImageCaption>(nullptr)),
      FImageCaptions(NewObject<TImageCaptions>(QStringLiteral("Captions"), this)),
      FThumb(std::make_unique<TPicture>()),
      FPattern(std::make_unique<TPicture>()),
      FPreBatchEffects(NewObject<TEffectObjects>(QStringLiteral("PreBatchEffects"), this)),
      FBatchEffects(NewObject<TEffectObjects>(QStringLiteral("BatchEffects"), this)),
      FPreScript(std::make_unique<TStringList>()),
      FPostScript(std::make_unique<TStringList>())
{
    // Reset has to come first, since it would wipe the template's own values set below.
    FResizeSettings->Reset();
    FResizeSettings->Width = 480;
    FResizeSettings->Height = 480;
    FResizeSettings->Proportional = true;
    FResizeSettings->Format = ifTrueColor;
    FResizeSettings->Filter = ifTriangle;
    FResizeSettings->Interpolated = false;
    // The name is translated once, at construction, and stored as plain text; a later change of
    // language does not reach it.
    FFrameDesign->FrameName = TranslateText(QStringLiteral("Image Frame"));
    FFrameDesign->FramingStyle = frAdditive;
    FThumbFrameDesign->FrameName = TranslateText(QStringLiteral("Thumb Frame"));
    FThumbFrameDesign->FramingStyle = frFit;
    LoadNewTemplatePicture(*FThumb);
    // The pattern starts with each cell marked. With 3 columns and 4 rows the bitmap would be 3
    // wide and 4 high, and PatternCount would answer 12.
    TBitmap& pattern = PatternBitmap(*FPattern);
    pattern.SetPixelFormat(pf24bit);
    pattern.SetSize(FTemplateCols, FTemplateRows);
    const QRgb cell = CellRgb();
    for (int y = 0; y < FTemplateRows; ++y) {
        uint8_t* row = pattern.ScanLine(y);
        for (int x = 0; x < FTemplateCols; ++x) {
            // The rows of a pf24bit bitmap are written blue, green, red; another order would make
            // the cells miss the comparison with CellRgb.
            row[3 * x] = qBlue(cell);
            row[3 * x + 1] = qGreen(cell);
            row[3 * x + 2] = qRed(cell);
        }
    }
}

THTMLTemplate::~THTMLTemplate()
{
    // Freed in the reverse order of the constructor's initialiser list. The pictures and the
    // script lists are held by unique_ptr and need no line here.
    Free(FBatchEffects);
    Free(FPreBatchEffects);
    Free(FImageCaptions);
    Free(FImageCaption);
    Free(FThumbFrameDesign);
    Free(FFrameDesign);
    Free(FResources);
    Free(FResizeSettings);
}

void THTMLTemplate::SetTemplateCols(int Value)
{
    // The number is stored as given; ResizePattern bounds the bitmap, not this field.
    FTemplateCols = Value;
    ResizePattern();
}

void THTMLTemplate::SetTemplateRows(int Value)
{
    FTemplateRows = Value;
    ResizePattern();
}

void THTMLTemplate::ResizePattern()
{
    // A damaged file may name any size: the pattern is one pixel per table cell, so a sane table is small.
    constexpr int MaxCells = 1 << 16;
    TBitmap& pattern = PatternBitmap(*FPattern);
    // A negative count becomes 0. Each side is at most 65536 after this, so the product below
    // needs 64 bits: 65536 x 65536 is beyond an int.
    const int cols = std::clamp(FTemplateCols, 0, MaxCells);
    const int rows = std::clamp(FTemplateRows, 0, MaxCells);
    // The limit holds for the whole table too: 256 x 256 is exactly 65536 and passes, while 300 x
    // 300 is 90000 and leaves the bitmap at its former size. The column and row fields then no
    // longer match the bitmap, which is why readers go by the bitmap's own size.
    if (int64_t(cols) * rows > MaxCells) return;
    // Sets the size alone; no cell is painted as marked here.
    pattern.SetSize(cols, rows);
}

TResizeSettings* THTMLTemplate::ResizeSettings()
{
    // A getter with a side effect: a size held in the separate field ImageSize is moved into the
    // settings object once. ImageSize 600 gives 600 x 600 together with Format, Filter and
    // Interpolated, and is then set to 0. Without that reset each later call would overwrite
    // changes made to the settings object.
    if (ImageSize != 0) {
        FResizeSettings->Width = ImageSize;
        FResizeSettings->Height = ImageSize;
        FResizeSettings->Format = Format;
        FResizeSettings->Filter = Filter;
        FResizeSettings->Interpolated = Interpolated;
        ImageSize = 0;
    }
    return FResizeSettings;
}

int THTMLTemplate::PatternCount() const
{
    // No graphic, or one that is not a TBitmap, counts as a pattern without marked cells.
    const auto* pattern = dynamic_cast<const TBitmap*>(FPattern->Graphic());
    if (!pattern) return 0;
    const QRgb cell = CellRgb();
    int n = 0;
    // Walks the bitmap's own size rather than TemplateCols and TemplateRows, which may differ from
    // it when ResizePattern refused a size.
    for (int y = 0; y < pattern->Height(); ++y)
        for (int x = 0; x < pattern->Width(); ++x)
            if (pattern->Pixel(x, y) == cell) ++n;
    return n;
}

bool THTMLTemplate::XYValue(int X, int Y) const
{
    const auto* pattern = dynamic_cast<const TBitmap*>(FPattern->Graphic());
    // Coordinates outside the bitmap answer false. The bounds are tested before Pixel is called,
    // and the order of the conditions keeps it so.
    return pattern && X >= 0 && Y >= 0 && X < pattern->Width() && Y < pattern->Height() &&
           pattern->Pixel(X, Y) == CellRgb();
}

QString THTMLTemplate::Tag() const
{
    try {
        QByteArray stream;
        {
            TOwnedPtr<TTemplateTagModel> b(NewObject<TTemplateTagModel>());
            b->UseNotification = false;
            // CopyTo is not const, hence the cast. The copy goes into the scratch model, and
            // everything stripped later is stripped from what is read back, so the caller's
            // template keeps its texts and identities.
            const_cast<THTMLTemplate*>(this)->CopyTo(b->HTMLTemplates(), true);
            QBuffer buffer(&stream);
            buffer.open(QIODevice::ReadWrite);
            b->ToStream(buffer, false);
        }
        // A second model reads the bytes back, so the fingerprint is made from what survives
        // streaming and not from state that lives in memory alone. The first model and its buffer
        // are gone by now, because the block above has ended.
        TOwnedPtr<TTemplateTagModel> a(NewObject<TTemplateTagModel>());
        a->UseNotification = false;
        QBuffer buffer(&stream);
        buffer.open(QIODevice::ReadOnly);
        a->FromStream(buffer, false);
        // An empty answer means that no fingerprint could be made, here as in the handler below.
        // Callers must not take two empty answers for equal templates.
        if (a->HTMLTemplates()->Count() == 0) return QString();
        // The list is part of the model's text as well, so it needs a fixed identity like the
        // objects inside it.
        a->HTMLTemplates()->SetGUID(QStringLiteral("{6055DBE7-DDA2-47A2-AC84-170F0BADD9A8}"));
        StripForTag(*a->HTMLTemplates()->Items(0));
        return a->AsString();
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the template's fingerprint could not be made:" << e.Message();
        return QString();
    }
}

// ---- TWebTemplateValues -------------------------------------------------------------------------------------

BRS_PUBLISHED(TWebTemplateValue,
    prop("TemplateTag", &Self::TemplateTag),
    prop("TemplateValue", &Self::TemplateValue))

BRS_PUBLISHED(TWebTemplateValues)

TWebTemplateValues::TWebTemplateValues(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TWebTemplateValue::StaticClass(), Name, {}, Owner)
{
}

TWebTemplateValue* TWebTemplateValues::AddTag(const QString& Tag, const QString& Value)
{
    // Appends without looking for an equal tag. With duplicates, FindValue answers the first one,
    // and ParseTo normally leaves nothing for the second to replace.
    TWebTemplateValue* v = Add();
    v->TemplateTag = Tag;
    v->TemplateValue = Value;
    return v;
}

TWebTemplateValue* TWebTemplateValues::FindValue(const QString& Tag) const
{
    // A linear search that ignores case, as the replacement in ParseTo does. The answer still
    // belongs to the list, and it is null when no tag matches.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->TemplateTag.compare(Tag, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

void TWebTemplateValues::ParseTo(TStrings* Lines) const
{
    if (!Lines) return;
    // Compares the whole tag: these three are bare markers, not names. With a blank value they are
    // skipped below, since replacing "%" by nothing would strip the sign from each placeholder
    // still waiting in the line and from a width such as "50%".
    const auto markerOnly = [](const QString& Tag) {
        return Tag == QLatin1String("%") || Tag == QLatin1String("<%") || Tag == QLatin1String("%>");
    };
    for (int l = 0; l < Lines->Count(); ++l) {
        QString line = Lines->Get(l);
        // Each value works on the line as the earlier ones left it, so a longer tag must be added
        // before a shorter one that it starts with. If "%Image" with the value "a" came before
        // "%ImageName", the text "%ImageName" would turn into "aName". For the same reason a tag
        // inside an inserted value is replaced when its own entry comes later in the list.
        for (int i = 0; i < Count(); ++i) {
            const TWebTemplateValue* v = Items(i);
            // An empty tag must be skipped: QString::replace with an empty search text inserts the
            // value around each character.
            if (v->TemplateTag.isEmpty() || (markerOnly(v->TemplateTag) && v->TemplateValue.trimmed().isEmpty()))
                continue;
            line.replace(v->TemplateTag, v->TemplateValue, Qt::CaseInsensitive);
        }
        Lines->Put(l, line);
    }
}

// ---- THTMLTemplates, TTemplateModel ------------------------------------------------------------------------

BRS_PUBLISHED(THTMLTemplates)

BRS_PUBLISHED(TTemplateTagModel,
    prop("HTMLTemplates", &Self::HTMLTemplates, &Self::SetHTMLTemplates))

THTMLTemplates::THTMLTemplates(const QString& Name, TPersistent* Owner)
    : TXOMClass(&THTMLTemplate::StaticClass(), Name, {}, Owner)
{
}

// Publishes one template directly, whereas TTemplateTagModel publishes a list of them.
BRS_PUBLISHED(TTemplateModel,
    prop("Template", &Self::Template, &Self::SetTemplate))

TTemplateModel::TTemplateModel(TComponent* Owner) : TXOMModel(Owner), FTemplate(NewObject<THTMLTemplate>(nullptr)) {}

TTemplateModel::~TTemplateModel() { Free(FTemplate); }

void TTemplateModel::Load(const QString& FileName, bool Compressed)
{
    // The base class fills the template first, because the steps below work on the loaded values.
    // If it raises, they are not reached.
    TXOMModel::Load(FileName, Compressed);
    FTemplate->ThumbFrameDesign()->PackPictureStreams();
    FTemplate->FrameDesign()->PackPictureStreams();
    // Called for its side effect and not for its result: a file that carries a non-zero ImageSize
    // has it moved into the resize settings at once, so code that reads the stored settings
    // directly finds the right size.
    FTemplate->ResizeSettings();
}

}  // namespace brs
