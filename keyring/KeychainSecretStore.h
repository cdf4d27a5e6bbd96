#pragma once
// The desktop's keyring, reached through the freedesktop Secret Service
// (GNOME Keyring, KWallet, KeePassXC) with QtKeychain. Entries belong to the
// service "Korvel"; each is named "<secret>:<user>@<host>:<port>", so
// `secret-tool search server Korvel` lists them. With no Secret Service on
// the session bus (none running and none the bus can start) every call
// answers at once that nothing was done, so the caller keeps the password in
// KORVEL.INI instead.

#include "keyring/SecretStore.h"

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
};

// The service every entry of Korvel belongs to.
inline const QString kKeyringService = QStringLiteral("Korvel");

// The entry's name within the service: "<secret>:<user>@<host>:<port>".
QString KeyringEntryName(const TSecretKey& key);

} // namespace korvel
