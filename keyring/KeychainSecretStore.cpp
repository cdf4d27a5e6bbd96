#include "keyring/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>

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

// What the keyring shows the user for the entry: "Korvel password for
// <user>@<host>", "Korvel sign-in token for <user>@<host>".
QString KeyringEntryLabel(const TSecretKey& key)
{
    const QString what = key.Name == kPasswordSecret ? QStringLiteral("password")
        : key.Name == kRefreshTokenSecret              ? QStringLiteral("sign-in token")
                                                      : key.Name;
    return QStringLiteral("Korvel %1 for %2@%3").arg(what, key.User, key.Host);
}

// The Secret Service's own names, for labelling an entry QtKeychain stored.
const QString kSecretServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kSecretItemInterface = QStringLiteral("org.freedesktop.Secret.Item");

// QtKeychain labels every entry with the service's name alone; the entry is
// found by its attributes, which stay as QtKeychain wrote them. done runs
// once the keyring has answered, whether it took the label or not.
void LabelEntry(const TSecretKey& key, QObject* context, std::function<void()> done)
{
    // The attributes travel as a{ss}, a type QtDBus learns here.
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage search = QDBusMessage::createMethodCall(kSecretServiceName, kSecretServicePath,
                                                         kSecretServiceInterface, QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes {{QStringLiteral("server"), kKeyringService},
                                             {QStringLiteral("user"), KeyringEntryName(key)}};
    search << QVariant::fromValue(attributes);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(search), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [key, context, done = std::move(done), bus](QDBusPendingCallWatcher* call) mutable {
                         call->deleteLater();
                         const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *call;
                         const QList<QDBusObjectPath> items
                             = found.isValid() ? found.argumentAt<0>() : QList<QDBusObjectPath>();
                         if (items.isEmpty())
                             return done();
                         auto left = std::make_shared<qsizetype>(items.size());
                         for (const QDBusObjectPath& item : items) {
                             QDBusMessage label = QDBusMessage::createMethodCall(
                                 kSecretServiceName, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("Set"));
                             label << kSecretItemInterface << QStringLiteral("Label")
                                   << QVariant::fromValue(QDBusVariant(KeyringEntryLabel(key)));
                             auto* set = new QDBusPendingCallWatcher(bus.asyncCall(label), context);
                             QObject::connect(set, &QDBusPendingCallWatcher::finished, context,
                                              [left, done](QDBusPendingCallWatcher* labelled) {
                                                  labelled->deleteLater();
                                                  if (--*left == 0)
                                                      done();
                                              });
                         }
                     });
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
    if (*writeRefused_ || !SecretServiceOnBus()) {
        done(false);
        return;
    }
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [key, context, refused = writeRefused_, done = std::move(done)](QKeychain::Job* finished) {
                         if (finished->error() != QKeychain::NoError) {
                             *refused = true;
                             done(false);
                             return;
                         }
                         LabelEntry(key, context, [done] { done(true); });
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

TKeyringState KeychainSecretStore::State() const
{
    if (!SecretServiceOnBus())
        return TKeyringState::Absent;
    return *writeRefused_ ? TKeyringState::Declined : TKeyringState::Usable;
}

} // namespace korvel
