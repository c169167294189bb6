// Scalar type names of the FITS header query tool's units.
#pragma once

#include <cstdint>
#include <string>

typedef std::string t_expression;
typedef std::string t_fits_query;
typedef std::string t_command_line_argument;
typedef bool t_zel_bool;
typedef int32_t t_int_32;
typedef int32_t t_indice;
typedef long t_long;
typedef double t_double;
