#!/usr/bin/env bash
# Tries the release folder as a user without Qt would: unpacked into a minimal
# Debian 12 that has only what every desktop has, started on a real X server
# with a sound server, it must show its window, write version.cfg beside
# itself, sound an alarm and log an update check from a loopback server.
#   scripts/release-check.sh [tarball]     (default: builds one with release.sh)
#   scripts/release-check.sh --prepare     only makes the minimal root
# Needs root and chroot; says so and does nothing without them. The minimal
# root is made once with debootstrap and kept in ORVANE_CACHE (by default
# ~/.cache/orvane), so later runs cost seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
skip() { echo "release-check: SKIPPED: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "needs root for chroot"
chroot / true 2>/dev/null || skip "this machine does not allow chroot"

# What every desktop has, and nothing more: no Qt, no curl, no xcb-util.
desktop=(libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libfontconfig1 libfreetype6
         fonts-dejavu-core libgl1 libegl1 libglib2.0-0 libpulse0 libasound2)
cache=${ORVANE_CACHE:-$HOME/.cache/orvane}
key=$(printf '%s\n' bookworm "${desktop[@]}" | sha256sum | cut -c1-12)
base=$cache/desktop-root-$key
if [ ! -f "$base/.complete" ]; then
  command -v debootstrap >/dev/null || {
    apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null; }
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "release-check: making a minimal Debian 12 root in $base (once)"
  rm -rf "$base.new" && mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 \
    || { tail -5 "$cache/debootstrap.log"; skip "debootstrap failed (no mirror reachable?)"; }
  cp /etc/resolv.conf "$base.new/etc/resolv.conf"
  chroot "$base.new" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends ${desktop[*]} && apt-get clean" >"$cache/apt.log" 2>&1 \
    || { tail -5 "$cache/apt.log"; skip "installing the desktop libraries into the root failed (no mirror reachable?)"; }
  touch "$base.new/.complete"
  mv "$base.new" "$base"
fi
[ "${1:-}" != --prepare ] || exit 0

tarball=${1:-}
if [ -z "$tarball" ]; then
  bash scripts/release.sh >/dev/null
  tarball=$(ls -t build-release/Orvane-*-linux-*.tar.gz | head -1)
fi

# Each run gets a fresh copy of the root, so nothing of a run reaches the next.
root=$cache/run-root
shared=()
cleanup() {
  local m
  for m in "${shared[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  # Never delete through a mount that is still there: it would be the host's /tmp.
  for m in "${shared[@]}"; do mountpoint -q "$m" && { echo "release-check: $m still mounted, $root kept"; return; }; done
  rm -rf "$root"
}
trap cleanup EXIT
rm -rf "$root"
cp -a "$base" "$root"
mkdir -p "$root/opt/orvane"
tar xzf "$tarball" -C "$root/opt/orvane" --strip-components=1

# The program must not find a Qt or a curl of the system's: there is none.
if chroot "$root" sh -c 'ls /usr/lib/*/libQt6* /usr/lib/*/libcurl* /usr/lib/*/libxcb-icccm* 2>/dev/null' | grep -q .; then
  echo "release-check: the minimal root holds Qt, curl or xcb-util; the check would prove nothing"; exit 1
fi

# The executable itself links neither the sound nor the network stack: they
# are modules beside it, loaded at the first tone and the first download.
for module in net sound; do
  [ -f "$root/opt/orvane/modules/liborvane_$module.so" ] || {
    echo "release-check: the release folder lacks modules/liborvane_$module.so"; exit 1; }
done
if readelf -d "$root/opt/orvane/Orvane" | grep -E 'NEEDED.*(libcurl|libpulse|Multimedia)'; then
  echo "release-check: the executable links the sound or network stack itself"; exit 1
fi

# What a Brazilian user's desktop has besides: the pt_BR.UTF-8 locale. And the
# test's own tool, libfaketime, at the place the host's faketime preloads it from.
mkdir -p "$root/usr/lib/locale"
cp /usr/lib/locale/locale-archive "$root/usr/lib/locale/"
faketime_lib=$(dirname "$(find /usr/lib -name libfaketime.so.1 -print -quit)")
mkdir -p "$root$faketime_lib" && cp -a "$faketime_lib/." "$root$faketime_lib/"

# The X socket, the session and accessibility buses, the sound server and the
# program folders all live under the host's /tmp, shared into the root.
mount --bind /tmp "$root/tmp" || skip "cannot bind-mount /tmp into the root"
shared+=("$root/tmp")
# Like every running system, it has /proc: the loader finds $ORIGIN there.
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the root"
shared+=("$root/proc")

# The lock's Wayland surface starts from modules/ on the folder's own
# libraries (outside a Wayland session it says it cannot hold the keys, 3),
# and the Wayland platform it loads finds every library it needs.
status=0
chroot "$root" env -i /opt/orvane/modules/orvane-lock || status=$?
[ "$status" = 3 ] || { echo "release-check: the lock surface did not start from the folder (status $status)"; exit 1; }
if chroot "$root" env LD_LIBRARY_PATH=/opt/orvane/lib ldd /opt/orvane/plugins/platforms/libqwayland-generic.so \
  /opt/orvane/plugins/wayland-shell-integration/libxdg-shell.so | grep 'not found'; then
  echo "release-check: the folder's Wayland platform lacks libraries"; exit 1
fi

echo "release-check: $(basename "$tarball") on Debian 12 minbase with only: ${desktop[*]}"
/usr/bin/python3 tests/e2e/journeys.py --program "$root/opt/orvane/Orvane" --root "$root" --sound \
  --artifacts "$PWD/build-release/release-check-artifacts" first_start alarm update_check
