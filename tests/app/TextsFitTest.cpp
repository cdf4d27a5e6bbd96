// Every window of Korvel, on a real X server with the desktop's default
// fonts and with a font a quarter larger: no caption, label or button text
// is cut by the room its control gives it, nor by a control or window
// around it. Each page of a tab control is looked at.

#include "MainFormFixture.h"

#include "config/AboutBox.h"
#include "config/ErrorResponseDialog.h"
#include "config/HelpViewer.h"
#include "config/SettingsForm.h"
#include "config/SplashScreenForm.h"
#include "config/UserInformationForm.h"
#include "config/UserListForm.h"
#include "notify/BaloonForm.h"
#include "notify/WarningForm.h"
#include "oauth/OAuthSignIn.h"
#include "settings/IniFile.h"
#include "settings/OAuthProviders.h"
#include "tests/config/ModalDriver.h"
#include "tests/config/UserInformationFormControls.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QWindow>

#include <functional>

namespace korvel::test {
namespace {

// A button's caption as drawn: "&&" is one "&", a lone "&" marks the mnemonic.
QString DrawnCaption(const QString& caption)
{
    QString drawn;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Steps over the marker and draws what follows it: "A && &B" becomes "A & B". An "&" at
        // the very end has nothing to mark and is drawn as it is.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        drawn += caption[i];
    }
    return drawn;
}

// What a text needs and where it goes, in the control's own coordinates.
struct TextRoom {
    QString text;
    QSize needed;
    QRect room;
};

// Gives nothing for an empty label, which has no text to cut.
std::optional<TextRoom> LabelRoom(const QLabel& label)
{
    if (label.text().isEmpty())
        return std::nullopt;
    const QFontMetrics metrics(label.font());
    // contentsRect leaves out the frame but not the label's margin, which is taken off here on
    // each side.
    const QRect room = label.contentsRect().marginsRemoved(QMargins(label.margin(), label.margin(), label.margin(),
                                                                      label.margin()));
    if (label.wordWrap()) {
        // The height is as good as unlimited, so only the width makes the text wrap. Too much text
        // then shows as a height beyond the room, and a single word too long to wrap as a width
        // beyond it.
        const QRect wrapped
            = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft, label.text());
        return TextRoom {label.text(), wrapped.size(), room};
    }
    // horizontalAdvance knows no line breaks, so each line is measured alone and the widest
    // counts; the height below is that of all lines together.
    int width = 0;
    for (const QString& line : label.text().split(u'\n'))
        width = std::max(width, metrics.horizontalAdvance(line));
    return TextRoom {label.text(), QSize(width, metrics.size(0, label.text()).height()), room};
}

std::optional<TextRoom> ButtonRoom(const QAbstractButton& button)
{
    if (button.text().isEmpty())
        return std::nullopt;
    const QStyle* style = button.style();
    const QFontMetrics metrics(button.font());
    const QString caption = DrawnCaption(button.text());
    QRect room = button.rect();
    if (qobject_cast<const QCheckBox*>(&button)) {
        // The text starts after the indicator and its spacing; the right edge stays. With an
        // indicator of 13 and a spacing of 6, a box 100 wide leaves 81 for its text.
        room.setLeft(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button)
                     + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button));
    } else if (qobject_cast<const QRadioButton*>(&button)) {
        room.setLeft(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &button)
                     + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &button));
    } else {
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
        // The style's margin counts both sides together, so half goes to each. With a frame of 2
        // and a margin of 6, a button of 100x30 loses 5 at the left and right and 2 at the top and
        // bottom, which leaves 90x26.
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) / 2;
        room = room.marginsRemoved(QMargins(frame + margin, frame, frame + margin, frame));
    }
    return TextRoom {caption, QSize(metrics.horizontalAdvance(caption), metrics.height()), room};
}

std::optional<TextRoom> GroupBoxRoom(const QGroupBox& box)
{
    if (box.title().isEmpty())
        return std::nullopt;
    // QGroupBox keeps its own initStyleOption protected, so the option is filled by hand. The text
    // must be set before the style is asked, since the label's rectangle depends on it.
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const QString caption = DrawnCaption(box.title());
    const QFontMetrics metrics(box.font());
    // The label's rectangle is made for the caption; it must stay inside the box.
    return TextRoom {caption, QSize(metrics.horizontalAdvance(caption), metrics.height()),
                     label.intersected(box.rect())};
}

QString NameOf(const QWidget& widget)
{
    // Falls back to the class name, so that a report line can still be traced to a kind of
    // control.
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
}

