# The Windows x64 cross build (preset "windows"): the framework and every module pack
# that exists, as DLLs named NAME.whm, the loading and audio parts of the stand-in host,
# and the tests that can run there, under wine64. The calculator, the drawing host and
# the benchmarks are not part of it.

enable_testing()

# M_PI and its kin, which glibc gives without asking.
add_compile_definitions(_USE_MATH_DEFINES)

# GoogleTest from Debian's source package, built by the cross compiler.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
# Each wine start costs a good part of a second: every test program runs as one test,
# all its cases in one process, instead of one process per case.
function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND ${target})
endfunction()

# Test programs run through wine64 in a prefix of this build's own.
find_program(WH_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
set(WH_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The JSON library is header-only: its headers alone are taken from the build machine.
set(WH_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${WH_JSON_INCLUDE})
if(NOT EXISTS ${WH_JSON_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${WH_JSON_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${WH_JSON_INCLUDE})

foreach(part IN LISTS WH_PARTS)
  if(NOT part STREQUAL "calculator")
    add_subdirectory(${CMAKE_SOURCE_DIR}/${part} ${CMAKE_BINARY_DIR}/${part})
  endif()
endforeach()

# The wide kernel sets are in this build on one condition: the compiler spills their
# registers with unaligned moves, the stack being aligned to 16 bytes only.
set(wide_files)
foreach(pack IN LISTS WH_PACKS)
  list(APPEND wide_files $<TARGET_FILE:${pack}>)
endforeach()
add_test(NAME wide_stack_moves
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${WH_MINGW_OBJDUMP}
                 -P ${CMAKE_CURRENT_LIST_DIR}/WideStackMoves.cmake ${wide_files})

# The test folders that build for Windows (standard library, the framework and the
# loading and audio parts of the host only; the timer manager on the thread timers).
set(WH_WINDOWS_TESTS support safe_save enum_fft boundary gui_core/windows_timer tevra_pack/windows_text_file
                     tevra_pack/freq_analyser tevra_pack/midi_monitor
                     tevra_pack/table
                     tevra_pack/pattern_audio zo_pack/maths)
foreach(dir IN LISTS WH_WINDOWS_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/${dir} ${CMAKE_BINARY_DIR}/tests/${dir})
endforeach()
