# ZIP archives for the sysop on Windows: tobrax-<version>-win64.zip and
# tobrax-<version>-win32.zip, each a folder with TOBRAXM.EXE, TOBRAXS.EXE,
# the tools (single static .exe files that need no DLL beside them), the
# README and WINDOWS.txt.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(tobrax_windows win64)
else()
  set(tobrax_windows win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tobrax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tobrax-${PROJECT_VERSION}-${tobrax_windows})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Text with CR LF line ends, for every Notepad down to the one beside NTVDM.
foreach(source ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/WINDOWS.txt)
  get_filename_component(name ${source} NAME)
  file(READ ${source} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${name} DESTINATION .)
endforeach()
