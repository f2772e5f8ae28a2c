// libFuzzer target for the binding frame (built with -DBRS_FUZZ=ON): arbitrary source run as the engine's
// fuzz target runs it, with the mock program's libraries added (objects of two libraries' classes,
// records of every argument kind, by-reference arguments, events with script handlers) and a host
// object named Host, and the foundation's libraries with what reaches outside the process stubbed and a
// list of periods named Periods, and the data model's library with its own stubs and a collection "Coll" over
// a private scratch folder, the image library's libraries with copies of its fuzz seeds in a private folder
// "ImgDir" (lowered read limits, programs recorded, never run), and the libraries of effects, file operations,
// captions and resources (files only inside that folder, questions, commands and batch runs stubbed, a small
// record "Item" and bitmap "Pic"), the catalogue's library over a small catalogue copied fresh for
// each input into a private folder ("Cat"; dialogs cancelled, image and outside files never written), and the
// metadata libraries with copies of the metadata fuzz seeds in a private folder "MetaDir" (writes only inside
// it, tree evaluation stubbed). Run: scripts/fuzz.sh 60 brs_binding_fuzzer
#include "FoundationFuzzStubs.h"
#include "MockLibrary.h"
#include "testing/FuzzApplication.h"

#include "foundation/planning/uPeriods.h"
#include "scripting/ukvScripter.h"
#include "ScriptFuzzInput.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

// The program runs scripts with its application made: pictures with text (a metafile's) need its fonts. The
// offscreen platform needs no display; the application lives as long as the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::OffscreenApplication<QApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace brs::script;
    test::TMockBase host;   // outlives the scripter, so its handlers expire first
    static test::TDataModelFuzzFixture model;   // its scratch folder goes at exit
    static test::TImagingFuzzFixture imaging;
    static test::TCatalogueFuzzFixture catalogue;   // its template catalogue must never change
    static test::TMetadataFuzzFixture metadata;
    brs::TPeriods periods;
    periods.AddPeriod(1, 2);
    test::ExerciseScript(QByteArrayView(data, static_cast<qsizetype>(size)), [&host, &periods](TatPascalScripter& s) {
        model.AddTo(s);
        imaging.AddTo(s);
        catalogue.AddTo(s);
        metadata.AddTo(s);
        s.AddLibrary(QStringLiteral("MockBase"));
        s.AddLibrary(QStringLiteral("MockExtra"));
        s.AddObject(QStringLiteral("Host"), &host);
        test::AddStubbedFoundationLibraries(s);
        DefineStandardClassExtras(s);   // as the program's scripter has them
        s.AddObject(QStringLiteral("Periods"), &periods);
    });
    host.Change();
    host.Validate(3);
    if (!catalogue.TemplateUnchanged()) __builtin_trap();
    return 0;
}
