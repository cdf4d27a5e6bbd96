#pragma once
// The settings dialog. It edits KORVEL.INI's options: OK writes its keys
// and closes (accepted), and only then does the rest of the program, which
// reads the saved options, see the change. Cancel, Escape and the close box
// close it and change nothing; Enter presses OK.
//
// Made the first time it is needed: the dial-up entries are listed once,
// then the controls are loaded. Every showing reloads them from the file.

#include <QDialog>
#include <QString>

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

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    // iniPath: KORVEL.INI (see UserFolders.h). checkingIsOn tells whether
    // checking is switched on, for OK's question. notificationServerAnswers
    // tells whether a desktop notification server answers now, which is the
    // notification option's default; none given: no server.
    TSettingsForm(QString iniPath, DialUp& dialUp, std::function<bool()> checkingIsOn, QWidget* parent = nullptr,
                  std::function<bool()> notificationServerAnswers = {});

    // What the controls show now; OK saves it.
    bool ReadMessageSummaryAloud() const;
    bool PlayASound() const;
    bool DisplayMessageSummary() const;
    bool DisplayDesktopNotification() const;
    bool DockTheApplication() const;
    bool ConnectUsingLAN() const;
    bool DisableCheckingWhenDisconnected() const;
    bool AutomaticallyDisconnectAfterChecking() const;
    // Position of the selected dial-up entry, -1 when none is selected.
    int DialUpEntryIndex() const;
    QString DialUpEntryText() const;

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
