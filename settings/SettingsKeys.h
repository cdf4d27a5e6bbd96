#pragma once
// Every key of KORVEL.INI, spelled as existing files
// spell them: the misspellings ("Spped", "Ckecking", "InterVal") are the
// keys' real names and must stay.

#include <QString>

namespace korvel::keys {

// The account.
inline const QString POPHost = QStringLiteral("POPHost");
inline const QString POPUser = QStringLiteral("POPUser");
inline const QString POPPassword = QStringLiteral("POPPassword");
inline const QString POPSecurity = QStringLiteral("POPSecurity");
inline const QString POPPort = QStringLiteral("POPPort");
// "keyring" when the password is kept in the desktop's keyring; absent when
// POPPassword holds it.
inline const QString POPPasswordStore = QStringLiteral("POPPasswordStore");
// How the account signs in: "password" (USER and PASS), "oauth2" or "plain"
// (SASL AUTH); absent means "password".
inline const QString POPSignIn = QStringLiteral("POPSignIn");
// The OAuth2 provider of an "oauth2" sign-in.
inline const QString OAuthAuthorizationUrl = QStringLiteral("OAuthAuthorizationUrl");
inline const QString OAuthTokenUrl = QStringLiteral("OAuthTokenUrl");
inline const QString OAuthScope = QStringLiteral("OAuthScope");
inline const QString OAuthClientId = QStringLiteral("OAuthClientId");
// Scrambled, and only where no keyring keeps them.
inline const QString OAuthClientSecret = QStringLiteral("OAuthClientSecret");
inline const QString OAuthRefreshToken = QStringLiteral("OAuthRefreshToken");
// "imap" for an IMAP account; absent means POP3.
inline const QString MailProtocol = QStringLiteral("MailProtocol");
// The folders an IMAP account watches, separated by commas (a comma in a
// name is written "\,", a backslash "\\"); absent means INBOX.
inline const QString IMAPFolders = QStringLiteral("IMAPFolders");
// The name the user gave an account; written only when there is one.
inline const QString Name = QStringLiteral("Name");

// The settings dialog.
inline const QString ReadMessageSummaryALoud = QStringLiteral("ReadMessageSummaryALoud");
inline const QString PlayASound = QStringLiteral("PlayASound");
inline const QString DisplayMessageSummary = QStringLiteral("DisplayMessageSummary");
inline const QString DockToTheTaskBarAfterStartsCkeckingMail = QStringLiteral("DockToTheTaskBarAfterStartsCkeckingMail");
inline const QString ConnectOverALAN = QStringLiteral("ConnectOverALAN");
inline const QString DisableCheckingWhenDisconnected = QStringLiteral("DisableCheckingWhenDisconnected");
inline const QString AutoDisconnectAfterChecking = QStringLiteral("AutoDisconnectAfterChecking");
inline const QString DialUpConnectionToUse = QStringLiteral("DialUpConnectionToUse");
// New mail is announced by a desktop notification.
inline const QString DisplayDesktopNotification = QStringLiteral("DisplayDesktopNotification");
// Korvel starts when the user logs in (an entry in the session's autostart folder).
inline const QString StartAtLogin = QStringLiteral("StartAtLogin");

// The main window, the speech warning and the voice settings.
inline const QString MailCheckTimerInterVal = QStringLiteral("MailCheckTimerInterVal");
inline const QString DisplayConnectionStatus = QStringLiteral("DisplayConnectionStatus");
inline const QString DoNotShowWarningAgain = QStringLiteral("DoNotShowWarningAgain");
inline const QString CurrentSelectedEngine = QStringLiteral("CurrentSelectedEngine");
inline const QString Pitch = QStringLiteral("Pitch");
inline const QString Spped = QStringLiteral("Spped");
// Where the user left the main window: its top left corner on the desktop.
// Absent until Korvel first closes.
inline const QString MainWindowLeft = QStringLiteral("MainWindowLeft");
inline const QString MainWindowTop = QStringLiteral("MainWindowTop");

// The start-up screen.
inline const QString DisplayMainTextInSplashScreen = QStringLiteral("DisplayMainTextInSplashScreen");
inline const QString DisplayAltTextInSplashScreen = QStringLiteral("DisplayAltTextInSplashScreen");

} // namespace korvel::keys
