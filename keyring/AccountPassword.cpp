/*
 * Keeps one account's password in step between the settings file, the keyring and the account in
 * memory. Load learns where the password is and, for the keyring, leaves it pending; Fetch reads
 * it and answers those waiting; Save writes the keyring first and the file second, so that the
 * file records the place that worked. pending_ and entry_ link the three. A keyring answer may
 * come before the call returns or much later, so state is set before asking and checked again on
 * the answer.
 */
#include "keyring/AccountPassword.h"

#include "base/Util.h"
#include "settings/SettingsKeys.h"

#include <utility>

namespace korvel {

TSecretKey PasswordKey(const TAccount& account)
{
    return TSecretKey {kPasswordSecret, account.MailUser, account.MailServer, account.MailPort};
}

AccountPassword::AccountPassword(IniFile settings, SecretStore& store, TAccount& account, QObject* parent,
                                 QString section)
    : QObject(parent)
    , settings_(std::move(settings))
    , section_(std::move(section))
    , store_(store)
    , account_(account)
{
}

void AccountPassword::Load()
{
    account_ = ReadAccountSettings(settings_, section_);
    loaded_ = true;
    place_ = ReadPasswordPlace(settings_, section_);
    pending_ = place_ == TPasswordPlace::Keyring;
    entry_.reset();
    // The key is made from the account just read, so this must follow ReadAccountSettings. Fetch
    // dereferences entry_ while pending_ is set.
    if (pending_)
        entry_ = PasswordKey(account_);
}

QString AccountPassword::PlaceText(TSignIn signIn) const
{
    const TKeyringState keyring = store_.State();
    const QString declined = QStringLiteral("The keyring was not opened, so the %1 is kept scrambled in KORVEL.INI.");
    if (signIn == TSignIn::OAuth2) {
        const QString token = QStringLiteral("sign-in token");
        if (keyring == TKeyringState::Declined)
            return declined.arg(token);
        // A refresh token found in the file is reported as kept there even when the keyring is
        // usable.
        if (keyring == TKeyringState::Absent || !ReadFileSecret(settings_, keys::OAuthRefreshToken, section_).isEmpty())
            return QStringLiteral("No password: the sign-in token is kept scrambled in KORVEL.INI.");
        return QStringLiteral("No password: the sign-in token is kept in the desktop's keyring.");
    }
    // place_ is where the password was last loaded from or saved to, so it counts before a write
    // the keyring refused since.
    if (place_ == TPasswordPlace::Keyring)
        return QStringLiteral("The password is kept in the desktop's keyring.");
    if (keyring == TKeyringState::Declined)
        return declined.arg(QStringLiteral("password"));
    return QStringLiteral("The password is kept scrambled in KORVEL.INI.");
}

void AccountPassword::Fetch(QObject* context, std::function<void(bool given)> done)
{
    if (!pending_) {
        done(true);
        return;
    }
    // Queued before the test of reading_, so that callers who come during a read share its answer
    // instead of starting another.
    waiters_.append(Waiter {context, std::move(done)});
    if (reading_)
        return;
    // Set before Read, which may call back before it returns; set afterwards, it would stay true
    // and no later fetch would read.
    reading_ = true;
    const TSecretKey key = *entry_;
    store_.Read(key, this, [this, key](const std::optional<QString>& secret) {
        reading_ = false;
        // A save meanwhile has put the password in the account: that one counts.
        const QString password = secret ? FirstLine(*secret) : QString();
        // The entry may have changed while the keyring waited for the user, hence the comparison
        // with the copied key. A missing or empty secret leaves pending_ set: the waiters get
        // false, and a later Fetch asks again.
        if (pending_ && entry_ == key && !password.isEmpty()) {
            account_.MailPassword = password;
            pending_ = false;
            emit PasswordGiven(password);
        }
        answerWaiters();
    });
}

void AccountPassword::answerWaiters()
{
    // A waiter may fetch again (a new check): it joins a fresh list.
    const QList<Waiter> waiters = std::exchange(waiters_, {});
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.done(!pending_);
    }
}

void AccountPassword::Save(const TAccount& typed, QObject* context, std::function<void(const Outcome& saved)> done)
{
    const QPointer<QObject> caller(context);
    if (typed.MailPassword.isEmpty()) {
        finishSave(typed, TPasswordPlace::SettingsFile, caller, done);
        return;
    }
    // The typed account is captured by value, because the write can outlast this call.
    store_.Write(PasswordKey(typed), typed.MailPassword, this, [this, typed, caller, done](bool stored) {
        finishSave(typed, stored ? TPasswordPlace::Keyring : TPasswordPlace::SettingsFile, caller, done);
    });
}

void AccountPassword::ForgetEntry()
{
    // entry_ is cleared before the removal is asked for, so a second call does nothing.
    if (const std::optional<TSecretKey> entry = std::exchange(entry_, std::nullopt))
        store_.Remove(*entry, this, [](bool) {});
}

void AccountPassword::finishSave(const TAccount& typed, TPasswordPlace place, const QPointer<QObject>& context,
                                 const std::function<void(const Outcome&)>& done)
{
    // The password typed is the account's now, wherever it ends up.
    pending_ = false;
    const Outcome written = WriteAccountSettings(settings_, typed, place, section_);
    if (written.Succeeded()) {
        // entry_ changes only once the file is written; after a failed write the file may still
        // point to the old entry, which therefore stays. If user, host and port are unchanged, old
        // equals the new entry_, and removing it would delete the password just stored.
        const std::optional<TSecretKey> old = std::exchange(entry_, std::nullopt);
        place_ = place;
        if (place == TPasswordPlace::Keyring)
            entry_ = PasswordKey(typed);
        // The file no longer points to the old entry: it goes. When the
        // keyring refuses, the entry stays behind, holding what it held.
        if (old && old != entry_)
            store_.Remove(*old, this, [](bool) {});
    }
    if (context)
        done(written);
}

} // namespace korvel
