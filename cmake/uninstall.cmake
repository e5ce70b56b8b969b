# Removes what the last install wrote, as install_manifest.txt lists it, and
# then each folder on the way to those files that is left empty, up to the
# install's prefix, which stays. Says what it removes. Run by the uninstall
# target:
#   cmake -DMANIFEST=build/install_manifest.txt -DPREFIX_FILE=build/install_prefix.txt -P uninstall.cmake
# The manifest is read line by line, never as a CMake list, so that a name
# may hold any character but a newline, a semicolon included.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (nothing was installed from this build)")
endif()
file(READ "${MANIFEST}" manifest)
set(prefix "")
if(EXISTS "${PREFIX_FILE}")
  file(READ "${PREFIX_FILE}" prefix)
endif()

while(NOT manifest STREQUAL "")
  string(FIND "${manifest}" "\n" end)
  if(end EQUAL -1)
    set(path "${manifest}")
    set(manifest "")
  else()
    string(SUBSTRING "${manifest}" 0 ${end} path)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${manifest}" ${next} -1 manifest)
  endif()
  if(path STREQUAL "")
    continue()
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  # The folders on the way, deepest first, within the prefix (which ends in
  # a slash) and not the prefix itself.
  get_filename_component(folder "${path}" DIRECTORY)
  string(LENGTH "${prefix}" prefix_length)
  while(NOT prefix STREQUAL "")
    string(LENGTH "${folder}/" folder_length)
    if(folder_length LESS_EQUAL prefix_length)
      break()
    endif()
    string(SUBSTRING "${folder}/" 0 ${prefix_length} start)
    if(NOT start STREQUAL prefix)
      break()
    endif()
    # rmdir removes only an empty folder.
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
    if(NOT kept EQUAL 0)
      break()
    endif()
    message(STATUS "Removed ${folder}/")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endwhile()
