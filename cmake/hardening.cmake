# The hardening Debian builds its packages with (dpkg-buildflags): a stack
# protector on every function with an array or an address taken, a program
# loaded at a random address (PIE), and relocations resolved at start and
# then made read-only, so that a smashed stack or an overwritten function
# pointer ends the run instead of running the intruder's code.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

# glibc's checked string, memory and I/O calls (_FORTIFY_SOURCE) work only
# where the optimiser sees the sizes: at -O0 its headers warn that they check
# nothing, an error under -Werror. So the program's own code gets them in the
# optimised builds (the default Release, which the package and the install
# are made from), and not in the debug builds. Nor in the sanitizer builds:
# AddressSanitizer checks the same calls itself and does not see into their
# checked forms (it would miss faults there, or report false ones). The
# tests, which are not installed, are left as they are: their fixtures call
# symlink and the like without a look at the result, which the checked
# headers turn into a warning.
function(trevask_fortify target)
  if(NOT TREVASK_SANITIZE AND NOT TREVASK_FUZZ)
    target_compile_definitions(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()
