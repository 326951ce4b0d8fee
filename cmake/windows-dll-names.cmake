# Read after CMake's platform files in the 32-bit Windows cross build (the toolchain file names it
# as CMAKE_USER_MAKE_RULES_OVERRIDE), so that it can change what those files set.

# A DLL is named as Windows programs import it, "Drovik.dll", not "libDrovik.dll". The import
# library keeps its usual name, libDrovik.dll.a.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# The S7 library exports its stdcall functions under their plain names (Cli_Create, not
# Cli_Create@0), as every library of the Cli_ interface does. --kill-at strips the decoration from
# the export table, but the import library ld writes alongside then defines the plain symbols too,
# while a caller compiled against the header references the decorated ones (_Cli_Create@0). So the
# link writes the exports as a .def file instead, and stdcall-implib.cmake builds the import
# library from it with dlltool: decorated symbols that import the plain names.
foreach(lang C CXX)
  string(REPLACE "-Wl,--out-implib,<TARGET_IMPLIB>"
                 "-Wl,--kill-at -Wl,--output-def,<OBJECT_DIR>/exports.def"
                 CMAKE_${lang}_CREATE_SHARED_LIBRARY "${CMAKE_${lang}_CREATE_SHARED_LIBRARY}")
  list(APPEND CMAKE_${lang}_CREATE_SHARED_LIBRARY
       "${CMAKE_COMMAND} -DDEF_FILE=<OBJECT_DIR>/exports.def -DDLL=<TARGET> -DIMPLIB=<TARGET_IMPLIB> -DDLLTOOL=${CMAKE_DLLTOOL} -P ${CMAKE_CURRENT_LIST_DIR}/stdcall-implib.cmake")
endforeach()
