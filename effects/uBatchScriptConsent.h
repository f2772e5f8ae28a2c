// Script code a batch file carries: the macro code blocks ("%code ... %/code") of its design, which would run
// with every script library when the batch runs. Code from a file opened from disk runs only once the user
// agreed for that file's content ("This batch file contains script code. Run it?", model/uScriptConsent).
// A batch composed in the program carries nothing to ask about.
#pragma once

#include "model/uScriptConsent.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace brs {

// What the design read from FileName carries (Design: its component bytes; Hash: the file's SHA-256 in hex);
// none without a code block.
std::optional<TCarriedScript> FindCarriedScript(const QString& FileName, const QByteArray& Hash,
                                                const QByteArray& Design);

}  // namespace brs
