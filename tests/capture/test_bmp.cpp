// BMP and RAW conversions: layout, padding, row order, refusals and file output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_format.h"
#include "livescan.h"

using belnor::FillBmpHeader;
using belnor::ReadLe16;
using belnor::ReadLe32;
using belnor::WriteBmpFile;

namespace {

// Makes w*h bytes from a linear congruential sequence, keeping bits 16 to 23 of each state. The
// same seed always gives the same image, and a different seed gives a different one.
std::vector<uint8_t> Pattern(int w, int h, uint32_t seed = 1) {
  std::vector<uint8_t> v(size_t(w) * h);
  for (auto &b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

// Bytes in a padded 8-bit BMP row, rounded up to a multiple of 4. For example, w=5 gives
// (40+24)/32*4 = 8, w=4 gives 4 and w=13 gives 16.
int Stride(int w) { return (w * 8 + 24) / 32 * 4; }

std::vector<uint8_t> ToBmp(const std::vector<uint8_t> &raw, int w, int h) {
  // 1078 bytes are the 54-byte header plus 256 four-byte palette entries. Filling with 0xEE means
  // zero padding bytes can only have come from the conversion itself.
  std::vector<uint8_t> bmp(1078 + size_t(Stride(w)) * h, 0xEE);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), w, h, bmp.data(), int(bmp.size())), 1);
  return bmp;
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The process id keeps concurrent test processes from writing to the same file.
std::string TempPath(const char *name) {
  return testing::TempDir() + "bmp_" + name + "_" + std::to_string(::getpid()) + ".bmp";
}

}  // namespace

TEST(RawToBmp, PadsEveryWidthAndKeepsRowsBottomUp) {
  // Widths 4 to 13 cover every remainder mod 4 at least twice, so every amount of padding (0 to 3
  // bytes) is exercised.
  for (int w = 4; w <= 13; ++w) {
    const int h = 5;
    auto raw = Pattern(w, h, uint32_t(w));
    auto bmp = ToBmp(raw, w, h);
    const int stride = Stride(w);
    ASSERT_EQ(stride % 4, 0);
    ASSERT_GE(stride, w);
    ASSERT_LT(stride, w + 4);
    // Bytes 2..5 hold the file size and bytes 34..37 the pixel data size, both counted with padded
    // rows.
    EXPECT_EQ(ReadLe32(&bmp[2]), uint32_t(1078 + stride * h)) << w;
    EXPECT_EQ(ReadLe32(&bmp[34]), uint32_t(stride * h)) << w;
    for (int k = 0; k < h; ++k) {
      // BMP row k holds raw row h-1-k, because rows are stored bottom-up.
      const uint8_t *row = &bmp[1078 + size_t(k) * stride];
      for (int x = 0; x < w; ++x) ASSERT_EQ(row[x], raw[size_t(h - 1 - k) * w + x]) << w;
      for (int x = w; x < stride; ++x) ASSERT_EQ(row[x], 0) << "padding at width " << w;
    }
    // The round trip is checked only where the stride equals the width, so the BMP rows carry no
    // padding.
    if (w % 4 == 0) {
      std::vector<uint8_t> back(raw.size());
      int bw = 0, bh = 0;
      ASSERT_EQ(LIVESCAN_BmpToRaw(bmp.data(), int(bmp.size()), back.data(), int(back.size()), &bw, &bh), 1);
      EXPECT_EQ(bw, w);
      EXPECT_EQ(bh, h);
      EXPECT_EQ(back, raw);
    }
  }
}

