# The hardening flags Debian gives every package it builds: a stack
# protector, fortified libc calls where optimising, stack-clash and
# control-flow protection, read-only relocations bound at start-up, and a
# position-independent executable. Each is added only where the compiler and
# linker take it, and ahead of CXXFLAGS and LDFLAGS, so that a user's or a
# distribution's own flags come later on the command line and win.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(ruvel_hardening_compile "")
set(ruvel_hardening_link "")

function(ruvel_try_compile_flag flag name)
  check_cxx_compiler_flag(${flag} ${name})
  if(${name})
    set(ruvel_hardening_compile "${ruvel_hardening_compile} ${flag}" PARENT_SCOPE)
  endif()
endfunction()

function(ruvel_try_link_flag flag name)
  check_linker_flag(CXX ${flag} ${name})
  if(${name})
    set(ruvel_hardening_link "${ruvel_hardening_link} ${flag}" PARENT_SCOPE)
  endif()
endfunction()

ruvel_try_compile_flag(-fstack-protector-strong RUVEL_HAS_STACK_PROTECTOR)
if(NOT WIN32)
  # Windows programs probe their stack already, and the control-flow marks
  # are notes in ELF programs, which Windows does not read.
  ruvel_try_compile_flag(-fstack-clash-protection RUVEL_HAS_STACK_CLASH_PROTECTION)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    ruvel_try_compile_flag(-fcf-protection RUVEL_HAS_CF_PROTECTION)
  endif()
  ruvel_try_link_flag(-Wl,-z,relro RUVEL_HAS_RELRO)
  ruvel_try_link_flag(-Wl,-z,now RUVEL_HAS_BIND_NOW)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
endif()

set(CMAKE_CXX_FLAGS "${ruvel_hardening_compile} ${CMAKE_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS "${ruvel_hardening_link} ${CMAKE_EXE_LINKER_FLAGS}")

# Fortified calls need the optimiser; a _FORTIFY_SOURCE of the user's own is
# left alone rather than redefined.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_CXX_FLAGS_${config} "-D_FORTIFY_SOURCE=2 ${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()
