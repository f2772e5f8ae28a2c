// The program's wiring: every installable seam and hook table of the tree, one row each, with the
// implementation the program installs in it and whether a start may leave it empty. TProgramStart wires the
// program once, before the subsystems come up, and checks the required rows once they are up.
#pragma once

#include <QStringList>

#include <span>

namespace brs::app {

struct TSeamRow {
    const char* Seam;     // what the seam lets reach, as the log names it
    const char* Setters;  // the setters and hook tables it stands for, blank between ("SetClipboard")
    bool Required;        // a start that leaves it empty leaves a built window or command unreachable
    void (*Install)();    // what the program puts in; nullptr: its default serves
    bool (*Filled)();     // whether it holds something now; nullptr: filled once Install ran
};

// Every row, in the order WireProgram installs them.
std::span<const TSeamRow> SeamTable();

// Installs every row that has an implementation.
void WireProgram();

// The required seams that hold nothing now, each logged as an error; empty on a sound start.
QStringList EmptyRequiredSeams();

}  // namespace brs::app
