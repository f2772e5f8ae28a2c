// libFuzzer target for side files loaded by the Exif panel's Load Exif (built with -DBRS_FUZZ=ON): any bytes
// as the side file, loaded into a scratch JPEG of a private folder. Afterwards the JPEG is byte-identical or
// still reads whole (its picture decodes and its metadata reads); the scratch JPEG is put back before the next
// input. Seeds in fuzz/exif-sidecar-corpus/ are side files Save Exif wrote for camera JPEGs named "cam.jpg".
// Run: scripts/fuzz.sh 600 brs_fuzz_exif_sidecar
#include "shell/classify/ufExif.h"
#include "testing/FuzzApplication.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Files.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace brs;

struct TScratch {
    QTemporaryDir Folder;
    TScriptedMessageDialogs Dialogs;
    TScriptedFileDialogs Files;
    TfraExif* Panel = nullptr;
    QString Jpeg;
    QString Side;
    QByteArray Pristine;
};

QByteArray Bytes(const QString& Name)
{
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Put(const QString& Name, const QByteArray& Bytes)
{
    QFile file(Name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size()) std::abort();
}

TScratch& Scratch()
{
    static TScratch* scratch = [] {
        auto* s = new TScratch;
        qputenv("XDG_CONFIG_HOME", (s->Folder.path() + QStringLiteral("/config")).toLocal8Bit());
        fuzz::OffscreenApplication<QApplication>("brs_fuzz_exif_sidecar");
        RestartSettingsStore();
        InitializeDataModel();
        SetMessageDialogs(&s->Dialogs);
        SetFileDialogs(&s->Files);
        // A small picture with an EXIF block of its own.
        s->Jpeg = s->Folder.path() + QStringLiteral("/cam.jpg");
        s->Side = s->Folder.path() + QStringLiteral("/cam.exif");
        TJpegGraphic picture;
        picture.NewImage(32, 24, ifTrueColor, nullptr, 72, 72);
        picture.SaveToFile(s->Jpeg);
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        tif->FileName = s->Jpeg;
        tif->Load(true);
        s->Pristine = Bytes(s->Jpeg);
        s->Panel = new TfraExif;
        return s;
    }();
    return *scratch;
}

// Whether the file reads whole: its picture decodes and its metadata reads.
bool ReadsWhole(const QString& Name)
{
    try {
        TJpegGraphic picture;
        picture.LoadFromFile(Name);
        if (picture.Width() <= 0) return false;
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        tif->FileName = Name;
        tif->Load(false);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScratch& s = Scratch();
    Put(s.Jpeg, s.Pristine);
    Put(s.Side, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = s.Jpeg;
    image->UpdateFileInfo(false);
    s.Panel->ImageItem = image.get();
    s.Files.Choose(s.Side);
    // The notices and the question about another image's side file: OK, and Yes.
    for (int i = 0; i < 3; ++i) s.Dialogs.Press(mbOK);
    s.Dialogs.Press(mbYes);
    try {
        s.Panel->actLoadExifExecute();
    } catch (const Exception&) {
        // Reported to the user by the command's handler.
    }
    s.Panel->ImageItem = nullptr;
    s.Dialogs = TScriptedMessageDialogs();
    s.Files = TScriptedFileDialogs();
    if (Bytes(s.Jpeg) != s.Pristine && !ReadsWhole(s.Jpeg)) std::abort();
    QCoreApplication::processEvents();
    return 0;
}
