# Install layout and the Debian package (CPack, DEB generator).
#
# The console and its updater share a program folder, /usr/lib/varnex: the console
# starts "update" from its own folder and both read cfg.ini and app.ini there. Those two
# files are configuration, so they live in /etc/varnex as conffiles and the program
# folder holds symbolic links to them. The marker file "package-managed" tells the
# updater that the package manager updates this installation, and the console that the
# folder is not its to write. varnexctl and varnex-server go on the PATH.
#
# The layout is the Debian package's; install with DESTDIR (or through CPack) rather
# than into a live prefix.

# The package needs the console; builds without Qt (the sanitizer builds) have nothing
# to package.
if(NOT VARNEX_WITH_QT)
  return()
endif()

set(varnex_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(varnex_generated ${CMAKE_BINARY_DIR}/packaging)
set(varnex_program_folder lib/varnex)
set(varnex_config_folder /etc/varnex)

# The changelog's newest entry names the version the package gets from project().
file(STRINGS ${varnex_packaging}/changelog varnex_changelog_head LIMIT_COUNT 1)
if(NOT varnex_changelog_head MATCHES "^varnex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${varnex_changelog_head}\"; "
                      "add an entry for version ${PROJECT_VERSION}")
endif()

# Files made at build time: the settings files in GBK (the console reads GBK; sources
# are UTF-8), and the manual pages and changelog compressed the Debian way (-9, no name
# or time stamp, so the package is reproducible).
find_program(VARNEX_ICONV iconv REQUIRED)
find_program(VARNEX_GZIP gzip REQUIRED)
set(varnex_package_files)
foreach(ini cfg.ini app.ini)
  add_custom_command(
    OUTPUT ${varnex_generated}/${ini}
    COMMAND ${VARNEX_ICONV} -f UTF-8 -t GBK -o ${varnex_generated}/${ini}
            ${varnex_packaging}/${ini}
    DEPENDS ${varnex_packaging}/${ini}
    COMMENT "Converting ${ini} to GBK"
    VERBATIM)
  list(APPEND varnex_package_files ${varnex_generated}/${ini})
endforeach()
foreach(source man/varnexctl.1 man/varnex-server.1 changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${varnex_generated}/${name}.gz
    COMMAND sh -c "${VARNEX_GZIP} -9nc \"$1\" > \"$2\"" sh ${varnex_packaging}/${source}
            ${varnex_generated}/${name}.gz
    DEPENDS ${varnex_packaging}/${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND varnex_package_files ${varnex_generated}/${name}.gz)
endforeach()
add_custom_target(varnex_package_files ALL DEPENDS ${varnex_package_files})

# What a package build needs built, without the tests and benchmarks.
add_custom_target(varnex_installed)
add_dependencies(varnex_installed Varnex update varnexctl varnex-server varnex_package_files)

# The program folder's links to the conffiles.
file(MAKE_DIRECTORY ${varnex_generated}/links)
foreach(ini cfg.ini app.ini)
  file(CREATE_LINK ${varnex_config_folder}/${ini} ${varnex_generated}/links/${ini} SYMBOLIC)
endforeach()

install(TARGETS Varnex update RUNTIME DESTINATION ${varnex_program_folder})
install(FILES ${varnex_packaging}/package-managed ${varnex_generated}/links/cfg.ini
              ${varnex_generated}/links/app.ini
        DESTINATION ${varnex_program_folder})
install(FILES ${varnex_generated}/cfg.ini ${varnex_generated}/app.ini
        DESTINATION ${varnex_config_folder})
install(TARGETS varnexctl varnex-server RUNTIME DESTINATION bin)
install(FILES ${varnex_generated}/varnexctl.1.gz ${varnex_generated}/varnex-server.1.gz
        DESTINATION share/man/man1)
install(FILES ${varnex_packaging}/varnex.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/varnex.png
        DESTINATION share/icons/hicolor/32x32/apps)
install(FILES ${varnex_packaging}/varnex-server.service DESTINATION lib/systemd/system)
install(FILES ${varnex_packaging}/varnex-server.sysusers DESTINATION lib/sysusers.d
        RENAME varnex-server.conf)
install(FILES ${varnex_packaging}/varnex-server.default DESTINATION /etc/default
        RENAME varnex-server)
install(FILES ${varnex_packaging}/copyright ${varnex_generated}/changelog.gz
        DESTINATION share/doc/varnex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnex)
set(CPACK_PACKAGE_VENDOR Holvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varnex maintainers <maintainers@varnex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "administration console for a push-to-talk intercom service")
set(CPACK_PACKAGE_DESCRIPTION
    "Varnex administers a push-to-talk intercom service: accounts in levels,
units, talk groups, intercom terminals and service devices, with renewals,
bulk changes, CSV export and import, and data migration between servers.

The package holds the console (a Qt 6 desktop program with a menu entry),
its updater, varnexctl (a command-line client for scripts) and varnex-server,
a reference intercom server with a systemd unit that is not enabled by
default.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not libraries, so not found by the shared-library scan: the service's user comes from
# systemd-sysusers, and Chinese text needs a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd-sysusers")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${varnex_packaging}/debian/conffiles ${varnex_packaging}/debian/postinst
    ${varnex_packaging}/debian/prerm ${varnex_packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
