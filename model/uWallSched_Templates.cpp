#include "uWallSched_Templates.h"

#include "foundation/settings/omPublic_translate.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

const QString StyleSheetLine =
    QStringLiteral("<link rel=stylesheet href=\"%CSSFileName\" type=\"text/css\">");
const QString PageLinksLine = QStringLiteral(
    "%PreviousPageExists[ <a href=\"%PreviousPageFileName\">previous page</a> ]&nbsp;&nbsp;%/PreviousPageExists "
    "%NextPageExists[ <a href=\"%NextPageFileName\">next page</a> ]%/NextPageExists");

const QHash<QString, QStringList>& DefaultPages()
{
    static const QHash<QString, QStringList> pages = [] {
        const QStringList footer = {"</table>", PageLinksLine, "</center>", "</body>", "</html>"};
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
    if (image.isNull()) {
        qCWarning(lcModel) << "the picture NEWTEMPLATE is missing";
        return;
    }
    TBitmap bitmap;
    bitmap.AssignImage(image.convertToFormat(QImage::Format_RGB888));
    Picture.SetGraphic(&bitmap);
}

// The pattern's bitmap: the picture's TBitmap, made when the picture holds none.
TBitmap& PatternBitmap(TPicture& Picture)
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic())) return *bitmap;
    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    Picture.SetGraphic(&empty);
    return *static_cast<TBitmap*>(Picture.Graphic());
}

QRgb CellRgb() { return qRgb(PatternCellColor & 0xFF, (PatternCellColor >> 8) & 0xFF, (PatternCellColor >> 16) & 0xFF); }

}  // namespace

QString QuotedLines(const QStringList& Lines)
{
    QStringList quoted;
    quoted.reserve(Lines.size());
    for (QString line : Lines) quoted << QLatin1Char('"') + line.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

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
    FResizeSettings->Reset();
    FResizeSettings->Width = 480;
    FResizeSettings->Height = 480;
    FResizeSettings->Proportional = true;
    FResizeSettings->Format = ifTrueColor;
    FResizeSettings->Filter = ifTriangle;
    FResizeSettings->Interpolated = false;
    FFrameDesign->FrameName = TranslateText(QStringLiteral("Image Frame"));
    FFrameDesign->FramingStyle = frAdditive;
    FThumbFrameDesign->FrameName = TranslateText(QStringLiteral("Thumb Frame"));
    FThumbFrameDesign->FramingStyle = frFit;
    LoadNewTemplatePicture(*FThumb);
    TBitmap& pattern = PatternBitmap(*FPattern);
    pattern.SetPixelFormat(pf24bit);
    pattern.SetSize(FTemplateCols, FTemplateRows);
    const QRgb cell = CellRgb();
    for (int y = 0; y < FTemplateRows; ++y) {
        uint8_t* row = pattern.ScanLine(y);
        for (int x = 0; x < FTemplateCols; ++x) {
            row[3 * x] = qBlue(cell);
            row[3 * x + 1] = qGreen(cell);
            row[3 * x + 2] = qRed(cell);
        }
    }
}

THTMLTemplate::~THTMLTemplate()
{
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
    const int cols = std::clamp(FTemplateCols, 0, MaxCells);
    const int rows = std::clamp(FTemplateRows, 0, MaxCells);
    if (int64_t(cols) * rows > MaxCells) return;
    pattern.SetSize(cols, rows);
}

TResizeSettings* THTMLTemplate::ResizeSettings()
{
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
    const auto* pattern = dynamic_cast<const TBitmap*>(FPattern->Graphic());
    if (!pattern) return 0;
    const QRgb cell = CellRgb();
    int n = 0;
    for (int y = 0; y < pattern->Height(); ++y)
        for (int x = 0; x < pattern->Width(); ++x)
            if (pattern->Pixel(x, y) == cell) ++n;
    return n;
}

bool THTMLTemplate::XYValue(int X, int Y) const
{
    const auto* pattern = dynamic_cast<const TBitmap*>(FPattern->Graphic());
    return pattern && X >= 0 && Y >= 0 && X < pattern->Width() && Y < pattern->Height() &&
           pattern->Pixel(X, Y) == CellRgb();
}

// ---- THTMLTemplates, TTemplateModel ------------------------------------------------------------------------

BRS_PUBLISHED(THTMLTemplates)

THTMLTemplates::THTMLTemplates(const QString& Name, TPersistent* Owner)
    : TXOMClass(&THTMLTemplate::StaticClass(), Name, {}, Owner)
{
}

BRS_PUBLISHED(TTemplateModel,
    prop("Template", &Self::Template, &Self::SetTemplate))

TTemplateModel::TTemplateModel(TComponent* Owner) : TXOMModel(Owner), FTemplate(NewObject<THTMLTemplate>(nullptr)) {}

TTemplateModel::~TTemplateModel() { Free(FTemplate); }

void TTemplateModel::Load(const QString& FileName, bool Compressed)
{
    TXOMModel::Load(FileName, Compressed);
    FTemplate->ThumbFrameDesign()->PackPictureStreams();
    FTemplate->FrameDesign()->PackPictureStreams();
    FTemplate->ResizeSettings();
}

}  // namespace brs
