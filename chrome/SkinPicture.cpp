#include "chrome/SkinPicture.h"

#include "base/Logging.h"
#include "chrome/JpegImage.h"

#include <QPixmap>

namespace korvel {

TSkinPicture::TSkinPicture(QString path, QWidget* parent)
    : QLabel(parent)
    , path_(std::move(path))
{
}

void TSkinPicture::showEvent(QShowEvent* event)
{
    if (pixmap().isNull() && !failed_) {
        QString error;
        QImage picture = LoadJpegFile(path_, &error);
        if (picture.isNull()) {
            failed_ = true;
            qCWarning(lcChrome).noquote() << "Skin picture not loaded:" << error;
        } else {
            setPixmap(QPixmap::fromImage(std::move(picture)));
        }
    }
    QLabel::showEvent(event);
}

void TSkinPicture::hideEvent(QHideEvent* event)
{
    setPixmap(QPixmap());
    QLabel::hideEvent(event);
}

} // namespace korvel
