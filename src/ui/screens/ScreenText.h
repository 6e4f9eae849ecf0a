#pragma once

#include "theme/TextStyle.h"

#include <QString>

class QLabel;
class QWidget;

namespace quindle {

// A colour as a style sheet writes it, alpha included.
QString cssColour(const QColor& colour);

// A word-wrapping label of plain text in `style`, with the style's line height, aligned as asked.
QLabel* styledText(const QString& text, const TextStyle& style, QWidget* parent,
                   Qt::Alignment alignment = Qt::AlignLeft, const char* objectName = nullptr);
// Replaces the text of a label made by styledText, keeping its style.
void setStyledText(QLabel* label, const QString& text);

// Centres `content` horizontally at no more than `maxWidth`, with `sideMargin` on the left and right.
QWidget* centredColumn(QWidget* content, int maxWidth, int sideMargin, QWidget* parent);

} // namespace quindle
