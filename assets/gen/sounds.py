#!/usr/bin/env python3
"""Synthesises every sound of the media set: effects and the music loop with sox, the pirate
voice lines with espeak-ng shaped by sox. Sequenced sounds (deal riffles, coin showers, the
music) are mixed here from sox-made one-shots with the standard library only.

usage: sounds.py effects|voices|music WORKDIR OUTDIR

Every WAV is plain PCM (16-bit, 44100 Hz; mono effects and voices, stereo music) with a 16-byte
format chunk followed by the data chunk, which is all the game's WAV reader accepts.

Levels: every sound is mastered to a loudness (loudness.py: K-weighted, gated, as the game plays
it) with its true peak at most CEILING_DBTP: the music to MUSIC_LUFS, effects and voices a few dB
above it to EFFECT_LUFS. A sound too short or too spiky to reach its loudness under the ceiling
stays at the ceiling. The headroom this leaves lets the game mix them without clipping.
"""

import array
import math
import os
import random
import subprocess
import sys
import wave

import loudness

RATE = 44100
MUSIC_LUFS = -20.0
EFFECT_LUFS = -16.0  # effects and voices
CEILING_DBTP = -3.0
# what the mastering aims under the ceiling: the rounding of the final 16-bit samples, and the
# game's own true-peak measure, whose oversampling filter reads up to about a tenth of a dB above
# sox's between the samples
CEILING_MARGIN_DB = 0.2
SOX = os.environ.get("SOX", "sox")
ESPEAK = os.environ.get("ESPEAK", "espeak-ng")


def sox(args):
    # warnings (a clipped sample or two inside a chain) stay quiet; the final step normalises.
    # -R seeds sox's noise and dither the same every run, so every build makes the same sounds.
    subprocess.run([SOX, "-V1", "-R"] + args, check=True)


def synth(out, length, tones, effects=(), channels=1):
    """One sox synth call: tones is the synth argument list (type frequency ...)."""
    sox(["-n", "-r", str(RATE), "-b", "16", "-c", str(channels), "-t", "wavpcm", out,
         "synth", str(length)] + list(tones) + list(effects))


def master_gain_db(path, target_lufs):
    """The gain that brings the file to its loudness, or its true peak to the ceiling if that is
    lower."""
    level = loudness.loudness(path)
    peak = loudness.true_peak(path)
    room = CEILING_DBTP - CEILING_MARGIN_DB - peak
    return room if level is None else min(target_lufs - level, room)


def finish(src, out, effects=(), target_lufs=EFFECT_LUFS):
    """Store as plain 16-bit mono PCM mastered to its level; room is made for a reverb's tail and
    the ends are faded over a few milliseconds so that no sound starts or stops with a click."""
    effects = list(effects)
    for tail in ("reverb", "echo"):
        if tail in effects:
            at = effects.index(tail)
            effects[at:at] = ["pad", "0", "0.3"]
            break
    # shaped and normalised in 32 bits first (beside the source, in the work folder), then measured
    # and brought to its level
    shaped = os.path.join(os.path.dirname(src), "shaped_" + os.path.basename(out))
    sox([src, "-r", str(RATE), "-b", "32", "-c", "1", "-t", "wavpcm", shaped, "fade", "t", "0.002", "-0", "0.01"] +
        effects + ["gain", "-n", "-1"])
    gain = master_gain_db(shaped, target_lufs)
    sox([shaped, "-b", "16", "-t", "wavpcm", out, "gain", "%.3f" % gain])
    os.remove(shaped)


def mix_files(out, parts, channels=1):
    """sox's own mixer for a few layers: parts are (file, delay seconds, volume)."""
    args = ["-m"]
    scale = 1.0 / len(parts)
    for path, delay, vol in parts:
        vol *= scale
        args += ["-v", str(vol), path] if delay == 0 else []
        if delay:
            padded = f"{path}.pad{int(delay * 1000)}.wav"
            sox([path, "-t", "wavpcm", padded, "pad", str(delay)])
            args += ["-v", str(vol), padded]
    sox(args + ["-b", "16", "-c", str(channels), "-t", "wavpcm", out, "gain", "-n", "-1"])


