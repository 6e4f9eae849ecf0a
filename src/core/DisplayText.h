#pragma once

#include <QString>
#include <QStringView>

// Text that comes from outside the client (server names, service answers, program output) is put on
// the screen and into the connection log next to the client's own words. These two functions keep
// such text from changing the shape of what surrounds it.
namespace quindle {

// `text` on one line: each run of control characters and line or paragraph separators becomes one
// blank, explicit bidirectional formatting characters (embeddings, overrides, isolates and the
// direction marks) are dropped, and blanks at either end are trimmed. Everything else is kept, so
// emoji sequences and their joiners stay whole.
QString oneLine(QStringView text);

// A name as shown or logged among the client's own words: one line, and, when it holds
// right-to-left letters or Arabic digits, set apart in a first-strong isolate, so that it keeps its
// own order without reordering the words and figures around it.
QString displayName(QStringView name);

} // namespace quindle
