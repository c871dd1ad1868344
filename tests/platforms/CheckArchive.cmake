# SPDX-License-Identifier: GPL-3.0-or-later

# An archive holds the files expected in it.
#
#   cmake -DARCHIVE=FILE "-DEXPECTED=PATH;PATH..." -P CheckArchive.cmake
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