def read_samples(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2, path
        data = array.array("h", w.readframes(w.getnframes()))
        return data, w.getnchannels()


class Track:
    """A float mix buffer; `wrap` makes tails that run past the end come round to the start, so
    that a looped track has no seam."""

    def __init__(self, seconds, channels=1, wrap=False):
        self.n = int(round(seconds * RATE))
        self.channels = channels
        self.wrap = wrap
        self.buf = [array.array("f", bytes(4 * self.n)) for _ in range(channels)]

    def add(self, path, at, gain=1.0, pan=0.0):
        data, ch = read_samples(path)
        start = int(round(at * RATE))
        frames = len(data) // ch
        for c in range(self.channels):
            side = (1 - pan) if c == 0 else (1 + pan)
            g = gain * (side if self.channels == 2 else 1.0) / 32768.0
            src = data[c % ch::ch] if ch > 1 else data
            out = self.buf[c]
            n = self.n
            for i in range(frames):
                j = start + i
                if j >= n:
                    if not self.wrap:
                        break
                    j %= n
                out[j] += src[i] * g

    def write(self, path, peak=0.89, gain_db=0.0):
        """Normalised to `peak`, then `gain_db` applied; rounded to 16 bits with a triangular
        dither of one step, as sox does, so that slow extremes do not round into flat runs."""
        top = max(max((abs(v) for v in b), default=0.0) for b in self.buf) or 1.0
        k = peak / top * 32767 * 10 ** (gain_db / 20)
        noise = random.Random(16)
        pcm = array.array("h", bytes(2 * self.n * self.channels))
        for c, b in enumerate(self.buf):
            for i, v in enumerate(b):
                value = int(round(v * k + noise.random() - noise.random()))
                pcm[i * self.channels + c] = max(-32768, min(32767, value))
        with wave.open(path, "wb") as w:
            w.setnchannels(self.channels)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())


