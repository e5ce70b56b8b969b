# Two builds of the same source give the same bytes, wherever they are made
# and whenever.
#
# The paths of the source and the build folder are left out of the program's
# debugging notes, from which its build ID is made.
# As options of their own, so that a path with spaces stays one argument.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=/source=. RUVEL_HAS_FILE_PREFIX_MAP)
if(RUVEL_HAS_FILE_PREFIX_MAP)
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()

# One date for everything the build stamps: the change log, the manual
# page, the files in the packages and the Windows program's header. It is
# SOURCE_DATE_EPOCH when that is set, otherwise the last commit's date,
# otherwise (a source tree without git, such as an unpacked tarball) the
# time the change log was last changed.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(RUVEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(RUVEL_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                    OUTPUT_VARIABLE RUVEL_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures afresh, so that its date is the one taken.
    foreach(git_state .git/HEAD .git/logs/HEAD)
      if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${git_state}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${git_state}")
      endif()
    endforeach()
  endif()
  if(NOT RUVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in" RUVEL_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT RUVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not \"${RUVEL_SOURCE_DATE_EPOCH}\"")
endif()

# string(TIMESTAMP) reads the date from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${RUVEL_SOURCE_DATE_EPOCH}")
string(TIMESTAMP RUVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP RUVEL_MANUAL_DATE "%Y-%m-%d" UTC)

# The linker stamps a Windows program with SOURCE_DATE_EPOCH when it is set.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
             "\"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=${RUVEL_SOURCE_DATE_EPOCH}")

# cpack dates the files in the .deb and the .zip by the same variable: see
# cpack_project.cmake.in.
