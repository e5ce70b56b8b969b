# Writes SHA256SUMS in the current folder for the release's packages, in the
# form sha256sum -c reads.
file(GLOB packages RELATIVE ${CMAKE_CURRENT_BINARY_DIR}
     amd64/ruvel_*_amd64.deb arm64/ruvel_*_arm64.deb win64/ruvel-*-win64.zip)
list(LENGTH packages count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the release needs three packages, found: ${packages}")
endif()
set(sums "")
foreach(package IN LISTS packages)
  file(SHA256 ${package} sum)
  string(APPEND sums "${sum}  ${package}\n")
endforeach()
file(WRITE SHA256SUMS "${sums}")
message(STATUS "SHA256SUMS:\n${sums}")
