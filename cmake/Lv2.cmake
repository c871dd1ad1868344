# The LV2 plug-ins, stereo and mono, and their window: our own, on Debian's LV2
# headers, with control ports that every LV2 host drives. One bundle:
#
#   manifest.ttl, vo3-eq.ttl   written by vo3-lv2-turtle from the port table
#   vo3-eq.so                  the plug-ins (the same processor as the VST3)
#   vo3-eq-ui.so               the window (the same editor), apart from the DSP
#
# VO3EQ_LV2 builds the whole bundle.

find_package (PkgConfig REQUIRED)
pkg_check_modules (LV2 REQUIRED IMPORTED_TARGET lv2)

set (VO3_LV2_BUNDLE_DIR "${CMAKE_BINARY_DIR}/lv2/VO-3 EQ.lv2")

add_executable (vo3-lv2-turtle source/lv2/TurtleMain.cpp)
target_include_directories (vo3-lv2-turtle PRIVATE "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions (vo3-lv2-turtle PRIVATE VO3_LV2_URI="${VO3_LV2_URI}")

set (lv2_descriptions "${VO3_LV2_BUNDLE_DIR}/manifest.ttl" "${VO3_LV2_BUNDLE_DIR}/vo3-eq.ttl")
add_custom_command (OUTPUT ${lv2_descriptions}
                    COMMAND "${CMAKE_COMMAND}" -E make_directory "${VO3_LV2_BUNDLE_DIR}"
                    COMMAND vo3-lv2-turtle "${VO3_LV2_BUNDLE_DIR}" "${PROJECT_VERSION}"
                    DEPENDS vo3-lv2-turtle
                    VERBATIM)

foreach (part dsp ui)
    set (target vo3_lv2_${part})
    add_library (${target} MODULE)
    vo3_link_plugin_code (${target})
    target_link_libraries (${target} PRIVATE PkgConfig::LV2 juce::juce_recommended_config_flags)
    target_compile_definitions (${target} PRIVATE VO3_LV2_URI="${VO3_LV2_URI}")

    # Only the entry point is seen from outside; everything it needs is inside.
    set_target_properties (${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${VO3_LV2_BUNDLE_DIR}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options (${target} PRIVATE -Wl,--no-undefined)
    vo3_allow_sanitizer_runtime_from_host (${target})
endforeach()

target_sources (vo3_lv2_dsp PRIVATE source/lv2/Lv2Plugin.cpp)
target_sources (vo3_lv2_ui PRIVATE source/lv2/Lv2Ui.cpp)
set_source_files_properties (source/lv2/Lv2Plugin.cpp source/lv2/Lv2Ui.cpp PROPERTIES COMPILE_OPTIONS "${VO3_OWN_CODE_OPTIONS}")
set_target_properties (vo3_lv2_dsp PROPERTIES OUTPUT_NAME vo3-eq)
set_target_properties (vo3_lv2_ui PROPERTIES OUTPUT_NAME vo3-eq-ui)

add_custom_target (VO3EQ_LV2 ALL DEPENDS ${lv2_descriptions} vo3_lv2_dsp vo3_lv2_ui)
set_target_properties (VO3EQ_LV2 PROPERTIES JUCE_PLUGIN_ARTEFACT_FILE "${VO3_LV2_BUNDLE_DIR}")
