# Every source file of the project, room by room, named once. A new file goes into the list of
# its room; configuring stops with the names of any .cpp under src/, tests/ or tools/ that no
# list holds, so that a file is never left out of a build without anyone noticing.
#
# The lists ending in _SOURCES hold code that builds on every platform and goes into the game
# library; those ending in _BACKEND_SOURCES hold one platform's code (a POSIX terminal, SDL, the
# Windows console), which only that platform's program and tests link.

# The core: cells and drawing, the engine and its run loop, the headless backend.
set(ENGINE_SOURCES
  src/engine/backend_choice.cpp
  src/engine/draw.cpp
  src/engine/engine.cpp
  src/engine/headless_backend.cpp
  src/engine/virtual_keys.cpp
)

# The terminal's pure parts: decoding input, encoding output, key-release synthesis, glyphs.
set(TERMINAL_SOURCES
  src/engine/terminal/glyphs.cpp
  src/engine/terminal/input_decoder.cpp
  src/engine/terminal/key_release.cpp
  src/engine/terminal/output_encoder.cpp
)
# What touches a POSIX terminal.
set(TERMINAL_BACKEND_SOURCES
  src/engine/terminal/terminal_backend.cpp
  src/engine/terminal/terminal_modes.cpp
  src/engine/terminal/terminal_output.cpp
  src/engine/terminal/terminal_signals.cpp
)

# The window's pure parts: its font and the cell renderer.
set(WINDOW_SOURCES
  src/engine/window/cell_renderer.cpp
  src/engine/window/font_data.cpp
)
# What calls SDL.
set(WINDOW_BACKEND_SOURCES
  src/engine/window/sdl_library.cpp
  src/engine/window/window_backend.cpp
  src/engine/window/window_keys.cpp
  src/engine/window/window_x11.cpp
)

# The Windows console's pure part: its input and output records.
set(WIN32_SOURCES
  src/engine/win32/console_records.cpp
)
# What calls the Windows API.
set(WIN32_BACKEND_SOURCES
  src/engine/win32/console_backend.cpp
)

# The browser page's pure parts: its keys, and the digests its frames are checked by.
set(WEB_SOURCES
  src/engine/web/frame_digest.cpp
  src/engine/web/web_keys.cpp
)
# What calls the browser (emscripten), and the page's own program.
set(WEB_BACKEND_SOURCES
  src/engine/web/web_backend.cpp
  src/main_web.cpp
)

set(GAME_SOURCES
  src/game/command_line.cpp
  src/game/game_list.cpp
  src/game/game_state.cpp
  src/game/journal.cpp
  src/game/recording.cpp
  src/game/replay.cpp
  src/game/replay_viewer.cpp
  src/game/saved_game.cpp
  src/game/state_hash.cpp
)
# The files of saves and recordings: the platform's calls for a private folder, a lock, a sync.
set(SAVE_FILES_POSIX_SOURCES
  src/game/save_files_posix.cpp
)
set(SAVE_FILES_WIN32_SOURCES
  src/game/save_files_win32.cpp
)

set(SCENES_SOURCES
  src/scenes/encyclopedia.cpp
  src/scenes/scene.cpp
  src/scenes/scene_table.cpp
  src/scenes/texts.cpp
  src/scenes/title.cpp
)

set(CREATURES_SOURCES
  src/creatures/cards.cpp
  src/creatures/creature.cpp
  src/creatures/rng.cpp
  src/creatures/species.cpp
)

set(WORLD_SOURCES
  src/world/generator.cpp
  src/world/level.cpp
  src/world/world_draw.cpp
  src/world/world_scene.cpp
)

set(BATTLE_SOURCES
  src/battle/arena.cpp
  src/battle/battle_draw.cpp
  src/battle/battle_scene.cpp
  src/battle/battle_tick.cpp
  src/battle/damage.cpp
  src/battle/enemy.cpp
  src/battle/outcome.cpp
)

set(SHOP_SOURCES
  src/shop/shop.cpp
)

# The game library: everything above that builds on every platform.
set(GAME_LIBRARY_SOURCES
  ${ENGINE_SOURCES}
  ${TERMINAL_SOURCES}
  ${WINDOW_SOURCES}
  ${WIN32_SOURCES}
  ${WEB_SOURCES}
  ${GAME_SOURCES}
  ${SCENES_SOURCES}
  ${CREATURES_SOURCES}
  ${WORLD_SOURCES}
  ${BATTLE_SOURCES}
  ${SHOP_SOURCES}
)
if(WIN32)
  list(APPEND GAME_LIBRARY_SOURCES ${SAVE_FILES_WIN32_SOURCES})
else()
  list(APPEND GAME_LIBRARY_SOURCES ${SAVE_FILES_POSIX_SOURCES})
endif()

set(PROGRAM_SOURCES
  src/main.cpp
)

# Developer tools, one program per file, named after it.
set(TOOL_SOURCES
  tools/sparkbunnies-catalog.cpp
  tools/sparkbunnies-frames.cpp
)

# The computer player of the play-through test, the fuzzer and the seed survey.
set(AUTOPLAYER_SOURCES
  tests/autoplayer/autoplayer.cpp
)

# Helpers that tests of every kind share: a headless game, and a model of a terminal's screen.
set(SCREEN_MODEL_SOURCES
  tests/screen_model.cpp
)
set(TEST_SUPPORT_SOURCES
  tests/test_support.cpp
)

