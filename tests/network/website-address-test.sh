#!/bin/bash
# The product web site's address is refused at configure time unless it has a
# scheme and a host: the connection check probes that host.
set -u
source_dir="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() { # expected (accept|refuse), value
  local output
  output=$(cmake -DSORVANE_WEBSITE="$2" -P "$source_dir/cmake/WebsiteAddress.cmake" 2>&1)
  local status=$?
  if [ "$1" = accept ] && [ $status -ne 0 ]; then fail "\"$2\" was refused: $output"; fi
  if [ "$1" = refuse ]; then
    [ $status -ne 0 ] || fail "\"$2\" was accepted"
    case "$output" in *"SORVANE_WEBSITE must be an address with a scheme and a host"*) ;;
      *) fail "the refusal of \"$2\" does not say why: $output" ;; esac
  fi
}
check accept "https://www.sorvane.app"
check accept "http://localhost:8080"
check accept "https://example.org/help"
check refuse "www.example.org"
check refuse "https://"
check refuse "https:///path"
check refuse "example.org/help"
check refuse ""

# Where the value is set: a whole configuration stops at it.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf -- "$scratch"' EXIT
output=$(cmake -S "$source_dir" -B "$scratch/build" -DSORVANE_WEBSITE=www.example.org 2>&1)
[ $? -ne 0 ] || fail "a configuration with \"www.example.org\" went through"
case "$output" in *"SORVANE_WEBSITE must be an address with a scheme and a host"*) ;;
  *) fail "the configuration did not refuse the address: $output" ;; esac

[ "$failures" -eq 0 ] && echo "website address checks passed"
exit $((failures > 0))
