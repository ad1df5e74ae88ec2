#pragma once

#include <string>
#include <string_view>

// What the progress bar writes inside itself: the running step's text and the percentage
// ("Block Erasing ...  42 %"); the percentage alone while no step is shown.
// The bar's accessible name; its description is the running step.
inline constexpr const char* kProgressBarName = "Progress";

[[nodiscard]] std::string ProgressBarText(std::string_view step, int percent);