# Headless unit tests: they run wherever the game builds, the Windows build under Wine too.
set(UNIT_TEST_SOURCES
  tests/arena_test.cpp
  tests/backend_choice_test.cpp
  tests/battle_draw_test.cpp
  tests/battle_strokes_test.cpp
  tests/battle_tick_test.cpp
  tests/cards_test.cpp
  tests/catalog_test.cpp
  tests/clock_scan_test.cpp
  tests/cell_renderer_test.cpp
  tests/command_line_test.cpp
  tests/console_records_test.cpp
  tests/creature_test.cpp
  tests/damage_test.cpp
  tests/draw_test.cpp
  tests/encyclopedia_test.cpp
  tests/enemy_test.cpp
  tests/frame_digest_test.cpp
  tests/engine_test.cpp
  tests/game_state_test.cpp
  tests/generator_test.cpp
  tests/glyphs_test.cpp
  tests/input_decoder_test.cpp
  tests/key_release_test.cpp
  tests/keycodes_test.cpp
  tests/level_test.cpp
  tests/outcome_test.cpp
  tests/output_encoder_test.cpp
  tests/playthrough_test.cpp
  tests/recording_test.cpp
  tests/replay_test.cpp
  tests/replay_viewer_test.cpp
  tests/rng_test.cpp
  tests/scene_table_test.cpp
  tests/scene_test.cpp
  tests/screen_model_test.cpp
  tests/shop_test.cpp
  tests/species_test.cpp
  tests/title_test.cpp
  tests/virtual_keys_test.cpp
  tests/web_keys_test.cpp
  tests/world_draw_test.cpp
  tests/world_scene_test.cpp
)
# Unit tests of the POSIX terminal backend's parts: in the unit suite, on POSIX only.
set(TERMINAL_UNIT_TEST_SOURCES
  tests/saved_game_test.cpp
  tests/terminal_modes_test.cpp
)
# Points HOME and the XDG folders of every program a POSIX test starts at a folder of its own.
set(PRIVATE_HOME_SOURCES
  tests/private_home.cpp
)

# The encoder's frames replayed into libvterm: with the unit suite where libvterm is found.
set(VTERM_TEST_SOURCES
  tests/output_encoder_vterm_test.cpp
)

# The real program in pseudo-terminals and run from a shell: POSIX only.
set(PTY_TEST_SOURCES
  tests/main_test.cpp
  tests/pty_game_test.cpp
  tests/pty_holds_test.cpp
  tests/pty_save_test.cpp
  tests/pty_seed_test.cpp
  tests/pty_ways_out_test.cpp
)
# The program's faults for the pty tests of the ways out: hooks built into a copy of the
# program, and a preloaded library that refuses a signal handler.
set(FAULT_PROBE_SOURCES
  tests/fault_probe/fault_hooks.cpp
)
set(REFUSE_SIGRTMAX_SOURCES
  tests/fault_probe/refuse_sigrtmax.cpp
)
# The pty and its game fixture, for the pty tests and the benchmarks: POSIX only.
set(PTY_SUPPORT_SOURCES
  tests/pty_fixture.cpp
  tests/pty_session.cpp
)

# The window's tests: SDL's offscreen driver, and the real program under Xvfb.
set(WINDOW_TEST_SOURCES
  tests/window/sdl_library_test.cpp
  tests/window/window_backend_test.cpp
  tests/window/window_keys_test.cpp
  tests/window/window_replay_test.cpp
  tests/window/window_xvfb_test.cpp
)

# The game and the viewer on the real Windows console, read back after every present, for the
# tests in Wine's console window: the Windows build only.
set(WINDOWS_TEST_SOURCES
  tests/windows/console_probe.cpp
)

# libFuzzer targets, one per file, named after it.
set(FUZZ_SOURCES
  tests/fuzz/decoder_fuzz.cpp
  tests/fuzz/game_fuzz.cpp
  tests/fuzz/recording_fuzz.cpp
)

# Stops when a .cpp under src/, tests/ or tools/ is in no list above.
function(check_every_source_is_listed)
  set(listed)
  foreach(list_name ${ARGN})
    foreach(source ${${list_name}})
      list(APPEND listed ${CMAKE_SOURCE_DIR}/${source})
    endforeach()
  endforeach()
  file(GLOB_RECURSE present CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.cpp)
  list(REMOVE_ITEM present ${listed})
  if(present)
    list(TRANSFORM present REPLACE "^${CMAKE_SOURCE_DIR}/" "  ")
    list(JOIN present "\n" unlisted)
    message(FATAL_ERROR "These sources are in no list of cmake/sources.cmake; add each to its "
      "room's list:\n${unlisted}")
  endif()
endfunction()
check_every_source_is_listed(
  GAME_LIBRARY_SOURCES SAVE_FILES_POSIX_SOURCES SAVE_FILES_WIN32_SOURCES TERMINAL_BACKEND_SOURCES WINDOW_BACKEND_SOURCES WIN32_BACKEND_SOURCES
  WEB_BACKEND_SOURCES
  PROGRAM_SOURCES TOOL_SOURCES AUTOPLAYER_SOURCES SCREEN_MODEL_SOURCES TEST_SUPPORT_SOURCES
  PTY_SUPPORT_SOURCES UNIT_TEST_SOURCES
  TERMINAL_UNIT_TEST_SOURCES PRIVATE_HOME_SOURCES VTERM_TEST_SOURCES PTY_TEST_SOURCES FAULT_PROBE_SOURCES
  REFUSE_SIGRTMAX_SOURCES WINDOW_TEST_SOURCES WINDOWS_TEST_SOURCES
  FUZZ_SOURCES)
