#include "mail/HeaderParser.h"

#include "mail/DisplayedHeader.h"

namespace korvel {

namespace {

// Header names are matched without regard to case, as mail defines them:
// most mail writes "Message-ID:", and a message whose id went unread would
// share the empty key with every other such message and never count as new.
QString* FieldNamed(const QString& name, TMailInfo& record)
{
    const auto is = [&name](QStringView wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
    if (is(u"From:"))
        return &record.From;
    if (is(u"Subject:"))
        return &record.Subject;
    if (is(u"To:"))
        return &record.To;
    if (is(u"Cc:"))
        return &record.Cc;
    if (is(u"Message-Id:"))
        return &record.MessageId;
    if (is(u"Date:"))
        return &record.Date;
    return nullptr;
}

bool ContinuesHeader(const QString& line) { return !line.isEmpty() && (line.at(0) == u' ' || line.at(0) == u'\t'); }

} // namespace

void ParseHeaderFields(const QStringList& lines, TMailInfo& record)
{
    QString name;
    QString value;
    auto flush = [&] {
        if (QString* field = FieldNamed(name, record))
            *field = value;
        name.clear();
        value.clear();
    };

    for (const QString& line : lines) {
        if (ContinuesHeader(line)) {
            value += QStringView(line).mid(1);
            continue;
        }
        flush();
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0) {
            name = line.left(colon + 1);
            // The blank that normally follows the colon is not part of the
            // value; a value written right after the colon is kept whole.
            const bool blankFollows = colon + 1 < line.size() && ContinuesHeader(line.mid(colon + 1, 1));
            value = line.mid(colon + (blankFollows ? 2 : 1));
        }
    }
    flush();
    record.SenderName = DisplayedSender(record.From);
}

} // namespace korvel
