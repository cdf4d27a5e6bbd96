#include "JpegImage.h"

#include <QFile>
#include <QFileInfo>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace korvel {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back to DecodeInto with the library's own message. Warnings
// (corrupt data, a premature end of the file) are treated the same way, so
// a damaged picture is refused instead of being padded with grey.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnFatalError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)
        OnFatalError(info);
}

// Only plain C data lives in this frame between setjmp and longjmp; the
// image is the caller's and is assigned whole, so no C++ object is left
// half-built when libjpeg jumps back.
bool DecodeInto(const unsigned char* bytes, unsigned long size, QImage& image, char* reason, size_t reasonSize)
{
    jpeg_decompress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = OnFatalError;
    manager.base.emit_message = OnMessage;
    manager.message[0] = '\0';

    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(reason, reasonSize, "%s", manager.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width > unsigned(kMaxJpegSide) || info.image_height > unsigned(kMaxJpegSide)) {
        std::snprintf(reason, reasonSize, "picture of %ux%u pixels is larger than %dx%d", info.image_width,
                      info.image_height, kMaxJpegSide, kMaxJpegSide);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        std::snprintf(reason, reasonSize, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data, QString* error)
{
    if (data.isEmpty()) {
        SetError(error, QStringLiteral("not a JPEG picture: no data"));
        return {};
    }
    if (data.size() > kMaxJpegFileBytes) {
        SetError(error, QStringLiteral("JPEG data of %1 bytes is larger than %2 bytes").arg(data.size()).arg(kMaxJpegFileBytes));
        return {};
    }
    QImage image;
    char reason[JMSG_LENGTH_MAX + 64];
    if (!DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                    image, reason, sizeof reason)) {
        SetError(error, QStringLiteral("not a readable JPEG picture: %1").arg(QString::fromLocal8Bit(reason)));
        return {};
    }
    return image;
}

QImage LoadJpegFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return {};
    }
    // One byte past the limit tells a file that is too large from one that fits.
    const QByteArray data = file.read(kMaxJpegFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return {};
    }
    QString reason;
    QImage image = DecodeJpeg(data, &reason);
    if (image.isNull())
        SetError(error, QStringLiteral("%1: %2").arg(path, reason));
    return image;
}

} // namespace korvel
