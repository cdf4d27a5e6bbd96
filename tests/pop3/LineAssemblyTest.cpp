// Received bytes become the same lines however the reads cut them.

#include "RecordingHost.h"

#include "base/LineAssembler.h"
#include "base/ServerText.h"

namespace korvel::test {
namespace {

// Feeds reads to one LineAssembler and collects the lines it completes, so that tests can compare
// different cuts of the same bytes. Bytes after the last line end stay in LineBuffer, which rest
// returns. The final test sends cut replies through the whole session.
QStringList LinesOf(const QList<QByteArray>& reads, QByteArray* rest = nullptr)
{
    LineAssembler assembler;
    QStringList lines;
    for (const QByteArray& read : reads)
        assembler.Feed(read, [&lines](const QByteArray& line) {
            lines << QString::fromLatin1(line);
            return true;
        });
    if (rest)
        *rest = assembler.LineBuffer;
    return lines;
}

TEST(LineAssembly, EveryKindOfLineEndInOneRead)
{
    QByteArray rest;
    // CR LF, CR alone, LF alone; LF CR is two line ends; a last line waits.
    EXPECT_EQ(LinesOf({"a\r\nb\rc\nd\n\re\r\n\r\nf"}, &rest),
              (QStringList {"a", "b", "c", "d", "", "e", ""}));
    EXPECT_EQ(rest, "f");
}

TEST(LineAssembly, AnyCutOfTheReadsGivesTheSameLines)
{
    // Mixes CR LF, lone CR, lone LF and LF CR, so some cuts fall between a CR and its LF.
    const QByteArray stream = "+OK ready\r\n+OK\r\nx\ry\n\r\r\n.\r\n";
    const QStringList whole = LinesOf({stream});
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(LinesOf({stream.left(cut), stream.mid(cut)}), whole) << "cut at " << cut;
    QList<QByteArray> byteByByte;
    for (const char c : stream)
        byteByByte << QByteArray(1, c);
    EXPECT_EQ(LinesOf(byteByByte), whole);
}

TEST(LineText, Utf8WhenValidElseLatin1)
{
    EXPECT_EQ(LineText("Gr\xc3\xbc\xc3\x9f" "e"), QString::fromUtf8("Grüße"));
    EXPECT_EQ(LineText("Caf\xe9"), QString::fromUtf8("Café"));
    EXPECT_EQ(LineText(""), QString());
}

TEST_F(Pop3Dialogue, RepliesSplitAcrossReadsAndSeveralInOneRead)
{
    S("+O");
    S("K rea");
    C("");
    S("dy\r");
    // The lone CR already completes the greeting, so CAPA goes out before the LF has arrived.
    C("CAPA\r\n");
    // The leading LF belongs to the greeting's CR and must not count as an empty reply. The four
    // replies then each release one command.
    S("\n-ERR\r\n+OK\r\n+OK\r\n+OK 0 0\r\n");
    C("USER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
    EXPECT_EQ(session.SessionState(), Pop3Session::QuitSent);
}

} // namespace
} // namespace korvel::test
