#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs (run as root):
#   install-deps.sh build   the native build and the demo: compiler, CMake, Ninja, and GNU
#                           libmicrohttpd (the exporter's HTTP) with pkg-config, yaml-cpp,
#                           GnuTLS and libxcrypt (the exporter's web configuration: YAML, TLS,
#                           bcrypt); dpkg-dev and file, with which CPack computes the Debian
#                           package's dependencies
#   install-deps.sh test    the build's, and what scripts/test.sh needs: GoogleTest, tshark (the
#                           wire conformance test), the MinGW-w64 cross compiler and Wine, the
#                           Monitoring::Plugin Perl modules (the Nagios dialect's documents are
#                           checked by them), Python (the tests of docs/nagios.md's commands;
#                           its crypt module makes the exporter tests' bcrypt hashes), openssl (their
#                           certificates), lintian (the package's check), clang (its
#                           thread-safety analysis checks the exporter's locking), and the
#                           monitors those tests start (the set monitors)
#   install-deps.sh monitors  the monitors: Icinga 2, Nagios 4's daemon alone (nagios4-core: the
#                           nagios4 package adds its web interface, Apache and PHP), openssl for
#                           the certificate of Icinga's API, and Prometheus (it scrapes the
#                           exporter in a test)
#   install-deps.sh test-without-monitors  the set test less the monitors (scripts/test.sh
#                           installs these first and the monitors beside the native build)
#   install-deps.sh [all]   everything: also the benchmarks (Google Benchmark, hyperfine), the
#                           fuzzers (clang with libFuzzer) and make
# Wine: 32-bit Wine (the i386 architecture) only where this machine can start 32-bit programs;
# elsewhere 64-bit Wine and the 64-bit cross compiler, for which tests/windows/run_wine_suite.sh
# then tests the 64-bit build of the same sources. Packages already installed are not asked for
# again: when all are there, the package lists are not even updated.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
here=$(cd "$(dirname "$0")" && pwd)
set_name=${1:-all}

build=(cmake ninja-build g++ pkg-config libmicrohttpd-dev libyaml-cpp-dev libgnutls28-dev
       libcrypt-dev dpkg-dev file)
test=(googletest libgtest-dev libgmock-dev tshark
      g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine
      libmonitoring-plugin-perl python3 openssl lintian clang)
monitors=(icinga2 nagios4-core openssl prometheus)
tools=(libbenchmark-dev hyperfine clang libclang-rt-14-dev make)

if bash "$here/can-run-32bit.sh"; then
  wine_arch=i386
  test+=(wine32:i386)
else
  wine_arch=
  test+=(wine64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi

case $set_name in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}" "${monitors[@]}") ;;
  test-without-monitors) wanted=("${build[@]}" "${test[@]}") ;;
  monitors) wanted=("${monitors[@]}") ;;
  all) wanted=("${build[@]}" "${test[@]}" "${monitors[@]}" "${tools[@]}") ;;
  *)
    echo "usage: install-deps.sh [build|test|test-without-monitors|monitors|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2> /dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: the packages for '$set_name' are installed"
  exit 0
fi

if [[ -n $wine_arch ]] && ! dpkg --print-foreign-architectures | grep -qx "$wine_arch"; then
  dpkg --add-architecture "$wine_arch"
fi
apt-get update
# Without recommended packages: Wine's recommendations (graphics drivers, fonts, sound and media
# plugins) are for desktop programs; the tests run console programs. The monitors' packages ask
# to start their daemons (Icinga 2, Nagios 4, and exim4, the mail transfer agent Nagios depends
# on); these machines' policy-rc.d refuses that. Where one does start, the tests are not
# disturbed: they start their own instances, with private files and ports.
apt-get install -y --no-install-recommends "${missing[@]}"
