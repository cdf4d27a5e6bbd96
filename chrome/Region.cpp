#include "Region.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace korvel {

namespace {

QWidget* CheckedOwner(QWidget* owner)
{
    if (!owner || !owner->isWindow())
        throw ENotifyError(kOwnerMustBeAForm);
    return owner;
}

} // namespace

bool TRegion::Platform::StartSystemMove(QWidget& window)
{
    // An X11 window manager takes the pointer for its move some time after
    // it is asked; a release that came first (a short click, a touchpad's
    // tap) is lost to it, and the window then follows the pointer until the
    // next click. There the move is ours, for exactly as long as the window
    // sees the button held.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return false;
    QWindow* handle = window.windowHandle();
    return handle && handle->startSystemMove();
}

void TRegion::Platform::SetStaysOnTop(QWidget& window, bool onTop)
{
    // Changing a window's flags hides it; a window on the screen comes back.
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        window.show();
}

TRegion::TRegion(QWidget* owner, std::unique_ptr<Platform> platform)
    : QObject(CheckedOwner(owner))
    , owner_(owner)
    , platform_(platform ? std::move(platform) : std::make_unique<Platform>())
{
    SetAlwaysOnTop(false);
    owner->installEventFilter(this);
}

TRegion::~TRegion()
{
    if (owner_)
        owner_->removeEventFilter(this);
}

void TRegion::SetAlwaysOnTop(bool value)
{
    alwaysOnTop_ = value;
    if (!owner_ || owner_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == value)
        return;
    platform_->SetStaysOnTop(*owner_, value);
}

void TRegion::SetRgnFileName(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    rgnFileName_ = file.fileName();
    if (file.exists())
        LoadFromFile(path);
}

void TRegion::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ENotifyError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).toStdString());
    LoadFromStream(file);
}

void TRegion::LoadFromStream(QIODevice& stream)
{
    // One byte past the limit tells data that is too large from data that fits.
    const QByteArray data = stream.read(kMaxRgnDataBytes + 1);
    if (data.size() > kMaxRgnDataBytes)
        throw ENotifyError("Region data is larger than " + std::to_string(kMaxRgnDataBytes) + " bytes");
    if (auto* file = qobject_cast<QFileDevice*>(&stream); file && file->error() != QFileDevice::NoError)
        throw ENotifyError(QStringLiteral("Cannot read region data: %1").arg(file->errorString()).toStdString());
    rgnData_ = data;
}

bool TRegion::StoresRgnData(const TRegion* ancestor) const
{
    if (!ancestor)
        return !rgnData_.isEmpty();
    return rgnData_ != ancestor->rgnData_;
}

bool TRegion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != owner_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (dragable_ && press->button() == Qt::LeftButton && !platform_->StartSystemMove(*owner_)) {
            movingByHand_ = true;
            grabOffset_ = press->globalPosition().toPoint() - owner_->frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove:
        if (movingByHand_) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons().testFlag(Qt::LeftButton))
                owner_->move(move->globalPosition().toPoint() - grabOffset_);
            else
                movingByHand_ = false;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            movingByHand_ = false;
        break;
    default:
        break;
    }
    // The filter only watches: every event goes on to the owner.
    return false;
}

} // namespace korvel
