#pragma once
// Cuts the byte stream from an IMAP server into whole responses: a line
// ended by LF (a CR before it dropped), and where a line ends with a
// literal's "{n}", the n octets after it as they are and the line that
// goes on after them. Everything it holds is bounded (TImapReadLimits):
// past a limit it stops reading and names the limit, so a server cannot
// take the memory with a line, a literal or a response that never ends.

#include "imap/ImapResponse.h"

#include <QByteArray>

namespace korvel {

struct TImapReadLimits {
    // A response line of what Korvel asks is short, except the answer to
    // UID SEARCH: 100,000 unseen UIDs of up to ten digits are 1.1 MB.
    qsizetype lineBytes = 4 * 1024 * 1024;
    // A literal Korvel asks for is the header fields of one message: a few
    // hundred bytes, a few kilobytes with long addresses; a mebibyte is no
    // header, as for POP3 (Pop3Session::kMaxHeaderSize).
    qsizetype literalBytes = 1024 * 1024;
    // One response: its lines and literals together.
    qsizetype responseBytes = 8 * 1024 * 1024;
    // A FETCH response holds one literal per message; a handful covers
    // every response Korvel asks for.
    int literalsPerResponse = 64;
    // The whole session: 100,000 unseen headers of a few kilobytes each
    // are some hundreds of megabytes; a server that sends more than this
    // is not answering a check.
    qint64 sessionBytes = qint64(2) * 1024 * 1024 * 1024;
};

class ImapResponseReader {
public:
    explicit ImapResponseReader(const TImapReadLimits& limits = {})
        : limits_(limits)
    {
    }

    // Forget everything: the next byte starts a fresh stream.
    void Reset();

    // Hands every response completed by bytes to onResponse(const
    // TImapRawResponse&), which returns false to stop reading (the bytes
    // after it are dropped). Past a limit reading stops for good, and
    // PassedLimit() names the limit.
    template <typename OnResponse> void Feed(const QByteArray& bytes, OnResponse&& onResponse)
    {
        if (passedLimit_)
            return;
        sessionBytes_ += bytes.size();
        if (sessionBytes_ > limits_.sessionBytes) {
            Stop("session size");
            return;
        }
        qsizetype next = 0;
        while (next < bytes.size()) {
            if (!TakeBytes(bytes, next))
                return;
            if (complete_) {
                complete_ = false;
                const bool goOn = onResponse(std::as_const(response_));
                response_ = {};
                responseBytes_ = 0;
                if (!goOn)
                    return;
            }
        }
    }

    // The limit passed ("line length", ...), or nullptr.
    const char* PassedLimit() const { return passedLimit_; }

private:
    // Takes bytes from bytes[next...] into the line or literal being read;
    // false once a limit is passed.
    bool TakeBytes(const QByteArray& bytes, qsizetype& next);
    // A line has ended: it completes the response or announces a literal.
    bool LineEnded();
    bool Stop(const char* limit);

    TImapReadLimits limits_;
    TImapRawResponse response_;
    QByteArray line_;
    qsizetype literalLeft_ = -1; // octets of the literal still to come; -1 when reading a line
    qsizetype responseBytes_ = 0;
    qint64 sessionBytes_ = 0;
    bool complete_ = false;
    const char* passedLimit_ = nullptr;
};

} // namespace korvel
