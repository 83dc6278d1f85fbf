# The Windows build and the page compile code that no Linux build does: the console backend, the
# Windows save files, the console probe, the page's backend and program, and every branch for
# _WIN32 or __EMSCRIPTEN__. The test build checks them with -fsyntax-only, so that a change to a
# shared header that breaks one of them fails the unit stage, not first the windows or web stage.
# Included by the top-level CMakeLists.txt in a POSIX build with tests.
#
# The Windows build's sources go through MinGW-w64's real compiler and headers, all of them, as
# cmake/windows.cmake builds them. The page's go through this build's compiler with a stub of
# <emscripten.h> (tests/engine/web/stub/), since Debian's emscripten is too big to need for the
# unit stage; the stub declares the few calls the page makes as emscripten does. Nothing is
# linked, so a definition missing on one platform shows only in its own stage.

set(SYNTAX_CHECK_DIR ${CMAKE_BINARY_DIR}/syntax-check)
set(SYNTAX_CHECK_FLAGS -std=c++20 -Wall -Wextra -ffp-contract=off -fno-fast-math
  -DSPARKBUNNIES_VERSION="${PROJECT_VERSION}" -I${CMAKE_SOURCE_DIR}/src)
if(SPARKBUNNIES_WERROR)
  list(APPEND SYNTAX_CHECK_FLAGS -Werror)
endif()

# One stamp per source, remade when the source or a header it includes changes; the target
# named after the platform is part of the default build.
function(add_syntax_check platform compiler)
  cmake_parse_arguments(PARSE_ARGV 2 check "" "" "FLAGS;SOURCES")
  set(stamps)
  foreach(source ${check_SOURCES})
    set(stamp ${SYNTAX_CHECK_DIR}/${platform}/${source}.checked)
    get_filename_component(stamp_dir ${stamp} DIRECTORY)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stamp_dir}
      COMMAND ${compiler} ${SYNTAX_CHECK_FLAGS} ${check_FLAGS} -fsyntax-only
        -MD -MF ${stamp}.d -MT ${stamp} ${CMAKE_SOURCE_DIR}/${source}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source}
      DEPFILE ${stamp}.d
      COMMENT "Checking ${source} for the ${platform} build (syntax only)"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(syntax_check_${platform} ALL DEPENDS ${stamps})
endfunction()

find_program(SPARKBUNNIES_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(SPARKBUNNIES_MINGW_CXX)
  # What the Windows build compiles (CMakeLists.txt and cmake/windows.cmake), save the
  # GoogleTest it builds from source.
  set(WINDOWS_BUILD_SOURCES ${GAME_LIBRARY_SOURCES})
  list(REMOVE_ITEM WINDOWS_BUILD_SOURCES ${SAVE_FILES_POSIX_SOURCES})
  list(APPEND WINDOWS_BUILD_SOURCES ${SAVE_FILES_WIN32_SOURCES} ${WIN32_BACKEND_SOURCES}
    ${PROGRAM_SOURCES} ${WIN32_PROGRAM_SOURCES} ${TOOL_SOURCES} ${AUTOPLAYER_SOURCES} ${SCREEN_MODEL_SOURCES}
    ${TEST_SUPPORT_SOURCES} ${UNIT_TEST_SOURCES} ${WINDOWS_TEST_SOURCES}
    bench/console_tick_rate.cpp)
  # GoogleTest's and nlohmann-json's headers alone, without the rest of this machine's
  # /usr/include, as the cross build takes them.
  set(MINGW_HEADERS ${SYNTAX_CHECK_DIR}/mingw-headers)
  file(MAKE_DIRECTORY ${MINGW_HEADERS})
  find_path(GTEST_HEADER_DIR gtest/gtest.h)
  find_path(NLOHMANN_HEADER_DIR nlohmann/json.hpp)
  file(CREATE_LINK ${GTEST_HEADER_DIR}/gtest ${MINGW_HEADERS}/gtest SYMBOLIC)
  file(CREATE_LINK ${NLOHMANN_HEADER_DIR}/nlohmann ${MINGW_HEADERS}/nlohmann SYMBOLIC)
  add_syntax_check(windows ${SPARKBUNNIES_MINGW_CXX}
    FLAGS -isystem ${MINGW_HEADERS} -I${CMAKE_SOURCE_DIR}/tests
      -DSPARKBUNNIES_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    SOURCES ${WINDOWS_BUILD_SOURCES})
else()
  message(WARNING "x86_64-w64-mingw32-g++-posix not found (Debian: g++-mingw-w64-x86-64-posix): "
    "the Windows build's sources are not checked; the windows stage builds them")
endif()
message(STATUS "The Windows build's sources checked with MinGW-w64: ${SPARKBUNNIES_MINGW_CXX}")

# The page's own sources, and those with a branch for it.
add_syntax_check(web ${CMAKE_CXX_COMPILER}
  FLAGS -D__EMSCRIPTEN__ -isystem ${CMAKE_SOURCE_DIR}/tests/engine/web/stub
  SOURCES ${WEB_BACKEND_SOURCES} ${SAVE_FILES_POSIX_SOURCES})
