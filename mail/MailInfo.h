#pragma once
// One message's header as a protocol engine read it, and the lists of them.

#include <QList>
#include <QString>

#include <array>

namespace korvel {

// Every field holds its header's value as received, except SenderName: the
// sender as people read it (DisplayedSender of From). Texts for the user
// take the subject through DisplayedSubject.
struct TMailInfo {
    QString MessageId;
    QString SenderName;
    QString Subject;
    QString From;
    QString To;
    QString Cc;
    // The "Date:" value; it only tells apart messages that have no
    // Message-Id (see MessageKey).
    QString Date = {};
    // The key the server itself gives the message, where its protocol has
    // one that lasts (IMAP: folder, UIDVALIDITY and UID, see ImapMessageKey.h);
    // empty for POP3. A record with one is known by it (MessageKey).
    QString ServerKey = {};
    // The number of the account whose mailbox holds the message: a deletion
    // chosen in the Messages window goes to that mailbox only, even when
    // another mailbox holds the same message.
    int Mailbox = 1;

    friend bool operator==(const TMailInfo&, const TMailInfo&) = default;
};

// Every text field of a record, for code that must treat them all alike
// (the bound on the text a session keeps). A text field added to TMailInfo
// without being added here fails the build at the assertion below.
inline constexpr std::array kMailInfoFields
    = {&TMailInfo::MessageId, &TMailInfo::SenderName, &TMailInfo::Subject, &TMailInfo::From,
       &TMailInfo::To,        &TMailInfo::Cc,         &TMailInfo::Date,   &TMailInfo::ServerKey};
static_assert(sizeof(TMailInfo) < (kMailInfoFields.size() + 1) * sizeof(QString),
              "every text field of TMailInfo belongs in kMailInfoFields");

// The characters of every text field of a record: what a session keeps of it.
inline qsizetype RecordTextSize(const TMailInfo& record)
{
    qsizetype size = 0;
    for (const auto field : kMailInfoFields)
        size += (record.*field).size();
    return size;
}

// A list that owns its records: copying a list copies every record.
using TMailList = QList<TMailInfo>;

// list += more; an empty list takes more as it is, a copy that costs
// nothing until one of the two changes (a mailbox holds 100,000 records).
inline void AppendRecords(TMailList& list, const TMailList& more)
{
    if (list.isEmpty())
        list = more;
    else
        list += more;
}

} // namespace korvel
