#pragma once
// The start-up screen, shown once per start before the main window appears.
// It greets the user with Korvel's main text and six feature lines on every
// other start, and on the starts between recommends one of six other tools
// of the maker in turn. Showing it advances the rotation in KORVEL.INI.

#include "settings/IniFile.h"

#include <QDialog>
#include <QMargins>

#include <array>

class QLabel;
class QPushButton;
class QWidget;

namespace korvel {

// The seven texts: 0 is the greeting, 1 to 6 the alternatives.
QString SplashText(int number);
// The six lines below the greeting.
const std::array<QString, 6>& SplashFeatureLines();

class TSplashScreenForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 382;
    // Heights of the whole window, frame included.
    static constexpr int kHeightWithFeatures = 275;
    static constexpr int kFeatureLineHeight = 13;
    // The six lines and the gap above them go.
    static constexpr int kHeightWithoutFeatures = kHeightWithFeatures - 7 * kFeatureLineHeight;
    static constexpr int kPanelHeight = 32;

    explicit TSplashScreenForm(IniFile settings, QWidget* parent = nullptr);

    // Picks this start's text, advances the rotation and sets the layout.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OkayButtonClick();
    void WebLinkButtonClick();
    void setLayoutHeight(bool withFeatures);
    void FitToFrame();

    IniFile settings_;
    QLabel* mainTextLabel_;
    std::array<QLabel*, 6> featureLines_ {};
    QWidget* panel_;
    QPushButton* webLinkButton_;
    QPushButton* okayButton_;
    bool withFeatures_ = true;
    // As designed, or larger where a larger font needs wider buttons.
    int width_ = kWidth;
    int panelHeight_ = kPanelHeight;
    // The frame the height was set for.
    QMargins placedFrame_;
};

} // namespace korvel
