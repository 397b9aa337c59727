# Installs Tolvane as a desktop program (the executable, its desktop entry, its icons in the
# hicolor theme) and packs the same install tree into a Debian package: cpack -G DEB.
include(GNUInstallDirs)

# The application id: the desktop entry's name, the icon's name, the notifications'
# desktop-entry hint and the launch-at-login entry all use it.
set(TOLVANE_APP_ID tolvane)
set(TOLVANE_ICON_ARTWORK ${PROJECT_SOURCE_DIR}/resources/icons/AppIcon-light.svg)
# The hicolor theme's usual application sizes; the artwork itself is the scalable one.
set(TOLVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)

install(TARGETS tolvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/${TOLVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TOLVANE_ICON_ARTWORK}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TOLVANE_APP_ID}.svg)

# The bitmap sizes are rendered from the artwork at build time, with Qt's own SVG renderer.
add_executable(tolvane_render_icon ${PROJECT_SOURCE_DIR}/cmake/RenderIcon.cpp)
target_link_libraries(tolvane_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(TOLVANE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size IN LISTS TOLVANE_ICON_SIZES)
  list(APPEND icon_files ${TOLVANE_ICON_DIR}/${size}x${size}/${TOLVANE_APP_ID}.png)
  install(FILES ${TOLVANE_ICON_DIR}/${size}x${size}/${TOLVANE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:tolvane_render_icon> ${TOLVANE_ICON_ARTWORK} ${TOLVANE_ICON_DIR}
          ${TOLVANE_APP_ID}.png ${TOLVANE_ICON_SIZES}
  DEPENDS tolvane_render_icon ${TOLVANE_ICON_ARTWORK}
  COMMENT "Rendering the application icon"
  VERBATIM)
add_custom_target(tolvane_icons ALL DEPENDS ${icon_files})
# Building the program alone (scripts/run.sh) also makes everything the install and the package
# take, so cpack works after any build.
add_dependencies(tolvane tolvane_icons)

# The Debian package. Linked libraries are found by dpkg-shlibdeps (libqt6svg6 among them, which
# also holds the SVG image and icon plugins the tray and application icons need); the rest are
# what the program needs at run time and no linker sees: the port and process listings, the
# system opener, gio for launching desktop entries, ssh, and the icon theme the icons are
# installed into.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TOLVANE_APP_ID})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tolvane")
# The default is no address anyone reads: set a real one for a package that leaves this machine
# (lintian refuses a localhost address).
set(TOLVANE_PACKAGE_MAINTAINER "Tolvane developers <tolvane@localhost>"
    CACHE STRING "Maintainer field of the Debian package, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT ${TOLVANE_PACKAGE_MAINTAINER})
# What Debian asks of every package's documentation folder: the copyright and, for a package of
# its own making (no Debian revision), the changelog compressed without a timestamp.
set(TOLVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TOLVANE_APP_ID})
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package's changelog")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${TOLVANE_DOC_DIR})
# The manual page, in English and in Polish, compressed as Debian asks.
foreach(page tolvane.1 pl/tolvane.1)
  get_filename_component(page_dir ${page} DIRECTORY)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package/man/${page_dir})
  execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/linux/man/${page}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/man/${page}.gz RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page ${page}")
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/package/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${page_dir}/man1)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/resources/linux/man/tolvane.1 ${PROJECT_SOURCE_DIR}/resources/linux/man/pl/tolvane.1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tray utility for software developers")
set(CPACK_PACKAGE_DESCRIPTION
    "Watches the local development servers and matches them to project folders,\n"
    "runs a project's tasks, follows AI coding agents' usage and offers global\n"
    "shortcuts, launch at login and notifications from the system tray. Every text\n"
    "is in Polish and English.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qt6-translations-l10n: Qt's own dialogs and menus in Polish. qt6-image-formats-plugins: Qt's TIFF
# plugin, without which a copied image offered as TIFF alone is never recorded (tests/install checks
# the Qt plugins the program loads against this list). The clipboard uses Qt's private X11
# helpers: the symbols file of Qt's Gui library makes shlibdeps add qt6-base-abi (= this Qt release).
# The rest are the programs the binary runs by path (tests/install holds the list against it): lsof,
# ps (procps), xdg-mime (xdg-utils), gio, which starts the chosen editor's desktop entry
# (libglib2.0-bin), ssh and ssh-keygen (openssh-client).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, qt6-image-formats-plugins, lsof, procps, xdg-utils, libglib2.0-bin, hicolor-icon-theme, openssh-client")
# The terminal the program opens folders and ssh sessions in is the desktop's own
# (x-terminal-emulator, else a known emulator); without one it says so where it would open it.
# xterm alone, not as one of alternatives: any other package's terminal would satisfy an
# alternative and keep out the one that runs without fonts or a desktop of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm")
# The build folder is shared with the test build (scripts/test.sh), which is no program to ship:
# cpack refuses it and scripts/package.sh makes the release build first. The install tests pack the
# test build on purpose, saying so with TOLVANE_PACK_TEST_BUILD=1.
if(TOLVANE_TEST_BUILD)
  set(install_test_is_test_build 1)
else()
  set(install_test_is_test_build 0)
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/CPackProject.cmake CONTENT [=[
if("@install_test_is_test_build@" STREQUAL "1" AND NOT "$ENV{TOLVANE_PACK_TEST_BUILD}" STREQUAL "1")
  message(FATAL_ERROR "This build folder holds the test build (scripts/test.sh), not the program to ship: "
                      "make the package with scripts/package.sh, which builds the release first.")
endif()
]=] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package/CPackProject.cmake)
include(CPack)

# The install tree and the package are checked by tests/install/TestInstall.cpp: it installs and
# packs this build, so it needs the build folder and everything the install rules copy.
get_property(install_test GLOBAL PROPERTY TOLVANE_TEST_EXECUTABLE_install_TestInstall)
if(install_test)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/tests/install/TestInstall.cpp TARGET_DIRECTORY ${install_test}
    APPEND PROPERTY COMPILE_DEFINITIONS TOLVANE_BUILD_DIR="${CMAKE_BINARY_DIR}" TOLVANE_CMAKE="${CMAKE_COMMAND}"
    TOLVANE_CPACK="${CMAKE_CPACK_COMMAND}" TOLVANE_IS_TEST_BUILD=${install_test_is_test_build})
  add_dependencies(${install_test} tolvane tolvane_icons)
endif()
