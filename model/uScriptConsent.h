// Script code carried by a file opened from disk (a batch file's macro code blocks, the stored scripts of a
// model file) runs only once the user agreed for that file's content; the answer "Yes" is remembered by the
// content's SHA-256, so the same bytes never ask again. Content composed in the program asks nothing.
//
// The user's consent to script code a file opened from disk carries (AgreeToCarriedScript: the question names the
// file and shows the code's first lines; a yes is remembered by the file's SHA-256 in the setting
// "Scripting"/"TrustedBatchFiles", so the same bytes never ask again), OwningModel (the model an object sits in)
#pragma once

#include <QByteArray>
#include <QString>

namespace brs {

class TPersistent;
class TXOMModel;

struct TCarriedScript {
    QString Question;     // the question's first line, naming what kind of file it is
    QString FileName;
    QByteArray Hash;      // SHA-256 (hex) of the file's bytes; empty: asked every time
    QString FirstLines;   // the start of the code, for the question
};

// The first lines of Code as the question shows them: at most five lines and 400 characters, line ends
// "\r\n" or "\n", other control characters shown as spaces.
QString ShownScriptLines(const QString& Code);

// True when the user agreed to this content before, or agrees now (then remembered).
bool AgreeToCarriedScript(const TCarriedScript& Script);

// The model Object belongs to, through collections and owners; null when none.
TXOMModel* OwningModel(TPersistent* Object);

}  // namespace brs
