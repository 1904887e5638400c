"""Running quorvel-scan and quorvel-pattern: the events a scan found, by recording, and the
thresholds a calibration chose."""
import json
import os
import re
import subprocess
import time


class Missing(Exception):
    """A tool or an option that the evaluation needs is not there."""


class Tools:
    """The tools of one evaluation: where they are, the threads a scan uses, the folder their
    files go to, and how long one run may take (a scan that would take hours stops its step,
    not the evaluation)."""

    def __init__(self, scan, pattern_tool, jobs, out, timeout_s, speed_search=None):
        self.scan, self.pattern_tool, self.jobs, self.out = scan, pattern_tool, jobs, out
        self.timeout_s = timeout_s
        self.speed_search = speed_search

    def searched(self, options):
        """The options with --speed-search as chosen wherever a tolerance is searched and no
        search is named."""
        if (self.speed_search is None or not any(o.startswith('--speed-tolerance') for o in options)
                or any(o.startswith('--speed-search') for o in options)):
            return tuple(options)
        return (*options, f'--speed-search={self.speed_search}')

    def run_scan(self, patterns, recordings, options=(), label='scan', quiet=True, threads=None):
        """One quorvel-scan run; its events by recording, its wall time and standard error."""
        events_path = os.path.join(self.out, 'events.jsonl')
        options = self.searched(options)
        command = [self.scan, *(['--quiet'] if quiet else []), '--csv',
                   f'--jobs={threads or self.jobs}', f'--events={events_path}', *options]
        for p in patterns:
            command += ['-p', p]
        command += recordings
        begun = time.monotonic()
        result = self.tool(command, label, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.monotonic() - begun
        if result.returncode != 0:
            self.raise_for(result, options, label)
        by_file = {r: [] for r in recordings}
        with open(events_path) as f:
            for line in f:
                e = json.loads(line)
                by_file.setdefault(e['file'], []).append(e)
        return by_file, elapsed, result.stderr

    def tool(self, command, label, **kw):
        """Runs one of the tools, at most QUORVEL_EVAL_TIMEOUT seconds (a scan that would take
        hours stops its step, not the evaluation)."""
        try:
            return subprocess.run(command, text=True, timeout=self.timeout_s, **kw)
        except subprocess.TimeoutExpired:
            raise Missing(f'{label}: {os.path.basename(command[0])} took more than '
                          f'{self.timeout_s:.0f} s (QUORVEL_EVAL_TIMEOUT allows more)') from None

    def raise_for(self, result, options, label):
        message = (result.stderr.strip().splitlines() or ['(no message)'])[-1]
        for option in options:
            name = option.split('=')[0]
            if name in result.stderr:
                raise Missing(f'{label}: quorvel-scan refused {option}: "{message}" (is the branch '
                              f'that adds {name} merged, and {self.scan} built from it?)')
        raise Missing(f'{label}: quorvel-scan failed with status {result.returncode}: "{message}"')

    def calibrate(self, patterns, backgrounds, options=()):
        options = self.searched(options)
        command = [self.scan, '--calibrate', f'--jobs={self.jobs}', *options]
        for p in patterns:
            command += ['-p', p]
        command += backgrounds
        result = self.tool(command, 'calibration', capture_output=True)
        if result.returncode != 0:
            self.raise_for(result, ('--calibrate', *options), 'calibration')
        lines = [l.strip() for l in result.stdout.splitlines() if l.strip()]
        if not lines or not re.fullmatch(r'thresholds=\d+(,\d+)*', lines[-1]):
            raise Missing('calibration: quorvel-scan --calibrate did not end with a '
                          f'"thresholds=T1,T2,T3" line (last line: {lines[-1] if lines else "none"!r})')
        name = ('calibration' + ''.join('-' + re.sub(r'[^0-9a-z]+', '', o) for o in options) +
                '.txt')
        with open(os.path.join(self.out, name), 'w') as f:
            f.write(result.stdout)
        return lines[-1].split('=')[1]
