#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The key press RC-5 1/5/12 as a receiver on a sound card gives it: the receiver's levels
# through a coupling capacitor (2 ms), 16-bit mono at 48 kHz, for the Windows tests.
#
#   tools/rc5-sound.py wav FILE.wav [SECONDS]
#                                     the frame and its repeat between 0.3 s of rest, and
#                                     SECONDS of digital silence after (none by default)
#   tools/rc5-sound.py fifo FIFO      a press each half second for 8 s, written at the real
#                                     rate in 10 ms chunks
import math
import struct
import sys
import time
import wave

RATE, HALF_US, TAU_S, REPEAT_S = 48000, 888.889, 0.002, 0.113778
HALF_S = HALF_US / 1e6


def press_halves(toggle, address, command):
    bits = [1, 1, toggle] + [(address >> i) & 1 for i in range(4, -1, -1)] + \
           [(command >> i) & 1 for i in range(5, -1, -1)]
    halves = []
    for bit in bits:
        halves += [1, 0] if bit else [0, 1]
    return halves  # 1 idle, 0 burst, a half-bit each


class Input:
    """The receiver's output through the coupling capacitor, sampled."""

    def __init__(self):
        self.samples, self.a, self.y, self.last = [], math.exp(-1 / (RATE * TAU_S)), 0.0, 0.3

    def add(self, level, seconds):
        for _ in range(int(round(seconds * RATE))):
            x = 0.3 if level else -0.3
            self.y = self.a * (self.y + x - self.last)
            self.last = x
            self.samples.append(self.y)

    def press(self):
        for level in press_halves(1, 5, 12):
            self.add(level, HALF_S)

    def data(self):
        return b"".join(struct.pack("<h", int(max(-1, min(1, v)) * 32767)) for v in self.samples)


def main(kind, path, silence_s=0.0):
    sound = Input()
    if kind == "wav":
        sound.add(1, 0.3)
        for _ in range(2):  # the frame and its repeat
            sound.press()
            sound.add(1, REPEAT_S - 28 * HALF_S)
        sound.add(1, 0.3)
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(sound.data() + bytes(2 * int(round(silence_s * RATE))))
        return
    for _ in range(16):  # 8 s: a press each half second
        sound.add(1, 0.5 - 28 * HALF_S)
        sound.press()
    data = sound.data()
    chunk = 960
    with open(path, "wb", buffering=0) as fifo:
        start = time.monotonic()
        for k in range(0, len(data), chunk):
            time.sleep(max(0.0, start + (k // chunk + 1) * 0.01 - time.monotonic()))
            fifo.write(data[k:k + chunk])


if __name__ == "__main__":
    if not (len(sys.argv) == 3 and sys.argv[1] in ("wav", "fifo")
            or len(sys.argv) == 4 and sys.argv[1] == "wav"):
        sys.exit("usage: tools/rc5-sound.py wav PATH [SECONDS] | fifo PATH")
    main(sys.argv[1], sys.argv[2], *[float(s) for s in sys.argv[3:]])
