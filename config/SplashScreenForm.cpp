/*
 * Builds the start-up window at fixed pixel positions, then fills it when the program shows it.
 * The constructor makes the controls and measures the buttons; each showing by the program takes
 * the next text from the rotation, and that text decides whether the feature lines appear and how
 * tall the window is. The designed heights include the window frame, whose size may be known only
 * after the window is up, so Move, Resize and Expose events lead to FitToFrame, which lays the
 * window out again when the frame differs from the one last used.
 */
#include "config/SplashScreenForm.h"

#include "base/MessageBox.h"
#include "config/MakerHomePage.h"
#include "config/ProgramIcon.h"
#include "config/WindowPlacement.h"
#include "settings/SplashRotation.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// Top edges in pixels, one for each entry of SplashFeatureLines and featureLines_. The smallest
// step is 15, so lines of kFeatureLineHeight, 13, don't overlap.
constexpr std::array<int, 6> kFeatureLineTops {122, 138, 153, 170, 185, 201};

// The font is set in pixels, not points, so the text keeps to the fixed rectangles whatever the
// screen's DPI. The parent owns the label.
QLabel* label(QWidget* parent, const QString& text, const QRect& place, int pixelSize, bool bold)
{
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setGeometry(place);
    QFont font = shown->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    shown->setFont(font);
    return shown;
}

// The text must contain %1, where the maker's address goes.
QString recommend(const char* text) { return QString::fromUtf8(text).arg(MakerAddress()); }

} // namespace

// A number outside 0 to 6 gives a null string, which leaves the label blank.
QString SplashText(int number)
{
    switch (number) {
    case 0:
        return QStringLiteral("Welcome to Korvel the Drossbane! Korvel watches your POP3 and IMAP mailboxes while you "
                              "work and tells you when new mail arrives, so you never have to open your mail "
                              "program just to look. Here is what it does for you:");
    case 1:
        return recommend("Like Korvel? Try Velmora Quillnest, a small notepad that saves every word as you "
                         "type. Find it at %1");
    case 2:
        return recommend("Velmora Tallyfern counts the hours you spend on each task and adds them up at "
                         "the end of the week. Find it at %1");
    case 3:
        return recommend("Velmora Pennrook keeps the addresses, phone numbers and birthdays of your "
                         "friends in one small window. Find it at %1");
    case 4:
        return recommend("Velmora Lanternwick reminds you of your appointments with a gentle chime and "
                         "a spoken note. Find it at %1");
    case 5:
        return recommend("Velmora Driftmere copies the folders you choose to a safe place while you "
                         "work. Find it at %1");
    case 6:
        return recommend("Velmora Glassfen shows the weather of your town in a corner of your "
                         "desktop. Find it at %1");
    default:
        return QString();
    }
}

const std::array<QString, 6>& SplashFeatureLines()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<QString, 6> lines {
        QStringLiteral("- Checks POP3 and IMAP mail every 10 seconds to 10 minutes"),
        QStringLiteral("- Counts your new messages in its tray icon's tip"),
        QStringLiteral("- Plays a sound and reads a summary of new mail aloud"),
        QStringLiteral("- Lists the sender and subject of every message"),
        QStringLiteral("- Deletes the messages you mark on the server"),
        QStringLiteral("- Connects over your network or dials up for you"),
    };
    return lines;
}

