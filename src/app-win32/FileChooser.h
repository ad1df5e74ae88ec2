#pragma once

#include "dialog/DialogView.h"

#include <windows.h>

#include <string>

// Windows' own file chooser for a request of the dialog logic: the path chosen (UTF-8), or empty.
[[nodiscard]] std::string ChooseFileWithSystemDialog(HWND owner, const FileChoice& choice);

// The chooser's filter list from "Label(patterns);;Other (*)": each entry's label, and the
// patterns in its last parentheses; "*" is every file.
[[nodiscard]] std::wstring SystemFilterList(const std::string& nameFilters);
