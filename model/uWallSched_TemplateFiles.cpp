/*
 * Moves single web templates between memory and disk by way of a throwaway image model. Reading
 * loads the file into that model and assigns its first template to the caller's; writing copies
 * the caller's template into a new model and saves the model compressed. These functions catch
 * Exception and log it, and those that answer a bool then return false. The blank thumbnail goes
 * another way: it fills a bitmap, has AddGIFFrame turn it into a GIF frame and saves the image,
 * and its exceptions reach the caller.
 */
#include "uWallSched_TemplateFiles.h"

#include "uWallSched_Model.h"

#include "foundation/settings/omPublic.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

QString DefaultTemplateFile(const QString& Folder) { return Folder + QLatin1Char('/') + QStringLiteral("default.tem"); }

TOwnedPtr<TImageModel> NewScratchModel() { return TOwnedPtr<TImageModel>(NewObject<TImageModel>()); }

}  // namespace

// ---- Template files -------------------------------------------------------------------------------------------

void ReadDefaultTemplate(const QString& Folder, THTMLTemplate* Template)
{
    try {
        TOwnedPtr<TImageModel> model = NewScratchModel();
        const QString file = DefaultTemplateFile(Folder);
        // A missing file is no error: the model stays as it was made, and the count test below
        // decides whether there is anything to take.
        if (QFileInfo::exists(file)) model->Load(file, true);
        if (Template && model->HTMLTemplates()->Count() > 0) {
            Template->Assign(model->HTMLTemplates()->Items(0));
            // Set after Assign, so the fixed identity wins over whatever the copied template
            // brought along.
            Template->SetGUID(QLatin1String(DefaultTemplateGUID));
        }
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the default template of" << Folder << "could not be read:" << e.Message();
        // The registry write can raise too, and from inside the handler that would leave the
        // function; the inner try turns it into a log line.
        try {
            WriteToRegistry(QString(), QStringLiteral("DefaultTemplate"), Variant(QString()));
        } catch (const Exception& again) {
            qCWarning(lcModel) << "the setting DefaultTemplate could not be cleared:" << again.Message();
        }
    }
}

void StoreDefaultTemplate(const QString& Folder, THTMLTemplate* Template)
{
    if (!Template) return;
    try {
        TOwnedPtr<TImageModel> model = NewScratchModel();
        auto* copy = static_cast<THTMLTemplate*>(Template->CopyTo(model->HTMLTemplates(), false));
        // The GUID is stamped on the copy, so the caller's template keeps its own identity.
        copy->SetGUID(QLatin1String(DefaultTemplateGUID));
        model->Save(DefaultTemplateFile(Folder), true);
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the default template could not be stored in" << Folder << ":" << e.Message();
    }
}

bool LoadTemplateFromFile(const QString& FileName, THTMLTemplate* Template)
{
    // isFile also refuses a folder of that name, not just a missing path.
    if (!Template || !QFileInfo(FileName).isFile()) return false;
    try {
        TOwnedPtr<TImageModel> model = NewScratchModel();
        model->Load(FileName, true);
        if (model->HTMLTemplates()->Count() == 0) return false;
        THTMLTemplate* first = model->HTMLTemplates()->Items(0);
        if (first->TemplateName.isEmpty()) first->TemplateName = FileName;
        // Into a copy first, so that a value the template refuses leaves the caller's template whole.
        TOwnedPtr<THTMLTemplate> taken(NewObject<THTMLTemplate>(nullptr));
        taken->Assign(first);
        Template->Assign(taken.get());
        // Set after Assign, which would otherwise leave the name stored in the file. Just the last
        // suffix is dropped: "gallery.blue.tem" gives "gallery.blue".
        Template->TemplateName = QFileInfo(FileName).completeBaseName();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the template file" << FileName << "could not be read:" << e.Message();
        return false;
    }
}

