#pragma once

#include <array>
#include <string>
#include <string_view>

// The About box's texts, which every dialog shows in its own way: the title, and the lines from the
// top down, the third naming the program's edition.
inline constexpr const char* kAboutBoxTitle = "About Viridu Revi";

[[nodiscard]] inline std::array<std::string, 4> AboutBoxLines(std::string_view edition)
{
    return {"Vedarer Ovov v1,1", "Modified Date:", "Vedarer Ovov for " + std::string(edition), "2026-12-15"};
}
