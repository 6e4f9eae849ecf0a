#include "TrayHintDialog.h"

#include "screens/ScreenText.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ModernDialog.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int cardWidth = 400;
} // namespace

TrayHintDialog::TrayHintDialog(QWidget* parent)
    : CardDialog(parent, OutsideClick::ignored)
{
    setObjectName(QStringLiteral("trayHintDialog"));
    setWindowTitle(QStringLiteral("Still running in the tray"));

    QVBoxLayout* column = setCardColumn(cardWidth, QMargins(24, 24, 24, 20));

    auto* title = plainLabel(QStringLiteral("Still running in the tray"), this);
    title->setObjectName(QStringLiteral("trayHintTitle"));
    applyTextStyle(title, TextStyle::make(18, QFont::Bold, colors::mainText, 1.3));
    column->addWidget(title);
    column->addSpacing(10);

    column->addWidget(styledText(QStringLiteral("Quindle keeps running in the system tray so your VPN stays connected. "
                                                "Click the tray icon to reopen it, or choose Quit from its menu to "
                                                "exit completely."),
                                 AppTheme::mediumBody(), this, Qt::AlignLeft, "trayHintText"));
    column->addSpacing(24);

    auto* gotIt = new QPushButton(QStringLiteral("Got it"), this);
    gotIt->setObjectName(QStringLiteral("trayHintGotIt"));
    gotIt->setCursor(Qt::PointingHandCursor);
    gotIt->setStyleSheet(QStringLiteral("QPushButton { background: #009FE3; color: white; border: 2px solid #009FE3;"
                                        " border-radius: 12px; min-height: %1px; padding: 0 24px;"
                                        " font-size: 16px; font-weight: 600; outline: none; }"
                                        "QPushButton:hover { background: #0A93D1; border-color: #0A93D1; }"
                                        "QPushButton:pressed { background: #0085BF; border-color: #0085BF; }")
                             .arg(AppTheme::buttonHeight - 4));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(gotIt);
    column->addLayout(buttons);
    connect(gotIt, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<> TrayHintDialog::showOver(QWidget* screen)
{
    auto closed = std::make_unique<Settlement<>>();
    auto* dialog = new TrayHintDialog(screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Destroyed counts as closed too: the screen, and the dialog with it, may go while it is up.
    connect(dialog, &QDialog::finished, closed.get(), [outcome = closed.get()] { outcome->settle(); });
    connect(dialog, &QObject::destroyed, closed.get(), [outcome = closed.get()] { outcome->settle(); });
    dialog->open();
    co_await closed->wait();
}

} // namespace quindle
