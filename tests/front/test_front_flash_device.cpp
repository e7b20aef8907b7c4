// Vendor steps of init and close, the settings record in flash (saved from
// several threads at once, and across processes), product information and
// flash faults, through the virtual scanner.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device_state.h"
#include "image_attr.h"
#include "livescan.h"
#include "lock_queue.h"
#include "vscanner_access.h"

extern char **environ;

using namespace belnor_test;

namespace {

struct Model {
  const char *id;
  int type;
  uint32_t settings, productInfo;
};
void PrintTo(const Model &model, std::ostream *os) { *os << model.id; }

const Model kType1{"8899:1001", 1, 0xCA000, 0xCA040};
const Model kType2{"8899:1002", 2, 0x20000, 0x20040};
const Model kType5{"8899:1003", 5, 0x20820, 0x20800};

std::vector<uint8_t> SettingsBytes(ImgAttr a) {
  std::vector<uint8_t> b(16);
  b[0] = 0x46;
  b[1] = 0x53;
  b[2] = 3;
  std::memcpy(&b[4], &a, sizeof a);
  b[14] = 0x12;  // reserved
  b[15] = 0x34;
  return b;
}

std::vector<uint8_t> Flash(uint32_t address, uint32_t length) {
  std::vector<uint8_t> b(length);
  EXPECT_EQ(VS(vscanner_read_flash)(0, address, b.data(), length), 0);
  return b;
}

void PresetFlash(uint32_t address, const std::vector<uint8_t> &bytes) {
  ASSERT_EQ(VS(vscanner_write_flash)(0, address, bytes.data(), uint32_t(bytes.size())), 0);
}

std::vector<uint8_t> ProductBytes(const char *serial, int year, int month, int day, int op) {
  std::vector<uint8_t> b(serial, serial + 16);
  for (int v : {year & 0xFF, year >> 8, month, day, op & 0xFF, op >> 8, 0, 0}) b.push_back(uint8_t(v));
  return b;
}

// Expected camera state after init.
struct InitCase {
  const char *name;
  Model model;
  bool stored;
  ImgAttr record;  // what is in flash when stored
  int bright, contrast, gain, exposure, gamma, wb;  // -1: not programmed
};

const ImgAttr kStored{1, 1, 0, 120, 130, 5000, 5, -7, 9};
const ImgAttr kStored5{0, 1, 0, 100, 100, 5000, 5, -7, 9};

const InitCase kInitCases[] = {
    {"Type1Blank", kType1, false, {}, 95, 100, 8, 39, -1, 4650},
    {"Type1Stored", kType1, true, kStored, 120, 130, 5, 78, -1, 5000},
    {"Type2Blank", kType2, false, {}, 182, 60, 4, 312, 75, 4000},
    {"Type2Stored", kType2, true, kStored, 135, 130, 5, 78, 9, 5000},
    // Type 5: brightness + 127 and contrast * 2, then halved by the setters;
    // no gain, no white balance.
    {"Type5Blank", kType5, false, {}, 63, 56, -1, 156, 100, -1},
    {"Type5Stored", kType5, true, kStored5, 113, 100, -1, 78, 9, -1},
};

// The value init gave a processing-unit control: its first SET_CUR in init's
// log, else the current value. Automatic brightness, on in a stored record,
// moves brightness and contrast as soon as frames arrive.
int32_t Programmed(const std::vector<vscanner_wire_entry> &log, int selector) {
  for (const auto &e : log)
    if (IsControlSet(e, 2, selector) && e.length == 2 && e.result == 2)
      return int16_t(e.data[0] | e.data[1] << 8);
  return Pu(selector);
}

class InitAndClose : public testing::TestWithParam<InitCase> {};

TEST_P(InitAndClose, VendorStepsAndCameraState) {
  const InitCase &c = GetParam();
  Attach(c.model.id);
  if (c.stored) PresetFlash(c.model.settings, SettingsBytes(c.record));
  const int32_t gainBefore = Pu(kPuGain), gammaBefore = Pu(kPuGamma);
  const int32_t wbBefore = Pu(kPuWbTemperature);
  VS(vscanner_wire_clear)(0);

  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  const auto log = WireLog();
  const auto commands = CommandTriples(log);
  if (c.model.type == 5) {
    EXPECT_TRUE(commands.empty());  // no command unit on type 5
    EXPECT_EQ(Pu(kPuSaturation), 70);
  } else {
    // Sensor on before the camera is programmed, the LED last.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (std::vector<int>{0x81, 0x07, 0x01}));
    EXPECT_EQ(commands[1], (std::vector<int>{0x80, 0x00, 0x00}));
    EXPECT_EQ(Pu(kPuWbAuto), 0);
    EXPECT_EQ(Ct(kCtAeMode), 4);
  }
  EXPECT_EQ(VS(vscanner_led)(0), 1);
  EXPECT_EQ(VS(vscanner_sensor_mode)(0), c.model.type == 5 ? 0 : 1);
  EXPECT_EQ(Programmed(log, kPuBrightness), c.bright);
  EXPECT_EQ(Programmed(log, kPuContrast), c.contrast);
  EXPECT_EQ(Ct(kCtExposureAbs), c.exposure);
  EXPECT_EQ(Pu(kPuGain), c.gain < 0 ? gainBefore : c.gain);
  EXPECT_EQ(Pu(kPuGamma), c.gamma < 0 ? gammaBefore : c.gamma);
  EXPECT_EQ(Pu(kPuWbTemperature), c.wb < 0 ? wbBefore : c.wb);
  bool wbSent = false;
  for (const auto &e : log) wbSent = wbSent || IsControlSet(e, 2, kPuWbTemperature);
  EXPECT_EQ(wbSent, c.wb >= 0);

  ImgAttr stored{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &stored, 1), 1);
  if (c.stored) {
    EXPECT_EQ(std::memcmp(&stored, &c.record, sizeof stored), 0);
  } else {
    EXPECT_EQ(stored.bAutoAdjust, 0);
    EXPECT_TRUE(stored.Gain >= 1 && stored.Gain <= 16);
  }

