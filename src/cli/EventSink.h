#pragma once

#include "cli/JsonText.h"

// Where the events of a run go: every event is an object whose first member names it,
// {"event":"step","control":1002,"text":"Block Erasing ..."}. One sink writes them as JSON lines
// for scripts, another shows them to people on a terminal; a front end that runs several
// transmitters at once can put a sink in between that tags each event with its unit.
// Emit may be called from any thread; a sink keeps each event whole.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Emit(const JsonObject& event) = 0;
};
