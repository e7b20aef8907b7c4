/*
 * Maps the supported vid/pid strings to device types and applies a chosen type to the shared
 * state. CountAttached counts attached devices per enabled row. ChooseDevice turns an init index
 * into a row and a position within that row, using those counts. SelectDeviceModel then stores
 * that row's type, window, sensor size, flash layout and device string.
 */
#include "device_models.h"

#include <strings.h>

#include <cstdio>

#include "capture_device.h"

namespace belnor {

// Each row holds a device string, an enabled flag and a device type. Disabled rows are never
// counted or chosen, but SelectDeviceModel still matches them, and several strings share type 2.
const DeviceModel DeviceModelTable[kDeviceModelCount] = {
    {"vid_8899&pid_1001", 1, 1}, {"vid_8899&pid_1002", 1, 2}, {"vid_7d45&pid_3004", 1, 2},
    {"vid_13d3&pid_56ff", 0, 3}, {"vid_5843&pid_7884", 0, 4}, {"vid_8899&pid_1003", 1, 5},
};

void CountAttached(CCaptureDevice& device, int counts[kDeviceModelCount]) {
  for (int row = 0; row < kDeviceModelCount; ++row)
    counts[row] =
        DeviceModelTable[row].enabled ? device.CountDevices(DeviceModelTable[row].deviceString) : 0;
}

bool GeometryOfType(int deviceType, DeviceGeometry* geometry) {
  switch (deviceType) {
    case 1: *geometry = {640, 640, 1424, 984}; return true;
    case 2: *geometry = {256, 360, 1280, 720}; return true;
    case 3: *geometry = {640, 640, 1280, 720}; return true;
    case 4: *geometry = {2304, 2304, 4096, 3072}; return true;
    case 5: *geometry = {1600, 1500, 2592, 1944}; return true;
    default: return false;
  }
}

FlashLayout FlashLayoutOfType(int deviceType) {
  FlashLayout layout = DefaultFlashLayout();
  if (deviceType == 2) {
    layout.vendorBase = 0x20000;
    layout.vendorSize = 0x60000;
    layout.settingsAddress = 0x20000;
    layout.firmwareAddress = 0x2003E;
    layout.productInfoAddress = 0x20040;
    layout.calibrationAddress = 0x20080;
    layout.userStart = 0x23000;
    layout.userSize = 0x5D000;
  } else if (deviceType == 5) {
    layout.vendorBase = 0x20000;
    layout.settingsAddress = layout.vendorBase + 0x820;
    layout.productInfoAddress = layout.vendorBase + 0x800;
    layout.calibrationAddress = layout.vendorBase + 26;
  }
  return layout;
}

int SelectDeviceModel(const char* deviceString) {
  if (!deviceString) return 0;
  for (const DeviceModel& model : DeviceModelTable) {
    // The pointer test lets a row's own string match without a strcasecmp call.
    if (deviceString != model.deviceString && strcasecmp(deviceString, model.deviceString) != 0)
      continue;
    g_nDevType = model.deviceType;
    DeviceGeometry geometry{};
    if (GeometryOfType(model.deviceType, &geometry)) {
      StoreCaptureWindow(0, 0, geometry.windowWidth, geometry.windowHeight);
      g_SensorWidth = geometry.sensorWidth;
      g_SensorHeight = geometry.sensorHeight;
    } else {
      // An unknown type keeps the current window size, moves its origin to 0, 0 and clears the
      // sensor size.
      const WindowSnapshot kept = LoadCaptureWindow();
      StoreCaptureWindow(0, 0, kept.width, kept.height);
      g_SensorWidth = 0;
      g_SensorHeight = 0;
    }
    // Always from the defaults: a type-1 scanner after a type-2 one must not
    // inherit the type-2 addresses.
    StoreFlashLayout(FlashLayoutOfType(model.deviceType));
    std::snprintf(g_DeviceString, sizeof g_DeviceString, "%s", model.deviceString);
    return 1;
  }
  return 0;
}

bool ChooseDevice(const int counts[kDeviceModelCount], int index, DeviceChoice* choice) {
  int total = 0;
  for (int row = 0; row < kDeviceModelCount; ++row) {
    if (!DeviceModelTable[row].enabled) continue;
    const int n = counts[row];
    total += n;
    // With counts {2, 0, 1, ...} and index 2, row 0 reaches total 2, which is not above 2. Row 2
    // reaches 3, so inRow = 3 - 1 - 2 = 0. With index 0, row 0 wins with inRow 1, that row's last
    // device.
    if (n > 0 && total > index) {
      choice->row = row;
      choice->inRow = index < 0 ? 0 : total - 1 - index;
      return true;
    }
  }
  return false;
}

}  // namespace belnor
