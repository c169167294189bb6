/*
 * Writes a small FITS file with cfitsio, a primary unit and the requested extensions, all without
 * image data, and reads each header back in two forms. The header string feeds the database rows,
 * through compressed and hexLiteral, and the single cards serve as the expected contents. Both
 * come from the same open file, so they describe the same header.
 */
#include "FitsFrame.h"

#include <fitsio.h>
#include <zlib.h>

#include <stdexcept>

namespace {

// cfitsio calls do nothing once status is non-zero, so one check after a group of calls catches a
// failure in any of them.
void check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("cfitsio ") + what);
}

}  // namespace

FitsFrame::FitsFrame(const std::string& directory, const FrameSpec& spec) : spec_(spec) {
  // The leading "!" tells cfitsio to overwrite an existing file of that name.
  const std::string path = "!" + directory + "/" + spec.dpId + ".fits";
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_file(&f, path.c_str(), &status);
  check(status, "create");
  long axes[1] = {0};
  for (int unit = 0; unit <= spec.extensions; ++unit) {
    fits_create_img(f, BYTE_IMG, 0, axes, &status);
    // Extensions carry template cards of their own, which the primary's override.
    const std::string suffix = unit == 0 ? "" : "-ext";
    std::string catg = spec.catg + suffix, tpl = spec.tplStart + suffix, prog = spec.progId;
    // Extension 1 of a frame with nexp 1 gets 11, so a value taken from the wrong unit is noticed.
    int nexp = spec.nexp + unit * 10, expno = spec.expno + unit * 10;
    fits_write_key(f, TSTRING, "HIERARCH ZEB DPR CATG", &catg[0], "category", &status);
    fits_write_key(f, TSTRING, "HIERARCH ZEB DPR TYPE", const_cast<char*>("OBJECT"), "", &status);
    fits_write_key(f, TSTRING, "HIERARCH ZEB DPR TECH", const_cast<char*>("IMAGE"), "", &status);
    fits_write_key(f, TSTRING, "HIERARCH ZEB INS MODE", const_cast<char*>("IMG"), "", &status);
    fits_write_key(f, TSTRING, "HIERARCH ZEB TPL START", &tpl[0], "", &status);
    // The sign is tested on the spec's own value: in extension 1 a count of -1 has already become
    // 9.
    if (spec.nexp >= 0) fits_write_key(f, TINT, "HIERARCH ZEB TPL NEXP", &nexp, "", &status);
    if (spec.expno >= 0) fits_write_key(f, TINT, "HIERARCH ZEB TPL EXPNO", &expno, "", &status);
    fits_write_key(f, TSTRING, "HIERARCH ZEB OBS PROG ID", &prog[0], "", &status);
    check(status, "write keys");
  }
  // cfitsio numbers units from 1, the primary included.
  for (int unit = 1; unit <= spec.extensions + 1; ++unit) {
    int type = 0;
    fits_movabs_hdu(f, unit, &type, &status);
    char* text = nullptr;
    int nkeys = 0;
    fits_hdr2str(f, 0, nullptr, 0, &text, &nkeys, &status);
    check(status, "hdr2str");
    headers_.emplace_back(text);
    // cfitsio allocated the string, which has been copied by now.
    fits_free_memory(text, &status);
    std::vector<std::string> cards;
    int keys = 0, more = 0;
    fits_get_hdrspace(f, &keys, &more, &status);
    for (int k = 1; k <= keys; ++k) {
      char card[FLEN_CARD];
      fits_read_record(f, k, card, &status);
      std::string c(card);
      c.resize(80, ' ');
      cards.push_back(c);
    }
    // The key count leaves out END, so it is added by hand.
    std::string end = "END";
    end.resize(80, ' ');
    cards.push_back(end);
    check(status, "read records");
    cards_.push_back(cards);
  }
  fits_close_file(f, &status);
}

std::string FitsFrame::compressed(const std::string& text) {
  uLongf length = compressBound(text.size());
  std::string out(length, '\0');
  if (compress(reinterpret_cast<Bytef*>(&out[0]), &length,
               reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK) {
    throw std::runtime_error("compress");
  }
  // compress has set length to the size really used, below or at the bound.
  out.resize(length);
  return out;
}

std::string FitsFrame::hexLiteral(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  // Unsigned, so that bytes from 128 up give valid digit indexes: 171 becomes "AB".
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string FitsFrame::insertSql() const {
  std::string sql;
  for (size_t unit = 0; unit < headers_.size(); ++unit) {
    sql += "insert into observations..dp_headers (dp_id, ext_id, hdr_data) values ('" + spec_.dpId +
           "', " + std::to_string(unit) + ", " + hexLiteral(compressed(headers_[unit])) + ")\n";
  }
  return sql;
}
