#pragma once
// A skin picture that fills a window's surface (the main window's
// backgrounds). Decoded it takes half a megabyte, so it is read from its
// JPEG file only while it is on the screen and let go when it is hidden,
// itself or with its window (in the tray); it is drawn as decoded, three
// bytes a pixel, not copied into a four-byte pixmap. A file that cannot be
// read is reported once and leaves the place empty.

#include <QImage>
#include <QString>
#include <QWidget>

namespace korvel {

class TSkinPicture : public QWidget {
public:
    TSkinPicture(QString path, QWidget* parent);

    // The decoded picture; null while hidden.
    const QImage& Picture() const { return picture_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QImage picture_;
    bool failed_ = false;
};

} // namespace korvel
