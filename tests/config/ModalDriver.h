#pragma once
// Acts on a modal window from inside its own event loop: once a modal
// window is showing, the action runs on it (answer a question, press a
// key). The driver is stopped when it goes, whether it ran or not.

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace korvel::test {

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> action) : action_(std::move(action))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer_.stop();
            ran_ = true;
            action_(modal);
        });
        timer_.start();
    }

    bool Ran() const { return ran_; }

private:
    std::function<void(QWidget*)> action_;
    QTimer timer_;
    bool ran_ = false;
};

// Answers every modal window that opens: the action decides what to do.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() && modal != last_) {
                last_ = modal;
                answer_(modal);
            }
            if (QApplication::activeModalWidget() == nullptr)
                last_ = nullptr;
        });
        timer_.start();
    }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    QWidget* last_ = nullptr;
};

// Sends a key press to the widget that has the focus in window (or to the
// window itself), as the keyboard would.
inline void PressKey(QWidget* window, int key)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace korvel::test
