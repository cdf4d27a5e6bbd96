// Header lines into a record.

#include "tests/mail/IdsWithoutKey.h"
#include "tests/support/QStringPrinting.h"

#include "mail/HeaderParser.h"

namespace korvel::test {
namespace {

// One row of the table below. Members of `expected` that a row leaves out keep their defaults, so
// a row whose braces stop at Cc also requires that Date was not filled.
struct HeaderCase {
    const char* what;
    QStringList lines;
    TMailInfo expected; // MessageId, SenderName, Subject, From, To, Cc, Date
};

TEST(ParseHeaderFields, Cases)
{
    // Blanks count exactly here. In the folded row each continuation loses its one leading blank,
    // so Hello, World and ! join to HelloWorld!, while the subject with two blanks after its colon
    // keeps the second.
    const HeaderCase cases[] = {
        {"all five names",
         {"From: Ann <ann@x.org>", "To: bob@x.org", "Cc: carl@x.org", "Subject: Hi", "Message-Id: <1@x.org>"},
         {"<1@x.org>", "Ann", "Hi", "Ann <ann@x.org>", "bob@x.org", "carl@x.org"}},
        {"names are matched whatever their case",
         {"FROM: Ann", "subject: Hi", "Message-ID: <1@x>", "CC: c", "tO: t"},
         {"<1@x>", "Ann", "Hi", "Ann", "t", "c"}},
        {"folded value: the tab goes, nothing is inserted",
         {"Subject: Hello", "\tWorld", " !", "To: t"},
         {"", "", "HelloWorld!", "", "t", ""}},
        {"a value right after the colon is kept whole", {"Subject:Hello"}, {"", "", "Hello", "", "", ""}},
        {"only one blank after the colon is dropped", {"Subject:  two", "To:\tt"}, {"", "", " two", "", "t", ""}},
        {"empty value and a colon at the end", {"Subject:", "To: x"}, {"", "", "", "", "x", ""}},
        {"a later header of the same name wins", {"Subject: one", "Subject: two"}, {"", "", "two", "", "", ""}},
        {"unknown headers and their continuations are dropped",
         {"Received: from a", " by b", "Subject: s"},
         {"", "", "s", "", "", ""}},
        {"leading lines without a colon are skipped", {"junk line", " more", "Subject: s"}, {"", "", "s", "", "", ""}},
        {"only the first colon ends the name", {"Subject: Re: a:b"}, {"", "", "Re: a:b", "", "", ""}},
        {"the date is kept too", {"date: Mon, 3 Jun 2024", "Subject: s"}, {"", "", "s", "", "", "", "Mon, 3 Jun 2024"}},
    };
    for (const HeaderCase& c : cases) {
        // Each row needs a fresh record, since a value left over from the row before could pass
        // for one this row had parsed.
        TMailInfo record;
        ParseHeaderFields(c.lines, record);
        // A mismatch does not end the loop, so the row's name is needed to tell which case failed.
        EXPECT_EQ(record, c.expected) << c.what;
    }
}

} // namespace
} // namespace korvel::test
