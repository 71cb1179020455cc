#!/bin/sh
# Installs what Trevask needs to build, test and demonstrate on Debian 12.
set -eu
packages="build-essential cmake ninja-build googletest libgtest-dev libgmock-dev clang-format
  zip unzip arj jlha-utils arc lrzsz socat tmux faketime file libmagic-dev dpkg-dev lintian strace
  clang-14 libclang-rt-14-dev ccache python3 mount"
# The ENiGMA½ BBS of the whole-program test runs on Node.js and installs its
# modules with npm, building two with python3, make and g++. A machine that
# already has node and npm (another packaging of Node.js) keeps them, as
# Debian's npm would not install beside it.
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  packages="$packages nodejs npm"
fi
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
