# The fuzz targets in the ordinary build's tests.
#
# Replays: each target's entry point is also built with the ordinary compiler and run over its
# seeds (fuzz/corpus/<target>/) and the reproducers of earlier findings
# (tests/data/regress/<target>/), under this build's sanitizers (labels fuzz and replay).
file(GLOB RASTRIX_FUZZERS CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*_fuzzer.cpp")
foreach(src ${RASTRIX_FUZZERS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" target ${name})
  add_executable(${name}_replay ${src} "${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp")
  target_include_directories(${name}_replay PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
  target_link_libraries(${name}_replay PRIVATE rastrix_engine)
  add_test(NAME fuzz_replay_${target}
           COMMAND ${name}_replay "${CMAKE_CURRENT_LIST_DIR}/corpus/${target}"
                   "${CMAKE_SOURCE_DIR}/tests/data/regress/${target}")
  set_tests_properties(fuzz_replay_${target} PROPERTIES LABELS "fuzz;replay" TIMEOUT 300)
endforeach()

# The short, bounded fuzz run (scripts/fuzz.sh) when clang can link libFuzzer programs with
# AddressSanitizer and UndefinedBehaviorSanitizer. The run makes its own clang build beside
# this one.
find_program(RASTRIX_CLANGXX NAMES clang++ clang++-14)
set(RASTRIX_CAN_FUZZ OFF)
if(RASTRIX_CLANGXX)
  set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/fuzz_probe.cpp")
  file(WRITE "${probe}"
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND "${RASTRIX_CLANGXX}" -fsanitize=fuzzer,address,undefined "${probe}"
            -o "${CMAKE_BINARY_DIR}/CMakeFiles/fuzz_probe"
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(RASTRIX_CAN_FUZZ ON)
  endif()
endif()

if(RASTRIX_CAN_FUZZ)
  set(RASTRIX_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs in the test run")
  add_test(NAME fuzz_short
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" --seconds ${RASTRIX_FUZZ_SECONDS}
                   --build-dir "${CMAKE_BINARY_DIR}/fuzz-clang")
  set_tests_properties(fuzz_short PROPERTIES LABELS fuzz TIMEOUT 900)
else()
  message(STATUS "clang++ with libFuzzer not found: the short fuzz run is not among the tests")
endif()
