// The response reader cuts the stream into whole responses (literals
// included, however the bytes arrive) and stops at each of its limits; the
// parser reads what a response says.

#include "imap/ImapResponse.h"
#include "imap/ImapResponseReader.h"
#include "imap/UidSet.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Every response bytes complete, fed in pieces of pieceSize bytes.
QList<TImapRawResponse> ReadAll(ImapResponseReader& reader, const QByteArray& bytes, qsizetype pieceSize)
{
    QList<TImapRawResponse> responses;
    // The same reader gets all the pieces, so what is left incomplete by one piece must be kept
    // for the next. mid() shortens the last piece where the bytes run out. pieceSize must be above
    // zero, or the loop would not move on.
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        reader.Feed(bytes.mid(at, pieceSize), [&](const TImapRawResponse& raw) {
            responses.append(raw);
            return true;
        });
    }
    return responses;
}

TEST(ImapResponseReader, LiteralsAreTakenWholeHoweverTheBytesArrive)
{
    // The literal holds a line end, a "{3}" of its own and a ")" that
    // would end the response were it read as a line.
    const QByteArray literal = "Subject: {3}\r\n)\r\n";
    // The announced size is taken from the literal itself, 17 here, so the two stay in step if the
    // text is changed.
    const QByteArray stream = "* 1 FETCH (UID 7 BODY[HEADER] {" + QByteArray::number(literal.size()) + "}\r\n" + literal
        + " FLAGS ())\r\nK1 OK done\r\n";
    // Single bytes split every marker and every CR LF pair, 2 and 7 cut at shifting places, and
    // the full size gives all in one call.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), stream.size()}) {
        SCOPED_TRACE(piece);
        ImapResponseReader reader;
        const QList<TImapRawResponse> responses = ReadAll(reader, stream, piece);
        ASSERT_EQ(responses.size(), 2);
        EXPECT_EQ(responses[0].literals, QList<QByteArray> {literal});
        // The text after a literal is a line of its own in the same response, stored without its
        // line end.
        EXPECT_EQ(responses[0].lines.last(), " FLAGS ())");
        EXPECT_EQ(responses[1].lines, QList<QByteArray> {"K1 OK done"});
        EXPECT_EQ(reader.PassedLimit(), nullptr);
    }
}

TEST(ImapResponseReader, EachLimitStopsReadingAtOnceAndSaysWhich)
{
    // In order: bytes in a line, in a literal and in a response, literals in a response, and bytes
    // in a session.
    const TImapReadLimits small {100, 50, 300, 10, 2000};
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* limit;
    };
    // Each input is sized to pass just the limit it names. 98 bytes and the line end make exactly
    // 100. The small literals announce 12, past 10, in 117 bytes, far below 300. The 48-byte ones
    // reach 361 bytes with 7 announced, so the response size trips and not the count. 200 lines of
    // 11 bytes are 2200, past 2000.
    const QList<Case> cases = {
        {"a line at the limit", QByteArray(98, 'x') + "\r\n", nullptr},
        {"a line without end", QByteArray(101, 'x'), "line length"},
        // Refused when announced: none of its octets is waited for.
        {"a literal past the limit", "* 1 FETCH (BODY[] {51}\r\n", "literal size"},
        {"a literal too large for any size", "* 1 FETCH (BODY[] {99999999999999999999999}\r\n", "literal size"},
        {"a literal at the limit", "* 1 FETCH (BODY[] {50}\r\n" + QByteArray(50, 'y') + ")\r\n", nullptr},
        {"literals without end", "* 1 FETCH (A {1}\r\n" + QByteArray("a B {1}\r\n").repeated(11),
         "literals in a response"},
        {"a response that never ends", "* 1 FETCH (A {48}\r\n" + (QByteArray(48, 'a') + " B {48}\r\n").repeated(6),
         "response size"},
        {"a session past its size", QByteArray("* OK fine\r\n").repeated(200), "session size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImapResponseReader reader(small);
        int completed = 0;
        reader.Feed(c.bytes, [&](const TImapRawResponse&) { return ++completed, true; });
        if (c.limit) {
            EXPECT_STREQ(reader.PassedLimit(), c.limit);
            // This holds for the session case too, although its lines are whole: all 2200 bytes
            // come in one Feed, and the limit has to be noticed before the first response is
            // handed over.
            EXPECT_EQ(completed, 0);
            // A passed limit is final for the reader: even a well-formed line fed later must not
            // come out.
            reader.Feed("* OK more\r\n", [&](const TImapRawResponse&) { return ++completed, true; });
            EXPECT_EQ(completed, 0) << "nothing is read past a limit";
        } else {
            EXPECT_EQ(reader.PassedLimit(), nullptr);
            EXPECT_EQ(completed, 1);
        }
    }
}

