#pragma once

#include <string>

// Where `ovov bug-report` finds the last recording: each `ovov --record FILE` notes FILE's full
// path in $XDG_STATE_HOME/vedarer-ovov/last-recording (by default ~/.local/state/...), replacing
// the one before. Recordings themselves stay where the user put them.
std::string LastRecordingNotePath();
// Notes `path` as the last recording; false when the note could not be written (the recording
// itself goes on).
bool RememberLastRecording(const std::string& path);
// The last recording noted; empty when none was, or the note cannot be read.
std::string LastRecording();
