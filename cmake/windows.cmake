# How the Windows build's tests run: under Wine, cross-compiled from Debian with
# cmake/mingw-w64-x86_64.cmake. Included by the top-level CMakeLists.txt after the tests are
# defined. Everything that needs a POSIX terminal or shell (the pseudo-terminal runs, the runs
# of the program from a shell, the terminal backend) is not in this build.
# The console's run loop and the platform's waits, measured: bench/console_tick_rate.sh runs it.
add_executable(console_tick_rate ${CMAKE_SOURCE_DIR}/bench/console_tick_rate.cpp)
target_link_libraries(console_tick_rate PRIVATE sparkbunnies_console)

# The game and the viewer on the console backend, read back after every present.
add_executable(console_probe ${WINDOWS_TEST_SOURCES})
target_link_libraries(console_probe PRIVATE sparkbunnies_console sparkbunnies_test_support)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_CROSSCOMPILING)
  message(STATUS "No Wine: the Windows tests are built but not run")
  add_test(NAME windows_tests_need_wine
    COMMAND sh -c "echo 'SKIPPED: no wine64 found; install Debian packages wine and wine64'; exit 77")
  set_tests_properties(windows_tests_need_wine PROPERTIES SKIP_RETURN_CODE 77 LABELS windows)
  return()
endif()

# One Wine prefix for the whole run, made once and shared by every test.
set(WINE_TEST_ENVIRONMENT
  WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/wine_prefix.sh up ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME wine_prefix_end
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/wine_prefix.sh down ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")

# The whole suite in one Wine process: starting Wine costs more than most tests take.
add_test(NAME windows_unit_tests COMMAND sparkbunnies_tests --gtest_brief=1
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_test(NAME windows_console_window
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/console_window_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:sparkbunnies>)
# A game closed in a battle and continued, and recordings replayed, in the console window.
add_test(NAME windows_console_resume
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/console_resume_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:console_probe>)
# The console window made too small and given its size back, and the console's title.
add_test(NAME windows_console_resize
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/console_resize_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:console_probe>)
add_test(NAME windows_console_replay
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/win32/console_replay_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:console_probe> $<TARGET_FILE:sparkbunnies>
    ${CMAKE_SOURCE_DIR}/tests/data/recordings/terminal-battle.sbrec)
set(WINDOWS_CONSOLE_TESTS windows_console_window windows_console_resume windows_console_resize
  windows_console_replay)
# Always in this order, each after the one before: ctest otherwise puts the slowest and the last
# failed first, so that each test would meet whatever Wine left running in a different one
# from run to run.
set(previous_test windows_unit_tests)
foreach(console_test ${WINDOWS_CONSOLE_TESTS})
  set_tests_properties(${console_test} PROPERTIES DEPENDS ${previous_test})
  set(previous_test ${console_test})
endforeach()
# One at a time: a Wine server started without a display would have no console window.
set_tests_properties(windows_unit_tests ${WINDOWS_CONSOLE_TESTS} PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK wineprefix ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")
set_tests_properties(${WINDOWS_CONSOLE_TESTS} PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(wine_prefix wine_prefix_end windows_unit_tests ${WINDOWS_CONSOLE_TESTS}
  PROPERTIES LABELS windows)
