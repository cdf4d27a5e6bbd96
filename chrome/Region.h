#pragma once
// TRegion gives a window without a frame the two things its title bar would
// give: it can be dragged by a left press anywhere on its own surface, and
// it can be kept above other windows. It watches the owner's events and
// passes every one on; a left press that reaches the owner itself (not one a
// child control takes; labels and pictures take none) starts the platform's
// own window move, or a move of ours where the platform refuses or cannot
// end its move with the button (X11). Either ends when the button is released.
//
// It also keeps a block of region data and two origin values for the skin;
// they are stored only, never applied to the window.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>

class QIODevice;
class QWidget;

namespace korvel {

// What TRegion throws: an owner that is not a window, or region data it cannot take.
class ENotifyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kOwnerMustBeAForm = "Owner must be a TForm!";
// Watching the owner's events cannot fail here; the text is kept with its sibling.
inline constexpr const char* kFailedToSubclassWindow = "Failed to subclass window";

class TRegion final : public QObject {
public:
    // Region data describes a window of a few hundred pixels in rectangles of
    // 16 bytes; a file beyond this is not one of ours.
    static constexpr qint64 kMaxRgnDataBytes = 16 * 1024 * 1024;

    // The window system's side: replaced in tests to see what is asked of it.
    class Platform {
    public:
        virtual ~Platform() = default;
        // Hands the move to the window system; false when it refuses, and
        // on X11, where a window manager's move can outlive a short click.
        virtual bool StartSystemMove(QWidget& window);
        virtual void SetStaysOnTop(QWidget& window, bool onTop);
    };

    // owner must be a top-level window; throws ENotifyError otherwise.
    explicit TRegion(QWidget* owner, std::unique_ptr<Platform> platform = nullptr);
    ~TRegion() override;

    bool Dragable() const { return dragable_; }
    // Takes effect at the next left press.
    void SetDragable(bool value) { dragable_ = value; }

    bool AlwaysOnTop() const { return alwaysOnTop_; }
    // Asks the window system only when the window's state differs.
    void SetAlwaysOnTop(bool value);

    int OrigionX() const { return origionX_; }
    int OrigionY() const { return origionY_; }
    void SetOrigionX(int value) { origionX_ = value; }
    void SetOrigionY(int value) { origionY_ = value; }

    // The bare file name the region data was last asked from. An empty path
    // changes nothing; a missing file keeps the data it had.
    QString RgnFileName() const { return rgnFileName_; }
    void SetRgnFileName(const QString& path);

    const QByteArray& RgnData() const { return rgnData_; }
    // Both throw ENotifyError for a file that cannot be opened or read, or
    // data over kMaxRgnDataBytes; the data is then unchanged.
    void LoadFromFile(const QString& path);
    void LoadFromStream(QIODevice& stream);
    // Whether the data needs storing: any data, or data that differs from the ancestor's.
    bool StoresRgnData(const TRegion* ancestor = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<Platform> platform_;
    QByteArray rgnData_;
    QString rgnFileName_;
    bool dragable_ = false;
    bool alwaysOnTop_ = false;
    int origionX_ = 0;
    int origionY_ = 0;
    // A move of our own, while the window system refuses to run one.
    bool movingByHand_ = false;
    QPoint grabOffset_;
};

} // namespace korvel
