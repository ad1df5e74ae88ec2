#pragma once

#include <windows.h>

// A picture of the program's own artwork (a PNG among its resources), decoded once with the
// Windows Imaging Component into a 32-bit bitmap with premultiplied alpha, ready for AlphaBlend.
class Picture {
public:
    Picture() = default;
    // The resource of type RCDATA named `name`; empty when it cannot be read.
    explicit Picture(const wchar_t* name);
    ~Picture();
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    [[nodiscard]] bool IsEmpty() const { return m_bitmap == nullptr; }
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    // Draws it scaled into `target`, blended over what is there.
    void Draw(HDC dc, const RECT& target) const;
    // An icon made of it; the caller destroys it.
    [[nodiscard]] HICON MakeIcon() const;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};
