"""The corpus: patterns made from real sounds of Debian packages and recordings of their
occurrences, each occurrence's time known, kept in DIR with a manifest (corpus.json)."""
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import time

import numpy as np

from sound_files import (BLOCK, NORMAL_PEAK, RATE, normal_level, read_sound, resample, rms,
                         write_16bit, write_card)

QUIET_DB = -24.0
CORPUS_VERSION = 2  # a corpus in DIR built by another version is built again

FREEDESKTOP = '/usr/share/sounds/freedesktop/stereo'
A7XPG = '/usr/share/games/a7xpg/sounds'


def espeak(out, name, text, voice, speed=160, pitch=50):
    """espeak-ng saying `text`, kept in DIR/speech."""
    speech = os.path.join(out, 'speech')
    os.makedirs(speech, exist_ok=True)
    path = os.path.join(speech, name + '.wav')
    if not os.path.exists(path):
        subprocess.run(['espeak-ng', '-v', voice, '-s', str(speed), '-p', str(pitch), '-w',
                        path + '.tmp.wav', text], check=True, capture_output=True)
        os.replace(path + '.tmp.wav', path)
    return path

class Sound:
    """A sound that occurrences are made of, and its pattern: a 3-second window of it, starting
    `window_s` after the sound starts (negative: the card began recording before it)."""
    def __init__(self, name, samples, window_s=None, level=1.0, note=''):
        self.name, self.note = name, note
        self.samples = normal_level(samples)
        if window_s is None:  # a short sound in the middle, or the window its loudest part holds
            if len(samples) <= BLOCK:
                window_s = -(BLOCK - len(samples)) / 2 / RATE
            else:
                energy = np.convolve(self.samples ** 2, np.ones(BLOCK), 'valid')
                window_s = int(np.argmax(energy[::64]) * 64) / RATE
        self.window_s = window_s
        self.level = level  # the pattern's level against normal

    def pattern_samples(self, rng):
        start = int(round(self.window_s * RATE))
        window = np.zeros(BLOCK)
        lo, hi = max(0, start), min(len(self.samples), start + BLOCK)
        if hi > lo:
            window[lo - start:hi - start] = self.samples[lo:hi]
        return window * self.level + rng.normal(0, 0.004, BLOCK)  # the card's own noise

def main_sounds(out):
    """The three patterns that the speed, level and threshold steps search for: sentences in
    a female voice, which come out 36 to 39 against themselves where the male voices reach
    only 26 to 30 (the check step has one), and most of the theme's and the games' sounds make
    patterns too thin to be accepted."""
    say = lambda name, text: read_sound(espeak(out, name, text, 'en-us+f3', 170, 60))
    return [
        Sound('speech-train', say('pattern-a', 'Attention please, the last train to the harbour '
                                  'leaves from platform seven.')),
        Sound('speech-quorvel', say('pattern-b', 'Quorvel heard the sound it was looking for, '
                                    'three times in a row.')),
        Sound('speech-news', say('pattern-d', 'Good evening, this is the news at nine, read by '
                                 'the duty announcer.')),
    ]

