# SPDX-License-Identifier: GPL-3.0-or-later

# Fixes carried for the JUCE that Debian ships, until its own sources have them.
# The patches apply, in order, to a copy of the JUCE header they change, in a
# folder that the plug-in's format targets search ahead of JUCE's modules. A
# patch that no longer applies stops the configure step: JUCE has changed, and
# the patch must be looked at again (dropped, if JUCE now has the fix).

find_program (VO3_PATCH_PROGRAM patch REQUIRED)

set (VO3_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

function (vo3_patch_juce_header header)
    set (scratch "${CMAKE_BINARY_DIR}/juce-patching")
    file (REMOVE_RECURSE "${scratch}")
    get_filename_component (folder "${header}" DIRECTORY)
    file (COPY "${JUCE_MODULES_DIR}/${header}" DESTINATION "${scratch}/${folder}")

    foreach (patch_file IN LISTS ARGN)
        execute_process (
            COMMAND "${VO3_PATCH_PROGRAM}" --forward --batch --fuzz=0 -p1 -d "${scratch}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "${patch_file} no longer applies to ${JUCE_MODULES_DIR}/${header}:\n${output}\n"
                                 "Check whether this JUCE has the fix; if so, remove the patch.")
        endif()

        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    # Written only when the result changes, so a re-configure rebuilds nothing.
    configure_file ("${scratch}/${header}" "${VO3_PATCHED_JUCE_DIR}/${header}" COPYONLY)
    file (REMOVE_RECURSE "${scratch}")
endfunction()

vo3_patch_juce_header ("juce_audio_processors/format_types/juce_VST3Common.h"
                       "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-input-mapping-by-reference.patch"
                       "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-extra-host-channel-buffers.patch")
