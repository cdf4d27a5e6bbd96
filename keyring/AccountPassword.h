#pragma once
// The account's password, wherever it is kept: in the desktop's keyring when
// one takes it (KORVEL.INI then says POPPasswordStore=keyring and holds no
// POPPassword), else scrambled in KORVEL.INI. Loading a file that points to
// the keyring leaves the password to be fetched: a check fetches it before
// it starts, and the account dialog before it saves an unchanged password.
// Saving moves a password found in the file into the keyring when the
// keyring takes it, and removes the entry of an account whose user, host or
// port changed. QtCore only.

#include "keyring/SecretStore.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace korvel {

// The sentence shown when the keyring does not hand over the password.
inline const QString kKeyringDidNotGiveText = QStringLiteral("The keyring did not give Korvel the password");

class AccountPassword : public QObject {
    Q_OBJECT

public:
    // section is where the account's keys live in the file (AccountSection).
    AccountPassword(IniFile settings, SecretStore& store, TAccount& account, QObject* parent = nullptr,
                    QString section = kSettingsSection);

    // Reads the account from the file into the account.
    void Load();
    // Load has run: the account in memory is the one to show.
    bool Loaded() const { return loaded_; }

    TPasswordPlace Place() const { return place_; }
    // One line for the account dialog: where the account's secret is kept,
    // for the sign-in the account uses or the one given: the password, or
    // for OAuth2 the sign-in token (the refresh token).
    QString PlaceText() const { return PlaceText(account_.SignIn); }
    QString PlaceText(TSignIn signIn) const;

    // False while the password still lies in the keyring, not yet fetched.
    bool PasswordAtHand() const { return !pending_; }
    // done(true) once the account holds its password (at once when it is
    // at hand); done(false) when the keyring did not give it, or gave an
    // empty one: no empty password goes to a server in its place.
    void Fetch(QObject* context, std::function<void(bool given)> done);

    // Stores the account (the one the user typed, already in use) in the
    // keyring and the file; done gets a failure ("Unable to write to ...")
    // when the file refused a write. An empty password stays in the file, as typed.
    void Save(const TAccount& typed, QObject* context, std::function<void(const Outcome& saved)> done);

    // The account is removed: its keyring entry goes, if it has one.
    void ForgetEntry();

signals:
    // The keyring handed over the password; it is in the account now.
    void PasswordGiven(const QString& password);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };

    void answerWaiters();
    void finishSave(const TAccount& typed, TPasswordPlace place, const QPointer<QObject>& context,
                    const std::function<void(const Outcome&)>& done);

    IniFile settings_;
    QString section_;
    SecretStore& store_;
    TAccount& account_;
    TPasswordPlace place_ = TPasswordPlace::SettingsFile;
    bool pending_ = false;
    bool loaded_ = false;
    bool reading_ = false;
    // The keyring entry that holds the saved password, when one does.
    std::optional<TSecretKey> entry_;
    QList<Waiter> waiters_;
};

// The key of the account's password.
TSecretKey PasswordKey(const TAccount& account);

} // namespace korvel