  VS(vscanner_wire_clear)(0);
  ASSERT_EQ(LIVESCAN_Close(), 1);
  EXPECT_EQ(VS(vscanner_led)(0), 0);
  EXPECT_EQ(VS(vscanner_sensor_mode)(0), 0);
  const auto closing = CommandTriples(WireLog());
  if (c.model.type == 5) {
    EXPECT_TRUE(closing.empty());
  } else {
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[0], (std::vector<int>{0x80, 0x11, 0x00}));
    EXPECT_EQ(closing[1], (std::vector<int>{0x81, 0x07, 0x00}));
  }
  EXPECT_EQ(VS(vscanner_open_handles)(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, InitAndClose, testing::ValuesIn(kInitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Saving the settings -------------------------------------------------

// Automatic brightness stays off: the child checks the stored values on the camera.
const ImgAttr kSaved{0, 1, 1, 77, 140, 3000, 12, -6, 33};

TEST(SaveSettings, Type1WritesTheRecordStraightToFlash) {
  Attach(kType1.id);
  PresetFlash(kType1.settings + 14, {0xAB, 0xCD});  // reserved bytes of a blank record
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  VS(vscanner_wire_clear)(0);
  ASSERT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), 1);
  std::vector<uint8_t> want = SettingsBytes(kSaved);
  want[14] = 0xAB;  // reserved bytes go back as they were read
  want[15] = 0xCD;
  EXPECT_EQ(Flash(kType1.settings, 16), want);
  const auto commands = CommandTriples(WireLog());
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(commands[0][0], 0xDA);
  EXPECT_EQ(commands[1][0], 0xDB);
  EXPECT_EQ(commands.size(), 5u);  // 0xDA, 0xDB, 2 x 0xDD, 0xDE: one try
  ImgAttr back{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &back, 1), 1);
  EXPECT_EQ(std::memcmp(&back, &kSaved, sizeof back), 0);
  LIVESCAN_Close();
}