bool StoreTemplateToFile(const QString& FileName, THTMLTemplate* Template)
{
    if (!Template) return false;
    try {
        TOwnedPtr<TImageModel> model = NewScratchModel();
        auto* copy = static_cast<THTMLTemplate*>(Template->CopyTo(model->HTMLTemplates(), true));
        // The copy carries the original's GUID whatever CopyTo gave it, unlike
        // StoreDefaultTemplate, which stamps the fixed one.
        copy->SetGUID(Template->GUID());
        model->Save(FileName, true);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "the template file" << FileName << "could not be written:" << e.Message();
        return false;
    }
}

// ---- The blank thumbnail ---------------------------------------------------------------------------------------

int AddGIFFrame(TGIFImage& Image, TBitmap& Bitmap, int DelayMs, bool Transparent)
{
    const int index = Image.AppendFrame(&Bitmap);
    TGIFSubImage* frame = Image.Images()->Frame(index);
    TGIFExtensionList* extensions = frame->Extensions();
    // A transparent bitmap brings its control extension along: the frame keeps one, after the loop.
    TGIFGraphicControlExtension* control = frame->ControlExtension;
    // RemoveItem has to leave the object alive, because the same control extension is appended
    // again below.
    if (control) extensions->RemoveItem(control);
    if (index == 0) {
        auto* loop = new TGIFAppExtNSLoop(frame);
        loop->LoopCount = 0;
        extensions->AppendItem(loop);
    }
    if (!control) control = new TGIFGraphicControlExtension(frame);
    extensions->AppendItem(control);
    // The delay field is 16 bits wide: 120 ms becomes 12, a negative delay 0, and 655350 ms or
    // more stays at 65535.
    control->SetDelayTime(uint16_t(std::clamp(Round(DelayMs / 10.0), 0, 0xFFFF)));
    // An empty frame has no bottom-left pixel to read, so it gets no transparent index.
    if (Transparent && !frame->Empty()) {
        control->SetTransparentColorFlag(true);
        control->SetTransparentIndex(frame->PixelIndex(0, frame->Height - 1));
    }
    return index;
}

QString StoreBlankThumb(const QString& Prefix, QString& SizeText, int Size, THTMLResource* Resource, bool Flag,
                        TColor Color)
{
    Q_UNUSED(Flag);
    // Set first, so that the early return and the size exception below leave a defined text.
    SizeText = QStringLiteral("0x0");
    if (Prefix.isEmpty()) return QString();
    const QString fileName = Prefix + QStringLiteral("tmbBlank") + QStringLiteral(".gif");
    // A negative Size counts as 0. Width and height then grow separately: Size 100 with a picture
    // of 160 x 80 gives 160 x 100.
    int width = std::max(Size, 0);
    int height = width;
    if (Resource && Resource->Picture()) {
        width = std::max(width, Resource->Picture()->Width());
        height = std::max(height, Resource->Picture()->Height());
    }
    if (width <= 0 || height <= 0)
        throw Exception(
            QStringLiteral("The blank thumbnail's size must be positive, not %1 x %2").arg(width).arg(height));
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    // TColor keeps red in its low byte, so 0x0000FF is pure red; the bitmap rows below take blue,
    // green, red.
    const QRgb rgb = qRgb(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(qBlue(rgb));
            row[3 * x + 1] = uint8_t(qGreen(rgb));
            row[3 * x + 2] = uint8_t(qRed(rgb));
        }
    }
    bitmap.SetTransparentColor(Color);
    bitmap.SetTransparent(true);
    SizeText = QStringLiteral("%1x%2").arg(width).arg(height);

    TGIFImage gif;
    // Every pixel has the fill colour, so the bottom-left pixel that AddGIFFrame samples stands
    // for the whole frame.
    AddGIFFrame(gif, bitmap, 0, true);
    gif.OptimizeFrames(foCleanup | foColorMaps, prSystem20, 8, dkNone);
    gif.SaveToFile(fileName);
    return fileName;
}

}  // namespace brs
