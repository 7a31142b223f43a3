// Who owns each page of a device's file system: the root, the bitmap, directories,
// files, free pages, and pages marked in use that nothing reaches. Read through the
// library (listings, then packet reads along each chain) as docs/fs-format.md lays
// the pages out; for vesk map and vesk df.
#pragma once

#include <string>
#include <vector>

#include "fs_device.h"

namespace vesk::tool {

enum class PageUse { Free, Root, Bitmap, Directory, File, Lost };

struct PageOwner {
  PageUse use = PageUse::Free;
  std::string path;  // the directory or file ("/LOGS/TEMP.1"), empty otherwise
};

struct Redirection {
  int page;    // the page the file system names
  int target;  // the page that holds its content (EPROM devices relocate pages)
  std::vector<int> via;  // pages of the redirection chain between the two
};

struct DeviceMap {
  std::vector<PageOwner> pages;
  std::vector<Redirection> redirections;
  std::vector<std::string> files;  // in the order found, for colours
  int Count(PageUse use) const;
  int Used() const { return static_cast<int>(pages.size()) - Count(PageUse::Free); }
};

DeviceMap ReadDeviceMap(FsDevice& device);

}  // namespace vesk::tool
