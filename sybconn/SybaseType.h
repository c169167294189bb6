// Column type codes reported by SybaseResultSet::getColumnType.
#pragma once

namespace SybaseType {
constexpr int NotSupported = 0;  // money, byte strings, timestamp and the rest
constexpr int Double = 1;        // SYBREAL, SYBFLT8, SYBDECIMAL, SYBNUMERIC
constexpr int Date = 2;          // SYBDATETIME4, SYBDATETIME
constexpr int String = 3;        // SYBCHAR (varchar is reported as SYBCHAR too)
constexpr int Boolean = 4;       // SYBBIT
constexpr int Text = 5;          // SYBTEXT
constexpr int Image = 6;         // SYBIMAGE, SYBBINARY, SYBVARBINARY
constexpr int Tiny = 7;          // SYBINT1, one unsigned byte
constexpr int Short = 8;         // SYBINT2
constexpr int Long = 9;          // SYBINT4
}  // namespace SybaseType
