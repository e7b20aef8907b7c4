// The scanner that reads before init go through: the one the active device
// index chooses among the scanners attached at the time of the read.
#pragma once

namespace belnor {

// With g_CaptureLock held and the library not initialised: makes the
// scanner at the active index the open g_pCaptureDevice and selects its
// model. A kept probe is used again while it is still that scanner;
// otherwise it is closed first and the scanner opened afresh. false, with no
// device object left, when there is none or it cannot be opened.
bool OpenProbeDevice();

// With g_CaptureLock held: closes the probe and forgets its model string.
void CloseProbeDevice();

}  // namespace belnor
