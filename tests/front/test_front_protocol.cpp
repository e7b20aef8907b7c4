// Vendor packets, chunked flash read and write, verified transfers, the type-5
// page cache, the type-2 page shadow and the lamp registers, over a fake device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "fake_vendor_device.h"
#include "flash_crc32.h"
#include "flash_protocol.h"
#include "lock_queue.h"
#include "vendor_packets.h"

using namespace belnor;
using belnor_test::FakeVendorDevice;

namespace {

// Builds an expected byte vector from int literals, each narrowed to uint8_t, so an 11-byte
// payload reads as a short brace list.
std::vector<uint8_t> P(std::initializer_list<int> v) { return {v.begin(), v.end()}; }
// Copies a packet's bytes into a vector so it compares directly with what P builds.
std::vector<uint8_t> V(const VendorCommand &p) { return {p.begin(), p.end()}; }

// Each vendor command is 11 bytes, with an opcode in byte 0 and the rest zero-padded.
TEST(VendorPackets, CommandLayouts) {
  EXPECT_EQ(V(LedPacket(true)), P({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(V(LedPacket(false)), P({0x80, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(V(SensorModePacket(1)), P({0x81, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(V(SensorModePacket(0)), P({0x81, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The address goes little-endian into bytes 1 to 4: 0x00CA0000 becomes 00 00 CA 00.
  EXPECT_EQ(V(FlashBeginPacket(0x00CA0000)), P({0xDA, 0, 0, 0xCA, 0, 0, 0, 0, 0, 0, 0}));
  // After 0xDB and 0x0F come the length in bytes 2 to 5 (25 as 25, 0, 0, 0) and the CRC in bytes 6
  // to 9, low byte first (0xCADBBE3D as 3D BE DB CA).
  EXPECT_EQ(V(FlashLengthPacket(25, 0xCADBBE3D)),
            P({0xDB, 0x0F, 25, 0, 0, 0, 0x3D, 0xBE, 0xDB, 0xCA, 0}));
  // The read request has no opcode: the address sits little-endian in bytes 0 to 3 (0xCA000 as 00
  // A0 0C 00) and the length in byte 4.
  EXPECT_EQ(V(FlashReadRequestPacket(0xCA000, 16)), P({0, 0xA0, 0x0C, 0, 16, 0, 0, 0, 0, 0, 0}));
}

// Data is cut into 0xDD packets of ten bytes each, and the last one is zero-padded. The end packet
// repeats the last data packet with 0xDE in place of 0xDD.
TEST(VendorPackets, DataPacketsAndEnd) {
  std::vector<uint8_t> data(25);
  std::iota(data.begin(), data.end(), 1);
  const auto packets = FlashDataPackets(data.data(), data.size());
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(V(packets[0]), P({0xDD, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(V(packets[2]), P({0xDD, 21, 22, 23, 24, 25, 0, 0, 0, 0, 0}));
  EXPECT_EQ(V(FlashEndPacket(packets[2])), P({0xDE, 21, 22, 23, 24, 25, 0, 0, 0, 0, 0}));
  // The packet count is the byte count divided by ten and rounded up: 0 bytes give none, 10 give
  // one, 11 give two.
  EXPECT_TRUE(FlashDataPackets(data.data(), 0).empty());
  EXPECT_EQ(FlashDataPackets(data.data(), 10).size(), 1u);
  EXPECT_EQ(FlashDataPackets(data.data(), 11).size(), 2u);
}

// Byte 0 of each reply counts the data bytes that follow. A count of 0, or one above 10, is
// discarded without being copied.
TEST(FlashReplyAssembler, TakesCountsDiscardsBadOnesAndGivesUp) {
  uint8_t buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  FlashReplyAssembler a(buf, 12);
  uint8_t r[11] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(a.Take(r), FlashReplyAssembler::Step::kTaken);
  uint8_t zero[11] = {};
  EXPECT_EQ(a.Take(zero), FlashReplyAssembler::Step::kDiscarded);
  uint8_t big[11] = {11, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(a.Take(big), FlashReplyAssembler::Step::kDiscarded);
  EXPECT_FALSE(a.Done());
  // A count of 2 takes only 11 and 12, so the 0x77 after them is ignored and the total reaches 12.
  uint8_t last[11] = {2, 11, 12, 0x77};
  EXPECT_EQ(a.Take(last), FlashReplyAssembler::Step::kTaken);
  EXPECT_TRUE(a.Done());
  EXPECT_EQ(a.Received(), 12u);
  EXPECT_EQ(buf[11], 12);
  EXPECT_EQ(buf[12], 0xEE);  // nothing beyond the length

  // An overlong last reply copies only what fits but counts all of it, so the
  // read does not come out at the requested length.
  FlashReplyAssembler over(buf, 5);
  EXPECT_EQ(over.Take(r), FlashReplyAssembler::Step::kTaken);
  EXPECT_EQ(over.Received(), 10u);
  EXPECT_EQ(buf[5], 6);  // from the earlier read, untouched

  // Only zero replies are fed in. Take keeps answering kDiscarded until the kMaxDiscardsInARow-th
  // discard in a row, which ends with a different step.
  FlashReplyAssembler stuck(buf, 4);
  int discards = 0;
  while (stuck.Take(zero) == FlashReplyAssembler::Step::kDiscarded) ++discards;
  EXPECT_EQ(discards + 1, FlashReplyAssembler::kMaxDiscardsInARow);
}

// One class OUT request (0x21, value 0x1100, index 0x0300) asks for the range. Class IN replies
// (0xA1, request 0x81) then carry it ten bytes at a time, and the call returns the byte count it
// got.
TEST(ChunkedFlashRead, RequestBytesAndReplies) {
  FakeVendorDevice dev;
  for (int i = 0; i < 16; ++i) dev.flash[0xCA000 + i] = uint8_t(0x40 + i);
  uint8_t buf[16] = {};
  EXPECT_EQ(ChunkedFlashRead(dev.Transfer(), 0xCA000, buf, 16), 16u);
  EXPECT_EQ(std::memcmp(buf, &dev.flash[0xCA000], 16), 0);
  ASSERT_EQ(dev.log.size(), 3u);  // request, 10 + 6
  EXPECT_EQ(dev.log[0].request.requestType, 0x21);
  EXPECT_EQ(dev.log[0].request.value, 0x1100);
  EXPECT_EQ(dev.log[0].request.index, 0x0300);
  EXPECT_EQ(dev.log[0].payload, P({0, 0xA0, 0x0C, 0, 16, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dev.log[1].request.requestType, 0xA1);
  EXPECT_EQ(dev.log[1].request.request, 0x81);
  EXPECT_EQ(dev.log[1].payload[0], 10);
  EXPECT_EQ(dev.log[2].payload[0], 6);
}

// With zero and oversized replies mixed in, the read still completes, because those replies are
// read again.
TEST(ChunkedFlashRead, EmptyRepliesAreReadAgainAndAStuckDeviceIsGivenUpOn) {
  FakeVendorDevice dev;
  dev.zeroRepliesBeforeEach = 3;
  dev.oversizedEvery = 4;
  std::vector<uint8_t> buf(24);
  EXPECT_EQ(ChunkedFlashRead(dev.Transfer(), 0xCA040, buf.data(), 24), 24u);

  FakeVendorDevice stuck;
  stuck.stuckReplies = true;
  std::fill(buf.begin(), buf.end(), 0x5A);
  EXPECT_EQ(ChunkedFlashRead(stuck.Transfer(), 0xCA040, buf.data(), 24), 0u);
  // The stuck device sees the request and then kMaxDiscardsInARow replies before the read gives up
  // with 0.
  EXPECT_EQ(stuck.log.size(), 1u + FlashReplyAssembler::kMaxDiscardsInARow);
  EXPECT_EQ(buf[0], 0x5A);  // a failed read leaves the buffer as it was

  FakeVendorDevice failing;
  failing.failReplyAfter = 1;
  // A reply that fails partway returns the bytes gathered so far: one good reply of ten.
  EXPECT_EQ(ChunkedFlashRead(failing.Transfer(), 0xCA040, buf.data(), 24), 10u);
  FakeVendorDevice noRequest;
  noRequest.failing = {{0x1100, 0x0300}};
  // If the request itself fails, no reply is read.
  EXPECT_EQ(ChunkedFlashRead(noRequest.Transfer(), 0xCA040, buf.data(), 24), 0u);
}

// The write sends 0xDA with the address, then 0xDB with the length and CRC, then the data packets,
// and finally 0xDE repeating the last chunk. Twenty-five bytes therefore make six commands.
TEST(ChunkedFlashWrite, PacketSequenceProgramsTheDevice) {
  FakeVendorDevice dev;
  std::vector<uint8_t> data(25);
  std::iota(data.begin(), data.end(), 100);
  EXPECT_EQ(ChunkedFlashWrite(dev.Transfer(), 0xCA000, data.data(), 25), 25u);
  const auto cmds = dev.Commands();
  ASSERT_EQ(cmds.size(), 6u);
  EXPECT_EQ(cmds[0].payload, V(FlashBeginPacket(0xCA000)));
  EXPECT_EQ(cmds[1].payload, V(FlashLengthPacket(25, FlashCrc32(data.data(), 25))));
  EXPECT_EQ(cmds[2].payload[0], 0xDD);
  EXPECT_EQ(cmds[4].payload, P({0xDD, 120, 121, 122, 123, 124, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cmds[5].payload, P({0xDE, 120, 121, 122, 123, 124, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::memcmp(&dev.flash[0xCA000], data.data(), 25), 0);

  FakeVendorDevice empty;
  EXPECT_EQ(ChunkedFlashWrite(empty.Transfer(), 0xCA000, nullptr, 0), 0u);
  EXPECT_EQ(empty.Commands().size(), 2u);  // 0xDA and 0xDB only
}

// A write stops at the first transfer that fails and reports the data bytes
// sent before it; 0xDE completes the last chunk. 25 bytes go as 0xDA, 0xDB,
// three 0xDD (10, 10, 5) and 0xDE; 20 bytes as two full 0xDD.
TEST(ChunkedFlashWrite, StopsAtTheFirstFailedTransfer) {
  // A case gives the data length, the index of the packet whose transfer fails, and the byte count
  // the write should report.
  struct Case {
    uint32_t length;
    int failAt;  // index of the failing packet
    uint32_t sent;
  };
  // The last chunk counts only once 0xDE goes through. For 20 bytes, a failure at packet 4 (the
  // second 0xDD) still reports 10, and failAt 6 is past all six packets of a 25-byte write.
  const Case cases[] = {
      {25, 0, 0},  {25, 1, 0},  {25, 2, 0},  {25, 3, 10}, {25, 4, 20},
      {25, 5, 20}, {25, 6, 25}, {20, 3, 10}, {20, 4, 10}, {20, 5, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, packet " << c.failAt << " fails");
    FakeVendorDevice dev;
    dev.failCommandAt = c.failAt;
    const std::vector<uint8_t> data(c.length, 0x5A);
    EXPECT_EQ(ChunkedFlashWrite(dev.Transfer(), 0xCA000, data.data(), c.length), c.sent);
    // The packet count is 0xDA, 0xDB and 0xDE plus one 0xDD per ten bytes rounded up. Nothing
    // after the failing packet is sent.
    const size_t packets = 3 + (c.length + 9) / 10;
    EXPECT_EQ(dev.Commands().size(), std::min<size_t>(size_t(c.failAt) + 1, packets));
    // The fake programs its flash only when the whole sequence, 0xDE included, went through.
    EXPECT_EQ(dev.programs, c.sent == c.length ? 1 : 0);
  }
  // A transfer that moved no byte failed; one that moved any went through.
  for (int result : {0, 1}) {
    SCOPED_TRACE(result);
    FakeVendorDevice dev;
    dev.failCommandAt = 3;
    dev.failCommandResult = result;
    const std::vector<uint8_t> data(25, 0x5A);
    EXPECT_EQ(ChunkedFlashWrite(dev.Transfer(), 0xCA000, data.data(), 25), result ? 25u : 10u);
  }
}

// Adapts the fake device to the read and write callbacks. The lambdas capture this, so the Port
// must outlive every use of them.
struct Port {
  FakeVendorDevice &dev;
  FlashReadFn Read() {
    return [this](uint32_t a, uint8_t *b, uint32_t n) {
      return ChunkedFlashRead(dev.Transfer(), a, b, n);
    };
  }
  FlashWriteFn Write() {
    return [this](uint32_t a, const uint8_t *d, uint32_t n) {
      return ChunkedFlashWrite(dev.Transfer(), a, d, n);
    };
  }
};

TEST(VerifiedFlashWrite, RetriesUntilTheReadBackMatches) {
  std::vector<uint8_t> data(16, 0x42);
  {
    FakeVendorDevice dev;
    // Rejected writes do not count as programs, so one program means the third try was the first
    // to stick.
    dev.rejectWrites = 2;  // third try sticks
    Port port{dev};
    EXPECT_TRUE(VerifiedFlashWrite(port.Read(), port.Write(), 0xCA000, data.data(), 16));
    EXPECT_EQ(dev.programs, 1);
  }
  {
    FakeVendorDevice dev;
    // Corrupted writes do program, but the read-back differs each time. After three tries the
    // write gives up, with one 0xDA per try.
    dev.corruptWrites = 3;
    Port port{dev};
    EXPECT_FALSE(VerifiedFlashWrite(port.Read(), port.Write(), 0xCA000, data.data(), 16));
    EXPECT_EQ(dev.programs, 3);  // three tries, no fourth
    int begins = 0;
    for (const auto &c : dev.Commands()) begins += c.payload[0] == 0xDA;
    EXPECT_EQ(begins, 3);
  }
  {
    // A transfer that fails ends the tries: no read-back, no second write.
    FakeVendorDevice dev;
    dev.failCommandAt = 3;
    Port port{dev};
    EXPECT_FALSE(VerifiedFlashWrite(port.Read(), port.Write(), 0xCA000, data.data(), 16));
    // Four commands and four log entries in all mean no read-back request followed the failed
    // fourth packet.
    EXPECT_EQ(dev.Commands().size(), 4u);
    EXPECT_EQ(dev.log.size(), 4u);
    EXPECT_EQ(dev.programs, 0);
  }
  {
    FakeVendorDevice dev;
    Port port{dev};
    uint8_t back[16];
    EXPECT_TRUE(VerifiedFlashRead(port.Read(), 0xCA000, back, 16));
    // A verified read needs the full length; a failed reply after the first makes it false.
    dev.failReplyAfter = 1;
    EXPECT_FALSE(VerifiedFlashRead(port.Read(), 0xCA000, back, 16));
  }
}

// Type-5 flash is served in 1 KB pages between 0x20000 and 0x21000. A page is fetched by sending
// its address with value 0x0E00 (0x20800 as 00 08 02 00) and then reading 1024 bytes.
TEST(Type5PageCache, LoadsPagesOnceAndRefusesWhatItCannotServe) {
  FakeVendorDevice dev;
  for (int i = 0; i < 4096; ++i) dev.flash[0x20000 + i] = uint8_t(i * 7);
  Type5PageCache cache;
  uint8_t info[24];
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20800, info, 24), 24u);
  ASSERT_EQ(dev.log.size(), 2u);
  EXPECT_EQ(dev.log[0].request.value, 0x0E00);
  EXPECT_EQ(dev.log[0].payload, P({0x00, 0x08, 0x02, 0x00}));
  EXPECT_EQ(dev.log[1].request.length, 1024);
  EXPECT_EQ(std::memcmp(info, &dev.flash[0x20800], 24), 0);
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20808, info, 16), 16u);
  EXPECT_EQ(dev.pageReads, 1);  // served from the cache

  // A range over three pages loads the two missing ones.
  std::vector<uint8_t> big(1500);
  // The range 0x20300 to 0x208DB touches pages 0, 1 and 2. Page 2 is already cached, so the page
  // reads go from 1 to 3.
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20300, big.data(), 1500), 1500u);
  EXPECT_EQ(std::memcmp(big.data(), &dev.flash[0x20300], 1500), 0);
  EXPECT_EQ(dev.pageReads, 3);

  // Outside [0x20000, 0x21000): refused without touching the device.
  const size_t before = dev.log.size();
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x1FFFF, info, 2), 0u);
  // 0x20FF0 plus 24 ends past 0x21000, and 0xFFFFFFF0 plus 24 wraps; both are refused.
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20FF0, info, 24), 0u);
  EXPECT_EQ(cache.Read(dev.Transfer(), 0xFFFFFFF0u, info, 24), 0u);
  EXPECT_EQ(dev.log.size(), before);
  // 0x20FE8 plus 24 ends exactly at 0x21000, so it is accepted.
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20FE8, info, 24), 24u);  // last bytes of the area

  cache.Reset();
  EXPECT_FALSE(cache.PageLoaded(2));
}

// The range 0x203E0 to 0x20443 crosses from page 0 into page 1. Page 0 loads and stays cached,
// page 1 fails, and so the whole read returns 0 with the buffer untouched.
TEST(Type5PageCache, APageThatFailsToLoadFailsTheWholeRead) {
  FakeVendorDevice dev;
  dev.failPageReadsFor = 1;
  Type5PageCache cache;
  std::vector<uint8_t> buf(100, 0x33);
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x203E0, buf.data(), 100), 0u);  // pages 0 and 1
  EXPECT_TRUE(cache.PageLoaded(0));
  EXPECT_FALSE(cache.PageLoaded(1));
  EXPECT_EQ(buf[0], 0x33);
  EXPECT_EQ(cache.Read(dev.Transfer(), 0x20000, buf.data(), 100), 100u);  // page 0 alone is fine
  FakeVendorDevice noAddress;
  // When the page-address request fails, no page data is read.
  noAddress.failing = {{0x0E00, 0x0400}};
  Type5PageCache other;
  EXPECT_EQ(other.Read(noAddress.Transfer(), 0x20000, buf.data(), 4), 0u);
  EXPECT_EQ(noAddress.pageReads, 0);
}

// The reader counts its calls and answers 1 only for a full chunked read, else -101. The writer
// records each page address it is given and does a verified write through a local Port.
struct ShadowFixture : testing::Test {
  FakeVendorDevice dev;
  FlashWriteTransaction tx;
  int pageReadCalls = 0;
  FlashWriteTransaction::PageReadFn reader = [this](uint32_t a, uint8_t *d, uint32_t n) {
    ++pageReadCalls;
    return ChunkedFlashRead(dev.Transfer(), a, d, n) == n ? 1 : -101;
  };
  std::vector<uint32_t> written;
  FlashWriteTransaction::PageWriteFn writer = [this](uint32_t a, const uint8_t *d, uint32_t n) {
    written.push_back(a);
    Port port{dev};
    return VerifiedFlashWrite(port.Read(), port.Write(), a, d, n);
  };
};

// Without an open transaction, Write and Commit answer -105. Begin(false, ...) opens one with no
// shadow: Write is still refused, but Commit succeeds and closes it.
TEST_F(ShadowFixture, WriteNeedsAnOpenTransaction) {
  uint8_t d[16] = {};
  EXPECT_EQ(tx.Write(0x20000, d, 16, reader), -105);
  EXPECT_EQ(tx.Commit(writer), -105);
  tx.Begin(false, 0x20000, 0x60000);  // a transaction without a shadow
  EXPECT_EQ(tx.Write(0x20000, d, 16, reader), -105);
  EXPECT_EQ(tx.Commit(writer), 1);
  EXPECT_FALSE(tx.IsOpen());
}

TEST_F(ShadowFixture, WholePagesAreRewrittenAndTheRestOfThePageKept) {
  for (int i = 0; i < 4096; ++i) dev.flash[0x20000 + i] = uint8_t(i ^ 0x5C);
  const std::vector<uint8_t> before(dev.flash.begin() + 0x20000, dev.flash.begin() + 0x21000);
  tx.Begin(true, 0x20000, 0x60000);
  uint8_t rec[16];
  std::memset(rec, 0xA7, sizeof rec);
  // The first write into a page reads that page into the shadow. Later writes to the same page
  // patch the shadow in place.
  EXPECT_EQ(tx.Write(0x20000, rec, 16, reader), 1);
  EXPECT_EQ(pageReadCalls, 1);
  EXPECT_EQ(tx.Write(0x20004, rec, 4, reader), 1);  // same page: no new read
  EXPECT_EQ(pageReadCalls, 1);
  EXPECT_EQ(tx.Commit(writer), 1);
  EXPECT_EQ(written, std::vector<uint32_t>({0x20000}));
  std::vector<uint8_t> want = before;
  std::memset(want.data(), 0xA7, 16);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), dev.flash.begin() + 0x20000));
  // Each commit writes one 4 KB page through 410 data packets.
  int data = 0;
  // A commit sends the whole 4096-byte page, and 4096 divided by ten and rounded up gives 410 data
  // packets.
  for (const auto &c : dev.Commands()) data += c.payload[0] == 0xDD;
  EXPECT_EQ(data, 410);
}

TEST_F(ShadowFixture, ASpanningWriteDirtiesBothPagesCommittedInOrder) {
  tx.Begin(true, 0x20000, 0x60000);
  std::vector<uint8_t> d(32, 0x11);
  // Bytes 0x22FF0 to 0x2300F straddle the page boundary, so pages 0x22 and 0x23 (the address
  // shifted right by 12) both become dirty.
  EXPECT_EQ(tx.Write(0x22FF0, d.data(), 32, reader), 1);
  EXPECT_EQ(tx.DirtyPages(), std::vector<uint32_t>({0x22, 0x23}));
  EXPECT_EQ(tx.Write(0x20010, d.data(), 4, reader), 1);
  EXPECT_EQ(tx.Commit(writer), 1);
  // Commit goes in page order, so page 0x20000 is written first even though it was dirtied last.
  EXPECT_EQ(written, std::vector<uint32_t>({0x20000, 0x22000, 0x23000}));
  EXPECT_EQ(dev.flash[0x22FF0], 0x11);
  EXPECT_EQ(dev.flash[0x2300F], 0x11);
  EXPECT_EQ(dev.flash[0x23010], 0xFF);
}

// The shadow covers [0x20000, 0x60000). 0x5FFF8 plus 16 passes the bound, while 0x5FFF0 plus 16
// ends on it exactly. Refused ranges are rejected before any page read.
TEST_F(ShadowFixture, RangesOutsideTheShadowAreRefused) {
  tx.Begin(true, 0x20000, 0x60000);
  uint8_t d[16] = {};
  EXPECT_EQ(tx.Write(0x1FFF0, d, 16, reader), -1);  // below the base
  EXPECT_EQ(tx.Write(0x5FFF8, d, 16, reader), -1);  // beyond the bound
  EXPECT_EQ(tx.Write(0xFFFFFFF8u, d, 16, reader), -1);  // wraps
  EXPECT_EQ(tx.Write(0x5FFF0, d, 16, reader), 1);
  EXPECT_EQ(pageReadCalls, 1);
}

TEST_F(ShadowFixture, AFailedPageReadChangesNothingAndAFailedPageFailsTheCommit) {
  tx.Begin(true, 0x20000, 0x60000);
  // The page read fails, and the write answers -101 without marking the page dirty.
  dev.failReplyAfter = 0;
  uint8_t d[16] = {};
  EXPECT_EQ(tx.Write(0x20000, d, 16, reader), -101);
  EXPECT_TRUE(tx.DirtyPages().empty());
  dev.failReplyAfter = -1;
  EXPECT_EQ(tx.Write(0x20000, d, 16, reader), 1);
  dev.corruptWrites = 3;
  // When the verified page write fails, the commit answers -101 but still closes the transaction,
  // so a second commit gets -105.
  EXPECT_EQ(tx.Commit(writer), -101);
  EXPECT_FALSE(tx.IsOpen());
  EXPECT_EQ(tx.Commit(writer), -105);
}

// A thread that begins a transaction, writes its byte over the record and
// commits once allowed to.
class Writer {
 public:
  // Begin blocks here while another owner holds the transaction. The results are atomics because
  // the test reads them from its own thread.
  Writer(FlashWriteTransaction &tx, ShadowFixture &f, uint8_t value, std::atomic<bool> &mayCommit)
      : thread_([&tx, &f, value, &mayCommit, this] {
          tid_ = belnor_test::ThisThreadId();
          tx.Begin(true, 0x20000, 0x60000);
          began_ = true;
          uint8_t rec[16];
          std::memset(rec, value, sizeof rec);
          write_ = tx.Write(0x20000, rec, 16, f.reader);
          while (!mayCommit) std::this_thread::yield();
          commit_ = tx.Commit(f.writer);
        }) {}
  ~Writer() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Spins until the thread has published its id.
  pid_t Tid() const {
    while (!tid_) std::this_thread::yield();
    return tid_;
  }
  bool Began() const { return began_; }
  int WriteResult() const { return write_; }
  int CommitResult() const { return commit_; }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> began_{false};
  std::atomic<int> write_{0}, commit_{0};
  std::thread thread_;
};

// Asks FutexWaitWithin whether the thread sleeps on a futex somewhere inside the transaction
// object's bytes.
bool WaitsOn(const FlashWriteTransaction &tx, pid_t tid) {
  return belnor_test::FutexWaitWithin(&tx, sizeof tx, tid);
}

// Two more writers and an end-waiter queue behind an open transaction: each
// writer gets one of its own in turn, and the end-waiter is let go when the
// transaction it found is committed, whoever opens the next.
TEST_F(ShadowFixture, BeginWaitsForTheOwnersCommitAndEndWaitsForTheTransactionItFound) {
  tx.AwaitEnd();  // nothing open: no wait
  tx.Begin(true, 0x20000, 0x60000);
  uint8_t first[16];
  std::memset(first, 0x11, sizeof first);
  ASSERT_EQ(tx.Write(0x20000, first, 16, reader), 1);

  std::atomic<bool> mayCommit{false};
  Writer second(tx, *this, 0x22, mayCommit), third(tx, *this, 0x33, mayCommit);
  std::atomic<pid_t> enderTid{0};
  std::atomic<bool> ended{false};
  std::thread ender([&] {
    enderTid = belnor_test::ThisThreadId();
    tx.AwaitEnd();
    ended = true;
  });
  while (!enderTid) std::this_thread::yield();
  EXPECT_TRUE(belnor_test::AwaitWithinAMinute([&] {
    return WaitsOn(tx, second.Tid()) && WaitsOn(tx, third.Tid()) && WaitsOn(tx, enderTid);
  }));
  // While the first transaction stays open, neither writer has begun and the end-waiter has not
  // returned.
  EXPECT_FALSE(second.Began() || third.Began() || ended);
  EXPECT_EQ(tx.DirtyPages(), std::vector<uint32_t>({0x20}));

  // This commit releases the end-waiter and lets exactly one writer open its own transaction.
  EXPECT_EQ(tx.Commit(writer), 1);
  // One writer now holds a transaction of its own and waits to be let
  // commit; the other still waits for it.
  EXPECT_TRUE(belnor_test::AwaitWithinAMinute([&] {
    return ended && (second.Began() != third.Began()) && (second.Began() || WaitsOn(tx, second.Tid())) &&
           (third.Began() || WaitsOn(tx, third.Tid()));
  }));
  EXPECT_TRUE(tx.IsOpen());
  // The writer that has not begun yet runs after the other, so its byte is the one left in flash.
  const uint8_t laterValue = second.Began() ? 0x33 : 0x22;
  mayCommit = true;
  second.Join();
  third.Join();
  ender.join();
  EXPECT_EQ(second.WriteResult(), 1);
  EXPECT_EQ(second.CommitResult(), 1);
  EXPECT_EQ(third.WriteResult(), 1);
  EXPECT_EQ(third.CommitResult(), 1);
  EXPECT_FALSE(tx.IsOpen());
  // Three commits, one page each.
  EXPECT_EQ(written.size(), 3u);
  // The writer that came in last wrote last, its record whole.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dev.flash[0x20000 + i], laterValue) << i;
}

// A reset (init) ends the open transaction unwritten and lets a waiter in.
TEST_F(ShadowFixture, AResetLetsTheNextWriterIn) {
  tx.Begin(true, 0x20000, 0x60000);
  std::atomic<bool> mayCommit{true};
  Writer next(tx, *this, 0x44, mayCommit);
  EXPECT_TRUE(belnor_test::AwaitWithinAMinute([&] { return WaitsOn(tx, next.Tid()); }));
  // Reset drops the open transaction, whose page was never dirtied, so only the next writer's page
  // is written.
  tx.Reset();
  next.Join();
  EXPECT_EQ(next.CommitResult(), 1);
  EXPECT_EQ(written, std::vector<uint32_t>({0x20000}));
  EXPECT_EQ(dev.flash[0x20000], 0x44);
}

// From the expected values, lamp 0 sets bit 1 of a and lamp 1 sets bit 3 of a. In b, bit 1 is
// always set, lamp 2 sets bit 0 and lamp 1 sets bit 3.
TEST(LampRegisters, WriteValuesAndReadBack) {
  const uint8_t a[3] = {1, 0, 1}, b[3] = {0, 1, 0}, all[3] = {1, 1, 1}, none[3] = {0, 0, 0};
  EXPECT_EQ(LampWriteValues(a).a, 0x02);
  EXPECT_EQ(LampWriteValues(a).b, 0x03);
  EXPECT_EQ(LampWriteValues(b).a, 0x08);
  EXPECT_EQ(LampWriteValues(b).b, 0x0A);
  EXPECT_EQ(LampWriteValues(all).a, 0x0A);
  EXPECT_EQ(LampWriteValues(all).b, 0x0B);
  EXPECT_EQ(LampWriteValues(none).b, 0x02);

  for (int bits = 0; bits < 8; ++bits) {
    FakeVendorDevice dev;
    // The third lamp is given 7 rather than 1 and reads back as 1, so any nonzero value counts as
    // on.
    uint8_t lamps[3] = {uint8_t(bits & 1), uint8_t((bits >> 1) & 1), uint8_t(bits >> 2 ? 7 : 0)};
    EXPECT_EQ(AccessLampRegisters(dev.Transfer(), lamps, false), 1);
    const LampRegisterValues v = LampWriteValues(lamps);
    EXPECT_EQ(dev.registers[0x2043], v.a);
    EXPECT_EQ(dev.registers[0x204C], v.b);
    uint8_t got[3] = {9, 9, 9};
    EXPECT_EQ(AccessLampRegisters(dev.Transfer(), got, true), 1);
    EXPECT_EQ(got[0], bits & 1);
    EXPECT_EQ(got[1], (bits >> 1) & 1);
    EXPECT_EQ(got[2], bits >> 2 ? 1 : 0);
  }
}

// Each register write sends its address little-endian (0x2043 as 43 20) with value 0x0200, then a
// single value byte. Two registers make four transfers.
TEST(LampRegisters, WireSequenceAndFailures) {
  FakeVendorDevice dev;
  uint8_t lamps[3] = {1, 0, 1};
  ASSERT_EQ(AccessLampRegisters(dev.Transfer(), lamps, false), 1);
  ASSERT_EQ(dev.log.size(), 4u);
  EXPECT_EQ(dev.log[0].request.value, 0x0200);
  EXPECT_EQ(dev.log[0].request.index, 0x0400);
  EXPECT_EQ(dev.log[0].payload, P({0x43, 0x20}));
  EXPECT_EQ(dev.log[1].payload, P({0x02}));
  EXPECT_EQ(dev.log[2].payload, P({0x4C, 0x20}));
  EXPECT_EQ(dev.log[3].payload, P({0x03}));

  FakeVendorDevice badWrite;
  badWrite.failing = {{0x0300, 0x0400}};
  // A failing transfer with value 0x0300 makes the write answer -101.
  EXPECT_EQ(AccessLampRegisters(badWrite.Transfer(), lamps, false), -101);
  FakeVendorDevice badFirstRead;
  badFirstRead.failRegisterReads = 1;
  uint8_t got[3] = {5, 5, 5};
  // A failed first register read answers -101, leaves got[0] at 0, and sends no further request.
  EXPECT_EQ(AccessLampRegisters(badFirstRead.Transfer(), got, true), -101);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(badFirstRead.log.size(), 2u);  // stops after the first read
  FakeVendorDevice badSecondRead;
  badSecondRead.failRegisterReads = 2;
  EXPECT_EQ(AccessLampRegisters(badSecondRead.Transfer(), got, true), -101);
}

}  // namespace
