// Why a received file could not be filed: the codes getArchFileName may return, used
// by the server and the subscribers alike.
#pragma once

enum BulkMessageErrorCode {
  OK_BULK_VEMS_CODE = 0,
  NOK_BULK_VEMS_CODE = 1,
  EMPTY_BULK_VEMS_CODE = 2,
  NO_MJD_VEMS_CODE = 3,
  BAD_FITS_VEMS_CODE = 4,
  BAD_SIZE_VEMS_CODE = 5,
  DUP_FILE_VEMS_CODE = 6
};
