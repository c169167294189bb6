/*
 * Reads a configuration file in two passes: the first picks up three settings, the second gathers
 * blocks of attributes, each opened by a product line. retrieve() runs them in that order and
 * stops at the first non-zero status, so the blocks are not read when the settings pass fails.
 * Both passes cut comments with jump() and match what is left against POSIX patterns, compiled
 * before the pass and freed after it. Results stay in the object, in _confFileSettings and
 * _asciiBlockLst, for the getters to hand out.
 */
#include "CDCConfFileInputter.h"

#include <log4cplus/loggingmacros.h>

#include <fstream>
#include <iostream>

#include "DravelLogger.h"

// Groups: 1 the key, 3 the value, 5 a data-set key's value.
const char* const CDCConfFileInputter::_ppregExpsBlocks[3] = {
    "(Product to download:)([ ]*[\t]*)+([0-9A-Z._*<-]+([ ]*[0-9A-Z._*>-]+)*)",
    "(FITS key defining data set:)([ ]*[\t]*)+([0-9A-Z._*<-]+)([ ]*[\t]*)+([0-9a-zA-Z._*>,-]+)",
    nullptr};

// Host names may hold full stops and hyphens: a narrower class would cut
// "arc-1.obs.org:7777" to "arc" and send direct downloads to a wrong host.
const char* const CDCConfFileInputter::_ppregExpsSettings[4] = {
    "(Enable broken template shifting:)([ ]*[\t]*)+((Y)?|(N)?){1,1}([ ]*[\t]*)?$",
    "(Enable extension downloading:)([ ]*[\t]*)+((Y)?|(N)?){1,1}([ ]*[\t]*)?$",
    "(KESMO clusters:)([ ]*[\t]*)+([0-9a-zA-Z.,:-]+)", nullptr};

namespace {

// The two counts leave out the nullptr that closes each pattern array; a new pattern needs its
// count raised too.
const int SETTINGS_PATTERNS = 3;
const int BLOCK_PATTERNS = 2;
// The whole match plus groups 1 to 5, the highest group read below.
const size_t SUBMATCHES = 6;

// Must equal the literal text in group 1 of the first block pattern, because appendtoAsciiBlock()
// compares the matched key with it.
const char* const PRODUCT_KEY = "Product to download:";
const char* const BROKEN_KEY = "Enable broken template shifting:";
const char* const EXTENSION_KEY = "Enable extension downloading:";
const char* const CLUSTERS_KEY = "KESMO clusters:";

// A group that is absent from the pattern or took no part in the match has the offset -1 and gives
// an empty text.
t_matched group(const t_expression& text, const regmatch_t& match) {
  if (match.rm_so < 0) return t_matched();
  return text.substr(match.rm_so, match.rm_eo - match.rm_so);
}

// Searching backwards from position 0 can only match at the very start, so the rest of the line is
// not scanned.
bool startsWith(const t_expression& text, const char* key) { return text.rfind(key, 0) == 0; }

void logCannotBeOpened(const t_expression& path) {
  LOG4CPLUS_ERROR(dravelLogger(), "Configuration file " << path << " cannot be opened");
}

}  // namespace

// Only stores the path; the file is not opened until retrieve().
CDCConfFileInputter::CDCConfFileInputter(const t_expression& rpath) : _file_path(rpath) {}

CDCConfFileInputter::~CDCConfFileInputter() {}

// Gives the list itself, not a copy: changes made by the caller stay, and the reference is valid
// only as long as this object.
t_dc_ascii_block_lst& CDCConfFileInputter::asciiBlockLst() { return _asciiBlockLst; }

CDCConfFileSettings CDCConfFileInputter::getConfFileSettings() const { return _confFileSettings; }

void CDCConfFileInputter::conFilePath(const t_expression& rpath) { _file_path = rpath; }

int CDCConfFileInputter::retrieve() {
  // No path is not an error: the settings and the block list stay as they are.
  if (_file_path.empty()) return 0;
  int rc = getSettings(_file_path);
  if (rc != 0) return rc;
  regex_t preg[BLOCK_PATTERNS];
  rc = regExpBlocksCompile(preg);
  if (rc != 0) return rc;
  rc = getBlocks(_file_path, preg, BLOCK_PATTERNS);
  // Freed whatever getBlocks() returned; its status is passed on afterwards.
  freeRexps(preg, BLOCK_PATTERNS);
  return rc;
}

int CDCConfFileInputter::regExpSettingsCompile(regex_t* preg) const {
  for (int i = 0; i < SETTINGS_PATTERNS; ++i) {
    if (regcomp(&preg[i], _ppregExpsSettings[i], REG_EXTENDED) != 0) {
      LOG4CPLUS_ERROR(dravelLogger(), "Compilation problem with " << _ppregExpsSettings[i]);
      // Pattern i failed to compile, so only the i patterns before it are freed. The caller must
      // not free the array again after a failure.
      freeRexps(preg, i);
      return -5;
    }
  }
  return 0;
}