TEST(RawToBmp, HeaderBytesOfAHandBuiltImage) {
  // 4 x 3 would be refused (height must exceed 3), so hand-build 4 x 4 and 6 x 4.
  std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto bmp = ToBmp(raw, 4, 4);
  // 1078 header and palette bytes plus 16 pixels. The file size field 0x0446 in the expected
  // header is this same 1094.
  ASSERT_EQ(bmp.size(), 1094u);
  const uint8_t expectHeader[54] = {
      'B', 'M', 0x46, 0x04, 0, 0, 'q', 'x', 0, 0, 0x36, 0x04, 0, 0,  // file header
      40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 8, 0,               // size, w, h, planes, bpp
      0, 0, 0, 0, 16, 0, 0, 0,                                       // compression, image size
      0xE5, 0x4C, 0, 0, 0xE5, 0x4C, 0, 0,                            // 19685 ppm twice
      0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 54; ++i) EXPECT_EQ(bmp[i], expectHeader[i]) << "byte " << i;
  // The palette is 256 grey entries: blue, green and red equal the index, and the fourth byte is
  // 0.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(bmp[54 + 4 * i], i);
    EXPECT_EQ(bmp[55 + 4 * i], i);
    EXPECT_EQ(bmp[56 + 4 * i], i);
    EXPECT_EQ(bmp[57 + 4 * i], 0);
  }
  const std::vector<uint8_t> pixels(bmp.begin() + 1078, bmp.end());
  // The last raw row (13..16) comes first in the file, and the first raw row comes last.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));

  // Width 6 pads to a stride of 8, so 4 rows take 32 bytes and the file is 1110 bytes.
  auto wide = ToBmp(Pattern(6, 4), 6, 4);
  EXPECT_EQ(ReadLe32(&wide[34]), 32u);
  EXPECT_EQ(ReadLe32(&wide[2]), 1078u + 32u);
}

TEST(RawToBmp, RefusalsInOrderAndWithoutWriting) {
  auto raw = Pattern(8, 8);
  std::vector<uint8_t> bmp(1078 + 64, 0xEE);
  const int n = int(bmp.size());
  // A width of 3 is refused just as a height of 3 is.
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 3, 100, bmp.data(), n), -1);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 100, 3, bmp.data(), n), -1);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), -8, 8, bmp.data(), n), -1);
  EXPECT_EQ(LIVESCAN_RawToBmp(nullptr, 8, 8, bmp.data(), n), -1);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 8, 8, nullptr, n), -1);
  // One byte short of 1078 + 8*8.
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 8, 8, bmp.data(), n - 1), -1);
  // Sizes whose product or padded size would overflow an int are refused, not wrapped.
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 65536, 65536, bmp.data(), n), -1);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 2147483647, 4, bmp.data(), n), -1);
  // 2304 x 2304 is one row taller than the image LargestAcceptedImage converts.
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 2304, 2304, bmp.data(), n), -1);
  // No refused call touched the output, so every check runs before any byte is written.
  for (uint8_t b : bmp) ASSERT_EQ(b, 0xEE);
  // The same arguments with a valid size succeed, so the earlier refusals came from the bad
  // argument in each call.
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), 8, 8, bmp.data(), n), 1);
}

TEST(RawToBmp, LargestAcceptedImage) {
  // The stride equals the width because 2304 is a multiple of 4, so the output needs 1078 +
  // 2304*2303 bytes.
  const int w = 2304, h = 2303;
  std::vector<uint8_t> raw(size_t(w) * h, 7);
  std::vector<uint8_t> bmp(1078 + size_t(w) * h);
  EXPECT_EQ(LIVESCAN_RawToBmp(raw.data(), w, h, bmp.data(), int(bmp.size())), 1);
  // The last byte is the final pixel of raw row 0, which is the top BMP row stored last.
  EXPECT_EQ(bmp.back(), 7);
}

