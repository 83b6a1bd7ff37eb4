#!/usr/bin/env python3
"""Checks skip-check.py on CTest JUnit reports made here: which skips it lets
through (root, places a machine cannot give) and which fail the run, named by
test and reason (a missing program, no reason at all)."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))


def gtest_skip(name, message):
    return (f"[ RUN      ] {name}\n../tests/x/XTest.cpp:12: Skipped\n{message}\n\n"
            f"[  SKIPPED ] {name} (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] {name}\n")


# name | status | output | whether the run may pass with it
CASES = [
    ("Root.Daemon", "notrun", gtest_skip("Root.Daemon", "needs root to run the helper daemon and attach loop devices"), True),
    ("Place.Fuse", "notrun", gtest_skip("Place.Fuse", "FUSE is not available here (no /dev/fuse)"), True),
    ("acceptance_live", "notrun",
     "SKIPPED: User-mode Linux cannot run processes on this machine's processor and kernel (6.1)\n"
     "Trying Debian's own kernel under QEMU instead.\nSKIPPED: the guest kernel is Debian's amd64 kernel; this machine is arm64\n",
     True),
    ("Passing.MentionsSkipped", "run", "a line that says Skipped\nSKIPPED: mtools is not installed\n", True),
    ("FAT.Image", "notrun", gtest_skip("FAT.Image", "mkfs.fat and mtools are needed for FAT32 images"), False),
    ("Lanes.Live", "notrun", gtest_skip("Lanes.Live", "needs mkfs.fat, mtools and setpriv"), False),
    ("Root.ButMissing", "notrun", gtest_skip("Root.ButMissing", "setfacl is not installed, which root's test needs"), False),
    ("acceptance_live_qemu", "notrun",
     "SKIPPED: User-mode Linux cannot run processes on this machine's processor and kernel (6.1)\n"
     "SKIPPED: QEMU is not installed (Debian package qemu-system-x86)\n", False),
    ("DebianPackageBuild", "notrun", "SKIP: dpkg-buildpackage is missing (dpkg-dev, scripts/packages.txt)\n", False),
    ("Silent.Skip", "notrun", "", False),
    ("Proxy.Pac", "notrun", gtest_skip("Proxy.Pac", "GIO's desktop proxy resolver (glib-networking) is not installed"), False),
]


SKIPPED = '<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED" />'


def report(cases):
    rows = "".join(
        f'<testcase name="{escape(name)}" classname="{escape(name)}" time="0" status="{status}">'
        f"{SKIPPED if status == 'notrun' else ''}<system-out>{escape(output)}</system-out></testcase>\n"
        for name, status, output, _ in cases)
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="{len(cases)}">\n{rows}</testsuite>\n'


def run(cases, folder):
    path = os.path.join(folder, f"report-{len(cases)}-{cases[0][0]}.xml")
    with open(path, "w", encoding="utf-8") as file:
        file.write(report(cases))
    return subprocess.run([sys.executable, os.path.join(HERE, "skip-check.py"), path],
                          capture_output=True, text=True, check=False)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for case in CASES:
            name, _, output, passes = case
            result = run([case], folder)
            if passes and result.returncode != 0:
                failures.append(f"{name}: failed the run: {result.stderr.strip()}")
            if not passes:
                if result.returncode != 1:
                    failures.append(f"{name}: the run passed with it")
                elif f"  {name}: " not in result.stderr:
                    failures.append(f"{name}: the failure did not name the test: {result.stderr.strip()}")
        # The allowed skips of a run are listed with their reasons.
        result = run([c for c in CASES if c[3]], folder)
        for reason in ("[root] needs root to run the helper daemon", "[no FUSE device] FUSE is not available here",
                       "[this machine's processor] User-mode Linux cannot run"):
            if reason not in result.stdout:
                failures.append(f"the allowed skips were not listed with \"{reason}\": {result.stdout.strip()}")
        # A failing skip among allowed ones names its program.
        result = run(CASES[:1] + CASES[4:5], folder)
        if "FAT.Image: mkfs.fat and mtools are needed for FAT32 images" not in result.stderr:
            failures.append(f"the missing program was not named: {result.stderr.strip()}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print("PASS skip-check.py")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
