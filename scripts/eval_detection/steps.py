"""The steps of the evaluation, each a condition (speed, level, thresholds, check, cost) that
reports the found fraction and false detections as a table."""
import json
import os
import re
import subprocess

import numpy as np

from corpus import QUIET_DB, sped, speed_name
from sound_files import RATE, read_sound, write_card
from tools import Missing

PLACE_S = 0.25  # an event this close to where the occurrence starts finds it


class Report:
    """The report's sections as Markdown, each printed as it is made, and what could not be run."""

    def __init__(self):
        self.sections, self.failures = [], []

    def add(self, text):
        self.sections.append(text)
        print(text, flush=True)

    def table(self, title, header, rows, notes=()):
        text = [f'## {title}', '', '| ' + ' | '.join(header) + ' |',
                '|' + '|'.join('---' for _ in header) + '|']
        text += ['| ' + ' | '.join(str(c) for c in row) + ' |' for row in rows]
        text += [''] + [n for n in notes] + ([''] if notes else [])
        self.add('\n'.join(text))


def score(truth, events):
    """Occurrences found, out of how many, and the events that found none."""
    found = [False] * len(truth)
    other = 0
    for e in events:
        hit = False
        for k, (pattern, start) in enumerate(truth):
            if pattern == e['pattern'] and abs(e['start_s'] - start) <= PLACE_S:
                found[k] = hit = True
        other += not hit
    return sum(found), len(truth), other

def fraction(found, total):
    return found / total if total else float('nan')

def hours_of(paths):
    return sum((os.path.getsize(p) - 44) / RATE / 3600 for p in paths)

def f2(x):
    return '—' if x is None or x != x else f'{x:.2f}'

def step_speed(c, tools, report):
    patterns = [p['path'] for p in c['patterns']]
    runs = c['recordings']['speed']
    paths = [p for _, p in runs]
    plain, plain_s, _ = tools.run_scan(patterns, paths, (), 'speed, no tolerance')
    try:
        tol, tol_s, _ = tools.run_scan(patterns, paths, ('--speed-tolerance=2',),
                                       'speed, tolerance 2')
    except Missing as e:
        tol, tol_s = None, 0
        report.failures.append(str(e))
    rows, worst = [], 1.0
    for percent, path in runs:
        truth = c['truth'][path]
        f0, n, _ = score(truth, plain[path])
        cells = [f'{percent:+.2f} %', f2(fraction(f0, n))]
        if tol is not None:
            ft, n, other = score(truth, tol[path])
            speeds = [e['speed_percent'] for e in tol[path] if e.get('speed_percent') is not None]
            worst = min(worst, fraction(ft, n))
            cells += [f2(fraction(ft, n)), other,
                      f'{np.median(speeds):+.2f} %' if speeds else '—']
        else:
            cells += ['not run', '', '']
        rows.append(cells)
    report.table('Speed', ['speed', 'found, no tolerance', 'found, --speed-tolerance=2',
                           'other events (tolerance)', 'median speed reported'], rows,
                 [f'{len(runs)} recordings of {n} clean occurrences each (3 patterns), the whole '
                  'recording resampled; found: an event of the pattern within '
                  f'{PLACE_S} s of where it starts; a positive speed plays the recording faster than '
                  f'the patterns were made. Scan time {plain_s:.1f} s without, {tol_s:.1f} s '
                  'with the tolerance.'])
    if tol is not None:
        c['worst_speed'] = worst
    c['speed_plain_zero'] = fraction(*score(c['truth'][dict(runs)[0]], plain[dict(runs)[0]])[:2])