TEST(BmpToRaw, SizeQueryAndRefusals) {
  auto raw = Pattern(8, 6);
  auto bmp = ToBmp(raw, 8, 6);
  const int n = int(bmp.size());
  std::vector<uint8_t> out(48, 0xEE);
  int w = -7, h = -7;

  // A null output with length 0 is a size query. It returns -2 and still reports the 8 x 6 size.
  EXPECT_EQ(LIVESCAN_BmpToRaw(bmp.data(), n, nullptr, 0, &w, &h), -2);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  // A 47-byte output is one short of 8*6 and gives the same -2. Null width and height pointers are
  // accepted.
  EXPECT_EQ(LIVESCAN_BmpToRaw(bmp.data(), n, out.data(), 47, nullptr, nullptr), -2);
  // A null output with a nonzero length is a parameter error, not a size query.
  EXPECT_EQ(LIVESCAN_BmpToRaw(bmp.data(), n, nullptr, 48, nullptr, nullptr), -1);
  EXPECT_EQ(LIVESCAN_BmpToRaw(nullptr, n, out.data(), 48, &w, &h), -1);
  // 1079 bytes is less than the file size the header records.
  EXPECT_EQ(LIVESCAN_BmpToRaw(bmp.data(), 1079, out.data(), 48, &w, &h), -1);

  auto bad = bmp;
  // The offset field was 0x0436 = 1078. Changing its low byte to 0x37 gives 1079.
  bad[10] = 0x37;  // pixel offset 1079
  EXPECT_EQ(LIVESCAN_BmpToRaw(bad.data(), n, out.data(), 48, &w, &h), -1);
  bad = bmp;
  bad[0] = 'X';
  EXPECT_EQ(LIVESCAN_BmpToRaw(bad.data(), n, out.data(), 48, &w, &h), -1);
  bad = bmp;
  // 0x0192 = 402, which disagrees with the buffer's real size.
  bad[18] = 0x92;  // width 402
  bad[19] = 0x01;
  EXPECT_EQ(LIVESCAN_BmpToRaw(bad.data(), n, out.data(), 48, &w, &h), -1);
  // None of these refusals wrote to the output.
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);

  // Height 0: reported, nothing copied.
  bad = bmp;
  // Height 6 fits in byte 22 alone, so zeroing it makes the height 0.
  bad[22] = 0;
  EXPECT_EQ(LIVESCAN_BmpToRaw(bad.data(), n, out.data(), 48, &w, &h), 1);
  EXPECT_EQ(h, 0);
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);

  // The depth field is not examined.
  bad = bmp;
  // Byte 28 is the bits-per-pixel field. Setting it to 24 still yields the 8-bit pixels unchanged.
  bad[28] = 24;
  EXPECT_EQ(LIVESCAN_BmpToRaw(bad.data(), n, out.data(), 48, &w, &h), 1);
  EXPECT_EQ(out, raw);
}

TEST(BmpToRaw, LyingOrNegativeHeadersAreRefusedWithoutReadingPast) {
  auto bmp = ToBmp(Pattern(8, 6), 8, 6);
  std::vector<uint8_t> out(1 << 20);
  int w = 0, h = 0;
  // Truncated buffer: exactly as long as the header claims, minus one byte.
  std::vector<uint8_t> cut(bmp.begin(), bmp.end() - 1);
  EXPECT_EQ(LIVESCAN_BmpToRaw(cut.data(), int(cut.size()), out.data(), int(out.size()), &w, &h), -1);

  auto lying = bmp;
  lying[22] = 0x00;
  // 0x1000 = 4096 rows, far beyond the 1126 bytes present.
  lying[23] = 0x10;  // height 4096 in a 1126-byte buffer
  EXPECT_EQ(LIVESCAN_BmpToRaw(lying.data(), int(lying.size()), out.data(), int(out.size()), &w, &h), -1);

  const int32_t negatives[] = {-4, -8, INT32_MIN};
  for (int32_t v : negatives) {
    for (int field : {18, 22}) {
      auto neg = bmp;
      // Writes v little-endian, so INT32_MIN becomes 00 00 00 80.
      for (int i = 0; i < 4; ++i) neg[field + i] = uint8_t(uint32_t(v) >> (8 * i));
      EXPECT_EQ(LIVESCAN_BmpToRaw(neg.data(), int(neg.size()), out.data(), int(out.size()), &w, &h), -1)
          << "field " << field << " value " << v;
    }
  }
  // A huge width with a small height: refused by the size check, not wrapped.
  auto wide = bmp;
  // 0x40000000 = 1073741824 wide. Multiplying by height 6 would overflow an int.
  wide[18] = 0x00; wide[19] = 0x00; wide[20] = 0x00; wide[21] = 0x40;
  EXPECT_EQ(LIVESCAN_BmpToRaw(wide.data(), int(wide.size()), out.data(), int(out.size()), &w, &h), -1);
}

