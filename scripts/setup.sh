#!/usr/bin/env bash
# Installs what Orvane needs to build, run and test on Debian 12, and generates
# the pt_BR.UTF-8 locale. Safe to run again: it only installs what is missing.
#   scripts/setup.sh                   everything
#   scripts/setup.sh windows-toolkit   only what scripts/windows-toolkit.sh
#                                      needs, so that the test command can
#                                      start it while the rest installs
set -euo pipefail

# The cross toolkit is built from Debian's own source packages of the host's
# Qt and curl, with the host's Qt tools, the mingw-w64 compilers and clang.
toolkit_packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools clang-14
)
packages=(
  "${toolkit_packages[@]}" ccache
  qt6-multimedia-dev libqt6svg6 libxcb1-dev libfontconfig-dev
  locales xvfb xdotool x11-utils openbox imagemagick
  faketime valgrind hyperfine curl python3 tesseract-ocr tesseract-ocr-por
  python3-pyatspi at-spi2-core dbus-daemon x11-xserver-utils
  libpulse-dev pulseaudio pulseaudio-utils python3-numpy
  qt6-wayland-dev qt6-wayland-dev-tools qt6-base-private-dev wayland-protocols libwayland-dev
  weston xwayland qt6-wayland sway wtype foot grim mutter gnome-shell xdg-desktop-portal kwin-wayland
  wmctrl python3-xlib python3-gi plasma-wayland-protocols
  qt6-gtk-platformtheme gnome-themes-extra qt6ct
  xfwm4 metacity fluxbox i3-wm icewm awesome picom muffin cinnamon-settings-daemon libglib2.0-bin
  clang-14 libclang-rt-14-dev clang-format-14 git debootstrap
  wine64 wine unzip
)
if [ "${1:-}" = windows-toolkit ]; then packages=("${toolkit_packages[@]}"); fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

updated=0
# Debian's source packages: a deb-src entry beside each deb one.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "setup: adding Debian's source packages to apt"
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$list" | "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/orvane-src-$(basename "$list")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/orvane-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -q
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  [ "$updated" = 1 ] || "${sudo_cmd[@]}" apt-get update -q
  # Without a disk sync after each of the hundreds of files unpacked (a
  # machine that stops mid-way runs this again).
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
fi
[ "${1:-}" != windows-toolkit ] || exit 0

if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  echo "setup: generating pt_BR.UTF-8"
  "${sudo_cmd[@]}" sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
