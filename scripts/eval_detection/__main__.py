"""scripts/eval-detection's evaluation of detection on real sounds (its wrapper installs the
packages, builds the tools, and tells the usage): arguments DIR, --quick and --only=STEP,...;
QUORVEL_SCAN and QUORVEL_PATTERN name the tools, relative to the repository."""
import os
import sys
import time

from corpus import build_corpus
from steps import (Report, f2, step_check, step_cost, step_level, step_search, step_speed,
                   step_thresholds)
from tools import Missing, Tools

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def arguments(words):
    """DIR (as the caller named it), whether --quick, the steps of --only ('all'), and the speed
    search of --speed-search (None: quorvel-scan's own)."""
    quick, only, out, search = False, 'all', None, None
    for word in words:
        if word == '--quick':
            quick = True
        elif word.startswith('--only='):
            only = word[len('--only='):]
        elif word.startswith('--speed-search='):
            search = word[len('--speed-search='):]
            if search not in ('fast', 'exhaustive'):
                print(f'eval-detection: --speed-search takes fast or exhaustive, not "{search}"',
                      file=sys.stderr)
                sys.exit(2)
        elif word.startswith('-'):
            print(f'eval-detection: unknown option {word} (--help shows the usage)',
                  file=sys.stderr)
            sys.exit(2)
        else:
            out = os.path.join(os.getcwd(), word)  # as the caller named it
    return quick, only, out or ('build/eval-quick' if quick else 'build/eval'), search


def quick_shortfalls(corpus, ran, f2):
    """The key figures of --quick that fall short, each as a sentence."""
    shortfalls = []
    worst = corpus.get('worst_speed')
    if ran('speed') and (worst is None or worst < 0.9):
        shortfalls.append(f'found at the worst speed with --speed-tolerance=2: {f2(worst)} '
                          '(needs at least 0.90)')
    if ran('speed') and corpus.get('speed_plain_zero', 0) < 0.9:
        shortfalls.append(f'clean occurrences at normal speed without options: '
                          f'{f2(corpus.get("speed_plain_zero"))} (needs at least 0.90)')
    gap = corpus.get('level_gap')
    if ran('level') and (gap is None or gap > 0.05):
        shortfalls.append(f'--gain=auto: quiet against normal level differ by {f2(gap)} '
                          '(needs at most 0.05)')
    if ran('level') and gap is not None and corpus.get('level_normal', 0) < 0.9:
        shortfalls.append(f'--gain=auto at normal level: {f2(corpus.get("level_normal"))} found '
                          '(needs at least 0.90)')
    return shortfalls


def main():
    started = time.monotonic()
    quick, only, out, search = arguments(sys.argv[1:])
    # The tools' default places, and a default DIR, are the repository's.
    os.chdir(REPOSITORY)

    scan = os.environ.get('QUORVEL_SCAN', 'build/release/src/scan/quorvel-scan')
    pattern_tool = os.environ.get('QUORVEL_PATTERN',
                                  'build/release/src/pattern_tools/quorvel-pattern')
    if not os.access(scan, os.X_OK):
        sys.exit(f'eval-detection: no quorvel-scan at {scan} (build the release preset or set '
                 'QUORVEL_SCAN)')
    os.makedirs(out, exist_ok=True)
    tools = Tools(scan, pattern_tool, os.environ.get('QUORVEL_JOBS', str(os.cpu_count())), out,
                  float(os.environ.get('QUORVEL_EVAL_TIMEOUT', '900')), search)
    steps = [('speed', step_speed), ('level', step_level)]
    if not quick:
        steps += [('thresholds', step_thresholds), ('check', step_check), ('cost', step_cost),
                  ('search', step_search)]
    chosen = None if only == 'all' else set(only.split(','))
    unknown = (chosen or set()) - {name for name, _ in steps}
    if unknown:
        sys.exit(f'eval-detection: no step named {", ".join(sorted(unknown))} '
                 f'(the steps: {", ".join(n for n, _ in steps)})')
    corpus = build_corpus(out, quick)
    report = Report()
    report.add(f'# Detection on real sounds: {"quick " if quick else ""}evaluation\n\n'
               f'Corpus in {out}: patterns ' +
               ', '.join(f'{k + 1} = {p["name"]}' for k, p in enumerate(corpus['patterns'])) +
               '.\n')
    for name, step in steps:
        if chosen is not None and name not in chosen:
            continue
        try:
            step(corpus, tools, report)
        except Missing as e:
            report.failures.append(str(e))
            report.add(f'## {name}\n\nNot run: {e}\n')
    failures = list(dict.fromkeys(report.failures))
    closing = ['## Not run\n\n' + '\n'.join(f'- {f}' for f in failures) + '\n'] if failures else []
    closing.append(f'Run time: {time.monotonic() - started:.0f} s.\n')
    report.sections += closing
    print('\n'.join(closing), flush=True)
    with open(os.path.join(out, 'report.md'), 'w') as f:
        f.write('\n'.join(report.sections))
    print(f'Report written to {out}/report.md', file=sys.stderr)
    status = 1 if failures else 0
    if quick:
        shortfalls = quick_shortfalls(corpus, lambda name: chosen is None or name in chosen, f2)
        for s in shortfalls:
            print(f'eval-detection --quick: FAILED: {s}', file=sys.stderr)
        if shortfalls:
            status = 1
        else:
            print('eval-detection --quick: passed', file=sys.stderr)
    sys.exit(status)


main()
