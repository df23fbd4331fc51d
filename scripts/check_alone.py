#!/usr/bin/env python3
"""Every source compiles on its own, as in a build without unity batches (a hand-configured build).

A unity batch compiles eight sources as one, so a source that forgets an include still builds when
an earlier source of its batch brings it in. This check parses sources one by one with the flags
their target compiles with (read from the build's ninja rules, the target's precompiled header
included, as a hand-configured build has it) and fails on the first that does not stand alone.

    check_alone.py BUILD_DIR [--all | --since COMMIT | --only SOURCE...] [--jobs N]
    check_alone.py --list-changed [--since COMMIT]
    check_alone.py --print-base

--list-changed prints what counts as changed, a line each ("source<TAB>path" for a changed source,
"folder<TAB>path" for a folder holding a changed header), for the other checks of the build that
cover the submission alone (scripts/clang_syntax.sh). --print-base prints the submission's base commit
(for scripts/format.sh).

By default only what the submission changed is parsed: the sources changed (committed or not) since
the newest commit made more than SUBMISSION_HOURS before HEAD's own commit time, which covers one
working session's commits and no more however long ago the check last ran everything. A source
counts as changed when it, or a header of its own folder, changed. Exits 0 when all parse, 1 when
one does not, 77 (skipped) outside a git checkout or when the base commit is not in the clone's
history (a shallow clone).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A working session lasts three hours at most; an hour more keeps its first commit in the range.
SUBMISSION_HOURS = 4


def git(*args):
    return subprocess.run(["git", "-C", TOP, *args], capture_output=True, text=True)


def submission_base():
    """The newest commit older than the submission's window before HEAD, or the first commit."""
    head_time = git("log", "-1", "--format=%ct", "HEAD").stdout.strip()
    if not head_time:
        return None
    before = int(head_time) - SUBMISSION_HOURS * 3600
    base = git("rev-list", "-1", f"--before={before}", "HEAD").stdout.strip()
    if not base:
        base = git("rev-list", "--max-parents=0", "HEAD").stdout.split()[-1:]
        base = base[0] if base else None
    return base


def changed_sources(base):
    """Sources changed since `base` (committed, staged or not), and those beside a header whose
    includes changed: a header that stops including something breaks the sources that relied on
    it, while a change to its declarations alone is parsed with any source of its own."""
    listed = git("diff", "--name-only", base, "--", "*.cpp", "*.h")
    if listed.returncode != 0:
        return None
    untracked = git("ls-files", "--others", "--exclude-standard", "--", "*.cpp", "*.h").stdout.split()
    names = set(listed.stdout.split()) | set(untracked)
    sources = {os.path.join(TOP, n) for n in names if n.endswith(".cpp")}
    headers = {n for n in untracked if n.endswith(".h")}
    hunks = git("diff", "-U0", base, "--", "*.h").stdout
    current = None
    for line in hunks.splitlines():
        if line.startswith("+++ b/"):
            current = line[len("+++ b/"):]
        elif line.startswith("+++ "):
            current = None
        elif current and re.match(r"^[+-]\s*#\s*include\b", line) and not line.startswith(("+++", "---")):
            headers.add(current)
    header_folders = {os.path.join(TOP, os.path.dirname(n)) for n in headers}
    return sources, header_folders


def unity_commands(build):
    """(source, folder, command, batch, position in the batch) for every source a unity batch of
    the build includes."""
    compdb = subprocess.run(["ninja", "-C", build, "-t", "compdb"], capture_output=True, text=True, check=True)
    include = re.compile(r'^#include "(.+)"$', re.M)
    result = []
    for entry in json.loads(compdb.stdout):
        unity = entry["file"]
        if not re.search(r"/Unity/unity_\d+_cxx\.cxx$", unity):
            continue
        path = unity if os.path.isabs(unity) else os.path.join(entry["directory"], unity)
        try:
            with open(path, encoding="utf-8") as f:
                batch = include.findall(f.read())
        except OSError:
            continue
        for position, source in enumerate(batch):
            result.append((source, entry["directory"], entry["command"], unity, position))
    return result


def alone_command(command, unity, source):
    """The batch's compile command, for one source and without an output."""
    words = shlex.split(command)
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if word in ("-MD", "-MMD", "-c"):
            continue
        if word == unity:
            word = source
        out.append(word)
    # ccache or an env launcher may stand first; the compiler parses, and writes nothing.
    while out and (out[0].endswith("ccache") or out[0].endswith("/env") or "=" in out[0]):
        out.pop(0)
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--list-changed", action="store_true")
    parser.add_argument("--since")
    parser.add_argument("--print-base", action="store_true")
    parser.add_argument("--only", nargs="+", help="these sources (paths from the top folder)")
    # Every processor this process may run on (a CPU set or a container can give fewer than the
    # machine has): the parses are the test's whole work, and a 2-core machine must not run them one by one.
    parser.add_argument("--jobs", type=int, default=max(1, len(os.sched_getaffinity(0))))
    args = parser.parse_args()

    if git("rev-parse", "--is-inside-work-tree").returncode != 0:
        print("check_alone: not a git checkout, skipped")
        return 77
    if args.print_base:
        base = submission_base()
        if not base:
            return 1
        print(base)
        return 0
    wanted = None
    if args.only:
        wanted = ({os.path.join(TOP, p) for p in args.only}, set())
    elif not args.all:
        base = args.since or submission_base()
        if not base or git("cat-file", "-e", base + "^{commit}").returncode != 0:
            print(f"check_alone: the base commit {base} is not in this clone's history, skipped")
            return 77
        wanted = changed_sources(base)
        if wanted is None:
            print(f"check_alone: git diff against {base} failed")
            return 1
    if args.list_changed:
        if wanted is None:
            parser.error("--list-changed goes without --all")
        sources, header_folders = wanted
        for source in sorted(sources):
            print(f"source\t{source}")
        for folder in sorted(header_folders):
            print(f"folder\t{folder}")
        return 0
    if not args.build:
        parser.error("the build folder is needed")

    jobs = []
    seen = set()
    for source, directory, command, unity, position in unity_commands(args.build):
        if source in seen:
            continue
        # A batch's first source is compiled on its own by the build itself.
        if position == 0 and not args.only:
            continue
        if wanted is not None:
            sources, header_folders = wanted
            if source not in sources and os.path.dirname(source) not in header_folders:
                continue
        seen.add(source)
        jobs.append((source, directory, alone_command(command, unity, source)))

    def parse(job):
        source, directory, words = job
        done = subprocess.run(words, cwd=directory, capture_output=True, text=True)
        return source, done.returncode, done.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for source, code, errors in pool.map(parse, jobs):
            if code != 0:
                failed += 1
                print(f"--- {os.path.relpath(source, TOP)} does not compile alone:")
                print("\n".join(errors.splitlines()[:20]))
    print(f"check_alone: {len(jobs)} sources parsed alone, {failed} failed" +
          (f" (changed since {base[:12]})" if wanted is not None and not args.only else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