TEST(SaveSettings, Type2RewritesThePageAndKeepsItsOtherRecords) {
  Attach(kType2.id);
  std::vector<uint8_t> page(4096);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 31 + 7);
  const auto info = ProductBytes("QX20240517ABCDEF", 2024, 5, 17, 3);
  std::copy(info.begin(), info.end(), page.begin() + 0x40);
  PresetFlash(0x20000, page);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  VS(vscanner_wire_clear)(0);
  ASSERT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), 1);

  std::vector<uint8_t> want = page;
  const auto record = SettingsBytes(kSaved);
  std::copy(record.begin(), record.begin() + 14, want.begin());
  EXPECT_EQ(Flash(0x20000, 4096), want);  // byte for byte, product info and calibration kept

  const auto log = WireLog();
  const auto commands = CommandTriples(log);
  int data = 0;
  for (const auto &cmd : commands) data += cmd[0] == 0xDD;
  EXPECT_EQ(data, 410);
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands.front()[0], 0xDA);
  for (const auto &e : log) {
    if (IsCommand(e) && e.data[0] == 0xDA) {
      EXPECT_EQ(e.data[1] | e.data[2] << 8 | e.data[3] << 16 | e.data[4] << 24, 0x20000);
    }
    if (IsCommand(e) && e.data[0] == 0xDB) {
      EXPECT_EQ(e.data[2] | e.data[3] << 8, 4096);
    }
  }
  ProductInfo pi{};
  EXPECT_EQ(LIVESCAN_GetProductInfo(0, &pi), 1);
  EXPECT_EQ(std::memcmp(pi.Serial, "QX20240517ABCDEF", 16), 0);
  LIVESCAN_Close();
}

TEST(SaveSettings, Type5HasNoWritePath) {
  Attach(kType5.id);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  const auto before = Flash(0x20000, 4096);
  EXPECT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), -3);
  EXPECT_EQ(Flash(0x20000, 4096), before);
  ImgAttr now{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &now, 0), 1);
  EXPECT_EQ(now.bAutoPos, 1);  // applied all the same
  LIVESCAN_Close();
}

TEST(SaveSettings, RejectedWritesAreRetriedThenReported) {
  Attach("8899:1001/flash=blank");
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_CRC, -1);
  EXPECT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), -109);
  int programmed = -1, rejected = -1;
  VS(vscanner_flash_stats)(0, &programmed, &rejected);
  EXPECT_EQ(rejected, 3);
  EXPECT_EQ(Flash(kType1.settings, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  // Two rejections, then the third try sticks.
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_CRC, 2);
  EXPECT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), 1);
  EXPECT_EQ(Flash(kType1.settings, 2), (std::vector<uint8_t>{0x46, 0x53}));
  LIVESCAN_Close();
}

TEST(SaveSettings, Type2CommitFailureIsReported) {
  Attach(kType2.id);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_CRC, -1);
  EXPECT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), -101);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_CRC, 0);
  EXPECT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), 1);  // the transaction was closed
  LIVESCAN_Close();
}

// ---- Saves beside other calls ------------------------------------------------
//
// Holding the command lock stops a save at its first flash transfer, inside
// its transaction; another save then queues behind it.

