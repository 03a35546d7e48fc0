#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.3-dev lua5.3
  libboost-dev libfmt-dev
  locales
  clang libclang-rt-14-dev clang-format
  # The UI toolkit and its tests (X11, OpenGL, fonts, a virtual X server, PNG screenshots).
  libx11-dev libxrandr-dev libgl-dev libgl1-mesa-dri libfreetype-dev libfontconfig-dev zlib1g-dev
  xvfb xdotool xclip x11-utils x11-apps xauth
  fonts-dejavu-core fonts-wqy-microhei fonts-freefont-ttf
  # The online services (web requests, the update document).
  libcurl4-openssl-dev libexpat1-dev
  # Used by the tests; on the base image already.
  openssl iproute2 util-linux
  # The system description: libpci's structure layouts (the library is loaded at run time).
  libpci-dev
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The decimal-comma tests run under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
