// A message header as a server sends it: parsing it never crashes, and the
// key made from its Message-Id comes back from OLDMESSAGES.ID exactly as it
// was written.

#include "pop3/HeaderParser.h"
#include "pop3/LineAssembler.h"
#include "pop3/MessageIdKey.h"
#include "pop3/SeenIdsFile.h"
#include "pop3/ServerText.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines;
    korvel::LineAssembler assembler;
    assembler.Feed(bytes, [&lines](const QByteArray& line) {
        lines.append(korvel::LineText(line));
        return true;
    });

    korvel::TMailInfo record;
    korvel::ParseHeaderFields(lines, record);
    (void)korvel::ExtractSenderName(record.From);

    const QString key = korvel::MessageIdKey(record.MessageId);
    const QStringList keys { key, QStringLiteral("after") };
    if (korvel::SeenIdsFromBytes(korvel::SeenIdsFileBytes(keys)) != keys)
        std::abort();
    if (korvel::FoldedKey(key).size() != key.size())
        std::abort();
    return 0;
}
