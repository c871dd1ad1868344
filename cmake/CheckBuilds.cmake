# Second builds of the engine that the test command runs beside the main one:
# the in-process tests built with clang, so the equaliser is proved bit-exact
# with both compilers. Each is a separate build tree of this same project,
# configured and built as part of the main build, its tests registered here.

include (ExternalProject)

find_program (VO3_CLANG_CXX clang++ REQUIRED)
find_program (VO3_CLANG_C clang REQUIRED)

cmake_host_system_information (RESULT VO3_CORES QUERY NUMBER_OF_LOGICAL_CORES)
set (VO3_CLANG_BUILD_DIR "${CMAKE_BINARY_DIR}/clang")

ExternalProject_Add (vo3_clang_build
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${VO3_CLANG_BUILD_DIR}"
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_COMPILER=${VO3_CLANG_C}
        -DCMAKE_CXX_COMPILER=${VO3_CLANG_CXX}
        -DVO3_BUILD_BENCHMARKS=OFF
        -DVO3_CHECK_BUILDS=OFF
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${VO3_CLANG_BUILD_DIR}" --target vo3_engine_tests --parallel ${VO3_CORES}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

add_test (NAME clang_engine_tests COMMAND "${VO3_CLANG_BUILD_DIR}/tests/vo3_engine_tests")
set_tests_properties (clang_engine_tests PROPERTIES TIMEOUT 600)
