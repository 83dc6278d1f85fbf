# The Windows program, its tools and its tests. Included by the top-level CMakeLists.txt after
# the game library when building for Windows; cross-compiled from Debian with
# cmake/mingw-w64-x86_64.cmake, the tests run under Wine.
if(SPARKBUNNIES_SANITIZE)
  message(FATAL_ERROR "MinGW has no AddressSanitizer: configure the Windows build without SPARKBUNNIES_SANITIZE")
endif()

# Warnings fail the Windows build as they fail the sanitizer build on Linux.
set(WINDOWS_WARNINGS -Werror)
target_compile_options(sparkbunnies_game PRIVATE ${WINDOWS_WARNINGS})

add_executable(sparkbunnies src/main.cpp src/engine/win32/console_backend.cpp)
target_compile_options(sparkbunnies PRIVATE ${WINDOWS_WARNINGS})
# winmm for timeGetTime and a 1 ms timer period.
target_link_libraries(sparkbunnies PRIVATE sparkbunnies_game winmm)

# The console's run loop and the platform's waits, measured: bench/console_tick_rate.sh runs it.
add_executable(console_tick_rate bench/console_tick_rate.cpp src/engine/win32/console_backend.cpp)
target_compile_options(console_tick_rate PRIVATE ${WINDOWS_WARNINGS})
target_link_libraries(console_tick_rate PRIVATE sparkbunnies_game winmm)

# nlohmann-json is header-only: its headers alone, without the rest of the build machine's
# /usr/include, serve the cross compiler too.
find_path(NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NLOHMANN_JSON_DIR)
  set(NLOHMANN_ONLY ${CMAKE_BINARY_DIR}/nlohmann-only)
  file(MAKE_DIRECTORY ${NLOHMANN_ONLY})
  file(CREATE_LINK ${NLOHMANN_JSON_DIR}/nlohmann ${NLOHMANN_ONLY}/nlohmann SYMBOLIC)
  add_library(nlohmann_headers INTERFACE)
  target_include_directories(nlohmann_headers SYSTEM INTERFACE ${NLOHMANN_ONLY})
  file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
  foreach(tool_source ${TOOL_SOURCES})
    get_filename_component(tool_name ${tool_source} NAME_WE)
    add_executable(${tool_name} ${tool_source})
    target_compile_options(${tool_name} PRIVATE ${WINDOWS_WARNINGS})
    target_link_libraries(${tool_name} PRIVATE sparkbunnies_game nlohmann_headers)
  endforeach()
endif()

file(GLOB AUTOPLAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/autoplayer/*.cpp)
if(SPARKBUNNIES_TESTS AND AUTOPLAYER_SOURCES)
  add_library(sparkbunnies_autoplayer STATIC ${AUTOPLAYER_SOURCES})
  target_compile_options(sparkbunnies_autoplayer PRIVATE ${WINDOWS_WARNINGS})
  target_link_libraries(sparkbunnies_autoplayer PUBLIC sparkbunnies_game)
  target_include_directories(sparkbunnies_autoplayer PUBLIC ${CMAKE_SOURCE_DIR}/tests)
endif()

if(NOT SPARKBUNNIES_TESTS)
  return()
endif()

# GoogleTest from Debian's googletest source package, built with the cross compiler.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(NOT EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Everything but what needs a POSIX terminal or shell: the pseudo-terminal runs, the runs of
# the program from a shell, the terminal backend and its modes.
file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
drop_posix_only_sources(TEST_SOURCES)
add_executable(sparkbunnies_tests ${TEST_SOURCES})
target_compile_options(sparkbunnies_tests PRIVATE ${WINDOWS_WARNINGS})
target_link_libraries(sparkbunnies_tests PRIVATE sparkbunnies_game gtest gtest_main)
if(TARGET sparkbunnies_autoplayer)
  target_link_libraries(sparkbunnies_tests PRIVATE sparkbunnies_autoplayer)
endif()
target_compile_definitions(sparkbunnies_tests PRIVATE
  SPARKBUNNIES_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
  SPARKBUNNIES_BINARY="$<TARGET_FILE:sparkbunnies>")
if(TARGET sparkbunnies-catalog)
  target_link_libraries(sparkbunnies_tests PRIVATE nlohmann_headers)
  target_compile_definitions(sparkbunnies_tests PRIVATE
    SPARKBUNNIES_CATALOG="$<TARGET_FILE:sparkbunnies-catalog>")
  add_dependencies(sparkbunnies_tests sparkbunnies-catalog)
endif()
add_dependencies(sparkbunnies_tests sparkbunnies)

enable_testing()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_CROSSCOMPILING)
  message(STATUS "No Wine: the Windows tests are built but not run")
  add_test(NAME windows_tests_need_wine
    COMMAND sh -c "echo 'SKIPPED: no wine64 found; install Debian packages wine and wine64'; exit 77")
  set_tests_properties(windows_tests_need_wine PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

# One Wine prefix for the whole run, made once and shared by every test.
set(WINE_TEST_ENVIRONMENT
  WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_prefix.sh up ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME wine_prefix_end
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_prefix.sh down ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")

# The whole suite in one Wine process: starting Wine costs more than most tests take.
add_test(NAME windows_unit_tests COMMAND sparkbunnies_tests --gtest_brief=1
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_test(NAME windows_console_window
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/console_window_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:sparkbunnies>)
# One at a time: a Wine server started without a display would have no console window.
set_tests_properties(windows_unit_tests windows_console_window PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK wineprefix ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")
set_tests_properties(windows_console_window PROPERTIES SKIP_RETURN_CODE 77)
