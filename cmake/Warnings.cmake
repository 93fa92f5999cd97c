# Every target of ours compiles with warnings on; VELORIN_WERROR makes them
# errors.
function(velorin_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2)
  if(VELORIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
