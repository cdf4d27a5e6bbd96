// What a check waits for before it connects: the password the keyring
// keeps and the access token of an OAuth2 account (a refused token is
// refreshed once in each check). Neither wait holds another mailbox: the
// turn ends while it goes on, the pane says so, the mailbox is checked as
// soon as the wait is over, and a failure is told at its next turn in a box
// that holds no one either.

#include "app/CheckCycle.h"

#include "app/CheckCycleView.h"
#include "base/MessageBox.h"
#include "base/ServerText.h"
#include "keyring/AccountPassword.h"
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

void CheckCycle::cancelWaits()
{
    if (awaitingToken_ && signIn_)
        signIn_->Cancel();
    awaitingToken_ = false;
    // A keyring that answers later is not heard.
    ++passwordRequest_;
    awaitingPassword_ = false;
    retryNext_ = false;
    failureToTell_.clear();
}

bool CheckCycle::tellFailureOfAWait()
{
    if (failureToTell_.isEmpty())
        return false;
    tellFailureAside(std::exchange(failureToTell_, {}));
    return true;
}

void CheckCycle::waitEnded(bool ready, const QString& failure)
{
    if (!ready) {
        ShowStatus(accountLabel().isEmpty() ? failure : accountLabel() + QStringLiteral(": ") + failure);
        failureToTell_ = failure;
    }
    // Its next turn checks the mailbox, or tells the failure.
    readySoon();
}

bool CheckCycle::waitForPassword()
{
    if (awaitingPassword_) {
        yieldTurn(QStringLiteral("Waiting for the keyring"));
        return true;
    }
    // An OAuth2 account signs in with a token, never with a password.
    if (!password_ || password_->PasswordAtHand() || account_.SignIn == TSignIn::OAuth2)
        return false;
    if (tellFailureOfAWait())
        return true;
    awaitingPassword_ = true;
    yieldTurn(QStringLiteral("Waiting for the keyring"));
    const int request = ++passwordRequest_;
    password_->Fetch(this, [this, request](bool given) {
        if (request != passwordRequest_)
            return;
        awaitingPassword_ = false;
        // Stopped or closing meanwhile: the check is not wanted any more.
        if (shutDown_ || stoppedByUser_)
            return;
        waitEnded(given, kKeyringDidNotGiveText);
    });
    return true;
}

bool CheckCycle::waitForAccessToken()
{
    if (awaitingToken_) {
        yieldTurn(signIn_ && signIn_->InBrowser() ? QStringLiteral("Waiting for the sign-in in the browser")
                                                  : QStringLiteral("Waiting for the sign-in"));
        return true;
    }
    if (!signIn_ || account_.SignIn != TSignIn::OAuth2)
        return false;
    if (tellFailureOfAWait())
        return true;
    // The account as the dialog saved it last: a new provider or mailbox
    // starts without the old one's tokens.
    signIn_->SetAccount(account_);
    if (std::exchange(tokenJustGranted_, false))
        return false;
    const bool refreshNow = std::exchange(refreshToken_, false);
    if (!refreshNow && signIn_->TokenFresh())
        return false;
    awaitingToken_ = true;
    // The turn ends at once; the answer comes later.
    yieldTurn(QStringLiteral("Waiting for the sign-in"));
    signIn_->Obtain(this, refreshNow, [this](TTokenOutcome outcome, const QString& text) {
        awaitingToken_ = false;
        if (shutDown_ || stoppedByUser_)
            return;
        const bool granted = outcome == TTokenOutcome::Granted;
        if (granted)
            tokenJustGranted_ = true;
        else
            retryNext_ = false;
        waitEnded(granted, text);
    });
    return true;
}

void CheckCycle::yieldTurn(const QString& waiting)
{
    const QString label = accountLabel();
    ShowStatus(label.isEmpty() ? waiting : waiting + QStringLiteral(": ") + label);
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

void CheckCycle::tellFailureAside(const QString& text)
{
    // The turn ends first: the other accounts are checked while the user
    // reads the box, and this one is left out until it is answered.
    checkEnded();
    failureBoxOpen_ = true;
    const bool continueChecking = view_.AskErrorResponse(ShownServerText(text));
    failureBoxOpen_ = false;
    if (shutDown_ || continueChecking)
        return;
    stopChecking();
}

} // namespace korvel
