# The Debian package: the programs and the tools in /usr/bin, their manual
# pages, /usr/share/doc/tobrax (README, copyright, changelog.Debian.gz) and
# the systemd unit templates tobrax@.path and tobrax@.service (system and
# user), with the maintainer scripts of packaging/debian. Built by
#   cmake --workflow --preset package   ->  build/package/tobrax_<version>_<arch>.deb
# and, cross built for the Raspberry Pi, the presets package-arm64 and
# package-armhf.
set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(SCDOC_PROGRAM scdoc REQUIRED)

# gzip -9n: the best compression, and no name or time stamp in the file,
# so that the package's bytes depend on its sources only.
function(tobrax_gzip source target)
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The date of the latest changelog entry dates the manual pages, so that
# the package does not change with the day it is built.
file(STRINGS ${PACKAGING_DIR}/changelog changelog_dates REGEX "^ -- .*>  ")
list(GET changelog_dates 0 changelog_date)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_date}")
execute_process(COMMAND date -d "${changelog_date}" +%s
                OUTPUT_VARIABLE source_date_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Manual pages: every packaging/man/<name>.<section>.scd, turned into roff
# by scdoc.
file(GLOB man_sources CONFIGURE_DEPENDS ${PACKAGING_DIR}/man/*.scd)
set(man_pages)
foreach(source IN LISTS man_sources)
  get_filename_component(page ${source} NAME_WLE)  # TOBRAXM.1
  string(REGEX MATCH "[0-9]$" section ${page})
  set(roff ${PACKAGING_OUT}/man/${page})
  add_custom_command(
    OUTPUT ${roff}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
            ${SCDOC_PROGRAM} < ${source} > ${roff}
    DEPENDS ${source}
    COMMENT "Manual page ${page}"
    VERBATIM)
  tobrax_gzip(${roff} ${roff}.gz)
  list(APPEND man_pages ${roff}.gz)
  install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
# TOBRAXS shares the page of TOBRAXM.
file(MAKE_DIRECTORY ${PACKAGING_OUT}/man)
file(CREATE_LINK TOBRAXM.1.gz ${PACKAGING_OUT}/man/TOBRAXS.1.gz SYMBOLIC)
install(FILES ${PACKAGING_OUT}/man/TOBRAXS.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian changelog and the README, compressed as Debian policy asks of
# documentation larger than 4 KiB; the copyright file stays as it is.
tobrax_gzip(${PACKAGING_DIR}/changelog ${PACKAGING_OUT}/changelog.Debian.gz)
tobrax_gzip(${PROJECT_SOURCE_DIR}/README.md ${PACKAGING_OUT}/README.md.gz)
add_custom_target(tobrax_docs ALL
  DEPENDS ${man_pages} ${PACKAGING_OUT}/changelog.Debian.gz
          ${PACKAGING_OUT}/README.md.gz)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
install(FILES ${PACKAGING_OUT}/changelog.Debian.gz ${PACKAGING_OUT}/README.md.gz
              ${PACKAGING_DIR}/copyright
        DESTINATION ${doc_dir})

# systemd unit templates, enabled by nobody: the system units (for a BBS of
# a service account) and the user units (for a BBS in a sysop's session).
install(FILES ${PACKAGING_DIR}/systemd/tobrax@.path
              ${PACKAGING_DIR}/systemd/tobrax@.service
        DESTINATION lib/systemd/system)
install(FILES ${PACKAGING_DIR}/systemd/user/tobrax@.path
              ${PACKAGING_DIR}/systemd/user/tobrax@.service
        DESTINATION lib/systemd/user)
install(FILES ${PACKAGING_DIR}/debian/README.Debian DESTINATION ${doc_dir})
# The maintainer scripts, as dh_installsystemd writes them for units that
# are not enabled: reload on install and removal, the nodes' units stopped
# and disabled on removal, their state dropped on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PACKAGING_DIR}/debian/postinst ${PACKAGING_DIR}/debian/prerm
    ${PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The example node setting, and the demo's sample users, which the README's
# test BBS is built from.
install(FILES ${PACKAGING_DIR}/tobrax.conf.example ${PROJECT_SOURCE_DIR}/samples/demo/users.csv
        DESTINATION ${doc_dir}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tobrax_<version>-1_<arch>.deb
set(CPACK_PACKAGE_CONTACT "TOBRAX developers <tobrax@tobrax.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (arm64, armhf) is a package of the target's architecture,
# whose libraries are the target's multiarch ones (libc6:arm64 and so on,
# scripts/install-deps arm): dpkg-shlibdeps finds them, and their symbols
# files, there.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-architecture -t ${target_triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-architecture -t ${target_triplet} -qDEB_HOST_MULTIARCH
                  OUTPUT_VARIABLE target_multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/${target_multiarch})
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Last 10 Callers bulletin generator for DOS BBSes")
# The extended description: CPack indents each line and writes an empty
# line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TOBRAX writes the Last 10 Callers bulletin of a multi-node BBS: run after
a call on a node, it looks the node's last caller up in the BBS's ISAM user
file and rewrites a plain bulletin and its ANSI-coloured twin with the ten
most recent callers. It reads the user file through its own read-only ISAM
engine, beside other nodes that change the file at that moment.

The package holds TOBRAXM (for nodes that share the user file) and TOBRAXS
(for a single-node BBS), the file-set builder tobrax-mkset, the checker and
viewer tobrax-inspect, the launcher tobrax-run, the watcher tobrax-watch
and the web page writer tobrax-html, with systemd units that run the
program after every call on a BBS kept in a folder that DOSBox mounts
(tobrax-watch does so where there are no path units).")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# As dh_strip does: no compiler identification comments in the programs.
install(CODE "
  file(GLOB programs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*\")
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment \${program}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
