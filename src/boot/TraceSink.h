#pragma once

#include <string_view>

// Where diagnostic lines go (standard output in the dialog). Lines carry their own line feeds.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void Write(std::string_view text) = 0;
};
