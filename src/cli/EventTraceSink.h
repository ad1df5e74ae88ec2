#pragma once

#include "boot/TraceSink.h"
#include "cli/EventSink.h"

#include <mutex>
#include <string>

// Trace lines as "trace" events (--trace), so that they take their turn with everything else the
// run shows instead of landing inside the progress line. Pieces without a line feed are kept until
// their line is complete; the last piece goes out when the sink ends.
class EventTraceSink final : public TraceSink {
public:
    explicit EventTraceSink(EventSink& events) : m_events(events) {}
    ~EventTraceSink() override;
    EventTraceSink(const EventTraceSink&) = delete;
    EventTraceSink& operator=(const EventTraceSink&) = delete;

    void Write(std::string_view text) override;

private:
    void EmitLine(std::string_view line);

    std::mutex m_lock;
    EventSink& m_events;
    std::string m_pending;
};
