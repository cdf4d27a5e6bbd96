#pragma once
// Splits a byte stream into lines. CR LF, CR alone and LF alone each end a
// line; LF CR ends two (the second empty). A line that has not ended yet
// waits for the next piece of the stream. Line texts never hold CR or LF.
// A line longer than the limit stops the stream: the assembler keeps no
// more of it and says so (Overflowed), so a sender that never ends its line
// cannot take the memory.

#include <QByteArray>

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
        for (const char c : bytes) {
            const char previous = LastChar;
            LastChar = c;
            if (c == '\n' && previous == '\r')
                continue;
            if (c == '\r' || c == '\n') {
                const QByteArray line = LineBuffer;
                LineBuffer.clear();
                if (!onLine(line))
                    return;
                continue;
            }
            if (LineBuffer.size() >= maxLineBytes_) {
                overflowed_ = true;
                LineBuffer.clear();
                return;
            }
            LineBuffer.append(c);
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
