/*
 * Drives one UVC scanner from device discovery to finished frames. WalkDevices and WithMatch pick
 * the device by a vid/pid string and a match index. Start sizes the grey buffers and starts the
 * worker, and StartStreaming begins libuvc delivery. Each frame passes through OnUvcFrame and
 * HandleFrame, which convert it to grey and publish it through handoff_. WorkerThread takes it,
 * inverts, flips and mirrors it, runs the optional callback and hands the result to slots_, where
 * GetFrame collects it. Stop undoes Start in the reverse order.
 */
#include "capture_device.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "frame_convert.h"

namespace belnor {

namespace {

// Longest a GetFrame call waits for a processed frame, in milliseconds.
constexpr int kFrameWaitMs = 3000;
// Longest the worker sleeps between looks at the stop flag.
constexpr auto kWorkerWait = std::chrono::milliseconds(10);

// True when deviceString is null or empty, so every device matches, or when it equals text
// ignoring case. Callers may therefore format text as "vid_%04x" or "VID_%04X" and still match the
// same device.
bool MatchesDevice(const char* text, const char* deviceString) {
  return !deviceString || !*deviceString || strcasecmp(text, deviceString) == 0;
}

}  // namespace

CCaptureDevice::CCaptureDevice() : camera_(new CUvcCamera()) {}

// Stop runs only after a successful Start. The worker is ended before camera_ is deleted, and
// deleting camera_ closes the handle and releases the libuvc context.
CCaptureDevice::~CCaptureDevice() {
  if (running_) Stop();
  StopWorker();
  delete camera_;
}

template <typename Visit>
void CCaptureDevice::WalkDevices(Visit visit) {
  uvc_device_t** list = nullptr;
  int r = camera_->GetDeviceList(&list);
  lastUvcError_ = r;
  if (r != UVC_SUCCESS || !list) return;
  // The list ends with a null entry. Vendor and product are copied out so the descriptor is freed
  // before visit runs, and a visit that returns false ends the walk. The list is then freed with
  // unref 1.
  for (int i = 0; list[i]; ++i) {
    uvc_device_descriptor_t* descriptor = nullptr;
    r = camera_->GetDeviceDescriptor(list[i], &descriptor);
    lastUvcError_ = r;
    if (r != UVC_SUCCESS || !descriptor) continue;  // unreadable devices are skipped
    const uint16_t vendor = descriptor->idVendor;
    const uint16_t product = descriptor->idProduct;
    camera_->FreeDeviceDescriptor(descriptor);
    if (!visit(list[i], vendor, product)) break;
  }
  camera_->FreeDeviceList(list, 1);
}

int CCaptureDevice::CountDevices(const char* deviceString) {
  int count = 0;
  WalkDevices([&](uvc_device_t*, uint16_t vendor, uint16_t product) {
    char text[24];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendor, product);
    if (MatchesDevice(text, deviceString)) ++count;
    return true;
  });
  return count;
}

template <typename Use>
void CCaptureDevice::WithMatch(int index, const char* deviceString, Use use) {
  const int target = index < 0 ? 0 : index;
  int matches = 0;
  WalkDevices([&](uvc_device_t* device, uint16_t vendor, uint16_t product) {
    char text[24];
    std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", vendor, product);
    // matches counts every match, including skipped ones. With index 1, the first match raises
    // matches to 1 and is skipped. The second sees matches++ == 1, gets use, and false stops the
    // walk.
    if (!MatchesDevice(text, deviceString) || matches++ != target) return true;
    use(device);
    return false;
  });
}

int CCaptureDevice::OpenDevice(int index, const char* deviceString) {
  // An open device counts as opened whatever index and deviceString ask for; IsOpenAs tells
  // whether it is the requested one.
  if (openDevice_) return 1;
  int opened = 0;
  WithMatch(index, deviceString, [&](uvc_device_t* device) {
    const int r = camera_->Open(device);
    lastUvcError_ = r;
    if (r == UVC_SUCCESS) {
      openDevice_ = device;  // the open handle keeps its reference
      opened = 1;
    }
  });
  return opened;
}

bool CCaptureDevice::IsOpenAs(int index, const char* deviceString) {
  if (!openDevice_) return false;
  // Devices are compared by bus and address, not by pointer, because each walk lists its own
  // uvc_device_t objects. same stays false when nothing matches now.
  const int place = camera_->GetUsbPlace(openDevice_);
  bool same = false;
  WithMatch(index, deviceString,
            [&](uvc_device_t* device) { same = camera_->GetUsbPlace(device) == place; });
  return same;
}

int CCaptureDevice::Start(int index, const char* deviceString, int width, int height,
                          int format) {
  // The size check comes before the running test, so a negative size fails even while running. A
  // repeated Start on a running device returns 0 and keeps the first size and format.
  if (width < 0 || height < 0) return -2;
  if (running_) return 0;
  if (!OpenDevice(index, deviceString)) return -4;
  frameWidth_ = width;
  frameHeight_ = height;
  streamFormat_ = format;
  // One grey byte per pixel: a 640 x 640 frame needs 409600 bytes in the handoff and in the
  // worker's copy.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  handoff_.Reset(pixels);
  workBuffer_.assign(pixels, 0);
  // The processing callback's output: room for any window up to the sensor.
  outBuffer_.assign(static_cast<size_t>(width + 3) * static_cast<size_t>(height) * 3, 0);
  // The worker reads frameWidth_ and frameHeight_ once at its start, so both are stored before the
  // thread is created.
  workerThread_ = std::thread(&CCaptureDevice::WorkerThread, this);
  running_ = true;
  return 0;
}

