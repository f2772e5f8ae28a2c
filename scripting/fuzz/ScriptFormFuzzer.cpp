// libFuzzer target for designed script forms: arbitrary bytes as an item's form stream, loaded into a design
// surface, its controls shown and its designer on, and what loads saved and loaded again; the same bytes pasted
// as clipboard components onto a fresh surface, then copied and pasted again (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_script_form
#include "scripting/uScripting.h"
#include "testing/FuzzApplication.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

// Widgets need an application; the offscreen platform needs no display. It lives as long as the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::OffscreenApplication<QApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace brs;
    using namespace brs::script;
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    item->FormStream = input;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    try {
        design->LoadFromScriptItem(item.get());
        // The widgets show what was read: tree nodes, list items, pictures, the menu bar's items.
        design->SyncControls();
        design->FormDesigner->SetActive(true);
        design->FormDesigner->SetActive(false);
        design->SaveToScriptItem(item.get());
        TOwnedPtr<TScriptDesign> again(NewObject<TScriptDesign>(nullptr));
        again->LoadFromScriptItem(item.get());
    } catch (const Exception&) {
        // Damaged forms are refused with a message; the surface stays whole.
    }
    TOwnedPtr<TScriptDesign> target(NewObject<TScriptDesign>(nullptr));
    target->FormDesigner->SetActive(true);
    try {
        target->FormDesigner->PasteBytes(input);
        target->FormDesigner->SelectAll();
        const QByteArray copied = target->FormDesigner->SelectionBytes();
        if (!copied.isEmpty()) target->FormDesigner->PasteBytes(copied);
        target->FormDesigner->DeleteSelection();
    } catch (const Exception&) {
        // Bytes that do not read as components paste nothing.
    }
    target->FormDesigner->SetActive(false);
    return 0;
}
