# SPDX-License-Identifier: GPL-3.0-or-later

# Fixes carried for the JUCE that Debian ships, until its own sources have them.
# The patches apply, in order, to copies of the JUCE files they change, in a
# folder that the plug-in's VST3 target searches ahead of JUCE's modules (for
# the header) and compiles in place of JUCE's own (for the wrapper). A patch
# that no longer applies stops the configure step: JUCE has changed, and the
# patch must be looked at again (dropped, if JUCE now has the fix).

find_program (VO3_PATCH_PROGRAM patch REQUIRED)

set (VO3_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

function (vo3_patch_juce_files)
    cmake_parse_arguments (PARSE_ARGV 0 juce "" "" "FILES;PATCHES")
    set (scratch "${CMAKE_BINARY_DIR}/juce-patching")
    file (REMOVE_RECURSE "${scratch}")

    foreach (juce_file IN LISTS juce_FILES)
        get_filename_component (folder "${juce_file}" DIRECTORY)
        file (COPY "${JUCE_MODULES_DIR}/${juce_file}" DESTINATION "${scratch}/${folder}")
    endforeach()

    foreach (patch_file IN LISTS juce_PATCHES)
        execute_process (
            COMMAND "${VO3_PATCH_PROGRAM}" --forward --batch --fuzz=0 -p1 -d "${scratch}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "${patch_file} no longer applies to JUCE in ${JUCE_MODULES_DIR}:\n${output}\n"
                                 "Check whether this JUCE has the fix; if so, remove the patch.")
        endif()

        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    # Written only when the result changes, so a re-configure rebuilds nothing.
    foreach (juce_file IN LISTS juce_FILES)
        configure_file ("${scratch}/${juce_file}" "${VO3_PATCHED_JUCE_DIR}/${juce_file}" COPYONLY)
    endforeach()

    file (REMOVE_RECURSE "${scratch}")
endfunction()

set (VO3_JUCE_VST3_WRAPPER "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

vo3_patch_juce_files (
    FILES
        "juce_audio_processors/format_types/juce_VST3Common.h"
        "${VO3_JUCE_VST3_WRAPPER}"
    PATCHES
        "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-input-mapping-by-reference.patch"
        "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-extra-host-channel-buffers.patch"
        "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-state-trailer-bounds.patch"
        "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-component-state-in-ardour.patch")

# The VST3 target compiles the patched wrapper in place of JUCE's unit that
# includes the wrapper, with the patched header found first. The wrapper's own
# relative includes (../utility/...) find JUCE's files from its folder there.
function (vo3_use_patched_juce_vst3_client target)
    set (juce_unit "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    set (patched_wrapper "${VO3_PATCHED_JUCE_DIR}/${VO3_JUCE_VST3_WRAPPER}")

    set_source_files_properties ("${juce_unit}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources (${target} PRIVATE "${patched_wrapper}")
    set_source_files_properties ("${patched_wrapper}" TARGET_DIRECTORY ${target} PROPERTIES
        INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
    target_include_directories (${target} BEFORE PRIVATE "${VO3_PATCHED_JUCE_DIR}")
endfunction()