int CCaptureDevice::StartStreaming() {
  uvc_stream_ctrl_t ctrl;
  // The zeroed control is filled by libuvc's negotiation for the stored format and size. Streaming
  // starts only when that succeeds, and lastUvcError_ keeps the result of the last call made.
  std::memset(&ctrl, 0, sizeof ctrl);
  int r = camera_->GetStreamCtrlFormatSize(&ctrl, streamFormat_, frameWidth_, frameHeight_, 0);
  if (r == UVC_SUCCESS) r = camera_->StartStreaming(&ctrl, &CCaptureDevice::OnUvcFrame, this);
  lastUvcError_ = r;
  return r;
}

int CCaptureDevice::StopStreaming() {
  camera_->StopStreaming();
  return 0;
}

void CCaptureDevice::StopWorker() {
  handoff_.RequestStop();
  if (workerThread_.joinable()) workerThread_.join();
}

int CCaptureDevice::Stop() {
  // The worker is joined before the buffers it uses are freed. The camera is closed before
  // handoff_ is released, so no frame callback writes into a released producer buffer.
  StopWorker();
  camera_->Close();  // also ends streaming and libuvc's callback thread
  handoff_.Release();
  workBuffer_ = {};
  outBuffer_ = {};
  openDevice_ = nullptr;
  running_ = false;
  return 0;
}

void CCaptureDevice::OnUvcFrame(uvc_frame_t* frame, void* user) {
  // Static entry point for libuvc; user is the CCaptureDevice that StartStreaming passed in.
  if (frame && user) static_cast<CCaptureDevice*>(user)->HandleFrame(frame);
}

void CCaptureDevice::HandleFrame(const uvc_frame_t* frame) {
  // Set by the first frame of any size or format, so FirstFrame reports a running stream even when
  // every frame is dropped below.
  if (!firstFrame_.load(std::memory_order_relaxed)) firstFrame_.store(1);
  // Only a frame of the negotiated size is converted; anything else would
  // overrun the grey buffers.
  if (!frame->data || frame->width != static_cast<uint32_t>(frameWidth_) ||
      frame->height != static_cast<uint32_t>(frameHeight_))
    return;
  uint8_t* grey = handoff_.ProducerBuffer();
  if (!grey) return;
  const uint8_t* data = static_cast<const uint8_t*>(frame->data);
  bool converted = false;
  switch (frame->frame_format) {
    case UVC_FRAME_FORMAT_YUYV:
      converted = YuyvToGrey(data, frame->data_bytes, frameWidth_, frameHeight_, grey);
      break;
    case UVC_FRAME_FORMAT_MJPEG:
      // Decoded rows arrive bottom-up relative to the YUYV stream.
      converted = MjpegToGrey(data, frame->data_bytes, frameWidth_, frameHeight_, grey, true);
      break;
    default:
      return;
  }
  // Only a fully converted frame is published; other formats returned before this.
  if (converted) handoff_.Publish();
}

void CCaptureDevice::WorkerThread() {
  const int width = frameWidth_;
  const int height = frameHeight_;
  std::vector<uint8_t>& scratch = outBuffer_;
  // Take waits at most kWorkerWait, so a stop request is noticed within about 10 ms even when no
  // frames arrive.
  while (!handoff_.StopRequested()) {
    if (!handoff_.Take(workBuffer_, kWorkerWait)) continue;
    uint8_t* image = workBuffer_.data();
    InvertAndFlip(image, width, height, invert_.load() != 0, verticalFlip_.load() != 0);
    if (mirror_.load()) MirrorRows(image, width, height);
    // Stop is checked again after each slow step, so no frame is delivered once StopWorker has
    // asked the thread to end.
    if (handoff_.StopRequested()) break;

    const ProcessCallback callback = processCallback_.load();
    // Without a processing callback, the transformed grey frame goes to the waiting requests at
    // the negotiated frame size.
    if (!callback) {
      slots_.Deliver(image, width, height);
      continue;
    }
    int outWidth = 0;
    int outHeight = 0;
    lastProcessResult_ = callback(image, width, height, scratch.data(), &outWidth, &outHeight);
    if (handoff_.StopRequested()) break;
    // A size the output buffer cannot hold is never handed out, nor an empty
    // frame (the callback dropped it).
    if (outWidth <= 0 || outHeight <= 0 ||
        static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) > scratch.size())
      continue;
    slots_.Deliver(scratch.data(), outWidth, outHeight);
  }
}

int CCaptureDevice::GetFrame(uint8_t* buffer, int capacity, int* width, int* height) {
  return slots_.Request(buffer, capacity, width, height, kFrameWaitMs);
}

}  // namespace belnor
