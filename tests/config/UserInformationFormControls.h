#pragma once
// The account dialog's boxes as the user meets them: each found in the
// dialog by the name it carries.

#include "config/UserInformationForm.h"
#include "tests/support/NamedChild.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace korvel::test {

template <typename Widget> Widget* UserInformationControl(const TUserInformationForm& form, const char* name)
{
    return NamedChild<Widget>(form, QLatin1String(name));
}

inline QLineEdit* UserNameBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "UserNameBox");
}
inline QLineEdit* PasswordBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "PasswordBox");
}
inline QLineEdit* POPHostBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "POPHostBox");
}
// Row n is the security whose POPSecurity value is n.
inline QComboBox* SecurityBox(const TUserInformationForm& f)
{
    return UserInformationControl<QComboBox>(f, "SecurityBox");
}
inline QSpinBox* PortBox(const TUserInformationForm& f) { return UserInformationControl<QSpinBox>(f, "PortBox"); }
// Row n is the sign-in whose TSignIn value is n.
inline QComboBox* SignInBox(const TUserInformationForm& f) { return UserInformationControl<QComboBox>(f, "SignInBox"); }
// One row per preset of OAuthProviders(), then "Other".
inline QComboBox* ProviderBox(const TUserInformationForm& f)
{
    return UserInformationControl<QComboBox>(f, "ProviderBox");
}
inline QLineEdit* AuthorizationUrlBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "AuthorizationUrlBox");
}
inline QLineEdit* TokenUrlBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "TokenUrlBox");
}
inline QLineEdit* ScopeBox(const TUserInformationForm& f) { return UserInformationControl<QLineEdit>(f, "ScopeBox"); }
inline QLineEdit* ClientIdBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "ClientIdBox");
}
inline QLineEdit* ClientSecretBox(const TUserInformationForm& f)
{
    return UserInformationControl<QLineEdit>(f, "ClientSecretBox");
}
inline QLabel* ProviderNoteLabel(const TUserInformationForm& f)
{
    return UserInformationControl<QLabel>(f, "ProviderNoteLabel");
}
inline QLabel* PasswordPlaceLabel(const TUserInformationForm& f)
{
    return UserInformationControl<QLabel>(f, "PasswordPlaceLabel");
}
inline QPushButton* OkButton(const TUserInformationForm& f)
{
    return UserInformationControl<QPushButton>(f, "OkButton");
}
inline QPushButton* CancelButton(const TUserInformationForm& f)
{
    return UserInformationControl<QPushButton>(f, "CancelButton");
}
inline QPushButton* AccountsButton(const TUserInformationForm& f)
{
    return UserInformationControl<QPushButton>(f, "AccountsButton");
}

} // namespace korvel::test
