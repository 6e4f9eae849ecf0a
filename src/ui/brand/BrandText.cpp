/*
 * Lays out and paints a fixed text, either from a recorded outline or with the widget's own font.
 * The constructor looks the recording up once, and the pointer it stores decides the branch taken
 * by the size hints, heightForWidth and paintEvent, so measuring and painting follow the same line
 * breaks.
 */
#include "BrandText.h"

#include "theme/Fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quindle {

namespace {
constexpr int wrapped = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
} // namespace

const TextOutline* brandTextOutline(const QString& text, const QFont& font)
{
    // The list is const once filled, so the pointers handed out into it stay valid while widgets
    // hold them; nobody who receives one owns it.
    static const std::vector<TextOutline> outlines = [] {
        initAssets();
        return TextOutline::load(QStringLiteral(":/assets/outlines/texts.qout"));
    }();
    const auto found = std::find_if(outlines.begin(), outlines.end(),
                                    [&](const TextOutline& outline) { return outline.matches(text, font); });
    return found == outlines.end() ? nullptr : &*found;
}

BrandText::BrandText(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _style(std::move(style))
    , _outline(brandTextOutline(_text, _style.font))
{
    setFont(_style.font);
    setAccessibleName(_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize BrandText::sizeHint() const
{
    if (!_outline)
        return fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), wrapped, _text).size();
    return {static_cast<int>(std::ceil(_outline->advance)), static_cast<int>(std::ceil(_outline->heightOf(1)))};
}

QSize BrandText::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the text as far as it likes; heightForWidth then answers
    // for the extra lines.
    return {0, sizeHint().height()};
}

int BrandText::heightForWidth(int width) const
{
    if (!_outline)
        return fontMetrics().boundingRect(QRect(0, 0, width, 2000), wrapped, _text).height();
    return static_cast<int>(std::ceil(_outline->heightOf(_outline->lines(width).size())));
}

void BrandText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!_outline) {
        painter.setPen(_style.colour);
        painter.drawText(rect(), wrapped, _text);
        return;
    }
    const QList<TextOutline::Line> lines = _outline->lines(width());
    // Centred vertically in the widget, as a label places its text.
    const qreal top = (height() - _outline->heightOf(lines.size())) / 2 + _outline->ascent;
    for (qsizetype i = 0; i < lines.size(); ++i)
        _outline->paint(painter, _style.colour, lines.at(i), QPointF(0, top + _outline->lineTop(i)));
}

} // namespace quindle
