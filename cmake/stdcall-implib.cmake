# Builds the import library of a DLL linked with --kill-at (see windows-dll-names.cmake).
#
#   cmake -DDEF_FILE=exports.def -DDLL=Drovik.dll -DIMPLIB=libDrovik.dll.a -DDLLTOOL=dlltool -P ...
#
# The linker's .def lists a stdcall export as "Cli_Create = Cli_Create@0 @1" (plain exported name
# = decorated symbol). dlltool wants the decorated name, "Cli_Create@0 @1", and with --kill-at it
# then makes the import library define _Cli_Create@0 and import it as "Cli_Create".
foreach(var DEF_FILE DLL IMPLIB DLLTOOL)
  if(NOT ${var})
    message(FATAL_ERROR "stdcall-implib.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${DEF_FILE}" def_lines)
set(stdcall_def "")
foreach(line IN LISTS def_lines)
  string(REGEX REPLACE "^([ \t]*)[A-Za-z0-9_]+[ \t]*=[ \t]*([^ \t]+@[0-9]+)" "\\1\\2" line "${line}")
  string(APPEND stdcall_def "${line}\n")
endforeach()
set(stdcall_def_file "${DEF_FILE}.stdcall")
file(WRITE "${stdcall_def_file}" "${stdcall_def}")

get_filename_component(dll_name "${DLL}" NAME)
execute_process(
  COMMAND "${DLLTOOL}" --kill-at --input-def "${stdcall_def_file}" --dllname "${dll_name}"
          --output-lib "${IMPLIB}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dlltool failed (${result}) for ${dll_name}")
endif()
