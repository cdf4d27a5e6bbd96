// OLDMESSAGES.ID both ways, and what the user is told when it fails.

#include "RecordingHost.h"

#include "base/MessageBox.h"
#include "pop3/SeenIdsFile.h"

namespace korvel::testing {
namespace {

TEST(SeenIdsFromBytes, LinesEndAtCrLfCrOrLfAndTheFileAtNul)
{
    // A line end closes a key and opens none, so "\r\n" gives one empty key, while a last line
    // without an end still counts. LF then CR are two ends with an empty key between them. The
    // explicit lengths keep the bytes after a NUL in the input. Encoding is settled line by line:
    // the lone \xe9 is not valid UTF-8, yet reads as é beside a UTF-8 line.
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

// The leading colons are needed: inside korvel::testing, a plain testing would name this namespace
// and not GoogleTest's.
class SeenIdsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The handler captures this fixture, so TearDown must put the previous one back before the
        // fixture is gone.
        previousHandler = SetMessageBoxHandler([this](const QString& text, const QString&) { shown << text; });
    }
    void TearDown() override { SetMessageBoxHandler(previousHandler); }

    QByteArray FileBytes() const
    {
        QFile file(folder.filePath(QStringLiteral("OLDMESSAGES.ID")));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Without text mode the line ends come back exactly as stored.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder;
    QStringList shown; // message boxes
    MessageBoxHandler previousHandler;
};

TEST_F(SeenIdsFile, SavedKeysLoadBackAsTheyWere)
{
    // The first key begins with U+FEFF, which at the start of a file could be taken for a byte
    // order mark and lost. Empty and repeated keys keep their places too.
    const QStringList keys {QChar(0xFEFF) + QStringLiteral("<bom@x>"), "<a@x>", "", QString::fromUtf8("<é@x>"), "<a@x>"};
    ASSERT_TRUE(SaveSeenIds(folder.path(), keys));
    EXPECT_EQ(FileBytes(), "\xef\xbb\xbf<bom@x>\r\n<a@x>\r\n\r\n<\xc3\xa9@x>\r\n<a@x>\r\n");

    // The stale entry shows that a successful load replaces the list and does not append to it.
    QStringList loaded {"stale"};
    ASSERT_TRUE(LoadSeenIds(folder.path(), loaded));
    EXPECT_EQ(loaded, keys);

    // A shorter list replaces the file whole; an empty list leaves it empty.
    ASSERT_TRUE(SaveSeenIds(folder.path(), {"<b@x>"}));
    EXPECT_EQ(FileBytes(), "<b@x>\r\n");
    ASSERT_TRUE(SaveSeenIds(folder.path(), {}));
    EXPECT_EQ(FileBytes(), "");
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SeenIdsFile, MissingFileIsNoError)
{
    // With no file the list stays as the caller had it; it is not emptied.
    QStringList keys {"<kept>"};
    EXPECT_TRUE(LoadSeenIds(folder.path(), keys));
    EXPECT_EQ(keys, QStringList {"<kept>"});
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SeenIdsFile, UnreadableFileIsReportedAndChangesNothing)
{
    // A folder under the file's name exists but cannot be opened as a file, which forces the
    // failure without touching permissions.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("OLDMESSAGES.ID")));
    QStringList keys {"<kept>"};
    EXPECT_FALSE(LoadSeenIds(folder.path(), keys));
    EXPECT_EQ(keys, QStringList {"<kept>"});
    EXPECT_EQ(shown, QStringList {"Error in Copying the Ol Messages Ids From File"});
}

TEST_F(SeenIdsFile, UnwritableFileIsReported)
{
    // Saving does not create missing folders, so this path fails.
    EXPECT_FALSE(SaveSeenIds(folder.filePath(QStringLiteral("no/such/folder")), {"<a@x>"}));
    EXPECT_EQ(shown, QStringList {"Error in Saving Old Message Ids in File"});
}

} // namespace
} // namespace korvel::testing