int CDCConfFileInputter::regExpBlocksCompile(regex_t* preg) const {
  for (int i = 0; i < BLOCK_PATTERNS; ++i) {
    const int rc = regcomp(&preg[i], _ppregExpsBlocks[i], REG_EXTENDED);
    if (rc != 0) {
      LOG4CPLUS_ERROR(dravelLogger(), "Compilation problem with " << _ppregExpsBlocks[i]);
      freeRexps(preg, i);
      // Hands on regcomp's own code, unlike the fixed -5 of the settings patterns.
      return rc;
    }
  }
  return 0;
}

int CDCConfFileInputter::freeRexps(regex_t* preg, int n) const {
  for (int i = 0; i < n; ++i) regfree(&preg[i]);
  return 0;
}

// Gives 0 and the text before the first "#", or -2 for a line to skip. "KESMO clusters: a:1 #
// main" becomes "KESMO clusters: a:1 ", with its trailing blank kept.
int CDCConfFileInputter::jump(const t_expression& rline, t_expression& rtext) const {
  // Only the space counts as blank here: a line of tabs is a working text.
  if (rline.find_first_not_of(' ') == t_expression::npos) return -2;
  // The test above has turned away an empty line, so there is a first character to look at.
  if (rline[0] == '#') return -2;
  rtext = rline.substr(0, rline.find('#'));
  return 0;
}

int CDCConfFileInputter::getSettings(const t_expression& rpath) {
  regex_t preg[SETTINGS_PATTERNS];
  if (regExpSettingsCompile(preg) != 0) return -5;
  // Reading has a function of its own, so that its several returns all come back here and the
  // patterns are freed in one place.
  const int rc = readSettings(rpath, preg);
  freeRexps(preg, SETTINGS_PATTERNS);
  return rc;
}

int CDCConfFileInputter::readSettings(const t_expression& rpath, regex_t* preg) {
  std::ifstream in(rpath.c_str());
  if (!in.is_open()) {
    logCannotBeOpened(rpath);
    return -3;
  }
  t_zel_bool brokenFound = false;
  t_zel_bool extensionFound = false;
  t_zel_bool clustersFound = false;
  t_expression line;
  t_expression text;
  // Lines are read whole, however long; a read error ends the pass like the end of
  // the file.
  while (!(brokenFound && extensionFound && clustersFound) && std::getline(in, line)) {
    if (jump(line, text) == 0) {
      // A setting repeated while another is still missing replaces the earlier value; once all
      // three are found, the rest of the file is not read.
      settingRetrieval(preg, text, brokenFound, extensionFound, clustersFound);
    }
  }
  // The status is ignored on purpose of the flow here: both switches are optional and fall back to
  // "N", while missing clusters end the pass with -9.
  defaultBinding(rpath, brokenFound, extensionFound);
  if (!clustersFound) {
    LOG4CPLUS_ERROR(dravelLogger(), CLUSTERS_KEY << " not defined in " << rpath);
    std::cerr << "\n" << CLUSTERS_KEY << " not defined in " << rpath << std::flush;
    return -9;
  }
  return 0;
}

void CDCConfFileInputter::settingRetrieval(regex_t* preg, t_expression& rtext,
                                           t_zel_bool& rbrokenFound, t_zel_bool& rextensionFound,
                                           t_zel_bool& rclustersFound) {
  regmatch_t pmatch[SUBMATCHES];
  // The pattern ends in "$", so a value such as "Maybe" does not match and the default applies
  // later. A key with nothing after it does match and hands on an empty value.
  if (regexec(&preg[0], rtext.c_str(), SUBMATCHES, pmatch, 0) == 0) {
    rbrokenFound = true;
    _confFileSettings.brokenTemplateShiftEnabled(group(rtext, pmatch[3]));
  }
  if (regexec(&preg[1], rtext.c_str(), SUBMATCHES, pmatch, 0) == 0) {
    rextensionFound = true;
    _confFileSettings.downloadExtensionsEnabled(group(rtext, pmatch[3]));
    LOG4CPLUS_DEBUG(dravelLogger(), "Enable extension downloading: true");
  }
  if (regexec(&preg[2], rtext.c_str(), SUBMATCHES, pmatch, 0) == 0) {
    rclustersFound = true;
    _confFileSettings.kestHostPortList(group(rtext, pmatch[3]));
    LOG4CPLUS_DEBUG(dravelLogger(), "KESMO clusters: list fetched");
  }
}