def step_level(c, tools, report):
    patterns = [p['path'] for p in c['patterns']]
    runs = c['recordings']['level']
    paths = [p for _, p in runs]
    plain, _, _ = tools.run_scan(patterns, paths, (), 'level, no gain')
    try:
        auto, _, auto_stderr = tools.run_scan(patterns, paths, ('--gain=auto',), 'level, gain auto',
                                              quiet=False)
    except Missing as e:
        auto, auto_stderr = None, ''
        report.failures.append(str(e))
    rows, got = [], {}
    for name, path in runs:
        truth = c['truth'][path]
        fp = fraction(*score(truth, plain[path])[:2])
        cells = [name + (' (peak 0.9 of full scale)' if name == 'normal' else
                         f' ({QUIET_DB:.0f} dB below full scale)'), f2(fp)]
        if auto is not None:
            fa = fraction(*score(truth, auto[path])[:2])
            gains = [f'{e["gain_db"]:+.1f} dB' for e in auto[path] if e.get('gain_db') is not None]
            said = [l.strip() for l in auto_stderr.splitlines() if os.path.basename(path) in l
                    and 'gain' in l.lower()]
            cells += [f2(fa), gains[0] if gains else (said[0][:60] if said else '—')]
            got[name] = fa
        else:
            cells += ['not run', '']
        rows.append(cells)
    report.table('Level', ['recording', 'found, no gain', 'found, --gain=auto', 'gain chosen'],
                 rows,
                 [f'The clean recording at normal speed as 16-bit WAV, {len(c["truth"][paths[0]])} '
                  'occurrences.'])
    if got:
        c['level_gap'] = abs(got['normal'] - got['quiet'])
        c['level_normal'] = got['normal']

def false_events(by_file, paths):
    return sum(len(by_file[p]) for p in paths)

def step_thresholds(c, tools, report):
    patterns = [p['path'] for p in c['patterns']]
    rec = c['recordings']
    music, speech = rec['background-music'], rec['background-speech']
    calib = rec['calibration-music'] + rec['calibration-speech']
    hard = rec['hard']
    hard_paths = [p for _, _, p in hard]
    settings = [('27', (), 'no tolerance')]
    try:
        t = tools.calibrate(patterns, calib)
        settings.append((f'{t} (calibrated)', (f'--threshold={t}',), 'no tolerance'))
    except Missing as e:
        report.failures.append(str(e))
    try:
        t2 = tools.calibrate(patterns, calib, ('--speed-tolerance=2',))
        settings.append(('27', ('--speed-tolerance=2',), 'tolerance 2 %'))
        settings.append((f'{t2} (calibrated)', ('--speed-tolerance=2', f'--threshold={t2}'),
                         'tolerance 2 %'))
    except Missing as e:
        report.failures.append(str(e))
    hm, hs = hours_of(music), hours_of(speech)
    order = sorted({(k, s) for k, s, _ in hard}, key=lambda ks: (ks[0], -ks[1]))
    rows, base = [], {}
    for name, options, tolerance in settings:
        try:
            by_file, _, _ = tools.run_scan(patterns, music + speech + hard_paths, options,
                                           f'thresholds {name}, {tolerance}')
        except Missing as e:
            report.failures.append(str(e))
            continue
        fm, fs = false_events(by_file, music), false_events(by_file, speech)
        found = {}
        for kind, snr, path in hard:
            f, n, _ = score(c['truth'][path], by_file[path])
            found[(kind, snr)] = (f, n)
        total = sum(f for f, _ in found.values())
        if name == '27':
            base[tolerance] = total
        gained = total - base.get(tolerance, total)
        rows.append([tolerance, name] +
                    [f'{found[k][0]}/{found[k][1]}' for k in order] +
                    [f'{gained:+d}', f'{fm} ({fm / hm:.2f}/h)', f'{fs} ({fs / hs:.2f}/h)'])
    hard_names = [f'found, {k} at {s:+d} dB' for k, s in order]
    report.table('Thresholds: 27 against the calibrated ones',
                 ['scan', 'thresholds'] + hard_names + ['detections gained against 27',
                                                        'false detections on music',
                                                        'false detections on speech'], rows,
                 [f'False detections: every event on {hm:.1f} h of music and {hs:.1f} h of speech over '
                  f'music ({3 * hm:.0f} and {3 * hs:.0f} pattern-hours), none of which holds the '
                  'patterns. The calibration ran on other background recordings '
                  f'({hours_of(calib):.1f} h, the same music tracks in other pieces, other texts and '
                  'voices). Found: occurrences over the measured backgrounds at the signal-to-noise '
                  'ratio shown (the sound\'s active part against the background, RMS).'])

