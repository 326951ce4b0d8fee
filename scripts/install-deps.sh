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
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  clang libclang-rt-14-dev \
  hyperfine
# 32-bit Wine for the Windows build's end-to-end suite, and 64-bit Wine for machines whose kernel
# cannot run 32-bit programs (tests/windows/run_wine_suite.sh then tests the 64-bit build).
apt-get install -y wine wine32 wine64
