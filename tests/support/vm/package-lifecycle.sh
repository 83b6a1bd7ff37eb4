#!/bin/bash
# Runs inside a booted Debian root (nspawn-boot.sh): installs the package,
# registers the Recovery Reader as root and as the test user, reads through the
# socket-activated daemon, unregisters, registers again and purges; then checks
# that purge left /etc, /usr, /opt and /var/lib, the unit files and the
# listening sockets as they were before install.
set -uo pipefail
label=app.sorvane.KeldrithV5
tester=sorvane-tester
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# dpkg's and apt's own records and systemd's runtime state change on their own.
snapshot() {
  find /etc /usr /opt /var/lib -xdev \
    \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/systemd -o -path /var/lib/polkit-1 \
       -o -path /etc/ld.so.cache \) -prune -o -print | sort
}
units() { systemctl list-unit-files --no-legend --no-pager | awk '{print $1, $2}' | sort; }
listeners() { ss -xlH | awk '{print $5}' | sort -u; }
as_tester() { runuser -u "$tester" -- env HOME="/home/$tester" QT_QPA_PLATFORM=offscreen "$@"; }
registered() { [ "$(systemctl is-enabled "$label.socket" 2>/dev/null)" = enabled ]; }

systemctl is-system-running --quiet 2>/dev/null || true
before_files=$(snapshot) before_units=$(units) before_listeners=$(listeners)

echo "--- apt-get install ./sorvane.deb"
apt-get install -y -q --no-install-recommends /root/sorvane.deb >/root/install.log 2>&1 ||
  { cat /root/install.log; fail "the package did not install"; exit 1; }

echo "--- --recovery-helper-register-qa (root)"
sorvane --recovery-helper-register-qa || fail "registration as root"
registered || fail "the socket is not enabled after registration"
listeners | grep -qx "/run/sorvane/$label.sock" || fail "nothing listens on /run/sorvane/$label.sock"

# The test user's first use refreshes the registration (approved by polkit for
# this user) and then reads the daemon's metadata answer through the socket,
# which systemd starts the daemon for.
echo "--- --recovery-helper-register-qa (test user)"
as_tester sorvane --recovery-helper-register-qa || fail "registration and the read as the test user"
[ "$(systemctl show -p ExecMainStartTimestampMonotonic --value "$label.service")" != 0 ] ||
  fail "systemd never started the daemon"

echo "--- --recovery-helper-unregister-qa"
sorvane --recovery-helper-unregister-qa || fail "unregistration"
registered && fail "the socket is still enabled after unregistration"
for gone in "/etc/systemd/system/$label.socket" "/etc/systemd/system/$label.service" \
            /etc/sorvane/allowed-clients "/usr/local/libexec/sorvane/$label"; do
  [ -e "$gone" ] && fail "unregistration left $gone"
done

echo "--- register again, then apt-get purge sorvane"
sorvane --recovery-helper-register-qa >/dev/null || fail "registering again"
apt-get purge -y -q sorvane >/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge"; }

after_files=$(snapshot) after_units=$(units) after_listeners=$(listeners)
[ "$before_files" = "$after_files" ] ||
  { diff <(echo "$before_files") <(echo "$after_files"); fail "purge left the file lists changed"; }
[ "$before_units" = "$after_units" ] ||
  { diff <(echo "$before_units") <(echo "$after_units"); fail "purge left the unit files changed"; }
[ "$before_listeners" = "$after_listeners" ] ||
  { diff <(echo "$before_listeners") <(echo "$after_listeners"); fail "purge left a listener"; }
systemctl is-active --quiet "$label.service" "$label.socket" && fail "the Recovery Reader still runs after purge"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
pass "install, registration, the read through the socket-activated daemon, unregistration and purge"
