#!/usr/bin/env python3
"""Loudness and true peak of a WAV file, as the sound generator masters them and as the game
plays them: K-weighted loudness with the 400 ms blocks and the two gates (-70 LUFS absolute,
-10 LU relative) of ITU-R BS.1770, and the true peak from a four times oversampled copy.

A mono file counts on both speakers, because the game plays mono effects at full level on both
sides: it reads 3 dB louder than the same samples would in one channel. A file shorter than one
block is measured as played in silence, padded to a block.

sox does the filtering and the oversampling; the sums are done here with the standard library.

usage: loudness.py FILE.wav...   prints LUFS, dBTP and the file name, one file a line
"""

import array
import math
import operator
import os
import subprocess
import sys

SOX = os.environ.get("SOX", "sox")
RATE = 44100
BLOCK_SECONDS = 0.4
STEP_SECONDS = 0.1  # blocks overlap by three quarters
ABSOLUTE_GATE = -70.0
RELATIVE_GATE = -10.0
# sox computes in 32-bit integers: everything it filters is taken down 12 dB first so that the
# K-weighting's treble lift and the oversampled peaks between samples cannot clip in its chain
PRE_SCALE = 0.25


def k_weighting(rate):
    """The two K-weighting stages (the high shelf, then the high-pass) as biquad coefficients for
    `rate`: (b0, b1, b2, a0, a1, a2) each."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    highpass = (1.0, -2.0, 1.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, highpass


def channels_of(path):
    out = subprocess.run(["soxi", "-c", path], check=True, capture_output=True, text=True)
    return int(out.stdout.strip())


def read_floats(path, effects):
    """The file's samples (interleaved floats) after the sox effects."""
    out = subprocess.run([SOX, "-V1", path, "-t", "f32", "-"] + effects, check=True, capture_output=True)
    data = array.array("f")
    data.frombytes(out.stdout)
    if sys.byteorder != "little":
        data.byteswap()
    return data


def loudness(path):
    """Integrated loudness in LUFS as the game plays the file (None when it is all below the
    absolute gate)."""
    channels = channels_of(path)
    effects = ["vol", str(PRE_SCALE)]
    for b0, b1, b2, a0, a1, a2 in k_weighting(RATE):
        effects += ["biquad"] + [repr(v) for v in (b0, b1, b2, a0, a1, a2)]
    data = read_floats(path, effects)
    frames = len(data) // channels
    step = int(RATE * STEP_SECONDS)
    steps_per_block = int(round(BLOCK_SECONDS / STEP_SECONDS))
    segments = max(steps_per_block, -(-frames // step))
    # energy of each 100 ms step, summed over the channels as heard
    energy = [0.0] * segments
    for c in range(channels):
        samples = data[c::channels]
        for s in range(segments):
            part = samples[s * step:(s + 1) * step]
            energy[s] += sum(map(operator.mul, part, part))
    weight = (2.0 if channels == 1 else 1.0) / (PRE_SCALE * PRE_SCALE)
    block_frames = step * steps_per_block
    blocks = []
    for s in range(segments - steps_per_block + 1):
        mean_square = weight * sum(energy[s:s + steps_per_block]) / block_frames
        blocks.append(mean_square)

    def lufs(mean_square):
        return -0.691 + 10 * math.log10(mean_square) if mean_square > 0 else -math.inf

    kept = [b for b in blocks if lufs(b) > ABSOLUTE_GATE]
    if not kept:
        return None
    relative = lufs(sum(kept) / len(kept)) + RELATIVE_GATE
    kept = [b for b in kept if lufs(b) > relative]
    return lufs(sum(kept) / len(kept))


def true_peak(path):
    """The highest level between the samples, in dBTP (four times oversampled)."""
    data = read_floats(path, ["vol", str(PRE_SCALE), "rate", "-v", str(RATE * 4)])
    top = max(max(data, default=0.0), -min(data, default=0.0)) / PRE_SCALE
    return 20 * math.log10(top) if top > 0 else -math.inf


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    for path in argv[1:]:
        level = loudness(path)
        print("%s\t%.2f\t%s" % ("-inf" if level is None else "%.2f" % level, true_peak(path), path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
