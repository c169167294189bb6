// A frame made with cfitsio for the header tests: its headers as the FITS library's
// header string, their card lists (the oracle of the header files), and the
// dp_headers rows that the frame ingestion would write for it.
#pragma once

#include <string>
#include <vector>

struct FrameSpec {
  std::string dpId;
  std::string catg = "SCIENCE";
  std::string tplStart = "2010-05-03T20:00:00";
  int nexp = 1;  // a negative count or number leaves its card out
  int expno = 1;
  std::string progId = "076.C-0123(B)";
  int extensions = 0;
};

class FitsFrame {
 public:
  // Writes the frame into directory.
  FitsFrame(const std::string& directory, const FrameSpec& spec);

  const FrameSpec& spec() const { return spec_; }
  // One per header unit, primary first.
  const std::vector<std::string>& headers() const { return headers_; }
  // Each unit's cards as cfitsio reads them one by one, blank-padded to 80, END last.
  const std::vector<std::vector<std::string>>& cards() const { return cards_; }
  // One insert per unit, hdr_data as an upper-case 0x literal of compress's output.
  std::string insertSql() const;

  static std::string compressed(const std::string& text);
  static std::string hexLiteral(const std::string& bytes);

 private:
  FrameSpec spec_;
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> cards_;
};
