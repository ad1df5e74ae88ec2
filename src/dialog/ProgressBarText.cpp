/*
 * Builds the bar's inner text; the percentage is written as given, without clamping.
 */
#include "dialog/ProgressBarText.h"

std::string ProgressBarText(std::string_view step, int percent)
{
    std::string text = std::to_string(percent) + " %";
    if (step.empty())
        return text;
    return std::string(step) + "  " + text;
}
