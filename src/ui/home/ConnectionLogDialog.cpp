/*
 * Shows a log that can grow while the dialog is open, with a button that copies it. setLog is the
 * entry for new text: it keeps the trimmed log in _log for copying, and passes a shortened form of
 * its lines to _follow, which edits the text view in place instead of refilling it. _lines mirrors
 * what the view holds, and each update is compared with it, so the two must change together. The
 * view sticks to the newest line only if it was already at the end.
 */
#include "ConnectionLogDialog.h"

#include "HomePresentation.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quindle {

namespace {

constexpr int headerIcon = 22;
constexpr int buttonIcon = 18;

// An empty text gives no lines at all; split would return a single empty one, and _follow would
// then take the view for filled.
QStringList linesOf(const QString& trimmed)
{
    QStringList lines = trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = ConnectionLogDialog::shownLine(line);
    return lines;
}

QFont logFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

} // namespace

ConnectionLogDialog::ConnectionLogDialog(const QString& log, QWidget* parent)
    : CardDialog(parent, OutsideClick::closes)
{
    setObjectName(QStringLiteral("connectionLogDialog"));
    setWindowTitle(home::texts::connectionLog);
    setAccessibleName(home::texts::connectionLog);
    // A new dialog starts again with "Copy".
    setAttribute(Qt::WA_DeleteOnClose);

    QVBoxLayout* column = setCardColumn(cardWidth, QMargins(20, 14, 20, 20));
    card()->setFixedHeight(cardHeight);
    column->addWidget(_buildHeader());
    column->addSpacing(12);

    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("logDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colors::border);
    divider->setPalette(line);
    // The divider runs from edge to edge of the card.
    column->addWidget(divider);
    column->setStretchFactor(divider, 0);
    column->addSpacing(16);

    // Two pages share the space below the divider: the notice for an empty log and the text view.
    // setLog chooses between them.
    _body = new QStackedWidget(this);
    _empty = plainLabel(home::texts::emptyLog, _body);
    _empty->setObjectName(QStringLiteral("logEmptyText"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    applyTextStyle(_empty, AppTheme::mediumBody().withColour(colors::secondaryText));
    _text = new QPlainTextEdit(_body);
    _text->setObjectName(QStringLiteral("logText"));
    _text->setAccessibleName(home::texts::connectionLog);
    _text->setReadOnly(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _text->setFont(logFont());
    _text->setFrameShape(QFrame::NoFrame);
    _text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F9FAFB; color: #101828; border: 1px solid "
                                        "#E4E7EC; border-radius: 12px; padding: 6px 4px 6px 10px;"
                                        " selection-background-color: #009FE3; selection-color: white; }"));
    _body->addWidget(_empty);
    _body->addWidget(_text);
    column->addWidget(_body, 1);

    // Comes last because setLog uses the copy button, both pages and the text view.
    setLog(log);
}

QWidget* ConnectionLogDialog::_buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("logIcon"));
    icon->setPixmap(iconPixmap(Icon::description, colors::brandBlue, headerIcon, devicePixelRatioF()));
    row->addWidget(icon);
    auto* title = plainLabel(home::texts::connectionLog, header);
    title->setObjectName(QStringLiteral("logTitle"));
    applyTextStyle(title, TextStyle::make(18, QFont::DemiBold, colors::mainText, 1.3));
    row->addWidget(title);
    row->addStretch(1);

    _copyButton = new QPushButton(home::texts::copy, header);
    _copyButton->setObjectName(QStringLiteral("logCopyButton"));
    AppTheme::setButtonRole(_copyButton, ButtonRole::text, AppTheme::lightTheme());
    _copyButton->setIconSize(QSize(buttonIcon, buttonIcon));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then
    // trigger the copy.
    _copyButton->setAutoDefault(false);
    row->addWidget(_copyButton);

    _closeButton = new QToolButton(header);
    _closeButton->setObjectName(QStringLiteral("logCloseButton"));
    _closeButton->setToolTip(home::texts::close);
    _closeButton->setAccessibleName(home::texts::close);
    _closeButton->setIcon(iconFor(Icon::close, colors::secondaryText, 20));
    _closeButton->setIconSize(QSize(20, 20));
    _closeButton->setFixedSize(36, 36);
    _closeButton->setCursor(Qt::PointingHandCursor);
    _closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; background: "
                                               "transparent; } QToolButton:hover, QToolButton:focus { background: "
                                               "#F2F4F7; }"));
    row->addWidget(_closeButton);

    connect(_copyButton, &QPushButton::clicked, this, &ConnectionLogDialog::_copy);
    connect(_closeButton, &QToolButton::clicked, this, &ConnectionLogDialog::reject);
    // Gives the button its first icon and accessible name, which the code above leaves unset.
    _showCopyState();
    return header;
}

