#pragma once

#include "theme/TextStyle.h"

#include <QLabel>
#include <QTextDocument>

namespace quindle {

// A word-wrapping label of plain text whose lines follow each other at the style's line height.
// QLabel honours a line height only in rich text, and rich text lays out whatever markup a service's
// answer or a server's name brings; this label keeps Qt::PlainText and lays its text out itself, from
// a document that is only ever given plain text. Line breaks in the text are kept. text() is the
// text as given.
class ParagraphLabel : public QLabel {
    Q_OBJECT
public:
    ParagraphLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The document of the current text, font and alignment, laid out `width` wide.
    QTextDocument& _laidOut(int width) const;

    TextStyle _style;
    mutable QTextDocument _document;
    mutable QString _documentText;
    mutable QFont _documentFont;
    mutable Qt::Alignment _documentAlignment;
    mutable bool _documentBuilt = false;
};

} // namespace quindle
