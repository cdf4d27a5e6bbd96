#include "keyring/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>

namespace korvel {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Only a bus the session already has: with none, the D-Bus libraries
// would launch a bus of their own (through X11), and a bus that holds
// nothing is no keyring.
bool SessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// A Secret Service runs on the session bus, or the bus starts one on the
// first call (a keyring daemon that is installed but not yet running).
bool SecretServiceOnBus()
{
    if (!SessionBusKnown())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretServiceName).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretServiceName);
}

template <typename Job> Job* makeJob(const TSecretKey& key)
{
    auto* job = new Job(kKeyringService);
    job->setAutoDelete(true);
    // Never QtKeychain's own fallback: it keeps the secret in clear in a file.
    job->setInsecureFallback(false);
    job->setKey(KeyringEntryName(key));
    return job;
}

} // namespace

QString KeyringEntryName(const TSecretKey& key)
{
    return key.Name + u':' + key.User + u'@' + key.Host + u':' + QString::number(key.Port);
}

void KeychainSecretStore::Read(const TSecretKey& key, QObject* context, ReadDone done)
{
    if (!SecretServiceOnBus()) {
        done(std::nullopt);
        return;
    }
    auto* job = makeJob<QKeychain::ReadPasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (read->error() != QKeychain::NoError) {
            done(std::nullopt);
            return;
        }
        const QString secret = read->textData();
        if (secret.size() > kMaxSecretChars) {
            done(std::nullopt);
            return;
        }
        done(secret);
    });
    job->start();
}

void KeychainSecretStore::Write(const TSecretKey& key, const QString& secret, QObject* context, WriteDone done)
{
    if (!SecretServiceOnBus()) {
        done(false);
        return;
    }
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecretStore::Remove(const TSecretKey& key, QObject* context, WriteDone done)
{
    if (!SecretServiceOnBus()) {
        done(false);
        return;
    }
    auto* job = makeJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

} // namespace korvel
