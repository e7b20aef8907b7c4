/*
 * Carries flash reads, writes and lamp register access over a control-transfer function supplied
 * by the caller. The chunked read and write functions turn one flash range into a sequence of
 * packet transfers. The verified helpers check a write by reading it back through plain read and
 * write functions. Type5PageCache keeps whole 1 KB pages once they have loaded.
 * FlashWriteTransaction gives one caller at a time a shadow of the area: Begin waits for the turn,
 * Write fills and edits shadow pages, and Commit writes the dirty pages back and closes, while
 * Reset closes without writing.
 */
#include "flash_protocol.h"

#include <algorithm>
#include <cstring>

#include "flash_crc32.h"
#include "flash_range.h"
#include "result_codes.h"

namespace belnor {

// The transfer takes a mutable buffer, so the const packet is copied and the copy's bytes are
// passed.
int SendVendorCommand(const ControlTransferFn &transfer, const VendorCommand &packet) {
  VendorCommand copy = packet;
  return transfer(kCommandRequest, copy.data());
}

uint32_t ChunkedFlashRead(const ControlTransferFn &transfer, uint32_t address, uint8_t *buffer,
                          uint32_t length) {
  VendorCommand request = FlashReadRequestPacket(address, length);
  // A request transfer that returns 0 or less means no reply is coming, so nothing counts as read.
  if (transfer(kFlashReadRequest, request.data()) <= 0) return 0;
  FlashReplyAssembler replies(buffer, length);
  while (!replies.Done()) {
    // Each reply starts zeroed, so bytes a short transfer leaves unfilled are zero rather than
    // left over from the previous reply.
    uint8_t reply[kPacketSize] = {};
    if (transfer(kFlashReadReply, reply) <= 0) break;
    // Received() gives the bytes gathered so far when the loop ends early.
    if (replies.Take(reply) == FlashReplyAssembler::Step::kGaveUp) break;
  }
  return replies.Received();
}

uint32_t ChunkedFlashWrite(const ControlTransferFn &transfer, uint32_t address,
                           const uint8_t *data, uint32_t length) {
  auto sent = [&](const VendorCommand &packet) { return SendVendorCommand(transfer, packet) > 0; };
  if (!sent(FlashBeginPacket(address))) return 0;
  if (!sent(FlashLengthPacket(length, FlashCrc32(data, length)))) return 0;
  // The begin and length packets still go out for an empty write, but there are no data packets,
  // and packets.back() below needs at least one.
  if (length == 0) return 0;
  const std::vector<VendorCommand> packets = FlashDataPackets(data, length);
  uint32_t done = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (!sent(packets[i])) return done;
    // Only full chunks before the last count here; the last chunk counts once the end packet is
    // sent. With 4 packets and the third failing, the result is 2 * kFlashDataPerPacket.
    if (i + 1 < packets.size()) done += kFlashDataPerPacket;
  }
  return sent(FlashEndPacket(packets.back())) ? length : done;
}

bool VerifiedFlashRead(const FlashReadFn &read, uint32_t address, uint8_t *buffer,
                       uint32_t length) {
  return read(address, buffer, length) == length;
}

bool VerifiedFlashWrite(const FlashReadFn &read, const FlashWriteFn &write, uint32_t address,
                        const uint8_t *data, uint32_t length) {
  std::vector<uint8_t> back(length);
  // kFlashWriteTries is 3, so up to three writes are tried, each followed by a read-back.
  for (int attempt = 0; attempt < kFlashWriteTries; ++attempt) {
    // A short write ends the tries at once; only a read-back that is short or differs leads to
    // another write.
    if (write(address, data, length) < length) return false;
    if (read(address, back.data(), length) == length &&
        std::memcmp(back.data(), data, length) == 0)
      return true;
  }
  return false;
}

uint32_t Type5PageCache::Read(const ControlTransferFn &transfer, uint32_t address,
                              uint8_t *buffer, uint32_t length) {
  // The range must lie in [0x20000, 0x21000), which is the 4 pages of 1024 bytes each.
  if (!RangeInside(address, length, kBase, kBase + kPages * kPageSize)) return 0;
  if (length == 0) return 0;
  const uint32_t offset = address - kBase;
  // For example, address 0x203F0 and length 0x20 give offset 0x3F0 and pages 0 to (0x3F0 + 0x1F) /
  // 1024 = 1.
  const uint32_t first = offset / kPageSize, last = (offset + length - 1) / kPageSize;
  for (uint32_t page = first; page <= last; ++page) {
    // A loaded page is not fetched again until Reset.
    if (loaded_[page]) continue;
    uint8_t where[4];
    PutLe32(where, kBase + page * kPageSize);
    // A failed address select skips the page, and the check below then rejects the whole range.
    if (transfer(kPageAddress, where) != 4) continue;
    // A page counts as loaded only when the transfer returns a full 1024 bytes.
    if (transfer(kPageRead, data_ + page * kPageSize) == int(kPageSize)) loaded_[page] = true;
  }
  // Every page of the range must be there; a partly loaded range would hand
  // out bytes that never came from the device.
  for (uint32_t page = first; page <= last; ++page)
    if (!loaded_[page]) return 0;
  std::memcpy(buffer, data_ + offset, length);
  return length;
}

void Type5PageCache::Reset() {
  // Only the flags are cleared; the stale bytes in data_ cannot be read until their page is loaded
  // again.
  for (bool &l : loaded_) l = false;
}

