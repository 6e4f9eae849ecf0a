#pragma once

#include <QCoroTask>
#include <QWidget>

namespace quindle {

class Navigator;

// Tells a signed-in user that the account has no active plan, and offers the subscription page or
// another account.
class NoPlanScreen : public QWidget {
    Q_OBJECT
public:
    explicit NoPlanScreen(Navigator& navigator, QWidget* parent = nullptr);

    QCoro::Task<> _useDifferentAccount();

private:
    Navigator& _navigator;
};

} // namespace quindle
