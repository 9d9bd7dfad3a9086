# wh_add_fuzzer(NAME SOURCES src... LIBS lib...)
# Builds fuzz_NAME into ${CMAKE_BINARY_DIR}/fuzzers: the sources with
# libFuzzer's entry, linked with the project libraries they drive (built in
# the fuzz build with coverage and the sanitizers) and the test support.
function(wh_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} wh_test_support)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()
