# SPDX-License-Identifier: GPL-3.0-or-later
#
# The trees the test command builds beside the main one, each configured from
# its preset in CMakePresets.json (so a script that builds the same preset
# builds on what the test command built, and the other way round), each built
# within the main build, and their programs run by the main build's tests
# (tests/*/CMakeLists.txt, under "if (VO3_CHECK_BUILDS)"):
#
#   clang/    preset asan: clang with AddressSanitizer, UndefinedBehaviorSanitizer
#             on the project's own code, JUCE's leak detector and logged
#             assertions: the in-process tests again (the equaliser proved
#             bit-exact with a second compiler), the fuzzers, the plug-in
#             windows and the standalone pedal checked for leaks.
#   tsan/     preset tsan: the four-thread check under ThreadSanitizer.
#   arm64/    preset arm64: all that ships for Debian arm64, and the tests qemu
#             runs; the tree `scripts/build-package.sh arm64` builds.
#   windows/  preset windows: the VST3, the standalone and the zip for Windows,
#             and the tests Wine runs; the tree `scripts/build-windows.sh` builds.
#
# The checking trees build JUCE's modules unoptimised and the project's own code
# at -O1, all with line tables only: they exist to check, and so build in a
# third of the time.

include (ExternalProject)

# The checking trees' presets name clang: without it, say so here, not deep in a tree's build.
find_program (VO3_CLANG_CXX clang++ REQUIRED)

# A tree of this project, from a preset, building only the targets named. It
# uses this build's generator; under make, the line names $(MAKE) so that the
# tree's make joins this one's job server and the two share the jobs given.
function (vo3_add_tree name preset)
    cmake_parse_arguments (PARSE_ARGV 2 tree "" "" "TARGETS;SETTINGS;DEPENDS")
    set (binary_dir "${CMAKE_BINARY_DIR}/${name}")
    set (build "${CMAKE_COMMAND}" --build "${binary_dir}")
    set (steps "")

    if (CMAKE_GENERATOR MATCHES "Make")
        # A make build first brings its makefiles up to date, so that a target
        # new since the tree was configured is known (ninja does this itself).
        set (build "${CMAKE_COMMAND}" -E env "VO3_OUTER_MAKE=$(MAKE)" ${build})
        set (steps ${build} --target cmake_check_build_system COMMAND)
    endif()

    ExternalProject_Add (vo3_${name}_tree
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${binary_dir}"
        CONFIGURE_COMMAND "${CMAKE_COMMAND}" --preset ${preset} -S "${PROJECT_SOURCE_DIR}" -B "${binary_dir}" -G "${CMAKE_GENERATOR}"
                          ${tree_SETTINGS}
        DEPENDS ${tree_DEPENDS}
        BUILD_COMMAND ${steps} ${build} --target ${tree_TARGETS}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        # Ninja runs it alone in its console pool, showing its progress.
        USES_TERMINAL_BUILD ON)
endfunction()

vo3_add_tree (clang asan
    TARGETS vo3_dsp_tests vo3_engine_tests vo3_plugin_tests vo3_plugin_editor_tests vo3_plugin_window_tests vo3_plugin_vst3_state_tests vo3_lv2_window_tests vo3_clap_tests vo3_clap_window_tests
            vo3_fuzz_state vo3_fuzz_audio vo3_fuzz_lv2 vo3_fuzz_clap vo3_fuzz_vst3 VO3EQ_VST3 VO3EQ_Standalone VO3EQ_LV2)
vo3_add_tree (tsan tsan TARGETS vo3_plugin_thread_check)
vo3_add_tree (arm64 arm64
    TARGETS VO3EQ_VST3 VO3EQ_LV2 VO3EQ_CLAP VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs vo3_factory_vstpresets
            vo3_dsp_tests vo3_engine_tests vo3_lv2_audio_tests vo3-lv2-render vo3-clap-render vo3-vst3-render)
# The Windows zip takes this build's factory presets (cmake/Windows.cmake).
vo3_add_tree (windows windows
    TARGETS VO3EQ_VST3 VO3EQ_CLAP VO3EQ_Standalone vo3_windows_zip vo3_windows_installer
            vo3_dsp_tests vo3_engine_tests vo3-vst3-render vo3-clap-render vo3_platforms_windows_tests vo3-find-window vo3-click-through
    SETTINGS "-DVO3_FACTORY_VSTPRESETS_FROM=${VO3_FACTORY_VSTPRESETS_DIR}"
    DEPENDS vo3_factory_vstpresets)

set (VO3_CLANG_TREE "${CMAKE_BINARY_DIR}/clang")
set (VO3_TSAN_TREE "${CMAKE_BINARY_DIR}/tsan")
set (VO3_ARM64_TREE "${CMAKE_BINARY_DIR}/arm64")
set (VO3_WINDOWS_TREE "${CMAKE_BINARY_DIR}/windows")

# The build type of the checking trees, as their presets set it.
set (VO3_CHECK_BUILD_TYPE RelWithDebInfo)

# How the tests run a program of the address-sanitizer tree: any memory error,
# undefined behaviour, leak, or JUCE leak report or assertion fails them.
set (VO3_SANITIZER_OPTIONS
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

function (vo3_sanitized)
    set_tests_properties (${ARGN} PROPERTIES
        TIMEOUT 900
        ENVIRONMENT "${VO3_SANITIZER_OPTIONS};${VO3_NO_DISPLAY};VO3_TEST_TOOL=$<TARGET_FILE:vo3>"
        FAIL_REGULAR_EXPRESSION "Leaked objects detected;JUCE Assertion failure")
endfunction()
