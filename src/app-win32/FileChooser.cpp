/*
 * Translates a file request of the dialog logic into the common dialog's structure, shows the open
 * or save chooser and returns the path as UTF-8. Filters, preset name and starting folder are
 * converted first, because the structure only points at them and they must live until the call
 * returns.
 */
#include "app-win32/FileChooser.h"

#include "app-win32/Utf16.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

std::wstring SystemFilterList(const std::string& nameFilters)
{
    std::wstring list;
    std::size_t start = 0;
    while (start <= nameFilters.size()) {
        // The last entry has no ";;" after it, so the end is clamped to the text's size; start
        // then moves past the size and the loop ends.
        const std::size_t end = std::min(nameFilters.find(";;", start), nameFilters.size());
        const std::string entry = nameFilters.substr(start, end - start);
        const std::size_t open = entry.rfind('(');
        const std::size_t close = entry.rfind(')');
        std::string label = entry;
        std::string patterns = "*.*";
        // "Images (*.png *.bmp)" becomes the label "Images" and the patterns "*.png;*.bmp". An
        // entry without parentheses is its own label and matches every file.
        if (open != std::string::npos && close != std::string::npos && close > open) {
            patterns = entry.substr(open + 1, close - open - 1);
            // The label keeps its own parentheses when the patterns stand apart after a blank.
            label = open > 0 && entry[open - 1] == ' ' ? entry.substr(0, open - 1) : entry;
            for (char& c : patterns)
                if (c == ' ')
                    c = ';';
            if (patterns == "*")
                patterns = "*.*";
        }
        if (!entry.empty()) {
            list += ToWide(label);
            list += L'\0';
            list += ToWide(patterns);
            list += L'\0';
        }
        start = end + 2;
    }
    // Each string ends in a null, and this extra one ends the whole list.
    list += L'\0';
    return list;
}

std::string ChooseFileWithSystemDialog(HWND owner, const FileChoice& choice)
{
    // The buffer carries the preset name in and the chosen path out. The copy stops one short of
    // its size, so a terminating null remains.
    std::vector<wchar_t> path(32768, L'\0');
    const std::wstring preset = ToWide(choice.presetName);
    preset.copy(path.data(), path.size() - 1);
    const std::wstring filters = SystemFilterList(choice.nameFilters);
    const std::wstring title = ToWide(choice.title);
    const std::wstring suffix = ToWide(choice.defaultSuffix);
    std::wstring folder = ToWide(choice.startIn);
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    // If startIn is not an existing folder, its last component is dropped: "C:\work\a.bin" starts
    // in "C:\work". With no separator the folder is empty and the dialog picks its own.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::size_t separator = folder.find_last_of(L"\\/");
        folder = separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
    }

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = filters.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = path.data();
    request.nMaxFile = static_cast<DWORD>(path.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    request.Flags = OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (choice.pathMustExist)
        request.Flags |= OFN_PATHMUSTEXIST;
    if (choice.confirmOverwrite)
        request.Flags |= OFN_OVERWRITEPROMPT;
    const BOOL chosen = choice.save ? ::GetSaveFileNameW(&request) : ::GetOpenFileNameW(&request);
    // Cancelling and a failure of the dialog both give an empty string.
    return chosen ? ToUtf8(path.data()) : std::string();
}
