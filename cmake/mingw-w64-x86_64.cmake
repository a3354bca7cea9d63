# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# flavour, so std::thread and std::mutex work). Libraries and headers come
# from the MinGW sysroot and from the prefixes named in CMAKE_PREFIX_PATH
# (the cached third-party builds); programs (moc, rcc, uic, nasm) from the
# host. Tests and discovery run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(I2V_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${I2V_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${I2V_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${I2V_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${I2V_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${I2V_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${I2V_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Prefixes given on the command line (the third-party cache) are searched
# as they are, not below the sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

find_program(I2V_WINE NAMES wine64 wine)
if(I2V_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${I2V_WINE})
endif()
