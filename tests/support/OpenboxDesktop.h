#pragma once
// A desktop on the test's X server: a window manager (openbox) that frames
// windows some time after they are shown, and, when asked for, a panel
// (trayer) along the bottom edge that reserves its height of the screen.

#include "tests/support/WaitUntil.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <memory>
#include <vector>

namespace korvel::test {

class OpenboxDesktop {
public:
    // panelHeight 0: no panel.
    explicit OpenboxDesktop(int panelHeight = 0)
    {
        Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (panelHeight > 0) {
            Start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
                   QString::number(panelHeight), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                   QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
            // The window manager publishes the work area without the panel.
            WaitUntil([panelHeight] { return AvailableHeight() == ScreenHeight() - panelHeight; });
        }
    }
    ~OpenboxDesktop()
    {
        for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
            (*process)->kill();
            (*process)->waitForFinished();
        }
    }
    OpenboxDesktop(const OpenboxDesktop&) = delete;
    OpenboxDesktop& operator=(const OpenboxDesktop&) = delete;

    static int ScreenHeight() { return QGuiApplication::primaryScreen()->geometry().height(); }
    static int AvailableHeight() { return QGuiApplication::primaryScreen()->availableGeometry().height(); }

private:
    void Start(const QString& program, const QStringList& arguments)
    {
        processes_.push_back(std::make_unique<QProcess>());
        processes_.back()->start(program, arguments);
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace korvel::test
