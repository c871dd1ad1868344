# SPDX-License-Identifier: GPL-3.0-or-later

# An archive holds the files expected in it, and its README.txt starts with
# the line given (so that a user can tell which version they have):
#
#   cmake -DARCHIVE=FILE "-DEXPECTED=PATH;PATH..." ["-DREADME_STARTS=LINE" -DWORK=FOLDER] -P CheckArchive.cmake
cmake_policy (SET CMP0057 NEW)

execute_process (COMMAND "${CMAKE_COMMAND}" -E tar tf "${ARCHIVE}" OUTPUT_VARIABLE listing RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "cannot read ${ARCHIVE}")
endif()

string (REPLACE "\n" ";" entries "${listing}")

foreach (expected IN LISTS EXPECTED)
    if (NOT expected IN_LIST entries)
        message (FATAL_ERROR "${ARCHIVE} lacks ${expected}:\n${listing}")
    endif()
endforeach()

message (STATUS "${ARCHIVE} holds ${EXPECTED}")

if (DEFINED README_STARTS)
    file (REMOVE_RECURSE "${WORK}")
    file (MAKE_DIRECTORY "${WORK}")
    get_filename_component (archive "${ARCHIVE}" ABSOLUTE)
    execute_process (COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" README.txt WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "cannot take README.txt out of ${ARCHIVE}")
    endif()

    file (STRINGS "${WORK}/README.txt" first_line LIMIT_COUNT 1)
    string (STRIP "${first_line}" first_line)

    if (NOT first_line STREQUAL README_STARTS)
        message (FATAL_ERROR "${ARCHIVE}'s README.txt starts \"${first_line}\", not \"${README_STARTS}\"")
    endif()

    # Every line ends in CR LF, as Notepad before Windows 10 1809 needs them
    # (read byte by byte: CMake reads text with its CRs taken out).
    file (READ "${WORK}/README.txt" readme HEX)
    string (REGEX REPLACE "(..)" " \\1" bytes "${readme}")
    string (REPLACE " 0d 0a" " crlf" line_ends_marked "${bytes}")

    if (line_ends_marked MATCHES " 0[ad]" OR NOT line_ends_marked MATCHES " crlf$")
        message (FATAL_ERROR "${ARCHIVE}'s README.txt has a line that does not end in CR LF")
    endif()

    message (STATUS "its README.txt starts \"${first_line}\", its lines end in CR LF")
endif()
