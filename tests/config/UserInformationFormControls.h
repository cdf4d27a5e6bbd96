#pragma once
// The account dialog's boxes as the user meets them: each found in the
// dialog by the name it carries, which is the name of its function here.

#include "config/UserInformationForm.h"
#include "tests/support/NamedChild.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace korvel::test {

#define KORVEL_USER_INFORMATION_CONTROL(Type, Name)                                                                    \
    inline Type* Name(const TUserInformationForm& form) { return NamedChild<Type>(form, QStringLiteral(#Name)); }

KORVEL_USER_INFORMATION_CONTROL(QLineEdit, UserNameBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, PasswordBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, POPHostBox)
// Row n is the security whose POPSecurity value is n.
KORVEL_USER_INFORMATION_CONTROL(QComboBox, SecurityBox)
KORVEL_USER_INFORMATION_CONTROL(QComboBox, ProtocolBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, FoldersBox)
KORVEL_USER_INFORMATION_CONTROL(QSpinBox, PortBox)
// Row n is the sign-in whose TSignIn value is n.
KORVEL_USER_INFORMATION_CONTROL(QComboBox, SignInBox)
// One row per preset of OAuthProviders(), then "Other".
KORVEL_USER_INFORMATION_CONTROL(QComboBox, ProviderBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, AuthorizationUrlBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, TokenUrlBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, ScopeBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, ClientIdBox)
KORVEL_USER_INFORMATION_CONTROL(QLineEdit, ClientSecretBox)
// What a preset lacks, in a line; empty otherwise.
KORVEL_USER_INFORMATION_CONTROL(QLabel, ProviderNoteLabel)
// Where the password is kept, in one line.
KORVEL_USER_INFORMATION_CONTROL(QLabel, PasswordPlaceLabel)
KORVEL_USER_INFORMATION_CONTROL(QPushButton, OkButton)
KORVEL_USER_INFORMATION_CONTROL(QPushButton, CancelButton)
KORVEL_USER_INFORMATION_CONTROL(QPushButton, AccountsButton)

#undef KORVEL_USER_INFORMATION_CONTROL

} // namespace korvel::test
