// Script code a batch file carries: the macro code blocks ("%code ... %/code") of its design, which would run
// with every script library when the batch runs. Code from a file opened from disk runs only once the user
// agreed for that file's content ("This batch file contains script code. Run it?"); the answer "Yes" is
// remembered by the content's SHA-256, so the same file never asks again. A batch composed in the program
// carries nothing to ask about.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace brs {

struct TCarriedScript {
    QString FileName;
    QByteArray Hash;      // SHA-256 of the file's bytes
    QString FirstLines;   // the start of the first code block, for the question
};

// What the design read from FileName carries (Design: its component bytes); none without a code block.
std::optional<TCarriedScript> FindCarriedScript(const QString& FileName, const QByteArray& Design);

// True when the user agreed to this content before, or agrees now (then remembered).
bool AgreeToCarriedScript(const TCarriedScript& Script);

}  // namespace brs
