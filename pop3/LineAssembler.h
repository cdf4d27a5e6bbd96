#pragma once
// Splits a byte stream into lines. CR LF, CR alone and LF alone each end a
// line; LF CR ends two (the second empty). A line that has not ended yet
// waits for the next piece of the stream. Line texts never hold CR or LF.

#include <QByteArray>

namespace korvel {

class LineAssembler {
public:
    // Forget a half line; the next byte starts a fresh stream.
    void Reset()
    {
        LineBuffer.clear();
        LastChar = 0;
    }

    // Hands every line completed by bytes to onLine(const QByteArray&).
    // onLine returns false to stop reading: the bytes after that line are
    // dropped.
    template <typename OnLine>
    void Feed(const QByteArray& bytes, OnLine&& onLine)
    {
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
            LineBuffer.append(c);
        }
    }

    QByteArray LineBuffer; // received bytes since the last line end
    char LastChar = 0; // last byte received
};

} // namespace korvel
