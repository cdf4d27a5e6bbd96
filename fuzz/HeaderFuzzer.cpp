// A message header as a server sends it: parsing it never crashes, the key
// made from its Message-Id comes back from OLDMESSAGES.ID exactly as it was
// written, and the sender and subject as shown hold no control character
// and no bidirectional format character.

#include "base/LineAssembler.h"
#include "base/ServerText.h"
#include "mail/DisplayedHeader.h"
#include "mail/HeaderParser.h"
#include "mail/MessageIdKey.h"
#include "mail/SeenIdsFile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool IsPlainText(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || korvel::IsBidiFormatCharacter(c.unicode()))
            return false;
    }
    return true;
}

} // namespace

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
    for (const QString& shown : {record.SenderName, korvel::DisplayedAddresses(record.From),
                                 korvel::DisplayedAddresses(record.To), korvel::DisplayedSubject(record.Subject)}) {
        if (!IsPlainText(shown))
            std::abort();
    }

    const QString key = korvel::MessageIdKey(record.MessageId);
    const QStringList keys {key, QStringLiteral("after")};
    if (korvel::SeenIdsFromBytes(korvel::SeenIdsFileBytes(keys)) != keys)
        std::abort();
    if (korvel::FoldedKey(key).size() != key.size())
        std::abort();
    return 0;
}
