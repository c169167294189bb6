// Seeds observations..dp_headers for the data client's header tests (the demo's
// headers come from the frame ingestion): for each header file named
// <dp_id>.hdr (80-character cards without line ends, as the FITS library's header
// string), prints the insert the frame ingestion writes for a primary header: the
// text zlib-compressed, as an upper-case 0x literal.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SybUtils.h"

namespace {

bool compressed(const std::string& text, std::string& out) {
  uLongf length = compressBound(text.size());
  out.assign(length, '\0');
  if (compress(reinterpret_cast<Bytef*>(&out[0]), &length,
               reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK) {
    return false;
  }
  out.resize(length);
  return true;
}

std::string hexLiteral(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: dravelHeaderRows <dp_id>.hdr...\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const size_t slash = path.rfind('/');
    std::string id = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!in || id.size() <= 4 || id.compare(id.size() - 4, 4, ".hdr") != 0) {
      std::cerr << "dravelHeaderRows: " << path << " is no readable <dp_id>.hdr file\n";
      return 1;
    }
    id.resize(id.size() - 4);
    std::string block;
    if (!compressed(text.str(), block)) {
      std::cerr << "dravelHeaderRows: " << path << " cannot be compressed\n";
      return 1;
    }
    std::cout << "insert into observations..dp_headers (dp_id, ext_id, hdr_data) values ("
              << SybUtils::quoteForSQL(id) << ", 0, " << hexLiteral(block) << ")\n";
  }
  return 0;
}