bool SameAttr(const ImgAttr &a, const ImgAttr &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A call on a thread of its own, joined at the latest when it goes.
class CallThread {
 public:
  explicit CallThread(std::function<int()> call)
      : thread_([this, call] {
          tid_ = ThisThreadId();
          result_ = call();
          done_ = true;
        }) {}
  ~CallThread() { Join(); }
  pid_t Tid() const {
    while (!tid_) std::this_thread::yield();
    return tid_;
  }
  bool Done() const { return done_; }
  int Join() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> done_{false};
  std::atomic<int> result_{0};
  std::thread thread_;
};

std::unique_ptr<CallThread> StartSave(const ImgAttr &attr) {
  return std::make_unique<CallThread>([attr] { return LIVESCAN_SetImgAttr(0, 1, attr); });
}

// The save sleeps on the held command lock, inside its transaction.
bool AwaitAtFirstFlashTransfer(const CallThread &save) {
  return AwaitWithinAMinute([&] {
    return FutexWaitWithin(&belnor::g_CommandLock, sizeof belnor::g_CommandLock, save.Tid());
  });
}

// The save has put its set in memory and sleeps: it waits for the
// transaction of the save before it.
bool AwaitQueuedWithItsSet(const CallThread &save, const ImgAttr &attr) {
  return AwaitWithinAMinute([&] {
    long call = -1;
    unsigned long first = 0;
    return SameAttr(belnor::LoadSettings().attr, attr) && SleepingCall(save.Tid(), &call, &first) &&
           call == SYS_futex;
  });
}

// Waits until a thread asking for the capture lock has to queue: Close,
// called on another thread, then holds it. The askers end after Close.
bool AwaitCloseHoldingTheCaptureLock(std::vector<std::unique_ptr<CallThread>> *askers) {
  return AwaitWithinAMinute([&] {
    if (askers->empty() || askers->back()->Done())
      askers->push_back(std::make_unique<CallThread>([] {
        std::lock_guard<belnor::FairLock> hold(belnor::g_CaptureLock);
        return 1;
      }));
    return QueuedOn(belnor::g_CaptureLock, askers->back()->Tid());
  });
}

int FlashCommandsSent() {
  int n = 0;
  for (const auto &e : WireLog())
    if (IsCommand(e) && e.data[0] >= 0xDA && e.data[0] <= 0xDE) ++n;
  return n;
}

// The page at the settings address with attr saved over the record in it.
std::vector<uint8_t> WithRecord(std::vector<uint8_t> page, const ImgAttr &attr) {
  const auto record = SettingsBytes(attr);
  std::copy(record.begin(), record.begin() + 14, page.begin());  // reserved bytes stay
  return page;
}

const ImgAttr kFirst{0, 1, 0, 60, 70, 4500, 3, -6, 50};
const ImgAttr kSecond{0, 0, 1, 90, 120, 5200, 9, -7, 20};
const ImgAttr kThird{0, 1, 1, 33, 44, 6000, 16, -5, 99};

class SaveSideBySide : public testing::TestWithParam<Model> {
 protected:
  void SetUp() override {
    Attach(GetParam().id);
    ASSERT_EQ(InitAwaitingFirstFrame(), 1);
    before_ = Flash(GetParam().settings, 4096);
  }
  std::vector<uint8_t> Page() const { return Flash(GetParam().settings, 4096); }

  // Saves kFirst, held inside its transaction, and then second, queued
  // behind it; runs meanwhile() while both wait, lets them go, and checks
  // that both answer 1 and the flash and memory end with second.
  void SecondSaveRunsLast(const ImgAttr &second, const std::function<void()> &meanwhile) {
    std::unique_lock<std::mutex> commands(belnor::g_CommandLock);
    const auto firstSave = StartSave(kFirst);
    EXPECT_TRUE(AwaitAtFirstFlashTransfer(*firstSave));
    const auto secondSave = StartSave(second);
    EXPECT_TRUE(AwaitQueuedWithItsSet(*secondSave, second));
    meanwhile();
    commands.unlock();
    EXPECT_EQ(firstSave->Join(), 1);
    EXPECT_EQ(secondSave->Join(), 1);
    EXPECT_EQ(Page(), WithRecord(before_, second));
    EXPECT_TRUE(SameAttr(belnor::LoadSettings().attr, second));
  }

  std::vector<uint8_t> before_;
};

TEST_P(SaveSideBySide, ASecondSaveWaitsForTheFirstAndRunsLast) {
  SecondSaveRunsLast(kSecond, [] {});
}

// While a save waits for its turn, memory changes under it: a live read
// stores what the camera reports (Exposure -10 reads back as -9, type 2
// reports brightness 10 as 245, type 1 gamma as 0), and the save before
// leaves its own set there. The save still stores the set it was given, and
// memory ends with it.
TEST_P(SaveSideBySide, AQueuedSaveKeepsItsOwnSetWhenAReadAndTheSaveBeforeChangeMemory) {
  ImgAttr mine = kSecond;
  mine.Bright = 10;
  mine.Exposure = -10;
  SecondSaveRunsLast(mine, [&] {
    // On a thread of its own: this one holds the command lock, which is
    // taken after the device guard that the read takes.
    ImgAttr live{};
    CallThread read([&] {
      int bright = -1;
      const int r = LIVESCAN_GetBright(0, &bright);
      return r == 1 ? LIVESCAN_GetImgAttr(0, &live, 0) : r;
    });
    EXPECT_EQ(read.Join(), 1);
    EXPECT_EQ(live.Exposure, -9);
    EXPECT_FALSE(SameAttr(belnor::LoadSettings().attr, mine));
  });
}

// Two saves queue behind a third, and Close behind them: every save runs
// whole, one after another, Close waits for them, and the next init loads
// the set of the save that ran last.
TEST_P(SaveSideBySide, SeveralSavesAndACloseQueueBehindOne) {
  std::vector<std::unique_ptr<CallThread>> askers;
  std::unique_ptr<CallThread> first, second, third, close;
  {
    std::unique_lock<std::mutex> commands(belnor::g_CommandLock);
    first = StartSave(kFirst);
    EXPECT_TRUE(AwaitAtFirstFlashTransfer(*first));
    second = StartSave(kSecond);
    EXPECT_TRUE(AwaitQueuedWithItsSet(*second, kSecond));
    third = StartSave(kThird);
    EXPECT_TRUE(AwaitQueuedWithItsSet(*third, kThird));
    close = std::make_unique<CallThread>([] { return LIVESCAN_Close(); });
    EXPECT_TRUE(AwaitCloseHoldingTheCaptureLock(&askers));
  }
  EXPECT_EQ(first->Join(), 1);
  EXPECT_EQ(second->Join(), 1);
  EXPECT_EQ(third->Join(), 1);
  EXPECT_EQ(close->Join(), 1);
  askers.clear();
  const auto page = Page();
  const ImgAttr last = page == WithRecord(before_, kThird) ? kThird : kSecond;
  EXPECT_EQ(page, WithRecord(before_, last));
  EXPECT_TRUE(SameAttr(belnor::LoadSettings().attr, last));
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  ImgAttr stored{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &stored, 1), 1);
  EXPECT_TRUE(SameAttr(stored, last));
}

