// Library "Printers" over Qt Print Support: `Printer` gives the one printer of the process (TPrinter), whose
// document runs from BeginDoc to EndDoc (Abort drops it) and whose Canvas draws on the current page in device
// pixels (TextOut, TextWidth, TextHeight, MoveTo, LineTo, Rectangle). The printer is the system's default;
// SetScriptPrinterOutput sends the pages to a PDF file instead.
#include "ap_Libraries.h"

#include "foundation/helpers/omPublic_canvas.h"
#include "scripting/ScriptBinding.h"

#include <QPainter>
#include <QPrinter>
#include <memory>

namespace brs::script {

namespace {

// Empty stands for the system's printer. BeginDoc reads this as a document starts and the page
// size probe does not, so a change made while a document runs counts from the next BeginDoc. As a
// local static it is built at its first use, whatever the start order of other files.
QString& PdfOutput()
{
    static QString file;
    return file;
}

}  // namespace

// The canvas points at its printer and the printer holds the canvas by value, so the canvas comes
// first and its Painter is defined below, once the printer's class is complete.
class TScriptPrinter;

// The canvas of the page being printed.
class TScriptPrinterCanvas : public TPersistent {
    BRS_CLASS(TScriptPrinterCanvas, TPersistent)
public:
    // Set by the constructor of the printer that holds this canvas as a member, so the two live
    // equally long.
    TScriptPrinter* Printer = nullptr;
    QPainter& Painter() const;
    // Where the next LineTo starts, in device pixels. BeginDoc and NewPage put it back to (0, 0).
    QPoint PenPos;
};

// FPainter is set just while a document runs, and the other calls test it for that. FPrinter stays
// after EndDoc or Abort, so Page can still answer for the last document's printer.
class TScriptPrinter : public TPersistent {
    BRS_CLASS(TScriptPrinter, TPersistent)
public:
    TScriptPrinter() { Canvas.Printer = this; }
    QString Title;
    TScriptPrinterCanvas Canvas;

    void BeginDoc()
    {
        // Going on would replace the QPrinter while the running document's painter still draws on
        // it.
        if (FPainter) throw Exception(QStringLiteral("Printing in progress"));
        // Each document gets a new QPrinter, so the output format and file name of the one before
        // do not carry over.
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!PdfOutput().isEmpty()) {
            FPrinter->setOutputFormat(QPrinter::PdfFormat);
            FPrinter->setOutputFileName(PdfOutput());
        }
        // Title is read here, so a script must set it before BeginDoc for it to name this
        // document.
        FPrinter->setDocName(Title);
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(FPrinter.get())) {
            // Without this reset Printing would read true after the failure and the next BeginDoc
            // would be refused.
            FPainter.reset();
            throw Exception(QStringLiteral("Printer selected is not valid"));
        }
        FPage = 1;
        Canvas.PenPos = {};
    }
    void EndDoc()
    {
        // Called for its check alone: EndDoc outside a document throws.
        Painting();
        FPainter->end();
        FPainter.reset();
    }
    void Abort()
    {
        // Unlike EndDoc, Abort outside a document does nothing.
        if (!FPainter) return;
        // The abort has to come before the painter's end, which closes the job.
        FPrinter->abort();
        FPainter->end();
        FPainter.reset();
    }
    void NewPage()
    {
        Painting();
        // A failed page change leaves the page number and the pen as they were.
        if (!FPrinter->newPage()) throw Exception(QStringLiteral("Printer selected is not valid"));
        ++FPage;
        Canvas.PenPos = {};
    }
    bool Printing() const { return FPainter != nullptr; }
    int PageNumber() const { return FPainter ? FPage : 0; }
    // The printable area in device pixels, margins left out: 8 inches at 600 dots per inch read as
    // 4800. Before the first BeginDoc a temporary QPrinter answers, made with the same resolution
    // mode as a document's.
    QRect Page() const
    {
        if (FPrinter) return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution());
        QPrinter probe(QPrinter::HighResolution);
        return probe.pageLayout().paintRectPixels(probe.resolution());
    }
    QPainter& Painting() const
    {
        if (!FPainter) throw Exception(QStringLiteral("Printer is not currently printing"));
        return *FPainter;
    }

private:
    std::unique_ptr<QPrinter> FPrinter;
    // Declared after FPrinter and so destroyed before it; a painter must not outlive the device it
    // draws on.
    std::unique_ptr<QPainter> FPainter;
    int FPage = 0;
};

QPainter& TScriptPrinterCanvas::Painter() const { return Printer->Painting(); }

BRS_PUBLISHED(TScriptPrinter)
BRS_PUBLISHED(TScriptPrinterCanvas)

void SetScriptPrinterOutput(const QString& pdfFile) { PdfOutput() = pdfFile; }

