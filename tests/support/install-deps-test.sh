#!/bin/bash
# Checks what scripts/install-deps.sh tells an ordinary user who cannot
# install: nothing said to be installing, the packages and what to ask root
# for, the list it was given in its "as root" hint; and that it installs
# through sudo where sudo lets the account in. dpkg-query, sudo, apt-get and
# id are stand-ins on a PATH of their own.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script="$(cd "$here/../../scripts" && pwd)/install-deps.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '# a comment\nfirst-package\n\nsecond-package\n' >"$work/list.txt"
# run <case> <sudo stand-in or "none"> [install-deps arguments...]
run() {
  local name=$1 sudo=$2 bin="$work/$1/bin"
  shift 2
  mkdir -p "$bin"
  for tool in bash grep sed realpath dirname true; do ln -s "$(type -P "$tool")" "$bin/$tool"; done
  printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
  printf '#!/bin/sh\ncase "$1" in -u) echo 1000 ;; -un) echo tester ;; esac\n' >"$bin/id"
  printf '#!/bin/sh\necho "apt-get $*" >>"%s/calls"\n' "$work/$name" >"$bin/apt-get"
  [ "$sudo" = none ] || printf '#!/bin/sh\n%s\n' "$sudo" >"$bin/sudo"
  chmod 0755 "$bin"/*
  PATH="$bin" "$script" "$@" </dev/null >"$work/$name/out" 2>&1
  echo $? >"$work/$name/status"
}
expect() { grep -qF -- "$3" "$work/$1/out" || fail "$1: $2 (output: $(cat "$work/$1/out"))"; }
refuse() { ! grep -qF -- "$3" "$work/$1/out" || fail "$1: $2 (output: $(cat "$work/$1/out"))"; }

# case | sudo stand-in (none: not installed) | what it must say besides the packages
asks_password='[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }; exec "$@"'
cases=(
  "no-sudo|none|sudo is not installed"
  "sudo-asks|$asks_password|sudo would ask for tester's password, and there is no terminal to ask on"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name sudo reason <<<"$row"
  run "$name" "$sudo" "$work/list.txt"
  [ "$(cat "$work/$name/status")" -eq 1 ] || fail "$name: exited $(cat "$work/$name/status"), not 1"
  refuse "$name" "said it was installing where it cannot" "Installing:"
  expect "$name" "did not say why it cannot install" "only root can install them: $reason."
  expect "$name" "did not name what to ask root for" "apt-get install --no-install-recommends first-package second-package"
  expect "$name" "did not name the list it was given in its hint" "as root: $script $work/list.txt)"
  [ ! -e "$work/$name/calls" ] || fail "$name: apt-get ran: $(cat "$work/$name/calls")"
done

# Without a list argument the hint is the plain command, which reads the default list.
run default-list none
expect default-list "did not give the plain command as the hint" "as root: $script)"

# Where sudo lets the account in, it installs through it.
run sudo-allows '[ "$1" = -n ] && shift; exec "$@"' "$work/list.txt"
[ "$(cat "$work/sudo-allows/status")" -eq 0 ] || fail "sudo-allows: exited $(cat "$work/sudo-allows/status")"
expect sudo-allows "did not say what it installs" "Installing: first-package second-package"
grep -qF -- "install -y -qq --no-install-recommends first-package second-package" "$work/sudo-allows/calls" 2>/dev/null ||
  fail "sudo-allows: apt-get did not install the missing packages"

[ "$failures" -eq 0 ] && echo "PASS install-deps.sh"
exit $((failures > 0))