int CDCConfFileInputter::defaultBinding(const t_expression& /*rpath*/, t_zel_bool& rbrokenFound,
                                        t_zel_bool& rextensionFound) {
  // Sets the value explicitly, so a setting left over from an earlier retrieve() does not survive
  // a file that omits it.
  if (!rbrokenFound) _confFileSettings.brokenTemplateShiftEnabled("N");
  if (!rextensionFound) _confFileSettings.downloadExtensionsEnabled("N");
  return rbrokenFound && rextensionFound ? 0 : -2;
}

int CDCConfFileInputter::getBlocks(const t_expression& rpath, regex_t* preg, int n) {
  std::ifstream in(rpath.c_str());
  if (!in.is_open()) {
    logCannotBeOpened(rpath);
    return -3;
  }
  // The block being filled. It is filed only when the next product line or the end of the file
  // shows that it is finished.
  std::unique_ptr<CDCAsciiBlock> block;
  t_zel_bool started = false;
  t_zel_bool matched = false;
  int result = 0;
  int count = 0;
  t_expression line;
  while (std::getline(in, line)) {
    // Fresh for each line, so an extra value from one line cannot leak into the next.
    t_matched attribute, value, extra;
    result = exec(preg, n, line, attribute, value, extra);
    if (result == 0) {
      matched = true;
      appendtoAsciiBlock(block, started, attribute, value, extra, count);
    }
  }
  // A file that opens but holds no line fitting a block pattern gives the same -3 as one that
  // cannot be opened.
  if (!matched) {
    LOG4CPLUS_ERROR(dravelLogger(), "Configuration file " << rpath << " not relevant");
    return -3;
  }
  // No product line follows the last block, so it is filed here. The status is reset because it
  // still belongs to the last line read, for instance -2 for a closing comment. The pointer is
  // null when no product line occurred.
  if (block && block->isCompleted()) {
    _asciiBlockLst.push_back(*block);
    result = 0;
  }
  return result;
}

int CDCConfFileInputter::exec(regex_t* preg, int n, const t_expression& rline,
                              t_matched& rattribute, t_matched& rvalue, t_matched& rextra) const {
  t_expression text;
  if (jump(rline, text) != 0) return -2;
  // The settings pass has taken these lines.
  if (startsWith(text, BROKEN_KEY) || startsWith(text, EXTENSION_KEY) ||
      startsWith(text, CLUSTERS_KEY))
    return -2;
  regmatch_t pmatch[SUBMATCHES];
  // The patterns are tried in order and the first that fits wins.
  for (int i = 0; i < n; ++i) {
    if (regexec(&preg[i], text.c_str(), SUBMATCHES, pmatch, 0) == 0) {
      rattribute = group(text, pmatch[1]);
      rvalue = group(text, pmatch[3]);
      // The product pattern has only four groups, so this stays empty for a product line; the
      // data-set pattern fills it.
      rextra = group(text, pmatch[5]);
      return 0;
    }
  }
  LOG4CPLUS_ERROR(dravelLogger(),
                  "Not able to find a regex which fits this expression :" << rline << ":");
  // The caller does not stop on this status: it reads on with the next line.
  return REG_NOMATCH;
}

int CDCConfFileInputter::appendtoAsciiBlock(std::unique_ptr<CDCAsciiBlock>& rblock,
                                            t_zel_bool& rstarted, t_matched& rattribute,
                                            t_matched& rvalue, t_matched& rextra, int& rcount) {
  const bool productLine = rattribute == PRODUCT_KEY;
  // Until the first product line there is no block to fill, so the attribute is dropped with a
  // warning and the status stays 0.
  if (!rstarted && !productLine) {
    LOG4CPLUS_WARN(dravelLogger(), "Something different that (" << PRODUCT_KEY
                                                                << ") occurred, continue until "
                                                                << PRODUCT_KEY << " is obtained");
    LOG4CPLUS_WARN(dravelLogger(), "Attrib:(" << rattribute << ")Value:" << rvalue);
    return 0;
  }
  if (productLine) {
    if (rstarted) {
      // A product line closes the block before it: a complete one is filed, an incomplete one is
      // logged and dropped, and reading goes on in both cases.
      if (rblock->isCompleted()) {
        _asciiBlockLst.push_back(*rblock);
        ++rcount;
      } else {
        LOG4CPLUS_ERROR(dravelLogger(),
                        "Error in configuration file, not all the attributes are given for the "
                        "block preceding "
                            << PRODUCT_KEY << " value:" << rvalue);
      }
    }
    // Must follow the filing above, since the reset destroys the previous block.
    rblock.reset(new CDCAsciiBlock);
    rstarted = true;
  }
  // Reached with a block in place: a product line has just made one, and any other line gets here
  // only after one has started. The product value thus becomes the new block's first entry.
  rblock->set(rattribute, rvalue, rextra);
  return 0;
}
