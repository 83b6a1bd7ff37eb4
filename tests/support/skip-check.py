#!/usr/bin/env python3
"""Judges why the tests of a CTest run skipped, where the whole install list
(scripts/packages.txt) is installed: a test may skip there only for root (the
ordinary user's run), or for a place the machine or container cannot give (no
/dev/fuse, no loop device, a processor User-mode Linux cannot run on ...).
Any other reason, a missing program or package above all, or a skip that gives
no reason, fails: had the package left the install list, CI would pass.

    skip-check.py <CTest JUnit report (ctest --output-junit)>

Lists the allowed skips by reason, and each failing one with its test and its
reason; exits 1 when there is one.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# Reasons that name root: the test needs what only root has.
ROOT = re.compile(r"\broot\b")
# A reason that names root but also a missing program is still a missing program.
MISSING = re.compile(r"not installed|Debian package|\bis missing \(|are needed|\bneeds? (?!root\b)[\w.+-]+(, [\w.+-]+)* and [\w.+-]+")
# The places a machine or a container may lack, whatever is installed.
PLACES = [
    ("no FUSE device", r"/dev/fuse|FUSE control file system"),
    ("no loop device", r"loop device|/dev/loop-control"),
    ("no new namespaces", r"accounts cannot make user namespaces here|this machine does not allow new namespaces"),
    ("no package repositories", r"the package repositories cannot be reached"),
    ("no pids cgroup", r"no pids cgroup here"),
    ("no localhost in /etc/hosts", r"resolver does not know localhost"),
    ("a file manager on the session bus", r"a file manager answers on this session bus"),
    ("no other account's processes", r"no process of another user is visible here"),
    ("the file systems here", r"root file system is not on an internal disk|^/tmp is on |page cache of this folder cannot be dropped"
     r"|allocates blocks for sparse files|chattr is not available on this file system|no second file system"
     r"|no way to make a folder unwritable here"),
    ("this machine's kernel", r"the kernel has no FAT driver here|keeps no stale cache of the loop device"),
    ("this machine's processor",
     r"User-mode Linux cannot run processes on this machine's processor|the guest kernel is Debian's amd64 kernel; this machine is"),
]
PLACES = [(name, re.compile(pattern)) for name, pattern in PLACES]

GTEST_SKIP = re.compile(r"^[^\n]*: Skipped\n(.*?)\n\[  SKIPPED \]", re.S | re.M)
SCRIPT_SKIP = re.compile(r"^(?:SKIPPED|SKIP): (.+)$", re.M)


def reasons(output):
    """The reasons a test's output gives for its skip, one per line."""
    found = [m.group(1).strip() for m in GTEST_SKIP.finditer(output)]
    found += [m.group(1).strip() for m in SCRIPT_SKIP.finditer(output)]
    if not found:
        # A script that exits 77 with its reason alone on its last line.
        lines = [line.strip() for line in output.splitlines() if line.strip()]
        found = lines[-1:]
    return [reason for reason in found if reason]


def allowed(reason):
    """The class of an allowed reason, or None."""
    if ROOT.search(reason) and not MISSING.search(reason):
        return "root"
    for name, pattern in PLACES:
        if pattern.search(reason):
            return name
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 64
    tests = ElementTree.parse(argv[1]).getroot().iter("testcase")
    kept, failing = {}, []
    for test in tests:
        if test.get("status", "run") in ("run", "fail"):
            continue
        name = test.get("name", "?")
        given = reasons(test.findtext("system-out") or "")
        if not given:
            failing.append((name, "it skipped without saying why"))
            continue
        for reason in given:
            kind = allowed(reason)
            if kind is None:
                failing.append((name, reason))
            else:
                kept.setdefault((kind, reason), []).append(name)
    if kept:
        print("Skipped here for root or for what this place cannot give:")
        for (kind, reason), names in sorted(kept.items()):
            print(f"  [{kind}] {reason}: {len(names)} ({', '.join(sorted(set(names)))})")
    if failing:
        print("FAIL: tests skipped for want of what the install list (scripts/packages.txt) brings,"
              " or without a reason this place explains:", file=sys.stderr)
        for name, reason in failing:
            print(f"  {name}: {reason}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
