# Packages for people who do not build from source, made by
# `cmake --build <dir> --target package`: a Debian package in a native
# build, a zip holding ruvel.exe in the Windows cross-build.

# The project has no mail address; .invalid says so and never delivers.
set(RUVEL_MAINTAINER "the ruvel authors <ruvel@ruvel.invalid>")

set(CPACK_PACKAGE_NAME ruvel)
set(CPACK_PACKAGE_VENDOR "the ruvel authors")
set(CPACK_PACKAGE_CONTACT ${RUVEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the song and fade lengths of SPC sound files")
set(CPACK_PACKAGE_DESCRIPTION
    "ruvel writes the two playing-time fields of the ID666 tag in the header of an\n"
    "SPC sound file, the memory dump of a game console's sound processor: the song\n"
    "length in seconds and the fade length in milliseconds, which players read to\n"
    "know when to fade and stop. It asks for both at the console, or reads them\n"
    "from standard input in scripts, and writes them in place in one write,\n"
    "leaving every other byte alone. Nothing is written unless both answers are\n"
    "good.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ruvel-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RUVEL_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(RUVEL_LIBC_FROM_SYMBOLS OFF)
  if(CMAKE_CROSSCOMPILING)
    # dpkg names this machine's architecture; a cross-build names the
    # target's, and its dependency on libc6 is read from the program.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    else()
      message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(RUVEL_LIBC_FROM_SYMBOLS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()

  # The package's own documents, which a source install leaves out: the
  # copyright file and the change log, compressed as Debian expects.
  configure_file(packaging/changelog.in changelog @ONLY)
  add_custom_command(OUTPUT changelog.gz
    COMMAND gzip -9nkf changelog
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
    COMMENT "Compressing the change log")
  add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
  install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  # Everything a source install gets, and those documents besides.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
endif()

# Settings that cpack works out when it packs: the source date, and a
# cross-built package's dependencies.
if(NOT DEFINED RUVEL_LIBC_FROM_SYMBOLS)
  set(RUVEL_LIBC_FROM_SYMBOLS OFF)
endif()
configure_file(cmake/cpack_project.cmake.in cpack_project.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack_project.cmake
              INPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack_project.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_project.cmake)
# The builder's umask and time zone changing nothing in the packages.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb_members.cmake)
set(CPACK_RUVEL_AR ${CMAKE_AR})

include(CPack)
