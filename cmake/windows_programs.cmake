# The Windows programs: single static .exe files that need no DLL beside
# them, checked by a test on their imports (objdump -p). Every program of
# tools/ and app/ is checked: add_windows_import_check(target).
function(add_windows_import_check target)
  if(NOT WIN32 OR NOT TOBRAX_TESTS)
    return()
  endif()
  add_test(NAME imports.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DPROGRAM=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake)
endfunction()
