/*
 * Runs one mail check as a state machine: sign in, then for each folder open it, search for unseen
 * mail, fetch the headers into the MailStore and delete what the DeletionQueue matches, then
 * LOGOUT. The host hands in the connection and its bytes; the reader cuts them into responses,
 * HandleResponse finds the command a tagged one answers in inFlight_, and HandleTagged takes the
 * next step. Commands often go out several in one write, so commandsLeft_ counts the answers still
 * due before that step. Once ended_ is set, received text is ignored until a new connection is
 * made.
 */
#include "imap/ImapSession.h"

#include "base/Logging.h"
#include "base/ServerText.h"
#include "imap/ImapSignIn.h"
#include "imap/UidSet.h"
#include "mail/DeletionQueue.h"
#include "mail/HeaderParser.h"
#include "mail/ImapMessageKey.h"
#include "mail/MailStore.h"
#include "mail/MessageIdKey.h"
#include "mail/SaslSignIn.h"
#include "pop3/MailCheckHost.h"
#include "settings/Account.h"

#include <algorithm>

namespace korvel {

namespace {

// The diagnostics trace shows this much of a server line.
constexpr qsizetype kMaxTracedLine = 1000;
// An error report of XOAUTH2 or OAUTHBEARER is a JSON object of a few
// hundred bytes; a continuation longer than this is not one.
constexpr qsizetype kMaxContinuationChars = 16 * 1024;

// PEEK keeps the server from marking the messages as seen, so a check leaves them unseen for the
// next one.
constexpr const char* kHeaderFields = "BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID)]";

// The lines of a header literal as text, without their line ends.
QStringList HeaderLines(const QByteArray& header)
{
    QStringList lines;
    for (QByteArray line : header.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(LineText(line));
    }
    // The blank line that ends a header and the empty piece after its last line feed are dropped
    // here.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

ImapSession::ImapSession(MailCheckHost& host, const TAccount& account, MailStore& store, DeletionQueue& deletes,
                         QStringList folders, const TImapReadLimits& limits)
    : host_(host)
    , account_(account)
    , store_(store)
    , deletes_(deletes)
    , folders_(std::move(folders))
    , limits_(limits)
    , reader_(limits)
{
    // There is at least one folder, so folders_.at(folder_) holds for the first one without a
    // check.
    if (folders_.isEmpty())
        folders_ = {QStringLiteral("INBOX")};
}

void ImapSession::ResetForConnection()
{
    // What belongs to one connection is reset here; the counts and records of the check wait for
    // BeginSession, once the greeting is accepted.
    state_ = Reset;
    reader_.Reset();
    ended_ = false;
    capabilities_ = {};
    inFlight_.clear();
}

void ImapSession::ConnectionMade()
{
    ResetForConnection();
    state_ = GreetingAwaited;
}

void ImapSession::SecureConnectionMade()
{
    if (ended_ || state_ != Securing)
        return;
    // What was heard before TLS no longer counts: the stream starts afresh and the capabilities
    // are asked for again over the secured connection.
    reader_.Reset();
    capabilities_ = {};
    SendCapability();
}

void ImapSession::ProcessReceivedText(const QByteArray& text)
{
    if (ended_)
        return;
    reader_.Feed(text, [this](const TImapRawResponse& raw) {
        HandleResponse(raw);
        // Reading stops in the middle of the bytes when the check has ended, when TLS is about to
        // start and when LOGOUT was answered.
        return !ended_ && state_ != Securing && state_ != LogoutAcknowledged;
    });
    if (reader_.PassedLimit() && !ended_)
        FailPastLimit(reader_.PassedLimit());
    // Clear text that came after the server's yes to STARTTLS was not
    // protected (anyone on the way could have put it there): it is dropped.
    if (state_ == Securing)
        reader_.Reset();
}

void ImapSession::HandleResponse(const TImapRawResponse& raw)
{
    if (state_ == Reset || state_ == LogoutAcknowledged)
        return;
    qCDebug(lcImap).noquote() << "S:" << QString::fromLatin1(raw.lines.first().left(kMaxTracedLine))
                              << (raw.literals.isEmpty() ? "" : "...");
    const std::optional<TImapResponse> response = ParseImapResponse(raw);
    if (!response)
        return Fail(QStringLiteral("Error: The mail server sent a response Korvel cannot read: ")
                    + ShownServerText(LineText(raw.lines.first())));
    // The first response is the greeting and has to be untagged; no command is in flight yet that
    // a tag could answer.
    if (state_ == GreetingAwaited) {
        if (response->kind != TImapResponse::Untagged)
            return Fail(QStringLiteral("Failed To Connect"));
        return Greeted(*response);
    }
    switch (response->kind) {
    case TImapResponse::Untagged:
        return HandleUntagged(*response);
    case TImapResponse::Continuation:
        return HandleContinuation(*response);
    case TImapResponse::Tagged:
        break;
    }
    // Answers are matched by tag, not by order, as several commands may be in flight. An unknown
    // tag ends the check.
    const auto command = std::find_if(inFlight_.begin(), inFlight_.end(),
                                      [&](const InFlight& sent) { return sent.tag == response->tag; });
    if (command == inFlight_.end())
        return Fail(QStringLiteral("Error: The mail server answered a command Korvel did not send: ")
                    + ShownServerText(LineText(raw.lines.first())));
    // The command is copied and its entry removed before it is handled, because the handler may
    // send more commands, which append to inFlight_.
    const Command which = command->command;
    inFlight_.erase(command);
    HandleTagged(*response, which);
}

void ImapSession::Greeted(const TImapResponse& response)
{
    const bool preauth = response.IsStatus("PREAUTH");
    if (!response.IsStatus("OK") && !preauth)
        return Fail(QStringLiteral("Failed To Connect"));
    // This sets the tags back to K1, so it has to run before the first command is sent.
    BeginSession();
    if (!response.text.isEmpty())
        host_.ShowStatus(response.text);
    host_.WriteLog(QString());
    host_.WriteLog(QString());
    if (response.CodeName() == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
    if (account_.MailSecurity == TPopSecurity::Stls) {
        // Signed in already, the connection can no longer be made secure.
        if (preauth)
            return Fail(QStringLiteral("Error: The mail server does not offer a secure connection (STARTTLS): ")
                        + response.ShownText());
        // STARTTLS is sent whether or not the server listed it. A refusal ends the check, so the
        // sign-in does not go on in clear text.
        state_ = StartTlsSent;
        return Send(Command::StartTls, "STARTTLS");
    }
    if (preauth)
        return LoggedIn(response);
    // A greeting that carries the capabilities saves a round trip; otherwise the sign-in follows
    // the answer to CAPABILITY.
    if (capabilities_.Known)
        return SignIn();
    SendCapability();
}

void ImapSession::BeginSession()
{
    store_.NewMessageCount = 0;
    store_.ClearCheckMessages();
    deletes_.ResetDeleteNumbers();
    // These two lists run parallel to the store's CheckMessages, one entry for each record, and
    // have to be emptied together with it.
    recordFolders_.clear();
    recordUids_.clear();
    unseenCount_ = 0;
    keptSize_ = 0;
    folder_ = 0;
    nextTag_ = 1;
    logoutSentAhead_ = false;
    trashListed_ = false;
    trashMarked_.clear();
    trashNamed_.clear();
}

void ImapSession::HandleUntagged(const TImapResponse& response)
{
    if (response.IsStatus("BYE")) {
        // BYE is the expected reply to LOGOUT. With LOGOUT sent ahead, the last FETCH's OK has
        // already set this state when the BYE arrives.
        if (state_ == LogoutSent)
            return;
        return Fail(QStringLiteral("Error: The mail server ended the session: ") + response.ShownText());
    }
    if (response.CodeName() == "ALERT")
        host_.ShowStatus(response.text);
    if (response.CodeName() == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
    else if (response.name == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromValues(response.values);
    else if (response.CodeName() == "UIDVALIDITY" && (state_ == OpeningFolder)) {
        // The argument is wrapped as an atom to be read by Number(); one that is missing or not a
        // 32-bit number counts as 0.
        const TImapValue value {TImapValue::Atom, response.CodeArguments(), {}};
        uidValidity_ = value.Number().value_or(0);
    } else if (response.name == "SEARCH" || response.name == "ESEARCH")
        TakeSearchResult(response);
    else if (response.name == "FETCH" && state_ == Fetching)
        TakeFetch(response);
    else if (response.name == "LIST" && state_ == Deleting)
        TakeListed(response);
    // EXISTS, RECENT, EXPUNGE, FLAGS and the rest tell of changes this
    // check does not follow: the next check sees them.
}

void ImapSession::HandleContinuation(const TImapResponse& response)
{
    // Each "+" during LOGIN releases the next literal part, with the trace text that goes with it.
    if (!literalParts_.isEmpty()) {
        const QByteArray part = literalParts_.takeFirst();
        qCDebug(lcImap).noquote() << "C:" << QString::fromUtf8(literalTraces_.takeFirst());
        return host_.SendString(part);
    }
    const bool authenticating = std::any_of(inFlight_.begin(), inFlight_.end(),
                                            [](const InFlight& sent) { return sent.command == Command::Authenticate; });
    if (!authenticating)
        return Fail(QStringLiteral("Error: The mail server sent a response Korvel cannot read: + ")
                    + ShownServerText(response.text));
    if (response.text.size() > kMaxContinuationChars)
        return FailPastLimit("continuation size");
    if (++authContinuations_ > kMaxAuthContinuations)
        return FailPastLimit("SASL continuations");
    // Without an initial response on the command line, the first "+" asks for it. A later "+" is
    // taken as the server's error report.
    if (!responseSent_) {
        responseSent_ = true;
        qCDebug(lcImap).noquote() << "C: ***";
        return host_.SendString(
            SaslInitialResponse(authMechanism_, account_.MailUser, account_.MailPassword, account_.AccessToken)
            + "\r\n");
    }
    qCDebug(lcImap).noquote()
        << "the server's sign-in report:"
        << QString::fromUtf8(QByteArray::fromBase64(response.text.toLatin1())).left(kMaxTracedLine);
    // The error report asks for a last response that ends the exchange;
    // the tagged NO follows.
    const QByteArray answer = SaslErrorReportAnswer(authMechanism_);
    qCDebug(lcImap).noquote() << "C:" << QString::fromLatin1(answer);
    host_.SendString(answer + "\r\n");
}

void ImapSession::HandleTagged(const TImapResponse& response, Command command)
{
    const bool ok = response.IsStatus("OK");
    switch (command) {
    case Command::StartTls:
        if (!ok)
            return Fail(QStringLiteral("Error: The mail server does not offer a secure connection (STARTTLS): ")
                        + response.ShownText());
        // Set before StartTls, as SecureConnectionMade does nothing in another state.
        state_ = Securing;
        host_.StartTls();
        return;
    case Command::Capability:
        if (!ok)
            return Fail(response.ShownText());
        if (response.CodeName() == "CAPABILITY")
            capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
        // CAPABILITY is asked before signing in and, if need be, again after it; the state tells
        // which answer this is.
        return state_ == CapabilitySent ? SignIn() : OpenFolder();
    case Command::Login:
    case Command::Authenticate:
        // A LOGIN may be answered before all its parts were asked for. What is left is dropped, or
        // a later "+" would send it.
        literalParts_.clear();
        literalTraces_.clear();
        if (!ok)
            return SignInRefused(response, command);
        return LoggedIn(response);
    case Command::Open:
        if (!ok)
            return Fail(QStringLiteral("Error: The mail server cannot open the folder %1: %2")
                            .arg(folders_.at(folder_), response.ShownText()));
        // From here SEARCH and ESEARCH results are taken. The search itself is already on its way,
        // sent together with the open.
        state_ = Searching;
        return;
    case Command::Search:
        if (!ok)
            return Fail(response.ShownText());
        // The search is of the folder opened just before it.
        if (state_ != Searching)
            return Fail(QStringLiteral("Error: The mail server answered the search before opening the folder: ")
                        + response.ShownText());
        return SendFetches();
    case Command::Fetch:
        // A FETCH refused is a check the server cannot complete now; as a
        // refused TOP, the check ends without asking the user.
        if (!ok)
            return DropQuietly();
        if (--commandsLeft_ == 0)
            FolderFetched();
        return;
    case Command::List:
        if (!ok)
            return Fail(response.ShownText());
        trashListed_ = true;
        return MoveToTrash();
    case Command::Copy:
        if (!ok)
            return Fail(response.ShownText());
        // The originals are flagged once the last COPY has been answered OK.
        if (--commandsLeft_ == 0)
            SendStores();
        return;
    case Command::Move:
    case Command::Store:
    case Command::Expunge:
        if (!ok)
            return Fail(response.ShownText());
        // MOVE alone, STORE after COPY, and STORE with UID EXPUNGE all end here: the last answer
        // of the batch leads to the next folder.
        if (--commandsLeft_ == 0)
            NextFolder();
        return;
    case Command::Logout:
        if (!ok)
            return Fail(QStringLiteral("Not Quiting"));
        // A LOGOUT sent ahead is answered after the FETCH commands before it.
        if (state_ != LogoutSent)
            return Fail(QStringLiteral("Error: The mail server answered LOGOUT before the commands sent ahead of it: ")
                        + response.ShownText());
        if (!response.text.isEmpty())
            host_.ShowStatus(response.text);
        // The deleted messages leave the check's list only now that the server has confirmed the
        // LOGOUT.
        deletes_.DropDeletedFromCheck(store_.CheckMessages);
        state_ = LogoutAcknowledged;
        // The close event runs inside this call and, the session being
        // complete, finishes the check.
        host_.CloseSocket();
        return;
    }
}

void ImapSession::SendCapability()
{
    state_ = CapabilitySent;
    Send(Command::Capability, "CAPABILITY");
}

void ImapSession::SignIn()
{
    state_ = SigningIn;
    const TImapSignInChoice choice = ChooseImapSignIn(account_, capabilities_);
    // A failure text means that no way to sign in could be chosen, and nothing is sent.
    if (!choice.failure.isEmpty())
        return Fail(choice.failure);
    if (choice.mechanism == u"LOGIN")
        return SendLogin();
    SendAuthenticate(choice.mechanism);
}

void ImapSession::SendLogin()
{
    const TImapLogin login = ImapLoginCommand(account_.MailUser, account_.MailPassword);
    // Parts and traces are taken in pairs as the server asks for them, so both lists need the same
    // length.
    literalParts_ = login.parts;
    literalTraces_ = login.traces;
    Send(Command::Login, login.line, login.traced);
}

void ImapSession::SendAuthenticate(const QString& mechanism)
{
    authMechanism_ = mechanism;
    authContinuations_ = 0;
    const QByteArray command = "AUTHENTICATE " + mechanism.toLatin1();
    // With SASL-IR the response goes on the command line, and a "+" after that is an error report.
    // The trace shows "***" in its place.
    responseSent_ = capabilities_.SaslIr;
    if (!responseSent_)
        return Send(Command::Authenticate, command);
    const QByteArray response
        = SaslInitialResponse(mechanism, account_.MailUser, account_.MailPassword, account_.AccessToken);
    Send(Command::Authenticate, command + ' ' + response, command + " ***");
}

void ImapSession::SignInRefused(const TImapResponse& response, Command command)
{
    // The order matters: a server that demands a secure connection or refuses for another reason
    // is reported in its own words, before the refusal is put down to the password or token.
    if (response.CodeName() == "PRIVACYREQUIRED")
        return Fail(WithSecureConnectionHint(response.ShownText(), account_, capabilities_));
    if (RefusedForAnotherReason(response))
        return Fail(response.ShownText());
    const QString text = command == Command::Login || response.text.isEmpty()
        ? QStringLiteral("Password not recognized")
        : response.ShownText();
    if (account_.SignIn != TSignIn::OAuth2)
        return Fail(text);
    // Set by hand because Fail is not called: the host is told of the refused token instead of
    // being asked to abort the check.
    ended_ = true;
    host_.AccessTokenRefused(text);
}

void ImapSession::LoggedIn(const TImapResponse& response)
{
    // Reached by the OK of a sign-in and by a PREAUTH greeting, where no sign-in was sent.
    host_.ShowStatus(QStringLiteral("User Accepted"));
    // What a server offers may grow once signed in (UIDPLUS, ESEARCH): the
    // list the OK carries, else the one asked for now.
    if (response.CodeName() == "CAPABILITY") {
        capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
        return OpenFolder();
    }
    state_ = OpeningFolder; // the CAPABILITY answer goes on to the folder
    Send(Command::Capability, "CAPABILITY");
}

void ImapSession::OpenFolder()
{
    state_ = OpeningFolder;
    // A folder whose answer gives no UIDVALIDITY keeps 0, not the value of the folder before it.
    uidValidity_ = 0;
    const QString& folder = folders_.at(folder_);
    // EXAMINE opens a folder read-only, so SELECT is used where a pending deletion has a key
    // naming this folder.
    folderSelected_ = std::any_of(deletes_.PendingDeletes().begin(), deletes_.PendingDeletes().end(),
                                  [&folder](const TDeleteMailInfo& entry) {
                                      const auto parts = ParseImapMessageKey(entry.ServerKey);
                                      return parts && parts->Folder == folder;
                                  });
    if (ImapMailboxName(folder) != "INBOX")
        host_.WriteLog(QStringLiteral("Folder : ") + folder);
    // The search goes with it, a round trip sooner: the server answers in
    // order, and where the folder cannot be opened the check ends at that
    // answer.
    QByteArray commands
        = Tagged(Command::Open, (folderSelected_ ? "SELECT " : "EXAMINE ") + ImapMailboxArgument(folder));
    searchUids_.clear();
    // Has to be the tag the next Tagged call hands out: if the open took K4, this is K5, and
    // nothing may be tagged in between.
    searchTag_ = "K" + QByteArray::number(nextTag_);
    commands
        += Tagged(Command::Search,
                  capabilities_.Esearch ? "UID SEARCH RETURN (ALL) UNSEEN UNDELETED" : "UID SEARCH UNSEEN UNDELETED");
    host_.SendString(commands);
}

void ImapSession::TakeSearchResult(const TImapResponse& response)
{
    if (state_ != Searching)
        return;
    // The limit counts messages across the folders, so this is what the earlier folders and
    // results have left over.
    const qsizetype room = kMaxMessageCount - unseenCount_ - searchUids_.size();
    if (response.name == "SEARCH") {
        // Values that are no numbers, lists among them, are passed over.
        for (const TImapValue& value : response.values) {
            if (const auto uid = value.Number())
                searchUids_.append(*uid);
        }
        if (searchUids_.size() > kMaxMessageCount - unseenCount_)
            return FailPastLimit("message count");
        return;
    }
    // ESEARCH: (TAG "K5") UID ALL 3,5:9; only the answer to our search.
    qsizetype i = 0;
    if (!response.values.isEmpty() && response.values.first().kind == TImapValue::List) {
        const QList<TImapValue>& correlator = response.values.first().items;
        if (correlator.size() != 2 || !correlator.first().IsAtom("TAG") || correlator.last().text != searchTag_)
            return;
        i = 1;
    }
    // Steps by one word, not by pairs, because UID stands alone: in UID ALL 3,5:9 the set is the
    // word after ALL. An answer without ALL adds nothing.
    for (; i + 1 < response.values.size(); ++i) {
        if (!response.values.at(i).IsAtom("ALL"))
            continue;
        // "3,5:9" stands for the six UIDs 3, 5, 6, 7, 8 and 9. The room is handed over because a
        // short range can name billions.
        const auto uids = ReadUidSet(response.values.at(i + 1).text, room);
        if (!uids)
            return FailPastLimit("message count");
        searchUids_ += *uids;
        return;
    }
}

void ImapSession::SendFetches()
{
    state_ = Fetching;
    // As a set, a UID listed twice counts once, and TakeFetch removes each UID as its header
    // comes.
    fetchWanted_ = QSet<quint32>(searchUids_.begin(), searchUids_.end());
    unseenCount_ += int(fetchWanted_.size());
    const QString& folder = folders_.at(folder_);
    host_.ShowStatus(fetchWanted_.isEmpty()
                         ? QStringLiteral("You have no unseen messages in %1.").arg(folder)
                         : QStringLiteral("You have %1 unseen %2 in %3.")
                               .arg(fetchWanted_.size())
                               .arg(fetchWanted_.size() == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
                               .arg(folder));
    // Nothing to fetch means no answer to wait for, so the folder is finished here; LOGOUT was not
    // sent ahead then, and SendLogout sends it.
    if (fetchWanted_.isEmpty())
        return FolderFetched();
    // Every FETCH goes out in one write: the replies stream back while the
    // client reads them, one round trip for the whole folder.
    const QByteArray before = "UID FETCH ";
    const QByteArray after = QByteArray(" (UID ") + kHeaderFields + ')';
    // The UID set gets what the fixed words and 16 more octets leave of a command's length; the
    // tag, a blank and the line end are still added by Tagged.
    const qsizetype room = kMaxCommandOctets - (before.size() + after.size() + 16);
    const QList<QByteArray> sets = UidSets(searchUids_, room);
    QByteArray commands;
    for (const QByteArray& set : sets)
        commands += Tagged(Command::Fetch, before + set + after);
    // Counts the FETCH commands alone; a LOGOUT sent with them is recognised by its own tag.
    commandsLeft_ = int(sets.size());
    // After the last folder's headers, with nothing to delete there, LOGOUT
    // goes with them: a round trip sooner, and it changes nothing.
    logoutSentAhead_ = folder_ + 1 == folders_.size() && !folderSelected_;
    if (logoutSentAhead_)
        commands += Tagged(Command::Logout, "LOGOUT");
    host_.SendString(commands);
}

void ImapSession::TakeFetch(const TImapResponse& response)
{
    if (response.values.size() != 1 || response.values.first().kind != TImapValue::List)
        return;
    const QList<TImapValue>& items = response.values.first().items;
    std::optional<quint32> uid;
    const TImapValue* header = nullptr;
    // The items are name and value in turn, as in UID 40 BODY[...] and its literal, and may come
    // in either order.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        if (items.at(i).IsAtom("UID"))
            uid = items.at(i + 1).Number();
        else if (items.at(i).kind == TImapValue::Atom && items.at(i).text.toUpper().startsWith("BODY["))
            header = &items.at(i + 1);
    }
    // A FETCH that is not the answer (a flag change another client made)
    // or an answer come twice.
    if (!uid || !header || !fetchWanted_.remove(*uid))
        return;
    TMailInfo& record = store_.CheckMessages.emplace_back();
    record.Mailbox = store_.MailboxNumber;
    // A header that comes as NIL instead of a string leaves the record's header fields unfilled.
    if (header->kind == TImapValue::String)
        ParseHeaderFields(HeaderLines(header->text), record);
    // Made after the header is parsed, because MessageKey works from the record's fields.
    record.ServerKey = ImapMessageKey({folders_.at(folder_), uidValidity_, *uid, MessageKey(record)});
    // Both appends belong to the emplace_back above: the deletions find a message's folder and UID
    // by its position in the store.
    recordFolders_.append(folder_);
    recordUids_.append(*uid);
    keptSize_ += RecordTextSize(record);
    // The sum runs over all folders of the check, so many headers within the limit for one literal
    // can still pass it together.
    if (keptSize_ > kMaxKeptHeaderSize)
        return FailPastLimit("kept header size");
    // Messages are numbered from 1, so the size after appending is this message's number.
    if (folderSelected_)
        deletes_.MatchQueuedDelete(record, int(store_.CheckMessages.size()));
    // The log's line for a message is POP3's, numbered across the folders
    // (without POP3's "TOP n 1" before it: IMAP sends no TOP).
    host_.WriteLog(
        QStringLiteral("Extracting the header information For Mail Number : %1").arg(store_.CheckMessages.size()));
    host_.ReplyComplete();
}

QList<int> ImapSession::MatchedHere() const
{
    QList<int> numbers;
    if (!folderSelected_)
        return numbers;
    for (const int number : deletes_.MatchedMessageNumbers()) {
        // Numbers run on across folders: with messages 1 to 3 in the first folder and 4 and 5 in
        // the second, matches 2 and 5 give 5 for the second.
        const qsizetype position = number - 1;
        if (position < recordFolders_.size() && recordFolders_.at(position) == folder_)
            numbers.append(number);
    }
    return numbers;
}

void ImapSession::FolderFetched()
{
    deletedUids_.clear();
    // MatchedHere has checked the position against recordFolders_, which is as long as
    // recordUids_.
    for (const int number : MatchedHere())
        deletedUids_.append(recordUids_.at(number - 1));
    if (deletedUids_.isEmpty())
        return NextFolder();
    SendDeletions();
}

void ImapSession::SendDeletions()
{
    state_ = Deleting;
    // With UIDPLUS the chosen messages alone can be expunged. A plain EXPUNGE would also remove
    // what other clients flagged as deleted, so without UIDPLUS they are moved to the Trash
    // folder.
    if (capabilities_.UidPlus)
        return SendStoreAndExpunge();
    // The folders are listed once in a check; the names found serve the later folders too.
    if (trashListed_)
        return MoveToTrash();
    // Every folder, with the special-use marks where the server gives them.
    Send(Command::List, capabilities_.SpecialUse ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)" : "LIST \"\" \"*\"");
}

void ImapSession::SendStoreAndExpunge()
{
    for (const int number : MatchedHere())
        DeletionQueue::LogDeletion(number, store_.CheckMessages, host_.Now());
    const QList<QByteArray> sets = UidSets(deletedUids_, kMaxCommandOctets - 64);
    // The STORE commands stand before the expunges, as UID EXPUNGE removes only messages that
    // already carry the \Deleted flag.
    QByteArray commands = StoreDeletedCommands(sets);
    for (const QByteArray& set : sets)
        commands += Tagged(Command::Expunge, "UID EXPUNGE " + set);
    // One STORE and one UID EXPUNGE for each set: 3 sets wait for 6 answers.
    commandsLeft_ = int(sets.size() * 2);
    host_.SendString(commands);
}

QByteArray ImapSession::StoreDeletedCommands(const QList<QByteArray>& sets)
{
    QByteArray commands;
    // SILENT asks the server not to send the changed flags back in FETCH responses.
    for (const QByteArray& set : sets)
        commands += Tagged(Command::Store, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)");
    return commands;
}

void ImapSession::TakeListed(const TImapResponse& response)
{
    // * LIST (\HasNoChildren \Trash) "/" Trash
    if (response.values.size() < 3 || response.values.at(0).kind != TImapValue::List
        || response.values.at(2).kind == TImapValue::List)
        return;
    const QList<TImapValue>& marks = response.values.at(0).items;
    const auto marked = [&marks](const char* mark) {
        return std::any_of(marks.begin(), marks.end(), [mark](const TImapValue& value) { return value.IsAtom(mark); });
    };
    const QByteArray& name = response.values.at(2).text;
    // Folders that cannot be opened are no target, nor are names too long or not quotable.
    // MoveToTrash counts on this when it quotes the name without a check.
    if (marked("\\Noselect") || marked("\\NonExistent") || name.size() > kMaxTrashNameOctets || !ImapQuoted(name))
        return;
    if (marked("\\Trash")) {
        // The first folder marked \Trash is kept, and it goes before one that is merely named so.
        if (trashMarked_.isEmpty())
            trashMarked_ = name;
        return;
    }
    // Named Trash at the top, or beside INBOX's messages where the server
    // keeps every folder under INBOX (INBOX.Trash).
    const QByteArray& delimiter = response.values.at(1).text;
    // With "." as delimiter, INBOX.Trash matches in any case. A server without a hierarchy sends
    // NIL, which is an atom and not a string.
    const bool named = name.compare("Trash", Qt::CaseInsensitive) == 0
        || (response.values.at(1).kind == TImapValue::String && delimiter.size() == 1
            && name.compare("INBOX" + delimiter + "Trash", Qt::CaseInsensitive) == 0);
    if (named && trashNamed_.isEmpty())
        trashNamed_ = name;
}

void ImapSession::MoveToTrash()
{
    const QString& folder = folders_.at(folder_);
    const QByteArray trash = trashMarked_.isEmpty() ? trashNamed_ : trashMarked_;
    const QList<int> numbers = MatchedHere();
    // Moving a message of the Trash folder to itself would delete nothing.
    if (trash.isEmpty() || trash == ImapMailboxName(folder)) {
        const QString refused
            = QStringLiteral("Not deleted: the mail server cannot expunge only the chosen messages (no UIDPLUS) and ")
            + (trash.isEmpty() ? QStringLiteral("%1 has no Trash folder to move them to")
                               : QStringLiteral("%1 is its Trash folder"))
                  .arg(folder);
        host_.ShowStatus(refused);
        host_.WriteLog(refused);
        // No command was sent for these messages, so their matches are given up before the answer
        // to LOGOUT calls DropDeletedFromCheck.
        deletes_.ForgetMatches(numbers);
        return NextFolder();
    }
    const QString trashName = ShownServerText(LineText(trash));
    host_.WriteLog(QStringLiteral("Deleting by moving to %1 (the mail server cannot expunge only the chosen "
                                  "messages): %2 from %3")
                       .arg(trashName)
                       .arg(numbers.size())
                       .arg(folder));
    for (const int number : numbers)
        DeletionQueue::LogDeletion(number, store_.CheckMessages, host_.Now());
    // Has a value here, as TakeListed kept only names that ImapQuoted accepts.
    const QByteArray target = *ImapQuoted(trash);
    const QList<QByteArray> sets = UidSets(deletedUids_, kMaxCommandOctets - kMaxTrashNameOctets - 64);
    QByteArray commands;
    for (const QByteArray& set : sets) {
        // MOVE takes the messages away in one step. After COPY the originals are still there, and
        // SendStores flags them.
        commands += capabilities_.Move ? Tagged(Command::Move, "UID MOVE " + set + ' ' + target)
                                       : Tagged(Command::Copy, "UID COPY " + set + ' ' + target);
    }
    commandsLeft_ = int(sets.size());
    host_.SendString(commands);
}

void ImapSession::SendStores()
{
    // Flagged only once copied: a refused copy leaves the original as it was.
    const QList<QByteArray> sets = UidSets(deletedUids_, kMaxCommandOctets - 64);
    // The COPY answers have counted this down to 0; it starts again for the STORE commands, whose
    // last answer leads to the next folder.
    commandsLeft_ = int(sets.size());
    host_.SendString(StoreDeletedCommands(sets));
}

void ImapSession::NextFolder()
{
    // Moves on first: with two folders, 0 becomes 1 and opens the second, then 1 becomes 2 and the
    // session logs out.
    if (++folder_ < folders_.size())
        return OpenFolder();
    SendLogout();
}

void ImapSession::SendLogout()
{
    // Set even when LOGOUT was sent ahead, because its BYE and OK are accepted in this state
    // alone.
    state_ = LogoutSent;
    if (!logoutSentAhead_)
        Send(Command::Logout, "LOGOUT");
}

void ImapSession::Send(Command command, const QByteArray& text, const QByteArray& traced)
{
    host_.SendString(Tagged(command, text, traced));
}

QByteArray ImapSession::Tagged(Command command, const QByteArray& text, const QByteArray& traced)
{
    // Gives the command its tag and notes it as in flight but sends nothing; the caller has to
    // send the bytes, in the order they were made.
    const QByteArray tag = "K" + QByteArray::number(nextTag_++);
    inFlight_.append({tag, command});
    // The traced text stands in for a command that holds a password or token.
    qCDebug(lcImap).noquote() << "C:" << QString::fromUtf8(tag + ' ' + (traced.isEmpty() ? text : traced));
    return tag + ' ' + text + "\r\n";
}

void ImapSession::Fail(const QString& text)
{
    // Set before the host is called, so text it hands in while aborting is ignored.
    ended_ = true;
    host_.AbortCheck(text);
}

void ImapSession::FailPastLimit(const char* limit)
{
    qCDebug(lcImap, "the server went past the %s limit", limit);
    Fail(QStringLiteral("Error: The mail server sent more than Korvel reads in one check (%1); the check was stopped.")
             .arg(QString::fromLatin1(limit)));
}

void ImapSession::DropQuietly()
{
    ended_ = true;
    host_.DropCheckQuietly();
    // The headers fetched so far are thrown away, so an incomplete list is not left behind as the
    // result.
    store_.ClearCheckMessages();
}

} // namespace korvel
