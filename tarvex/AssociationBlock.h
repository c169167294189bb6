#pragma once

#include <ace/Message_Block.h>
#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

#include "ABFile.h"

// Where a block stands in the pipeline; the state decides which task takes it next.
// The values are fixed.
enum ABState {
  AB_UNDEFINED = 0,
  AB_RECEIVED = 1,
  AB_PARSED = 2,
  AB_FRAMES_PENDING = 3,
  AB_FRAMES_AVAILABLE = 4,
  AB_SCHEDULED = 5,
  AB_FAILED = 6
};

// The in-memory record of one association-block file. It is an empty ACE message
// block (no payload, MB_DATA, priority 0) so that it travels through the task queues;
// whoever holds the message owns it, and release() destroys it.
class AssociationBlock : public ACE_Message_Block {
 public:
  static const std::string RECIPE;
  static const std::string RAWFILE;
  static const std::string MCALIB;
  static const std::string REAL;
  static const std::string VIRTUAL;
  static const std::string PARAM;
  static const std::string NONE;
  static const std::string AB_NAME;
  static const std::string INSTRUMENT;
  static const std::string PROD_ROOT_NAME;
  static const std::string PROD_PATH;

  AssociationBlock();
  explicit AssociationBlock(const boost::filesystem::path& abFilePath);
  ~AssociationBlock() override;

  AssociationBlock(const AssociationBlock&) = delete;
  AssociationBlock& operator=(const AssociationBlock&) = delete;

  // Reads the file at abFilePath into the block; 0 or -1. Called once per block: a
  // second call would append the files and parameters again.
  int parse();
  // Applies one line. 0, or -1 for a line naming a file with a control character
  // (such a name must never reach the files written later from the block).
  int parseLine(const std::string& line);
  int checkAssociationBlock() const;

  const char* abStateString() const;

  const std::vector<ABFile>& getRawFiles() const { return rawFiles; }
  const std::vector<ABFile>& getMCalibFiles() const { return mcalibFiles; }
  const std::string& getRecipe() const { return recipe; }

  // Diagnostic text form; nothing in the pipeline depends on it.
  const std::string asString() const;

  ABState abState;
  boost::filesystem::path abFilePath;
  std::string abName;
  std::string prodRootName;
  std::string prodPath;
  std::vector<ABFile> rawFiles;
  std::vector<ABFile> mcalibFiles;
  std::string instrument;
  std::string recipe;
  std::vector<std::string> recipeParams;

 private:
  int checkFileWord(const std::string& word) const;
};
