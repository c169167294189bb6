/*
 * Reads an association-block file, a text of one keyword entry per line, into memory and can print
 * the result for diagnosis. parse opens abFilePath and passes line after line to parseLine, which
 * splits it into words and sets a field or appends to a list. File names go through checkFileWord
 * before they are stored. parse leaves abState alone: its caller sets the state from the result.
 */
#include "AssociationBlock.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Tolmar.h"
#include "TarvexNames.h"
#include "ZelLog.h"

// The words of the file format. parseLine compares them exactly, including case, and asString
// writes several of them back, so changing one changes which files are understood.
const std::string AssociationBlock::RECIPE = "RECIPE";
const std::string AssociationBlock::RAWFILE = "RAWFILE";
const std::string AssociationBlock::MCALIB = "MCALIB";
const std::string AssociationBlock::REAL = "REAL";
const std::string AssociationBlock::VIRTUAL = "VIRTUAL";
const std::string AssociationBlock::PARAM = "PARAM";
const std::string AssociationBlock::NONE = "NONE";
const std::string AssociationBlock::AB_NAME = "AB_NAME";
const std::string AssociationBlock::INSTRUMENT = "INSTRUMENT";
const std::string AssociationBlock::PROD_ROOT_NAME = "PROD_ROOT_NAME";
const std::string AssociationBlock::PROD_PATH = "PROD_PATH";

AssociationBlock::AssociationBlock() : ACE_Message_Block(), abState(AB_UNDEFINED) {}

// Only stores the path; the file is not touched until parse.
AssociationBlock::AssociationBlock(const boost::filesystem::path& abFilePath)
    : ACE_Message_Block(), abState(AB_UNDEFINED), abFilePath(abFilePath) {}

AssociationBlock::~AssociationBlock() = default;

int AssociationBlock::parse() {
  const std::string path = abFilePath.string();
  std::ifstream in(path.c_str());
  if (!in.is_open()) {
    ZEL_LOG_ERROR("AssociationBlock::parse() - could not open AB file [%s].", path.c_str());
    return -1;
  }

  int result = 0;
  bool refused = false;
  std::string line;
  // The state is tested before the read, so a last line without a line end is still parsed: "A\nB"
  // gives "A" and "B". After a final line end one more, empty line goes through.
  while (in.good()) {
    std::getline(in, line);
    if (in.bad()) break;
    if (parseLine(line) == -1) {
      refused = true;
      break;
    }
  }
  // Tested first, because breaking off at a refused line can leave the stream short of its end,
  // which the next test would report as a filesystem error.
  if (refused) {
    ZEL_LOG_ERROR("AssociationBlock::parse() - AB file [%s] names a file with a control character.",
                  path.c_str());
    result = -1;
  } else if (in.bad() || !in.eof()) {
    ZEL_LOG_ERROR("AssociationBlock::parse() - filesystem error parsing AB file [%s].",
                  path.c_str());
    result = -1;
  }
  in.close();

  if (result == 0 && checkAssociationBlock() == -1) {
    ZEL_LOG_ERROR("AssociationBlock::parse() - AB file [%s] is incomplete.", path.c_str());
    result = -1;
  }
  // On -1 the block keeps the fields and files read up to that point.
  return result;
}

int AssociationBlock::checkFileWord(const std::string& word) const {
  if (!Tarvex::hasControlCharacter(word)) return 0;
  ZEL_LOG_ERROR("AssociationBlock::parseLine() - file path [%s] holds a control character.",
                Tarvex::printable(word).c_str());
  return -1;
}

