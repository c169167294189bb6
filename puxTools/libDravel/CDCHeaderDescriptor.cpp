/*
 * Moves the keyword values of one frame header between three forms: a list file line, a ClassAd
 * record and the descriptor's own fields. bindDescriptor() reads the line that operator<< writes,
 * and the record constructor reads what the record factory writes. Neither round trip is complete:
 * the extension flag, extension number and archive identifier are not carried. The setters clean
 * header values with norm(), while lines and records are stored without it. Sorting goes by day
 * and exposure number, equality by display name.
 */
#include "CDCHeaderDescriptor.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>

#include "CDCClassAdLstOwner.h"
#include "ClassAd.h"
#include "ClassAdUnParser.h"

namespace {

const char BLANK = ' ';
// A list file's field separator; a blank inside a value is written as this instead,
// so a value can never split its line.
const char BLANK_IN_VALUE = '_';

// Optional sign, then the leading digits; anything else after them is ignored and a
// text without leading digits is 0. Out-of-range values are clamped.
t_zel_int leadingInt(const t_expression& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped after each digit so that a long digit string cannot overflow value. The cap is
    // 2147483648, one above INT_MAX, so that negation can still reach INT_MIN; a positive result
    // is brought down to 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<t_zel_int>(value);
}

// The record attribute of each field; the observing mode only when it is set.
const char* const FILENAME = "FILENAME";
const char* const DPR_CATG = "HIERARCH_ZEB_DPR_CATG";
const char* const DPR_TYPE = "HIERARCH_ZEB_DPR_TYPE";
const char* const DPR_TECH = "HIERARCH_ZEB_DPR_TECH";
const char* const INS_MODE = "HIERARCH_ZEB_INS_MODE";
const char* const TPL_START = "HIERARCH_ZEB_TPL_START";
const char* const TPL_NEXP = "HIERARCH_ZEB_TPL_NEXP";
const char* const TPL_EXPNO = "HIERARCH_ZEB_TPL_EXPNO";
const char* const OBS_PROG_ID = "HIERARCH_ZEB_OBS_PROG_ID";
const char* const OBS_MODE = "HIERARCH_ZEB_OBS_MODE";

t_expression printed(const classad::ClassAdValue& value) {
  t_expression text;
  classad::ClassAdUnParser().Unparse(text, value);
  return text;
}

// A printed string value loses its enclosing quotes this way; quotes inside a value
// (printed escaped) do not survive.
t_expression withoutTwoQuotes(t_expression text) {
  // The first pass takes the opening quote and the second the closing one, so "SCI" becomes SCI; a
  // printed number has none and comes back unchanged.
  for (int i = 0; i < 2; ++i) {
    const size_t quote = text.find('"');
    if (quote != t_expression::npos) text.erase(quote, 1);
  }
  return text;
}

t_expression listValue(t_expression value) {
  for (char& c : value) {
    // ECH ELLE goes out as ECH_ELLE, and reading the line back does not restore the blank.
    if (c == BLANK) c = BLANK_IN_VALUE;
  }
  return value;
}

}  // namespace

CDCHeaderDescriptor::CDCHeaderDescriptor()
    : _tpl_nexp(0), _tpl_expno(0), _ext_id(0), _isanExtension(false) {}

CDCHeaderDescriptor::CDCHeaderDescriptor(const classad::ClassAd& rclassAd)
    : _tpl_nexp(0), _tpl_expno(0), _ext_id(0), _isanExtension(false) {
  for (const classad::ClassAd::Attribute& attribute : rclassAd) {
    const t_expression& name = attribute.first;
    // Quotes are stripped before the number fields are parsed, so a count stored as the string "4"
    // gives 4, where a leading quote would make leadingInt() return 0.
    const t_expression text = withoutTwoQuotes(printed(attribute.second));
    if (name == FILENAME) {
      _fileName = text;
    } else if (name == DPR_CATG) {
      _dpr_catg = text;
    } else if (name == DPR_TYPE) {
      _dpr_type = text;
    } else if (name == DPR_TECH) {
      _dpr_tech = text;
    } else if (name == INS_MODE) {
      _ins_mode = text;
    } else if (name == TPL_START) {
      _tpl_start = text;
    } else if (name == TPL_NEXP) {
      _tpl_nexp = leadingInt(text);
    } else if (name == TPL_EXPNO) {
      _tpl_expno = leadingInt(text);
    } else if (name == OBS_PROG_ID) {
      _obs_prog_id = text;
    } else if (name == OBS_MODE) {
      _obs_mode = text;
    }
  }
}

