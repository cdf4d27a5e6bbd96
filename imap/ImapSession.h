#pragma once
// One IMAP session per check, driven as Pop3Session is: the check cycle
// hands it the connection's events and bytes, and it answers through
// MailCheckHost. Every command has a tag of its own (K1, K2, ...); every
// tagged answer must be for a command in flight.
//
// A session, left to right:
//   greeting -> [STARTTLS -> the host secures -> CAPABILITY] or [CAPABILITY
//   unless the greeting listed them] -> LOGIN or AUTHENTICATE [-> CAPABILITY
//   unless the OK listed them] -> for each folder: EXAMINE (SELECT where a
//   deletion is queued for it) and with it UID SEARCH UNSEEN UNDELETED
//   (RETURN (ALL) with ESEARCH), the header fields Korvel shows of every
//   unseen message in a few pipelined UID FETCH commands of BODY.PEEK
//   (nothing is marked read), [the deletions] -> LOGOUT (with the last
//   FETCH commands when nothing is to be deleted there); its tagged OK
//   completes the check.
//
// A message is known by folder, UIDVALIDITY and UID (mail/ImapMessageKey.h)
// and counted when it is unseen: mail read elsewhere leaves the lists at
// the next check, and mail flagged \Deleted (here or by another client)
// is not listed.
//
// Deletion: the records matched to the queue (by their keys) are removed
// and no other message. With UIDPLUS: UID STORE +FLAGS.SILENT (\Deleted)
// and UID EXPUNGE of exactly those UIDs. Without it a plain EXPUNGE would
// also remove what another client flagged \Deleted, so the chosen messages
// go to the Trash folder instead (the one LIST marks \Trash, else one named
// Trash): UID MOVE where the server offers MOVE, else UID COPY and, once
// copied, UID STORE +FLAGS.SILENT (\Deleted) on the originals with no
// EXPUNGE. With no Trash folder the deletion is refused with a clear line
// and the choice stays queued, as a message not found does.
//
// Sign-in as POP3's: STARTTLS when the account's security says STARTTLS
// (nothing goes out in clear text after the greeting but STARTTLS, and what
// was heard before it is forgotten); LOGIN with user and password as quoted
// strings, or literals where a quoted string cannot hold them (LOGINDISABLED
// ends the check with a clear error); AUTHENTICATE PLAIN, XOAUTH2 or
// OAUTHBEARER, the initial response on the command line with SASL-IR. A
// refused access token goes to the host (AccessTokenRefused).
//
// What the server sends is bounded: a line, a literal, a response and the
// whole session (TImapReadLimits), the unseen messages (kMaxMessageCount)
// and the text kept of them (kMaxKeptHeaderSize). Past a limit, and at a
// response that cannot be read, a tag of no command in flight, or a BYE
// before LOGOUT, the check ends with a clear error.

#include "imap/ImapCapabilities.h"
#include "imap/ImapResponseReader.h"
#include "mail/MailEngine.h"
#include "mail/MailInfo.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace korvel {

struct TAccount;
class DeletionQueue;
class MailCheckHost;
class MailStore;

class ImapSession final : public MailEngine {
public:
    enum State : int {
        Reset,
        GreetingAwaited,
        StartTlsSent,
        Securing,
        CapabilitySent,
        SigningIn,
        OpeningFolder,
        Searching,
        Fetching,
        Deleting,
        LogoutSent,
        LogoutAcknowledged,
    };

    // Every unseen message costs a record until the check ends and a line
    // in the lists: as for POP3 (Pop3Session::kMaxMessageCount), more than
    // this is not a mailbox anyone watches.
    static constexpr int kMaxMessageCount = 100000;
    // The text kept of the records of one session, as for POP3.
    static constexpr qsizetype kMaxKeptHeaderSize = 64 * 1024 * 1024;
    // RFC 7162 (section 4) asks clients to keep command lines within 8192
    // octets; a UID set longer than this goes into several commands.
    static constexpr qsizetype kMaxCommandOctets = 8000;
    // The Trash folder's name goes into UID MOVE and UID COPY beside a UID
    // set; real names are tens of octets, a longer one is not taken.
    static constexpr qsizetype kMaxTrashNameOctets = 1024;
    // A SASL exchange of the mechanisms Korvel uses needs at most two
    // continuations (one asking for the response, one error report).
    static constexpr int kMaxAuthContinuations = 2;

