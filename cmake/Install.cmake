# SPDX-License-Identifier: GPL-3.0-or-later

# Where everything goes: the standard Linux places under the install prefix
# (/usr for the Debian package). scripts/build-and-install.sh installs the same
# layout for one user (~/.vst3, ~/.lv2, ~/.local).

vo3_bundle_path (vst3_bundle VO3EQ_VST3)
vo3_bundle_path (lv2_bundle VO3EQ_LV2)

install (DIRECTORY "${vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
# CLAP hosts search their folders' subfolders too: the maker's folder keeps the
# file out of /usr/lib/clap itself, where CPack would take it for a system
# library and run ldconfig for it.
install (FILES "$<TARGET_FILE:VO3EQ_CLAP>" DESTINATION "lib/clap/${VO3_COMPANY_NAME}")
install (PROGRAMS "$<TARGET_FILE:VO3EQ_Standalone>" DESTINATION bin RENAME vo3-pedal)

if (TARGET vo3)
    install (TARGETS vo3 RUNTIME DESTINATION bin)
    install (TARGETS vo3-snapshot RUNTIME DESTINATION lib/vo3)
endif()

# The factory presets, where VST3 hosts on Linux find presets shared by all users.
if (TARGET vo3_factory_vstpresets)
    install (DIRECTORY "${VO3_FACTORY_VSTPRESETS_DIR}/" DESTINATION "share/vst3/presets/${VO3_VSTPRESETS_SUBFOLDER}")
endif()

# Manual pages and the changelog go compressed, reproducibly (no time stamp).
function (vo3_gzip source output)
    add_custom_command (OUTPUT "${output}"
                        COMMAND gzip -9 -n -c "${source}" > "${output}"
                        DEPENDS "${source}")
endfunction()

set (packaging "${PROJECT_SOURCE_DIR}/packaging")
set (compressed "${CMAKE_BINARY_DIR}/compressed")
file (MAKE_DIRECTORY "${compressed}")

vo3_gzip ("${packaging}/vo3-pedal.1" "${compressed}/vo3-pedal.1.gz")
vo3_gzip ("${packaging}/changelog" "${compressed}/changelog.gz")
set (compressed_files "${compressed}/vo3-pedal.1.gz" "${compressed}/changelog.gz")

if (TARGET vo3)
    vo3_gzip ("${CMAKE_BINARY_DIR}/tools/vo3.1" "${compressed}/vo3.1.gz")
    list (APPEND compressed_files "${compressed}/vo3.1.gz")
    install (FILES "${compressed}/vo3.1.gz" DESTINATION share/man/man1)
endif()

add_custom_target (vo3_compressed_docs ALL DEPENDS ${compressed_files})

if (TARGET vo3_manpage)
    add_dependencies (vo3_compressed_docs vo3_manpage)
endif()

install (FILES "${compressed}/vo3-pedal.1.gz" DESTINATION share/man/man1)
configure_file ("${packaging}/vo3-pedal.desktop.in" "${CMAKE_BINARY_DIR}/vo3-pedal.desktop" @ONLY)
install (FILES "${CMAKE_BINARY_DIR}/vo3-pedal.desktop" DESTINATION share/applications)
install (FILES "${packaging}/vo3-pedal.svg" DESTINATION share/icons/hicolor/scalable/apps)
install (FILES "${packaging}/copyright" "${compressed}/changelog.gz" DESTINATION share/doc/vo3-eq)

# The plug-ins and the standalone program, installed as files rather than
# targets, are stripped here when the installation asks for it, with the strip
# of the machine they are built for; a file that cannot be stripped stops it.
install (CODE "set (vo3_strip \"${CMAKE_STRIP}\")")
install (CODE [[
    if (CMAKE_INSTALL_DO_STRIP)
        file (GLOB_RECURSE binaries "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vst3/*.so" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lv2/*.so"
                                          "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/clap/*.clap")
        foreach (binary IN LISTS binaries ITEMS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/vo3-pedal")
            execute_process (COMMAND "${vo3_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${binary}"
                             RESULT_VARIABLE result ERROR_VARIABLE error)

            if (NOT result EQUAL 0)
                message (FATAL_ERROR "cannot strip ${binary} with ${vo3_strip}: ${error}")
            endif()
        endforeach()
    endif()
]])

#==============================================================================
# The Debian package: cpack -G DEB in the build folder, or scripts/build-package.sh.
set (VO3_PACKAGE_MAINTAINER "${VO3_COMPANY_NAME} <vo3-eq@dezovodvovuda.com>" CACHE STRING "The Debian package's maintainer")

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME vo3-eq)
set (CPACK_PACKAGE_VENDOR "${VO3_COMPANY_NAME}")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "${VO3_PACKAGE_MAINTAINER}")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The package is for the machine the build is for, which a cross build says.
if (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    message (FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "seven-band graphic equaliser pedal (VST3, LV2, standalone)")
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VO3_PRODUCT_NAME} by ${VO3_COMPANY_NAME} is a graphic equaliser in the shape of a guitar
pedal: seven peaking filters one octave apart, from 100 Hz to 6.4 kHz, each
boosting or cutting by up to 15 dB, an output level and a bypass footswitch.

This package holds the VST3 and LV2 plug-ins for DAWs such as Ardour, the
standalone pedal vo3-pedal for live playing through JACK or ALSA, and the
vo3 command-line tool that renders audio files through the pedal.")

# Packaging installs what a build made: it does not build everything first.
set (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include (CPack)
