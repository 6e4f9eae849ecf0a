#pragma once

#include <QByteArray>
#include <QString>

// Answers are read in the charset they declare, so that a backend answering in Latin-1 or UTF-16
// still parses.
namespace quindle {

struct HttpResponse;

// The body as UTF-8, decoded from the declared charset; UTF-8 when none is declared, as JSON is.
// An unknown charset, or bytes that are not valid in it, fail with a FormatFailure.
QByteArray utf8Body(const HttpResponse& response);

// The body as text for a diagnostic line: decoded as above where possible, never failing.
QString bodyForDiagnostics(const HttpResponse& response);

} // namespace quindle
