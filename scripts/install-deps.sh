#!/bin/sh
# Installs what Trevask needs to build, test and demonstrate on Debian 12.
set -eu
packages="build-essential cmake ninja-build googletest libgtest-dev libgmock-dev clang-format
  zip unzip arj jlha-utils arc lrzsz socat tmux faketime file libmagic-dev dpkg-dev strace
  clang-14 libclang-rt-14-dev ccache"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
