// The packer's package: the observation and storage services over pooled connections.
#pragma once

#include "ObsProgPackage.h"
#include "ObservationService.h"
#include "ServiceConnectionSyb.h"
#include "StorageService.h"

using ObservationServiceSyb = ObservationService<ServiceConnectionSyb>;
using StorageServiceSyb = StorageService<ServiceConnectionSyb>;
using ObsProgPackageSyb = ObsProgPackage<ObservationServiceSyb, StorageServiceSyb>;