def check_sounds(out):
    """Real sounds for the pattern check: some good, some expected poor or unusable."""
    sounds = main_sounds(out)
    for s in sounds:
        s.note = 'espeak-ng sentence, female voice'
    sounds.append(Sound('speech-male', read_sound(espeak(out, 'pattern-e', 'Attention please, the last '
                        'train to the harbour leaves from platform seven.', 'en-gb', 150, 45)),
                        note='espeak-ng sentence, male voice'))
    add = lambda name, path, note, **kw: sounds.append(
        Sound(name, read_sound(path) if isinstance(path, str) else path, note=note, **kw))
    add('alarm-clock-elapsed', f'{FREEDESKTOP}/alarm-clock-elapsed.oga', 'freedesktop alarm, 6 s')
    add('service-login', f'{FREEDESKTOP}/service-login.oga', 'freedesktop, 2.2 s')
    add('phone-incoming-call', f'{FREEDESKTOP}/phone-incoming-call.oga', 'freedesktop ring, 1.5 s')
    add('phone-ringing-on', np.tile(read_sound(f'{FREEDESKTOP}/phone-incoming-call.oga'), 3),
        'expected poor: the ring three times, periodic', window_s=0.0)
    add('a7xpg-stagestart', f'{A7XPG}/stagestart.wav', 'game sound, 1.4 s')
    add('a7xpg-accel', f'{A7XPG}/accel.wav', 'game sound, 1.6 s')
    add('complete', f'{FREEDESKTOP}/complete.oga', 'expected poor: high-pitched (centroid 2.4 kHz)')
    add('a7xpg-getgold', f'{A7XPG}/getgold.wav', 'expected poor: high-pitched, 0.3 s')
    add('bell', f'{FREEDESKTOP}/bell.oga', 'expected poor: high-pitched, 0.14 s')
    add('dialog-information', f'{FREEDESKTOP}/dialog-information.oga',
        'expected poor: 0.06 s padded with silence')
    add('audio-volume-change', f'{FREEDESKTOP}/audio-volume-change.oga',
        'expected poor: 0.07 s padded with silence')
    add('phone-outgoing-busy', f'{FREEDESKTOP}/phone-outgoing-busy.oga',
        'expected poor: periodic tone')
    add('phone-outgoing-calling', f'{FREEDESKTOP}/phone-outgoing-calling.oga',
        'expected poor: periodic tone')
    add('speech-quiet', read_sound(espeak(out, 'pattern-c', 'Please mind the gap between the train '
        'and the platform edge.', 'en-gb-x-rp', 150, 40)),
        'expected poor: recorded 30 dB below normal', level=10 ** (-30 / 20))
    return sounds

def music_tracks():
    return [read_sound(p) for p in sorted(glob.glob(f'{A7XPG}/bgm*.ogg'))]

def music_background(seconds, rng, tracks):
    """Pieces of the game's music tracks, 5 to 30 s each, at speeds from -4 % to +4 % and
    levels from -6 to 0 dB, now and then two at once."""
    parts, total = [], 0
    while total < seconds * RATE:
        track = tracks[rng.integers(len(tracks))]
        length = int(rng.uniform(5, 30) * RATE)
        speed = rng.uniform(-0.04, 0.04)
        source = int(length * (1 + speed))
        start = rng.integers(0, len(track) - source)
        piece = resample(track[start:start + source], length) * 10 ** (rng.uniform(-6, 0) / 20)
        if rng.random() < 0.25:
            other = tracks[rng.integers(len(tracks))]
            o = rng.integers(0, len(other) - length)
            piece = piece + other[o:o + length] * 10 ** (rng.uniform(-12, -6) / 20)
        fade = np.minimum(1, np.minimum(np.arange(length), np.arange(length)[::-1]) / (0.05 * RATE))
        parts.append(piece * fade)
        total += length
    return np.concatenate(parts)[:seconds * RATE]

LICENCES = ['GPL-3', 'GPL-2', 'LGPL-2.1', 'Apache-2.0', 'MPL-2.0', 'GFDL-1.3', 'Artistic',
            'LGPL-3', 'MPL-1.1', 'GPL-1', 'GFDL-1.2', 'CC0-1.0', 'BSD', 'LGPL-2']
VOICES = ['en-gb', 'en-us', 'en-gb-scotland', 'en-gb-x-rp', 'en-029', 'en-us-nyc', 'en+f2',
          'en-us+f4', 'en-gb+m3', 'en+klatt', 'en-gb-x-gbclan', 'en-gb-x-gbcwmd']

