# Cross build for Windows x64 with Debian's mingw-w64 (posix thread model, so that
# the whole C++ library is there). The runtime is linked in statically: a module
# file or test program needs no DLL but the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WH_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WH_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WH_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WH_MINGW_TRIPLET}-windres)
set(WH_MINGW_OBJDUMP ${WH_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${WH_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
