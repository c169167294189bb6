// A helper of ./dev demo (not a deliverable): demoFrame PATH writes a small 16x8 image
// whose primary header takes the cards read on standard input, one FITS template line
// each ("KEYWORD = value / comment"), so that the demo's night is described in one place.
#include <fitsio.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demoFrame PATH <cards\n";
    return 2;
  }
  fitsfile* f = nullptr;
  int status = 0;
  long axes[2] = {16, 8};
  const std::string path = std::string("!") + argv[1];
  fits_create_file(&f, path.c_str(), &status);
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  std::string line;
  while (status == 0 && std::getline(std::cin, line)) {
    if (line.empty()) continue;
    char card[FLEN_CARD];
    int type = 0;
    std::string text = line;
    fits_parse_template(&text[0], card, &type, &status);
    if (status == 0) fits_write_record(f, card, &status);
    if (status != 0) std::cerr << "demoFrame: cannot write the card \"" << line << "\"\n";
  }
  short pixels[16 * 8] = {0};
  fits_write_img(f, TSHORT, 1, 16 * 8, pixels, &status);
  int closing = 0;
  fits_close_file(f, &closing);
  if (status == 0) status = closing;
  if (status != 0) {
    fits_report_error(stderr, status);
    return 1;
  }
  return 0;
}