void FlashWriteTransaction::Begin(bool withShadow, uint32_t base, uint32_t bound) {
  // Allocated before the turn is taken: running out of memory leaves no
  // transaction open behind it.
  const bool shadowed = withShadow && bound > base;
  std::vector<uint8_t> shadow(shadowed ? bound - base : 0);
  {
    std::unique_lock<std::mutex> turn(turnMutex_);
    // turnMutex_ is released before mutex_ is taken. CloseLocked takes them in the order mutex_
    // then turnMutex_, so the two orders never cross.
    ended_.wait(turn, [this] { return !open_; });
    open_ = true;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  dirty_.clear();
  // The previous shadow moves into the local vector and is freed when Begin returns.
  shadow_.swap(shadow);
  shadowed_ = shadowed;
  base_ = base;
  bound_ = bound;
}

void FlashWriteTransaction::AwaitEnd() {
  std::unique_lock<std::mutex> turn(turnMutex_);
  if (!open_) return;
  // Waiting on the count of endings, not on !open_, still wakes this caller when the transaction
  // closes and another Begin opens a new one before it runs.
  const uint64_t seen = endings_;
  ended_.wait(turn, [&] { return endings_ != seen; });
}

// The caller must hold mutex_; turnMutex_ is taken inside it.
void FlashWriteTransaction::CloseLocked() {
  dirty_.clear();
  shadow_.clear();
  shadow_.shrink_to_fit();
  shadowed_ = false;
  std::lock_guard<std::mutex> turn(turnMutex_);
  // Closing a transaction that is already closed counts no ending and wakes no one.
  if (!open_) return;
  open_ = false;
  ++endings_;
  ended_.notify_all();
}

bool FlashWriteTransaction::PageSpan(uint32_t page, uint32_t *start, uint32_t *length) const {
  // Page numbers are absolute flash addresses divided by 4096, clipped to [base_, bound_). With
  // base 0x1800 and bound 0x3000, page 1 gives start 0x1800 and length 0x800. The 64-bit math
  // keeps (page + 1) * 4096 from wrapping.
  const uint64_t from = std::max<uint64_t>(uint64_t(page) * kPageSize, base_);
  const uint64_t to = std::min<uint64_t>(uint64_t(page + 1) * kPageSize, bound_);
  if (from >= to) return false;
  *start = uint32_t(from);
  *length = uint32_t(to - from);
  return true;
}

int FlashWriteTransaction::Write(uint32_t address, const uint8_t *data, uint32_t length,
                                 const PageReadFn &read) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A transaction without a shadow accepts no data writes.
  if (!open_ || !shadowed_) return LS_ERR_FILE;
  if (!RangeInside(address, length, base_, bound_)) return LS_ERR_PARAM;
  if (length == 0) return LS_OK;
  const uint32_t first = address / kPageSize, last = (address + length - 1) / kPageSize;
  for (uint32_t page = first; page <= last; ++page) {
    // A dirty page already holds earlier edits, and reading it again would discard them.
    if (dirty_.count(page)) continue;
    uint32_t start, span;
    if (!PageSpan(page, &start, &span)) continue;
    const int r = read(start, shadow_.data() + (start - base_), span);
    // On a failed read nothing is marked dirty and no data is copied, so those pages are read
    // again on the next Write.
    if (r != LS_OK) return r;
  }
  // Pages are marked dirty only after every page read has succeeded.
  for (uint32_t page = first; page <= last; ++page) dirty_.insert(page);
  std::memcpy(shadow_.data() + (address - base_), data, length);
  return LS_OK;
}

int FlashWriteTransaction::Commit(const PageWriteFn &write) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return LS_ERR_FILE;
  bool allWritten = true;
  if (shadowed_) {
    // std::set walks the pages in ascending order.
    for (uint32_t page : dirty_) {
      uint32_t start, span;
      if (!PageSpan(page, &start, &span)) continue;
      // A page that fails does not stop the others; each dirty page is tried once.
      if (!write(start, shadow_.data() + (start - base_), span)) allWritten = false;
    }
  }
  // The transaction closes whether or not every page verified.
  CloseLocked();
  return allWritten ? LS_OK : LS_ERR_UNKNOWN;
}

void FlashWriteTransaction::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  CloseLocked();
}

std::vector<uint32_t> FlashWriteTransaction::DirtyPages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<uint32_t>(dirty_.begin(), dirty_.end());
}

namespace {

int SelectRegister(const ControlTransferFn &transfer, uint16_t reg) {
  // The register number is sent low byte first.
  uint8_t payload[2] = {uint8_t(reg), uint8_t(reg >> 8)};
  return transfer(kRegisterSelect, payload);
}

}  // namespace

int AccessLampRegisters(const ControlTransferFn &transfer, uint8_t lamps[3], bool read) {
  if (read) {
    lamps[0] = lamps[1] = lamps[2] = 0;
    uint8_t a = 0, b = 0;
    SelectRegister(transfer, kLampRegisterA);
    // The results of SelectRegister are not checked; only the failure of register A's read returns
    // early, with all three lamps left at 0.
    if (transfer(kRegisterRead, &a) <= 0) return LS_ERR_UNKNOWN;
    SelectRegister(transfer, kLampRegisterB);
    const int r = transfer(kRegisterRead, &b);
    uint8_t got[3];
    // If register B's read failed, b stays 0 for the decode; lamps 0 and 1 still take the decoded
    // values, while lamp 2 stays 0.
    LampsFromRegisters(a, b, got);
    lamps[0] = got[0];
    lamps[1] = got[1];
    if (r > 0) lamps[2] = got[2];
    return r > 0 ? LS_OK : LS_ERR_UNKNOWN;
  }
  // On the write path only register B's write decides the result.
  LampRegisterValues v = LampWriteValues(lamps);
  SelectRegister(transfer, kLampRegisterA);
  transfer(kRegisterWrite, &v.a);
  SelectRegister(transfer, kLampRegisterB);
  return transfer(kRegisterWrite, &v.b) > 0 ? LS_OK : LS_ERR_UNKNOWN;
}

}  // namespace belnor