// Every visible text of the window that does not fit, one line each.
QStringList CutTexts(QWidget& window)
{
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Asks about visibility within the window, which leaves out the pages of a tab control
        // that are not in front. CutTextsShown therefore brings each page forward and calls this
        // again.
        if (!widget->isVisibleTo(&window))
            continue;
        // Stays empty for other kinds of control, such as combo boxes and text edits, whose
        // contents are not measured.
        std::optional<TextRoom> text;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            text = LabelRoom(*label);
        else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            text = ButtonRoom(*button);
        else if (const auto* box = qobject_cast<QGroupBox*>(widget))
            text = GroupBoxRoom(*box);
        if (!text)
            continue;
        const QString where = QStringLiteral("%1 \"%2\"").arg(NameOf(*widget), text->text.left(40));
        // A text too large for its own control is reported once, here, and not looked at again for
        // clipping.
        if (text->needed.width() > text->room.width() || text->needed.height() > text->room.height()) {
            cut << QStringLiteral("%1 needs %2x%3, has %4x%5")
                       .arg(where)
                       .arg(text->needed.width())
                       .arg(text->needed.height())
                       .arg(text->room.width())
                       .arg(text->room.height());
            continue;
        }
        // The text's own rectangle must not be clipped by any control around it.
        const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter,
                                                text->needed.boundedTo(text->room.size()), text->room);
        // Goes outwards from the parent up to and including the window. A label at x 80 in a group
        // box 100 wide may have room for its 30 pixels of text, yet the text ends at 110 and is
        // clipped by the box.
        for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
            const QRect inOuter(widget->mapTo(outer, drawn.topLeft()), drawn.size());
            if (!outer->rect().contains(inOuter)) {
                cut << QStringLiteral("%1 is clipped by %2").arg(where, NameOf(*outer));
                // The nearest control that clips the text is enough; those further out would only
                // repeat the report.
                break;
            }
            // A dialog may have a parent of its own, which does not clip it, so the walk ends at
            // the window.
            if (outer == &window)
                break;
        }
    }
    return cut;
}

// Looks at the window as shown, every page of its tab controls in turn.
QStringList CutTextsShown(QWidget& window)
{
    window.show();
    // The native window behind windowHandle exists only after show. A window that never appears
    // gives a line of its own, so it fails the test instead of passing with nothing measured.
    if (!WaitUntil([&window] { return window.isVisible() && window.windowHandle()->isExposed(); }))
        return {QStringLiteral("the window did not show")};
    QStringList cut;
    const QList<QTabWidget*> tabs = window.findChildren<QTabWidget*>();
    if (tabs.isEmpty())
        cut = CutTexts(window);
    // Texts outside the tab control are measured again with each page, so one cut text there can
    // be listed under several page names.
    for (QTabWidget* tab : tabs) {
        for (int page = 0; page < tab->count(); ++page) {
            tab->setCurrentIndex(page);
            // Lets the pending layout work for the new page run before its controls are measured.
            QApplication::processEvents();
            for (const QString& line : CutTexts(window))
                cut << tab->tabText(page) + QStringLiteral(": ") + line;
        }
    }
    window.hide();
    return cut;
}

// Holds a function, not a widget, because the form exists only while the test runs. An empty
// result means that every text fits.
struct Window {
    const char* name;
    std::function<QStringList(TMainForm& form, const QString& folder)> cutTexts;
};

// A negative provider leaves the provider box as it is, for the password sign-in.
QStringList AccountDialog(TMainForm& form, int signIn, int provider)
{
    TUserInformationForm& dialog = form.UserInformationForm();
    test::SignInBox(dialog)->setCurrentIndex(signIn);
    if (provider >= 0) {
        test::ProviderBox(dialog)->setCurrentIndex(provider);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so it is emitted here to have the dialog react as it would to one.
        emit test::ProviderBox(dialog)->activated(provider);
    }
    return CutTextsShown(dialog);
}