TSplashScreenForm::TSplashScreenForm(IniFile settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , settings_(std::move(settings))
{
    setObjectName(QStringLiteral("SplashScreenForm"));
    setWindowTitle(QStringLiteral("Velmora Korvel the Drossbane"));

    // As wide as the desktop's font needs: the title never loses a letter.
    label(this, QStringLiteral("Korvel the Drossbane"), {75, 8, 201, 20}, 17, true)->adjustSize();
    auto* icon = new QLabel(this);
    icon->setGeometry(6, 17, 60, 65);
    icon->setPixmap(ProgramIconPicture());
    icon->setScaledContents(true);
    icon->setAttribute(Qt::WA_TranslucentBackground);

    // Empty until FormShow picks the text.
    mainTextLabel_ = label(this, QString(), {80, 32, 297, 85}, 11, true);
    mainTextLabel_->setObjectName(QStringLiteral("MainTextLabel"));
    mainTextLabel_->setWordWrap(true);
    mainTextLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (std::size_t i = 0; i < featureLines_.size(); ++i) {
        featureLines_[i] = label(this, SplashFeatureLines()[i],
                                 {8, kFeatureLineTops[i], kWidth - 16, kFeatureLineHeight}, 11, false);
        featureLines_[i]->setObjectName(QStringLiteral("FeatureLine%1").arg(i + 1));
    }

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    webLinkButton_ = new QPushButton(MakerAddress(), panel_);
    webLinkButton_->setObjectName(QStringLiteral("WebLinkButton"));
    webLinkButton_->setGeometry(13, 4, 227, 24);
    // Keeps Okay the default button even while the link has the focus, so Enter doesn't open the
    // web page.
    webLinkButton_->setAutoDefault(false);
    okayButton_ = new QPushButton(QStringLiteral("Okay"), panel_);
    okayButton_->setObjectName(QStringLiteral("OkayButton"));
    okayButton_->setGeometry(272, 4, 98, 24);
    okayButton_->setDefault(true);
    // The designed buttons hold their captions at the desktop's usual font;
    // a larger font widens them, and the window with them.
    const int buttonHeight = std::max(24, okayButton_->sizeHint().height());
    webLinkButton_->resize(std::max(227, webLinkButton_->sizeHint().width()), buttonHeight);
    // QRect::right() is left + width - 1, so the designed link ends at 13 + 227 - 1 = 239 and 239
    // + 33 gives the designed 272. A link 260 wide ends at 272 and pushes Okay to 305.
    okayButton_->setGeometry(std::max(272, webLinkButton_->geometry().right() + 33), 4,
                             std::max(98, okayButton_->sizeHint().width()), buttonHeight);
    // As designed, Okay ends at 272 + 98 - 1 = 369, and 369 + 13 is exactly kWidth, 382. Both
    // sizes must be set before setLayoutHeight below, which uses them.
    width_ = std::max(kWidth, okayButton_->geometry().right() + 13);
    panelHeight_ = std::max(kPanelHeight, buttonHeight + 8);

    connect(webLinkButton_, &QPushButton::clicked, this, [this] { WebLinkButtonClick(); });
    connect(okayButton_, &QPushButton::clicked, this, [this] { OkayButtonClick(); });
    setLayoutHeight(true);
}

// FormShow runs before the centring because it sets the height that the centring depends on.
// Installing the filter again at a later showing is harmless: Qt keeps one registration per filter
// object.
void TSplashScreenForm::showEvent(QShowEvent* event)
{
    // Once per showing by the program, not when the desktop restores it.
    if (!event->spontaneous()) {
        // The window's first picture comes once the window manager has
        // framed it.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        FormShow();
        // Shown before the main window: the middle of the screen.
        CenterOnScreen(this);
    }
    QDialog::showEvent(event);
}

bool TSplashScreenForm::event(QEvent* event)
{
    // The dialog handles the event first, so FitToFrame works with the new geometry.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        FitToFrame();
    return handled;
}

// Expose goes to the QWindow and not to this widget, hence the filter. The event is only observed
// and still passed on.
bool TSplashScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        FitToFrame();
    return QDialog::eventFilter(watched, event);
}

void TSplashScreenForm::FitToFrame()
{
    // An X11 window manager frames the window some time after it is shown,
    // often without moving it: the height set before assumed no frame, and
    // the middle of the screen moved with it.
    if (isVisible() && FrameMargins(this) != placedFrame_) {
        // Keeps the current choice of layout; the rotation isn't advanced again.
        setLayoutHeight(withFeatures_);
        CenterOnScreen(this);
    }
}

// Every call moves the rotation on, so it belongs to a showing and not to a mere new layout.
void TSplashScreenForm::FormShow()
{
    // The choice carries both the text number and the outcome of storing the advanced rotation.
    const SplashChoice choice = AdvanceSplashRotation(settings_);
    if (ShowIfFailed(choice.stored)) {
        // The screen keeps its designed look.
        mainTextLabel_->clear();
        setLayoutHeight(true);
        return;
    }
    mainTextLabel_->setText(SplashText(choice.textNumber));
    // Only the main text is shown with the feature lines; a recommendation gets the shorter
    // window.
    setLayoutHeight(choice.textNumber == kSplashMainText);
}

void TSplashScreenForm::setLayoutHeight(bool withFeatures)
{
    withFeatures_ = withFeatures;
    // Recorded before the resize: setFixedSize can send a Resize event that comes back to
    // FitToFrame, which then finds the frame unchanged and stops.
    placedFrame_ = FrameMargins(this);
    // With a frame of 24 above and 4 below, the inside is 275 - 28 = 247 high with the feature
    // lines and 184 - 28 = 156 without them.
    const int height
        = (withFeatures ? kHeightWithFeatures : kHeightWithoutFeatures) - placedFrame_.top() - placedFrame_.bottom();
    for (QLabel* line : featureLines_)
        line->setVisible(withFeatures);
    setFixedSize(width_, height);
    // The panel sticks to the bottom edge, so the buttons move up when the feature lines go: at a
    // height of 247 and a panel of 32 its top is 215, at 156 it is 124, still below the main text,
    // which ends at 117.
    panel_->setGeometry(0, height - panelHeight_, width_, panelHeight_);
}

void TSplashScreenForm::OkayButtonClick() { accept(); }

// Leaves the screen open; Okay is the button that closes it.
void TSplashScreenForm::WebLinkButtonClick() { OpenMakersHomePage(); }

} // namespace korvel