// Every command times out (flash reads still answer). The save's write stops
// at its first command and the save answers its error with the record before
// whole; a Close called meanwhile waits for it and returns.
TEST_P(SaveSideBySide, TimedOutCommandsEndTheSaveAtTheFirstAndCloseWaitsForIt) {
  VS(vscanner_set_control_fault)(0, VSCANNER_FAULT_CONTROL_TIMEOUT, -1, VSCANNER_UNIT_XU_COMMAND, 2);
  VS(vscanner_wire_clear)(0);
  std::vector<std::unique_ptr<CallThread>> askers;
  std::unique_ptr<CallThread> save, close;
  {
    std::unique_lock<std::mutex> commands(belnor::g_CommandLock);
    save = StartSave(kSaved);
    EXPECT_TRUE(AwaitAtFirstFlashTransfer(*save));
    close = std::make_unique<CallThread>([] { return LIVESCAN_Close(); });
    EXPECT_TRUE(AwaitCloseHoldingTheCaptureLock(&askers));
  }
  // A write that went on past its failed command would send 0xDB next.
  EXPECT_TRUE(AwaitWithinAMinute([&] { return save->Done() || FlashCommandsSent() > 1; }));
  EXPECT_EQ(FlashCommandsSent(), 1);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_CONTROL_TIMEOUT, 0);
  EXPECT_EQ(save->Join(), GetParam().type == 1 ? -109 : -101);
  EXPECT_EQ(close->Join(), 1);
  askers.clear();
  EXPECT_EQ(Page(), before_);
  EXPECT_EQ(FlashCommandsSent(), 1);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  ImgAttr stored{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &stored, 1), 1);
  EXPECT_EQ(std::memcmp(&stored, &before_[4], sizeof stored), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, SaveSideBySide, testing::Values(kType1, kType2),
                         [](const auto &info) { return "Type" + std::to_string(info.param.type); });

// ---- Across processes ------------------------------------------------------

