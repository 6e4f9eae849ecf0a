/*
 * Builds word-wrapped labels with a set line height, and columns that stay centred in a wider
 * page. styledText fixes the look once and stores the line height as a property on the label.
 * setStyledText reads it back, along with the label's alignment, each time the text changes.
 */
#include "ScreenText.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quindle {

namespace {
// QLabel knows line height only in rich text, so the text goes in as an escaped paragraph.
QString paragraph(const QString& text, const QString& lineHeight, Qt::Alignment alignment)
{
    const char* align = alignment & Qt::AlignHCenter ? "center" : (alignment & Qt::AlignRight ? "right" : "left");
    // One arg() call fills all three places in a single pass, so a "%1" inside the text stays as
    // typed.
    return QStringLiteral("<p style=\"margin: 0; %1\" align=\"%2\">%3</p>")
        .arg(lineHeight, QLatin1String(align), text.toHtmlEscaped());
}
} // namespace

QString cssColour(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QLabel* styledText(const QString& text, const TextStyle& style, QWidget* parent, Qt::Alignment alignment,
                   const char* objectName)
{
    auto* label = new QLabel(parent);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setTextFormat(Qt::RichText);
    // Set before setStyledText below, which reads it back for the paragraph's style.
    label->setProperty("lineHeight", lineHeightCss(style));
    applyTextStyle(label, style);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(style.colour)));
    setStyledText(label, text);
    return label;
}

void setStyledText(QLabel* label, const QString& text)
{
    // The plain text stays findable for tests and accessibility.
    label->setAccessibleName(text);
    label->setProperty("plainText", text);
    label->setText(paragraph(text, label->property("lineHeight").toString(), label->alignment()));
}

QWidget* centredColumn(QWidget* content, int maxWidth, int sideMargin, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    row->addStretch(0);
    content->setParent(holder);
    content->setMaximumWidth(maxWidth);
    // Expanding with stretch 1 takes the width first; the side stretches share what maxWidth
    // refuses. With 440 and margins of 32, a holder 600 wide has 536 inside: 440 for the content
    // and 48 on each side.
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

} // namespace quindle
