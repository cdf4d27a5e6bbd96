#include "chrome/SkinPicture.h"

#include "base/FreedMemory.h"
#include "base/Logging.h"
#include "chrome/JpegImage.h"

#include <QPaintEvent>
#include <QPainter>

namespace korvel {

TSkinPicture::TSkinPicture(QString path, QWidget* parent)
    : QWidget(parent)
    , path_(std::move(path))
{
    // The picture covers the whole place: nothing beneath it to draw first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    letGo_.setSingleShot(true);
    letGo_.setInterval(kKeepAfterPaintMs);
    connect(&letGo_, &QTimer::timeout, this, &TSkinPicture::LetGo);
}

bool TSkinPicture::Decode()
{
    if (picture_.isNull() && !failed_) {
        QString error;
        picture_ = LoadJpegFile(path_, &error);
        if (picture_.isNull()) {
            failed_ = true;
            // Without its picture the place shows the window's colour.
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            qCWarning(lcChrome).noquote() << "Skin picture not loaded:" << error;
        }
    }
    return !picture_.isNull();
}

void TSkinPicture::LetGo()
{
    letGo_.stop();
    if (picture_.isNull())
        return;
    picture_ = QImage();
    ReturnFreedMemory();
}

// Read when shown, so that a file that cannot be read is known before the
// first paint relies on the picture covering the place.
void TSkinPicture::showEvent(QShowEvent* event)
{
    if (Decode())
        letGo_.start();
    QWidget::showEvent(event);
}

void TSkinPicture::hideEvent(QHideEvent* event)
{
    LetGo();
    QWidget::hideEvent(event);
}

void TSkinPicture::paintEvent(QPaintEvent* event)
{
    if (!Decode())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
    letGo_.start();
}

} // namespace korvel
