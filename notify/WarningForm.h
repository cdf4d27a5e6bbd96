#pragma once
// The window that tells the user, at most once per run, that no speech
// engine could be started, so Korvel will not read messages aloud. Its
// check box, stored as DoNotShowWarningAgain when Korvel closes, decides
// whether it comes back at the next start.

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace korvel {

class IniFile;

class TWarningForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 480;
    static constexpr int kClientHeight = 171;
    // What the commands that only speak say, greyed, after this warning.
    static constexpr const char* kSpeechUnavailableTip
        = "No speech engine could be started, so Korvel cannot read messages aloud (see Help, Speech).";

    // Reads DoNotShowWarningAgain from the settings file.
    explicit TWarningForm(const IniFile& settings, QWidget* parent = nullptr);

    void OkButtonClick();

    // The warning is not to be shown (again) in this run: set from the
    // stored key at creation, and whenever the window is dismissed.
    bool SuppressSpeechWarning = false;

    QFrame* BasePanel = nullptr;
    QFrame* BaseBevel = nullptr;
    QLabel* WarningMessageLabel1 = nullptr;
    QLabel* WarningMessageLabel2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* SpeechEnginRefButton = nullptr;
    QCheckBox* DoNotShowWarningAgainCheckBox = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadSettingsFromIniForWarningMessageForm(const IniFile& settings);
    void SpeechEnginRefButtonClick();
    void buildControls();
    void FormCreate(const IniFile& settings);
    void FormClose();
};

} // namespace korvel
