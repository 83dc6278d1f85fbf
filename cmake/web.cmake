# The browser build: the game as WebAssembly on a static page. Included by the top-level
# CMakeLists.txt after the game library when configured through emcmake (scripts/build-web.sh).
# Everything the page loads is written to one folder, nothing is fetched from elsewhere.
set(WEB_OUTPUT ${CMAKE_BINARY_DIR}/page)

add_executable(sparkbunnies_web ${WEB_BACKEND_SOURCES})
target_link_libraries(sparkbunnies_web PRIVATE sparkbunnies_game)
# The page is downloaded before it plays: built for size (the game is light enough for that),
# without exceptions (no code of the game catches one; a throw stops the page either way).
foreach(target sparkbunnies_game sparkbunnies_web)
  target_compile_options(${target} PRIVATE -Oz -fno-exceptions)
endforeach()
set_target_properties(sparkbunnies_web PROPERTIES OUTPUT_NAME sparkbunnies SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${WEB_OUTPUT})
target_link_options(sparkbunnies_web PRIVATE
  -Oz
  # A small allocator: the game allocates little, and mostly when a level is made.
  -sMALLOC=emmalloc
  -sENVIRONMENT=web
  # Every browser the page runs in has TextDecoder, and page.js sets only these of Module.
  -sTEXTDECODER=2
  -sINCOMING_MODULE_JS_API=canvas,print,printErr,preRun,instantiateWasm,onRuntimeInitialized,onAbort
  # No eval or new Function anywhere, so the page's Content-Security-Policy can forbid them.
  -sDYNAMIC_EXECUTION=0
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_main,_web_wake,_web_key,_web_focus_lost,_web_set_hidden,_web_set_palette,_web_layout,_web_has_recording,_web_download_path,_web_download_name,_web_watch,_web_watch_result,_web_too_big,_web_leaving,_web_present_count,_web_present_digests,_web_present_digests_kept,_web_last_seed,_web_printable,_web_choose_address_seed,_web_set_keys,_web_key_set_names,_web_palette_names,_web_pad_key
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,addRunDependency,removeRunDependency
  # The saved game and the recordings live in the browser's IndexedDB, through IDBFS.
  -lidbfs.js
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0)

foreach(page_file index.html page.js page.css)
  configure_file(${CMAKE_SOURCE_DIR}/web/${page_file} ${WEB_OUTPUT}/${page_file} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/data/icons/sparkbunnies-64.png ${WEB_OUTPUT}/sparkbunnies.png COPYONLY)
