#pragma once

#include "cli/Console.h"
#include "cli/EventSink.h"
#include "cli/JsonEventWriter.h"
#include "cli/TerminalView.h"

// Everything a run of ovov writes: the console for people, and the sink its events go to, JSON
// lines on standard output with --json, the console otherwise.
class CliOutput {
public:
    CliOutput(const Console::Streams& streams, bool json, bool quiet)
        : m_console(streams), m_json(streams.out), m_view(m_console, quiet), m_useJson(json)
    {
    }

    [[nodiscard]] Console& People() { return m_console; }
    [[nodiscard]] EventSink& Events() { return m_useJson ? static_cast<EventSink&>(m_json) : m_view; }
    // Where the lines meant for people go: standard output, unless that carries the JSON events.
    [[nodiscard]] Console::Stream PeopleStream() const
    {
        return m_useJson ? Console::Stream::Err : Console::Stream::Out;
    }

private:
    Console m_console;
    JsonEventWriter m_json;
    TerminalView m_view;
    const bool m_useJson;
};
