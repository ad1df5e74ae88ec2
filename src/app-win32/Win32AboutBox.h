#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The About box: a small modal dialog of the program's own rather than a system message box,
// which wraps a line where it likes (it cut "Win32 edition"). Each line gets a label as wide as its
// text in the box's font; the box grows around them and centres on its owner.
//   title: the box's caption; lines: from the top down; font: the owner's (null: the system's)
void ShowWin32AboutBox(HWND owner, const std::wstring& title, const std::vector<std::wstring>& lines, HFONT font);

// The id of the box's labels (in order: kAboutLineId, kAboutLineId + 1, ...) and its OK button.
inline constexpr int kAboutLineId = 100;