TEST(SaveToFile, RawAndBmpInputsAndTheirResolutions) {
  const int w = 10, h = 7;
  auto raw = Pattern(w, h);
  const std::string rawPath = TempPath("raw");
  // Raw input: width 10 pads to a stride of 12.
  ASSERT_EQ(LIVESCAN_SaveToFile(raw.data(), w, h, rawPath.c_str(), 0), 1);
  auto file = ReadFile(rawPath);
  ASSERT_EQ(file.size(), 1078u + 12u * h);
  // Written from raw pixels, both resolution fields (bytes 38 and 42) hold 19680. RawToBmp writes
  // 19685 instead.
  EXPECT_EQ(ReadLe32(&file[38]), 19680u);
  EXPECT_EQ(ReadLe32(&file[42]), 19680u);
  EXPECT_EQ(file[6], 'q');
  for (int k = 0; k < h; ++k)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(file[1078 + k * 12 + x], x < w ? raw[size_t(h - 1 - k) * w + x] : 0);

  // An 8-bit BMP of matching size is written as it stands (19685 stays).
  auto bmp = ToBmp(raw, w, h);
  const std::string bmpPath = TempPath("bmp");
  // The same pixels, passed already as a BMP whose header matches 10 x 7, are copied byte for
  // byte, resolution included.
  ASSERT_EQ(LIVESCAN_SaveToFile(bmp.data(), w, h, bmpPath.c_str(), 3), 1);
  EXPECT_EQ(ReadFile(bmpPath), bmp);

  // A BMP header whose size disagrees with the arguments is taken as raw pixels.
  std::vector<uint8_t> big(size_t(w) * 120);
  std::copy(bmp.begin(), bmp.begin() + std::min(big.size(), bmp.size()), big.begin());
  ASSERT_EQ(LIVESCAN_SaveToFile(big.data(), w, 120, bmpPath.c_str(), 0), 1);
  EXPECT_EQ(ReadLe32(&ReadFile(bmpPath)[38]), 19680u);
  // So is one of the given height but one column narrower than the given
  // width: its first 5 x 1100 bytes are the pixels. (The buffer would also
  // hold a BMP of the given size.)
  const int tall = 1100;
  auto narrow = ToBmp(Pattern(4, tall), 4, tall);
  // Grown to 1078 + 8*1100 = 9878 bytes, the size of a 5 x 1100 BMP (stride 8). The header still
  // says 4 wide, so the buffer is taken as raw pixels.
  narrow.resize(1078 + size_t(8) * tall, 0x5A);
  ASSERT_EQ(LIVESCAN_SaveToFile(narrow.data(), 5, tall, bmpPath.c_str(), 0), 1);
  file = ReadFile(bmpPath);
  ASSERT_EQ(file.size(), 1078u + 8u * tall);
  EXPECT_EQ(ReadLe32(&file[18]), 5u);
  EXPECT_EQ(ReadLe32(&file[22]), uint32_t(tall));
  EXPECT_EQ(ReadLe32(&file[38]), 19680u);
  for (int k = 0; k < tall; ++k)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(file[1078 + k * 8 + x], x < 5 ? narrow[size_t(tall - 1 - k) * 5 + x] : 0) << k << " " << x;

  std::remove(rawPath.c_str());
  std::remove(bmpPath.c_str());
}

TEST(SaveToFile, Refusals) {
  auto raw = Pattern(16, 16);
  const std::string path = TempPath("refuse");
  EXPECT_EQ(LIVESCAN_SaveToFile(nullptr, 16, 16, path.c_str(), 0), -1);
  // Either dimension at 10001 is refused.
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 10001, 16, path.c_str(), 0), -1);
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 16, 10001, path.c_str(), 0), -1);
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), -1, 16, path.c_str(), 0), -1);
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 16, 16, nullptr, 0), -1);
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 16, 16, path.c_str(), -1), -1);

  const char *unwritable = "/nonexistent-dir/x.bmp";
  // A failed open returns -105 for raw and BMP input alike.
  EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 16, 16, unwritable, 0), -105);
  auto bmp = ToBmp(raw, 16, 16);
  EXPECT_EQ(LIVESCAN_SaveToFile(bmp.data(), 16, 16, unwritable, 0), -105);
  // A full device: the short write is reported.
  if (FILE *f = std::fopen("/dev/full", "wb")) {
    std::fclose(f);
    EXPECT_EQ(LIVESCAN_SaveToFile(raw.data(), 16, 16, "/dev/full", 0), -105);
    EXPECT_EQ(LIVESCAN_SaveToFile(bmp.data(), 16, 16, "/dev/full", 0), -105);
  }
  // Images too small to hold a header are never inspected as BMP.
  const uint8_t tiny[4] = {'B', 'M', 0, 0};
  // 4 bytes are fewer than a header, so they are converted as 2 x 2 raw pixels: stride 4, file
  // 1078 + 8 bytes.
  EXPECT_EQ(LIVESCAN_SaveToFile(tiny, 2, 2, path.c_str(), 0), 1);
  EXPECT_EQ(ReadFile(path).size(), 1078u + 4u * 2);
  std::remove(path.c_str());
}

