/*
 * Fills a mail record from one message's header lines. A field is stored only when the next one
 * begins, so that folded lines can still join its value.
 */
#include "pop3/HeaderParser.h"

namespace korvel {

namespace {

QString* FieldNamed(const QString& name, TMailInfo& record)
{
    if (name == u"From:")
        return &record.From;
    if (name == u"Subject:")
        return &record.Subject;
    if (name == u"To:")
        return &record.To;
    if (name == u"Cc:")
        return &record.Cc;
    if (name == u"Message-Id:")
        return &record.MessageId;
    return nullptr;
}

bool ContinuesHeader(const QString& line)
{
    return !line.isEmpty() && (line.at(0) == u' ' || line.at(0) == u'\t');
}

} // namespace

void ParseHeaderFields(const QStringList& lines, TMailInfo& record)
{
    QString name;
    QString value;
    // An unknown or empty name stores nothing; a repeated field overwrites the earlier value.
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
            value = line.mid(colon + 2);
        }
    }
    // No later line comes to store the last field, and SenderName needs From already set.
    flush();
    record.SenderName = ExtractSenderName(record.From);
}

QString ExtractSenderName(const QString& from)
{
    // "Ann <a@b>" gives "Ann " with its blank; a '<' at index 0 leaves no name, so the whole text
    // is returned.
    const qsizetype bracket = from.indexOf(u'<');
    if (bracket > 0)
        return from.left(bracket);
    return bracket < 0 ? from : from.mid(bracket);
}

} // namespace korvel