# ------------------------------------------------------------------------------ effects
def effects(work, out):
    def o(name):
        return os.path.join(out, name)

    def w(name):
        return os.path.join(work, name)

    # bubbles: quick upward "bloops" of different sizes
    for i, (f0, f1, length) in enumerate([(260, 1100, 0.11), (340, 1500, 0.08), (200, 800, 0.14), (420, 1800, 0.07)], 1):
        synth(w(f"b{i}.wav"), length, ["sine", f"{f0}:{f1}"], ["fade", "q", "0.004", str(length), str(length * 0.7)])
        if i == 3:
            synth(w("b3b.wav"), 0.09, ["sine", "300:1300"], ["fade", "q", "0.004", "0.09", "0.06"])
            mix_files(w("b3m.wav"), [(w("b3.wav"), 0, 1.0), (w("b3b.wav"), 0.09, 0.8)])
            finish(w("b3m.wav"), o("bubble3.wav"), ["reverb", "20", "50", "30"])
        else:
            finish(w(f"b{i}.wav"), o(f"bubble{i}.wav"), ["reverb", "20", "50", "30"])

    # coins: metallic clinks of a few partials with a fast decay
    def clink(name, base, length=0.5):
        parts = []
        for k, ratio in enumerate((1.0, 1.5, 2.76, 4.1)):
            p = w(f"{name}_{k}.wav")
            synth(p, length, ["sine", str(base * ratio)], ["fade", "l", "0", str(length), str(length * 0.98)])
            parts.append((p, 0, 1.0 / (k + 1)))
        mix_files(w(name + ".wav"), parts)
        return w(name + ".wav")

    finish(clink("coin", 2400), o("coinin.wav"), ["reverb", "15"])
    for i, base in enumerate((2100, 2500, 2900, 3300)):
        clink(f"clink{i}", base, 0.35)
    rnd = random.Random(42)
    shower = Track(1.9)
    for k in range(22):
        shower.add(w(f"clink{rnd.randrange(4)}.wav"), 0.02 + 1.4 * (k / 22) ** 1.3 + rnd.uniform(0, 0.05), rnd.uniform(0.3, 0.9))
    shower.write(w("shower.wav"))
    finish(w("shower.wav"), o("coinsdrop.wav"), ["reverb", "25"])

    # cash register: the drawer's clunk, then the bell
    synth(w("clunk.wav"), 0.12, ["brownnoise"], ["lowpass", "900", "fade", "l", "0", "0.12", "0.1"])
    bell = clink("bell", 1760, 1.1)
    synth(w("drawer.wav"), 0.35, ["pinknoise"], ["lowpass", "1500", "fade", "t", "0.05", "0.35", "0.2"])
    mix_files(w("cash.wav"), [(w("clunk.wav"), 0, 0.8), (bell, 0.08, 1.0), (w("drawer.wav"), 0.25, 0.4)])
    finish(w("cash.wav"), o("cashreg.wav"))

    # buttons
    synth(w("b001.wav"), 0.16, ["square", "110"], ["lowpass", "600", "fade", "t", "0", "0.16", "0.1"])
    finish(w("b001.wav"), o("button 001.wav"))
    synth(w("b002a.wav"), 0.09, ["sine", "660"], ["fade", "q", "0.003", "0.09", "0.03"])
    synth(w("b002b.wav"), 0.16, ["sine", "990"], ["fade", "q", "0.003", "0.16", "0.1"])
    mix_files(w("b002.wav"), [(w("b002a.wav"), 0, 1.0), (w("b002b.wav"), 0.08, 1.0)])
    finish(w("b002.wav"), o("button 002.wav"), ["echo", "0.8", "0.6", "60", "0.3"])
    synth(w("b071a.wav"), 0.35, ["sawtooth", "320:200"], ["lowpass", "1400", "fade", "q", "0.01", "0.35", "0.1"])
    synth(w("b071b.wav"), 0.5, ["sawtooth", "260:130"], ["lowpass", "1200", "fade", "q", "0.01", "0.5", "0.2"])
    mix_files(w("b071.wav"), [(w("b071a.wav"), 0, 1.0), (w("b071b.wav"), 0.38, 1.0)])
    finish(w("b071.wav"), o("button 071.wav"), ["tremolo", "7", "40"])
    synth(w("click_n.wav"), 0.012, ["whitenoise"], ["highpass", "2500", "fade", "t", "0", "0.012", "0.01"])
    synth(w("click_t.wav"), 0.04, ["sine", "1500"], ["fade", "l", "0", "0.04", "0.035"])
    mix_files(w("b011.wav"), [(w("click_n.wav"), 0, 0.7), (w("click_t.wav"), 0, 1.0)])
    finish(w("b011.wav"), o("button 011.wav"))
    synth(w("b027a.wav"), 0.07, ["sine", "500:1600"], ["fade", "q", "0.003", "0.07", "0.04"])
    mix_files(w("b027.wav"), [(w("b027a.wav"), 0, 1.0), (w("click_n.wav"), 0.0, 0.5)])
    finish(w("b027.wav"), o("button 027.wav"), ["reverb", "20"])
    synth(w("b023.wav"), 0.11, ["sine", "900:450"], ["fade", "q", "0.003", "0.11", "0.06"])
    finish(w("b023.wav"), o("Button 023.wav"))
    synth(w("b024.wav"), 0.11, ["sine", "450:900"], ["fade", "q", "0.003", "0.11", "0.06"])
    finish(w("b024.wav"), o("Button 024.wav"))
    synth(w("b026a.wav"), 0.09, ["sine", "230:180"], ["fade", "l", "0", "0.09", "0.08"])
    synth(w("b026b.wav"), 0.03, ["pinknoise"], ["bandpass", "900", "2q", "fade", "t", "0", "0.03", "0.025"])
    mix_files(w("b026.wav"), [(w("b026a.wav"), 0, 1.0), (w("b026b.wav"), 0, 0.8)])
    finish(w("b026.wav"), o("Button 026.wav"))

    # cards: a flick of filtered noise, and riffles of many flicks for the deal
    for i, (centre, length) in enumerate([(2600, 0.09), (3200, 0.07), (2200, 0.11), (3800, 0.06)], 1):
        synth(w(f"card{i}.wav"), length, ["whitenoise"],
              ["bandpass", str(centre), "1.2q", "fade", "t", "0.005", str(length), str(length * 0.8)])
        finish(w(f"card{i}.wav"), o(f"card{i}.wav"))
    synth(w("tick.wav"), 0.008, ["whitenoise"], ["bandpass", "3000", "1q", "fade", "t", "0", "0.008", "0.006"])
    for name, count, span in (("Cardeal.wav", 26, 0.55), ("Cardeal2.wav", 34, 0.7)):
        riffle = Track(span + 0.25)
        r = random.Random(count)
        for k in range(count):
            riffle.add(w("tick.wav"), span * k / count + r.uniform(0, 0.006), r.uniform(0.5, 1.0))
        riffle.add(w("card3.wav"), span + 0.05, 0.8)
        riffle.write(w("r_" + name))
        finish(w("r_" + name), o(name))

    # win and lose stings
    synth(w("cartoon.wav"), 0.9, ["sine", "1800:280"], ["tremolo", "9", "60", "fade", "q", "0.01", "0.9", "0.2"])
    finish(w("cartoon.wav"), o("Cartoon11.wav"))
    synth(w("quack.wav"), 0.17, ["sawtooth", "430:320"], ["bandpass", "1300", "1.5q", "overdrive", "10",
                                                           "fade", "q", "0.01", "0.17", "0.06"])
    mix_files(w("quacks.wav"), [(w("quack.wav"), 0, 1.0), (w("quack.wav"), 0.24, 0.9)])
    finish(w("quacks.wav"), o("Duck Call 05.wav"))
    notes = [(523.25, 0.0, 0.16), (659.25, 0.16, 0.16), (783.99, 0.32, 0.16), (1046.5, 0.48, 0.9)]
    brass = []
    for k, (f, at, length) in enumerate(notes):
        p = w(f"brass{k}.wav")
        synth(p, length, ["sawtooth", str(f), "sawtooth", str(f * 1.006)],
              ["remix", "-", "lowpass", "2400", "fade", "q", "0.02", str(length), str(length * 0.3)])
        brass.append((p, at, 1.0))
    mix_files(w("brass.wav"), brass)
    finish(w("brass.wav"), o("Brass 03.wav"), ["reverb", "40"])
    organ = []
    for k, f in enumerate((110, 138.6, 164.8, 220, 277.2)):
        p = w(f"organ{k}.wav")
        synth(p, 1.3, ["sine", str(f), "sine", str(f * 2), "sine", str(f * 3)],
              ["remix", "-", "fade", "q", "0.02", "1.3", "0.4"])
        organ.append((p, 0, 1.0))
    mix_files(w("organ.wav"), organ)
    # the growl comes from the overdrive's soft curve: driven from under a fifth of full scale the
    # chord never reaches the point where the curve turns flat, so no run of samples is clipped
    finish(w("organ.wav"), o("Hammond Growl 03.wav"),
           ["vol", "0.18", "overdrive", "14", "tremolo", "6.5", "50", "bend", "0,-200,0.25"])


