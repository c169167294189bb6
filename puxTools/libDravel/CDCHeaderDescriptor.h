// One frame header of a night: its header file, archive identifier and extension,
// and the keyword values by which the data client selects, groups and orders frames.
// Its text form is one line of the night's header list file.
#pragma once

#include <ostream>

#include "DravelTypes.h"

class CDCHeaderDescriptor {
 public:
  CDCHeaderDescriptor();
  // From the record's attributes (names exactly as the record factory writes them),
  // values as printed without their first two double quotes; no normalisation. What
  // the record lacks stays empty or 0; archive identifier empty, not an extension.
  explicit CDCHeaderDescriptor(const classad::ClassAd& rclassAd);
  // Both take the source's display name, so an extension's copy keeps its "[n]" once.
  CDCHeaderDescriptor(const CDCHeaderDescriptor& rhd);
  void operator=(const CDCHeaderDescriptor& rhd);
  virtual ~CDCHeaderDescriptor();

  // Stores the six texts normalised; file name, archive identifier, observing mode
  // and extension number stay as they are.
  void set(const t_expression& rdpr_catg, const t_expression& rdpr_type,
           const t_expression& rdpr_tech, const t_expression& rins_mode,
           const t_expression& rtpl_start, const t_zel_int& rtpl_nexp, const t_zel_int& rtpl_expno,
           const t_expression& robs_prog_id, const t_zel_bool& risanExtension);

  void fileName(const t_expression& rfileName);
  void dp_id(const t_expression& rdp_id);
  void obs_mode(const t_expression& robs_mode);
  void ext_id(const t_zel_int& rext_id);
  void isanExtension(t_zel_bool isanExtension);

  // The display name: an extension whose name holds no "[" gets "[ext_id]".
  t_expression fileName() const;
  t_expression dp_id() const;
  t_expression dpr_catg() const;
  t_expression dpr_type() const;
  t_expression dpr_tech() const;
  t_expression ins_mode() const;
  t_expression tpl_start() const;
  t_zel_int tpl_nexp() const;
  t_zel_int tpl_expno() const;
  t_expression obs_prog_id() const;
  t_expression obs_mode() const;
  t_zel_int ext_id() const;
  t_zel_bool isanExtension() const;

  // A header value without its FITS quotes and trailing blanks.
  t_expression norm(const t_expression& rvalue) const;

  // Same display name, byte for byte.
  bool operator==(const CDCHeaderDescriptor& rhd) const;
  // By template start day, then by exposure number.
  bool operator<(const CDCHeaderDescriptor& rhd) const;

  // Fills the descriptor from one header list file line (without its newline):
  // 0 when a file name was read, 1 for an empty line or one beginning with a blank.
  t_return_code bindDescriptor(const t_expression& rline);
  // One descriptor per accepted line of the list file, in line order; an empty list
  // when the file cannot be read. Never null; the caller deletes it.
  static t_header_descriptor_lst* factory(const t_expression& rlistFileName);
  // One new ClassAd record per descriptor, in list order; null for a null list. The
  // caller deletes the list and every record in it.
  static t_classadd_lst* factory(t_header_descriptor_lst* plst);

  // The earlier record conversion, kept for its callers' sake: updates the fields the
  // record has, string values keeping their double quotes.
  void CDCHeaderDescriptorOld(const classad::ClassAd& rclassAd);

 private:
  t_expression _fileName;
  t_expression _dp_id;
  t_expression _dpr_catg;
  t_expression _dpr_type;
  t_expression _dpr_tech;
  t_expression _ins_mode;
  t_expression _tpl_start;
  t_zel_int _tpl_nexp;
  t_zel_int _tpl_expno;
  t_expression _obs_prog_id;
  t_expression _obs_mode;
  t_zel_int _ext_id;
  t_zel_bool _isanExtension;
};

// The descriptor's header list file line, without its newline.
std::ostream& operator<<(std::ostream& out, const CDCHeaderDescriptor& rhd);
