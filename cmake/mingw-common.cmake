# The MinGW-w64 cross build for Windows, shared by the 32-bit toolchain (the product) and the 64-bit
# one (the Windows tests on machines that cannot run 32-bit code). The including file sets
# CMAKE_SYSTEM_PROCESSOR and KELVARN_MINGW_TRIPLE.
#
# The results, Kelvarn.exe and Drovik.dll, must run on a plain Windows machine: they may need no
# DLL beyond the system's and Drovik.dll. So the C++ runtime, libgcc and winpthread are linked
# statically into both.
set(CMAKE_SYSTEM_NAME Windows)

# The "-posix" compilers use the winpthread thread model, which std::thread and std::mutex need.
set(CMAKE_C_COMPILER ${KELVARN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVARN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVARN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELVARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 reports -Wrestrict inside libstdc++'s std::string assignment when it inlines it at -O2
# for these targets (an overlap of "2147483650 or more bytes" for `s = cond ? "1" : "0"`), a known
# false positive of that compiler (GCC bugs 105329, 105651). The native build keeps the warning.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# -static makes the driver take libstdc++, libgcc and libwinpthread from their archives; the
# explicit -static-lib* flags say the same for readers and for drivers that treat them apart.
# Drovik.dll is still linked through its import library (a file path, not a -l search).
set(KELVARN_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KELVARN_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${KELVARN_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${KELVARN_STATIC_RUNTIME}")
set(CMAKE_DLLTOOL ${KELVARN_MINGW_TRIPLE}-dlltool)

# DLL names without "lib" and stdcall exports under plain names: both change settings of CMake's
# platform files, which are read after this file, so they live in a file read after those.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/windows-dll-names.cmake)