// Because the display name is stored, a copied extension has its number fixed in the text: setting
// another extension number on the copy no longer changes what fileName() returns.
CDCHeaderDescriptor::CDCHeaderDescriptor(const CDCHeaderDescriptor& rhd)
    : _fileName(rhd.fileName()),
      _dp_id(rhd._dp_id),
      _dpr_catg(rhd._dpr_catg),
      _dpr_type(rhd._dpr_type),
      _dpr_tech(rhd._dpr_tech),
      _ins_mode(rhd._ins_mode),
      _tpl_start(rhd._tpl_start),
      _tpl_nexp(rhd._tpl_nexp),
      _tpl_expno(rhd._tpl_expno),
      _obs_prog_id(rhd._obs_prog_id),
      _obs_mode(rhd._obs_mode),
      _ext_id(rhd._ext_id),
      _isanExtension(rhd._isanExtension) {}

void CDCHeaderDescriptor::operator=(const CDCHeaderDescriptor& rhd) {
  _fileName = rhd.fileName();
  _dp_id = rhd._dp_id;
  _dpr_catg = rhd._dpr_catg;
  _dpr_type = rhd._dpr_type;
  _dpr_tech = rhd._dpr_tech;
  _ins_mode = rhd._ins_mode;
  _tpl_start = rhd._tpl_start;
  _tpl_nexp = rhd._tpl_nexp;
  _tpl_expno = rhd._tpl_expno;
  _obs_prog_id = rhd._obs_prog_id;
  _obs_mode = rhd._obs_mode;
  _ext_id = rhd._ext_id;
  _isanExtension = rhd._isanExtension;
}

CDCHeaderDescriptor::~CDCHeaderDescriptor() {}

// Takes the extension flag but not the number, so a caller describing an extension must also set
// ext_id; until then fileName() works with the number already held, which is 0 in a new
// descriptor.
void CDCHeaderDescriptor::set(const t_expression& rdpr_catg, const t_expression& rdpr_type,
                              const t_expression& rdpr_tech, const t_expression& rins_mode,
                              const t_expression& rtpl_start, const t_zel_int& rtpl_nexp,
                              const t_zel_int& rtpl_expno, const t_expression& robs_prog_id,
                              const t_zel_bool& risanExtension) {
  _dpr_catg = norm(rdpr_catg);
  _dpr_type = norm(rdpr_type);
  _dpr_tech = norm(rdpr_tech);
  _ins_mode = norm(rins_mode);
  _tpl_start = norm(rtpl_start);
  _tpl_nexp = rtpl_nexp;
  _tpl_expno = rtpl_expno;
  _obs_prog_id = norm(robs_prog_id);
  _isanExtension = risanExtension;
}

void CDCHeaderDescriptor::fileName(const t_expression& rfileName) { _fileName = norm(rfileName); }
void CDCHeaderDescriptor::dp_id(const t_expression& rdp_id) { _dp_id = norm(rdp_id); }
void CDCHeaderDescriptor::obs_mode(const t_expression& robs_mode) { _obs_mode = norm(robs_mode); }
void CDCHeaderDescriptor::ext_id(const t_zel_int& rext_id) { _ext_id = rext_id; }
void CDCHeaderDescriptor::isanExtension(t_zel_bool isanExtension) {
  _isanExtension = isanExtension;
}

t_expression CDCHeaderDescriptor::fileName() const {
  // The bracket test keeps a number from being appended twice. With extension number 2, night.hdr
  // becomes night.hdr[2], and night.hdr[2] is returned as it is.
  if (!_isanExtension || _fileName.find('[') != t_expression::npos) return _fileName;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "[%d]", _ext_id);
  return _fileName + suffix;
}

