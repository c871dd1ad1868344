# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a fuzzer once over every file in CASES and SEEDS: each file whole, as
# given (a corpus folder would be cut to the fuzzer's length limit).
file (GLOB cases "${CASES}/*" "${SEEDS}/*")
list (FILTER cases EXCLUDE REGEX "/README")

if (NOT cases)
    message (FATAL_ERROR "nothing to replay in ${CASES} or ${SEEDS}")
endif()

execute_process (COMMAND "${FUZZER}" ${cases} RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "${FUZZER} failed on a kept case")
endif()

list (LENGTH cases count)
message (STATUS "${count} kept cases replayed")
