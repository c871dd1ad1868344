# Builds of this same project that the test command makes beside the main one,
# each in its own tree, built within the main build and sharing its jobs (the
# nested make takes part in the outer one's job server), with their tests
# registered here:
#
#   clang/   clang with AddressSanitizer, and UndefinedBehaviorSanitizer on the
#            project's own code; JUCE's leak detector and logged assertions on.
#            The in-process tests (so the equaliser is also proved bit-exact
#            with a second compiler), the libFuzzer targets, and the plug-in's
#            window and the standalone pedal checked for leaks.
#   tsan/    clang with ThreadSanitizer: the four-thread check.
#
# JUCE's modules are built there unoptimised and the project's own code at -O1,
# all with line tables only: these builds exist to check, and so build in a
# third of the time.
#
# scripts/fuzz.sh fuzzes for longer with the fuzzers built here.

include (ExternalProject)

string (TOUPPER "${VO3_CHECK_BUILD_TYPE}" VO3_CHECK_BUILD_TYPE_UPPER)
find_program (VO3_CLANG_CXX clang++ REQUIRED)
find_program (VO3_CLANG_C clang REQUIRED)

function (vo3_add_check_build name)
    cmake_parse_arguments (PARSE_ARGV 1 check "" "" "CMAKE_ARGS;TARGETS")
    set (binary_dir "${CMAKE_BINARY_DIR}/${name}")

    ExternalProject_Add (vo3_${name}_build
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${binary_dir}"
        CMAKE_GENERATOR "${CMAKE_GENERATOR}"
        CMAKE_ARGS
            # Not Release: JUCE's recommended flags add -O3 to that.
            -DCMAKE_BUILD_TYPE=${VO3_CHECK_BUILD_TYPE}
            "-DCMAKE_C_FLAGS_${VO3_CHECK_BUILD_TYPE_UPPER}=-O0 -DNDEBUG"
            "-DCMAKE_CXX_FLAGS_${VO3_CHECK_BUILD_TYPE_UPPER}=-O0 -DNDEBUG"
            -DCMAKE_C_COMPILER=${VO3_CLANG_C}
            -DCMAKE_CXX_COMPILER=${VO3_CLANG_CXX}
            -DVO3_BUILD_BENCHMARKS=OFF
            -DVO3_CHECK_BUILDS=OFF
            ${check_CMAKE_ARGS}
        # The build system first brings itself up to date: a target new since the
        # tree was configured is then known.
        BUILD_COMMAND $(MAKE) cmake_check_build_system
        COMMAND $(MAKE) ${check_TARGETS}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endfunction()

vo3_add_check_build (clang
    CMAKE_ARGS -DVO3_SANITIZERS=address,undefined -DVO3_JUCE_SANITIZERS=address -DVO3_CHECKED=ON -DVO3_BUILD_FUZZERS=ON
    TARGETS vo3_engine_tests vo3_core_tests vo3_editor_tests vo3_state_fuzzer vo3_audio_fuzzer vo3_lv2_fuzzer
            VO3EQ_VST3 VO3EQ_Standalone vo3_plugin_window_tests VO3EQ_LV2 vo3_lv2_window_tests)
vo3_add_check_build (tsan
    CMAKE_ARGS -DVO3_SANITIZERS=thread
    TARGETS vo3_thread_check)

set (clang_dir "${CMAKE_BINARY_DIR}/clang")
set (sanitizer_options
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
set (juce_checks "Leaked objects detected;JUCE Assertion failure")

add_test (NAME clang_sanitized_engine_tests COMMAND "${clang_dir}/tests/vo3_engine_tests")
add_test (NAME clang_sanitized_core_tests COMMAND "${clang_dir}/tests/engine/vo3_core_tests")
add_test (NAME clang_sanitized_editor_tests
          COMMAND "${VO3_WITH_DISPLAY}" "${clang_dir}/tests/vo3_editor_tests")
add_test (NAME clang_sanitized_plugin_window_tests
          COMMAND "${VO3_WITH_DISPLAY}" "${clang_dir}/tests/vo3_plugin_window_tests")
add_test (NAME clang_sanitized_lv2_window_tests
          COMMAND "${VO3_WITH_DISPLAY}" "${clang_dir}/tests/vo3_lv2_window_tests")
set_tests_properties (clang_sanitized_engine_tests clang_sanitized_core_tests clang_sanitized_editor_tests clang_sanitized_plugin_window_tests
                      clang_sanitized_lv2_window_tests PROPERTIES
    TIMEOUT 900 ENVIRONMENT "${sanitizer_options};${VO3_NO_DISPLAY};VO3_TEST_TOOL=$<TARGET_FILE:vo3>" FAIL_REGULAR_EXPRESSION "${juce_checks}")

# Every input that once broke something is replayed, then each fuzzer runs for a
# minute from the seeds, its new finds kept in the build tree.
set (fuzz_seconds 60 CACHE STRING "How long each fuzzer runs in the test command")

foreach (kind state audio lv2)
    set (fuzzer "${clang_dir}/tests/fuzz/vo3_${kind}_fuzzer")
    set (work "${CMAKE_BINARY_DIR}/fuzzing/${kind}")
    file (MAKE_DIRECTORY "${work}/corpus" "${work}/crashes")

    add_test (NAME fuzz_${kind}_regressions
              COMMAND "${CMAKE_COMMAND}" -DFUZZER=${fuzzer} -DCASES=${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${kind}
                      -DSEEDS=${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${kind}
                      -P "${PROJECT_SOURCE_DIR}/cmake/ReplayFuzzCases.cmake")

    add_test (NAME fuzz_${kind}
              COMMAND "${fuzzer}" -max_total_time=${fuzz_seconds} -max_len=4096 -timeout=10 -rss_limit_mb=2048
                      -print_final_stats=1 -artifact_prefix=${work}/crashes/
                      "${work}/corpus" "${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${kind}")

    set_tests_properties (fuzz_${kind}_regressions fuzz_${kind} PROPERTIES
        TIMEOUT 600 ENVIRONMENT "${sanitizer_options};${VO3_NO_DISPLAY}")
endforeach()

set (tsan_dir "${CMAKE_BINARY_DIR}/tsan")
add_test (NAME tsan_thread_check
          COMMAND "${VO3_WITH_DISPLAY}" "${tsan_dir}/tests/vo3_thread_check")
set_tests_properties (tsan_thread_check PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/threads/tsan-suppressions.txt")
