/*
 * Builds the waiting page of a browser sign-in: a spinner, a heading for the current phase and an
 * explanation, with a way to cancel until the user is signed in. Phase and signedIn are read only
 * in the constructor, so showing a later phase takes a new LoadingBody.
 */
#include "LoadingBody.h"

#include "ScreenText.h"
#include "SignInStyles.h"
#include "brand/OnBlueTheme.h"
#include "theme/Colors.h"
#include "widgets/BusyIndicator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

// signedIn outranks the phase: with signedIn true, even waitingForBrowser gives the "Signed in"
// heading.
QString LoadingBody::headingFor(WebSignInPhase phase, bool signedIn)
{
    if (signedIn)
        return QStringLiteral("Signed in. Loading your VPN profile…");
    switch (phase) {
    case WebSignInPhase::startingBrowser:
        return QStringLiteral("Opening your browser…");
    case WebSignInPhase::waitingForBrowser:
        return QStringLiteral("Waiting for browser sign-in…");
    case WebSignInPhase::exchangingCode:
        return QStringLiteral("Completing sign-in…");
    case WebSignInPhase::fetchingMembership:
        return QStringLiteral("Loading your VPN profile…");
    // Takes the phases not named above, and any added later without a heading of their own.
    default:
        return QStringLiteral("Working…");
    }
}

LoadingBody::LoadingBody(const WebSignInState& state, bool signedIn, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Paired with the equal stretch at the end, which keeps the content centred whether or not the
    // cancel part is there.
    column->addStretch(1);
    auto* ring = new BusyIndicator(BusyIndicator::Shape::ring, QSize(36, 36), colors::white, 4, this);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(
        styledText(headingFor(state.phase, signedIn), _heading(26), this, Qt::AlignHCenter, "signInHeading"));
    column->addSpacing(12);
    auto* explanation = styledText(QStringLiteral("A browser tab should have opened. Complete sign-in there and "
                                                  "return here."),
                                   _style(plainText(12, 1.4)), this, Qt::AlignHCenter, "signInExplanation");
    column->addWidget(explanation);
    column->addSpacing(32);
    // Once signed in, neither the button nor the note that refers to it is made, so cancelPressed
    // cannot come from this page.
    if (!signedIn) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        AppTheme::setButtonRole(cancel, ButtonRole::outlined, onBlueTheme(AppTheme::lightTheme()));
        connect(cancel, &QPushButton::clicked, this, &LoadingBody::cancelPressed);
        column->addWidget(cancel);
        column->addSpacing(16);
        auto* note = styledText(QStringLiteral("Having trouble? Cancel and sign in with an email code instead."),
                                _style(plainText(12)), this, Qt::AlignHCenter, "signInNote");
        // The margins belong to the label itself, so its text gets 48 pixels less width than the
        // explanation and wraps sooner.
        note->setContentsMargins(24, 0, 24, 0);
        column->addWidget(note);
    }
    column->addStretch(1);
}

} // namespace quindle
