# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64-win32 and
# binutils-mingw-w64-x86-64; scripts/cross-windows installs them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUINDLE_MINGW_PREFIX x86_64-w64-mingw32)
# The win32 thread model: the Windows layer uses the system's own threads and locks, and its programs
# then need no winpthread library beside them.
find_program(CMAKE_CXX_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-g++-win32 ${QUINDLE_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-gcc-win32 ${QUINDLE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUINDLE_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QUINDLE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
