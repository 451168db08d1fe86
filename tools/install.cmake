# Installing the game (the games directory, its manual page, the README), uninstalling
# it, and the Debian package that CPack builds from the same rules. Included by the
# top CMakeLists.txt.

# A game goes into the games directory (/usr/local/games, /usr/games in the package).
set(CMAKE_INSTALL_BINDIR games CACHE PATH "Where the game is installed")
set(CMAKE_INSTALL_DOCDIR share/doc/veltrano CACHE PATH "Where the README is installed")
include(GNUInstallDirs)
# Installing and packaging take what is built (make install and make package build the
# game first), so that the package test in a test run builds nothing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

add_custom_command(OUTPUT veltrano.6.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/doc/veltrano.6 > veltrano.6.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/veltrano.6)
add_custom_target(manual ALL DEPENDS veltrano.6.gz)

install(TARGETS veltrano RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/veltrano.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DINSTALLED=${PROJECT_BINARY_DIR}/installed_files.txt
    -P ${PROJECT_SOURCE_DIR}/tools/uninstall.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrano)
set(CPACK_PACKAGE_CONTACT "Veltrano developers <veltrano@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz game on the capitals of the fifty U.S. states")
set(CPACK_PACKAGE_DESCRIPTION "Veltrano asks for the capitals of the fifty U.S. states on\n\
an 80 x 25 colour character screen in the terminal, on a track of fifty levels\n\
to a final contest.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
