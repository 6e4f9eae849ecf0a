# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (binutils-mingw-w64-x86-64 and
# g++-mingw-w64-x86-64-win32 or -posix; scripts/cross-windows and scripts/windows install them).
#
# QUINDLE_MINGW_THREADS picks the compiler's thread model. win32 (the default) is for the Qt-free
# Windows layer: it uses the system's own threads and locks, and its programs need no winpthread
# library beside them. posix is for Qt and everything built against it: Qt's threads and the C++
# standard library's need a compiler whose std::thread exists, and a program and the libraries it
# loads must share one C++ runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUINDLE_MINGW_THREADS win32 CACHE STRING "Thread model of the mingw-w64 compiler: win32 or posix")
set_property(CACHE QUINDLE_MINGW_THREADS PROPERTY STRINGS win32 posix)
# try_compile projects see the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUINDLE_MINGW_THREADS)

set(QUINDLE_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-g++-${QUINDLE_MINGW_THREADS} REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-gcc-${QUINDLE_MINGW_THREADS} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-windres REQUIRED)

# Libraries built for Windows (Qt, QtKeychain) are found only under the compiler's own root and the
# prefixes the build is given, never among the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QUINDLE_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
