/*
 * Follows logind and NetworkManager on the system bus and passes sleep and network changes to the
 * SessionEvents given to Start(). Separately, Take() and Release() control a sleep delay lock,
 * which is a file descriptor held in lockFd_. Calls whose answers matter run asynchronously, so
 * lockWanted_, lockPending_ and lockRequest_ record what is wanted, whether a request is under way
 * and which answer still counts. If logind goes away the lock is dropped, and it is asked for
 * again when logind returns, as long as it is still wanted.
 */
#include "desktop/DesktopSessionWatcher.h"

#include "base/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");

QDBusMessage MethodCall(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Listening must not start a service that does not run.
    message.setAutoStartService(false);
    return message;
}

// Asks the bus daemon and waits for its answer; a failed query counts as not running.
bool Runs(const QString& service)
{
    QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
    return bus && bus->isServiceRegistered(service);
}

} // namespace

DesktopSessionWatcher::DesktopSessionWatcher(QObject* parent)
    : QObject(parent)
{
}

DesktopSessionWatcher::~DesktopSessionWatcher() { dropLock(); }

// Keeps a pointer to events, which therefore has to outlive the signals delivered here. Take()
// does not depend on this call, but asking again after logind restarts does.
void DesktopSessionWatcher::Start(SessionEvents& events)
{
    events_ = &events;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return; // no system bus: nothing to follow
    // The string-based SLOT() form is matched at run time, so the slot's name and argument type
    // have to agree with the D-Bus signal's signature; a mismatch still compiles.
    bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
    bus.connect(kNetwork, kNetworkPath, kNetworkManager, QStringLiteral("StateChanged"), this,
                SLOT(networkStateChanged(uint)));
    services_.setConnection(bus);
    services_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    services_.setWatchedServices({kLogin, kNetwork});
    connect(&services_, &QDBusServiceWatcher::serviceRegistered, this, [this](const QString& service) {
        // Just two services are watched, so the other branch means logind. The lock is requested
        // there only if it is wanted, not held and not already being asked for.
        if (service == kNetwork)
            readNetworkState();
        else if (lockWanted_ && lockFd_ < 0 && !lockPending_)
            requestLock();
    });
    connect(&services_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
        if (service == kNetwork)
            events_->NetworkStateUnknown();
        else
            dropLock();
    });
    // Read after the signals are connected, so that a change in between is not missed. The watcher
    // reports later arrivals only, not a service that already runs.
    if (Runs(kNetwork))
        readNetworkState();
}

// Records the wish even if logind is not running, so that the service watcher can ask once it
// appears. Repeated calls while a lock is held or pending send nothing.
void DesktopSessionWatcher::Take()
{
    lockWanted_ = true;
    if (lockFd_ < 0 && !lockPending_ && QDBusConnection::systemBus().isConnected() && Runs(kLogin))
        requestLock();
}

void DesktopSessionWatcher::Release()
{
    lockWanted_ = false;
    // Makes the answer to a request still under way stale: if that was request 3, the counter is
    // now 4 and the handler ignores the reply.
    ++lockRequest_;
    lockPending_ = false;
    dropLock();
}

void DesktopSessionWatcher::requestLock()
{
    // A "delay" lock postpones sleep only until it is closed or logind's own time limit runs out;
    // it cannot forbid sleep.
    const QDBusMessage call
        = MethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"),
                     {QStringLiteral("sleep"), QStringLiteral("Korvel"),
                      QStringLiteral("Closing the mail check before sleep"), QStringLiteral("delay")});
    qCDebug(lcSession) << "asking logind for the sleep delay lock";
    lockPending_ = true;
    const unsigned request = ++lockRequest_;
    // The watcher is a child of this object, so destroying the object also ends the wait;
    // otherwise the handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        // Checked before any state is touched, because a later Take() may already have its own
        // request pending.
        if (request != lockRequest_)
            return; // released meanwhile: the answer's copy of the lock closes with it
        lockPending_ = false;
        if (reply.isError() || !reply.value().isValid()) {
            qCDebug(lcSession) << "no sleep delay lock:" << reply.error().name() << reply.error().message();
            return;
        }
        // Our own copy, closed exactly when we let go.
        lockFd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        qCDebug(lcSession) << "holding the sleep delay lock";
    });
}

// logind ends the lock once every copy of the descriptor is closed. Close-on-exec on our copy
// keeps programs started from here from holding it open. Calling this without a lock does nothing,
// so the destructor and Release() need no check.
void DesktopSessionWatcher::dropLock()
{
    if (lockFd_ < 0)
        return;
    ::close(lockFd_);
    lockFd_ = -1;
    qCDebug(lcSession) << "let go of the sleep delay lock";
}

// Fetches the current state once, since StateChanged reports only changes. The answer takes the
// same path as the signal; on an error nothing is reported.
void DesktopSessionWatcher::readNetworkState()
{
    const QDBusMessage call = MethodCall(kNetwork, kNetworkPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"), {kNetworkManager, QStringLiteral("State")});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        if (reply.isError())
            return;
        // Anything but a number is not a state.
        const QVariant state = reply.value().variant();
        // NetworkManager's State property is an unsigned 32-bit number, which Qt delivers as uint.
        if (state.metaType() == QMetaType::fromType<uint>())
            networkStateChanged(state.toUInt());
    });
}

void DesktopSessionWatcher::prepareForSleep(bool sleeping)
{
    qCDebug(lcSession) << "PrepareForSleep" << sleeping;
    // events_ is set by Start().
    if (events_)
        events_->PrepareForSleep(sleeping);
}

void DesktopSessionWatcher::networkStateChanged(uint state)
{
    qCDebug(lcSession) << "network state" << state;
    if (events_)
        events_->NetworkState(state);
}

} // namespace korvel
