# SPDX-License-Identifier: GPL-3.0-or-later

# Windows, cross-built with MinGW-w64 (cmake/toolchains/windows.cmake): the
# VST3 and the standalone pedal, linked statically so that they need nothing
# beside them but Windows' own DLLs.
#
# Debian's JUCE leaves out its bundled image code and expects the system's
# libjpeg and libpng, which Debian has no MinGW build of: they are built here,
# once per build tree, from Debian's own sources (scripts/mingw-image-libraries.sh).

set (VO3_MINGW_LIBRARIES "${CMAKE_BINARY_DIR}/mingw-libraries" CACHE PATH "libjpeg and libpng built for MinGW")

if (NOT EXISTS "${VO3_MINGW_LIBRARIES}/.built")
    message (STATUS "Building libjpeg and libpng for MinGW from Debian's sources")
    execute_process (COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/mingw-image-libraries.sh" "${VO3_MINGW_LIBRARIES}"
                     RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "could not build libjpeg and libpng for MinGW")
    endif()
endif()

target_include_directories (VO3EQ PRIVATE "${VO3_MINGW_LIBRARIES}/include")
target_link_libraries (VO3EQ PRIVATE "${VO3_MINGW_LIBRARIES}/lib/libpng16.a" "${VO3_MINGW_LIBRARIES}/lib/libjpeg.a" z)

# With an icon, JUCE gives the VST3 bundle a desktop.ini and Plugin.ico, so
# that Explorer shows the folder with the pedal, and marks both as the system's
# with Windows' `attrib`, which cannot run here: the installer marks them
# where it installs them, and the build passes over it.
add_executable (attrib IMPORTED)
set_target_properties (attrib PROPERTIES IMPORTED_LOCATION /bin/true)

# The version Windows shows in a file's properties (company, product,
# description, file and product version): JUCE gives the standalone its
# resource but not the plug-in, so the VST3's DLL gets one written the same way.
get_target_property (juce_generated_code VO3EQ JUCE_GENERATED_SOURCES_DIRECTORY)
set (vst3_resources "${juce_generated_code}/vst3-resources.rc")
add_custom_command (OUTPUT "${vst3_resources}"
                    COMMAND juce::juceaide rcfile "$<TARGET_PROPERTY:VO3EQ,JUCE_INFO_FILE>" "${vst3_resources}"
                    VERBATIM)
target_sources (VO3EQ_VST3 PRIVATE "${vst3_resources}")

# The README for Windows (packaging/windows/README.txt), with what fits how it
# was delivered: WHERE is README-zip.txt or README-installed.txt. Every line
# ends as Windows ends them, the inserted ones too: Notepad before Windows 10
# 1809 runs lines that end otherwise together.
function (vo3_windows_readme where output)
    set (folder "${PROJECT_SOURCE_DIR}/packaging/windows")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/${where}" "${folder}/README.txt")
    file (READ "${folder}/${where}" where_text)
    string (CONFIGURE "${where_text}" VO3_README_WHERE @ONLY)
    file (READ "${folder}/README.txt" template)
    string (CONFIGURE "${template}" text @ONLY)
    string (REPLACE "\r\n" "\n" text "${text}")
    file (CONFIGURE OUTPUT "${output}" CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
endfunction()

# What a Windows user downloads: the VST3 bundle, the CLAP file, the factory
# presets in the folders VST3 hosts look in, and a README, in one zip. The presets are the
# files a Linux build of the same source saved from its plug-in (a Windows
# program cannot run here to save them): byte for byte what the Windows
# plug-in saves too, as its tests under Wine hold it to.
set (VO3_FACTORY_VSTPRESETS_FROM "" CACHE PATH "The factory .vstpreset files a Linux build made (its presets/vst3)")

if (NOT IS_DIRECTORY "${VO3_FACTORY_VSTPRESETS_FROM}")
    message (FATAL_ERROR "The Windows zip takes the factory presets from a Linux build: set VO3_FACTORY_VSTPRESETS_FROM "
                         "to its presets/vst3 folder (scripts/build-windows.sh builds them and does so)")
endif()

set (VO3_WINDOWS_ZIP "${CMAKE_BINARY_DIR}/vo3-eq-${PROJECT_VERSION}-windows-x64.zip")
set (zip_stage "${CMAKE_BINARY_DIR}/windows-zip")
set (zip_presets "VST3 Presets/${VO3_VSTPRESETS_SUBFOLDER}")
vo3_windows_readme (README-zip.txt "${zip_stage}/README.txt")
vo3_bundle_path (vst3_bundle VO3EQ_VST3)

add_custom_command (OUTPUT "${VO3_WINDOWS_ZIP}"
                    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${zip_stage}/${VO3_PRODUCT_NAME}.vst3" "${zip_stage}/VST3 Presets"
                    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${vst3_bundle}" "${zip_stage}/${VO3_PRODUCT_NAME}.vst3"
                    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:VO3EQ_CLAP>" "${zip_stage}/${VO3_PRODUCT_NAME}.clap"
                    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${VO3_FACTORY_VSTPRESETS_FROM}" "${zip_stage}/${zip_presets}"
                    COMMAND "${CMAKE_COMMAND}" -E rm -f "${VO3_WINDOWS_ZIP}"
                    COMMAND "${CMAKE_COMMAND}" -E chdir "${zip_stage}"
                            "${CMAKE_COMMAND}" -E tar cf "${VO3_WINDOWS_ZIP}" --format=zip "${VO3_PRODUCT_NAME}.vst3" "${VO3_PRODUCT_NAME}.clap"
                                                                    "VST3 Presets" README.txt
                    DEPENDS VO3EQ_VST3 VO3EQ_CLAP "${zip_stage}/README.txt" "${VO3_FACTORY_VSTPRESETS_FROM}.stamp"
                    VERBATIM)
add_custom_target (vo3_windows_zip ALL DEPENDS "${VO3_WINDOWS_ZIP}")

include (cmake/WindowsInstaller.cmake)
