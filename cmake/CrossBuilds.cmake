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


include (ExternalProject)

include (cmake/toolchains/qemu-arm64.cmake)
set (arm64_dir "${CMAKE_BINARY_DIR}/arm64")
set (arm64_bundle "${arm64_dir}/lv2/VO-3 EQ.lv2")
vo3_bundle_path (vst3_bundle VO3EQ_VST3)

ExternalProject_Add (vo3_arm64_build
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${arm64_dir}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    # As scripts/build-release.sh arm64 configures it.
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/arm64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DVO3_BUILD_TESTS=ON
        -DVO3_BUILD_BENCHMARKS=OFF
        -DVO3_CHECK_BUILDS=OFF
    BUILD_COMMAND $(MAKE) cmake_check_build_system
    COMMAND $(MAKE) VO3EQ_VST3 VO3EQ_LV2 VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs
                          vo3_core_tests vo3_lv2_audio_tests vo3-lv2-render vo3-vst3-render
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)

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
