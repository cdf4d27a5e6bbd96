// The skin's JPEG decoder on a good picture and on files that must be
// refused with a reason: cut short, not a JPEG, too large on disk or in
// pixels. None of them may crash or abort the test program.

#include "chrome/JpegImage.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

QByteArray GoodJpeg()
{
    QFile file(qEnvironmentVariable("KORVEL_SOURCE_DIR") + QStringLiteral("/assets/skin/CloseUp.jpg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the skin pictures are the fixtures";
    return file.readAll();
}

// The same picture with the width in its frame header set to width.
QByteArray WithWidth(QByteArray jpeg, int width)
{
    for (qsizetype i = 0; i + 9 < jpeg.size(); ++i) {
        const auto marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(JpegImage, AGoodFileDecodesToItsSizeAndColours)
{
    TempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("CloseUp.jpg"));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    ASSERT_EQ(copy.write(GoodJpeg()), GoodJpeg().size());
    copy.close();

    QString error;
    const QImage image = LoadJpegFile(path, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(26, 22));
    // The cross is red on a light plate framed in near black.
    EXPECT_LT(qGray(image.pixel(0, 0)), 40);
    EXPECT_GT(qGray(image.pixel(4, 18)), 150);
    const QRgb centre = image.pixel(13, 11);
    EXPECT_GT(qRed(centre), qGreen(centre) + 40);
}

TEST(JpegImage, BadDataIsRefusedWithAReason)
{
    const QByteArray good = GoodJpeg();
    const struct {
        const char* what;
        QByteArray data;
        const char* reason;
    } cases[] = {
        { "cut in half", good.left(good.size() / 2), "not a readable JPEG" },
        { "cut after the header", good.left(200), "not a readable JPEG" },
        { "text", QByteArrayLiteral("Subject: not a picture\r\n\r\nhello\r\n"), "not a readable JPEG" },
        { "empty", QByteArray(), "no data" },
        { "a JPEG marker and nothing else", QByteArrayLiteral("\xFF\xD8"), "not a readable JPEG" },
        { "too many bytes", QByteArray(kMaxJpegFileBytes + 1, '\0'), "larger than" },
        { "too wide", WithWidth(good, kMaxJpegSide + 1), "larger than 4096x4096" },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_TRUE(DecodeJpeg(c.data, &error).isNull()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
    }
}

TEST(JpegImage, AMissingFileNamesTheFile)
{
    QString error;
    EXPECT_TRUE(LoadJpegFile(QStringLiteral("/nonexistent/Skin.jpg"), &error).isNull());
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/Skin.jpg: "))) << error.toStdString();
}

} // namespace
} // namespace korvel::test
