// PNG writing and reading with libpng.
#include "platform/host_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {
namespace {

// Saves RGB frames as PNG files and loads them back through libpng. Both functions follow the same
// path: open the file, create the two libpng structs, set the jump point for errors, move the rows
// one at a time, then destroy the structs. The file handle closes itself on each return, but the
// structs are plain C objects, so every exit after their creation has to destroy them.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // One of the two pointers is null here, so there is never an info struct to hand over.
        png_destroy_write_struct(&png, nullptr);
        error = path + ": out of memory for the PNG writer";
        return false;
    }
    // An error inside the libpng calls below jumps back to this point with a nonzero value. The
    // jump runs no destructors, so create no C++ object that owns something between here and the
    // last libpng call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path + ": the PNG could not be written";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio buffers the output, so a full disk may show up only at this flush.
    if (std::fflush(file.get()) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = path + ": out of memory for the PNG reader";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": not a readable PNG";
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Checked before the buffer is sized: the largest image accepted needs 16384 * 16384 * 3 =
    // 805306368 bytes.
    if (png_get_bit_depth(png, info) != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) ||
        w == 0 || h == 0 || w > 16384 || h > 16384) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": not an 8-bit RGB PNG";
        return false;
    }
    // Must come before png_read_update_info, so that rows arrive with three bytes per pixel and
    // fit the buffer's row spacing.
    if (type == PNG_COLOR_TYPE_RGBA) png_set_strip_alpha(png);
    png_read_update_info(png, info);
    rgb.assign(size_t(w) * h * 3, 0);
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, rgb.data() + size_t(y) * w * 3, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Set only on success; a failure while reading rows leaves the caller's old sizes beside an
    // already resized rgb.
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace host
