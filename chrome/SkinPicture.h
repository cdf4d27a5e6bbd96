#pragma once
// A skin picture that fills a window's surface (the main window's
// backgrounds). Decoded it takes a few hundred kilobytes, so it is read
// from its JPEG file only while it is on the screen and let go when it is
// hidden, itself or with its window (in the tray). A file that cannot be
// read is reported once and leaves the place empty.

#include <QLabel>
#include <QString>

namespace korvel {

class TSkinPicture : public QLabel {
public:
    TSkinPicture(QString path, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString path_;
    bool failed_ = false;
};

} // namespace korvel
