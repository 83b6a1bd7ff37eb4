# Installing like a Linux desktop application: the bundle tree in one folder
# (root-owned when root installs it, writable by nobody else), a launcher on the
# PATH, a desktop entry, the icon in the hicolor theme and AppStream metainfo.
# The same tree makes the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(SORVANE_INSTALL_BUNDLE_DIR "/opt/sorvane/Sorvane.app" CACHE PATH
    "Where the installed bundle tree goes (absolute, or relative to the install prefix)")
set(SORVANE_LAUNCHER_NAME "sorvane")
set(SORVANE_RELEASE_DATE "2026-12-16" CACHE STRING "Release date in the AppStream metainfo")

if(IS_ABSOLUTE "${SORVANE_INSTALL_BUNDLE_DIR}")
  set(sorvane_installed_bundle "${SORVANE_INSTALL_BUNDLE_DIR}")
else()
  set(sorvane_installed_bundle "${CMAKE_INSTALL_PREFIX}/${SORVANE_INSTALL_BUNDLE_DIR}")
endif()
set(sorvane_installed_contents "${SORVANE_INSTALL_BUNDLE_DIR}/Contents")

# Nothing group- or world-writable, whatever the installer's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(sorvane_data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(sorvane_program_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The bundle: executable, Info.plist, artwork and the links to the repair tools.
install(TARGETS Sorvane RUNTIME DESTINATION "${sorvane_installed_contents}/MacOS" PERMISSIONS ${sorvane_program_mode})
install(FILES "${SORVANE_CONTENTS_DIR}/Info.plist" DESTINATION "${sorvane_installed_contents}"
        PERMISSIONS ${sorvane_data_mode})
foreach(art MirelShield MirelSidebarWave MirelRemovalIllustration)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/artwork/${art}.svg" DESTINATION "${sorvane_installed_contents}/Resources"
          PERMISSIONS ${sorvane_data_mode})
endforeach()
# Links are made in the build folder and installed as links (a link made by an
# install script would bring its folders with the installer's umask).
set(sorvane_links "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${sorvane_links}/Tools")
# Links to the system's repair tools where this machine has them (the package depends on them).
foreach(tool qpdf ffmpeg ffprobe)
  find_program(sorvane_install_tool_${tool} ${tool} PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
  file(REMOVE "${sorvane_links}/Tools/${tool}")
  if(sorvane_install_tool_${tool})
    file(CREATE_LINK "/usr/bin/${tool}" "${sorvane_links}/Tools/${tool}" SYMBOLIC)
    install(FILES "${sorvane_links}/Tools/${tool}" DESTINATION "${sorvane_installed_contents}/Resources/Tools")
  endif()
endforeach()

# The privileged helper, where the build has it, inside the bundle where the
# application registers it from.
foreach(helper_target app.sorvane.KeldrithV5 sorvane_helper)
  if(TARGET ${helper_target})
    install(TARGETS ${helper_target} RUNTIME DESTINATION "${sorvane_installed_contents}/Library/LaunchServices"
            PERMISSIONS ${sorvane_program_mode})
    install(FILES "${SORVANE_CONTENTS_DIR}/Library/LaunchDaemons/${SORVANE_HELPER_LABEL}.plist"
            DESTINATION "${sorvane_installed_contents}/Library/LaunchDaemons" PERMISSIONS ${sorvane_data_mode})
    break()
  endif()
endforeach()

# The launcher: a link to the bundle's executable, which finds its bundle
# through the link.
file(REMOVE "${sorvane_links}/${SORVANE_LAUNCHER_NAME}")
file(CREATE_LINK "${sorvane_installed_bundle}/Contents/MacOS/Sorvane" "${sorvane_links}/${SORVANE_LAUNCHER_NAME}" SYMBOLIC)
install(FILES "${sorvane_links}/${SORVANE_LAUNCHER_NAME}" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Desktop integration.
configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/Sorvane.desktop.in"
               "${CMAKE_BINARY_DIR}/desktop/${SORVANE_BUNDLE_IDENTIFIER}.desktop" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/resources/desktop/Sorvane.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/desktop/${SORVANE_BUNDLE_IDENTIFIER}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/desktop/${SORVANE_BUNDLE_IDENTIFIER}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" PERMISSIONS ${sorvane_data_mode})
install(FILES "${CMAKE_BINARY_DIR}/desktop/${SORVANE_BUNDLE_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" PERMISSIONS ${sorvane_data_mode})
# The administrator approval of the proxy reset and the right of the person at
# the seat to have removable drives read (polkit reads /usr/share, the
# package's prefix).
foreach(action reset-proxy read-removable-drive)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/polkit/${SORVANE_BUNDLE_IDENTIFIER}.${action}.policy"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions" PERMISSIONS ${sorvane_data_mode})
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/resources/package/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${SORVANE_LAUNCHER_NAME}" PERMISSIONS ${sorvane_data_mode})
install(FILES "${CMAKE_SOURCE_DIR}/resources/artwork/MirelShield.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${SORVANE_BUNDLE_IDENTIFIER}.svg" PERMISSIONS ${sorvane_data_mode})

# The Debian package of the same tree. Its dependencies: the shared libraries
# (found by dpkg-shlibdeps) and the programs the application starts.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VENDOR "Sorvane")
set(CPACK_PACKAGE_CONTACT "Sorvane <support@sorvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop maintenance utility: clean application removal, repair and recovery")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qpdf, ffmpeg, zip, unzip, lsof, procps, util-linux, perl, pkexec, polkitd, systemd, libglib2.0-bin, qt6-image-formats-plugins"
    CACHE STRING "Programs and plugins the application needs at run time")