def step_check(c, tools, report):
    have_tool = os.access(tools.pattern_tool, os.X_OK)
    if not have_tool:
        report.failures.append(f'check: no quorvel-pattern at {tools.pattern_tool} '
                               '(set QUORVEL_PATTERN, or merge the branch that adds it): the '
                               'verdicts are missing')
    rows = []
    for item in c['check']:
        result = tools.tool([tools.pattern_tool, 'check', item['pattern']], 'check',
                            capture_output=True) if have_tool else None
        text = result.stdout + result.stderr if result else ''
        if result is None:
            verdict = 'not run'
        elif result.returncode == 3:
            verdict = 'unusable'
        elif result.returncode == 0:
            # The verdict line, else a line that is the word alone, else its first mention.
            lines = ([l for l in text.splitlines() if 'verdict' in l.lower()] or
                     [l for l in text.splitlines() if l.strip().lower() in ('good', 'poor')] or
                     text.splitlines())
            words = re.findall(r'\b(good|poor|unusable)\b', '\n'.join(lines).lower())
            verdict = words[0] if words else '?'
        else:
            raise Missing(f'check: quorvel-pattern check failed with status {result.returncode}: '
                          f'"{text.strip().splitlines()[-1] if text.strip() else ""}"')
        scanned = tools.tool([tools.scan, '--quiet', '--csv', f'--jobs={tools.jobs}',
                              f'--events={tools.out}/events.jsonl',
                              '-p', item['pattern'], item['recording']], 'check',
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if scanned.returncode == 1:
            found, accepted = 0.0, 'refused'
        elif scanned.returncode == 0:
            with open(f'{tools.out}/events.jsonl') as f:
                events = [json.loads(l) for l in f]
            found, accepted = fraction(*score(c['truth'][item['recording']], events)[:2]), 'yes'
        else:
            raise Missing(f'check: quorvel-scan failed on {item["pattern"]}: '
                          f'{scanned.stderr.strip()}')
        right = {'good': 'yes' if found >= 0.9 else 'no',
                 'unusable': 'yes' if found <= 0.1 else 'no'}.get(verdict, '— (no claim)')
        advice = [l.strip() for l in text.splitlines() if l.strip()
                  and 'verdict' not in l.lower()][-1:] if verdict != 'good' else []
        rows.append([item['name'], item['note'], verdict, accepted, f2(found), right,
                     (advice[0][:90].replace('|', '/') if advice else '')])
    report.table('Pattern check',
                 ['sound', 'what it is', 'verdict', 'scan accepts it',
                  'found (10 in music, +5 dB)', 'verdict right', 'last line of advice'],
                 rows, ['Right: a pattern called good finds at least 0.9 of its occurrences, '
                        'one called unusable at most 0.1; poor makes no claim.'])

def step_cost(c, tools, report):
    patterns = [p['path'] for p in c['patterns']]
    music = c['recordings']['background-music']
    rows = []
    for threads, recordings in ((1, music[:1]), (int(tools.jobs), music)):
        blocks = int(round(hours_of(recordings) * 1200))
        cells = [str(threads), str(blocks)]
        for percent in (0, 1, 2):
            options = (f'--speed-tolerance={percent}',) if percent else ()
            try:
                _, elapsed, _ = tools.run_scan(patterns, recordings, options, f'cost {percent} %',
                                               threads=threads)
                cells.append(f'{blocks / elapsed:,.0f}')
            except Missing as e:
                report.failures.append(str(e))
                cells.append('not run')
        rows.append(cells)
    report.table('Cost of the tolerance (blocks per second)',
                 ['threads', 'blocks of music', 'no tolerance', '1 %', '2 %'], rows,
                 ['One whole quorvel-scan process each (start, decoding and comparison), 3 patterns, '
                  'wall time; a block is 3 s of sound.'])


SEARCH_SPEEDS = [-5, -4.55, -4, -3, -2.71, -2, -1, -0.37, 0, 0.37, 1, 2, 2.71, 3, 4, 4.55, 5]

def searched_recordings(c, tools):
    """The clean recording and the one over music at 0 dB, each played at SEARCH_SPEEDS, made
    again at every run (from the corpus's recordings at normal speed) in DIR/search."""
    folder = os.path.join(tools.out, 'search')
    os.makedirs(folder, exist_ok=True)
    sources = [('clean', dict(c['recordings']['speed'])[0])]
    sources += [(f'{kind} {snr:+d} dB', path) for kind, snr, path in c['recordings']['hard']
                if kind == 'music' and snr == 0]
    made = []
    for name, source in sources:
        x = read_sound(source)
        for percent in SEARCH_SPEEDS:
            y, truth = sped(x, c['truth'][source], percent)
            path = os.path.join(folder, f'{name.split()[0]}{speed_name(percent)}.wav')
            write_card(path, y)
            c['truth'][path] = truth
            made.append((name, percent, path))
    return made

def step_search(c, tools, report):
    """The coarse-to-fine search (fast) against the exhaustive one at --speed-tolerance=5, at the
    default thresholds and at the thresholds each search's own calibration chose: the found
    fraction at every speed, and the false detections on the measured backgrounds."""
    patterns = [p['path'] for p in c['patterns']]
    made = searched_recordings(c, tools)
    rec = c['recordings']
    backgrounds = rec['background-music'] + rec['background-speech']
    calib = rec['calibration-music'] + rec['calibration-speech']
    paths = [p for _, _, p in made] + backgrounds
    searches = ('fast', 'exhaustive')
    thresholds = {'27': {s: None for s in searches}, 'calibrated': {}}
    for s in searches:
        try:
            thresholds['calibrated'][s] = tools.calibrate(
                patterns, calib, ('--speed-tolerance=5', f'--speed-search={s}'))
        except Missing as e:
            report.failures.append(str(e))
    if len(thresholds['calibrated']) < len(searches):
        del thresholds['calibrated']
    by_run, seconds = {}, {}
    for kind, chosen in thresholds.items():
        for s, t in chosen.items():
            options = ('--speed-tolerance=5', f'--speed-search={s}',
                       *([f'--threshold={t}'] if t else []))
            by_run[kind, s], seconds[kind, s], _ = tools.run_scan(
                patterns, paths, options, f'search {s}, thresholds {kind}')
    rows, worst = [], 0.0
    for name, percent, path in made:
        row = [name, f'{percent:+.2f} %']
        for kind in thresholds:
            found = {s: fraction(*score(c['truth'][path], by_run[kind, s][path])[:2])
                     for s in searches}
            if kind == '27':
                worst = max(worst, abs(found['fast'] - found['exhaustive']))
            row += [f2(found['fast']), f2(found['exhaustive'])]
        rows.append(row)
    hours = hours_of(backgrounds)
    false_row = [f'background ({hours:.1f} h)', 'false detections']
    for kind in thresholds:
        for s in searches:
            false = false_events(by_run[kind, s], backgrounds)
            false_row.append(f'{false} ({false / hours:.2f}/h)')
    rows.append(false_row)
    header = ['recording', 'speed']
    for kind, chosen in thresholds.items():
        for s in searches:
            header.append(f'found, {s}, thresholds ' + (chosen[s] if chosen[s] else '27'))
    calibrated = ''
    if 'calibrated' in thresholds:
        calibrated = (' Calibrated thresholds: each search\'s own --calibrate at the same '
                      f'tolerance on other backgrounds ({hours_of(calib):.1f} h).')
    report.table('Speed search: fast against exhaustive (--speed-tolerance=5)', header, rows,
                 [f'Largest difference in the found fraction at the same thresholds (27): '
                  f'{worst:.2f}. Scan time at 27: {seconds["27", "fast"]:.0f} s fast, '
                  f'{seconds["27", "exhaustive"]:.0f} s exhaustive ({tools.jobs} threads). '
                  f'Background: {hours:.1f} h of music and of speech over music, none of which '
                  'holds the patterns.' + calibrated])
    c['search_gap'] = worst
