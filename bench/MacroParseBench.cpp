// The EXIF preset tree (two conditions and one script param per EXIF tag) evaluated by Parse over the
// documents of generated camera JPEGs, with stand-in bindings for TTif and on the program's scripter with
// the real metadata library (target: within 1.2 x of the stand-ins), next to one "exiftool -s -EXIF:All"
// run over the same files. Our figure is given without and with loading the documents; exiftool's
// includes its start-up and reading.
//
//   brs_bench_macro_parse [--count N] [--repeats R]
#include "CameraJpegs.h"
#include "MacroScriptStandIn.h"
#include "metadata/uMacroParser.h"
#include "metadata/ukvTif.h"
#include "scripting/engine/PascalScripter.h"
#include "scripting/ukvScripter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;
using namespace brs::macros;

namespace {

std::vector<TOwnedPtr<TTif>> LoadDocuments(const QStringList& files)
{
    std::vector<TOwnedPtr<TTif>> docs;
    for (const QString& f : files) {
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = f;
        tif->Load(true, false);
        docs.push_back(std::move(tif));
    }
    return docs;
}

// Milliseconds for one Parse of the tree per document, the best of Repeats; Chars gets the text length.
double TimeParse(script::TatPascalScripter& scripter, TMacroParams* tree, const std::vector<TOwnedPtr<TTif>>& docs,
                 int repeats, qsizetype& chars)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        chars = 0;
        for (const auto& doc : docs) {
            TTif* tif = doc.get();
            tree->OnBeforeParse = TMacroParamEvent::FromFunction([tif](TMacroParam*, Variant& a) { a = Variant(tif); }, tif);
            chars += tree->Parse(scripter).size();
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto [count, repeats] = bench::CameraBenchOptions(app);

    QTemporaryDir dir;
    const QStringList files = bench::MakeCameraJpegs(dir.path(), count);
    if (files.isEmpty()) return 1;
    QElapsedTimer loadTimer;
    loadTimer.start();
    const auto docs = LoadDocuments(files);
    const double load = loadTimer.nsecsElapsed() / 1e6;

    script::TatPascalScripter scripter;
    test::InstallMacroStandIns(scripter);
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    TMacroParam* exif = model->Params()->Add();
    exif->InitializeWithExifVars(QStringLiteral("%exif:"), QStringLiteral("exif"));
    qsizetype chars = 0;
    TimeParse(scripter, exif->SubParams(), docs, 1, chars);   // compiles every script once
    const double parse = TimeParse(scripter, exif->SubParams(), docs, repeats, chars);
    // The same tree on the program's scripter with the real libraries (each scripter compiles its own code).
    script::TkvScripter program;
    const auto recompile = [exif] {
        for (int i = 0; i < exif->SubParams()->Count(); ++i) exif->SubParams()->Items(i)->CompiledScript.clear();
    };
    recompile();
    qsizetype realChars = 0;
    TimeParse(program, exif->SubParams(), docs, 1, realChars);
    const double real = TimeParse(program, exif->SubParams(), docs, repeats, realChars);

    const double exiftool =
        bench::BestToolMs(QStringLiteral("exiftool"), QStringList{QStringLiteral("-s"), QStringLiteral("-EXIF:All")} + files, repeats);
    std::printf("%d JPEG files, EXIF tree of %d params, best of %d passes (%lld characters per pass)\n", count,
                exif->SubParams()->Count(), repeats, static_cast<long long>(chars));
    std::printf("%-36s %10s %12s\n", "", "total ms", "us per file");
    std::printf("%-36s %10.1f %12.1f\n", "Parse of the EXIF tree (stand-ins)", parse, 1000 * parse / count);
    std::printf("%-36s %10.1f %12.1f\n", "Parse on the real libraries", real, 1000 * real / count);
    std::printf("real / stand-ins: %.2f (target: 1.2 at most)%s\n", real / parse,
                realChars == chars ? "" : "; the texts differ in length");
    std::printf("%-36s %10.1f %12.1f\n", "TTif.Load + Parse", load + parse, 1000 * (load + parse) / count);
    if (exiftool < 0) {
        std::printf("exiftool is missing or failed\n");
        return 1;
    }
    std::printf("%-36s %10.1f %12.1f\n", "exiftool -s -EXIF:All (one process)", exiftool, 1000 * exiftool / count);
    std::printf("ratio exiftool / Parse: %.2f; exiftool / (Load + Parse): %.2f\n", exiftool / parse,
                exiftool / (load + parse));
    return 0;
}
