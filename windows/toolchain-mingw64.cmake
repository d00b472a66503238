# Debian's mingw-w64 (POSIX threads) for 64-bit Windows. Qt's own qt.toolchain.cmake chain-loads
# this file (QT_CHAINLOAD_TOOLCHAIN_FILE); scripts/build-windows also builds Qt with it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Libraries, headers and packages come from the mingw sysroot and the Qt for Windows only;
# programs (moc, rcc, makensis) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${QT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QT_MINGW_PREFIX)
