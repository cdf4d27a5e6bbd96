#pragma once
// A window's control as a user (or a screen reader) finds it: the child
// that carries the name of what it is for.

#include <QObject>
#include <QString>

namespace korvel::test {

// nullptr when window holds no such child of that type.
template <typename Widget> Widget* NamedChild(const QObject& window, const QString& name)
{
    return window.findChild<Widget*>(name);
}

} // namespace korvel::test
