# The CMake package of libostrel: the imported target ostrel::ostrel (the shared library and the
# include directory of <ostrel/encoder.h> and <ostrel/decoder.h>).
include("${CMAKE_CURRENT_LIST_DIR}/ostrelTargets.cmake")