# ------------------------------------------------------------------------------ voices
VOICES = {
    "Avast.wav": ("Avast, me hearties!", 40),
    "ShiverMeTimbers.wav": ("Shiver me timbers!", 30),
    "blowme.wav": ("Blow me down!", 35),
    "Scurvy.wav": ("Ye scurvy dog!", 28),
    "DeadMen.wav": ("Dead men tell no tales.", 25),
    "Hornswoggler.wav": ("Ye hornswoggler!", 35),
    "Lurker.wav": ("Arr, ye lurker!", 30),
}


def voices(work, out):
    for name, (line, pitch) in VOICES.items():
        raw = os.path.join(work, "raw_" + name)
        subprocess.run([ESPEAK, "-v", "en+m3", "-s", "135", "-p", str(pitch), "-a", "180", "-w", raw, line], check=True)
        # a lower, rougher voice in a wooden hull
        finish(raw, os.path.join(out, name),
               ["pitch", "-250", "overdrive", "6", "bass", "+5", "lowpass", "5000", "reverb", "35", "50", "40",
                "pad", "0.05", "0.15"])


# ------------------------------------------------------------------------------ music
BPM = 174.0
BEAT = 60.0 / BPM
BARS = 24  # 24 bars at 174 BPM: 33.1 seconds


def note(n):
    """Frequency of MIDI note n."""
    return 440.0 * 2 ** ((n - 69) / 12.0)


