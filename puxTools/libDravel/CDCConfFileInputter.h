// Reader of the data client's configuration file dravel.cfg: a settings pass, then a
// product block pass, each matching every line against fixed POSIX extended patterns.
// Filled once by retrieve(), then only read for the rest of the run.
#pragma once

#include <regex.h>

#include <memory>

#include "CDCAsciiBlock.h"
#include "CDCConfFileSettings.h"
#include "DravelTypes.h"

class CDCConfFileInputter {
 public:
  explicit CDCConfFileInputter(const t_expression& rpath);
  virtual ~CDCConfFileInputter();

  // 0 on success (an empty path reads nothing); -3 unreadable or irrelevant file, -5
  // a pattern that does not compile, -9 no cluster list; otherwise the outcome of the
  // block pass's last line (-2 ignored or settings line, 1 unmatched line).
  int retrieve();
  t_dc_ascii_block_lst& asciiBlockLst();
  CDCConfFileSettings getConfFileSettings() const;
  void conFilePath(const t_expression& rpath);

  // Null-terminated tables of pattern texts.
  static const char* const _ppregExpsBlocks[3];
  static const char* const _ppregExpsSettings[4];

 private:
  friend struct CDCConfFileInputterTestAccess;

  int regExpSettingsCompile(regex_t* preg) const;
  int regExpBlocksCompile(regex_t* preg) const;
  int freeRexps(regex_t* preg, int n) const;
  // 0 with the working text; -2 for a blank line or a comment.
  int jump(const t_expression& rline, t_expression& rtext) const;

  int getSettings(const t_expression& rpath);
  int readSettings(const t_expression& rpath, regex_t* preg);
  void settingRetrieval(regex_t* preg, t_expression& rtext, t_zel_bool& rbrokenFound,
                        t_zel_bool& rextensionFound, t_zel_bool& rclustersFound);
  int defaultBinding(const t_expression& rpath, t_zel_bool& rbrokenFound,
                     t_zel_bool& rextensionFound);

  int getBlocks(const t_expression& rpath, regex_t* preg, int n);
  // 0 for a block line with its three texts, -2 for an ignored or settings line, the
  // matcher's no-match code for a line that fits no pattern.
  int exec(regex_t* preg, int n, const t_expression& rline, t_matched& rattribute,
           t_matched& rvalue, t_matched& rextra) const;
  int appendtoAsciiBlock(std::unique_ptr<CDCAsciiBlock>& rblock, t_zel_bool& rstarted,
                         t_matched& rattribute, t_matched& rvalue, t_matched& rextra, int& rcount);

  t_dc_ascii_block_lst _asciiBlockLst;
  CDCConfFileSettings _confFileSettings;
  t_expression _file_path;
};
