/*
 * Lays out a fixed-size dialog by hand in dialog units, so its proportions follow the font. The
 * constructor places the children once and connects the buttons: the two visible ones call the
 * opener given by the creator, passing this dialog as owner, while the hidden ones would end it.
 * Closing the window takes its own path through closeEvent, which gives a different result.
 */
#include "speech/ModeDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace korvel::sayloom {

namespace {

// The dialog is laid out in dialog units: a quarter of the average
// character width across, an eighth of the font height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        // Both factors stay fractional until Rect rounds: with an average width of 6 and a height
        // of 13 they are 1.5 and 1.625, so Rect(41, 76, 50, 14) gives x 62, y 124, width 75 and
        // height 23.
        const QFontMetrics metrics(font);
        x_ = metrics.averageCharWidth() / 4.0;
        y_ = metrics.height() / 8.0;
    }
    QRect Rect(int left, int top, int width, int height) const
    {
        return QRect(qRound(left * x_), qRound(top * y_), qRound(width * x_), qRound(height * y_));
    }

private:
    double x_ = 1.5, y_ = 1.625;
};

// Hiding a child explicitly keeps it hidden when the dialog is shown. The widget comes back with
// its own type, so callers can connect its signals.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& rect, bool visible)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(rect);
    widget->setVisible(visible);
    return widget;
}

} // namespace

ModeDialog::ModeDialog(EngineDialogOpener openEngineDialog)
    : openEngineDialog_(std::move(openEngineDialog))
{
    setObjectName(QStringLiteral("SayloomModeDialog"));
    setWindowTitle(QStringLiteral("Text to Speech Mode Settings..."));
    const DialogUnits du(font());
    setFixedSize(du.Rect(0, 0, 227, 130).size());

    auto* general = Place(new QPushButton(QStringLiteral("GeneralDlg"), this), "GeneralDlg",
                          du.Rect(41, 76, 50, 14), true);
    general->setDefault(true);
    auto* lexicon = Place(new QPushButton(QStringLiteral("LexiconDlg"), this), "LexiconDlg",
                          du.Rect(150, 75, 50, 14), true);

    // Present but hidden, as the dialog has always had them.
    Place(new QLabel(QStringLiteral("&Voice:"), this), "VoiceLabel", du.Rect(13, 19, 25, 10), false);
    auto* voices = Place(new QComboBox(this), "Voice", du.Rect(47, 17, 158, 12), false);
    voices->setMaxVisibleItems(4);
    Place(new QLabel(QStringLiteral("&Pitch:"), this), "PitchLabel", du.Rect(13, 39, 25, 10), false);
    Place(new QSlider(Qt::Horizontal, this), "Pitch", du.Rect(41, 36, 165, 15), false);
    Place(new QLabel(QStringLiteral("&Speed:"), this), "SpeedLabel", du.Rect(13, 59, 25, 10), false);
    Place(new QSlider(Qt::Horizontal, this), "Speed", du.Rect(41, 56, 165, 15), false);
    auto* close = Place(new QPushButton(QStringLiteral("Cl&ose"), this), "Close",
                        du.Rect(150, 98, 50, 14), false);
    auto* ok = Place(new QPushButton(QStringLiteral("&Ok"), this), "Ok", du.Rect(40, 98, 50, 14), false);

    // The opener must not be empty, since calling an empty std::function throws.
    connect(general, &QPushButton::clicked, this, [this] { openEngineDialog_(this, kAboutDialog); });
    connect(lexicon, &QPushButton::clicked, this, [this] { openEngineDialog_(this, kLexiconDialog); });
    connect(ok, &QPushButton::clicked, this, [this] { done(0); });
    connect(close, &QPushButton::clicked, this, [this] { done(0); });
}

void ModeDialog::closeEvent(QCloseEvent* event)
{
    // The close box ends the dialog with 1; Escape (reject) ends it with 0.
    event->accept();
    // QDialog's own closeEvent would call reject and so end with 0, which is why it is not called
    // here.
    done(1);
}

} // namespace korvel::sayloom
