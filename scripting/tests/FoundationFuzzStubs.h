// The foundation's script libraries for fuzzing: added to a scripter with every routine that reaches
// outside the process (files, folders, settings, dialogs, programs, the desktop, model files) replaced by
// one that does nothing and answers nothing, so arbitrary scripts exercise the bindings and the object
// model without touching the machine.
#pragma once

#include "model/uWallSched.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace brs::script {
class TatPascalScripter;
}

namespace brs::script::test {

void AddStubbedFoundationLibraries(TatPascalScripter& s);

// The data model's library ("uWallSched") the same way: the members and routines that write, move or
// delete files, reach the desktop, the trash, the sound player or the editors, or read folders, and the
// writes of the program's globals, do nothing; and a collection "Coll" of records over a private scratch
// folder (a JPEG, a PNG and a sound comment) that the rest reads.
// With it the libraries of effects, file operations, captions and resources: the file routines and the
// resources' stores and loads act only on names inside the scratch folder (its own trash too), the
// processors' commands, saves, batch runs and questions do nothing, the sizes an effect may make are
// small; a record "Item" and a bitmap "Pic" of a small picture to work on.
class TDataModelFuzzFixture {
public:
    TDataModelFuzzFixture();
    ~TDataModelFuzzFixture();
    void AddTo(TatPascalScripter& s);

private:
    void AddEffectLibraries(TatPascalScripter& s);
    QTemporaryDir FDir;
    TOwnedPtr<TImageCollection> FColl;
    TOwnedPtr<TImageItem> FItem;
    std::unique_ptr<TDibGraphic> FPic;
    QByteArray FOldData;
    std::function<QString(QChar)> FOldDrives;
};

// The image library's libraries ("EnDiGrph", the format libraries, "EnMisc") the same way: AppendToFile
// and the writes of the library's globals do nothing, ExecWait is recorded and never runs, the read limits
// are lowered while the fixture lives, and "ImgDir" names a private folder holding copies of the image
// library's fuzz seeds (one file per format, "png.png", "jpeg.jpg" ...) that scripts load by name or read
// as a memory stream through Seed(Name).
class TImagingFuzzFixture {
public:
    TImagingFuzzFixture();
    ~TImagingFuzzFixture();
    void AddTo(TatPascalScripter& s);
    int ProgramsAsked() const { return FAsked; }

private:
    QTemporaryDir FDir;
    int FAsked = 0;
    std::function<bool(const QString&, const QStringList&, int&)> FRunner;
    struct TLimits;
    std::unique_ptr<TLimits> FLimits;
};

// The catalogue's library ("uCatalog") the same way, over a small catalogue (two labels, three images, a
// version) made once as a template in a private folder and copied fresh for each input into a folder of its
// own, with the setting that opens the catalogue on: "Cat" is the program's catalogue over that copy, a
// script's own catalogue reaches the same copy. Dialogs answer Cancel; the members that write image files or
// files named by the script, open other database files or load model files do nothing, and SQL of the
// script's that would attach or write another database file is refused. TemplateUnchanged tells whether the
// template's bytes are still those it was made with.
class TCatalogueFuzzFixture {
public:
    TCatalogueFuzzFixture();
    ~TCatalogueFuzzFixture();
    void AddTo(TatPascalScripter& s);
    bool TemplateUnchanged() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// The metadata libraries ("ukvTif", "uXMP", "uMacroParser") the same way: the members that write files act
// only on names inside a private folder "MetaDir" (a document's own writes only when its FileName lies
// there), the schema globals stay as they are, and the members that evaluate parameter trees (which run
// scripts of their own) do nothing. The folder holds copies of the metadata fuzz seeds: the image files of
// the load seeds ("load0.jpg", "load1.tif" ...) and the XMP side files.
class TMetadataFuzzFixture {
public:
    TMetadataFuzzFixture();
    void AddTo(TatPascalScripter& s);

private:
    QTemporaryDir FDir;
};

}  // namespace brs::script::test