# Added later, so also appended in builds whose cache holds the list from
# before: Chinese headings need a CJK family with a real bold face, and Qt's
# own dialogs and buttons speak the window's language only with Qt's translations.
foreach(needed fonts-noto-cjk qt6-translations-l10n)
  if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS MATCHES "(^|, )${needed}(,|$)")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${needed}")
  endif()
endforeach()
set(CPACK_STRIP_FILES ON)
# Removing the package stops and removes the Recovery Reader the application
# registered (its units, the daemon's copy and the allowed-clients list).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/resources/package/prerm"
    "${CMAKE_SOURCE_DIR}/resources/package/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(NOT SORVANE_BUILD_TESTS)
  return()
endif()

# The installed tree, checked in a temporary DESTDIR.
sorvane_isolated_test(InstalledTree ${CMAKE_SOURCE_DIR}/tests/install/InstalledTreeTest.sh ${CMAKE_BINARY_DIR})
# The package, built once for the tests that look into it or install it.
set(sorvane_test_package ${CMAKE_BINARY_DIR}/test-package)
sorvane_isolated_test(DebianPackageBuild
  ${CMAKE_SOURCE_DIR}/tests/install/build-package.sh ${CMAKE_BINARY_DIR} ${sorvane_test_package})
sorvane_isolated_test(DebianPackageTree ${CMAKE_SOURCE_DIR}/tests/install/InstalledTreeTest.sh ${CMAKE_BINARY_DIR}
  --package ${sorvane_test_package}/sorvane.deb)
# Install, registration of the Recovery Reader (as root and as a user polkit
# approves), the metadata read through the socket-activated daemon,
# unregistration and purge, in a Debian root booted under systemd-nspawn.
sorvane_isolated_test(DebianPackageUnderSystemd
  ${CMAKE_SOURCE_DIR}/tests/support/vm/nspawn-boot.sh --package ${sorvane_test_package}/sorvane.deb
    ${CMAKE_SOURCE_DIR}/tests/support/vm/package-lifecycle.sh)
set_tests_properties(DebianPackageBuild PROPERTIES FIXTURES_SETUP sorvane_package SKIP_RETURN_CODE 77 TIMEOUT 600)
set_tests_properties(DebianPackageTree PROPERTIES FIXTURES_REQUIRED sorvane_package TIMEOUT 300)
set_tests_properties(DebianPackageUnderSystemd PROPERTIES FIXTURES_REQUIRED sorvane_package SKIP_RETURN_CODE 77
  TIMEOUT 1800)
