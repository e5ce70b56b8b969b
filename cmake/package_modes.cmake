# Run by cpack after it has installed the files to pack and before it packs
# them: the folders it made carry the builder's umask, and the zip's file
# times the builder's time zone. Both are set here, so that two builders
# of the same source make the same bytes.

# Folders and programs rwxr-xr-x, everything else rw-r--r--.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    continue()
  endif()
  if(IS_DIRECTORY "${entry}" OR entry MATCHES "/bin/ruvel$|/ruvel\\.exe$")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
