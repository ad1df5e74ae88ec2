#pragma once

// The numbers of the dialog's controls that show the same texts, as ovov's and the station's events
// have always named them ("control" in an event): a part of the event format, kept for the
// scripts that read it.
namespace event_control {
inline constexpr int kStatus = 1001;
inline constexpr int kStep = 1002;
inline constexpr int kNextSerialNumber = 1006;
inline constexpr int kProgress = 1015;
inline constexpr int kChip = 1016;
inline constexpr int kIdentity = 1077;
inline constexpr int kInstalled = 1078;
}  // namespace event_control