// Runs this test program again with one test selected; its exit status.
int RunChild(const std::string &filter) {
  const std::string self = "/proc/self/exe";
  std::string f = "--gtest_filter=" + filter;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char *argv[] = {const_cast<char *>(self.c_str()), f.data(), disabled.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempFlashFile() {
  char path[] = "/tmp/front-flash-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  unlink(path);  // the scanner creates it
  return path;
}

void SaveThenApplyInAnotherProcess(const Model &model) {
  const std::string file = TempFlashFile();
  const std::string done = TempFlashFile();
  Attach(model.id, file.c_str());
  setenv("FRONT_CHILD_DONE", done.c_str(), 1);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  ASSERT_EQ(LIVESCAN_SetImgAttr(0, 1, kSaved), 1);
  LIVESCAN_Close();
  EXPECT_EQ(RunChild("SettingsChild.DISABLED_AppliedAtInit"), 0);
  EXPECT_EQ(access(done.c_str(), F_OK), 0) << "the child did not run";
  unlink(file.c_str());
  unlink(done.c_str());
}

TEST(SettingsAcrossProcesses, Type1) { SaveThenApplyInAnotherProcess(kType1); }
TEST(SettingsAcrossProcesses, Type2) { SaveThenApplyInAnotherProcess(kType2); }

// Started by the tests above with their environment (model and flash file).
TEST(SettingsChild, DISABLED_AppliedAtInit) {
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  const bool type2 = VS(vscanner_device_type)(0) == 2;
  EXPECT_EQ(Pu(kPuBrightness), type2 ? 255 - 77 : 77);
  EXPECT_EQ(Pu(kPuContrast), 140);
  EXPECT_EQ(Pu(kPuGain), 12);
  EXPECT_EQ(Pu(kPuWbTemperature), 3000);
  EXPECT_EQ(Ct(kCtExposureAbs), 156);
  if (type2) {
    EXPECT_EQ(Pu(kPuGamma), 33);
  }
  ImgAttr stored{};
  ASSERT_EQ(LIVESCAN_GetImgAttr(0, &stored, 1), 1);
  EXPECT_EQ(std::memcmp(&stored, &kSaved, sizeof stored), 0);
  LIVESCAN_Close();
  const char *done = std::getenv("FRONT_CHILD_DONE");
  if (done && !HasFailure()) std::fclose(std::fopen(done, "w"));
}

// ---- Product information ----------------------------------------------------

void ProductInfoBeforeAndAfterInit(const Model &model) {
  Attach(model.id);
  PresetFlash(model.productInfo, ProductBytes("ABCDEFGHJKLMNPQR", 2024, 5, 9, 0x1234));
  ProductInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(LIVESCAN_GetProductInfo(0, &info), 1);
  EXPECT_EQ(std::memcmp(info.Serial, "ABCDEFGHJKLMNPQR", 16), 0);
  EXPECT_EQ(info.Year, 2024);
  EXPECT_EQ(info.Month, 5);
  EXPECT_EQ(info.Day, 9);
  EXPECT_EQ(info.Operater, 0x1234);
  EXPECT_EQ(VS(vscanner_open_handles)(0), 0);  // the temporary device is closed again
  EXPECT_EQ(LIVESCAN_GetChannelCount(), -5);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(CAM_GetProductInfo(&info, 0), 1);
  EXPECT_EQ(std::memcmp(info.Serial, "ABCDEFGHJKLMNPQR", 16), 0);
  EXPECT_EQ(info.Operater, 0x1234);
  LIVESCAN_Close();
}

TEST(ProductInformation, Type1) { ProductInfoBeforeAndAfterInit(kType1); }
TEST(ProductInformation, Type2) { ProductInfoBeforeAndAfterInit(kType2); }

TEST(ProductInformation, BeforeInitTheDeviceInitWouldOpenIsRead) {
  Attach("8899:1001/serial=FIRST,8899:1001/serial=SECOND");
  const auto first = ProductBytes("FIRST00000000000", 2020, 1, 1, 1);
  const auto second = ProductBytes("SECOND0000000000", 2021, 2, 2, 2);
  ASSERT_EQ(VS(vscanner_write_flash)(0, kType1.productInfo, first.data(), 24), 0);
  ASSERT_EQ(VS(vscanner_write_flash)(1, kType1.productInfo, second.data(), 24), 0);
  ProductInfo probe{};
  ASSERT_EQ(LIVESCAN_GetProductInfo(0, &probe), 1);
  EXPECT_EQ(std::memcmp(probe.Serial, "FIRST0", 6), 0);
  // Init numbers the devices of a model from the last one backwards; a
  // change of the active device reads its record anew.
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(LIVESCAN_SetActiveDev(index), 1);
    ProductInfo before{}, after{};
    ASSERT_EQ(LIVESCAN_GetProductInfo(0, &before), 1);
    ASSERT_EQ(InitAwaitingFirstFrame(), 1);
    ASSERT_EQ(LIVESCAN_GetProductInfo(0, &after), 1);
    EXPECT_EQ(std::memcmp(before.Serial, index == 0 ? "SECOND" : "FIRST0", 6), 0);
    EXPECT_EQ(std::memcmp(before.Serial, after.Serial, 16), 0);
    LIVESCAN_Close();
  }
}

TEST(ProductInformation, Type5ReadsOnePageAndServesTheRestFromTheCache) {
  Attach(kType5.id);
  PresetFlash(kType5.productInfo, ProductBytes("T5SERIAL00000001", 2023, 1, 2, 3));
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  VS(vscanner_wire_clear)(0);
  std::vector<uint8_t> buf(24);
  ASSERT_EQ(ReadVendorData(0, buf.data(), kType5.productInfo, 24), 1);
  EXPECT_EQ(std::memcmp(buf.data(), "T5SERIAL00000001", 16), 0);
  EXPECT_EQ(VS(vscanner_wire_count)(0), 0);  // init loaded the page already
  EXPECT_EQ(ReadVendorData(0, buf.data(), 0x21000 - 8, 16), -101);  // beyond the cache
  EXPECT_EQ(ReadVendorData(0, buf.data(), 0x1FFF0, 16), -101);  // below it
  // No bytes: nothing read, inside the cache or out of it.
  buf.assign(24, 0x5A);
  for (unsigned address : {0x20000u, 0x20FFFu, 0x21000u, 0x1FFFFu}) {
    EXPECT_EQ(ReadVendorData(0, buf.data(), address, 0), 1) << std::hex << address;
  }
  EXPECT_EQ(buf, std::vector<uint8_t>(24, 0x5A));
  EXPECT_EQ(VS(vscanner_wire_count)(0), 0);
  LIVESCAN_Close();
}

// A refused change of the active device changes nothing: the record read
// at init (or before it) still answers, however the flash changed since.
TEST(ProductInformation, ARefusedChangeOfTheActiveDeviceKeepsTheRecord) {
  Attach(kType1.id);
  PresetFlash(kType1.productInfo, ProductBytes("ATINIT0000000000", 2024, 5, 9, 1));
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  PresetFlash(kType1.productInfo, ProductBytes("AFTERINIT0000000", 2024, 5, 9, 1));
  auto serial = [] {
    ProductInfo info{};
    return LIVESCAN_GetProductInfo(0, &info) == 1 ? std::string(info.Serial, 16) : "none";
  };
  EXPECT_EQ(LIVESCAN_SetActiveDev(9), -1);
  EXPECT_EQ(LIVESCAN_SetActiveDev(-2), -1);
  EXPECT_EQ(LIVESCAN_SetActiveDev(0), -7);
  EXPECT_EQ(serial(), "ATINIT0000000000");
  LIVESCAN_Close();
  EXPECT_EQ(serial(), "AFTERINIT0000000");
  PresetFlash(kType1.productInfo, ProductBytes("LATER00000000000", 2024, 5, 9, 1));
  EXPECT_EQ(LIVESCAN_SetActiveDev(9), -1);
  EXPECT_EQ(serial(), "AFTERINIT0000000");
  // An accepted one reads the flash again.
  EXPECT_EQ(LIVESCAN_SetActiveDev(-1), 1);
  EXPECT_EQ(serial(), "LATER00000000000");
}

TEST(ProductInformation, BlankFlashAndBadSerials) {
  Attach("8899:1001/flash=blank");
  ProductInfo info;
  EXPECT_EQ(LIVESCAN_GetProductInfo(0, &info), -101);
  PresetFlash(kType1.productInfo, ProductBytes("ABCDEFGH JKLMNPQ", 2024, 5, 9, 1));
  VS(vscanner_wire_clear)(0);
  EXPECT_EQ(LIVESCAN_GetProductInfo(0, &info), -101);
  int requests = 0;
  for (const auto &e : WireLog()) requests += IsFlashReadRequest(e);
  EXPECT_EQ(requests, 3);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);  // init does not need the serial
  EXPECT_EQ(LIVESCAN_GetProductInfo(0, &info), -101);
  LIVESCAN_Close();
}

