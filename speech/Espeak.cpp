#include "speech/Espeak.h"

#include "speech/SpeechLog.h"

#include "speech/UserLanguage.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace korvel::sayloom {

namespace {

// Namespace of the mode identifiers, so a voice keeps its identifier
// from run to run and from machine to machine.
const QUuid kVoiceModeNamespace("{6c1f4a52-93b0-4d1e-8f57-2a7d0c9e5b31}");

// Milliseconds of audio per callback: short, so a stop takes effect soon.
constexpr int kBlockMilliseconds = 50;

// Synthesis runs on the caller's thread, so the sink of the synthesis in
// progress can live in a thread-local slot.
thread_local const Espeak::SampleSink* activeSink = nullptr;

int ReceiveSamples(short* samples, int count, espeak_EVENT*)
{
    if (!activeSink || !samples || count <= 0)
        return 0;
    return (*activeSink)(samples, count) ? 0 : 1;
}

// espeak-ng lists languages as: priority byte, zero-terminated name, ...,
// ended by a zero priority byte.
void ParseLanguages(const char* list, Voice& voice)
{
    while (list && *list) {
        voice.priorities.push_back(static_cast<unsigned char>(*list++));
        voice.languages << QString::fromUtf8(list);
        list += std::strlen(list) + 1;
    }
}

// The settings of espeak-ng that a text or the library can change.
constexpr espeak_PARAMETER kVoiceParameters[] = {
    espeakRATE,        espeakVOLUME,   espeakPITCH,   espeakRANGE,
    espeakPUNCTUATION, espeakCAPITALS, espeakWORDGAP, espeakINTONATION};

// The mode identifier of the voice with this name.
QUuid ModeOfVoiceName(const QString& name)
{
    return QUuid::createUuidV5(kVoiceModeNamespace, name);
}

} // namespace

Espeak* Espeak::Instance()
{
    // Never destroyed: an engine still speaking while the process exits
    // may use it to the last.
    static Espeak* instance = [] {
        auto* espeak = new Espeak;
        return espeak->Start() ? espeak : nullptr;
    }();
    return instance;
}

bool Espeak::Start()
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) {
        qCDebug(lcSpeech) << "espeak-ng did not start, status" << Qt::hex << status;
        return false;
    }
    status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBlockMilliseconds, nullptr);
    if (status != ENS_OK) {
        qCDebug(lcSpeech) << "espeak-ng's output did not start, status" << Qt::hex << status;
        return false;
    }
    espeak_SetSynthCallback(ReceiveSamples);
    sampleRate_ = espeak_ng_GetSampleRate();
    const char* dataPath = nullptr;
    version_ = QString::fromUtf8(espeak_Info(&dataPath));

    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        Voice voice;
        voice.name = QString::fromUtf8((*v)->name);
        voice.identifier = (*v)->identifier ? (*v)->identifier : "";
        ParseLanguages((*v)->languages, voice);
        voice.mode = ModeOfVoiceName(voice.name);
        voices_.push_back(std::move(voice));
    }
    return !voices_.empty();
}

const Voice* Espeak::DefaultVoice() const
{
    return voices_.empty() ? nullptr : &voices_[VoiceForLanguage(voices_, SpeechLanguageTag())];
}

const Voice* Espeak::FindVoice(const QUuid& mode) const
{
    if (mode.isNull())
        return DefaultVoice();
    for (const Voice& voice : voices_)
        if (voice.mode == mode)
            return &voice;
    return nullptr;
}

void Espeak::UseVoice(const Voice& voice)
{
    if (currentVoice_ == voice.identifier)
        return;
    if (espeak_SetVoiceByName(voice.identifier.c_str()) == EE_OK)
        currentVoice_ = voice.identifier;
}

void Espeak::ResetParameters(int pitch, int speed)
{
    for (espeak_PARAMETER parameter : kVoiceParameters)
        espeak_SetParameter(parameter, espeak_GetParameter(parameter, 0), 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    espeak_SetParameter(espeakRATE, speed, 0);
}

void Espeak::Synthesize(const Voice& voice, int pitch, int speed, const std::string& text, bool pauseAtEnd,
                        const SampleSink& sink)
{
    std::lock_guard lock(mutex_);
    UseVoice(voice);
    ResetParameters(pitch, speed);
    activeSink = &sink;
    // UTF-8 only: no espeakSSML, no espeakPHONEMES, so nothing in the text
    // is read as markup or as phoneme codes.
    const unsigned int flags = espeakCHARS_UTF8 | (pauseAtEnd ? espeakENDPAUSE : 0);
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    activeSink = nullptr;
}

QString Espeak::Phonemes(const Voice& voice, const QString& text)
{
    std::lock_guard lock(mutex_);
    UseVoice(voice);
    const QByteArray utf8 = text.toUtf8();
    const void* position = utf8.constData();
    QStringList clauses;
    while (position) {
        const char* phonemes = espeak_TextToPhonemes(&position, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (phonemes && *phonemes)
            clauses << QString::fromUtf8(phonemes);
    }
    return clauses.join(QLatin1Char(' '));
}

} // namespace korvel::sayloom
