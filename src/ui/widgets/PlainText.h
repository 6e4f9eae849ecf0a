#pragma once

#include <QString>

class QLabel;
class QWidget;

// Text from outside the client - a service's answers and error texts, the server list's fields,
// program output, what the user typed - reaches the screen only as plain text. Qt lays out anything
// that looks like markup in a label left at Qt::AutoText and in every tooltip, and rich text loads
// the files an <img> names (a named pipe stops the client; on Windows a share's path reaches out to
// a host). Every label of such text is made here or is a ParagraphLabel, and every tooltip of it
// goes through plainToolTip.
namespace quindle {

// A label that shows `text` as it is, whatever it holds.
QLabel* plainLabel(const QString& text, QWidget* parent);

// A tooltip that shows `text` as it is. Qt decides per tooltip whether it is rich text
// (Qt::mightBeRichText); text it would take for plain stays as it is, anything else goes in as an
// escaped paragraph, which the rich-text engine shows letter for letter and loads nothing for.
QString plainToolTip(const QString& text);

} // namespace quindle
