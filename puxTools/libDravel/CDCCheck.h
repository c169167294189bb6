// The data client's small tests: command-line words and dates, files and
// directories, whether every file of a list has arrived, and the frames of a night
// that a download mode wants. Holds no state; every failure is an answer (false, a
// cleared flag, a negative status, no list) and a log line.
#pragma once

#include "DravelTypes.h"

class CDCCheck {
 public:
  virtual ~CDCCheck();

  // The flag says whether the data type word is valid; the caller keeps the word.
  void fetchType(const t_expression& rtypeStr, t_zel_bool& ristypeEvaluated) const;
  // An unknown word clears the flag and gives APP_DC_MODE_ALL: read the flag first.
  t_dc_mode fetchMode(const t_expression& rmodeStr, t_zel_bool& rismodeEvaluated) const;
  // The whole text must be a date YYYY-MM-DD, not later than today (UTC).
  t_zel_bool isARelevantDate(const t_expression& rdateStr) const;

  t_zel_bool isAnExistingFile(const t_expression& rfileName) const;
  t_zel_bool isAnExistingDirectory(const t_expression& rdirName) const;
  // True when the file cannot be opened or holds no character at all.
  t_zel_bool isAnEmptyFile(const t_expression& rfileName) const;
  // True when every file named by a line of the list file is in the directory.
  // The list file comes first, the directory second.
  t_zel_bool isACompleteDownload(const t_expression& rhdrListFileName,
                                 const t_expression& rdirectoryPathStr) const;

  // The descriptors of the header list file that the mode selects: all of them, in
  // file order, for APP_DC_MODE_ALL (an empty list when the file cannot be read);
  // otherwise those its query selects, rebuilt from their ClassAd records. Null when
  // the mode has no query (list, no mode, select with an empty query) or nothing is
  // selected. The caller deletes the list.
  t_header_descriptor_lst* selectFileDescriptors(const t_dc_mode& rmode,
                                                 const t_expression& rhdrListFileName,
                                                 t_expression selectQuery);

 private:
  friend struct CDCCheckTestAccess;

  // 0 with the three groups; -1 when the pattern does not compile, -2 when the text
  // is not a date as a whole.
  t_return_code decomposition(const t_expression& rdateStr, t_matched& ryearValStr,
                              t_matched& rmonthValStr, t_matched& rdayValStr) const;
  // The fixed query of the service and calibration modes, the user's own of the
  // select mode; empty, with the flag cleared, for the other modes.
  t_fits_query fetchQueryFromMode(const t_dc_mode& rmode, t_expression& rselectQuery,
                                  t_zel_bool& risQueryFound) const;
};
