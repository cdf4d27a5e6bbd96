#pragma once
// Splits a byte stream into lines. CR LF, CR alone and LF alone each end a
// line; LF CR ends two (the second empty). A line that has not ended yet
// waits for the next piece of the stream. Line texts never hold CR or LF.
// A line longer than the limit stops the stream: the assembler keeps no
// more of it and says so (Overflowed), so a sender that never ends its line
// cannot take the memory.

#include <QByteArray>

#include <utility>

namespace korvel {

class LineAssembler {
public:
    // POP3 replies fit in 512 bytes and mail lines in 1000; a line past a
    // mebibyte is no mail, only a sender that never ends its line.
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    explicit LineAssembler(qsizetype maxLineBytes = kMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Forget a half line; the next byte starts a fresh stream.
    void Reset()
    {
        LineBuffer.clear();
        LastChar = 0;
        overflowed_ = false;
    }

    // Hands every line completed by bytes to onLine(const QByteArray&).
    // onLine returns false to stop reading: the bytes after that line are
    // dropped. A line that grows past the limit stops reading too, and
    // every later Feed is ignored until Reset.
    template <typename OnLine>
    void Feed(const QByteArray& bytes, OnLine&& onLine)
    {
        if (overflowed_)
            return;
        const char* next = bytes.constData();
        const char* const end = next + bytes.size();
        while (next != end) {
            // The LF of a CR LF split across two pieces ends nothing.
            if (*next == '\n' && LastChar == '\r') {
                LastChar = *next++;
                continue;
            }
            const char* lineEnd = next;
            while (lineEnd != end && *lineEnd != '\r' && *lineEnd != '\n')
                ++lineEnd;
            if (LineBuffer.size() + (lineEnd - next) > maxLineBytes_) {
                overflowed_ = true;
                LineBuffer.clear();
                return;
            }
            LineBuffer.append(next, lineEnd - next);
            if (lineEnd == end) {
                LastChar = end[-1];
                return;
            }
            LastChar = *lineEnd;
            next = lineEnd + 1;
            // The line is handed over in place; emptied, the buffer keeps its
            // room, so a stream of lines costs no allocation per line.
            const bool goOn = onLine(std::as_const(LineBuffer));
            LineBuffer.resize(0);
            if (!goOn)
                return;
        }
    }

    // A line went past the limit: the stream is no longer read.
    bool Overflowed() const { return overflowed_; }

    QByteArray LineBuffer; // received bytes since the last line end
    char LastChar = 0; // last byte received

private:
    qsizetype maxLineBytes_;
    bool overflowed_ = false;
};

} // namespace korvel
