#pragma once
// Korvel's skin pictures are JPEG files beside the executable. This decoder
// reads them through libjpeg and never trusts them: the file's size and the
// picture's dimensions are bounded, and a corrupt or truncated file is a
// failure with a reason, never a crash, an abort or a half-grey picture.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace korvel {

// The largest skin picture is the 521x330 background (about 40 KB); these
// limits leave room for a high-density skin while keeping a hostile file
// from asking for gigabytes.
inline constexpr qint64 kMaxJpegFileBytes = 8 * 1024 * 1024;
inline constexpr int kMaxJpegSide = 4096;

// Decodes JPEG bytes into an RGB image. On failure returns a null image and,
// when error is given, a one-line reason.
QImage DecodeJpeg(const QByteArray& data, QString* error = nullptr);

// Reads and decodes a JPEG file; the reason on failure names the file.
QImage LoadJpegFile(const QString& path, QString* error = nullptr);

} // namespace korvel
