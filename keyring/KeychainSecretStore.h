#pragma once
// The desktop's keyring, reached through the freedesktop Secret Service
// (GNOME Keyring, KWallet, KeePassXC) with QtKeychain. Entries belong to the
// service "Korvel"; each is named "<secret>:<user>@<host>:<port>", so
// `secret-tool search server Korvel` lists them. With no Secret Service on
// the session bus (none running and none the bus can start) every call
// answers at once that nothing was done, so the caller keeps the password in
// KORVEL.INI instead. A keyring that refuses a write (GNOME Keyring with no
// default keyring asks the user to make one, and the user closed that
// prompt) is asked no more writes in this run: each answers at once that
// nothing was done. Each entry stored is labelled with what it holds
// ("Korvel password for alice@mail.example.org"); the label is only for
// people, entries are found by their service and name.

#include "keyring/SecretStore.h"

#include <memory>

namespace korvel {

class KeychainSecretStore final : public SecretStore {
public:
    // The longest secret taken from the keyring. Passwords are far shorter
    // and OAuth2 refresh tokens at most a couple of thousand characters;
    // anything longer was not put there by Korvel and is not handed to a
    // server.
    static constexpr qsizetype kMaxSecretChars = 4096;

    void Read(const TSecretKey& key, QObject* context, ReadDone done) override;
    void Write(const TSecretKey& key, const QString& secret, QObject* context, WriteDone done) override;
    void Remove(const TSecretKey& key, QObject* context, WriteDone done) override;
    TKeyringState State() const override;

private:
    // Shared with the jobs in flight, which may end after the store has gone.
    std::shared_ptr<bool> writeRefused_ = std::make_shared<bool>(false);
};

// The service every entry of Korvel belongs to.
inline const QString kKeyringService = QStringLiteral("Korvel");

// The entry's name within the service: "<secret>:<user>@<host>:<port>".
QString KeyringEntryName(const TSecretKey& key);

} // namespace korvel
