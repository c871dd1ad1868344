# SPDX-License-Identifier: GPL-3.0-or-later

# The CLAP plug-ins, stereo and mono, in one file, "VO-3 EQ.clap": the engine
# and the saved state's code on the audio path, and the pedal's window, which
# brings the plug-in's JUCE code along (none of it runs on the audio thread).
# The CLAP 1.1 headers
# are Debian's, from dpf-source (scripts/install-deps.sh installs it); none
# are copied here.

find_path (VO3_CLAP_INCLUDE_DIR clap/entry.h PATHS /usr/share/dpf/distrho/src NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set (VO3_CLAP_DIR "${CMAKE_BINARY_DIR}/clap")
set (clap_sources "${PROJECT_SOURCE_DIR}/source/clap/ClapEntry.cpp" "${PROJECT_SOURCE_DIR}/source/clap/ClapPlugin.cpp"
                  "${PROJECT_SOURCE_DIR}/source/clap/ClapParameters.cpp")

add_library (VO3EQ_CLAP MODULE ${clap_sources} "${PROJECT_SOURCE_DIR}/source/clap/ClapWindow.cpp")
vo3_link_plugin_code (VO3EQ_CLAP)
target_link_libraries (VO3EQ_CLAP PRIVATE juce::juce_recommended_config_flags)

target_include_directories (VO3EQ_CLAP PRIVATE "${PROJECT_SOURCE_DIR}/source" "${VO3_CLAP_INCLUDE_DIR}")
target_link_libraries (VO3EQ_CLAP PRIVATE vo3_engine vo3_state)
set_source_files_properties (${clap_sources} PROPERTIES COMPILE_OPTIONS "${VO3_OWN_CODE_OPTIONS}")
set_target_properties (VO3EQ_CLAP PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${VO3_PRODUCT_NAME}"
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${VO3_CLAP_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Only clap_entry is seen from outside: the static libraries' symbols stay inside.
target_link_options (VO3EQ_CLAP PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
vo3_allow_sanitizer_runtime_from_host (VO3EQ_CLAP)

set (VO3_CLAP_FILE "${VO3_CLAP_DIR}/${VO3_PRODUCT_NAME}.clap")
