// The three settings of dravel.cfg that the downloads read.
#pragma once

#include "DravelTypes.h"

class CDCConfFileSettings {
 public:
  CDCConfFileSettings();
  CDCConfFileSettings(const CDCConfFileSettings& rsettings);
  CDCConfFileSettings& operator=(const CDCConfFileSettings& rsettings) = default;
  virtual ~CDCConfFileSettings();

  t_zel_bool isbrokenTemplateShiftEnabled() const;
  t_zel_bool isdownloadExtensionsEnabled() const;
  // Each switch is on for the value "Y" only.
  void brokenTemplateShiftEnabled(const t_expression& rvalue);
  void downloadExtensionsEnabled(const t_expression& rvalue);

  // The archive-server clusters, host:port entries separated by commas, as one text.
  t_expression kestHostPortList() const;
  void kestHostPortList(const t_expression& rvalue);

 private:
  t_zel_bool _brokenTemplateShiftEnabled;
  t_zel_bool _downloadExtensionsEnabled;
  t_expression _kestHostPortList;
};
