# Windows x86-64 from Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX thread model, which
# std::thread and std::mutex need), run under Wine.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (mingw_triple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set (CMAKE_RC_COMPILER ${mingw_triple}-windres)
set (CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Windows programs built here run under Wine: ctest's tests and the build's own test discovery. The
# build itself runs none, so building the installer needs no Wine (the tests require it).
find_program (HALVORTINE_WINE NAMES wine wine64)
if (HALVORTINE_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${HALVORTINE_WINE}")
endif ()

# Libraries and headers from MinGW's root and from HALVORTINE_MINGW_LIBS (the static libraries
# built from Debian's sources, scripts/windows-deps.sh); programs from the build machine. CMake
# packages from both, so that Debian's JUCE package (its CMake functions and its juceaide, a
# build-machine program) is found too.
set (HALVORTINE_MINGW_LIBS "" CACHE PATH "A folder of static libraries built for Windows (include/, lib/)")
set (CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${HALVORTINE_MINGW_LIBS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Every binary stands alone: the C++ and GCC runtimes and winpthread linked in, no DLL beside it.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
