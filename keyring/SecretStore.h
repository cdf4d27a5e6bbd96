#pragma once
// A store of an account's named secrets: its password now, other secrets of
// the same account later. Each secret is found by its name and the
// account's user, host and port. Answers come back through a callback, so a
// store that waits for the user (a keyring asking to be unlocked, which can
// take minutes) never blocks the window. A store that knows the answer at
// once (no keyring on the bus) may call back before the call returns.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel {

// The name of the account's password among its secrets.
inline const QString kPasswordSecret = QStringLiteral("password");
// The name of an OAuth2 account's refresh token among its secrets.
inline const QString kRefreshTokenSecret = QStringLiteral("refresh-token");

struct TSecretKey {
    QString Name;
    QString User;
    QString Host;
    int Port = 0;

    bool operator==(const TSecretKey&) const = default;
};

// What a write can reach in this run.
enum class TKeyringState {
    Absent, // no keyring on the session bus
    Declined, // the keyring refused a write, or the user closed its prompt: no more are asked of it
    Usable,
};

class SecretStore {
public:
    // The secret, or nothing when the store did not give it (no such
    // entry, no store, or the user refused to unlock it).
    using ReadDone = std::function<void(const std::optional<QString>& secret)>;
    // True when the store did what was asked.
    using WriteDone = std::function<void(bool done)>;

    virtual ~SecretStore() = default;

    // Each callback runs on this thread, and not at all once context has gone.
    virtual void Read(const TSecretKey& key, QObject* context, ReadDone done) = 0;
    virtual void Write(const TSecretKey& key, const QString& secret, QObject* context, WriteDone done) = 0;
    // Removing an entry that is not there counts as done.
    virtual void Remove(const TSecretKey& key, QObject* context, WriteDone done) = 0;

    virtual TKeyringState State() const = 0;
};

} // namespace korvel
