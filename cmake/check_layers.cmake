# Fails when a file of src/ reaches where its folder may not:
#   core/  values and decisions: includes only core/, no system header;
#   ports/ the interfaces the steps work through: core/ and ports/;
#   host/  the POSIX implementations: core/, ports/ and host/; the only
#          place for system headers, the environment and the steady clock;
#   ui/    what the sysop sees, drawn from events: core/, ports/ and ui/;
#   steps/ one object a phase of the run: core/, ports/ and steps/;
#   main/  wires it all once, and alone ends the program.
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
set(folders core ports host ui steps main)
set(reach_core core)
set(reach_ports core ports)
set(reach_host core ports host)
set(reach_ui core ports ui)
set(reach_steps core ports steps)
set(reach_main core ports host ui steps main)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cc)
set(faults "")
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" folder "${file}")
  list(FIND folders ${folder} known)
  if(known EQUAL -1)
    string(APPEND faults "  src/${file}: folder ${folder} is none of ${folders}\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} includes REGEX "^#include \"[^/\"]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" target "${line}")
    list(FIND reach_${folder} ${target} allowed)
    if(allowed EQUAL -1)
      string(APPEND faults "  src/${file}: ${line} (${folder}/ may not reach ${target}/)\n")
    endif()
  endforeach()
  if(NOT folder STREQUAL "host")
    # Standard C++ headers have neither an extension nor a folder.
    file(STRINGS ${SOURCE_DIR}/src/${file} system REGEX "^#include <[^>]*[./][^>]*>")
    foreach(line ${system})
      string(APPEND faults "  src/${file}: ${line} (system headers only in host/)\n")
    endforeach()
    file(STRINGS ${SOURCE_DIR}/src/${file} host_only REGEX "getenv|steady_clock")
    foreach(line ${host_only})
      string(APPEND faults "  src/${file}: ${line} (the environment and the steady clock only in host/)\n")
    endforeach()
  endif()
  if(NOT folder STREQUAL "main")
    file(STRINGS ${SOURCE_DIR}/src/${file} exits REGEX "std::exit|[^_a-z]exit\\(")
    foreach(line ${exits})
      string(APPEND faults "  src/${file}: ${line} (only main/ ends the program)\n")
    endforeach()
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "Files that reach where their folder may not:\n${faults}")
endif()
