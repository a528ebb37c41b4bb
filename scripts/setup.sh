#!/usr/bin/env bash
# Installs what Orvane needs to build, run and test on Debian 12, and generates
# the pt_BR.UTF-8 locale. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-translations-l10n
  libqt6svg6 libcurl4-openssl-dev libxcb1-dev libfontconfig-dev
  locales xvfb xdotool x11-utils openbox imagemagick
  faketime valgrind hyperfine curl python3 tesseract-ocr tesseract-ocr-por
  python3-pyatspi at-spi2-core dbus-daemon x11-xserver-utils
  libpulse-dev pulseaudio pulseaudio-utils python3-numpy
  weston xwayland qt6-wayland sway wtype foot grim mutter gnome-shell kwin-wayland
  wmctrl python3-xlib
  qt6-gtk-platformtheme gnome-themes-extra qt6ct
  xfwm4 metacity fluxbox i3-wm icewm awesome
  clang-14 libclang-rt-14-dev clang-format-14 git debootstrap
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine dpkg-dev unzip
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  echo "setup: generating pt_BR.UTF-8"
  "${sudo_cmd[@]}" sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