TEST(ImapResponse, StatusResponsesGiveTheirTagCodeAndText)
{
    // The status is sent as "no" and expected as "NO", so callers can compare it without minding
    // case.
    const auto tagged = ParseImapResponse({{"K7 no [AUTHENTICATIONFAILED] Authentication failed."}, {}});
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->kind, TImapResponse::Tagged);
    EXPECT_EQ(tagged->tag, "K7");
    EXPECT_EQ(tagged->status, "NO");
    EXPECT_EQ(tagged->CodeName(), "AUTHENTICATIONFAILED");
    EXPECT_EQ(tagged->text, "Authentication failed.");
    // The text meant for showing leaves out the tag but keeps the status and the code.
    EXPECT_EQ(tagged->ShownText(), "NO [AUTHENTICATIONFAILED] Authentication failed.");

    const auto validity = ParseImapResponse({{"* OK [UIDVALIDITY 1700000001] UIDs valid"}, {}});
    ASSERT_TRUE(validity);
    EXPECT_EQ(validity->kind, TImapResponse::Untagged);
    EXPECT_EQ(validity->CodeName(), "UIDVALIDITY");
    EXPECT_EQ(validity->CodeArguments(), "1700000001");

    // A continuation with nothing after the plus is still valid; the XOAUTH2 sign-in of the IDLE
    // watcher is answered with just this.
    const auto more = ParseImapResponse({{"+ "}, {}});
    ASSERT_TRUE(more);
    EXPECT_EQ(more->kind, TImapResponse::Continuation);
    EXPECT_EQ(more->text, "");
}

TEST(ImapResponse, DataResponsesGiveNumberNameAndValues)
{
    // The raw form is split at the literal: the first line ends with its {5} marker, "hello" is
    // its 5 bytes, and the second line carries on behind it. The parser has to join them again
    // into one list.
    const auto fetch = ParseImapResponse(
        {{"* 12 FETCH (UID 40 BODY[HEADER.FIELDS (FROM SUBJECT)] {5}", " FLAGS (\\Seen) X \"a \\\"q\\\"\" NIL)"},
         {"hello"}});
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->number, 12u);
    EXPECT_EQ(fetch->name, "FETCH");
    ASSERT_EQ(fetch->values.size(), 1);
    const QList<TImapValue>& items = fetch->values[0].items;
    // The nine are UID, 40, the BODY name, hello, FLAGS, its list, X, the quoted text and NIL. The
    // BODY name counts as one although it holds spaces and parentheses, and the literal takes the
    // place of a string.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[1].Number(), 40u);
    EXPECT_EQ(items[2].text, "BODY[HEADER.FIELDS (FROM SUBJECT)]");
    EXPECT_EQ(items[3].kind, TImapValue::String);
    EXPECT_EQ(items[3].text, "hello");
    EXPECT_EQ(items[5].items[0].text, "\\Seen");
    EXPECT_EQ(items[7].text, "a \"q\"");
    EXPECT_TRUE(items[8].IsAtom("NIL"));

    const auto search = ParseImapResponse({{"* SEARCH 3 5 4294967295 4294967296"}, {}});
    ASSERT_TRUE(search);
    EXPECT_EQ(search->number, std::nullopt);
    EXPECT_EQ(search->name, "SEARCH");
    ASSERT_EQ(search->values.size(), 4);
    // 4294967295 is the largest value 32 bits hold; the next one is kept as a value but gives no
    // number.
    EXPECT_EQ(search->values[2].Number(), 4294967295u);
    EXPECT_EQ(search->values[3].Number(), std::nullopt) << "past 32 bits is no UID";
}

TEST(ImapResponse, MalformedResponsesAreRefused)
{
    // Exactly the allowed number of values is accepted, which shows that the same line with one
    // more, at the end of the list below, is refused for its count and not its form.
    EXPECT_TRUE(ParseImapResponse({{"* SEARCH" + QByteArray(" 1").repeated(kMaxImapValues)}, {}}));
    const QList<TImapRawResponse> malformed = {
        {{""}, {}},
        {{"K1 FETCH (UID 1)"}, {}}, // a tagged response is a status
        {{"* 1 FETCH (X \"no end)"}, {}},
        {{"* 1 FETCH (" + QByteArray(kMaxImapListDepth + 1, '(')}, {}},
        {{"* 1 FETCH (A {3} B", "x)"}, {"abc"}}, // the literal marker is not at the line's end
        {{"* SEARCH" + QByteArray(" 1").repeated(kMaxImapValues + 1)}, {}},
    };
    for (const TImapRawResponse& raw : malformed)
        EXPECT_FALSE(ParseImapResponse(raw)) << raw.lines.first().toStdString();
}

TEST(UidSet, RunsAreWrittenShortAndCutAtTheBound)
{
    // The input is unsorted and holds 5 twice; the output is sorted, the duplicate is gone, and 3,
    // 4, 5 become one run.
    EXPECT_EQ(UidSets({9, 3, 4, 5, 7, 5}, 100), QList<QByteArray> {"3:5,7,9"});
    // The bound is the length of the written set: "1,3" fills 3 bytes, so 5 has to open a second
    // set.
    EXPECT_EQ(UidSets({1, 3, 5, 7}, 3), (QList<QByteArray> {"1,3", "5,7"}));
    EXPECT_TRUE(UidSets({}, 10).isEmpty());

    // A run written backwards is read in the order given, so 12:10 gives 12, 11, 10 and the result
    // is not sorted.
    EXPECT_EQ(ReadUidSet("3:5,9,12:10", 10), (QList<quint32> {3, 4, 5, 9, 12, 11, 10}));
    EXPECT_EQ(ReadUidSet("1:4294967295", 100000), std::nullopt) << "never expanded past the bound";
    // Three UIDs against a bound of 2 refuse the whole set; it is not cut to the first two.
    EXPECT_EQ(ReadUidSet("1:3", 2), std::nullopt);
    EXPECT_EQ(ReadUidSet("1:*", 10), std::nullopt);
    EXPECT_EQ(ReadUidSet("1::3", 10), std::nullopt);
}

} // namespace
} // namespace korvel::test
