#!/usr/bin/env bash
# Installs every Debian package Korvel needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  # program and library
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libjpeg-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libpcaudio-dev
  libssl-dev
  # the password in the desktop's keyring (Secret Service)
  qtkeychain-qt6-dev
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  dovecot-pop3d dovecot-imapd openssl
  dbus python3-dbusmock python3-dbus python3-gi
  gnome-keyring libsecret-tools
  xvfb xauth trayer xdotool
  # xprop: a panel of the tests' own that reserves the screen's bottom
  x11-utils
  # a real notification server for the desktop notification tests
  dunst
  # a window manager, for where windows land once they have a frame
  openbox
  iproute2 util-linux
  alsa-utils sox
  desktop-file-utils appstream
  # run time: fonts for the windows, a sound server client
  fonts-dejavu-core libasound2-plugins
  # the main window's narrow face (DejaVu Sans Condensed)
  fonts-dejavu-extra
  # developer tools: assets/make_skin.py draws the skin pictures
  python3-pil
  # the Debian package: scripts/package.sh
  debhelper dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
