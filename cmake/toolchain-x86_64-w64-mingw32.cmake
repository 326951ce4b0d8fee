# Cross build for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
# Not a product build: the Windows end-to-end suite runs it under 64-bit Wine on machines whose
# kernel cannot execute 32-bit programs (see tests/windows/run_wine_suite.sh), so that the
# Windows platform layer, Winsock transport and Windows paths are still exercised there.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVARN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
