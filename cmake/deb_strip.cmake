# Run by CPack on the package's files before it archives them: strips the program as Debian's
# own packages are stripped, which also drops the compiler's .comment notes nobody reads.
file(GLOB_RECURSE staged_programs
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_SPARKBUNNIES_GAMESDIR}/*"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_SPARKBUNNIES_GAMESDIR}/*")
if(NOT staged_programs)
  message(FATAL_ERROR "no program to strip under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${staged_programs})
  execute_process(
    COMMAND "${CPACK_SPARKBUNNIES_STRIP}" --remove-section=.comment --remove-section=.note
      --strip-unneeded "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()
