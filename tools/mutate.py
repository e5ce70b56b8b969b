#!/usr/bin/env python3
"""Mutation testing of one source file: each mutant one small change (a
comparison flipped, a constant moved by one, a condition joined the other
way, a call dropped), built and tested; the mutants that every test lets
through are listed, for a reader to judge: some change nothing a user could
see.

    tools/mutate.py [--build DIR] [--target T]... [--limit N] [--only LIST] FILE TEST_COMMAND...

TEST_COMMAND runs in the repository's root and fails (non-zero) when a test
fails, e.g.

    tools/mutate.py src/loop_finder.cpp build/tests/ruvel_unit_tests --gtest_filter='LoopFinder*'

The file is put back as it was at the end, and on Ctrl-C (not on a kill).
"""
import argparse
import os
import re
import subprocess
import sys

OPERATORS = [
    (r'==', '!='), (r'!=', '=='),
    (r'(?<![<>=!])<(?![<=])', '<='), (r'<=', '<'),
    (r'(?<![<>=!-])>(?![>=])', '>='), (r'>=', '>'),
    (r'&&', '||'), (r'\|\|', '&&'),
    (r'\btrue\b', 'false'), (r'\bfalse\b', 'true'),
    (r'(?<![\w.])([1-9][0-9]*)(?![\w.])', None),  # a constant, one up
    (r' \+ ', ' - '), (r' - ', ' + '),
]


def mutants(lines):
    """(line number, new line, what) for every single change."""
    for number, line in enumerate(lines):
        code = line.split('//')[0]
        stripped = code.strip()
        if not stripped or stripped.startswith('#') or stripped.startswith('*'):
            continue
        for pattern, replacement in OPERATORS:
            for match in re.finditer(pattern, code):
                if replacement is None:
                    new = str(int(match.group(1)) + 1)
                else:
                    new = replacement
                changed = line[:match.start()] + new + line[match.end():]
                yield number, changed, f'{match.group(0)} -> {new}'
        # A call dropped: a statement that is a call alone.
        if re.match(r'^\s*[\w:.>-]+\(.*\);\s*$', code) and not stripped.startswith('return'):
            yield number, re.sub(r'\S.*', '(void)0;', line, count=1), 'call dropped'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default='build')
    parser.add_argument('--target', action='append', default=[], help='a target to build (all by default)')
    parser.add_argument('--limit', type=int, default=0)
    parser.add_argument('--skip', type=int, default=0, help='mutants to pass over first')
    parser.add_argument('--timeout', type=int, default=60, help='seconds a test run may take')
    parser.add_argument('--only', help='a file of "survived" lines from an earlier run: those mutants alone, '
                                       'say against a wider test command than the first run took')
    parser.add_argument('file')
    parser.add_argument('test', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    with open(args.file, encoding='utf-8') as f:
        original = f.read()
    lines = original.split('\n')
    survived, killed, stillborn = [], 0, 0
    all_mutants = list(mutants(lines))
    if args.only:
        with open(args.only, encoding='utf-8') as f:
            wanted = {tuple(m.groups()) for m in re.finditer(r'^survived [^:]+:(\d+): (.*?): ', f.read(), re.M)}
        all_mutants = [m for m in all_mutants if (str(m[0] + 1), m[2]) in wanted]
    all_mutants = all_mutants[args.skip:]
    if args.limit:
        all_mutants = all_mutants[:args.limit]
    try:
        for count, (number, changed, what) in enumerate(all_mutants, 1):
            mutated = lines[:number] + [changed] + lines[number + 1:]
            with open(args.file, 'w', encoding='utf-8') as f:
                f.write('\n'.join(mutated))
            targets = [a for t in args.target for a in ('--target', t)]
            built = subprocess.run(['cmake', '--build', args.build, '-j', str(os.cpu_count() or 1)] + targets,
                                   capture_output=True).returncode == 0
            if not built:
                stillborn += 1
                continue
            try:
                passed = subprocess.run(args.test, capture_output=True, timeout=args.timeout).returncode == 0
            except subprocess.TimeoutExpired:
                passed = False  # a mutant that hangs is caught by the tests' own time limits
            if passed:
                survived.append((number + 1, what, lines[number].strip()))
                print(f'survived {args.file}:{number + 1}: {what}: {lines[number].strip()}', flush=True)
            else:
                killed += 1
            print(f'  {count}/{len(all_mutants)}', file=sys.stderr, flush=True)
    finally:
        with open(args.file, 'w', encoding='utf-8') as f:
            f.write(original)
        subprocess.run(['cmake', '--build', args.build, '-j', str(os.cpu_count() or 1)], capture_output=True)
    print(f'{len(all_mutants)} mutants of {args.file}: {killed} killed, {len(survived)} survived, '
          f'{stillborn} did not build')
    return 0


if __name__ == '__main__':
    sys.exit(main())
