#pragma once

#include "widgets/CardDialog.h"
#include "widgets/ModernDialog.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace quindle {

// Offers to run the protocol finder: a compass badge, a title, a short explanation, "Find my
// protocol" and a button that declines with the caller's own words.
class PathfinderOfferDialog : public CardDialog {
    Q_OBJECT
public:
    static constexpr int cardWidth = 300;

    PathfinderOfferDialog(const QString& title, const QString& body, const QString& dismissLabel,
                          QWidget* parent = nullptr);
    ~PathfinderOfferDialog() override;

    // Opens the offer over `parent` (modal, without a nested event loop). True only when the user
    // takes it; the dismiss button and every other way of closing give false.
    static QCoro::Task<bool> ask(QWidget* parent, QString title, QString body, QString dismissLabel);

    // The offer open now, or null.
    static PathfinderOfferDialog* current();

    // Set before the dialog is opened to receive its result: true (taken), false (dismissed) or
    // nothing (closed another way).
    void setOutcome(DialogOutcome* outcome) { _outcome = outcome; }
    std::optional<bool> result() const { return _result; }

    void reject() override;

private:
    void _finish(std::optional<bool> result);

    QPointer<DialogOutcome> _outcome;
    std::optional<bool> _result;
    bool _finished = false;
};

} // namespace quindle
