// Resetting records and checking a removable volume's type.
#include <cstring>

#include "adTables.h"
#include "gelderEptr.h"

// Zeroing makes the strings empty and the pointers null; the lines after it set the fields whose
// default is not zero. Blank stands for no code and -1 for an unknown uncompressed size.
int ad_file_init(AD_FILE* file, AD_MEDIUM medium) {
  memset(file, 0, sizeof *file);
  file->adf_volume_medium = medium;
  file->adf_compression = ' ';
  file->adf_format = ' ';
  file->adf_filesize_uncomp = -1;
  file->adf_status = 'C';
  return 0;
}

int ad_volume_init(AD_VOLUME* volume, AD_MEDIUM medium) {
  memset(volume, 0, sizeof *volume);
  volume->adv_medium_type = medium;
  return 0;
}

// Media type, file system and class must all match within one configured entry. Other media, and a
// missing or empty list, give false.
bool ad_volume_verify(const AD_VOLUME* volume) {
  if (volume->adv_medium_type != AD_MED_MFS) return false;
  const AD_MFS_VOLUME& mfs = volume->adv_vol_info.mfs;
  EPTR* list = local_ad.la_voltype_list;
  for (int i = 0; list && i < list->e_used; ++i) {
    auto* type = static_cast<AD_MFS_CONFIG*>(list->e_pointer[i]);
    if (strcmp(type->amfsc_media_type, mfs.fsv_type) == 0 &&
        strcmp(type->amfsc_file_system, mfs.fsv_format) == 0 && type->amfsc_class == mfs.fsv_class)
      return true;
  }
  return false;
}
