#include "config/UserInformationForm.h"

#include "settings/Account.h"
#include "settings/OAuthProviders.h"
#include "keyring/AccountPassword.h"
#include "config/NextCheckQuestion.h"
#include "base/MessageBox.h"
#include "base/Util.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>

#include <utility>

namespace korvel {

namespace {

// Shows every password character as "*", whatever the desktop style draws.
class AsteriskPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFrame* bevel(QWidget* parent, const QRect& geometry)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(geometry);
    return frame;
}

QLabel* boldLabel(const QString& caption, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* editBox(QWidget* parent, const QRect& geometry)
{
    auto* box = new QLineEdit(parent);
    box->setGeometry(geometry);
    // One line, as a one-line box of the desktop keeps it: pasted text with
    // line breaks keeps its first line, so no line break reaches KORVEL.INI
    // (where it would split the key's line) or the POP3 commands.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (const QString line = FirstLine(text); line.size() != text.size())
            box->setText(line);
    });
    return box;
}

QPushButton* button(const QString& caption, QWidget* parent, const QRect& geometry)
{
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setGeometry(geometry);
    // Left auto-default, as a dialog's buttons are: Enter presses the button
    // that has the focus, and OK only from the edit boxes.
    return pushButton;
}

} // namespace

TUserInformationForm::TUserInformationForm(TAccount& account, AccountPassword& password,
                                           std::function<bool()> checkingIsOn, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , account_(account)
    , password_(password)
    , checkingIsOn_(std::move(checkingIsOn))
{
    setWindowTitle(QStringLiteral("User Information "));
    setFixedSize(324, 455);

    bevel(this, QRect(4, 4, 316, 447));
    bevel(this, QRect(12, 12, 300, 376));
    boldLabel(QStringLiteral("User Name"), this, QRect(22, 22, 84, 21));
    boldLabel(QStringLiteral("Password"), this, QRect(22, 50, 84, 21));
    boldLabel(QStringLiteral("Host Name"), this, QRect(22, 78, 84, 21));
    userNameBox_ = editBox(this, QRect(110, 22, 190, 21));
    passwordBox_ = editBox(this, QRect(110, 50, 190, 21));
    popHostBox_ = editBox(this, QRect(110, 78, 190, 21));
    boldLabel(QStringLiteral("Security"), this, QRect(22, 106, 84, 21));
    boldLabel(QStringLiteral("Port"), this, QRect(22, 134, 84, 21));
    securityBox_ = new QComboBox(this);
    securityBox_->setGeometry(QRect(110, 106, 190, 21));
    // In the order of the POPSecurity values.
    securityBox_->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS (STLS)"), QStringLiteral("SSL/TLS")});
    portBox_ = new QSpinBox(this);
    portBox_->setGeometry(QRect(110, 134, 80, 21));
    portBox_->setRange(1, 65535);
    boldLabel(QStringLiteral("Sign In With"), this, QRect(22, 162, 84, 21));
    signInBox_ = new QComboBox(this);
    signInBox_->setGeometry(QRect(110, 162, 190, 21));
    // In the order of the TSignIn values.
    signInBox_->addItems(
        {QStringLiteral("Password"), QStringLiteral("Browser (OAuth2)"), QStringLiteral("Password (SASL PLAIN)")});
    boldLabel(QStringLiteral("Provider"), this, QRect(22, 190, 84, 21));
    providerBox_ = new QComboBox(this);
    providerBox_->setGeometry(QRect(110, 190, 190, 21));
    for (const TOAuthProvider& provider : OAuthProviders())
        providerBox_->addItem(provider.Name);
    providerBox_->addItem(QStringLiteral("Other"));
    boldLabel(QStringLiteral("Authorize"), this, QRect(22, 218, 84, 21));
    boldLabel(QStringLiteral("Token URL"), this, QRect(22, 246, 84, 21));
    boldLabel(QStringLiteral("Scope"), this, QRect(22, 274, 84, 21));
    boldLabel(QStringLiteral("Client ID"), this, QRect(22, 302, 84, 21));
    boldLabel(QStringLiteral("Client Secret"), this, QRect(22, 330, 84, 21));
    authorizationUrlBox_ = editBox(this, QRect(110, 218, 190, 21));
    tokenUrlBox_ = editBox(this, QRect(110, 246, 190, 21));
    scopeBox_ = editBox(this, QRect(110, 274, 190, 21));
    clientIdBox_ = editBox(this, QRect(110, 302, 190, 21));
    clientSecretBox_ = editBox(this, QRect(110, 330, 190, 21));
    clientSecretBox_->setEchoMode(QLineEdit::Password);
    providerNoteLabel_ = new QLabel(this);
    providerNoteLabel_->setGeometry(QRect(22, 354, 280, 32));
    providerNoteLabel_->setTextFormat(Qt::PlainText);
    providerNoteLabel_->setWordWrap(true);
    passwordPlaceLabel_ = new QLabel(this);
    passwordPlaceLabel_->setGeometry(QRect(12, 394, 300, 18));
    passwordPlaceLabel_->setTextFormat(Qt::PlainText);
    okButton_ = button(QStringLiteral("OK"), this, QRect(72, 418, 75, 25));
    cancelButton_ = button(QStringLiteral("Cancel"), this, QRect(155, 418, 75, 25));
    helpBtn_ = button(QStringLiteral("?"), this, QRect(276, 418, 25, 25));
    accountsButton_ = button(QStringLiteral("Accounts"), this, QRect(8, 418, 60, 25));
    accountsButton_->hide();
    // Each box carries the name of what it holds, for the accessibility tree
    // and for whatever drives the dialog from outside (the tests).
    const std::pair<QWidget*, const char*> named[] = {
        {userNameBox_, "UserNameBox"},
        {passwordBox_, "PasswordBox"},
        {popHostBox_, "POPHostBox"},
        {securityBox_, "SecurityBox"},
        {portBox_, "PortBox"},
        {signInBox_, "SignInBox"},
        {providerBox_, "ProviderBox"},
        {authorizationUrlBox_, "AuthorizationUrlBox"},
        {tokenUrlBox_, "TokenUrlBox"},
        {scopeBox_, "ScopeBox"},
        {clientIdBox_, "ClientIdBox"},
        {clientSecretBox_, "ClientSecretBox"},
        {providerNoteLabel_, "ProviderNoteLabel"},
        {passwordPlaceLabel_, "PasswordPlaceLabel"},
        {okButton_, "OkButton"},
        {cancelButton_, "CancelButton"},
        {helpBtn_, "HelpBtn"},
        {accountsButton_, "AccountsButton"},
    };
    for (const auto& [widget, name] : named)
        widget->setObjectName(QLatin1String(name));

    // Made after the box, so the dialog deletes it after the box.
    auto* passwordStyle = new AsteriskPasswordStyle();
    passwordStyle->setParent(this);
    passwordBox_->setStyle(passwordStyle);
    passwordBox_->setEchoMode(QLineEdit::Password);
    okButton_->setDefault(true);

    connect(securityBox_, &QComboBox::currentIndexChanged, this,
            [this](int row) { portBox_->setValue(DefaultPopPort(TPopSecurity(row))); });
    connect(signInBox_, &QComboBox::currentIndexChanged, this, [this] { enableSignInFields(); });
    // Only the user's pick fills a preset: loading an account shows it as saved.
    connect(providerBox_, &QComboBox::activated, this, &TUserInformationForm::providerChosen);
    connect(okButton_, &QPushButton::clicked, this, &TUserInformationForm::OkButtonClick);
    connect(cancelButton_, &QPushButton::clicked, this, &TUserInformationForm::CancelButtonClick);
    connect(helpBtn_, &QPushButton::clicked, this, &TUserInformationForm::HelpBtnClick);
    connect(accountsButton_, &QPushButton::clicked, this, [this] {
        // The list opens once this dialog has closed, its edits put back.
        CancelButtonClick();
        if (showAccounts_)
            showAccounts_();
    });
    connect(&password_, &AccountPassword::PasswordGiven, this, [this](const QString& given) {
        // What the user typed meanwhile stays.
        if (passwordBox_->text() == passwordShown_)
            passwordBox_->setText(given);
        passwordShown_ = given;
    });

    // Made after the account was loaded (the main window's dialog, made when
    // first opened), it shows the account in use, as a dialog kept open
    // since the start would; reading the file again would drop a password
    // already fetched from the keyring.
    if (password_.Loaded())
        showAccountInBoxes();
    else
        LoadSettingsFromIniForUserInformationForm();
}

void TUserInformationForm::SetHelpAction(std::function<void()> showHelp) { showHelp_ = std::move(showHelp); }

void TUserInformationForm::SetAccountsAction(std::function<void()> showAccounts)
{
    showAccounts_ = std::move(showAccounts);
    accountsButton_->setVisible(bool(showAccounts_));
}

void TUserInformationForm::LoadSettingsFromIniForUserInformationForm()
{
    password_.Load();
    showAccountInBoxes();
}

void TUserInformationForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The box shows the password as soon as the keyring hands it over.
    if (!password_.PasswordAtHand())
        password_.Fetch(this, [](bool) {});
}

