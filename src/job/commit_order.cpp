#include "job/commit_order.h"

#include <bitset>

#include "dispatch/vesk32.h"
#include "fs/core/directory_format.h"
#include "fs/core/fs_layout.h"
#include "fs/pending/open_job.h"

namespace vesk::job {

using fs::BitmapBit;
namespace {

constexpr std::size_t kRankByte = 1;
constexpr std::uint8_t kEndOfChain = 0;

// The entries of a directory packet, by start page, and its continuation pointer.
struct DirectoryPacket {
  std::bitset<256> starts;
  std::uint8_t next = kEndOfChain;
};

bool ParseDirectoryPacket(const std::uint8_t* data, std::uint8_t length, DirectoryPacket& out) {
  if (!fs::IsDirectoryPacketLength(length)) return false;
  const bool first = fs::IsFirstDirectoryPacket(data, length);
  const unsigned offset = fs::FirstSlotOffset(first);
  for (unsigned i = 0; i < fs::EntriesIn(length, first); ++i) {
    out.starts.set(data[offset + i * fs::device_layout::kSlotSize + fs::device_layout::kEntryStartPage]);
  }
  out.next = data[length - 1];
  return true;
}

// The pending packet the job holds for `page`, through a redirection the job made.
PageEntry PendingPacket(const JobArea& area, unsigned page) {
  const PageEntry entry = EntryOf(area, page);
  return entry.status() == EntryStatus::kRedirect ? EntryOf(area, entry.target()) : entry;
}

bool PendingDirectoryPacket(const JobArea& area, unsigned page, DirectoryPacket& out) {
  const PageEntry entry = PendingPacket(area, page);
  return entry.status() == EntryStatus::kPacket && ParseDirectoryPacket(entry.data(), entry.length(), out);
}

bool NewRedirectionOfPageInUse(const JobArea& area, const std::vector<bool>& earlier, unsigned page) {
  return EntryOf(area, page).status() == EntryStatus::kRedirect && !earlier[page] &&
         BitmapBit(area.creationBitmap(), page);
}

// What the job's packet for `page` shows from there on: its entries and those of the
// pages new to the job that follow it, and the first page of the old chain it leads
// back to (0 for none).
struct NewSide {
  std::bitset<256> starts;
  std::uint8_t rejoins = kEndOfChain;
};

NewSide FollowNewPackets(const JobArea& area, const DeviceView& view, const DirectoryPacket& first) {
  NewSide side;
  side.starts = first.starts;
  std::uint8_t page = first.next;
  for (unsigned steps = 0; steps < view.pages && page != kEndOfChain && page < view.pages; ++steps) {
    if (BitmapBit(area.creationBitmap(), page)) break;
    DirectoryPacket packet;
    if (!PendingDirectoryPacket(area, page, packet)) break;
    side.starts |= packet.starts;
    page = packet.next;
  }
  side.rejoins = page;
  return side;
}

short RankOne(const JobArea& area, const DeviceView& view, unsigned page, const PageReader& read, CommitRank& rank) {
  DirectoryPacket planned;
  if (!PendingDirectoryPacket(area, page, planned)) {
    rank = CommitRank::kData;
    return VESK_OK;
  }
  // Without the old packet nothing says what the page loses: between the two.
  rank = CommitRank::kExchanges;
  if (view.redirection[page] != 0) return VESK_OK;
  fs::PageImage image{};
  const short r = read(page, image);
  if (r < 0) return r;
  const std::uint8_t length = image[0];
  DirectoryPacket old;
  if (length > fs::device_layout::kMaxPacket) return VESK_OK;
  const fs::PageImage expected = fs::PacketImage(static_cast<std::uint8_t>(page), length, image.data() + 1);
  for (unsigned i = 0; i < length + 3u; ++i) {
    if (image[i] != expected[i]) return VESK_OK;
  }
  if (!ParseDirectoryPacket(image.data() + 1, length, old)) return VESK_OK;
  const NewSide now = FollowNewPackets(area, view, planned);
  const bool gains = (now.starts & ~old.starts).any();
  // Old entries gone, or old packets dropped from the chain behind this one.
  const bool losses = (old.starts & ~now.starts).any() || (old.next != kEndOfChain && old.next != now.rejoins);
  rank = gains && losses ? CommitRank::kExchanges : losses ? CommitRank::kLosses : CommitRank::kGains;
  return VESK_OK;
}

}  // namespace

CommitRank RankOf(const PageEntry& redirection) {
  const std::uint8_t value = redirection.data()[kRankByte];
  return value <= static_cast<std::uint8_t>(CommitRank::kLosses) ? static_cast<CommitRank>(value)
                                                                 : CommitRank::kExchanges;
}

void SetRank(const PageEntry& redirection, CommitRank rank) {
  redirection.data()[kRankByte] = static_cast<std::uint8_t>(rank);
}

short RankNewRedirections(const JobArea& planned, const std::vector<bool>& earlier, const DeviceView& view,
                          const PageReader& read) {
  unsigned directoryCommits = 0;
  for (unsigned p = 0; p < view.pages; ++p) {
    DirectoryPacket packet;
    if (NewRedirectionOfPageInUse(planned, earlier, p) && PendingDirectoryPacket(planned, p, packet)) {
      ++directoryCommits;
    }
  }
  for (unsigned p = 0; p < view.pages; ++p) {
    if (!NewRedirectionOfPageInUse(planned, earlier, p)) continue;
    CommitRank rank = CommitRank::kGains;
    // One directory page alone needs no order, and its old packet no read.
    if (directoryCommits > 1) {
      const short r = RankOne(planned, view, p, read, rank);
      if (r < 0) return r;
    }
    SetRank(EntryOf(planned, p), rank);
  }
  return VESK_OK;
}

}  // namespace vesk::job
