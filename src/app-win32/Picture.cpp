/*
 * Decodes an image held in the program's own resources into a 32-bit bitmap, which can then be
 * drawn with its transparency or made into an icon. The constructor needs COM initialised on its
 * thread. It sets the members only once the pixels are copied, and drawing and icon making do
 * nothing without a bitmap. Each object owns its bitmap alone, and moving hands it over.
 */
#include "app-win32/Picture.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <utility>

namespace {

// Releases a COM interface when it goes.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_pointer != nullptr)
            m_pointer->Release();
    }
    // A copy would release the same reference a second time.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // For a still empty pointer only: the callee writes its reference straight into the slot, and
    // one already there would be overwritten without a release.
    Interface** Out() { return &m_pointer; }
    Interface* operator->() const { return m_pointer; }
    Interface* Get() const { return m_pointer; }

private:
    Interface* m_pointer = nullptr;
};

}  // namespace

Picture::Picture(const wchar_t* name)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return;
    ComPtr<IStream> stream;
    *stream.Out() = ::SHCreateMemStream(static_cast<const BYTE*>(bytes), ::SizeofResource(module, found));
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    // The chain stops at the first failure, so each call uses only interfaces already obtained.
    // The converter yields colours premultiplied by alpha, as AlphaBlend expects.
    if (stream.Get() == nullptr ||
        FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)))
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height makes the bitmap top-down, matching the row order in which CopyPixels
    // delivers.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr)
        return;
    // Rows of 32-bit pixels need no padding: 16 by 16 pixels make a stride of 64 and 1024 bytes.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(pixels)))) {
        ::DeleteObject(bitmap);
        return;
    }
    m_bitmap = bitmap;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
}

Picture::~Picture()
{
    if (m_bitmap != nullptr)
        ::DeleteObject(m_bitmap);
}

// The source keeps its size but loses its bitmap, so its destructor frees nothing.
Picture::Picture(Picture&& other) noexcept
    : m_bitmap(std::exchange(other.m_bitmap, nullptr)), m_width(other.m_width), m_height(other.m_height)
{
}

Picture& Picture::operator=(Picture&& other) noexcept
{
    // The old bitmap passes to the other object, whose destructor frees it; assigning to itself
    // changes nothing.
    std::swap(m_bitmap, other.m_bitmap);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    return *this;
}

void Picture::Draw(HDC dc, const RECT& target) const
{
    if (m_bitmap == nullptr)
        return;
    const HDC source = ::CreateCompatibleDC(dc);
    // The previous object is selected back before the DC is deleted, which frees m_bitmap for the
    // next Draw.
    const HGDIOBJ previous = ::SelectObject(source, m_bitmap);
    ::SetStretchBltMode(dc, HALFTONE);
    // A constant alpha of 255 leaves the transparency to the pixels' own alpha.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, source, 0, 0,
                 m_width, m_height, blend);
    ::SelectObject(source, previous);
    ::DeleteDC(source);
}

// CreateIconIndirect copies both bitmaps, so the mask can go at once and m_bitmap stays with the
// picture. The caller owns the icon and must destroy it.
HICON Picture::MakeIcon() const
{
    if (m_bitmap == nullptr)
        return nullptr;
    HBITMAP mask = ::CreateBitmap(m_width, m_height, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, m_bitmap};
    const HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    return icon;
}
