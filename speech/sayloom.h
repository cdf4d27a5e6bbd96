#ifndef SAYLOOM_H
#define SAYLOOM_H
/*
 * Sayloom, Korvel's speech library: plain C functions over a text-to-speech
 * engine of its own (espeak-ng voices played through pcaudiolib).
 *
 * The library holds at most one engine at a time. It tells its caller that
 * speech has ended by posting WM_SPEECHDONE to a "window": the write end of
 * the caller's message port, a pipe that receives one SayloomPortMessage
 * record per post (one write(), safe from any thread).
 *
 * Call BeginOratelEngine first; when it returned 1 the others may follow in
 * any order; EndOratelEngine last, on the same thread. Every function is
 * called from the caller's user-interface thread.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SAYLOOM_BUILDING_LIBRARY)
#define SAYLOOM_API __attribute__((visibility("default")))
#else
#define SAYLOOM_API
#endif

/* Sent with wParam 0 and lParam 0 when speech ends or is stopped. */
#define WM_SPEECHDONE 0x465

/* The environment variable in which a program whose texts are in a language
 * of their own names it ("en", "en_GB.UTF-8"): the voice for that language
 * then stands where the voice for the user's language would, as the voice
 * started at first and at index 0. Unset or empty, or longer than 64 bytes:
 * the user's language (LC_ALL, LC_MESSAGES or LANG, else English). */
#define SAYLOOM_LANGUAGE_VARIABLE "SAYLOOM_LANGUAGE"

/* The "window" the library posts to: the write end of a message port.
 * A negative value means none. */
typedef int32_t SayloomWindow;

/* The fixed record written to the message port for every post. */
typedef struct SayloomPortMessage {
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
} SayloomPortMessage;

/* Engine index, pitch and speed, exchanged with the caller by address. */
typedef struct TSpeechSettings {
    int32_t EngineIndex; /* position in the list of voices, from 0 (the texts' language, else the user's); 1000 or more, or below 0: keep the engine */
    int32_t Pitch;       /* engine units; only the low 16 bits are used */
    int32_t Speed;       /* engine units (words per minute) */
} TSpeechSettings;

/* Starts the engine (the voice found by the last start; at first the voice
 * for the language of SAYLOOM_LANGUAGE_VARIABLE, else for the user's) and
 * registers window for WM_SPEECHDONE. 1 when an engine is ready; 0 when
 * none could be started (no voice data, no audio destination), in which case
 * no window is registered. */
SAYLOOM_API int32_t BeginOratelEngine(SayloomWindow window);

/* Silences the engine, releases it and forgets the window, without waiting
 * for the sound device to play what it holds. Posts nothing.
 * 1, or 0 when no engine was held. */
SAYLOOM_API int32_t EndOratelEngine(void);

/* Queues a zero-terminated UTF-8 text and returns at once; it is spoken in
 * the background after any text queued earlier. The text is copied: its
 * first 4 MiB, as plain words (control characters become blanks; no markup,
 * no commands), so no text changes how another sounds. When the audio falls
 * silent after the queued texts, WM_SPEECHDONE is posted; when there is no
 * memory for the text, it is not spoken and WM_SPEECHDONE is posted at once.
 * 1, or 0 without an engine. */
SAYLOOM_API int32_t SpeakSomething(const char* text);

/* Silences the engine at once, also what the sound device has buffered,
 * drops every queued text and posts WM_SPEECHDONE (a second one follows
 * when audio was playing).
 * 1, or 0 without an engine. */
SAYLOOM_API int32_t StopIt(void);

/* Sets the window that receives WM_SPEECHDONE and returns it. */
SAYLOOM_API int32_t RegisterSpeakNotification(SayloomWindow window);

/* Forgets the window; nothing is posted afterwards. */
SAYLOOM_API void UnRegisterSpeakNotification(void);

/* Opens the "Text to Speech Mode Settings..." dialog, without an owner, and
 * returns when it closes: 0 for Escape, 1 for the close box. Returns 1 at once
 * while the dialog is already open, and a negative code when no dialog can be
 * shown (no QApplication). */
SAYLOOM_API int32_t SelectTTSEngineMode(void);

/* Reads the engine's pitch (into *pitch) and speed (into *speed) and returns
 * the pitch. 0 without an engine. A null pointer is skipped. */
SAYLOOM_API int32_t GetDefaultTTSEngineSettings(uint16_t* pitch, int32_t* speed);

/* Applies pitch and speed to the engine, lists the installed voices (the
 * voice for the texts' language, else the user's, first, then the others in
 * espeak-ng's order) and switches to voice settings->EngineIndex. Returns 0 when the new engine was
 * set up, a negative error code when that failed (then no engine is held),
 * and EngineIndex itself when it is 1000 or more or below 0 (the engine
 * stays). 0 without an engine. */
SAYLOOM_API int32_t SetDefaultTTSEngineSettings(const TSpeechSettings* settings);

#ifdef __cplusplus
}
#endif

#endif
