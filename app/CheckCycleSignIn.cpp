// A check's OAuth2 sign-in: the access token fetched before the check, a
// refused token refreshed once in each check, and in a round of several
// accounts a sign-in that never holds the others (the turn ends while it
// waits; its failure is told in a box that holds no one either).

#include "app/CheckCycle.h"

#include "app/CheckCycleView.h"
#include "base/MessageBox.h"
#include "base/ServerText.h"
#include "oauth/OAuthSignIn.h"

#include <QTimer>

#include <utility>

namespace korvel {

void CheckCycle::SetSignIn(OAuthSignIn* signIn)
{
    signIn_ = signIn;
    if (signIn_)
        connect(signIn_, &OAuthSignIn::SettingsWriteRefused, this, [](const QString& text) { ShowMessage(text); });
}

void CheckCycle::cancelSignIn()
{
    if (awaitingToken_ && signIn_)
        signIn_->Cancel();
    awaitingToken_ = false;
    retryNext_ = false;
    signInFailure_.clear();
}

bool CheckCycle::waitForAccessToken()
{
    if (awaitingToken_) {
        if (sharesRound())
            yieldTurnToSignIn();
        return true;
    }
    if (!signIn_ || account_.SignIn != TSignIn::OAuth2)
        return false;
    if (!signInFailure_.isEmpty()) {
        const QString text = std::exchange(signInFailure_, {});
        if (sharesRound())
            tellSignInFailure(text);
        else
            askAfterFailure(text);
        return true;
    }
    // The account as the dialog saved it last: a new provider or mailbox
    // starts without the old one's tokens.
    signIn_->SetAccount(account_);
    if (std::exchange(tokenJustGranted_, false))
        return false;
    const bool refreshNow = std::exchange(refreshToken_, false);
    if (!refreshNow && signIn_->TokenFresh())
        return false;
    awaitingToken_ = true;
    mailCheckTimer_.stop();
    // In a round of several the turn ends at once and the answer comes
    // later; alone, the check goes on with the answer.
    const bool yielded = sharesRound();
    if (yielded)
        yieldTurnToSignIn();
    signIn_->Obtain(this, refreshNow, [this, yielded](TTokenOutcome outcome, const QString& text) {
        awaitingToken_ = false;
        if (shutDown_ || stoppedByUser_)
            return;
        if (outcome != TTokenOutcome::Granted) {
            retryNext_ = false;
            if (!yielded)
                return askAfterFailure(text);
            ShowStatus(accountLabel().isEmpty() ? text : accountLabel() + QStringLiteral(": ") + text);
            signInFailure_ = text;
            return;
        }
        tokenJustGranted_ = true;
        if (!yielded)
            StartCheckingMail();
        else if (OnSignedIn)
            // After the end of the turn, which may still be on its way.
            QTimer::singleShot(0, this, [this] {
                if (OnSignedIn && !shutDown_ && !stoppedByUser_)
                    OnSignedIn();
            });
    });
    return true;
}

void CheckCycle::yieldTurnToSignIn()
{
    const QString label = accountLabel();
    ShowStatus(label.isEmpty() ? QStringLiteral("Waiting for the sign-in")
                               : QStringLiteral("Waiting for the sign-in: ") + label);
    checkEnded();
}

void CheckCycle::AccessTokenRefused(const QString& text)
{
    if (retryCheck_ || !signIn_)
        return AbortCheck(text);
    // The provider may have ended the token early: one more check with a
    // new one, started once this socket's event has run to its end.
    retryNext_ = true;
    dropCheck();
    refreshToken_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!shutDown_ && !stoppedByUser_)
            StartCheckingMail();
    });
}

void CheckCycle::tellSignInFailure(const QString& text)
{
    // The turn ends first: the other accounts are checked while the user
    // reads the box, and this one is left out until it is answered.
    checkEnded();
    signInBoxOpen_ = true;
    const bool continueChecking = view_.AskErrorResponse(ShownServerText(text));
    signInBoxOpen_ = false;
    if (shutDown_ || continueChecking)
        return;
    if (stopAll_)
        stopAll_();
    else
        StopCheckingAfterError();
}

} // namespace korvel
