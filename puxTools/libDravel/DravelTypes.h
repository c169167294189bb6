// The data client's type names.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <sstream>
#include <string>

class CDCHeaderDescriptor;
class CDCBLFetchValueDescriptor;
class CDCAsciiBlock;
namespace classad {
class ClassAd;
}

typedef std::string t_expression;
typedef std::string t_matched;
// A selection expression over frame headers.
typedef std::string t_fits_query;
typedef std::list<std::string> t_expression_lst;
typedef bool t_zel_bool;
typedef int32_t t_zel_int;
typedef int32_t t_zel_long;
typedef uint32_t t_zel_ulong;
typedef uint8_t t_zel_byte;
typedef char t_zel_char;
// 0 for success, a negative number naming the failure.
typedef int t_return_code;
typedef std::stringstream ZelStringStream;

enum t_dc_mode {
  APP_DC_NO_MODE = -1,
  APP_DC_MODE_ALL = 1,
  APP_DC_MODE_SERVICE = 2,
  APP_DC_MODE_CALIB = 3,
  APP_DC_MODE_SELECT = 4,
  APP_DC_MODE_LIST = 5
};

typedef std::list<CDCHeaderDescriptor> t_header_descriptor_lst;
// ClassAd records, each allocated on its own; whoever owns the list owns them too,
// unless the list says otherwise (a query's result points at another list's records).
typedef std::list<classad::ClassAd*> t_classadd_lst;
// Ordered by keyword, byte by byte.
typedef std::map<std::string, std::string> t_fitskw_value_map;
typedef std::map<std::string, CDCBLFetchValueDescriptor> t_fitskw_tabledescr_map;
typedef std::list<CDCAsciiBlock> t_dc_ascii_block_lst;
