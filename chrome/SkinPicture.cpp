#include "chrome/SkinPicture.h"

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
}

void TSkinPicture::showEvent(QShowEvent* event)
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
    QWidget::showEvent(event);
}

void TSkinPicture::hideEvent(QHideEvent* event)
{
    picture_ = QImage();
    QWidget::hideEvent(event);
}

void TSkinPicture::paintEvent(QPaintEvent* event)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
}

} // namespace korvel
