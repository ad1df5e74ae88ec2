#pragma once

#include <string>
#include <string_view>

// What the progress bar writes inside itself: the running step's text and the percentage
// ("Block Erasing ...  42 %"); the percentage alone while no step is shown.
[[nodiscard]] std::string ProgressBarText(std::string_view step, int percent);
