#!/bin/sh
# Installs the Debian packages that building and testing tov need, when they
# are missing: with apt-get as root, with sudo otherwise; when neither is
# possible it prints the exact install line and fails. With the argument
# "fuzz" it also installs what `make fuzz` needs (clang and libFuzzer).
set -eu
PACKAGES="cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev nasm \
dosfstools mtools fdisk xvfb xauth xdotool qemu-system-x86 groff-base man-db python3 time util-linux strace"
if [ "${1:-}" = fuzz ]; then PACKAGES="$PACKAGES clang-14 libclang-rt-14-dev"; fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

line="apt-get install -y$missing"
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  echo "Installing with sudo:$missing"
  sudo apt-get update -qq || true
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  echo "tov needs these Debian packages:$missing" >&2
  echo "Install them with:  sudo $line" >&2
  exit 1
fi
