// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The functions libFuzzer calls; declared so that the fuzzers' definitions
// have a prototype to match.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
