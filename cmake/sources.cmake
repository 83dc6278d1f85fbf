# Every source file of the project, room by room, named once. A new file goes into the list of
# its room; configuring stops with the names of any .cpp under src/, tests/ or tools/ that no
# list holds, so that a file is never left out of a build without anyone noticing.
#
# The lists ending in _SOURCES hold code that builds on every platform and goes into the game
# library; those ending in _BACKEND_SOURCES hold one platform's code (a POSIX terminal, SDL, the
# Windows console), which only that platform's program and tests link.

# The core: cells and drawing, the engine and its run loop, the headless backend.
set(ENGINE_SOURCES
  src/engine/draw.cpp
  src/engine/palette.cpp
  src/engine/engine.cpp
  src/engine/headless_backend.cpp
  src/engine/key_map.cpp
  src/engine/screen_layout.cpp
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

# Cells as pixels: the font and the cell renderer that the window and the page share.
set(PIXELS_SOURCES
  src/engine/pixels/cell_renderer.cpp
  src/engine/pixels/font_data.cpp
)
# What calls SDL.
set(WINDOW_BACKEND_SOURCES
  src/engine/window/sdl_library.cpp
  src/engine/window/window_backend.cpp
  src/engine/window/window_keys.cpp
  src/engine/window/window_pad.cpp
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
  src/engine/web/integer_printf.cpp
  src/engine/web/web_backend.cpp
  src/program/main_web.cpp
)

# The game's model: the one game state, the random generator, the state hash.
set(GAME_SOURCES
  src/game/daily.cpp
  src/game/game_state.cpp
  src/game/rng.cpp
  src/game/state_hash.cpp
)

# Above the game: the journal, recordings, replay and the viewer, the saved game, the game list.
set(SESSION_SOURCES
  src/session/game_list.cpp
  src/session/journal.cpp
  src/session/printable.cpp
  src/session/recording.cpp
  src/session/replay.cpp
  src/session/replay_viewer.cpp
  src/session/saved_game.cpp
  src/session/save_files.cpp
  src/session/verify.cpp
  src/session/export.cpp
  src/session/followed_file.cpp
)
# The files of saves and recordings: the platform's calls for a private folder, a lock, a sync.
set(SAVE_FILES_POSIX_SOURCES
  src/session/save_files_posix.cpp
)
set(SAVE_FILES_WIN32_SOURCES
  src/session/save_files_win32.cpp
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

# The program's parts that the tests reach: the command line and the choice of backend.
set(PROGRAM_PART_SOURCES
  src/program/backend_choice.cpp
  src/program/command_line.cpp
  src/program/export_commands.cpp
  src/program/game_commands.cpp
  src/program/settings.cpp
)

# The game library: everything above that builds on every platform.
set(GAME_LIBRARY_SOURCES
  ${ENGINE_SOURCES}
  ${TERMINAL_SOURCES}
  ${PIXELS_SOURCES}
  ${WIN32_SOURCES}
  ${WEB_SOURCES}
  ${GAME_SOURCES}
  ${SCENES_SOURCES}
  ${CREATURES_SOURCES}
  ${WORLD_SOURCES}
  ${BATTLE_SOURCES}
  ${SHOP_SOURCES}
  ${SESSION_SOURCES}
  ${PROGRAM_PART_SOURCES}
)
if(WIN32)
  list(APPEND GAME_LIBRARY_SOURCES ${SAVE_FILES_WIN32_SOURCES})
else()
  list(APPEND GAME_LIBRARY_SOURCES ${SAVE_FILES_POSIX_SOURCES})
endif()

set(PROGRAM_SOURCES
  src/program/main.cpp
)
# The Windows program's terminate handler, in place of the statically linked library's own.
set(WIN32_PROGRAM_SOURCES
  src/program/terminate_handler.cpp
)

# Developer tools, one program per file, named after it.
set(TOOL_SOURCES
  tools/sparkbunnies-catalog.cpp
  tools/sparkbunnies-frames.cpp
)
# The headless half of tools/crash_states.py, which runs the program under strace: POSIX only.
set(POSIX_TOOL_SOURCES
  tools/sparkbunnies-crashcheck.cpp
)

# The computer player of the play-through test, the fuzzer and the seed survey.
set(AUTOPLAYER_SOURCES
  tests/autoplayer/autoplayer.cpp
)

# Helpers that tests of every kind share: a headless game, and a model of a terminal's screen.
set(SCREEN_MODEL_SOURCES
  tests/support/screen_model.cpp
)
set(TEST_SUPPORT_SOURCES
  tests/support/test_support.cpp
)

# Headless unit tests: they run wherever the game builds, the Windows build under Wine too.
set(UNIT_TEST_SOURCES
  tests/battle/arena_test.cpp
  tests/battle/battle_draw_test.cpp
  tests/battle/battle_strokes_test.cpp
  tests/battle/battle_tick_test.cpp
  tests/battle/damage_test.cpp
  tests/battle/enemy_test.cpp
  tests/battle/outcome_test.cpp
  tests/creatures/cards_test.cpp
  tests/creatures/creature_test.cpp
  tests/creatures/species_test.cpp
  tests/engine/draw_test.cpp
  tests/engine/engine_test.cpp
  tests/engine/key_map_test.cpp
  tests/engine/keycodes_test.cpp
  tests/engine/palette_test.cpp
  tests/engine/pixels/cell_renderer_test.cpp
  tests/engine/screen_layout_test.cpp
  tests/engine/terminal/glyphs_test.cpp
  tests/engine/terminal/input_decoder_test.cpp
  tests/engine/terminal/key_release_test.cpp
  tests/engine/terminal/output_encoder_test.cpp
  tests/engine/virtual_keys_test.cpp
  tests/engine/web/frame_digest_test.cpp
  tests/engine/web/integer_formats_scan_test.cpp
  tests/engine/web/web_keys_test.cpp
  tests/engine/win32/console_records_test.cpp
  tests/game/clock_scan_test.cpp
  tests/game/daily_test.cpp
  tests/game/game_state_test.cpp
  tests/game/playthrough_test.cpp
  tests/game/rng_test.cpp
  tests/program/backend_choice_test.cpp
  tests/program/command_line_test.cpp
  tests/program/settings_test.cpp
  tests/scenes/encyclopedia_test.cpp
  tests/scenes/scene_table_test.cpp
  tests/scenes/scene_test.cpp
  tests/scenes/title_test.cpp
  tests/session/journal_test.cpp
  tests/session/player_keys_test.cpp
  tests/session/printable_test.cpp
  tests/session/recording_test.cpp
  tests/session/replay_test.cpp
  tests/session/replay_viewer_test.cpp
  tests/session/save_files_test.cpp
  tests/session/verify_test.cpp
  tests/session/export_test.cpp
  tests/shop/shop_test.cpp
  tests/support/screen_model_test.cpp
  tests/world/catalog_test.cpp
  tests/world/generator_test.cpp
  tests/world/level_test.cpp
  tests/world/world_draw_test.cpp
  tests/world/world_scene_test.cpp
)
# Unit tests that need POSIX (the terminal's modes; the saved game's files, locks and a child
# process): in the unit suite, on POSIX only.
set(TERMINAL_UNIT_TEST_SOURCES
  tests/session/saved_game_test.cpp
  tests/program/game_commands_test.cpp
  tests/session/followed_file_test.cpp
  tests/engine/terminal/terminal_modes_test.cpp
)
# Points HOME and the XDG folders of every program a POSIX test starts at a folder of its own.
set(PRIVATE_HOME_SOURCES
  tests/support/private_home.cpp
)

# The encoder's frames replayed into libvterm: with the unit suite where libvterm is found.
set(VTERM_TEST_SOURCES
  tests/engine/terminal/output_encoder_vterm_test.cpp
)

# The real program in pseudo-terminals and run from a shell: POSIX only.
set(PTY_TEST_SOURCES
  tests/pty/main_test.cpp
  tests/pty/pty_export_test.cpp
  tests/pty/pty_follow_test.cpp
  tests/pty/pty_game_test.cpp
  tests/pty/pty_holds_test.cpp
  tests/pty/pty_keys_test.cpp
  tests/pty/pty_save_test.cpp
  tests/pty/pty_seed_test.cpp
  tests/pty/pty_ways_out_test.cpp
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
  tests/pty/pty_fixture.cpp
  tests/pty/pty_session.cpp
)

# The window's tests: SDL's offscreen driver, and the real program under Xvfb.
set(WINDOW_TEST_SOURCES
  tests/engine/window/sdl_library_test.cpp
  tests/engine/window/window_backend_test.cpp
  tests/engine/window/window_keys_test.cpp
  tests/engine/window/window_pad_test.cpp
  tests/engine/window/window_replay_test.cpp
  tests/engine/window/window_xvfb_test.cpp
)

# The game and the viewer on the real Windows console, read back after every present, for the
# tests in Wine's console window: the Windows build only.
set(WINDOWS_TEST_SOURCES
  tests/engine/win32/console_probe.cpp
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
  PROGRAM_SOURCES WIN32_PROGRAM_SOURCES TOOL_SOURCES POSIX_TOOL_SOURCES AUTOPLAYER_SOURCES SCREEN_MODEL_SOURCES TEST_SUPPORT_SOURCES
  PTY_SUPPORT_SOURCES UNIT_TEST_SOURCES
  TERMINAL_UNIT_TEST_SOURCES PRIVATE_HOME_SOURCES VTERM_TEST_SOURCES PTY_TEST_SOURCES FAULT_PROBE_SOURCES
  REFUSE_SIGRTMAX_SOURCES WINDOW_TEST_SOURCES WINDOWS_TEST_SOURCES
  FUZZ_SOURCES)