t_expression CDCHeaderDescriptor::dp_id() const { return _dp_id; }
t_expression CDCHeaderDescriptor::dpr_catg() const { return _dpr_catg; }
t_expression CDCHeaderDescriptor::dpr_type() const { return _dpr_type; }
t_expression CDCHeaderDescriptor::dpr_tech() const { return _dpr_tech; }
t_expression CDCHeaderDescriptor::ins_mode() const { return _ins_mode; }
t_expression CDCHeaderDescriptor::tpl_start() const { return _tpl_start; }
t_zel_int CDCHeaderDescriptor::tpl_nexp() const { return _tpl_nexp; }
t_zel_int CDCHeaderDescriptor::tpl_expno() const { return _tpl_expno; }
t_expression CDCHeaderDescriptor::obs_prog_id() const { return _obs_prog_id; }
t_expression CDCHeaderDescriptor::obs_mode() const { return _obs_mode; }
t_zel_int CDCHeaderDescriptor::ext_id() const { return _ext_id; }
t_zel_bool CDCHeaderDescriptor::isanExtension() const { return _isanExtension; }

t_expression CDCHeaderDescriptor::norm(const t_expression& rvalue) const {
  t_expression value = rvalue;
  if (value.empty()) return value;
  // At most one quote is taken from each end, and the closing one has to go before the blanks to
  // expose the padding: 'SCI   ' becomes SCI. Leading blanks stay.
  if (value.front() == '\'') value.erase(0, 1);
  if (!value.empty() && value.back() == '\'') value.pop_back();
  while (!value.empty() && value.back() == BLANK) value.pop_back();
  return value;
}

bool CDCHeaderDescriptor::operator==(const CDCHeaderDescriptor& rhd) const {
  return fileName() == rhd.fileName();
}

bool CDCHeaderDescriptor::operator<(const CDCHeaderDescriptor& rhd) const {
  // The day is the first 10 characters, 2004-05-17 of 2004-05-17T03:12:55, and compares correctly
  // as text in year-month-day order. A shorter start is taken whole, and an empty one sorts first.
  const t_expression day = _tpl_start.substr(0, 10);
  const t_expression otherDay = rhd._tpl_start.substr(0, 10);
  if (day != otherDay) return day < otherDay;
  // Frames of one day with the same exposure number are equivalent here even when operator== tells
  // them apart, so an ordered container keyed on this would treat them as duplicates.
  return _tpl_expno < rhd._tpl_expno;
}

t_return_code CDCHeaderDescriptor::bindDescriptor(const t_expression& rline) {
  // Reset first, because a short line returns early and would otherwise leave these fields with
  // values of an earlier line.
  _isanExtension = false;
  _ext_id = 0;
  _dp_id.clear();
  _dpr_catg.clear();
  _dpr_type.clear();
  _dpr_tech.clear();
  _ins_mode.clear();
  _tpl_start.clear();
  _obs_prog_id.clear();
  _tpl_nexp = 0;
  _tpl_expno = 0;

  size_t end = rline.find(BLANK);
  if (end == t_expression::npos) {
    if (rline.empty()) return 1;
    _fileName = rline;
    return 0;
  }
  if (end == 0) return 1;
  _fileName = rline.substr(0, end);

  // Fields 2 to 9, each read only when a blank ends it.
  t_expression* const texts[] = {&_dpr_catg,  &_dpr_type, &_dpr_tech, &_ins_mode,
                                 &_tpl_start, nullptr,    nullptr,    &_obs_prog_id};
  // Each round takes the text between two blanks, so two blanks in a row give an empty value and
  // keep later fields in place. In "a.hdr SCI OBJECT " the category is SCI and the type OBJECT;
  // without the final blank OBJECT would be dropped, still with return code 0.
  for (int field = 0; field < 8; ++field) {
    const size_t start = end + 1;
    end = rline.find(BLANK, start);
    if (end == t_expression::npos) return 0;
    const t_expression value = rline.substr(start, end - start);
    if (field == 5) {
      _tpl_nexp = leadingInt(value);
    } else if (field == 6) {
      _tpl_expno = leadingInt(value);
    } else {
      *texts[field] = value;
    }
  }
  // The observing mode is one letter, whatever follows it.
  _obs_mode = rline.substr(end + 1, 1);
  return 0;
}

