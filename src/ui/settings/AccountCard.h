#pragma once

#include "account/MembershipStateNotifier.h"
#include "core/ProviderContainer.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;

namespace quindle {

class ElidedLabel;

// Who is signed in and the state of the plan, on the brand blue: the logo, the e-mail, the plan
// line and, only without an active plan, "Subscribe". It follows the membership state on its own,
// including the fresh holder that a reset leaves behind.
class _AccountCard : public QWidget {
    Q_OBJECT
public:
    explicit _AccountCard(ProviderContainer& container, QWidget* parent = nullptr);
    ~_AccountCard() override;

    void setEmail(const std::optional<QString>& email);

    QString emailText() const;
    QString planText() const;
    QPushButton* subscribeButton() const { return _subscribe; }

Q_SIGNALS:
    void subscribeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _attachMembership();
    void _rebuild();

    ProviderContainer& _container;
    std::shared_ptr<MembershipStateNotifier> _membership;
    StateHolder<MembershipState>::ListenerId _listener = 0;
    ElidedLabel* _email = nullptr;
    ElidedLabel* _plan = nullptr;
    QPushButton* _subscribe = nullptr;
};

} // namespace quindle
