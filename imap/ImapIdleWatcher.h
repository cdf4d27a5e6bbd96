#pragma once
// One folder of one IMAP account watched on a connection of its own, so
// that new mail is told the moment the server has it (IDLE, RFC 2177):
//
//   connect -> greeting -> [STARTTLS -> secured] -> [CAPABILITY] -> LOGIN or
//   AUTHENTICATE (imap/ImapSignIn.h, as a check signs in) -> [CAPABILITY]
//   -> EXAMINE folder -> IDLE ... DONE -> IDLE ...
//
// Any EXISTS, EXPUNGE or FETCH heard while idling is FolderChanged: the
// owner checks the mailbox; the watcher reads no mail itself.
//
// Staying alive: DONE and IDLE again every renewal interval; a connect,
// a greeting, a command or a DONE not answered within the answer limit
// drops the connection; so do a closed connection, a BYE and a response
// that cannot be read. A dropped connection is made again after a wait
// that doubles up to a cap, and a connection made again after one was
// lost says FolderChanged once it idles (mail may have come meanwhile).
// The loss of a connection that had been idling is told once
// (ConnectionLost) until the watcher idles again.
//
// Quietly stopped, for the checks at the interval to go on alone: a server
// without IDLE, a refused sign-in (the next check tells of it), a folder
// the server will not open. Every step is in the korvel.imap trace,
// prefixed with the folder, secrets masked. QtCore only.

#include "imap/ImapCapabilities.h"
#include "imap/ImapResponseReader.h"
#include "settings/Account.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace korvel {

class TTCPTalkingSocket;

struct TIdleTimings {
    // RFC 2177 asks a client to end IDLE within 29 minutes; many routers
    // forget a quiet connection after 10 or 15: 9 minutes keeps both.
    static constexpr int kRenewalMs = 9 * 60 * 1000;
    // A server or network that answers nothing in this time is gone
    // (a round trip is a fraction of a second, a busy server a few).
    static constexpr int kAnswerLimitMs = 30 * 1000;
    // The first wait before a lost connection is made again, and the most
    // it grows to: a server down for long is asked every few minutes.
    static constexpr int kFirstRetryMs = 2 * 1000;
    static constexpr int kMaxRetryMs = 5 * 60 * 1000;

    int renewalMs = kRenewalMs;
    int answerLimitMs = kAnswerLimitMs;
    int firstRetryMs = kFirstRetryMs;
    int maxRetryMs = kMaxRetryMs;
};

// The wait before connecting again after this many connections in a row
// were lost: the first wait, doubled each time, at most the cap.
int IdleRetryWait(int failedAttempts, const TIdleTimings& timings);

// What a watcher's connection reads is small (status lines, a folder's
// flags, a line per change) but it lives for hours: the session limit is
// per connection, and a connection past it is made again.
TImapReadLimits IdleReadLimits();

class ImapIdleWatcher final : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Stopped,
        WaitingToConnect, // after a loss, until the back-off has passed
        Connecting,
        Greeting,
        StartTlsSent,
        Securing,
        CapabilitySent,
        SigningIn,
        Examining,
        IdleSent, // IDLE sent, its continuation awaited
        Idling,
        DoneSent,
    };

    // account: a copy with the password or access token it signs in with.
    ImapIdleWatcher(const TAccount& account, QString folder, const TIdleTimings& timings = {},
                    QObject* parent = nullptr);
    ~ImapIdleWatcher() override;

    // Connects now (also while waiting to connect again); nothing while a
    // connection is up.
    void Start();
    // Closes the connection (LOGOUT is not waited for) and stops.
    void Stop();
    // A fresh password or token for the next sign-in.
    void SetAccount(const TAccount& account) { account_ = account; }

    Phase CurrentPhase() const { return phase_; }
    bool IsRunning() const { return phase_ != Phase::Stopped; }
    const QString& Folder() const { return folder_; }

signals:
    void FolderChanged();
    // The connection that had been idling was lost (text for the status pane).
    void ConnectionLost(const QString& text);

private:
    void Connect();
    void Connected();
    void ReadWaiting();
    void HandleResponse(const TImapRawResponse& raw);
    void HandleUntagged(const TImapResponse& response);
    void HandleContinuation(const TImapResponse& response);
    void HandleTagged(const TImapResponse& response);
    void Greeted(const TImapResponse& response);
    void Secured();
    void AfterCapabilities();
    void SignIn();
    void SignedIn(const TImapResponse& response);
    void Examine();
    void SendIdle();
    void Renew();

    void Send(const QByteArray& command, const QByteArray& traced = {});
    void SendRaw(const QByteArray& bytes, const QByteArray& traced);
    void AwaitAnswer();
    // The connection is gone or must go: made again after the back-off.
    void Lose(const QString& reason);
    // The watcher cannot idle here: it stops until started again.
    void GiveUp(const QString& reason);
    void CloseSocket();
    void Trace(const QString& text) const;

    TAccount account_;
    QString folder_;
    TIdleTimings timings_;
    std::unique_ptr<TTCPTalkingSocket> socket_;
    ImapResponseReader reader_;
    QTimer answerTimer_;
    QTimer renewTimer_;
    QTimer retryTimer_;

    Phase phase_ = Phase::Stopped;
    TImapCapabilities capabilities_;
    bool signedIn_ = false;
    int nextTag_ = 1;
    QByteArray tag_; // of the command in flight
    QString mechanism_;
    bool saslResponseSent_ = false;
    int continuations_ = 0;
    QList<QByteArray> literalParts_;
    QList<QByteArray> literalTraces_;

    int failedAttempts_ = 0; // connections lost since the watcher last idled
    bool lostSinceIdling_ = false; // a loss was told; told again only after idling
    bool madeAgain_ = false; // the connection is made again after a loss
};

} // namespace korvel
