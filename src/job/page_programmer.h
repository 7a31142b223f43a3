// The bus side of a program pass: a page's bytes, in-use bits and redirection bytes
// programmed through the exported forwarders, each byte only when the device does not
// already hold it, so that a pass sends pulses for the bytes that differ and for
// nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fs/pending/page_image.h"
#include "job/device_view.h"

namespace vesk::job {

using fs::PageImage;

class PageProgrammer {
 public:
  PageProgrammer(std::int32_t session, std::uint8_t* stateBuffer, DeviceView& view)
      : session_(session), stateBuffer_(stateBuffer), view_(view) {}

  // Programs the bytes of `image` selected by `mask` (bit n = byte n; all bytes for
  // ~0u) into data page `page`. VESK_OK; VESK_BUS_ALREADY_ZERO when the device holds
  // a 0 where the image needs a 1; the programming calls' negative results
  // (VESK_BUS_DEVICE_FAILED for a byte that does not take its value: one whose bits
  // stop moving, bytes half programmed by a slow device being finished first).
  short ProgramPage(unsigned page, const PageImage& image, std::uint32_t mask);
  // Programs the in-use bits of the pages flagged in `pages` that the view does not
  // show in use yet, and records them in the view.
  short MarkInUse(const std::array<bool, 256>& pages);
  // Programs page's redirection byte to `target` through the values of `path` (its
  // last value the target; redirection_path.h), or in one go when the path is empty;
  // records it in the view.
  short Redirect(unsigned page, std::uint8_t target, const std::vector<std::uint8_t>& path);

  // Reads data page `page` as the device holds it (no redirection followed), trying
  // again while the read fails. VESK_OK; VESK_FS_DAMAGED; the mapped read failure.
  // A page read ahead by ReadAhead is served once from there.
  short ReadPage(unsigned page, PageImage& out);
  // Programs the whole-page images of the consecutive pages from `first` on in runs
  // that continue over the page ends (the device's write command moves on to the next
  // address at a page end as within a page), when every page was read ahead and can
  // take its image. VESK_OK; VESK_FS_NOT_FOUND (nothing programmed) when a page was not
  // read ahead or holds a 0 where its image needs a 1; the programming calls'
  // negative results. Any failure leaves the pages to ProgramPage, one at a time.
  short ProgramPages(unsigned first, const std::vector<PageImage>& images);
  // Reads the runs of consecutive pages flagged in `pages` in one stream each (kinds 3
  // and 4, bus/page_stream.h), so that the pages a pass checks before it programs them
  // cost one access a run instead of one a page; a run of one page is read as a single
  // page. A run whose read fails is left to ReadPage, which reads its pages one at a
  // time.
  void ReadAhead(const std::array<bool, 256>& pages);
  // Takes data page `page` as blank (every byte 0xFF) without reading it, served to
  // ProgramPages, or once to ReadPage, as a page read ahead. Only for a page that
  // holds nothing the library wrote and whose image programs every one of its bytes:
  // the programming's read-back of each byte then finds any that cannot take its
  // value (VESK_BUS_ALREADY_ZERO), as the read would have.
  void TakeAsBlank(unsigned page);

  unsigned pagesProgrammed() const { return pagesProgrammed_; }

 private:
  // ReadPage's read of the device.
  short ReadFromDevice(unsigned page, PageImage& out);
  // One programming call per run of bytes that differ between `image` and `now`
  // (`count` bytes from data address `address` on; bit n of `mask` selects byte n,
  // every byte for a count above 32).
  short ProgramRuns(unsigned address, const std::uint8_t* image, const std::uint8_t* now, unsigned count,
                    std::uint32_t mask);
  // A status byte programmed with as many calls as it takes to finish it (a slow
  // device leaves it half programmed when one call's tries are used up).
  short ProgramStatusByte(std::uint16_t address, std::uint8_t value, short keepZeros);

  std::int32_t session_;
  std::uint8_t* stateBuffer_;
  DeviceView& view_;
  short groupSize_ = 8;
  std::array<bool, 256> readAhead_{};
  std::array<PageImage, 256> readAheadImages_{};
  unsigned pagesProgrammed_ = 0;
};

// What a failed programming call gives the job's caller: VESK_FS_CHECK_FAILED for a
// CRC or echo failure, VESK_NO_SESSION, and VESK_FS_BAD_OPERATION otherwise.
short MapProgrammingResult(short r);

}  // namespace vesk::job