void TUserInformationForm::OkButtonClick()
{
    if (!okButton_->isEnabled())
        return;
    if (checkingIsOn_ && checkingIsOn_() && !ConfirmChangesApplyFromNextCheck(this))
        return;
    // The password is unchanged but still in the keyring: it is fetched
    // first, so the save keeps it instead of an empty box.
    if (!password_.PasswordAtHand() && passwordBox_->text() == passwordShown_) {
        setSaving(true);
        password_.Fetch(this, [this](bool given) {
            setSaving(false);
            if (given)
                saveTypedAccount();
            else
                ShowMessage(kKeyringDidNotGiveText, QStringLiteral("Korvel"));
        });
        return;
    }
    saveTypedAccount();
}

void TUserInformationForm::saveTypedAccount()
{
    TAccount& account = account_;
    account.MailServer = popHostBox_->text();
    account.MailUser = userNameBox_->text();
    account.MailPassword = passwordBox_->text();
    account.MailSecurity = TPopSecurity(securityBox_->currentIndex());
    account.MailPort = portBox_->value();
    account.SignIn = TSignIn(signInBox_->currentIndex());
    account.OAuth
        = TOAuthSettings {authorizationUrlBox_->text().trimmed(), tokenUrlBox_->text().trimmed(),
                          scopeBox_->text().trimmed(), clientIdBox_->text().trimmed(), clientSecretBox_->text()};
    emit UserNameChanged(account.MailUser);
    setSaving(true);
    password_.Save(account, this, [this](const Outcome& saved) {
        setSaving(false);
        passwordShown_ = passwordBox_->text();
        showSecretPlace();
        // A refused write is shown; the dialog stays open.
        if (!ShowIfFailed(saved))
            accept();
    });
}

