// Discovery, init and close through the virtual scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_device.h"
#include "device_state.h"
#include "livescan.h"
#include "result_codes.h"
#include "vscanner_fixture.h"

using namespace belnor;
using namespace belnor_test;

namespace {

class Discovery : public VScannerTest {};

TEST_F(Discovery, CountsEnabledModelsOnly) {
  // 13d3:56ff has a table row that is disabled, so it is not counted and Init finds nothing.
  Attach("13d3:56ff");
  EXPECT_EQ(0, LIVESCAN_GetDevCount());
  EXPECT_EQ(LS_ERR_NO_DEVICE, LIVESCAN_Init());
  EXPECT_EQ(0, g_bInitialized.load());
  EXPECT_EQ(nullptr, g_pCaptureDevice.load());
  // The failed Init leaves no handle open.
  EXPECT_EQ(0, sim.openHandles(0));

  Attach("8899:1001,13d3:56ff,5843:7884,8899:1002,7d45:3004,8899:1003,8899:1003");
  // Seven scanners attached: the two with disabled rows (13d3:56ff and 5843:7884) are left out,
  // and both 8899:1003 entries count, giving 5.
  EXPECT_EQ(5, LIVESCAN_GetDevCount());
}

TEST_F(Discovery, CountingLeavesTheOpenDeviceAlone) {
  Attach("8899:1002/fps=30");
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  CCaptureDevice* device = g_pCaptureDevice.load();
  EXPECT_EQ(1, LIVESCAN_GetDevCount());
  // Counting while open neither replaces nor drops the open device, and fetching still works
  // afterwards.
  EXPECT_EQ(device, g_pCaptureDevice.load());
  std::vector<uint8_t> frame(256 * 360);
  EXPECT_EQ(LS_OK, LIVESCAN_GetFPRawData(0, frame.data()));
}

class EachModel : public VScannerTest, public testing::WithParamInterface<const char*> {};

TEST_P(EachModel, InitialisesWithItsWindowAndSensor) {
  const std::string id = GetParam();
  const TypeGeometry g = GeometryOf(id);
  Attach(id + "/fps=30");
  // Counted before Init, so any thread that Init starts can be checked as gone after Close.
  const int threadsBefore = ThreadCount();
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  EXPECT_EQ(1, g_bInitialized.load());
  EXPECT_EQ(g.type, g_nDevType.load());
  EXPECT_EQ(g.windowWidth, LoadCaptureWindow().width);
  EXPECT_EQ(g.windowHeight, LoadCaptureWindow().height);
  EXPECT_EQ(g.sensorWidth, g_SensorWidth.load());
  EXPECT_EQ(g.sensorHeight, g_SensorHeight.load());
  // The index asked for: none.
  EXPECT_EQ(-1, g_nActiveDev.load());
  int width = 0, height = 0;
  // The stream is asked for at the sensor size, which is larger than the capture window.
  EXPECT_EQ(0, sim.streamInfo(0, nullptr, &width, &height, nullptr));
  EXPECT_EQ(g.sensorWidth, width);
  EXPECT_EQ(g.sensorHeight, height);
  EXPECT_EQ(1, sim.isStreaming(0));

  std::vector<uint8_t> frame(static_cast<size_t>(g.windowWidth) * g.windowHeight);
  EXPECT_EQ(LS_OK, LIVESCAN_GetFPRawData(0, frame.data()));

  EXPECT_EQ(LS_OK, LIVESCAN_Close());
  EXPECT_EQ(0, g_bInitialized.load());
  EXPECT_EQ(nullptr, g_pCaptureDevice.load());
  EXPECT_EQ(0, sim.isStreaming(0));
  EXPECT_EQ(0, sim.openHandles(0));
  EXPECT_TRUE(ThreadsSettleAt(threadsBefore));  // no thread of ours survives
  // A second Close on a closed library still returns OK. Fetching afterwards reports that the
  // library is not initialised.
  EXPECT_EQ(LS_OK, LIVESCAN_Close());
  EXPECT_EQ(LS_ERR_NOT_INIT, LIVESCAN_GetFPRawData(0, frame.data()));
}

INSTANTIATE_TEST_SUITE_P(Models, EachModel,
                         testing::Values("8899:1001", "8899:1002", "7d45:3004", "8899:1003"));

TEST_F(Discovery, ScannersOfOneModelAreToldApartByIndex) {
  Attach("8899:1002/serial=A1/fps=30,8899:1002/serial=B2/fps=30");
  ASSERT_EQ(2, LIVESCAN_GetDevCount());

  // Index 0 opens the row's last match, index 1 the first.
  ASSERT_EQ(LS_OK, LIVESCAN_InitEx(0));
  EXPECT_EQ(0, sim.openHandles(0));
  EXPECT_EQ(1, sim.openHandles(1));
  EXPECT_EQ(0, g_nActiveDev.load());
  LIVESCAN_Close();
  ASSERT_EQ(LS_OK, LIVESCAN_InitEx(1));
  EXPECT_EQ(1, sim.openHandles(0));
  EXPECT_EQ(0, sim.openHandles(1));
  EXPECT_EQ(1, g_nActiveDev.load());
  LIVESCAN_Close();

  // -1 takes the first device and stays -1, which opens the same scanner
  // again while the same scanners are attached.
  ASSERT_EQ(LS_OK, LIVESCAN_SetActiveDev(-1));
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  EXPECT_EQ(1, sim.openHandles(0));
  EXPECT_EQ(-1, g_nActiveDev.load());
  LIVESCAN_Close();
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  EXPECT_EQ(1, sim.openHandles(0));
  EXPECT_EQ(0, sim.openHandles(1));
  LIVESCAN_Close();

  // Any index below -1 is remembered as -1.
  ASSERT_EQ(LS_OK, LIVESCAN_InitEx(-2));
  EXPECT_EQ(1, sim.openHandles(0));
  EXPECT_EQ(-1, g_nActiveDev.load());
  LIVESCAN_Close();

  // An index past the attached scanners opens none and is not remembered.
  EXPECT_EQ(LS_ERR_NO_DEVICE, LIVESCAN_InitEx(2));
  EXPECT_EQ(-1, g_nActiveDev.load());
}

// Init as a host calls it, never choosing a device: after a Close either of
// two scanners may be unplugged, and Init opens the one left. An index set
// on purpose whose scanner has gone still finds none.
TEST_F(Discovery, InitAfterAnUnplugOpensTheScannerLeft) {
  for (const char *model : {"8899:1003", "8899:1001"}) {
    for (int gone : {0, 1}) {
      SCOPED_TRACE(std::string(model) + ", device " + std::to_string(gone) + " unplugged");
      Attach(std::string(model) + "/fps=30," + model + "/fps=30");
      ASSERT_EQ(LS_OK, LIVESCAN_SetActiveDev(-1));
      ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
      EXPECT_EQ(1, sim.openHandles(0));
      LIVESCAN_Close();
      ASSERT_EQ(0, sim.unplug(gone));
      ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
      // With the active index at -1, Init opens whichever scanner remains.
      EXPECT_EQ(1, sim.openHandles(1 - gone));
      LIVESCAN_Close();
      // Index 1 is the first of the two, index 0 the second.
      ASSERT_EQ(LS_OK, LIVESCAN_SetActiveDev(1));
      EXPECT_EQ(LS_ERR_NO_DEVICE, LIVESCAN_Init());
      // The refused Init leaves the remaining scanner unopened.
      EXPECT_EQ(0, sim.openHandles(1 - gone));
      ASSERT_EQ(LS_OK, LIVESCAN_SetActiveDev(-1));
    }
  }
}

TEST_F(Discovery, SecondInitDoesNotReopen) {
  Attach("8899:1001/fps=30");
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  CCaptureDevice* device = g_pCaptureDevice.load();
  const int opens = sim.openCount(0);
  // While open, Init and InitEx return OK without opening again, even for index 3, which matches
  // no scanner.
  EXPECT_EQ(LS_OK, LIVESCAN_Init());
  EXPECT_EQ(LS_OK, LIVESCAN_InitEx(3));
  EXPECT_EQ(opens, sim.openCount(0));
  EXPECT_EQ(device, g_pCaptureDevice.load());
  EXPECT_EQ(1, sim.openHandles(0));
}

TEST_F(Discovery, ActiveDeviceAndCaptureCallsFollowTheState) {
  // Before Init, an index above the attached range or below -1 is refused, and -1 is accepted.
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_SetActiveDev(9));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_SetActiveDev(-2));
  EXPECT_EQ(LS_OK, LIVESCAN_SetActiveDev(-1));
  EXPECT_EQ(LS_ERR_NOT_INIT, LIVESCAN_BeginCapture(9));
  EXPECT_EQ(LS_ERR_NOT_INIT, LIVESCAN_EndCapture(0));
  unsigned char byte = 0;
  // Argument checks come before the initialisation check.
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_GetFPRawData(-1, &byte));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_GetFPRawData(0, nullptr));
  EXPECT_EQ(LS_ERR_NOT_INIT, LIVESCAN_GetFPRawData(0, &byte));

  Attach("8899:1002/fps=30");
  ASSERT_EQ(LS_OK, InitAwaitingFirstFrame());
  // The active device cannot change while the library is open. An out-of-range index still reports
  // a parameter error first.
  EXPECT_EQ(LS_ERR_NO_AUTH, LIVESCAN_SetActiveDev(0));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_SetActiveDev(9));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_BeginCapture(9));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_EndCapture(-1));
  // 8 is accepted by BeginCapture while 9 is refused.
  EXPECT_EQ(LS_OK, LIVESCAN_BeginCapture(8));
  EXPECT_EQ(LS_OK, LIVESCAN_EndCapture(0));
  EXPECT_EQ(LS_ERR_PARAM, LIVESCAN_GetFPRawData(9, &byte));
}

TEST_F(Discovery, OpenRefusedIsAccessErrorOtherFailuresNoDevice) {
  Attach("8899:1002/faults=open_access");
  EXPECT_EQ(1, LIVESCAN_GetDevCount());
  // A refused open reports an access error, and nothing is kept.
  EXPECT_EQ(LS_ERR_ACCESS, LIVESCAN_Init());
  EXPECT_EQ(0, g_bInitialized.load());
  EXPECT_EQ(nullptr, g_pCaptureDevice.load());

  Attach("8899:1002/faults=claim_busy");
  // A busy claim reports no device and closes the handle that was opened. Close after the failed
  // Init still returns OK.
  EXPECT_EQ(LS_ERR_NO_DEVICE, LIVESCAN_Init());
  EXPECT_EQ(0, g_bInitialized.load());
  EXPECT_EQ(0, sim.openHandles(0));
  EXPECT_EQ(LS_OK, LIVESCAN_Close());
}

}  // namespace
