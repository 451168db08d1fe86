# The distribution's hardening flags for every native build but a Debug one: fortified
# functions, the stack protector, read-only relocations and immediate binding, as
# dpkg-buildflags gives them. The build's own paths are mapped to "." so that the
# binary, and the package made from it, do not depend on where they were built.
# Included by the top CMakeLists.txt before any target.

option(VELTRANO_HARDENING "Build with dpkg-buildflags' hardening flags (not in Debug builds)" ON)

# dpkg-buildflags' flags of one kind, without those that CMake's build type chooses
# (-g, -O) and without its own prefix map, which names the directory it ran in.
function(veltrano_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
# Reached through a symbolic link, the compiler's own working folder is the real path, which
# the debug information (and the build ID made from it) would keep: mapped the same way.
file(REAL_PATH ${PROJECT_SOURCE_DIR} real_source_dir)
file(REAL_PATH ${PROJECT_BINARY_DIR} real_binary_dir)
if(NOT real_source_dir STREQUAL PROJECT_SOURCE_DIR OR NOT real_binary_dir STREQUAL PROJECT_BINARY_DIR)
  add_compile_options(-ffile-prefix-map=${real_source_dir}=. -ffile-prefix-map=${real_binary_dir}=.)
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(VELTRANO_HARDENING AND NOT CMAKE_BUILD_TYPE STREQUAL Debug)
  if(DPKG_BUILDFLAGS)
    veltrano_buildflags(CPPFLAGS cppflags)
    veltrano_buildflags(CXXFLAGS cxxflags)
    veltrano_buildflags(LDFLAGS ldflags)
    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})
    message(STATUS "Hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
  else()
    message(STATUS "Hardening flags: none (dpkg-buildflags, from dpkg-dev, is missing)")
  endif()
endif()