TEST(FillBmpHeader, DepthsSizesAndTheUnresolvedSize) {
  std::vector<uint8_t> buf(1078, 0xEE);
  // Depth 16 is refused. An 8-bit header needs 1078 bytes and a 24-bit one needs 54, so each is
  // refused one byte short.
  EXPECT_EQ(FillBmpHeader(buf.data(), 1078, 400, 400, 16), 0);
  EXPECT_EQ(FillBmpHeader(buf.data(), 1077, 400, 400, 8), 0);
  EXPECT_EQ(FillBmpHeader(buf.data(), 53, 400, 400, 24), 0);
  for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);

  ASSERT_EQ(FillBmpHeader(buf.data(), 1078, 400, 400, 8), 1);
  EXPECT_EQ(ReadLe32(&buf[38]), 19685u);
  EXPECT_EQ(ReadLe32(&buf[2]), 1078u + 400u * 400u);
  // Palette entry 255 occupies bytes 1074..1077: blue, green and red are 255, and the fourth byte
  // is 0.
  EXPECT_EQ(buf[1077], 0);
  EXPECT_EQ(buf[1076], 255);

  // At 456 x 468 both resolution fields are left at 0.
  ASSERT_EQ(FillBmpHeader(buf.data(), 1078, 456, 468, 8), 1);
  EXPECT_EQ(ReadLe32(&buf[38]), 0u);
  EXPECT_EQ(ReadLe32(&buf[42]), 0u);

  std::vector<uint8_t> h24(54, 0xEE);
  ASSERT_EQ(FillBmpHeader(h24.data(), 54, 5, 2, 24), 1);
  // A 24-bit header has no palette, so pixels start at byte 54.
  EXPECT_EQ(ReadLe32(&h24[10]), 54u);
  EXPECT_EQ(ReadLe16(&h24[28]), 24);
  EXPECT_EQ(ReadLe32(&h24[34]), 16u * 2);  // 3 x 5 = 15 rounded up to 16
}

TEST(WriteBmpFile, TwentyFourBitRowsRepeatEachGrey) {
  const std::vector<uint8_t> raw = {10, 20, 30, 40, 50, 60};  // 3 x 2
  const std::string path = TempPath("w24");
  ASSERT_EQ(WriteBmpFile(raw.data(), 3, 2, path.c_str(), 24), 1);
  auto file = ReadFile(path);
  ASSERT_EQ(file.size(), 54u + 12u * 2);
  EXPECT_EQ(ReadLe32(&file[10]), 54u);
  EXPECT_EQ(ReadLe32(&file[38]), 19680u);
  const std::vector<uint8_t> rows(file.begin() + 54, file.end());
  // Each grey byte is repeated three times, the rows are bottom-up, and each 9-byte row is padded
  // to 12.
  EXPECT_EQ(rows, (std::vector<uint8_t>{40, 40, 40, 50, 50, 50, 60, 60, 60, 0, 0, 0,
                                        10, 10, 10, 20, 20, 20, 30, 30, 30, 0, 0, 0}));
  // Depth 32 is refused. Unlike SaveToFile's -105, a file that cannot be opened gives 0 here.
  EXPECT_EQ(WriteBmpFile(raw.data(), 3, 2, path.c_str(), 32), 0);
  EXPECT_EQ(WriteBmpFile(raw.data(), 3, 2, "/nonexistent-dir/y.bmp", 8), 0);
  std::remove(path.c_str());
}
