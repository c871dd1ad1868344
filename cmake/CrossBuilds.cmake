# Builds of this same project for other machines, which the test command makes
# beside the main one, each in its own tree, built within the main build and
# sharing its jobs (like the checking builds), with their tests registered here
# and run under each machine's emulator:
#
#   arm64/   Debian arm64 (pedalboards, Raspberry Pi class machines): all that
#            ships, in the very tree `scripts/build-package.sh arm64` builds,
#            and the engine's tests. Under qemu, the engine's tests, and the
#            LV2 plug-ins and the VST3, which play the bits the ones built here
#            play; the package and the bundle archive made and checked.
#
#   windows/ 64-bit Windows (where most VST3 hosts are): the VST3, the
#            standalone pedal and the zip for users, in the very tree
#            `scripts/build-windows.sh` builds. Under Wine, in a prefix made
#            fresh for the run: the engine's tests (the definition compiled for
#            Windows), the VST3 held bit for bit to that definition and within
#            a tolerance to the Linux VST3 (MinGW's maths functions round their
#            own way), its factory, state and window (held loosely to the pedal
#            drawn here), the standalone's window, and no DLL but Windows' own.

include (ExternalProject)

# A tree for another machine, configured as its build script configures it
# (scripts/build-release.sh arm64, scripts/build-windows.sh), so that either
# builds on what the other built.
function (vo3_add_cross_build machine binary_dir)
    cmake_parse_arguments (PARSE_ARGV 2 cross "" "" "TARGETS")

    ExternalProject_Add (vo3_${machine}_build
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${binary_dir}"
        CMAKE_GENERATOR "${CMAKE_GENERATOR}"
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${machine}.cmake
            -DCMAKE_BUILD_TYPE=Release
            -DVO3_BUILD_TESTS=ON
            -DVO3_BUILD_BENCHMARKS=OFF
            -DVO3_CHECK_BUILDS=OFF
        # The build system first brings itself up to date: a target new since
        # the tree was configured is then known.
        BUILD_COMMAND $(MAKE) cmake_check_build_system
        COMMAND $(MAKE) ${cross_TARGETS}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endfunction()

include (cmake/toolchains/qemu-arm64.cmake)
set (arm64_dir "${CMAKE_BINARY_DIR}/arm64")
set (arm64_bundle "${arm64_dir}/lv2/VO-3 EQ.lv2")
vo3_bundle_path (vst3_bundle VO3EQ_VST3)

vo3_add_cross_build (arm64 "${arm64_dir}"
    TARGETS VO3EQ_VST3 VO3EQ_LV2 VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs
            vo3_core_tests vo3_lv2_audio_tests vo3-lv2-render vo3-vst3-render)

add_test (NAME arm64_core_tests COMMAND ${VO3_QEMU_ARM64} "${arm64_dir}/tests/engine/vo3_core_tests")
add_test (NAME arm64_lv2_audio_tests COMMAND ${VO3_QEMU_ARM64} "${arm64_dir}/tests/engine/vo3_lv2_audio_tests")
add_test (NAME arm64_lv2_plays_the_amd64_bits
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/cross/compare-builds.sh"
                  $<TARGET_FILE:vo3-lv2-render> "${VO3_LV2_BUNDLE_DIR}"
                  "${arm64_dir}/tests/engine/vo3-lv2-render" "${arm64_bundle}" ${VO3_QEMU_ARM64})
add_test (NAME arm64_vst3_plays_the_amd64_bits
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/cross/compare-builds.sh"
                  $<TARGET_FILE:vo3-vst3-render> "${vst3_bundle}"
                  "${arm64_dir}/tests/cross/vo3-vst3-render" "${arm64_dir}/VO3EQ_artefacts/Release/VST3/VO-3 EQ.vst3" ${VO3_QEMU_ARM64})
add_test (NAME arm64_lv2_library_is_lean
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/engine/check-lean-library.sh" "${arm64_bundle}/vo3-eq.so"
                  aarch64-linux-gnu-strip 204800)
add_test (NAME arm64_package
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package/check-package.sh" "${arm64_dir}"
                  lv2 $<TARGET_FILE:vo3-lv2-render> "${VO3_LV2_BUNDLE_DIR}" "${arm64_dir}/tests/engine/vo3-lv2-render"
                  ${VO3_QEMU_ARM64})
set_tests_properties (arm64_core_tests arm64_lv2_audio_tests arm64_lv2_plays_the_amd64_bits arm64_vst3_plays_the_amd64_bits
                      arm64_lv2_library_is_lean arm64_package
                      PROPERTIES TIMEOUT 900 ENVIRONMENT "${VO3_NO_DISPLAY}")

#==============================================================================
set (windows_dir "${CMAKE_BINARY_DIR}/windows")
set (windows_vst3 "${windows_dir}/VO3EQ_artefacts/Release/VST3/VO-3 EQ.vst3")
set (windows_standalone "${windows_dir}/VO3EQ_artefacts/Release/Standalone/VO-3 EQ.exe")
set (wine_prefix "${CMAKE_BINARY_DIR}/wine-prefix")
set (wine bash "${PROJECT_SOURCE_DIR}/tests/cross/wine.sh")

vo3_add_cross_build (windows "${windows_dir}"
    TARGETS VO3EQ_VST3 VO3EQ_Standalone vo3_windows_zip
            vo3_core_tests vo3-vst3-render vo3_windows_plugin_tests vo3-find-window)

# The window's capture is held to the pedal drawn here.
find_package (PNG REQUIRED)
add_executable (vo3-compare-capture "${PROJECT_SOURCE_DIR}/tests/cross/CompareCapture.cpp")
target_link_libraries (vo3-compare-capture PRIVATE PNG::PNG)

add_test (NAME windows_wine_prefix COMMAND "${VO3_WITH_DISPLAY}" ${wine} prefix "${wine_prefix}")
add_test (NAME windows_core_tests COMMAND ${wine} run "${wine_prefix}" "${windows_dir}/tests/engine/vo3_core_tests.exe")
add_test (NAME windows_vst3_matches_the_definition
          COMMAND ${wine} run "${wine_prefix}" "${windows_dir}/tests/cross/vo3-vst3-render.exe" --definition "${windows_vst3}")
add_test (NAME windows_vst3_plays_the_linux_sound
          COMMAND bash "${PROJECT_SOURCE_DIR}/tests/cross/compare-builds.sh"
                  $<TARGET_FILE:vo3-vst3-render> "${vst3_bundle}"
                  "${windows_dir}/tests/cross/vo3-vst3-render.exe" "${windows_vst3}" ${wine} run "${wine_prefix}")
add_test (NAME windows_vst3_in_a_host
          COMMAND "${VO3_WITH_DISPLAY}" ${wine} window "${wine_prefix}" "${windows_dir}/tests/cross/vo3_windows_plugin_tests.exe"
                  $<TARGET_FILE:vo3-compare-capture> $<TARGET_FILE:vo3>)
add_test (NAME windows_standalone_shows_its_window
          COMMAND "${VO3_WITH_DISPLAY}" ${wine} standalone "${wine_prefix}" "${windows_standalone}"
                  "${windows_dir}/tests/cross/vo3-find-window.exe")
add_test (NAME windows_needs_only_windows_dlls
          COMMAND ${wine} imports "${wine_prefix}" "${windows_vst3}/Contents/x86_64-win/VO-3 EQ.vst3" "${windows_standalone}")
add_test (NAME windows_zip_holds_the_bundle_and_its_readme
          COMMAND "${CMAKE_COMMAND}" -DARCHIVE=${windows_dir}/vo3-eq-${PROJECT_VERSION}-windows-x64.zip
                  "-DEXPECTED=VO-3 EQ.vst3/Contents/x86_64-win/VO-3 EQ.vst3;README.txt"
                  -P "${PROJECT_SOURCE_DIR}/tests/cross/CheckArchive.cmake")

set (windows_tests windows_core_tests windows_vst3_matches_the_definition windows_vst3_plays_the_linux_sound
                   windows_vst3_in_a_host windows_standalone_shows_its_window windows_needs_only_windows_dlls)
set_tests_properties (windows_wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties (${windows_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
# One Wine session at a time: each test ends the prefix's Wine processes when it is done.
set_tests_properties (windows_wine_prefix ${windows_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 900)
# MinGW's sinf, cosf, powf and expf differ from glibc's by an ulp on about 1 %
# of inputs: measured, at most 1.2e-4 of full scale in audio, 0.12 % of the
# level in the ring-down of 1e30 inputs. Half a percent of the level holds.
set_tests_properties (windows_vst3_plays_the_linux_sound PROPERTIES ENVIRONMENT "VO3_COMPARE_TOLERANCE=5e-3")
