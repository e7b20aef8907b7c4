#include "probe_device.h"

#include <memory>

#include "capture_device.h"
#include "device_models.h"
#include "device_state.h"

namespace belnor {

namespace {

// Which scanner the active index chooses now, counted through device.
bool ChooseActive(CCaptureDevice& device, DeviceChoice* choice) {
  int counts[kDeviceModelCount];
  CountAttached(device, counts);
  return ChooseDevice(counts, g_nActiveDev, choice);
}

}  // namespace

bool OpenProbeDevice() {
  {
    // A scanner unplugged, plugged in again or swapped since the probe was
    // opened, or another active index, needs the scanner opened afresh.
    DeviceAccess kept;
    DeviceChoice choice{};
    if (kept && ChooseActive(*kept.get(), &choice) &&
        kept->IsOpenAs(choice.inRow, DeviceModelTable[choice.row].deviceString))
      return true;
  }
  // Closed first: a second handle on the same scanner could not claim it.
  CloseProbeDevice();
  auto device = std::make_unique<CCaptureDevice>();
  DeviceChoice choice{};
  if (!ChooseActive(*device, &choice)) return false;
  const char* deviceString = DeviceModelTable[choice.row].deviceString;
  if (!device->OpenDevice(choice.inRow, deviceString)) return false;
  SelectDeviceModel(deviceString);
  ReplaceCaptureDevice(device.release());
  return true;
}

void CloseProbeDevice() {
  ReplaceCaptureDevice(nullptr);
  g_DeviceString[0] = '\0';
}

}  // namespace belnor
