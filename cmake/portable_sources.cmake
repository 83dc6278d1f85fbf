# Leaves out of a list of sources those that include POSIX, terminal or SDL headers, which the
# Windows build has not: so that a new POSIX-only source or test, from whichever change, stays
# out of the Windows build instead of breaking it.
function(drop_posix_only_sources list_name)
  set(kept)
  foreach(source ${${list_name}})
    file(STRINGS ${source} posix_includes REGEX
      "^[ \t]*#[ \t]*include[ \t]*[<\"](unistd|termios|poll|fcntl|langinfo|signal|pthread|pty|sys/|SDL|pty_session|pty_fixture|engine/terminal/terminal_backend|engine/terminal/terminal_modes|engine/terminal/terminal_output|engine/terminal/terminal_signals)")
    if(NOT posix_includes)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()
