# Cross-build for 64-bit Windows with mingw-w64, win32 thread model: the tool runs one thread, and the posix
# model would link the winpthreads library into it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ICS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ICS_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ICS_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${ICS_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ICS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
