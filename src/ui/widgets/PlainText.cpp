/*
 * Keeps Qt from reading markup in label and tooltip text.
 */
#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace quindle {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so it is never taken as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace quindle
