#include "ParagraphLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace quindle {

namespace {

// Qt sets the baseline at four fifths of a fixed line, so a tight pitch leaves the last line's
// descenders below the paragraph, where the label would cut them off; a bottom margin keeps room
// for them.
QTextBlockFormat paragraphFormat(const TextStyle& style, const QFont& font)
{
    QTextBlockFormat format;
    if (style.lineHeight <= 0)
        return format;
    TextStyle shown = style;
    shown.font = font;
    const qreal pitch = shown.linePitch();
    format.setLineHeight(pitch, QTextBlockFormat::FixedHeight);
    const qreal descenders = QFontMetricsF(font).tightBoundingRect(QStringLiteral("gjpqy")).bottom();
    format.setBottomMargin(std::max(0.0, std::ceil(descenders - pitch / 5)));
    return format;
}

} // namespace

ParagraphLabel::ParagraphLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : QLabel(parent)
    , _style(style)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    applyTextStyle(this, style);
    setText(text);
}

QTextDocument& ParagraphLabel::_laidOut(int width) const
{
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (!_documentBuilt || _documentText != text() || _documentFont != font() || _documentAlignment != horizontal) {
        _documentBuilt = true;
        _documentText = text();
        _documentFont = font();
        _documentAlignment = horizontal;
        _document.setDocumentMargin(0);
        _document.setDefaultFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(horizontal);
        _document.setDefaultTextOption(option);
        // One paragraph with line breaks in it, so that the bottom margin comes once, after the
        // last line.
        QString lines = text();
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        _document.setPlainText(lines);
        QTextCursor all(&_document);
        all.select(QTextCursor::Document);
        QTextBlockFormat format = paragraphFormat(_style, font());
        format.setAlignment(horizontal);
        all.setBlockFormat(format);
    }
    if (!qFuzzyCompare(_document.textWidth(), qreal(width)))
        _document.setTextWidth(width);
    return _document;
}

int ParagraphLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    return int(std::ceil(_laidOut(inner).size().height())) + margins.top() + margins.bottom();
}

QSize ParagraphLabel::sizeHint() const
{
    // The shape a rich-text label asks for: the document's own idea of a good width for its text.
    // A window that takes its height from its sizeHint() gets the room it got before this label
    // laid out plain text.
    QTextDocument& document = _laidOut(1);
    document.adjustSize();
    const QMargins margins = contentsMargins();
    return {int(std::ceil(document.size().width())) + margins.left() + margins.right(),
            int(std::ceil(document.size().height())) + margins.top() + margins.bottom()};
}

QSize ParagraphLabel::minimumSizeHint() const
{
    // As QLabel has it: the widest word by the height of the text laid out on as few lines as it
    // takes; the layout asks heightForWidth() for the width it gives.
    return {QLabel::minimumSizeHint().width(), std::min(heightForWidth(QWIDGETSIZE_MAX), sizeHint().height())};
}

void ParagraphLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    QTextDocument& document = _laidOut(area.width());
    const int height = int(std::ceil(document.size().height()));
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    painter.translate(area.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    document.documentLayout()->draw(&painter, context);
}

} // namespace quindle