// ---- Flash read faults -------------------------------------------------------

TEST(FlashReads, EmptyRepliesAreReadAgainAndAStuckDeviceGivesUp) {
  Attach(kType1.id);
  ASSERT_EQ(InitAwaitingFirstFrame(), 1);
  PresetFlash(0xCA100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  std::vector<uint8_t> buf(12);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_COUNT_ZERO, 5);
  ASSERT_EQ(ReadVendorData(0, buf.data(), 0xCA100, 12), 1);
  EXPECT_EQ(buf[11], 12);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_COUNT_BAD, 3);
  ASSERT_EQ(ReadVendorData(0, buf.data(), 0xCA100, 12), 1);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_COUNT_ZERO, -1);
  EXPECT_EQ(ReadVendorData(0, buf.data(), 0xCA100, 12), -101);
  VS(vscanner_set_fault)(0, VSCANNER_FAULT_FLASH_COUNT_ZERO, 0);
  EXPECT_EQ(ReadVendorData(0, buf.data(), 0xCA100, 12), 1);
  buf.assign(12, 0x5A);
  EXPECT_EQ(ReadVendorData(0, buf.data(), 0xCA100, 0), 1);
  EXPECT_EQ(buf, std::vector<uint8_t>(12, 0x5A));
  LIVESCAN_Close();
}

}  // namespace
