# SPDX-License-Identifier: GPL-3.0-or-later

# The LV2 plug-ins, stereo and mono, and their window: our own, on Debian's LV2
# headers, with control ports that every LV2 host drives. One bundle:
#
#   manifest.ttl, vo3-eq.ttl   written by vo3-lv2-turtle from the port table
#   presets.ttl                and the factory presets' (source/FactoryPresets.h)
#   modgui.ttl, modgui/        the face MOD-style pedalboards draw: the template,
#                              stylesheet and pictures from source/lv2/modgui, the
#                              faders' strip written with the descriptions
#   vo3-eq.so                  the plug-ins: the engine alone, no framework
#   vo3-eq-ui.so               the window (the pedal's editor, with JUCE)
#
# VO3EQ_LV2 builds the whole bundle; without JUCE, all but the window. The
# pedalboards' zip leaves the window out.

find_path (VO3_LV2_INCLUDE_DIR lv2/core/lv2.h REQUIRED)

set (VO3_LV2_BUNDLE_DIR "${CMAKE_BINARY_DIR}/lv2/${VO3_PRODUCT_NAME}.lv2")

add_executable (vo3-lv2-turtle source/lv2/TurtleMain.cpp source/lv2/Modgui.cpp)
target_include_directories (vo3-lv2-turtle PRIVATE "${PROJECT_SOURCE_DIR}/source")

set (lv2_descriptions "${VO3_LV2_BUNDLE_DIR}/manifest.ttl" "${VO3_LV2_BUNDLE_DIR}/vo3-eq.ttl" "${VO3_LV2_BUNDLE_DIR}/presets.ttl"
                      "${VO3_LV2_BUNDLE_DIR}/modgui.ttl" "${VO3_LV2_BUNDLE_DIR}/modgui/fader.svg" "${VO3_LV2_BUNDLE_DIR}/modgui/icon.html")
set (face_template "${PROJECT_SOURCE_DIR}/source/lv2/modgui/icon.html")
set (lv2_window_option "")

if (NOT TARGET VO3EQ)
    set (lv2_window_option --without-window)
endif()

add_custom_command (OUTPUT ${lv2_descriptions}
                    COMMAND "${CMAKE_COMMAND}" -E make_directory "${VO3_LV2_BUNDLE_DIR}/modgui"
                    COMMAND vo3-lv2-turtle "${VO3_LV2_BUNDLE_DIR}" "${PROJECT_VERSION}" ${lv2_window_option} --face "${face_template}"
                    DEPENDS vo3-lv2-turtle "${face_template}"
                    VERBATIM)

# The face's own files, as they are in the sources (the template, filled in,
# comes with the descriptions); the pictures are made from the face in a
# browser by scripts/draw-modgui-pictures.sh, so no build needs one.
set (modgui_files stylesheet.css script.js screenshot.png screenshot-mono.png thumbnail.png thumbnail-mono.png)
set (modgui_copies "")

foreach (name IN LISTS modgui_files)
    set (copy "${VO3_LV2_BUNDLE_DIR}/modgui/${name}")
    add_custom_command (OUTPUT "${copy}"
                        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/source/lv2/modgui/${name}" "${copy}"
                        DEPENDS "${PROJECT_SOURCE_DIR}/source/lv2/modgui/${name}" ${lv2_descriptions}
                        VERBATIM)
    list (APPEND modgui_copies "${copy}")
endforeach()

list (APPEND lv2_descriptions ${modgui_copies})

# The bundle for pedalboards (the zip scripts/make-packages.sh makes) is this
# one but for the window: a board has no desktop to open it on, and its page
# would offer a button that does nothing. Its descriptions, written without
# the window, wait here for the zip.
set (VO3_LV2_BOARD_DESCRIPTIONS "${CMAKE_BINARY_DIR}/lv2-board-descriptions")
set (lv2_board_descriptions "${VO3_LV2_BOARD_DESCRIPTIONS}/manifest.ttl" "${VO3_LV2_BOARD_DESCRIPTIONS}/vo3-eq.ttl")
add_custom_command (OUTPUT ${lv2_board_descriptions}
                    COMMAND "${CMAKE_COMMAND}" -E make_directory "${VO3_LV2_BOARD_DESCRIPTIONS}/modgui"
                    COMMAND vo3-lv2-turtle "${VO3_LV2_BOARD_DESCRIPTIONS}" "${PROJECT_VERSION}" --without-window
                    DEPENDS vo3-lv2-turtle
                    VERBATIM)
list (APPEND lv2_descriptions ${lv2_board_descriptions})

# A module with one entry point seen from outside and everything it needs inside.
function (vo3_add_lv2_module target output_name)
    add_library (${target} MODULE ${ARGN})
    target_include_directories (${target} PRIVATE "${PROJECT_SOURCE_DIR}/source" "${VO3_LV2_INCLUDE_DIR}")
    set_source_files_properties (${ARGN} PROPERTIES COMPILE_OPTIONS "${VO3_OWN_CODE_OPTIONS}")
    set_target_properties (${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${output_name}
        LIBRARY_OUTPUT_DIRECTORY "${VO3_LV2_BUNDLE_DIR}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options (${target} PRIVATE -Wl,--no-undefined)
    vo3_allow_sanitizer_runtime_from_host (${target})
endfunction()

# The audio library: every host loads it into its audio process, so it holds
# the engine and nothing else, and leaves out what it does not use.
vo3_add_lv2_module (vo3_lv2_dsp vo3-eq source/lv2/Lv2Plugin.cpp)
target_link_libraries (vo3_lv2_dsp PRIVATE vo3_engine)
target_compile_options (vo3_lv2_dsp PRIVATE -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections)
target_link_options (vo3_lv2_dsp PRIVATE -Wl,--gc-sections -Wl,--as-needed)

set (lv2_parts ${lv2_descriptions} vo3_lv2_dsp)

if (TARGET VO3EQ)
    vo3_add_lv2_module (vo3_lv2_ui vo3-eq-ui source/lv2/Lv2Ui.cpp)
    vo3_link_plugin_code (vo3_lv2_ui)
    target_link_libraries (vo3_lv2_ui PRIVATE juce::juce_recommended_config_flags)
    list (APPEND lv2_parts vo3_lv2_ui)
endif()

add_custom_target (VO3EQ_LV2 ALL DEPENDS ${lv2_parts})
set_target_properties (VO3EQ_LV2 PROPERTIES JUCE_PLUGIN_ARTEFACT_FILE "${VO3_LV2_BUNDLE_DIR}")
