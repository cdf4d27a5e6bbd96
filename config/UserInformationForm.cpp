#include "config/UserInformationForm.h"

#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/OAuthProviders.h"
#include "keyring/AccountPassword.h"
#include "config/NextCheckQuestion.h"
#include "base/MessageBox.h"
#include "base/Util.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// The edit boxes are at least this wide: a host name or an address reads
// whole in them.
constexpr int kFieldMinWidth = 190;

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

QFrame* bevel(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QLabel* boldLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit* editBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    // One line, as a one-line box of the desktop keeps it: pasted text with
    // line breaks keeps its first line, so no line break reaches KORVEL.INI
    // (where it would split the key's line) or the POP3 commands.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (const QString line = FirstLine(text); line.size() != text.size())
            box->setText(line);
    });
    return box;
}

// A line of plain text that wraps within the dialog's width.
QLabel* noteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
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

    // Two bevels: one around the whole, one around the account's fields.
    // The dialog takes the size its texts need with the desktop's font, and
    // keeps it.
    auto* outerBevel = bevel(this);
    auto* fieldsBevel = bevel(outerBevel);
    auto* fields = new QGridLayout(fieldsBevel);
    fields->setContentsMargins(9, 9, 9, 9);
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(7);
    fields->setColumnMinimumWidth(1, kFieldMinWidth);
    const auto addRow = [fields, fieldsBevel](const QString& caption, QWidget* field) {
        const int row = fields->rowCount();
        fields->addWidget(boldLabel(caption, fieldsBevel), row, 0);
        fields->addWidget(field, row, 1);
    };
    userNameBox_ = editBox(fieldsBevel);
    passwordBox_ = editBox(fieldsBevel);
    popHostBox_ = editBox(fieldsBevel);
    addRow(QStringLiteral("User Name"), userNameBox_);
    addRow(QStringLiteral("Password"), passwordBox_);
    addRow(QStringLiteral("Host Name"), popHostBox_);
    protocolBox_ = new QComboBox(fieldsBevel);
    // In the order of the TMailProtocol values.
    protocolBox_->addItems({QStringLiteral("POP3"), QStringLiteral("IMAP")});
    addRow(QStringLiteral("Protocol"), protocolBox_);
    foldersBox_ = editBox(fieldsBevel);
    foldersBox_->setToolTip(QStringLiteral("The IMAP folders to watch, separated by commas"));
    addRow(QStringLiteral("Folders"), foldersBox_);
    securityBox_ = new QComboBox(fieldsBevel);
    // In the order of the POPSecurity values.
    securityBox_->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS (STLS)"), QStringLiteral("SSL/TLS")});
    addRow(QStringLiteral("Security"), securityBox_);
    portBox_ = new QSpinBox(fieldsBevel);
    portBox_->setRange(1, 65535);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portBox_);
    portRow->addStretch();
    fields->addWidget(boldLabel(QStringLiteral("Port"), fieldsBevel), fields->rowCount(), 0);
    fields->addLayout(portRow, fields->rowCount() - 1, 1);
    signInBox_ = new QComboBox(fieldsBevel);
    // In the order of the TSignIn values.
    signInBox_->addItems(
        {QStringLiteral("Password"), QStringLiteral("Browser (OAuth2)"), QStringLiteral("Password (SASL PLAIN)")});
    addRow(QStringLiteral("Sign In With"), signInBox_);
    providerBox_ = new QComboBox(fieldsBevel);
    for (const TOAuthProvider& provider : OAuthProviders())
        providerBox_->addItem(provider.Name);
    providerBox_->addItem(QStringLiteral("Other"));
    addRow(QStringLiteral("Provider"), providerBox_);
    authorizationUrlBox_ = editBox(fieldsBevel);
    tokenUrlBox_ = editBox(fieldsBevel);
    scopeBox_ = editBox(fieldsBevel);
    clientIdBox_ = editBox(fieldsBevel);
    clientSecretBox_ = editBox(fieldsBevel);
    addRow(QStringLiteral("Authorize"), authorizationUrlBox_);
    addRow(QStringLiteral("Token URL"), tokenUrlBox_);
    addRow(QStringLiteral("Scope"), scopeBox_);
    addRow(QStringLiteral("Client ID"), clientIdBox_);
    addRow(QStringLiteral("Client Secret"), clientSecretBox_);
    clientSecretBox_->setEchoMode(QLineEdit::Password);
    providerNoteLabel_ = noteLabel(fieldsBevel);
    fields->addWidget(providerNoteLabel_, fields->rowCount(), 0, 1, 2);

    passwordPlaceLabel_ = noteLabel(outerBevel);
    accountsButton_ = new QPushButton(QStringLiteral("Accounts"), outerBevel);
    accountsButton_->hide();
    // Left auto-default, as a dialog's buttons are: Enter presses the button
    // that has the focus, and OK only from the edit boxes.
    okButton_ = new QPushButton(QStringLiteral("OK"), outerBevel);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), outerBevel);
    helpBtn_ = new QPushButton(QStringLiteral("?"), outerBevel);
    helpBtn_->setMinimumWidth(helpBtn_->sizeHint().height());
    helpBtn_->setMaximumWidth(std::max(helpBtn_->minimumWidth(), helpBtn_->fontMetrics().height() * 2));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(accountsButton_);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(helpBtn_);

    auto* whole = new QVBoxLayout(outerBevel);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addWidget(fieldsBevel);
    whole->addWidget(passwordPlaceLabel_);
    whole->addLayout(buttons);
    auto* dialog = new QVBoxLayout(this);
    dialog->setContentsMargins(4, 4, 4, 4);
    dialog->addWidget(outerBevel);
    dialog->setSizeConstraint(QLayout::SetFixedSize);
    dialog->activate();

    // Each box carries the name of what it holds, for the accessibility tree
    // and for whatever drives the dialog from outside (the tests).
    const std::pair<QWidget*, const char*> named[] = {
        {userNameBox_, "UserNameBox"},
        {passwordBox_, "PasswordBox"},
        {popHostBox_, "POPHostBox"},
        {protocolBox_, "ProtocolBox"},
        {foldersBox_, "FoldersBox"},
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
            [this](int row) { portBox_->setValue(DefaultPopPort(TPopSecurity(row), protocol())); });
    // Only the user's pick: loading an account shows its port as saved.
    connect(protocolBox_, &QComboBox::activated, this, &TUserInformationForm::protocolChosen);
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
    account.Protocol = protocol();
    if (account.Protocol == TMailProtocol::Imap)
        account.ImapFolders = ImapFoldersFromText(foldersBox_->text());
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
    protocolBox_->setCurrentIndex(int(account.Protocol));
    foldersBox_->setText(ImapFoldersText(account.ImapFolders));
    foldersBox_->setEnabled(account.Protocol == TMailProtocol::Imap);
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
        const TOAuthProvider provider = ProviderFor(OAuthProviders().at(row), protocol());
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

TMailProtocol TUserInformationForm::protocol() const
{
    return protocolBox_->currentIndex() == int(TMailProtocol::Imap) ? TMailProtocol::Imap : TMailProtocol::Pop3;
}

void TUserInformationForm::protocolChosen()
{
    foldersBox_->setEnabled(protocol() == TMailProtocol::Imap);
    if (foldersBox_->text().trimmed().isEmpty())
        foldersBox_->setText(kInboxFolder);
    portBox_->setValue(DefaultPopPort(TPopSecurity(securityBox_->currentIndex()), protocol()));
    // A preset's server, port and scope follow the protocol.
    const int provider = providerBox_->currentIndex();
    if (signInBox_->currentIndex() == int(TSignIn::OAuth2) && provider >= 0 && provider < OAuthProviders().size())
        providerChosen(provider);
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
                                    ? QStringLiteral("Korvel has no client ID for %1 yet. Register Korvel as a "
                                                     "desktop app with %1 (the help tells how, step by step), "
                                                     "then put the client ID %1 gives you in Client ID.")
                                          .arg(OAuthProviders().at(row).Name)
                                    : QString());
}

} // namespace korvel
