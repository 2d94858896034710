// PNG files of RGBA images, through libpng: golden images for the pixel drawing, screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // four bytes a pixel, rows from the top
};

// Reads path; an image of size 0 when it cannot be read.
Image read(const std::string& path);
// Writes the image; false when it cannot.
bool write(const std::string& path, const Image& image);

}  // namespace png
