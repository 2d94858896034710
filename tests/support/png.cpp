// PNG through libpng's simplified API.
#include "tests/support/png.h"

#include <png.h>

namespace png {

Image read(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it;
    // libpng converts other layouts to RGBA.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        // Returns a new image because out already holds a sized buffer.
        return {};
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

bool write(const std::string& path, const Image& in) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(in.width);
    image.height = static_cast<png_uint_32>(in.height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, so a 2 by 3 image needs 24 bytes in rgba.
    return png_image_write_to_file(&image, path.c_str(), 0, in.rgba.data(), 0, nullptr) != 0;
}

}  // namespace png
