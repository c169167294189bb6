/*
 * Keeps two on/off switches and one server list: the setters turn configuration texts into stored
 * values, and the getters hand back copies.
 */
#include "CDCConfFileSettings.h"

namespace {

const char* const SWITCH_ON = "Y";

}  // namespace

CDCConfFileSettings::CDCConfFileSettings()
    : _brokenTemplateShiftEnabled(false), _downloadExtensionsEnabled(false) {}

// Written out field by field, so a new field must be added here too; the defaulted assignment
// picks it up by itself.
CDCConfFileSettings::CDCConfFileSettings(const CDCConfFileSettings& rsettings)
    : _brokenTemplateShiftEnabled(rsettings._brokenTemplateShiftEnabled),
      _downloadExtensionsEnabled(rsettings._downloadExtensionsEnabled),
      _kestHostPortList(rsettings._kestHostPortList) {}

CDCConfFileSettings::~CDCConfFileSettings() {}

t_zel_bool CDCConfFileSettings::isbrokenTemplateShiftEnabled() const {
  return _brokenTemplateShiftEnabled;
}

t_zel_bool CDCConfFileSettings::isdownloadExtensionsEnabled() const {
  return _downloadExtensionsEnabled;
}

void CDCConfFileSettings::brokenTemplateShiftEnabled(const t_expression& rvalue) {
  // Exact match: "y" or an empty text switches off, even after an earlier "Y".
  _brokenTemplateShiftEnabled = rvalue == SWITCH_ON;
}

void CDCConfFileSettings::downloadExtensionsEnabled(const t_expression& rvalue) {
  _downloadExtensionsEnabled = rvalue == SWITCH_ON;
}

t_expression CDCConfFileSettings::kestHostPortList() const { return _kestHostPortList; }

void CDCConfFileSettings::kestHostPortList(const t_expression& rvalue) {
  _kestHostPortList = rvalue;
}
