// The foundation's script libraries for fuzzing: added to a scripter with every routine that reaches
// outside the process (files, folders, settings, dialogs, programs, the desktop, model files) replaced by
// one that does nothing and answers nothing, so arbitrary scripts exercise the bindings and the object
// model without touching the machine.
#pragma once

#include "model/uWallSched.h"

#include <QTemporaryDir>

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
};

}  // namespace brs::script::test
