# What the build leaves out for want of Debian packages, said at configure time: the GStreamer
# plugin (built once its development files are there) and the Python package (built by
# `make python-test` or pip, not here).

# The folders pkg-config looks in. While the plugin is missing the build depends on them, so
# the next build after the development files are installed (which adds their .pc files there)
# configures again and builds the plugin; no `make clean` needed.
function(ostrel_pkg_config_dirs out)
  if(DEFINED ENV{PKG_CONFIG_LIBDIR})
    set(path "$ENV{PKG_CONFIG_LIBDIR}")
  else()
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable pc_path pkg-config
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  string(REPLACE ":" ";" dirs "$ENV{PKG_CONFIG_PATH}:${path}")
  set(found)
  foreach(dir ${dirs})
    if(IS_DIRECTORY "${dir}")
      list(APPEND found "${dir}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ostrel_report_missing_plugin)
  message(NOTICE "-- GStreamer plugin: not built, GStreamer's development files are missing "
                 "(apt-get install libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev); the "
                 "next build after installing them configures again and builds it")
  ostrel_pkg_config_dirs(dirs)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dirs})
endfunction()

# The Debian packages the Python package needs that Debian's interpreter lacks.
function(ostrel_report_missing_python)
  set(python /usr/bin/python3)
  if(NOT EXISTS ${python})
    message(NOTICE "-- Python package: Debian's interpreter /usr/bin/python3 is missing")
    return()
  endif()
  execute_process(
    COMMAND ${python} "${CMAKE_SOURCE_DIR}/cmake/python_missing.py"
    OUTPUT_VARIABLE missing OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(missing)
    message(NOTICE "-- Python package: make python-test needs ${missing} (apt-get install "
                   "${missing})")
  endif()
endfunction()
