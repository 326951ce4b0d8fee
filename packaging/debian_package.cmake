# Linux: the install rules (cmake --install BUILD --prefix DIR) and the Debian package.
#
# DIR/bin holds the programs, DIR/lib/kelvarn the library: a directory of the package's own, as
# Debian keeps a library that no other package links (in /usr/lib the library would be a public
# one, with a versioned name and a package of its own). Each program finds the library through
# its rpath, $ORIGIN/../lib/kelvarn, also when it is started through a link in a monitor's plugin
# directory (the link is resolved to the program's own place); the rpath's second part, $ORIGIN,
# finds it when programs and library are copied side by side.
set(KELVARN_LIBRARY_DIR lib/kelvarn)
set(programs kelvarn kelvarn-exporter prfcheck s7read)
set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KELVARN_LIBRARY_DIR}:$ORIGIN")
# An install from a tree that has not built all of them (the quick start builds only the sensor
# and the simulated controller) stops before it copies anything, and says what to run, rather
# than leaving a program without its library.
foreach(target ${programs} Drovik)
  install(CODE "if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
    message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> is not built: run cmake --build on this tree first\")
  endif()" COMPONENT programs)
endforeach()
install(TARGETS ${programs} RUNTIME DESTINATION bin COMPONENT programs)
install(TARGETS Drovik LIBRARY DESTINATION ${KELVARN_LIBRARY_DIR} COMPONENT programs)
# The simulated controller stays out: it is a test tool that serves made-up controller memory on
# a port, nothing a plant's monitor should have.

# What only the package installs (component `debian`, left out of a plain cmake --install): the
# sensor directory with the dialect record for the Nagios-family monitors and the example profile,
# the exporter's systemd unit, the sensor's link in the Nagios plugin directory, and the documents
# Debian asks of every package. The maintainer scripts make the user and group and set the sensor
# directory's group (packaging/debian/postinst).
set(debian ${CMAKE_CURRENT_SOURCE_DIR}/debian)
install(FILES ${debian}/Kelvarn.Dialect ${PROJECT_SOURCE_DIR}/examples/Plant1.Prf
        DESTINATION /etc/kelvarn COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian}/kelvarn-exporter.service
        DESTINATION /lib/systemd/system COMPONENT debian EXCLUDE_FROM_ALL)
# The link is relative, as Debian wants a link within /usr: the plugin directory of Nagios 4,
# Icinga 2 and the monitoring plugins, where the check commands of docs/nagios.md find it.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins)
file(CREATE_LINK ../../../bin/kelvarn ${CMAKE_CURRENT_BINARY_DIR}/plugins/kelvarn SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/plugins/kelvarn
        DESTINATION lib/nagios/plugins COMPONENT debian EXCLUDE_FROM_ALL)
# Debian's changelog is compressed with the name and time stamp left out, so that the same
# sources give the same package.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog)
execute_process(COMMAND gzip -9 -n -c ${debian}/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/debian/changelog failed")
endif()
install(FILES ${debian}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION share/doc/kelvarn COMPONENT debian EXCLUDE_FROM_ALL)

# One package of both components. It installs under /usr; /etc and /lib/systemd are written as
# absolute paths, which CPack puts below its staging directory (DESTDIR).
set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME kelvarn)
set(KELVARN_PACKAGE_MAINTAINER "Kelvarn maintainers <maintainers@kelvarn.example.org>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary is the synopsis line; this is the long description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The sensor reads the values a profile names from an S7-300/400/1200/1500
controller or a LOGO! module over ISO-on-TCP and prints them in the dialect of
the monitor that starts it: a Nagios plugin (Nagios 4, Icinga 2, Checkmk), the
Prometheus text format, or PRTG's script sensor formats. The package also holds
the Prometheus exporter (kelvarn --serve, a systemd service on loopback), the
profile checker prfcheck and the probe s7read.")
# The libraries come from dpkg-shlibdeps; adduser is what the maintainer scripts run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${debian}/conffiles ${debian}/postinst ${debian}/prerm ${debian}/postrm ${debian}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
