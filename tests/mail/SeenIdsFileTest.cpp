// OLDMESSAGES.ID both ways, and what the user is told when it fails.

#include "mail/MessageIdKey.h"
#include "mail/SeenIdsFile.h"
#include "tests/mail/IdsWithoutKey.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QStringPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// Pins how raw bytes are split into keys. CR LF together is one end, but LF CR is two, so the
// latter yields an empty key in between. A final line needs no end, and an end after the last key
// adds no empty one.
TEST(SeenIdsFromBytes, LinesEndAtCrLfCrOrLfAndTheFileAtNul)
{
    // Rows with a NUL inside give their length, 14 and 6 bytes, because a plain literal would be
    // cut at the NUL. In the last row the lone byte E9 is not valid UTF-8 and is still read as é,
    // the same key as the proper two-byte form.
    const struct {
        QByteArray bytes;
        QStringList keys;
    } cases[] = {
        {"", {}},
        {"<a>\r\n<b>\r\n", {"<a>", "<b>"}},
        {"<a>\r<b>\n<c>", {"<a>", "<b>", "<c>"}},
        {"<a>\r\n\r\n<b>\r\n", {"<a>", "", "<b>"}},
        {"<a>\n\r<b>", {"<a>", "", "<b>"}},
        {"\r\n", {""}},
        {QByteArray("<a>\r\n<b>\0<c>\r\n", 14), {"<a>", "<b>"}},
        {QByteArray("\0<a>\r\n", 6), {}},
        {"<caf\xc3\xa9>\r\n<caf\xe9>\r\n", {QString::fromUtf8("<café>"), QString::fromUtf8("<café>")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeenIdsFromBytes(c.bytes), c.keys) << c.bytes.toStdString();
}

// Gives each test an empty folder of its own, removed again with the fixture, so no test sees a
// file that another one saved.
class SeenIdsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is saved under an
        // invalid path.
        ASSERT_TRUE(folder.isValid());
    }

    // Reads the first account's file directly, so the exact bytes can be checked without relying
    // on LoadSeenIds. A failed open is only an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QByteArray FileBytes() const
    {
        QFile file(folder.filePath(QStringLiteral("OLDMESSAGES.ID")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder;
};

TEST_F(SeenIdsFile, SavedKeysLoadBackAsTheyWere)
{
    // Keys that a careless round trip would alter: a leading U+FEFF that could be taken for a byte
    // order mark, an empty key, a non-ASCII letter and a duplicate. Order and repeats must survive
    // too.
    const QStringList keys {QChar(0xFEFF) + QStringLiteral("<bom@x>"), "<a@x>", "", QString::fromUtf8("<é@x>"), "<a@x>"};
    ASSERT_TRUE(SaveSeenIds(folder.path(), keys).Succeeded());
    EXPECT_EQ(FileBytes(), "\xef\xbb\xbf<bom@x>\r\n<a@x>\r\n\r\n<\xc3\xa9@x>\r\n<a@x>\r\n");

    // Starts with an entry so the comparison shows that a successful load replaces the list
    // instead of adding to it.
    QStringList loaded {"stale"};
    ASSERT_TRUE(LoadSeenIds(folder.path(), loaded).Succeeded());
    EXPECT_EQ(loaded, keys);

    // A shorter list replaces the file whole; an empty list leaves it empty.
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<b@x>"}).Succeeded());
    EXPECT_EQ(FileBytes(), "<b@x>\r\n");
    ASSERT_TRUE(SaveSeenIds(folder.path(), {}).Succeeded());
    EXPECT_EQ(FileBytes(), "");
}

TEST_F(SeenIdsFile, EachAccountKeepsItsOwnFileThatGoesOrMovesWithIt)
{
    EXPECT_EQ(SeenIdsFileName(1), "OLDMESSAGES.ID");
    EXPECT_EQ(SeenIdsFileName(2), "OLDMESSAGES-2.ID");
    EXPECT_EQ(SeenIdsFileName(12), "OLDMESSAGES-12.ID");

    // Leaving the account out means account 1, whose file name carries no number. FileBytes reads
    // that same file.
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<one@x>"}).Succeeded());
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<two@x>"}, 2).Succeeded());
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<three@x>"}, 3).Succeeded());
    EXPECT_EQ(FileBytes(), "<one@x>\r\n");
    QStringList two;
    ASSERT_TRUE(LoadSeenIds(folder.path(), two, 2).Succeeded());
    EXPECT_EQ(two, QStringList {"<two@x>"});

    // The first account's place taken by the third: its keys come along.
    ASSERT_TRUE(MoveSeenIds(folder.path(), 3, 1));
    EXPECT_EQ(FileBytes(), "<three@x>\r\n");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("OLDMESSAGES-3.ID")));
    ASSERT_TRUE(RemoveSeenIds(folder.path(), 2));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("OLDMESSAGES-2.ID")));
    // Nothing to remove or move is no error, and a move from nothing leaves no stale file.
    EXPECT_TRUE(RemoveSeenIds(folder.path(), 2));
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<stale@x>"}, 4).Succeeded());
    // Account 5 has no file, so moving it to 4 must still clear away 4's file. Otherwise the
    // account that takes number 4 would inherit <stale@x> from another one.
    EXPECT_TRUE(MoveSeenIds(folder.path(), 5, 4));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("OLDMESSAGES-4.ID")));
}

