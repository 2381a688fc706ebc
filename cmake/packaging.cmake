# Install layout and the Debian package: the programs, their manual pages (gzipped, as Debian
# ships them), the README and the licence as the package's copyright file.
set(OSTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel)

find_program(GZIP_PROGRAM gzip)
set(man_pages)
foreach(program ostrel palvo)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_SOURCE_DIR}/doc/${program}.1)
  if(GZIP_PROGRAM)
    # -n keeps the timestamp out, so the package is the same on every build.
    set(packed ${CMAKE_BINARY_DIR}/doc/${program}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/doc/${program}.1
      COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/doc/${program}.1
      DEPENDS ${page} VERBATIM)
    list(APPEND man_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(man_pages)
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${OSTREL_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${OSTREL_DOC_DIR} RENAME copyright)

set(OSTREL_MAINTAINER "The ostrel and palvo developers <ostrel-dev@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ostrel and palvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-1 audio Layer I/II encoder (ostrel) and decoder (palvo)")
set(CPACK_PACKAGE_DESCRIPTION
    "ostrel encodes 16-bit PCM, RIFF WAVE or raw, into an MPEG-1 audio Layer I or
Layer II stream, with two psychoacoustic models, every channel mode, CRC
protection and the header flags. palvo decodes any Layer I/II stream back into
16-bit PCM, as WAVE or raw samples, at full or half rate.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack works out the dependencies with dpkg-shlibdeps, which it runs only on what `file`
# reports as ELF; without either tool the package names the libraries a C++ program needs.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
