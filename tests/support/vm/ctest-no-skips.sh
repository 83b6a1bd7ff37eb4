#!/bin/bash
# Runs ctest with the given arguments in the current build folder and fails
# when a test ran nothing: one CTest did not run (its skip status), a
# GoogleTest case that skipped, or no test at all. For guests that have all
# these tests need, where a skip would hide a check that never happened.
set -uo pipefail
reports=$(mktemp -d)
trap 'rm -rf -- "$reports"' EXIT
GTEST_OUTPUT="xml:$reports/" ctest --no-tests=error --output-on-failure "$@" | tee "$reports/ctest.log"
status=${PIPESTATUS[0]}
skipped=$(grep -ho 'testcase name="[^"]*"[^>]*result="skipped"' "$reports"/*.xml 2>/dev/null | sed -E 's/testcase name="([^"]*)".*/\1/')
not_run=$(sed -n '/The following tests did not run/,/^$/p' "$reports/ctest.log")
if [ -n "$skipped" ] || [ -n "$not_run" ]; then
  echo "FAIL: checks that must run here skipped:" >&2
  [ -z "$skipped" ] || printf '  %s\n' $skipped >&2
  [ -z "$not_run" ] || echo "$not_run" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
