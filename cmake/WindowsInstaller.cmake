# SPDX-License-Identifier: GPL-3.0-or-later

# The installer Windows users expect (packaging/windows/installer.nsi), made by
# Debian's NSIS from the files gathered in windows-installer/: the VST3
# bundle, the CLAP file, the standalone pedal, the factory presets, the licence, the README
# and the pedal's icon. Needs vst3_bundle and VO3_FACTORY_VSTPRESETS_FROM
# (cmake/Windows.cmake).

find_program (VO3_MAKENSIS makensis REQUIRED)

set (VO3_WINDOWS_INSTALLER "${CMAKE_BINARY_DIR}/vo3-eq-${PROJECT_VERSION}-windows-x64-setup.exe")
set (installer_stage "${CMAKE_BINARY_DIR}/windows-installer")
set (installer_script "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")

vo3_windows_readme (README-installed.txt "${installer_stage}/README.txt")
configure_file ("${PROJECT_SOURCE_DIR}/LICENSE" "${installer_stage}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)

get_target_property (juce_generated_code VO3EQ JUCE_GENERATED_SOURCES_DIRECTORY)

# makensis writes beside the installer, which is put in place only when whole.
add_custom_command (OUTPUT "${VO3_WINDOWS_INSTALLER}"
                    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${installer_stage}/${VO3_PRODUCT_NAME}.vst3" "${installer_stage}/Presets"
                    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${vst3_bundle}" "${installer_stage}/${VO3_PRODUCT_NAME}.vst3"
                    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:VO3EQ_CLAP>" "${installer_stage}/${VO3_PRODUCT_NAME}.clap"
                    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:VO3EQ_Standalone>" "${installer_stage}/${VO3_PRODUCT_NAME}.exe"
                    COMMAND "${CMAKE_COMMAND}" -E copy "${juce_generated_code}/icon.ico" "${installer_stage}/icon.ico"
                    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${VO3_FACTORY_VSTPRESETS_FROM}" "${installer_stage}/Presets"
                    COMMAND "${CMAKE_COMMAND}" -DFOLDER=${installer_stage}/Presets -DOUTPUT=${installer_stage}/presets.nsh
                            -P "${PROJECT_SOURCE_DIR}/cmake/NsisDeleteEach.cmake"
                    COMMAND "${VO3_MAKENSIS}" -V2 -DVERSION=${PROJECT_VERSION} "-DPRODUCT=${VO3_PRODUCT_NAME}" "-DCOMPANY=${VO3_COMPANY_NAME}"
                            -DSTAGE=${installer_stage}
                            -DOUTFILE=${VO3_WINDOWS_INSTALLER}.part "${installer_script}"
                    COMMAND "${CMAKE_COMMAND}" -E rename "${VO3_WINDOWS_INSTALLER}.part" "${VO3_WINDOWS_INSTALLER}"
                    DEPENDS VO3EQ_VST3 VO3EQ_CLAP VO3EQ_Standalone "${installer_script}" "${PROJECT_SOURCE_DIR}/packaging/windows/welcome.bmp"
                            "${installer_stage}/README.txt"
                            "${installer_stage}/LICENSE.txt" "${VO3_FACTORY_VSTPRESETS_FROM}.stamp"
                            "${PROJECT_SOURCE_DIR}/cmake/NsisDeleteEach.cmake"
                    VERBATIM)
add_custom_target (vo3_windows_installer ALL DEPENDS "${VO3_WINDOWS_INSTALLER}")