    ImapSession(MailCheckHost& host, const TAccount& account, MailStore& store, DeletionQueue& deletes,
                QStringList folders = {QStringLiteral("INBOX")}, const TImapReadLimits& limits = {});

    void ResetForConnection() override;
    void ConnectionMade() override;
    void SecureConnectionMade() override;
    void ProcessReceivedText(const QByteArray& text) override;

    bool SessionComplete() const override { return state_ == LogoutAcknowledged; }
    // The unseen messages of every folder watched.
    int MessageCount() const override { return unseenCount_; }

    State SessionState() const { return state_; }
    const TImapCapabilities& Capabilities() const { return capabilities_; }
    const QStringList& Folders() const { return folders_; }

private:
    enum class Command {
        Capability,
        StartTls,
        Login,
        Authenticate,
        Open,
        Search,
        Fetch,
        List,
        Move,
        Copy,
        Store,
        Expunge,
        Logout
    };
    struct InFlight {
        QByteArray tag;
        Command command;
    };

    void HandleResponse(const TImapRawResponse& raw);
    void HandleUntagged(const TImapResponse& response);
    void HandleContinuation(const TImapResponse& response);
    void HandleTagged(const TImapResponse& response, Command command);
    void Greeted(const TImapResponse& response);
    void BeginSession();

    void SendCapability();
    void SignIn();
    void SendLogin();
    void SendAuthenticate(const QString& mechanism);
    void SignInRefused(const TImapResponse& response, Command command);
    void LoggedIn(const TImapResponse& response);

    // EXAMINE or SELECT, and the search with it.
    void OpenFolder();
    void TakeSearchResult(const TImapResponse& response);
    void SendFetches();
    void TakeFetch(const TImapResponse& response);
    void FolderFetched();
    // The message numbers of this folder's records matched to the queue.
    QList<int> MatchedHere() const;
    void SendDeletions();
    void SendStoreAndExpunge();
    void TakeListed(const TImapResponse& response);
    void MoveToTrash();
    void SendStores();
    // UID STORE +FLAGS.SILENT (\Deleted) of each set, tagged and in flight.
    QByteArray StoreDeletedCommands(const QList<QByteArray>& sets);
    void NextFolder();
    void SendLogout();

    // Sends "<tag> command" and notes it in flight; traced as traced when given.
    void Send(Command command, const QByteArray& text, const QByteArray& traced = {});
    // The bytes of one tagged command, traced as they go.
    QByteArray Tagged(Command command, const QByteArray& text, const QByteArray& traced = {});
    void Fail(const QString& text);
    void FailPastLimit(const char* limit);
    void DropQuietly();

    MailCheckHost& host_;
    const TAccount& account_;
    MailStore& store_;
    DeletionQueue& deletes_;
    QStringList folders_;
    TImapReadLimits limits_;

    ImapResponseReader reader_;
    State state_ = Reset;
    bool ended_ = false;
    TImapCapabilities capabilities_;
    int nextTag_ = 1;
    QList<InFlight> inFlight_;

    // The SASL exchange, or the LOGIN literals, in flight.
    QString authMechanism_;
    bool responseSent_ = false;
    int authContinuations_ = 0;
    QList<QByteArray> literalParts_; // each sent at the next continuation, with its trace
    QList<QByteArray> literalTraces_;

    // The folder being read.
    qsizetype folder_ = 0;
    bool folderSelected_ = false; // SELECT, for its queued deletions
    quint32 uidValidity_ = 0;
    QByteArray searchTag_;
    QList<quint32> searchUids_; // the answer to the search in flight
    QSet<quint32> fetchWanted_; // unseen UIDs whose header has not come yet
    int commandsLeft_ = 0; // FETCH or deletion commands still in flight
    bool logoutSentAhead_ = false; // with the last folder's FETCH commands
    QList<quint32> deletedUids_; // chosen for deletion in this folder
    // The Trash folder as the server names it (LIST), asked once a session
    // and only when a deletion needs it.
    bool trashListed_ = false;
    QByteArray trashMarked_; // \Trash
    QByteArray trashNamed_; // named Trash

    // Per record of store_.CheckMessages, in order: its folder and UID.
    QList<qsizetype> recordFolders_;
    QList<quint32> recordUids_;
    int unseenCount_ = 0;
    qsizetype keptSize_ = 0;
};

} // namespace korvel
