#pragma once
// The settings dialog. Its controls are the program's live options: the
// check cycle, the alerts and the exit writer read them (through
// SettingsOptions) at the moment they need a value, so a change counts as
// soon as it is made, and a cancelled change stays in force until the
// dialog is next shown and reloads KORVEL.INI.
//
// Created once at start: the dial-up entries are listed once, then the
// controls are loaded. Every showing reloads them from the file; OK writes
// the dialog's keys and closes; Cancel and the close box just close.
// Escape does nothing (the dialog has no cancel button).

#include "settings/SettingsOptions.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace korvel {

class DialUp;
struct SettingsFormValues;

class TSettingsForm : public QDialog, public SettingsOptions {
    Q_OBJECT
public:
    // iniPath: KORVEL.INI beside the executable. checkingIsOn tells whether
    // checking is switched on, for OK's question. notificationServerAnswers
    // tells whether a desktop notification server answers now, which is the
    // notification option's default; none given: no server.
    TSettingsForm(QString iniPath, DialUp& dialUp, std::function<bool()> checkingIsOn, QWidget* parent = nullptr,
                  std::function<bool()> notificationServerAnswers = {});

    // SettingsOptions, read from the controls as they are now.
    bool ReadMessageSummaryAloud() const override;
    bool PlayASound() const override;
    bool DisplayMessageSummary() const override;
    bool DisplayDesktopNotification() const override;
    bool DockTheApplication() const override;
    bool ConnectUsingLAN() const override;
    bool DisableCheckingWhenDisconnected() const override;
    bool AutomaticallyDisconnectAfterChecking() const override;
    int DialUpEntryIndex() const override;
    QString DialUpEntryText() const override;

    // Without a speech engine "Read Message Summary" is greyed, whyNot its tip.
    void ShowSpeechUnavailable(const QString& whyNot);

public slots:
    // Sets every control from KORVEL.INI (defaults where the file is silent;
    // a LAN connection when no ConnectOverALAN is stored and there is no
    // dial-up entry to choose).
    void LoadSettingsFromIniForSettingsForm();
    void OKButtonClick();
    void CancelButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectUsingLANRadioButtonClick();
    void ConnectUsingDUNRadioButtonClick();
    void BuildControls();
    QWidget* BuildGeneralTab();
    QWidget* BuildConnectionTab();
    void FormCreate(DialUp& dialUp);
    void FormShow();
    void EnableDialUpControls(bool enabled);
    SettingsFormValues ValuesFromControls() const;

    QString iniPath_;
    std::function<bool()> checkingIsOn_;
    std::function<bool()> notificationServerAnswers_;
    // The connecting method while KORVEL.INI stores none.
    bool lanWhenNotStored_ = false;

    QTabWidget* SettingsPageControl = nullptr;
    QWidget* GeneralTabSheet = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* PlayASoundCheckBox = nullptr;
    QCheckBox* ReadMessageSummaryAloudCheckBox = nullptr;
    QCheckBox* DisplayMessageSummaryCheckBox = nullptr;
    QCheckBox* DockTheApplicationCheckBox = nullptr;
    QCheckBox* DisplayDesktopNotificationCheckBox = nullptr;
    // Writes or removes Korvel's entry in the session's autostart folder on OK.
    QCheckBox* StartAtLoginCheckBox = nullptr;
    QWidget* ConnectionSettingsTabSheet = nullptr;
    QGroupBox* ConnectingMethodGroupBox = nullptr;
    QRadioButton* ConnectUsingLANRadioButton = nullptr;
    QRadioButton* ConnectUsingDUNRadioButton = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DUNConnectionsComboBox = nullptr;
    QCheckBox* DisableCheckingWhenDisconnectedCheckBox = nullptr;
    QCheckBox* AutomaticallyDisconnectAfterCheckingCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

} // namespace korvel