t_header_descriptor_lst* CDCHeaderDescriptor::factory(const t_expression& rlistFileName) {
  std::unique_ptr<t_header_descriptor_lst> list(new t_header_descriptor_lst);
  std::ifstream in(rlistFileName.c_str());
  // Lines are read whole, however long; a read error ends the list.
  for (t_expression line; std::getline(in, line);) {
    CDCHeaderDescriptor descriptor;
    if (descriptor.bindDescriptor(line) == 0) list->push_back(descriptor);
  }
  return list.release();
}

t_classadd_lst* CDCHeaderDescriptor::factory(t_header_descriptor_lst* plst) {
  if (plst == nullptr) return nullptr;
  CDCClassAdLstOwner records(new t_classadd_lst);
  for (const CDCHeaderDescriptor& d : *plst) {
    std::unique_ptr<classad::ClassAd> ad(new classad::ClassAd);
    // Writes the display name, so an extension's record has its number only inside FILENAME, and a
    // descriptor built from that record does not count as an extension.
    ad->InsertAttr(FILENAME, d.fileName());
    ad->InsertAttr(DPR_CATG, d._dpr_catg);
    ad->InsertAttr(DPR_TYPE, d._dpr_type);
    ad->InsertAttr(DPR_TECH, d._dpr_tech);
    ad->InsertAttr(INS_MODE, d._ins_mode);
    ad->InsertAttr(TPL_START, d._tpl_start);
    ad->InsertAttr(TPL_NEXP, d._tpl_nexp);
    ad->InsertAttr(TPL_EXPNO, d._tpl_expno);
    ad->InsertAttr(OBS_PROG_ID, d._obs_prog_id);
    if (!d._obs_mode.empty()) ad->InsertAttr(OBS_MODE, d._obs_mode);
    // The pointer is stored before ad gives it up, so if push_back throws, ad still deletes the
    // record.
    records.get()->push_back(ad.get());
    ad.release();
  }
  return records.release();
}

void CDCHeaderDescriptor::CDCHeaderDescriptorOld(const classad::ClassAd& rclassAd) {
  const struct {
    const char* name;
    t_expression* field;
  } strings[] = {{FILENAME, &_fileName},       {DPR_CATG, &_dpr_catg}, {DPR_TYPE, &_dpr_type},
                 {DPR_TECH, &_dpr_tech},       {INS_MODE, &_ins_mode}, {TPL_START, &_tpl_start},
                 {OBS_PROG_ID, &_obs_prog_id}, {OBS_MODE, &_obs_mode}};
  for (const auto& s : strings) {
    const classad::ClassAdValue* value = rclassAd.LookupExact(s.name);
    if (value != nullptr) *s.field = printed(*value);
  }
  const classad::ClassAdValue* nexp = rclassAd.LookupExact(TPL_NEXP);
  // Quotes are not stripped here: a number stored as the string "4" gives 0, while the record
  // constructor gives 4.
  if (nexp != nullptr) _tpl_nexp = leadingInt(printed(*nexp));
  const classad::ClassAdValue* expno = rclassAd.LookupExact(TPL_EXPNO);
  if (expno != nullptr) _tpl_expno = leadingInt(printed(*expno));
}

std::ostream& operator<<(std::ostream& out, const CDCHeaderDescriptor& rhd) {
  const t_expression name = rhd.fileName();
  const size_t slash = name.rfind('/');
  out << (slash == t_expression::npos ? name : name.substr(slash + 1));
  // An extension's line is its name alone, without a blank, which bindDescriptor() accepts.
  if (rhd.isanExtension()) return out;
  // The field order must match bindDescriptor(), which reads by position. An empty value leaves
  // two blanks together, which keeps its place.
  out << BLANK << listValue(rhd.dpr_catg()) << BLANK << listValue(rhd.dpr_type()) << BLANK
      << listValue(rhd.dpr_tech()) << BLANK << listValue(rhd.ins_mode()) << BLANK
      << listValue(rhd.tpl_start()) << BLANK << rhd.tpl_nexp() << BLANK << rhd.tpl_expno() << BLANK
      << listValue(rhd.obs_prog_id()) << BLANK << listValue(rhd.obs_mode());
  return out;
}
