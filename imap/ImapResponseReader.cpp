/*
 * Collects the server's bytes into a TImapRawResponse, however the network splits them. Feed calls
 * TakeBytes until the bytes are used up; literalLeft_ tells whether the next ones belong to a
 * literal or a line, and LineEnded decides whether the response is complete or a literal follows.
 * Sizes are checked before the bytes are kept, and once Stop has named a limit Feed takes nothing
 * until Reset.
 */
#include "imap/ImapResponseReader.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvel {

namespace {

// The n of a "{n}", "{n+}" or "~{n}" that ends the line; -1 when the line
// does not end with one. A number too long to be a size gives the largest
// size, which is past every limit.
qsizetype AnnouncedLiteral(const QByteArray& line)
{
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    qsizetype end = line.size() - 1;
    // "{5+}" gives 5, while "{}" and "{+}" announce nothing.
    if (end > open + 1 && line.at(end - 1) == '+')
        --end;
    if (end == open + 1)
        return -1;
    qsizetype size = 0;
    for (qsizetype i = open + 1; i < end; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            return -1;
        // Tested before multiplying, so size * 10 + 9 still fits.
        if (size > (std::numeric_limits<qsizetype>::max() - 9) / 10)
            return std::numeric_limits<qsizetype>::max();
        size = size * 10 + (c - '0');
    }
    return size;
}

} // namespace

void ImapResponseReader::Reset()
{
    response_ = {};
    line_.clear();
    literalLeft_ = -1;
    responseBytes_ = 0;
    sessionBytes_ = 0;
    complete_ = false;
    passedLimit_ = nullptr;
}

bool ImapResponseReader::Stop(const char* limit)
{
    passedLimit_ = limit;
    response_ = {};
    line_.clear();
    return false;
}

bool ImapResponseReader::TakeBytes(const QByteArray& bytes, qsizetype& next)
{
    if (literalLeft_ >= 0) {
        // A literal of 22 octets with 10 at hand takes those and leaves 12 for the next call.
        const qsizetype take = std::min(literalLeft_, bytes.size() - next);
        response_.literals.last().append(bytes.constData() + next, take);
        next += take;
        literalLeft_ -= take;
        if (literalLeft_ == 0)
            literalLeft_ = -1;
        return true;
    }
    const qsizetype lf = bytes.indexOf('\n', next);
    const qsizetype end = lf < 0 ? bytes.size() : lf;
    if (line_.size() + (end - next) > limits_.lineBytes)
        return Stop("line length");
    if (responseBytes_ + line_.size() + (end - next) > limits_.responseBytes)
        return Stop("response size");
    line_.append(bytes.constData() + next, end - next);
    next = lf < 0 ? bytes.size() : lf + 1;
    if (lf < 0)
        return true;
    return LineEnded();
}

bool ImapResponseReader::LineEnded()
{
    if (line_.endsWith('\r'))
        line_.chop(1);
    responseBytes_ += line_.size() + 2;
    const qsizetype literal = AnnouncedLiteral(line_);
    response_.lines.append(std::exchange(line_, {}));
    if (literal < 0) {
        complete_ = true;
        return true;
    }
    // This check must come first: the largest size, given for an overlong number, would overflow
    // the sum below and must not reach reserve.
    if (literal > limits_.literalBytes)
        return Stop("literal size");
    if (response_.literals.size() >= limits_.literalsPerResponse)
        return Stop("literals in a response");
    if (responseBytes_ + literal > limits_.responseBytes)
        return Stop("response size");
    responseBytes_ += literal;
    response_.literals.append(QByteArray());
    response_.literals.last().reserve(literal);
    // After "{0}" the next line starts at once; its empty literal still keeps the lines and
    // literals paired.
    literalLeft_ = literal > 0 ? literal : -1;
    return true;
}

} // namespace korvel