QString ConnectionLogDialog::shownLine(const QString& line)
{
    // "[HH:mm] " and then openvpn's "2027-01-01 23:56:35 " (2.5 and later) or "Fri Jan  1 23:56:35 2027 ".
    static const QRegularExpression doubled(QStringLiteral(
        R"(^(\[\d\d:\d\d\] )(?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d|[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}) )"));
    // Group 1 is the leading clock with its space, and the match ends after the space behind the
    // second stamp, so "[23:56] ", a stamp and "Connected" become "[23:56] Connected". The pattern
    // is anchored at the start: a stamp further along stays, and a line without both parts is
    // returned unchanged.
    const QRegularExpressionMatch match = doubled.match(line);
    return match.hasMatch() ? match.captured(1) + line.mid(match.capturedEnd()) : line;
}

void ConnectionLogDialog::setLog(const QString& log)
{
    const QString trimmed = log.trimmed();
    // An unchanged log leaves the view alone, with its scroll position and selection.
    if (trimmed != _log) {
        _log = trimmed;
        _follow(linesOf(trimmed));
    }
    _copyButton->setVisible(!_log.isEmpty());
    _body->setCurrentWidget(_log.isEmpty() ? static_cast<QWidget*>(_empty) : _text);
}

void ConnectionLogDialog::_follow(const QStringList& lines)
{
    // Must be read before the edits below, which change the scroll range. A view with no lines yet
    // counts as being at the end.
    const bool followEnd = _lines.isEmpty() || _atEnd();
    // The longest tail of the lines shown that the new lines begin with: the lines that dropped off
    // the front (the log keeps a bounded number) go, the rest stays, the new ones are added.
    qsizetype dropped = -1;
    // Trying the smallest k first finds the longest overlap. With a, b, c, d shown and c, d, e
    // arriving, k = 0 is skipped as 4 lines cannot fit in 3, k = 1 fails on b against c, and k = 2
    // matches c, d, so two lines are dropped. The size check also keeps std::equal from reading
    // past the end of the new lines.
    for (qsizetype k = 0; k < _lines.size(); ++k) {
        const qsizetype kept = _lines.size() - k;
        if (kept <= lines.size() && std::equal(_lines.cbegin() + k, _lines.cend(), lines.cbegin())) {
            dropped = k;
            break;
        }
    }
    // No overlap: the first fill, a log with nothing in common with the old one, or one that
    // became empty.
    if (dropped < 0) {
        _text->setPlainText(lines.join(QLatin1Char('\n')));
    } else {
        // Selects from the start of the text to the start of the first kept line, line breaks
        // included. This relies on each line being one block; dropped is always less than the
        // number of lines, so there is a block to stop at.
        if (dropped > 0) {
            QTextCursor front(_text->document());
            front.movePosition(QTextCursor::Start);
            front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(dropped));
            front.removeSelectedText();
        }
        // In the example above, 4 - 2 = 2 lines are kept and only e is inserted, after a line
        // break that opens its block. If the new lines end where the kept ones do, nothing is
        // inserted.
        const qsizetype kept = _lines.size() - dropped;
        if (kept < lines.size()) {
            QTextCursor back(_text->document());
            back.movePosition(QTextCursor::End);
            back.insertText(QLatin1Char('\n') + lines.mid(kept).join(QLatin1Char('\n')));
        }
    }
    // Replaced only now, since the counts above need the old lines.
    _lines = lines;
    if (followEnd)
        _scrollToEnd();
}

bool ConnectionLogDialog::_atEnd() const
{
    // When the text fits without scrolling, value and maximum are equal, so a short log counts as
    // being at the end.
    const QScrollBar* bar = _text->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void ConnectionLogDialog::_scrollToEnd()
{
    // Moving the cursor clears any selection, which is why _follow calls this only for a reader
    // who is at the end.
    _text->moveCursor(QTextCursor::End);
    _text->verticalScrollBar()->setValue(_text->verticalScrollBar()->maximum());
}

void ConnectionLogDialog::_copy()
{
    // Copies the log as it was given, apart from the trimming, so the second time stamps that
    // shownLine hides are included.
    QGuiApplication::clipboard()->setText(_log);
    _copied = true;
    _showCopyState();
}

// Derives text, accessible name and icon from _copied alone, so whoever changes the flag must call
// this afterwards.
void ConnectionLogDialog::_showCopyState()
{
    const QString label = _copied ? home::texts::copied : home::texts::copy;
    _copyButton->setText(label);
    _copyButton->setAccessibleName(label);
    _copyButton->setIcon(iconFor(_copied ? Icon::check : Icon::contentCopy, colors::brandBlue, buttonIcon));
}

void ConnectionLogDialog::showEvent(QShowEvent* event)
{
    CardDialog::showEvent(event);
    // The newest lines in view; the layout only knows the text's height once shown.
    _scrollToEnd();
}

} // namespace quindle
