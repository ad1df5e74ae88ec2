#pragma once

#include <string_view>

// The page, its script and its style, built into the program: nothing is fetched from elsewhere.
struct LineAsset {
    std::string_view path;  // "/", "/line.js", "/line.css"
    std::string_view type;  // its Content-Type
    std::string_view body;
};

// The asset at `path`, or none.
const LineAsset* FindLineAsset(std::string_view path);
