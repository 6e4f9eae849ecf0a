#include "ScreenText.h"

#include "widgets/ParagraphLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quindle {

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
    auto* label = new ParagraphLabel({}, style, parent);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(style.colour)));
    setStyledText(label, text);
    return label;
}

void setStyledText(QLabel* label, const QString& text)
{
    // The text itself is the label's text; the property is what the tests of the screens read.
    label->setAccessibleName(text);
    label->setProperty("plainText", text);
    label->setText(text);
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