namespace {

// One object for the whole process, made at the first call, so scripts share its Title and its
// running document.
TScriptPrinter& ThePrinter()
{
    static TScriptPrinter printer;
    return printer;
}

// The casts here are unchecked: they hold because the handlers using them are defined on the
// script class tied to the matching C++ class.
TScriptPrinter& Prn(TatCall& c) { return *static_cast<TScriptPrinter*>(c.Object()); }
TScriptPrinterCanvas& Cnv(TatCall& c) { return *static_cast<TScriptPrinterCanvas*>(c.Object()); }
int Int(TatCall& c, int i) { return c.Arg(i).ToInt(); }

void InitPrinters(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    TatScriptClass& printer = lib.DefineClass(QStringLiteral("TPrinter"), &object, &TScriptPrinter::StaticClass());
    TatScriptClass& canvas = lib.DefineClass(QStringLiteral("TPrinterCanvas"), &object, &TScriptPrinterCanvas::StaticClass());
    lib.DefineMethod(QStringLiteral("Printer"), 0, true,
                     [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(&ThePrinter())); });
    printer.DefineMethod(QStringLiteral("BeginDoc"), 0, false, [](TatCall& c) { Prn(c).BeginDoc(); });
    printer.DefineMethod(QStringLiteral("EndDoc"), 0, false, [](TatCall& c) { Prn(c).EndDoc(); });
    printer.DefineMethod(QStringLiteral("NewPage"), 0, false, [](TatCall& c) { Prn(c).NewPage(); });
    printer.DefineMethod(QStringLiteral("Abort"), 0, false, [](TatCall& c) { Prn(c).Abort(); });
    printer.DefineProp(QStringLiteral("Title"), 0, [](TatCall& c) { c.Result = Prn(c).Title; },
                       [](TatCall& c) { Prn(c).Title = c.Value().ToString(); });
    printer.DefineProp(QStringLiteral("Printing"), 0, [](TatCall& c) { c.Result = Prn(c).Printing(); });
    printer.DefineProp(QStringLiteral("PageNumber"), 0, [](TatCall& c) { c.Result = Prn(c).PageNumber(); });
    printer.DefineProp(QStringLiteral("PageWidth"), 0, [](TatCall& c) { c.Result = Prn(c).Page().width(); });
    printer.DefineProp(QStringLiteral("PageHeight"), 0, [](TatCall& c) { c.Result = Prn(c).Page().height(); });
    printer.DefineProp(QStringLiteral("Canvas"), 0,
                       [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(&Prn(c).Canvas)); });

    // Turned by the angle SetAngle gave this canvas.
    canvas.DefineMethod(QStringLiteral("TextOut"), 3, false, [](TatCall& c) {
        TextRotatedOut(Cnv(c).Painter(), Int(c, 0), Int(c, 1), ActiveAngle(Cnv(c)), c.Arg(2).ToString());
    });
    canvas.DefineMethod(QStringLiteral("TextWidth"), 1, true, [](TatCall& c) {
        // Measured with the painter's current font on the printing device, so it throws outside a
        // document.
        c.Result = Cnv(c).Painter().fontMetrics().horizontalAdvance(c.Arg(0).ToString());
    });
    canvas.DefineMethod(QStringLiteral("TextHeight"), 1, true, [](TatCall& c) { c.Result = Cnv(c).Painter().fontMetrics().height(); });
    // Needs no running document, but a position set before BeginDoc is lost there.
    canvas.DefineMethod(QStringLiteral("MoveTo"), 2, false, [](TatCall& c) { Cnv(c).PenPos = QPoint(Int(c, 0), Int(c, 1)); });
    canvas.DefineMethod(QStringLiteral("LineTo"), 2, false, [](TatCall& c) {
        TScriptPrinterCanvas& canvas = Cnv(c);
        const QPoint to(Int(c, 0), Int(c, 1));
        canvas.Painter().drawLine(canvas.PenPos, to);
        // Moved after the drawing, so a LineTo refused outside a document leaves the pen in place.
        canvas.PenPos = to;
    });
    canvas.DefineMethod(QStringLiteral("Rectangle"), 4, false, [](TatCall& c) {
        // QRect takes both corner points as inside, so one is taken off the right and the bottom:
        // 10, 10, 20, 20 gives corners (10, 10) and (19, 19), 10 wide and 10 high.
        Cnv(c).Painter().drawRect(QRect(QPoint(Int(c, 0), Int(c, 1)), QPoint(Int(c, 2) - 1, Int(c, 3) - 1)));
    });
}

TatRegisteredLibrary PrintersLibrary("Printers", InitPrinters);

}  // namespace

void LinkPrintersLibrary() {}

}  // namespace brs::script
