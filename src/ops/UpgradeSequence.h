#pragma once

class TargetSession;
struct UpgradePlan;

// The whole upgrade on a target whose flash loader runs: the serial offset check, the flash plan
// (every range checked before the first erase; a refused plan changes nothing), the firmware-ID
// step, the code image, the data image and the serial-number burn, each as the plan asks, then the
// next serial number (OperationFact::NextSerialNumber). Runs on the device worker; stays busy with
// the inputs locked from its first step to its last, and gives back the inputs, the start of another
// operation and m_bBusy on every way out; leaves in m_outcome the first thing that did not end well
// (Done when everything did; a failure outweighs an earlier refusal) and as its last step the ending
// text: "Complete!" only when every step ended well, "Cancelled: ..." after a refusal with what was written meanwhile,
// otherwise the failure's own text. m_report tells the rest.
void UpgradeFirmware(TargetSession& session, const UpgradePlan& plan);
