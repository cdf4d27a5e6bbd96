// Choosing the voice and its pitch and speed, and the mode settings dialog.

#include "speech/LibraryState.h"

#include "speech/EngineErrors.h"
#include "speech/Espeak.h"
#include "speech/ModeDialog.h"

#include <QApplication>
#include <QEventLoop>

namespace korvel::sayloom {

namespace {

// Opens one of the engine's own dialogs, modal to owner. False when there
// is no engine or it has no such dialog.
bool ShowEngineDialog(QWidget* owner, EngineDialogKind kind)
{
    const std::shared_ptr<TtsEngine> engine = Library().engine;
    if (!engine)
        return false;
    int32_t result;
    switch (kind) {
    case kGeneralDialog: result = engine->GeneralDlg(owner); break;
    case kLexiconDialog: result = engine->LexiconDlg(owner); break;
    case kTranslateDialog: result = engine->TranslateDlg(owner); break;
    default: result = engine->AboutDlg(owner); break;
    }
    return result >= 0;
}

// Refreshes ModeTable: the voice for the texts' language (the user's unless
// the caller names another) first, so that index 0 speaks it, then every
// other voice in espeak-ng's listing order.
// A voice's mode comes from its name alone, so a stored mode keeps its
// voice whatever the order. Entries past the voices keep what they held.
void EnumerateModes()
{
    const Espeak* espeak = Espeak::Instance();
    if (!espeak)
        return;
    LibraryState& state = Library();
    const Voice* first = espeak->DefaultVoice();
    size_t entry = 0;
    state.ModeTable[entry++] = first->mode;
    for (const Voice& voice : espeak->Voices()) {
        if (entry == state.ModeTable.size())
            break;
        if (&voice != first)
            state.ModeTable[entry++] = voice.mode;
    }
}

} // namespace

} // namespace korvel::sayloom

using namespace korvel::sayloom;

extern "C" {

SAYLOOM_API int32_t SelectTTSEngineMode(void)
{
    LibraryState& state = Library();
    if (state.ModeDialogOpen)
        return 1;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kErrorNoDialog;

    // Shown without an owner and not modal, so the program's windows keep
    // working while this call waits in a loop of its own. The dialog counts
    // as open until it closes, whichever buttons were used meanwhile.
    ModeDialog dialog(ShowEngineDialog);
    state.ModeDialogOpen = true;
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    state.ModeDialogOpen = false;
    return dialog.result();
}

SAYLOOM_API int32_t GetDefaultTTSEngineSettings(uint16_t* pitch, int32_t* speed)
{
    const std::shared_ptr<TtsEngine>& engine = Library().engine;
    if (!engine)
        return 0;
    const uint16_t pitchNow = static_cast<uint16_t>(engine->PitchGet());
    if (pitch)
        *pitch = pitchNow;
    if (speed)
        *speed = engine->SpeedGet();
    return pitchNow;
}

SAYLOOM_API int32_t SetDefaultTTSEngineSettings(const TSpeechSettings* settings)
{
    LibraryState& state = Library();
    if (!state.engine || !settings)
        return 0;
    state.engine->PitchSet(static_cast<uint16_t>(settings->Pitch));
    state.engine->SpeedSet(settings->Speed);
    EnumerateModes();

    const int32_t index = settings->EngineIndex;
    if (index >= kKeepEngine || index < 0)
        return index;
    // The mode found goes into the copy only: StartMode keeps its value.
    QUuid mode = state.ModeTable[index];
    return SetUpEngine(&mode);
}

} // extern "C"
