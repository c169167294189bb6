// Attaches to the media request named by argv[2] once the file argv[1] exists, as a
// packer process does, and prints the result.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ServiceConnectionSyb.h"
#include "StorageService.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  struct stat st;
  for (int i = 0; i < 10000 && ::stat(argv[1], &st) != 0; ++i) ::usleep(1000);
  StorageService<ServiceConnectionSyb> storage("BRELREP");
  Media media(argv[2], "DVD", 1, "packhost");
  const int result = storage.insertMedia(media);
  std::printf("%d %d\n", result, media.mediaRequestId_);
  return result == 0 ? 0 : 1;
}
