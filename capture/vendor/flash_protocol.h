// Flash access over a control-transfer function: the chunked read and write
// of types 1 and 2, the read-back-verified transfer, the type-5 page cache,
// the type-2 page shadow, and the lamp and command exchanges. The device
// binding (locks, the camera's USB handle, the flash layout) lives in
// flash_transfer.cpp; everything here is plain logic over the transfer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "vendor_packets.h"

namespace belnor {

// Sends one 11-byte command; the transfer's result (11 on success).
int SendVendorCommand(const ControlTransferFn &transfer, const VendorCommand &packet);

// Chunked flash read: one request, then replies of up to 10 bytes. Returns
// the sum of the reply counts (the requested length on success); a failed
// transfer or a device that keeps sending unusable replies ends it early.
// Bytes not received are left untouched.
uint32_t ChunkedFlashRead(const ControlTransferFn &transfer, uint32_t address, uint8_t *buffer,
                          uint32_t length);

// Chunked flash write: 0xDA, 0xDB with length and FlashCrc32, the data in
// 0xDD packets, 0xDE. The device acknowledges nothing beyond each transfer:
// the result is length when every transfer went through, and the caller
// verifies by reading back. The write stops at the first transfer that
// fails and gives the data bytes sent before it (0xDE completes the last
// chunk), so fewer than length: a scanner that stopped answering costs one
// time-out, not one per packet.
uint32_t ChunkedFlashWrite(const ControlTransferFn &transfer, uint32_t address,
                           const uint8_t *data, uint32_t length);

using FlashReadFn = std::function<uint32_t(uint32_t address, uint8_t *buffer, uint32_t length)>;
using FlashWriteFn =
    std::function<uint32_t(uint32_t address, const uint8_t *data, uint32_t length)>;

constexpr int kFlashWriteTries = 3;

// Read: true when exactly length bytes came back. Write: up to three writes,
// each read back into a scratch copy; true at the first identical read-back.
// A write that sent less than length ends the tries.
bool VerifiedFlashRead(const FlashReadFn &read, uint32_t address, uint8_t *buffer,
                       uint32_t length);
bool VerifiedFlashWrite(const FlashReadFn &read, const FlashWriteFn &write, uint32_t address,
                        const uint8_t *data, uint32_t length);

// Type 5 reads its flash in 1 KB pages; the first 4 KB of its vendor area
// are cached page by page.
class Type5PageCache {
 public:
  static constexpr uint32_t kBase = 0x20000;
  static constexpr uint32_t kPageSize = 1024;
  static constexpr int kPages = 4;

  // Loads the pages the range touches and copies it out: length on success,
  // 0 when the range leaves the cached area or a page could not be loaded.
  uint32_t Read(const ControlTransferFn &transfer, uint32_t address, uint8_t *buffer,
                uint32_t length);
  void Reset();
  bool PageLoaded(int page) const { return loaded_[page]; }

 private:
  uint8_t data_[kPages * kPageSize] = {};
  bool loaded_[kPages] = {};
};

// A flash write transaction. With a shadow (type 2), writes land in a copy of
// the vendor area [base, bound) whose touched 4 KB pages were read from flash
// first, and the commit writes those pages back whole, in ascending order.
// Without a shadow the transaction only marks the open/closed state.
//
// A transaction belongs to the caller that began it until its commit (or a
// reset): another Begin waits meanwhile, so that two writers never share a
// shadow, nor one commit close the other's transaction.
class FlashWriteTransaction {
 public:
  static constexpr uint32_t kPageSize = 4096;
  // Reads length bytes of flash at address into dst: 1, or a result code.
  using PageReadFn = std::function<int(uint32_t address, uint8_t *dst, uint32_t length)>;
  // Writes and verifies; true when the page is in flash.
  using PageWriteFn = std::function<bool(uint32_t address, const uint8_t *src, uint32_t length)>;

  // Waits until no transaction is open, then opens the caller's own.
  void Begin(bool withShadow, uint32_t base, uint32_t bound);
  bool IsOpen() const { return open_.load(); }
  // Waits until the transaction open at the call, if any, is committed or
  // reset by its owner; one begun meanwhile is not waited for.
  void AwaitEnd();
  // 1; -105 when not open or without a shadow; -1 outside [base, bound); the
  // page reader's result when a page could not be read (nothing changed).
  int Write(uint32_t address, const uint8_t *data, uint32_t length, const PageReadFn &read);
  // 1; -105 when not open; -101 when a page did not verify. Always closes.
  int Commit(const PageWriteFn &write);
  // Forgets any open transaction without writing.
  void Reset();
  std::vector<uint32_t> DirtyPages() const;

 private:
  // Flash range of a page, clipped to the shadow.
  bool PageSpan(uint32_t page, uint32_t *start, uint32_t *length) const;
  // Drops the shadow (mutex_ held), closes the transaction and wakes the
  // callers waiting for its end.
  void CloseLocked();

  // Whose turn it is: the open flag and the waiters for its end. Kept apart
  // from mutex_, which the owner holds over its flash transfers.
  std::mutex turnMutex_;
  std::condition_variable ended_;
  uint64_t endings_ = 0;  // transactions closed so far
  std::atomic<bool> open_{false};
  // The shadow and its dirty pages.
  mutable std::mutex mutex_;
  bool shadowed_ = false;
  uint32_t base_ = 0, bound_ = 0;
  std::set<uint32_t> dirty_;
  std::vector<uint8_t> shadow_;
};

// Lamp register access: 1, or -101 when the deciding transfer failed.
int AccessLampRegisters(const ControlTransferFn &transfer, uint8_t lamps[3], bool read);

}  // namespace belnor