void TUserInformationForm::setSaving(bool saving)
{
    okButton_->setEnabled(!saving);
    cancelButton_->setEnabled(!saving);
}

void TUserInformationForm::CancelButtonClick()
{
    showAccountInBoxes();
    reject();
}

void TUserInformationForm::HelpBtnClick()
{
    if (showHelp_)
        showHelp_();
}

void TUserInformationForm::showAccountInBoxes()
{
    const TAccount& account = account_;
    userNameBox_->setText(account.MailUser);
    passwordBox_->setText(account.MailPassword);
    passwordShown_ = account.MailPassword;
    popHostBox_->setText(account.MailServer);
    // The security first: choosing it puts its usual port in the box.
    securityBox_->setCurrentIndex(int(account.MailSecurity));
    portBox_->setValue(account.MailPort);
    signInBox_->setCurrentIndex(int(account.SignIn));
    const int provider = FindOAuthProvider(account.OAuth);
    providerBox_->setCurrentIndex(provider < 0 ? providerBox_->count() - 1 : provider);
    authorizationUrlBox_->setText(account.OAuth.AuthorizationUrl);
    tokenUrlBox_->setText(account.OAuth.TokenUrl);
    scopeBox_->setText(account.OAuth.Scope);
    clientIdBox_->setText(account.OAuth.ClientId);
    clientSecretBox_->setText(account.OAuth.ClientSecret);
    enableSignInFields();
}

void TUserInformationForm::providerChosen(int row)
{
    if (row >= 0 && row < OAuthProviders().size()) {
        const TOAuthProvider& provider = OAuthProviders().at(row);
        popHostBox_->setText(provider.MailServer);
        securityBox_->setCurrentIndex(int(provider.MailSecurity));
        portBox_->setValue(provider.MailPort);
        authorizationUrlBox_->setText(provider.OAuth.AuthorizationUrl);
        tokenUrlBox_->setText(provider.OAuth.TokenUrl);
        scopeBox_->setText(provider.OAuth.Scope);
        // A client ID the user typed stays where the build has none.
        if (!provider.OAuth.ClientId.isEmpty())
            clientIdBox_->setText(provider.OAuth.ClientId);
    }
    enableSignInFields();
}

void TUserInformationForm::showSecretPlace()
{
    passwordPlaceLabel_->setText(password_.PlaceText(TSignIn(signInBox_->currentIndex())));
}

void TUserInformationForm::enableSignInFields()
{
    const bool browser = TSignIn(signInBox_->currentIndex()) == TSignIn::OAuth2;
    const int row = providerBox_->currentIndex();
    const bool preset = row >= 0 && row < OAuthProviders().size();
    providerBox_->setEnabled(browser);
    for (QLineEdit* box : {authorizationUrlBox_, tokenUrlBox_, scopeBox_}) {
        box->setEnabled(browser);
        box->setReadOnly(preset);
    }
    clientIdBox_->setEnabled(browser);
    clientIdBox_->setReadOnly(preset && !OAuthProviders().at(row).OAuth.ClientId.isEmpty());
    clientSecretBox_->setEnabled(browser);
    passwordBox_->setEnabled(!browser);
    showSecretPlace();
    providerNoteLabel_->setText(browser && preset && OAuthProviders().at(row).OAuth.ClientId.isEmpty()
                                    ? QStringLiteral("This build of Korvel has no client ID for %1: enter one you "
                                                     "registered with the provider.")
                                          .arg(OAuthProviders().at(row).Name)
                                    : QString());
}

} // namespace korvel
