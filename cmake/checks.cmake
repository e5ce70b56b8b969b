# Checks of what the build makes, owned by CTest and labelled `checks`:
# the manual page's lint, the hardening of the program, an install that
# fails, and on Windows its
# characteristics and stack protector. Each is skipped (status 77) where its
# tool is missing.
set(check_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check.sh)

if(NOT WIN32)
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME Manual.Lint COMMAND sh ${check_script} manual ${CMAKE_CURRENT_BINARY_DIR}/ruvel.1)
    list(APPEND ruvel_checks Manual.Lint)
  endif()
  # Debian 12's start-up files carry no control-flow marking, so the linker
  # drops it from every program: that one check cannot pass there.
  add_test(NAME Program.Hardening COMMAND sh ${check_script} hardening $<TARGET_FILE:ruvel>)
  # The C++ run-time library alone would cost more to load than a whole run.
  add_test(NAME Program.NeedsOnlyTheCLibrary COMMAND sh ${check_script} c-library-only $<TARGET_FILE:ruvel>
                                                     ${CMAKE_OBJDUMP})
  list(APPEND ruvel_checks Program.Hardening Program.NeedsOnlyTheCLibrary)
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME Install.ThatCannotCompleteInstallsNothing
             COMMAND sh ${check_script} install ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
    list(APPEND ruvel_checks Install.ThatCannotCompleteInstallsNothing)
  endif()
else()
  add_test(NAME Program.WindowsCharacteristics
           COMMAND sh ${check_script} windows-characteristics $<TARGET_FILE:ruvel> ${CMAKE_OBJDUMP})
  add_test(NAME Program.StackProtector COMMAND sh ${check_script} stack-protector $<TARGET_FILE:ruvel> ${CMAKE_NM})
  list(APPEND ruvel_checks Program.WindowsCharacteristics Program.StackProtector)
endif()
set_tests_properties(${ruvel_checks} PROPERTIES LABELS checks SKIP_RETURN_CODE 77)
