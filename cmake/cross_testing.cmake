# Testing a cross build: GoogleTest built from Debian's sources
# (/usr/src/googletest, package libgtest-dev) with the cross compiler, and
# every test run under the toolchain's emulator: Wine for Windows
# (cmake/wine-run), in the build's own Wine prefix, kept by one wineserver
# from the first test to the last; qemu-user for ARM Linux (cmake/qemu-run).
set(TOBRAX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources for the cross builds")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOBRAX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(library gtest gtest_main)  # GoogleTest names them GTest::gtest, GTest::gtest_main
  # Not our code: its own warnings are not ours to fail on.
  set_property(TARGET ${library} PROPERTY COMPILE_OPTIONS -w)
endforeach()

# The tests are listed at test time, when the emulator is sure to be there.
set(TOBRAX_DISCOVERY_MODE PRE_TEST)
set(TOBRAX_TEST_PROPERTIES TIMEOUT 600)
set(TOBRAX_HOST_DRIVE "")
if(NOT WIN32)
  return()
endif()

list(APPEND TOBRAX_TEST_PROPERTIES FIXTURES_REQUIRED wine_prefix)
# Paths compiled into the tests name files of the build tree; under Wine the
# host's root is drive Z.
set(TOBRAX_HOST_DRIVE "Z:")

list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_run)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 wine_prefix)
add_test(NAME wine_prefix_start COMMAND ${wine_run} --start ${wine_prefix})
add_test(NAME wine_prefix_stop COMMAND ${wine_run} --stop ${wine_prefix})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix)
