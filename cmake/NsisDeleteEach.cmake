# SPDX-License-Identifier: GPL-3.0-or-later
#
# Writes the lines of an NSIS uninstaller that delete, by name, each file of
# FOLDER from where the installer put them (the script's ${PRESETS}):
#   cmake -DFOLDER=<folder> -DOUTPUT=<file.nsh> -P NsisDeleteEach.cmake

file (GLOB names RELATIVE "${FOLDER}" "${FOLDER}/*")
list (SORT names)
set (lines "")

foreach (name IN LISTS names)
    string (APPEND lines "Delete \"\${PRESETS}\\${name}\"\n")
endforeach()

file (WRITE "${OUTPUT}" "${lines}")
