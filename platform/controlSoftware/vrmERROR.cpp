/*
 * Builds error records and keeps them on the caller's stack and, as a copy, on stdErr. The adding
 * functions all end in addRecord, which stamps the record with the address of its stack. Resetting
 * uses that address to find the copies on stdErr, and closing prints the records before it resets.
 */
#include "vrmERROR.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

vrmERROR stdErr;

namespace {

// Cuts text that is too long, terminates the result and turns null into an empty string.
void copyText(char* target, size_t size, const char* text) {
  std::snprintf(target, size, "%s", text ? text : "");
}

vrmCOMPL_STAT addRecord(vrmERROR* error, const char* moduleId, const char* errorFormat,
                        const char* location, int line, const char* errorSource, va_list args,
                        int errnum) {
  if (error == nullptr || errorFormat == nullptr) return vrmFAILURE;
  vrmERROR_RECORD record;
  // Zeroing leaves the time stamp empty, as it is not set here.
  std::memset(&record, 0, sizeof record);
  copyText(record.moduleId, sizeof record.moduleId, moduleId);
  // A positive line is joined to the location, as in utilERROR:124; errAdd passes 0, so its
  // location stands alone.
  if (line > 0)
    std::snprintf(record.location, sizeof record.location, "%s:%d", location ? location : "", line);
  else
    copyText(record.location, sizeof record.location, location);
  copyText(record.errorSource, sizeof record.errorSource, errorSource);
  std::vsnprintf(record.text, sizeof record.text, errorFormat, args);
  if (errnum != 0) {
    // The longer text is put together in a separate string, because snprintf must not read from
    // the buffer it writes to.
    std::string text = std::string(record.text) + ": " + std::strerror(errnum);
    copyText(record.text, sizeof record.text, text.c_str());
  }
  record.origin = error;
  error->Push(record);
  // An error added directly to stdErr must not be pushed twice.
  if (error != &stdErr) stdErr.Push(record);
  return vrmSUCCESS;
}

}  // namespace

const vrmERROR_RECORD* vrmERROR::Record(int index) const {
  if (index < 0 || index >= NoOfErrors()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

vrmERROR_RECORD* vrmERROR::Record(int index) {
  if (index < 0 || index >= NoOfErrors()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

vrmERROR_RECORD* vrmERROR::Newest() { return records_.empty() ? nullptr : &records_.back(); }

const vrmERROR_RECORD* vrmERROR::Newest() const {
  return records_.empty() ? nullptr : &records_.back();
}

void vrmERROR::Push(const vrmERROR_RECORD& record) {
  records_.push_back(record);
  while (records_.size() > static_cast<size_t>(vrmERR_MAX_RECORDS)) records_.pop_front();
}

void vrmERROR::RemoveFrom(const void* origin) {
  for (auto it = records_.begin(); it != records_.end();) {
    // Erasing returns the next element, so the iterator advances only when nothing was removed.
    if (it->origin == origin)
      it = records_.erase(it);
    else
      ++it;
  }
}

vrmCOMPL_STAT errAdd_v(vrmERROR* error, const char* moduleId, const char* errorFormat,
                       const char* location, int line, const char* errorSource, va_list args) {
  return addRecord(error, moduleId, errorFormat, location, line, errorSource, args, 0);
}

vrmCOMPL_STAT errSysAdd_v(vrmERROR* error, const char* moduleId, const char* errorFormat,
                          const char* location, int line, const char* errorSource, va_list args) {
  // Saved first, since library calls made while building the record may change errno.
  int errnum = errno;
  return addRecord(error, moduleId, errorFormat, location, line, errorSource ? errorSource : "UNIX",
                   args, errnum);
}

vrmCOMPL_STAT errAdd(vrmERROR* error, const char* moduleId, const char* location,
                     const char* errorFormat, ...) {
  va_list args;
  va_start(args, errorFormat);
  vrmCOMPL_STAT status = errAdd_v(error, moduleId, errorFormat, location, 0, nullptr, args);
  va_end(args);
  return status;
}

vrmCOMPL_STAT errResetStack(vrmERROR* error) {
  if (error == nullptr) return vrmFAILURE;
  // Only the copies of this stack leave stdErr; the records of others stay.
  if (error != &stdErr) stdErr.RemoveFrom(error);
  error->Clear();
  return vrmSUCCESS;
}

vrmCOMPL_STAT errCloseStack(vrmERROR* error) {
  if (error == nullptr) return vrmFAILURE;
  for (int i = 0; i < error->NoOfErrors(); ++i) {
    const vrmERROR_RECORD* record = error->Record(i);
    std::fprintf(stderr, "ERROR %s %s: %s\n", record->moduleId, record->location, record->text);
  }
  std::fflush(stderr);
  return errResetStack(error);
}

int errErrInStack(const vrmERROR* error, const char* errorName) {
  if (error == nullptr || errorName == nullptr || *errorName == '\0') return 0;
  const size_t length = std::strlen(errorName);
  for (int i = 0; i < error->NoOfErrors(); ++i) {
    const char* text = error->Record(i)->text;
    // The colon test requires the full name: vrmERR_LOCATE is followed by an underscore in
    // vrmERR_LOCATE_FILE_GEN and so does not match. A successful comparison also means the text is
    // at least that long, so the index stays within it.
    if (std::strncmp(text, errorName, length) == 0 && text[length] == ':') return 1;
  }
  return 0;
}