// Each call writes the file anew, so nothing of an earlier rotation is left in it.
QStringList StartUpScreen(const QString& folder, const QByteArray& rotation)
{
    const QString ini = QDir(folder).filePath(QStringLiteral("SPLASH.INI"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(rotation) != rotation.size())
        return {QStringLiteral("cannot write ") + ini};
    // Closing writes out the buffered bytes; the screen made next reads the settings from this
    // file.
    file.close();
    TSplashScreenForm screen {IniFile(ini)};
    return CutTextsShown(screen);
}

const QByteArray AltText(int n)
{
    // AltText(3) writes 0 for the main text and 3 for the alternative one.
    return "[Settings]\nDisplayMainTextInSplashScreen=0\nDisplayAltTextInSplashScreen=" + QByteArray::number(n) + '\n';
}

// The first preset whose client ID this build lacks, else the first.
int PresetWithoutClientId()
{
    for (int i = 0; i < OAuthProviders().size(); ++i) {
        if (OAuthProviders().at(i).OAuth.ClientId.isEmpty())
            return i;
    }
    return 0;
}

// The entries run in this order on one form, so the account dialog keeps its state from one entry
// to the next and each sets the sign-in it needs. The index OAuthProviders().size() is one past
// the last preset, where the choice of another provider stands.
const Window kWindows[] = {
    {"main window", [](TMainForm& form, const QString&) { return CutTextsShown(form); }},
    {"account dialog, password", [](TMainForm& form, const QString&) { return AccountDialog(form, 0, -1); }},
    {"account dialog, OAuth2 preset",
     [](TMainForm& form, const QString&) { return AccountDialog(form, 1, PresetWithoutClientId()); }},
    {"account dialog, OAuth2 other",
     [](TMainForm& form, const QString&) { return AccountDialog(form, 1, int(OAuthProviders().size())); }},
    {"account list", [](TMainForm& form, const QString&) { return CutTextsShown(form.UserListForm()); }},
    {"settings", [](TMainForm& form, const QString&) { return CutTextsShown(form.SettingsForm()); }},
    {"about box", [](TMainForm& form, const QString&) { return CutTextsShown(form.AboutBox()); }},
    {"Messages window", [](TMainForm& form, const QString&) { return CutTextsShown(form.BaloonForm()); }},
    {"start-up screen, greeting",
     [](TMainForm&, const QString& folder) { return StartUpScreen(folder, "[Settings]\n"); }},
    {"start-up screen, alternatives",
     [](TMainForm&, const QString& folder) {
         QStringList cut;
         for (int n = 1; n <= 6; ++n)
             cut << StartUpScreen(folder, AltText(n));
         return cut;
     }},
    {"error dialog",
     [](TMainForm&, const QString&) {
         TErrorResponseDialogBox dialog;
         QStringList cut;
         // The driver must be in place before the dialog is asked, because that call returns only
         // when the dialog closes. CutTexts is used directly since the dialog is already on
         // screen, and CutTextsShown would hide it.
         ModalDriver look([&cut](QWidget* modal) {
             cut = CutTexts(*modal);
             modal->close();
         });
         dialog.AskWithErrorText(kSignInAgainText);
         return cut;
     }},
    {"speech warning",
     [](TMainForm&, const QString& folder) {
         TWarningForm warning {IniFile(QDir(folder).filePath(QStringLiteral("KORVEL.INI")))};
         return CutTextsShown(warning);
     }},
    {"help", [](TMainForm&, const QString&) {
         THelpViewer help;
         return CutTextsShown(help);
     }},
};

// The parameter is the factor applied to the size of the desktop's font.
class TextsFitTest : public MainFormFixture, public ::testing::WithParamInterface<double> { };

TEST_P(TextsFitTest, EveryWindowGivesItsTextsTheRoomTheyNeed)
{
    const QFont desktopFont = QApplication::font();
    QFont font = desktopFont;
    // The size is a fraction where needed: 10 points times 1.25 are 12.5, which a whole number of
    // points could not hold.
    font.setPointSizeF(desktopFont.pointSizeF() * GetParam());
    // The font is set before Start, so the form and the windows it makes are built and laid out
    // with it.
    QApplication::setFont(font);

    // Collects the lines of all windows before anything is judged, so one run names every cut
    // text.
    QStringList cut;
    {
        auto form = Start();
        for (const Window& window : kWindows) {
            for (const QString& line : window.cutTexts(*form, folder_.Path()))
                cut << QString::fromLatin1(window.name) + QStringLiteral(": ") + line;
        }
    }
    // The application object is shared with the tests that follow, so the font is put back, after
    // the block above has destroyed the form.
    QApplication::setFont(desktopFont);
    EXPECT_TRUE(cut.isEmpty()) << "at " << GetParam() * 100 << "% of " << desktopFont.family().toStdString() << " "
                               << desktopFont.pointSizeF() << " pt:\n"
                               << cut.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DefaultAndLarger, TextsFitTest, ::testing::Values(1.0, 1.25));

} // namespace
} // namespace korvel::test
