#include "BlueBrandLayout.h"

#include "BrandGlobe.h"
#include "BrandLogo.h"
#include "BrandName.h"
#include "BrandText.h"
#include "OnBlueTheme.h"
#include "theme/Colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace quindle {

namespace {

// Two columns: the globe's side and the brand side share the width 5 : 4.
constexpr int globeShare = 5;
// Of 900 pixels, 900 * 5 / 9 = 500 go to the globe and the remaining 400 to the column.
constexpr int columnShare = 4;
constexpr int wideGlobeMax = 420;
constexpr int wideGlobeMargin = 40;
constexpr int wideColumnMax = 380;
constexpr QMargins wideColumnMargins{8, 32, 48, 32};
// One column.
constexpr int narrowGlobeMax = 360;
constexpr QMargins narrowMargins{24, 24, 24, 12};
constexpr int narrowGap = 24;

// The globe of the newest brand layout, and where the rotation of the last one that went stood.
// A new layout's globe goes on from there: one signed-out screen replacing another (the splash
// giving way to the login screen) shows one globe turning on, not a new one starting over.
struct DriftHandover {
    // Turns null when the globe is destroyed, which is how _build knows to use the saved phase.
    QPointer<BrandGlobe> globe;
    double phase = 0;
};

DriftHandover& driftHandover()
{
    static DriftHandover handover;
    return handover;
}

} // namespace

BlueBrandLayout::BlueBrandLayout(QWidget* body, QWidget* parent)
    : BlueBrandLayout(body, parent, GlobeTimings{})
{
}

BlueBrandLayout::BlueBrandLayout(QWidget* body, QWidget* parent, const GlobeTimings& timings)
    : QWidget(parent)
    , _body(body)
{
    setObjectName(QStringLiteral("blueBrandLayout"));
    setAutoFillBackground(false);
    _build(timings);
}

BlueBrandLayout::~BlueBrandLayout()
{
    DriftHandover& handover = driftHandover();
    // The child globe is still alive here, as QWidget deletes children after this body. If a newer
    // layout has taken over, its globe is the one recorded and the phase is left alone.
    if (handover.globe == _globe)
        handover.phase = _globe->driftPhase();
}

void BlueBrandLayout::_build(const GlobeTimings& timings)
{
    _globe = new BrandGlobe({.ink = GlobeInk::whiteOnBlue, .idleDrift = true}, this, timings);
    DriftHandover& handover = driftHandover();
    _globe->setDriftPhase(handover.globe ? handover.globe->driftPhase() : handover.phase);
    handover.globe = _globe;

    _column = new QWidget(this);
    _column->setObjectName(QStringLiteral("brandColumn"));
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(14);
    nameRow->addWidget(logo(52, _column), 0, Qt::AlignVCenter);
    _name = new BrandName(QStringLiteral("Quindle"), brandDisplayStyle(), _column);
    nameRow->addWidget(_name, 1, Qt::AlignVCenter);
    column->addLayout(nameRow);
    column->addSpacing(12);

    auto* tagline = new BrandText(QStringLiteral("Privacy, wherever you go."), taglineStyle(), _column);
    tagline->setObjectName(QStringLiteral("brandTagline"));
    column->addWidget(tagline);
    column->addSpacing(28);

    if (_body) {
        _body->setParent(_column);
        column->addWidget(_body);
    }
}

int BlueBrandLayout::_columnHeight(int width) const
{
    QLayout* layout = _column->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QSize BlueBrandLayout::minimumSizeHint() const
{
    const int width = 200;
    // No room is counted for the globe: at exactly this size the one-column form puts the column
    // at 48 and leaves the globe 48 - 24 - 24 = 0 pixels.
    return {width, narrowMargins.top() + narrowGap +
                       _columnHeight(width - narrowMargins.left() - narrowMargins.right()) + narrowMargins.bottom()};
}

void BlueBrandLayout::_arrangeTwoColumns()
{
    const int globeSide = width() * globeShare / (globeShare + columnShare);
    const int columnSide = width() - globeSide;

    // For a side 500 wide and 600 high: min(420, 500 - 80, 600 - 80) = 420, placed at x 40, y 90.
    // The bound of 0 covers windows smaller than the margins.
    const int globeSize =
        std::max(0, std::min({wideGlobeMax, globeSide - 2 * wideGlobeMargin, height() - 2 * wideGlobeMargin}));
    _globe->setGeometry((globeSide - globeSize) / 2, (height() - globeSize) / 2, globeSize, globeSize);

    const int available = columnSide - wideColumnMargins.left() - wideColumnMargins.right();
    const int columnWidth = std::max(0, std::min(wideColumnMax, available));
    const int columnHeight = _columnHeight(columnWidth);
    const int top = wideColumnMargins.top();
    const int room = height() - top - wideColumnMargins.bottom();
    // Centred between the margins; a column taller than that space starts at the top margin rather
    // than above it.
    _column->setGeometry(globeSide + wideColumnMargins.left(), top + std::max(0, (room - columnHeight) / 2),
                         columnWidth, columnHeight);
}

void BlueBrandLayout::_arrangeOneColumn()
{
    const int columnWidth = std::max(0, width() - narrowMargins.left() - narrowMargins.right());
    const int columnHeight = _columnHeight(columnWidth);
    const int columnTop = height() - narrowMargins.bottom() - columnHeight;
    _column->setGeometry(narrowMargins.left(), columnTop, columnWidth, columnHeight);

    // The globe takes the height the column leaves, centred in it.
    const int globeRoom = std::max(0, columnTop - narrowGap - narrowMargins.top());
    // In 400 by 800 with a column 400 high, columnWidth is 352, columnTop 388 and globeRoom 340,
    // so the globe is 340. It shrinks to nothing before the column gives up height.
    const int globeSize = std::min({narrowGlobeMax, columnWidth, globeRoom});
    _globe->setGeometry(narrowMargins.left() + (columnWidth - globeSize) / 2,
                        narrowMargins.top() + (globeRoom - globeSize) / 2, globeSize, globeSize);
}

void BlueBrandLayout::_arrange()
{
    if (isTwoColumns())
        _arrangeTwoColumns();
    else
        _arrangeOneColumn();
}

void BlueBrandLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _arrange();
}

bool BlueBrandLayout::event(QEvent* event)
{
    // The body may change its height (a message appears, a step changes): place it again.
    if (event->type() == QEvent::LayoutRequest)
        _arrange();
    return QWidget::event(event);
}

void BlueBrandLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors::brandBlue);
}

} // namespace quindle
