#include "tablebase/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/regularfile.h"
#include "search/output.h"

const u8* egtbMapFile(const char* path, u64* size) {
  *size = 0;
  // A FIFO in place of a table would block the open, with the protocol thread
  // (and for a WDL table the load mutex) held, until a writer came.
  const char* why;
  const int fd = openRegularFile(path, &why);
  if (fd < 0) {
    printLocked("Could not open %s for reading.\n", path);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    // A file of length 0 has nothing to map.
    close(fd);
    printLocked("CreateFileMapping() failed.\n");
    return nullptr;
  }
  void* view = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);  // the mapping keeps the file
  if (view == MAP_FAILED) {
    printLocked("MapViewOfFile() failed.\n");
    return nullptr;
  }
  *size = (u64)st.st_size;
  return static_cast<const u8*>(view);
}

void egtbUnmapFile(const u8* data, u64 size) {
  if (data) munmap(const_cast<u8*>(data), (size_t)size);
}

bool egtbFileUsable(const char* path) {
  const char* why;
  const int fd = openRegularFile(path, &why);
  if (fd < 0) return false;
  struct stat st;
  const bool usable = fstat(fd, &st) == 0 && st.st_size > 0;
  close(fd);
  return usable;
}
