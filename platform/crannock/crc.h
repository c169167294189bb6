// The 32-bit CRC of the media tools: the standard CRC-32 (the one of gzip and zip).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc_buffer(size_t length, const void* buffer);

// Writes crc as an unsigned decimal into text (at least 11 bytes); returns text.
char* crc322str(uint32_t crc, char* text);
