#pragma once
// A desktop on the test's X server: a window manager (openbox) that frames
// windows some time after they are shown, and, when asked for, a panel
// (trayer) along the bottom edge that reserves its height of the screen.

#include "tests/support/WaitUntil.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <vector>

namespace korvel::test {

class OpenboxDesktop {
public:
    // panelHeight 0: no panel.
    explicit OpenboxDesktop(int panelHeight = 0)
    {
        Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        WaitForTheWindowManager();
        if (panelHeight > 0)
            StartPanel(panelHeight);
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
    // A panel that maps while the window manager is still taking over may
    // never have its strut counted; the window manager frames a window of
    // ours once it runs.
    static void WaitForTheWindowManager()
    {
        QWindow probe;
        probe.resize(40, 40);
        probe.show();
        WaitUntil([&probe] { return probe.frameMargins().top() > 0; });
    }

    // The window manager publishes the work area without the panel. A panel
    // whose strut is still not counted after a while is started again,
    // each time given longer.
    void StartPanel(int panelHeight)
    {
        const auto counted = [panelHeight] { return AvailableHeight() == ScreenHeight() - panelHeight; };
        for (int waitMs = kFirstPanelWaitMs; waitMs <= kGenerousWaitMs; waitMs *= 2) {
            Start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
                   QString::number(panelHeight), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                   QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
            if (WaitUntil(counted, waitMs))
                return;
            processes_.back()->kill();
            processes_.back()->waitForFinished();
            processes_.pop_back();
        }
    }

    static constexpr int kFirstPanelWaitMs = 15000;

    void Start(const QString& program, const QStringList& arguments)
    {
        processes_.push_back(std::make_unique<QProcess>());
        processes_.back()->start(program, arguments);
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace korvel::test
