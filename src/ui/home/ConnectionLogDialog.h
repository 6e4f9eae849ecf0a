#pragma once

#include "widgets/CardDialog.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quindle {

// The connection log over the dashboard: the tunnel's log as selectable monospaced text, newest
// lines in view, with a button that copies it. It follows the log while open: new lines are added
// to the text already shown, nothing is laid out again from the start.
class ConnectionLogDialog : public CardDialog {
    Q_OBJECT
public:
    // A log line as the dialog shows it: openvpn's own date and time, which follows the log's time
    // of day, is left out.
    static QString shownLine(const QString& line);

    static constexpr int cardWidth = 640;
    static constexpr int cardHeight = 520;

    explicit ConnectionLogDialog(const QString& log, QWidget* parent = nullptr);

    // The log as the tunnel's state holds it; white space at both ends is not shown.
    void setLog(const QString& log);
    // The log as shown (trimmed).
    const QString& shownLog() const { return _log; }
    bool hasCopied() const { return _copied; }
    QPlainTextEdit* textView() const { return _text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _buildHeader();
    void _copy();
    void _showCopyState();
    // Brings the shown text from `_lines` to `lines`, touching only what changed at either end.
    void _follow(const QStringList& lines);
    bool _atEnd() const;
    void _scrollToEnd();

    QString _log;
    QStringList _lines;
    bool _copied = false;
    QPushButton* _copyButton = nullptr;
    QToolButton* _closeButton = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _empty = nullptr;
    QPlainTextEdit* _text = nullptr;
};

} // namespace quindle
