// Starts Sayloom as Korvel does, says "Welcome to Korvel." and waits for the
// library to report the end of speech. Exit 0 on WM_SPEECHDONE, 1 when no
// engine could be started, 2 when the end never came.

#include "app/MessagePort.h"
#include "speech/sayloom.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    korvel::MessagePort port([&](uint32_t message, int32_t, int32_t) {
        if (message == WM_SPEECHDONE) {
            std::puts("WM_SPEECHDONE");
            app.exit(0);
        }
    });
    if (BeginOratelEngine(port.WriteHandle()) <= 0) {
        std::fputs("No speech engine could be started.\n", stderr);
        return 1;
    }
    TSpeechSettings settings{0, 0, 0};
    uint16_t pitch = 0;
    GetDefaultTTSEngineSettings(&pitch, &settings.Speed);
    settings.Pitch = pitch;
    SetDefaultTTSEngineSettings(&settings);
    SpeakSomething("Welcome to Korvel.");

    QTimer::singleShot(120'000, &app, [&] { app.exit(2); });
    const int result = app.exec();
    StopIt();
    EndOratelEngine();
    return result;
}