TEST_F(SeenIdsFile, MissingFileIsNoError)
{
    QStringList keys {"<kept>"};
    EXPECT_TRUE(LoadSeenIds(folder.path(), keys).Succeeded());
    EXPECT_EQ(keys, QStringList {"<kept>"});
}

TEST_F(SeenIdsFile, UnreadableFileIsReportedAndChangesNothing)
{
    // A folder under the file's name exists but cannot be opened as a file, which tells this case
    // apart from a missing file, where loading succeeds.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("OLDMESSAGES.ID")));
    QStringList keys {"<kept>"};
    EXPECT_EQ(LoadSeenIds(folder.path(), keys).Text(), "Error in Copying the Ol Messages Ids From File");
    EXPECT_EQ(keys, QStringList {"<kept>"});
}

TEST_F(SeenIdsFile, AFileThatCannotBeReadIsNeverOverwritten)
{
    // A socket in the file's place: there, but no one can open it, root
    // included; a rename would replace it.
    const QByteArray place = QFile::encodeName(folder.filePath(QStringLiteral("OLDMESSAGES.ID")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must be strictly shorter than sun_path, which is small. The array was zeroed above,
    // so at least one zero byte is then left to end the copied path.
    ASSERT_LT(size_t(place.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, place.constData(), size_t(place.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    QStringList keys;
    EXPECT_EQ(LoadSeenIds(folder.path(), keys).Text(), "Error in Copying the Ol Messages Ids From File");
    EXPECT_EQ(SaveSeenIds(folder.path(), keys).Text(), "Error in Saving Old Message Ids in File");
    EXPECT_TRUE(QFileInfo(QString::fromUtf8(place)).exists());
    // The path still exists but is no regular file. Had the save renamed a new file over it,
    // isFile would be true.
    EXPECT_FALSE(QFileInfo(QString::fromUtf8(place)).isFile()) << "the socket is still there";
    ::close(fd);
}

TEST_F(SeenIdsFile, UnwritableFileIsReported)
{
    EXPECT_EQ(SaveSeenIds(folder.filePath(QStringLiteral("no/such/folder")), {"<a@x>"}).Text(),
              "Error in Saving Old Message Ids in File");
}

TEST_F(SeenIdsFile, AWriteTheDiskCutsShortKeepsTheOldFileAndIsReported)
{
    constexpr rlim_t kLimit = 2048;
    QStringList old;
    for (int i = 0; i < 200; ++i)
        old << QStringLiteral("<%1@example.org>").arg(i);
    ASSERT_TRUE(SaveSeenIds(folder.path(), old).Succeeded());
    const QByteArray before = FileBytes();
    // Guards the set-up: the 200 keys take 3690 bytes with their line ends, well over 2048, so the
    // longer list saved next is sure to hit the limit.
    ASSERT_GT(before.size(), qsizetype(kLimit));
    {
        test::FileSizeLimit limit(kLimit);
        EXPECT_EQ(SaveSeenIds(folder.path(), old + QStringList {"<new@example.org>"}).Text(),
                  "Error in Saving Old Message Ids in File");
    }
    EXPECT_EQ(FileBytes(), before);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"OLDMESSAGES.ID"});
}

// A key holding CR or LF would load back as two, and one holding NUL would end the file there and
// lose <after@x>. The keys must therefore be free of these characters before they are saved.
TEST_F(SeenIdsFile, KeysFromMessageIdsWithNulCrOrLfReadBackAsTheyWere)
{
    // A hostile sender's Message-Id; the key after it must survive too.
    const QStringList ids {QString::fromUtf8("<a\0b@x>", 8), QStringLiteral("<c\rd@x>"), QStringLiteral("d@x> 123456789012\nefg"),
                           QStringLiteral("<after@x>")};
    QStringList keys;
    for (const QString& id : ids)
        keys << MessageIdKey(id);
    for (const QString& key : keys) {
        EXPECT_FALSE(key.contains(QChar(0)) || key.contains(u'\r') || key.contains(u'\n')) << key.toStdString();
    }
    EXPECT_EQ(keys.first(), QString::fromUtf8("<a\uFFFDb@x>"));

    ASSERT_TRUE(SaveSeenIds(folder.path(), keys).Succeeded());
    QStringList loaded;
    ASSERT_TRUE(LoadSeenIds(folder.path(), loaded).Succeeded());
    EXPECT_EQ(loaded, keys);
}

} // namespace
} // namespace korvel::test
