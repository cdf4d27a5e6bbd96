#pragma once
// Sets an environment variable (or unsets it, for a null value) for one
// test and puts the old value back when it goes.

#include <QByteArray>
#include <QtGlobal>

namespace korvel::test {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray* value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const char* name, const QByteArray& value)
        : ScopedEnvironment(name, &value)
    {
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace korvel::test
