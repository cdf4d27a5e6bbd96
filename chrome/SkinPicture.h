#pragma once
// A skin picture that fills a window's surface (the main window's
// backgrounds). Decoded it takes half a megabyte, so it is read from its
// JPEG file only while it is drawn: once the paints of a change are over,
// the window system holds what was drawn and the picture is let go, as it
// is when it is hidden, itself or with its window (in the tray); the next
// paint reads it again. It is drawn as decoded, three bytes a pixel, not
// copied into a four-byte pixmap. A file that cannot be read is reported
// once and leaves the place empty.

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace korvel {

class TSkinPicture : public QWidget {
public:
    TSkinPicture(QString path, QWidget* parent);

    // How long a drawn picture stays decoded after its last paint: the
    // paints of one change (a pressed button, lines added to the status
    // pane) come within it.
    static constexpr int kKeepAfterPaintMs = 2000;

    // The decoded picture; null while hidden and once let go after drawing.
    const QImage& Picture() const { return picture_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Reads the picture unless it is held or could not be read; whether one
    // is held now.
    bool Decode();
    void LetGo();

    QString path_;
    QImage picture_;
    bool failed_ = false;
    QTimer letGo_;
};

} // namespace korvel
