# Windows: the administrator's kit, a zip (cpack -G ZIP; packaging/make_release.sh builds the
# 32-bit programs and calls it). One folder, Kelvarn-VERSION-win32, holding the sensor, its
# library, the profile checker and the probe, stripped; the dialect record for the EXE/XML
# sensors, the example profile and INSTALL.txt, with CR LF line ends as Windows editors and the
# monitor's administrators expect.
install(TARGETS kelvarn prfcheck s7read RUNTIME DESTINATION . COMPONENT kit)
# The DLL alone: its import library is for linking, not for the monitor's machine.
install(TARGETS Drovik RUNTIME DESTINATION . COMPONENT kit
        ARCHIVE DESTINATION lib COMPONENT import_library EXCLUDE_FROM_ALL)

# kelvarn_crlf_copy(SOURCE DESTINATION): writes SOURCE with CR LF line ends, whatever its own
# are; the copy is made again when SOURCE changes.
function(kelvarn_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(kit_texts ${CMAKE_CURRENT_BINARY_DIR}/kit)
file(MAKE_DIRECTORY ${kit_texts})
file(WRITE ${kit_texts}/Kelvarn.Dialect "Xml\r\n")
kelvarn_crlf_copy(${PROJECT_SOURCE_DIR}/examples/Plant1.Prf ${kit_texts}/Plant1.Prf)
kelvarn_crlf_copy(${CMAKE_CURRENT_SOURCE_DIR}/INSTALL.txt ${kit_texts}/INSTALL.txt)
install(FILES ${kit_texts}/Kelvarn.Dialect ${kit_texts}/Plant1.Prf ${kit_texts}/INSTALL.txt
        DESTINATION . COMPONENT kit)
# The value lookups of the health entries' channels, for the monitor's lookups\custom folder;
# written with CR LF already, and checked against the sensor's table by prtg_lookup_test.
file(GLOB kit_lookups ${CMAKE_CURRENT_SOURCE_DIR}/lookups/*.ovl)
install(FILES ${kit_lookups} DESTINATION lookups COMPONENT kit)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(kit_platform win64)
else()
  set(kit_platform win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME Kelvarn-${KELVARN_VERSION}-${kit_platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL kit)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