int AssociationBlock::parseLine(const std::string& rawLine) {
  std::string line = rawLine;
  // A file written with CR LF line ends must not keep the CR in its last word.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Tabs become blanks so that the split needs only one separator.
  std::replace(line.begin(), line.end(), '\t', ' ');

  std::vector<std::string> words;
  Tolmar::split(line, " ", words);
  if (words.empty()) return 0;

  // Unknown keywords and lines with too few words match no rule and are skipped with result 0:
  // "RAWFILE a.fits" has two words where three are needed. Words beyond those a rule reads are
  // ignored.
  const std::string& keyword = words[0];
  const std::size_t count = words.size();
  // A value word "NONE" makes its rule do nothing; no later rule shares the keyword.
  if (keyword == RECIPE && count >= 2 && words[1] != NONE) {
    // For single values such as this one a repeated keyword overwrites the earlier value; RAWFILE,
    // MCALIB and PARAM append in file order.
    recipe = words[1];
  } else if (keyword == RAWFILE && count >= 3 && words[1] != NONE) {
    // Checked before the append, so a refused name never enters the list.
    if (checkFileWord(words[1]) == -1) return -1;
    rawFiles.push_back(ABFile(words[1], words[2], true));
  } else if (keyword == MCALIB && count >= 4 && words[1] != NONE) {
    if (checkFileWord(words[2]) == -1) return -1;
    // "MCALIB VIRTUAL m.fits BIAS" gives path m.fits, category BIAS and isReal false. Words other
    // than VIRTUAL and NONE in the second place count as real.
    mcalibFiles.push_back(ABFile(words[2], words[3], words[1] != VIRTUAL));
  } else if (keyword == PARAM && count >= 2 && words[1] != NONE) {
    recipeParams.push_back(words[1]);
  } else if (keyword == AB_NAME && count >= 2 && words[1] != NONE) {
    abName = words[1];
  } else if (keyword == INSTRUMENT && count >= 2 && words[1] != NONE) {
    instrument = words[1];
  } else if (keyword == PROD_ROOT_NAME && count >= 2 && words[1] != NONE) {
    prodRootName = words[1];
  } else if (keyword == PROD_PATH && count >= 2 && words[1] != NONE) {
    prodPath = words[1];
  }
  return 0;
}

int AssociationBlock::checkAssociationBlock() const {
  ZEL_LOG_WARN("AssociationBlock::checkAssociationBlock() - THIS METHOD IS A STUB.");
  return 0;
}

const char* AssociationBlock::abStateString() const {
  // There is no default label, so a compiler can warn about a new state without a case; a value
  // outside the enumeration reaches the warning below.
  switch (abState) {
    case AB_UNDEFINED:
      return "AB_UNDEFINED";
    case AB_RECEIVED:
      return "AB_RECEIVED";
    case AB_PARSED:
      return "AB_PARSED";
    case AB_FRAMES_PENDING:
      return "AB_FRAMES_PENDING";
    case AB_FRAMES_AVAILABLE:
      return "AB_FRAMES_AVAILABLE";
    case AB_SCHEDULED:
      return "AB_SCHEDULED";
    case AB_FAILED:
      return "AB_FAILED";
  }
  ZEL_LOG_WARN("AssociationBlock::abStateString() - unknown AB state [%d].",
               static_cast<int>(abState));
  return "*** UNKNOWN STATE ***";
}

// Not a full copy of the file: recipeParams is left out, and an unset field prints as its keyword
// and a blank.
const std::string AssociationBlock::asString() const {
  const std::string path = abFilePath.string();
  std::ostringstream out;
  out << "=== BEGIN " << path << "===\n";
  out << INSTRUMENT << ' ' << instrument << '\n';
  out << RECIPE << ' ' << recipe << '\n';
  out << AB_NAME << ' ' << abName << '\n';
  out << PROD_ROOT_NAME << ' ' << prodRootName << '\n';
  out << PROD_PATH << ' ' << prodPath << '\n';
  for (const ABFile& file : rawFiles) {
    out << RAWFILE << ' ' << file.getFilePath().string() << ' ' << file.getCategory() << '\n';
  }
  for (const ABFile& file : mcalibFiles) {
    out << MCALIB << ' ' << (file.isReal ? REAL : VIRTUAL) << ' ' << file.getFilePath().string()
        << ' ' << file.getCategory() << '\n';
  }
  out << "=== END " << path << "===\n";
  return out.str();
}
