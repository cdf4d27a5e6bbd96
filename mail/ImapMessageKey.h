#pragma once
// The key of a message in an IMAP folder: the folder, its UIDVALIDITY and
// the message's UID name the message for as long as the folder keeps that
// UIDVALIDITY. The key also carries the message's own key (MessageKey of
// its header), so that when a server renumbers a folder (a new
// UIDVALIDITY) the messages already seen are still told apart by it.
//
// The form is " imap <uidvalidity> <uid> <folder length>:<folder> <message key>".
// It starts with a blank, which no Message-Id key does (they are trimmed),
// and goes on with "imap", which no keyless key does (" keyless ..."), so
// it never equals a key a POP3 check makes. The folder's length in front
// lets a folder name hold blanks.

#include <QString>
#include <QStringView>

#include <optional>

namespace korvel {

struct TImapKeyParts {
    QString Folder;
    quint32 UidValidity = 0;
    quint32 Uid = 0;
    QString MessageKey; // MessageKey of the header, as the key holds it

    friend bool operator==(const TImapKeyParts&, const TImapKeyParts&) = default;
};

// The key for these parts, storable as one line of a seen keys file.
QString ImapMessageKey(const TImapKeyParts& parts);

// The parts of an IMAP key; nothing for any other key.
std::optional<TImapKeyParts> ParseImapMessageKey(QStringView key);

} // namespace korvel
