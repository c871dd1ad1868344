// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/** A fuzzer's input read as the choices it makes: bytes, little-endian
    words, and any float at all. Past the end, every read is zero. */
struct FuzzBytes
{
    const uint8_t* data;
    size_t size, position = 0;

    bool more() const { return position < size; }
    unsigned int byte() { return more() ? data[position++] : 0u; }
    unsigned int word() { return byte() | (byte() << 8); }
    unsigned int triple() { return word() | (byte() << 16); }

    float anyFloat()
    {
        const uint32_t bits = word() | (word() << 16);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }
};
