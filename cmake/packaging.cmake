# Install layout and the Debian packages: ostrel (the programs, their manual pages gzipped as
# Debian ships them, the README), libostrel1 (the shared library), libostrel-dev (headers,
# static library, .so link, pkg-config file) and, when the plugin is built, gstreamer1.0-ostrel
# (the GStreamer plugin); each carries the licence as its copyright file and a changelog. The
# library's own rules are in api/CMakeLists.txt, the plugin's in plugins/gstreamer/.
set(OSTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel)

find_program(GZIP_PROGRAM gzip)
set(man_pages)
foreach(program ostrel palvo)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  # Under a system prefix (the packages' /usr) the loader finds the library by itself.
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"/usr\$\" AND EXISTS \"\${installed}\")
      file(RPATH_REMOVE FILE \"\${installed}\")
    endif()" COMPONENT programs)
  set(page ${CMAKE_SOURCE_DIR}/doc/${program}.1)
  if(GZIP_PROGRAM)
    # -n keeps the timestamp out, so the package is the same on every build.
    set(packed ${CMAKE_BINARY_DIR}/doc/${program}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/doc/${program}.1
      COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/doc/${program}.1
      DEPENDS ${page} VERBATIM)
    list(APPEND man_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  endif()
endforeach()
if(man_pages)
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
endif()

set(OSTREL_MAINTAINER "The ostrel and palvo developers <ostrel-dev@example.org>"
    CACHE STRING "Maintainer named in the Debian packages")

# Component -> package name.
set(OSTREL_PACKAGES programs ostrel lib libostrel1 dev libostrel-dev)
set(CPACK_COMPONENTS_ALL programs lib dev)
# The GStreamer plugin's package.
if(TARGET gstostrel)
  list(APPEND OSTREL_PACKAGES gstreamer gstreamer1.0-ostrel)
  list(APPEND CPACK_COMPONENTS_ALL gstreamer)
  set(CPACK_COMPONENT_GSTREAMER_DESCRIPTION
      "MPEG-1 audio Layer I/II encoder and decoder elements for GStreamer
The GStreamer plugin of libostrel: ostrelenc encodes 16-bit PCM into MPEG-1
audio Layer I or Layer II frames, ostreldec decodes Layer I/II streams into
16-bit PCM, for pipelines that transcode, stream over RTP or play back.")
  set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_GSTREAMER_PACKAGE_DEPENDS "libostrel1 (= ${PROJECT_VERSION})")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${OSTREL_DOC_DIR} COMPONENT programs)
# A fixed date keeps the packages the same on every build.
set(OSTREL_CHANGELOG_DATE "Sun, 20 Dec 2026 12:00:00 +0000")
while(OSTREL_PACKAGES)
  list(POP_FRONT OSTREL_PACKAGES component package)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${doc} RENAME copyright
          COMPONENT ${component})
  set(changelog ${CMAKE_BINARY_DIR}/doc/${package}/changelog)
  file(WRITE ${changelog} "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}.\n\n -- ${OSTREL_MAINTAINER}  ${OSTREL_CHANGELOG_DATE}\n")
  if(GZIP_PROGRAM)
    execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${changelog})
    install(FILES ${changelog}.gz DESTINATION ${doc} COMPONENT ${component})
  endif()
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ostrel and palvo developers")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "MPEG-1 audio Layer I/II encoder (ostrel) and decoder (palvo)
ostrel encodes 16-bit PCM, RIFF WAVE or raw, into an MPEG-1 audio Layer I or
Layer II stream, with two psychoacoustic models, every channel mode, CRC
protection and the header flags. palvo decodes any Layer I/II stream back into
16-bit PCM, as WAVE or raw samples, at full or half rate.")
set(CPACK_COMPONENT_LIB_DESCRIPTION
    "MPEG-1 audio Layer I/II encoding and decoding library
libostrel encodes 16-bit PCM into MPEG-1 audio Layer I or Layer II streams and
decodes such streams back into PCM, in memory, through a small C API. It is the
codec of the ostrel and palvo programs.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "MPEG-1 audio Layer I/II encoding and decoding library (development files)
The C headers, the static library and the pkg-config file of libostrel, which
encodes 16-bit PCM into MPEG-1 audio Layer I or Layer II streams and decodes
such streams back into PCM, in memory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libostrel1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libostrel1 (= ${PROJECT_VERSION})")
# The shared library's shlibs file, and ldconfig run by a trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/triggers)
# CPack works out the dependencies with dpkg-shlibdeps, which it runs only on what `file`
# reports as ELF; without either tool the packages name the libraries C++ code needs.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/api)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
      "libostrel1 (= ${PROJECT_VERSION}), libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