def music(work, out):
    def w(name):
        return os.path.join(work, name)

    synth(w("kick.wav"), 0.32, ["sine", "160:42"], ["fade", "l", "0", "0.32", "0.28", "gain", "-2"])
    synth(w("snare_n.wav"), 0.2, ["whitenoise"], ["bandpass", "1900", "0.9q", "fade", "l", "0", "0.2", "0.18"])
    synth(w("snare_t.wav"), 0.12, ["sine", "200:170"], ["fade", "l", "0", "0.12", "0.1"])
    mix_files(w("snare.wav"), [(w("snare_n.wav"), 0, 1.0), (w("snare_t.wav"), 0, 0.7)])
    synth(w("hat.wav"), 0.045, ["whitenoise"], ["highpass", "7500", "fade", "l", "0", "0.045", "0.04"])
    synth(w("ohat.wav"), 0.22, ["whitenoise"], ["highpass", "6500", "fade", "l", "0", "0.22", "0.2"])
    # the bass line: one note per half bar, a detuned saw pair through a low-pass (a "reese")
    roots = [40, 40, 36, 38, 40, 40, 43, 38]  # E2 E2 C2 D2 E2 E2 G2 D2
    for n in set(roots):
        f = note(n - 12)
        synth(w(f"bass{n}.wav"), BEAT * 2, ["sawtooth", str(f), "sawtooth", str(f * 1.012)],
              ["remix", "-", "lowpass", "420", "fade", "q", "0.01", str(BEAT * 2), "0.05"])
    chords = {40: (64, 67, 71), 36: (60, 64, 67), 38: (62, 66, 69), 43: (62, 67, 71)}
    for n, tones in chords.items():
        voices = []
        for t in tones:
            voices += ["sine", str(note(t))]
        synth(w(f"pad{n}.wav"), BEAT * 4, voices, ["remix", "-", "fade", "h", str(BEAT), str(BEAT * 4), str(BEAT * 1.5)])
    synth(w("bleep.wav"), 0.12, ["square", str(note(76))], ["lowpass", "2500", "fade", "l", "0", "0.12", "0.1"])

    track = Track(BARS * 4 * BEAT, channels=2, wrap=True)
    s16 = BEAT / 4
    rnd = random.Random(174)
    for bar in range(BARS):
        t0 = bar * 4 * BEAT
        intro = bar < 4
        drums = not intro
        # two-step beat: kicks on 1 and the "and" of 3, snares on 2 and 4
        if drums:
            for step in (0, 10):
                track.add(w("kick.wav"), t0 + step * s16, 1.0)
            for step in (4, 12):
                track.add(w("snare.wav"), t0 + step * s16, 0.8, pan=0.05)
            if bar % 4 == 3:
                track.add(w("snare.wav"), t0 + 15 * s16, 0.35, pan=-0.1)
        for step in range(0, 16, 2):
            track.add(w("hat.wav"), t0 + step * s16, 0.35 if step % 4 else 0.25, pan=0.3)
        if drums:
            for step in range(1, 16, 2):
                if rnd.random() < 0.5:
                    track.add(w("hat.wav"), t0 + step * s16, 0.15, pan=0.35)
            track.add(w("ohat.wav"), t0 + 14 * s16, 0.2, pan=-0.3)
        root_a, root_b = roots[(bar * 2) % 8], roots[(bar * 2 + 1) % 8]
        if bar >= 2:
            track.add(w(f"bass{root_a}.wav"), t0, 0.9)
            track.add(w(f"bass{root_b}.wav"), t0 + 2 * BEAT, 0.9)
        track.add(w(f"pad{root_a if root_a in chords else 40}.wav"), t0, 0.28, pan=-0.2)
        if bar >= 8 and bar % 2 == 1:
            for step in (3, 6, 11):
                track.add(w("bleep.wav"), t0 + step * s16, 0.18, pan=0.4)
    # written once at a safe level to be measured, then at its own
    probe = w("music_probe.wav")
    track.write(probe, peak=0.5)
    track.write(os.path.join(out, "Drum and Bass.wav"), peak=0.5, gain_db=master_gain_db(probe, MUSIC_LUFS))


def main(argv):
    if len(argv) != 4 or argv[1] not in ("effects", "voices", "music"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 and argv[1] in ("-h", "--help") else 2
    work, out = argv[2], argv[3]
    os.makedirs(work, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    {"effects": effects, "voices": voices, "music": music}[argv[1]](work, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