def speech_pieces(out, licences, seconds, rng):
    """espeak-ng reading the licence texts, 120 words a piece, each in a voice, speed and pitch
    of its own, until `seconds` of speech are there (the text begins again when it runs out)."""
    words = []
    for name in licences:
        with open(f'/usr/share/common-licenses/{name}', errors='replace') as f:
            words += re.sub(r'[^A-Za-z0-9.,;:()\' -]', ' ', f.read()).split()
    chunks = [' '.join(words[i:i + 120]) for i in range(0, len(words), 120)]
    first, pieces, total = rng.integers(len(chunks)), [], 0
    path = os.path.join(out, f'speech-{os.getpid()}.wav')  # one piece at a time
    while total < seconds * RATE:
        command = ['espeak-ng', '-v', VOICES[rng.integers(len(VOICES))], '-s',
                   str(int(rng.uniform(140, 200))), '-p', str(int(rng.uniform(30, 70))),
                   '-w', path, chunks[(first + len(pieces) // 2) % len(chunks)]]
        subprocess.run(command, check=True, capture_output=True)
        s = read_sound(path)
        os.remove(path)
        pieces += [s / max(1e-9, rms(s)), np.zeros(int(rng.uniform(0.2, 2.0) * RATE))]
        total += len(pieces[-2]) + len(pieces[-1])
    return np.concatenate(pieces)[:seconds * RATE]

def speech_background(out, seconds, rng, tracks, licences):
    """Speech over music 12 to 20 dB below it, as a broadcast or a room would have it."""
    music = music_background(seconds, rng, tracks)
    voice = speech_pieces(out, licences, seconds, rng)
    music = music / max(1e-9, rms(music)) * 10 ** (-rng.uniform(12, 20) / 20)
    return voice + music

def background_file(out, kind, k, tracks):
    """Half an hour of music and half an hour of speech over music, for the measured
    backgrounds or, from other seeds and other texts, for the calibration."""
    r = np.random.default_rng((100 if kind == 'background' else 200) + k)
    music = os.path.join(out, kind, f'music{k:02d}.wav')
    write_card(music, normal_level(music_background(1800, r, tracks)))
    licences = LICENCES[0::2] if kind == 'background' else LICENCES[1::2]
    speech = os.path.join(out, kind, f'speech{k:02d}.wav')
    write_card(speech, normal_level(speech_background(out, 1800, r, tracks, licences)))
    return music, speech

def occurrence_recording(sounds, per_sound, rng, background=None, snr_db=None):
    """The sounds' occurrences in turn, in random order, 2 to 6 s apart, over quiet noise (a
    clean recording) or over `background` at `snr_db`; the samples and the truth as
    (pattern number, where its pattern starts in seconds)."""
    order = [i for i in range(len(sounds)) for _ in range(per_sound)]
    rng.shuffle(order)
    truth, spans = [], []
    gap = lambda: int(rng.uniform(2, 6) * RATE)
    at = gap()
    for i in order:
        s = sounds[i].samples * rng.uniform(0.7, 1.0)
        lead = max(0, -int(round(sounds[i].window_s * RATE)))  # the pattern began before it
        at += lead
        spans.append((at, s))
        truth.append((i + 1, at / RATE + sounds[i].window_s))
        at += max(len(s), BLOCK - lead) + gap()
    length = at + BLOCK
    if background is None:
        x = rng.normal(0, 0.004, length)
    else:
        x = np.resize(background, length)
        x = x / max(1e-9, rms(x))
    for start, s in spans:
        scale = 1.0 if snr_db is None else 10 ** (snr_db / 20) / max(1e-9, rms(s))
        x[start:start + len(s)] += s * scale
    return normal_level(x), truth

def sped(x, truth, percent):
    """The recording played `percent` fast (a tape or a clock off): band-limited resampling
    of the whole, the occurrences' times moved with it."""
    factor = 1 + percent / 100
    y = resample(x, int(round(len(x) / factor)))
    return y, [(p, t / factor) for p, t in truth]

def speed_name(percent):
    return f'{percent:+.2f}'.replace('+0.00', '0.00')

def build_corpus(out, quick):
    """The corpus in `out`, built unless one of this version and kind is there already."""
    started = time.monotonic()
    manifest = os.path.join(out, 'corpus.json')
    if os.path.exists(manifest):
        with open(manifest) as f:
            corpus = json.load(f)
        if corpus.get('version') == CORPUS_VERSION and corpus.get('quick') == quick:
            return corpus
    print(f'Building the corpus in {out} ...', file=sys.stderr, flush=True)
    rng = np.random.default_rng(11)
    corpus = {'version': CORPUS_VERSION, 'quick': quick, 'patterns': [], 'recordings': {},
              'truth': {}, 'check': []}
    for sub in ('patterns', 'clean', 'level', 'hard', 'background', 'calibration', 'check'):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    sounds = main_sounds(out)
    for k, s in enumerate(sounds):
        path = os.path.join(out, 'patterns', f'pattern{k + 1}.wav')
        write_card(path, s.pattern_samples(rng))
        assert os.path.getsize(path) == 18476  # the size the program knows a pattern file by
        corpus['patterns'].append({'path': path, 'name': s.name})
    per = 10 if quick else 20
    clean, truth = occurrence_recording(sounds, per, rng)
    speeds = ([-2, -0.25, 0, 0.05, 1, 2] if quick else
              [-2, -1.5, -1] + [round(-0.5 + 0.05 * k, 2) for k in range(21)] + [1, 1.5, 2])
    for percent in speeds:
        y, t = sped(clean, truth, percent)
        path = os.path.join(out, 'clean', f'speed{speed_name(percent)}.wav')
        write_card(path, y)
        corpus['recordings'].setdefault('speed', []).append([percent, path])
        corpus['truth'][path] = t
    for name, peak_db in (('normal', 20 * np.log10(NORMAL_PEAK)), ('quiet', QUIET_DB)):
        path = os.path.join(out, 'level', f'{name}.wav')
        write_16bit(path, normal_level(clean, 10 ** (peak_db / 20)))
        corpus['recordings'].setdefault('level', []).append([name, path])
        corpus['truth'][path] = truth
    if not quick:
        tracks = music_tracks()
        hours = float(os.environ.get('QUORVEL_EVAL_HOURS', '3'))
        pieces = int(hours * 2)  # half-hour files
        work = [(kind, k) for kind in ('background', 'calibration') for k in range(pieces)]
        with concurrent.futures.ProcessPoolExecutor(min(8, os.cpu_count())) as pool:
            made = list(pool.map(background_file, [out] * len(work), *zip(*work),
                                 [tracks] * len(work)))
        for (kind, _), (music, speech) in zip(work, made):
            corpus['recordings'].setdefault(f'{kind}-music', []).append(music)
            corpus['recordings'].setdefault(f'{kind}-speech', []).append(speech)
        # The occurrences over the measured backgrounds, at a level where some are missed.
        for kind in ('music', 'speech'):
            bg = [read_sound(p) for p in corpus['recordings'][f'background-{kind}'][:1]][0]
            for snr in (0, -5):
                x, t = occurrence_recording(sounds, per, rng, bg, snr)
                path = os.path.join(out, 'hard', f'{kind}-snr{snr:+d}.wav')
                write_card(path, x)
                corpus['recordings'].setdefault('hard', []).append([kind, snr, path])
                corpus['truth'][path] = t
        bg = read_sound(corpus['recordings']['background-music'][-1])
        for s in check_sounds(out):
            path = os.path.join(out, 'check', f'{s.name}.wav')
            write_card(path, s.pattern_samples(rng))
            x, t = occurrence_recording([s], 10, rng, bg, 5)
            recording = os.path.join(out, 'check', f'{s.name}-in-music.wav')
            write_card(recording, x)
            corpus['check'].append({'name': s.name, 'note': s.note, 'pattern': path,
                                    'recording': recording})
            corpus['truth'][recording] = t
    with open(manifest + '.tmp', 'w') as f:
        json.dump(corpus, f)
    os.replace(manifest + '.tmp', manifest)
    print(f'  built in {time.monotonic() - started:.0f} s', file=sys.stderr, flush=True)
    return corpus

