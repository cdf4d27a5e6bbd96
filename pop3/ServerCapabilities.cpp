/*
 * Gathers a server's capabilities from its list, one line per call, and reads the bracketed code
 * of a refused reply. AddLine only ever adds to what earlier lines set, and passes over names it
 * doesn't know. The two Refused functions compare the same upper-cased code, so a reply without
 * one makes both false.
 */
#include "pop3/ServerCapabilities.h"

#include <algorithm>

namespace korvel {

void TServerCapabilities::AddLine(const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString name = words.first().toUpper();
    if (name == u"PIPELINING") {
        Pipelining = true;
    } else if (name == u"UTF8") {
        Utf8 = true;
    } else if (name == u"STLS") {
        Stls = true;
    } else if (name == u"SASL") {
        // Word 0 is "SASL" itself. The cap counts the mechanisms of all SASL lines together.
        for (qsizetype i = 1; i < words.size() && SaslMechanisms.size() < kMaxSaslMechanisms; ++i) {
            if (words.at(i).size() <= kMaxSaslNameChars)
                SaslMechanisms.append(words.at(i).toUpper());
        }
    } else if (name == u"LOGIN-DELAY" && words.size() > 1) {
        // Digits only, read with a cap, so no value can overflow.
        long long seconds = 0;
        for (const QChar c : words.at(1)) {
            // A value such as "60s" leaves LoginDelaySeconds as it was.
            if (c < u'0' || c > u'9')
                return;
            // Capped after each digit: "99999999" reaches 86400 at the fifth digit and stays
            // there.
            seconds = std::min<long long>(seconds * 10 + (c.unicode() - u'0'), kMaxLoginDelaySeconds);
        }
        LoginDelaySeconds = static_cast<int>(seconds);
    }
}

namespace {

// The response code of "-ERR [CODE] text", upper-cased; empty without one.
// The code follows the status word and a blank.
QString ResponseCode(const QString& line)
{
    const qsizetype open = line.indexOf(u' ');
    if (open < 0 || open + 1 >= line.size() || line.at(open + 1) != u'[')
        return {};
    const qsizetype close = line.indexOf(u']', open + 2);
    if (close < 0)
        return {};
    // For "-ERR [in-use] busy" open is 4 and close 12, so six characters from 6 on give "IN-USE".
    return line.mid(open + 2, close - open - 2).toUpper();
}

} // namespace

bool RefusedForAnotherReason(const QString& line)
{
    const QString code = ResponseCode(line);
    return code == u"LOGIN-DELAY" || code == u"IN-USE" || code == u"SYS/TEMP" || code == u"SYS/PERM";
}

bool RefusedAuthentication(const QString& line) { return ResponseCode(line) == u"AUTH"; }

} // namespace korvel
