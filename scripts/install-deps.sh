#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on a Debian 12 machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends \
  ca-certificates cmake ninja-build g++ make python3 \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  tshark \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 zip \
  clang libclang-rt-14-dev \
  hyperfine
# 32-bit Wine for the Windows build's end-to-end suite.
apt-get install -y wine wine32
