# Run by cpack after it has made the packages. The members of a .deb (an ar
# archive) keep the modes that the builder's umask gave them when cpack
# wrote them; ar's deterministic mode writes them again as rw-r--r--, owned
# by root, dated 1970, for every builder alike.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(members "${package}.members")
  file(REMOVE_RECURSE "${members}")
  file(MAKE_DIRECTORY "${members}")
  execute_process(COMMAND "${CPACK_RUVEL_AR}" x "${package}" WORKING_DIRECTORY "${members}" RESULT_VARIABLE failed)
  if(NOT failed)
    file(REMOVE "${package}")
    # In the order dpkg requires.
    execute_process(COMMAND "${CPACK_RUVEL_AR}" rcD "${package}" debian-binary control.tar.gz data.tar.gz
                    WORKING_DIRECTORY "${members}" RESULT_VARIABLE failed)
  endif()
  file(REMOVE_RECURSE "${members}")
  if(failed)
    message(FATAL_ERROR "cannot write the members of ${package} again")
  endif()
endforeach()
