"""Sounds as the evaluation handles them: mono float samples at the card's rate, read with
libsndfile (python3-soundfile), resampled with SciPy, written as WAV with the standard wave
module."""
import os
import sys
import wave

import numpy as np
import scipy.signal
import soundfile

RATE, BLOCK = 6144, 18432
NORMAL_PEAK = 0.9  # the peak of a sound at normal level, of full scale


def resample(x, length):
    """Band-limited resampling to `length` samples (the spectrum cut or padded)."""
    if length == len(x):
        return x.copy()
    return scipy.signal.resample(x, length)


def read_sound(path):
    """A sound file as mono float samples at the card's rate."""
    try:
        data, rate = soundfile.read(path, dtype='float32', always_2d=True)
    except (RuntimeError, soundfile.LibsndfileError):
        sys.exit(f'eval-detection: cannot read {path}')
    mono = data.mean(axis=1).astype(np.float64)
    pad = len(mono) // 8 + 64  # keeps the resampler's wrap-around out of the sound
    padded = np.concatenate([np.zeros(pad), mono, np.zeros(pad)])
    y = resample(padded, int(round(len(padded) * RATE / rate)))
    cut = int(round(pad * RATE / rate))
    return y[cut:len(y) - cut]


def write_wav(path, frames, width):
    """Mono at the card's rate, `width` bytes a sample; written aside, then renamed."""
    with wave.open(path + '.tmp', 'wb') as f:
        f.setnchannels(1)
        f.setsampwidth(width)
        f.setframerate(RATE)
        f.writeframes(frames)
    os.replace(path + '.tmp', path)


def write_card(path, x):
    """As the card records: unsigned 8-bit mono at 6144 Hz."""
    write_wav(path, np.clip(np.round(x * 128) + 128, 0, 255).astype(np.uint8).tobytes(), 1)


def write_16bit(path, x):
    """16-bit, so that a quiet recording keeps the detail that a gain can bring back."""
    write_wav(path, np.clip(np.round(x * 32768), -32768, 32767).astype('<i2').tobytes(), 2)


def normal_level(x, peak=NORMAL_PEAK):
    return x * (peak / max(1e-9, np.abs(x).max()))


def rms(x):
    loud = x[np.abs(x) > 0.05 * np.abs(x).max()]  # the sound's active part
    return float(np.sqrt(np.mean(loud ** 2))) if len(loud) else 1e-9
