# The release, as the `release` workflow preset builds it: the amd64 Debian
# package, the arm64 one and the Windows zip, each configured afresh in a
# folder of its own below this build, and SHA256SUMS over the three.
set(source ${CMAKE_CURRENT_SOURCE_DIR})
set(amd64_options -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
set(arm64_options -DCMAKE_TOOLCHAIN_FILE=${source}/cmake/aarch64-linux-gnu.cmake)
set(win64_options -DCMAKE_TOOLCHAIN_FILE=${source}/cmake/mingw-w64.cmake)
set(release_commands)
foreach(kind IN ITEMS amd64 arm64 win64)
  list(APPEND release_commands
       COMMAND ${CMAKE_COMMAND} -S ${source} -B ${kind} ${${kind}_options}
       COMMAND ${CMAKE_COMMAND} --build ${kind} --target package)
endforeach()
add_custom_target(release ALL ${release_commands}
  COMMAND ${CMAKE_COMMAND} -P ${source}/cmake/sha256sums.cmake
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Building the release packages"
  VERBATIM)
