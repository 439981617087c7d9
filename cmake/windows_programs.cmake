# The Windows programs: single static .exe files that need no DLL beside
# them, checked by a test on their imports (objdump -p). Every program built
# under the directories given is checked, the tools to come included:
# add_windows_import_checks(app tools).
function(tobrax_programs_in directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(programs "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tobrax_programs_in(${subdirectory} more)
    list(APPEND programs ${more})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

function(add_windows_import_checks)
  if(NOT WIN32 OR NOT TOBRAX_TESTS)
    return()
  endif()
  foreach(directory IN LISTS ARGN)
    tobrax_programs_in(${PROJECT_SOURCE_DIR}/${directory} programs)
    foreach(target IN LISTS programs)
      add_test(NAME imports.${target}
               COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                       -DPROGRAM=$<TARGET_FILE:${target}>
                       -P ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake)
    endforeach()
  endforeach()
endfunction()
