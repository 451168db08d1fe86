# Installing the game (the games directory, its manual page, the menu entry, the icons and
# the software centre's metadata) and the class server (veltrano-class, its manual page,
# its systemd unit, user and folders), uninstalling them, and the Debian package built
# from the same rules. Included by the top CMakeLists.txt.

# A game goes into the games directory (/usr/local/games, /usr/games in the package).
set(CMAKE_INSTALL_BINDIR games CACHE PATH "Where the game is installed")
set(CMAKE_INSTALL_DOCDIR share/doc/veltrano CACHE PATH "Where the licence, NEWS and README are installed")
include(GNUInstallDirs)
# Installing and packaging take what is built (make install and make package build the
# game first), so that the package test in a test run builds nothing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

add_custom_command(OUTPUT veltrano.6.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/doc/veltrano.6 > veltrano.6.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/veltrano.6)
add_custom_command(OUTPUT veltrano-class.1.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/doc/veltrano-class.1 > veltrano-class.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/veltrano-class.1)
add_custom_target(manual ALL DEPENDS veltrano.6.gz veltrano-class.1.gz)

# The component "game" is what the package holds; "docs" is the licence, NEWS and the
# README, which the package carries as its copyright, changelog and README.md.gz instead.
install(TARGETS veltrano RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${PROJECT_BINARY_DIR}/veltrano.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT game)
# The menu entry names the game by its full path: a launcher's PATH (systemd's default)
# lacks the games directory. It is written when installing, for the prefix installed to.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(game_path "${CMAKE_INSTALL_BINDIR}/veltrano")
else()
  set(game_path "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltrano")
endif()
install(CODE "set(VELTRANO_GAME \"${game_path}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/desktop/io.github.veltrano.veltrano.desktop.in\"
    \"${PROJECT_BINARY_DIR}/io.github.veltrano.veltrano.desktop\" @ONLY)" COMPONENT game)
install(FILES ${PROJECT_BINARY_DIR}/io.github.veltrano.veltrano.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES desktop/io.github.veltrano.veltrano.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
# The icon in the hicolor theme: the SVG, and each PNG at the size its name gives.
set(ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES icons/veltrano.svg DESTINATION ${ICON_THEME_DIR}/scalable/apps COMPONENT game)
file(GLOB ICON_PNGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/icons/veltrano-[0-9]*.png)
foreach(png ${ICON_PNGS})
  string(REGEX REPLACE ".*/veltrano-([0-9]+)\\.png$" "\\1" size ${png})
  install(FILES ${png} DESTINATION ${ICON_THEME_DIR}/${size}x${size}/apps RENAME veltrano.png
    COMPONENT game)
endforeach()
install(FILES LICENSE NEWS README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

# The class server is a program for the teacher and the system, not a game. Its unit goes
# under the prefix's lib/systemd/system (the package moves it to /lib, as Debian 12 has it).
# A build of the game alone without the class server's libraries installs the game only.
if(TARGET veltrano-class)
  install(TARGETS veltrano-class RUNTIME DESTINATION bin COMPONENT game)
  install(FILES ${PROJECT_BINARY_DIR}/veltrano-class.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT game)
  install(FILES tools/deb/veltrano-class.service DESTINATION lib/systemd/system COMPONENT game)
  install(FILES tools/deb/veltrano.sysusers DESTINATION lib/sysusers.d RENAME veltrano.conf
    COMPONENT game)
  install(FILES tools/deb/veltrano.tmpfiles DESTINATION lib/tmpfiles.d RENAME veltrano.conf
    COMPONENT game)
endif()

# What make install installs, built first (the install itself builds nothing).
add_custom_target(installed_programs DEPENDS veltrano manual)
if(TARGET veltrano-class)
  add_dependencies(installed_programs veltrano-class)
endif()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DINSTALLED=${PROJECT_BINARY_DIR}/installed_files.txt
    -P ${PROJECT_SOURCE_DIR}/tools/uninstall.cmake)

# The Debian package, veltrano_<version>_<arch>.deb in VELTRANO_PACKAGE_DIR: the game and
# the class server, so it is made only by a build that has both.
set(VELTRANO_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the Debian package is written")
if(TARGET veltrano-class)
  add_custom_target(deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/make_deb.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
      ${PROJECT_VERSION} ${VELTRANO_PACKAGE_DIR}
    DEPENDS veltrano veltrano-class manual
    VERBATIM)
else()
  add_custom_target(deb
    COMMAND ${CMAKE_COMMAND} -E echo "veltrano: the package holds veltrano-class, which this build lacks (its libraries were missing when it was configured)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
