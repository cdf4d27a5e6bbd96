#!/usr/bin/env python3
"""Makes CHIMES.WAV, Korvel's new-mail sound: two soft bell tones, a fourth
apart and rising (G5 then C6), about a second long. 16-bit mono PCM at
22050 Hz, the rate Korvel's speech plays at. The output is the same on
every run; run it from this folder to remake the checked-in file."""

import math
import struct
import wave

RATE = 22050
LENGTH = 1.0  # seconds
PEAK = 0.55  # of full scale: clear, never harsh
TONES = [  # (start in seconds, frequency in Hz)
    (0.00, 783.99),
    (0.24, 1046.50),
]
# A bell: the fundamental with a few softer partials that die away faster.
PARTIALS = [(1.0, 1.0, 3.2), (2.0, 0.35, 6.0), (3.0, 0.12, 9.0)]  # (multiple, level, decay per second)
ATTACK = 0.006  # seconds; no click at the start of a tone
FADE_OUT = 0.08  # seconds at the very end


def tone_sample(t, frequency):
    if t < 0:
        return 0.0
    level = min(1.0, t / ATTACK)
    return level * sum(amp * math.exp(-decay * t) * math.sin(2 * math.pi * frequency * mult * t)
                       for mult, amp, decay in PARTIALS)


def main():
    count = int(RATE * LENGTH)
    raw = [sum(tone_sample(i / RATE - start, f) for start, f in TONES) for i in range(count)]
    loudest = max(abs(x) for x in raw)
    fade_samples = int(RATE * FADE_OUT)
    frames = bytearray()
    for i, x in enumerate(raw):
        fade = min(1.0, (count - 1 - i) / fade_samples)
        frames += struct.pack("<h", round(x / loudest * PEAK * fade * 32767))
    with wave.open("CHIMES.WAV", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
