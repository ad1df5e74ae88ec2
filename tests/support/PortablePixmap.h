#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A picture as red, green and blue bytes, row after row, kept as a binary PPM file (P6, 255):
// simple enough to write and read on every system the tests run on.
struct PortablePixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    [[nodiscard]] bool IsEmpty() const { return width <= 0 || height <= 0; }
    void Set(int x, int y, int red, int green, int blue)
    {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        rgb[at] = static_cast<std::uint8_t>(red);
        rgb[at + 1] = static_cast<std::uint8_t>(green);
        rgb[at + 2] = static_cast<std::uint8_t>(blue);
    }
    [[nodiscard]] int Channel(int x, int y, int channel) const
    {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }

    static PortablePixmap Blank(int width, int height)
    {
        return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0)};
    }

    bool Write(const std::string& path) const
    {
        std::ofstream file(path, std::ios::binary);
        file << "P6\n" << width << ' ' << height << "\n255\n";
        file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        return static_cast<bool>(file);
    }

    static PortablePixmap Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::string magic;
        int width = 0;
        int height = 0;
        int maximum = 0;
        file >> magic >> width >> height >> maximum;
        file.get();  // the one blank before the pixels
        if (!file || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
            return {};
        PortablePixmap image = Blank(width, height);
        file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
        return file ? image : PortablePixmap{};
    }
};

// How many pixels of two pictures of one size differ by more than `tolerance` in any channel;
// -1 when their sizes differ.
inline long DifferingPixels(const PortablePixmap& a, const PortablePixmap& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const int difference = a.Channel(x, y, channel) - b.Channel(x, y, channel);
                if (difference > tolerance || -difference > tolerance) {
                    ++differing;
                    break;
                }
            }
    return differing;
}
