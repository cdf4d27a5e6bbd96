#pragma once
// Sayloom's life in the program: started once, with the message port it
// posts the end of speech to and the language of Korvel's own texts; then
// speaking, stopping and the mode dialog while it runs; ended before the
// port goes. Without an engine (no voice data, no pipe) every call is a
// quiet no-op and Available stays false. QtCore and Sayloom only.

#include <QString>

#include <memory>

namespace korvel {

class MessagePort;

class SpeechLife {
public:
    SpeechLife();
    ~SpeechLife();

    // Starts the engine; true when it runs.
    bool Start();
    // Ends the engine once; later calls do nothing.
    void End();

    void Speak(const QString& text);
    void Stop();
    // The library's dialog of voices.
    void SelectMode();
    // The end of speech the library posted (WM_SPEECHDONE).
    void SpeechDone();

    bool Available = false;
    // Text was handed over and its end has not come back yet.
    bool Speaking = false;

private:
    std::unique_ptr<MessagePort> port_;
    bool held_ = false; // the engine was started and has not been ended
};

} // namespace korvel
