// Builds the graphics resource file BRAMBLE.GRP from the picture sources:
//   make-graphics OUTPUT SOURCE...
// Every picture number from 0 up to the highest must be given exactly once,
// and at least the pictures 0 to 25 the program draws.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "tools/graphics/picture_source.h"
#include "tools/graphics/planar_record.h"
#include "ui/text.h"

namespace {

constexpr int kPicturesDrawn = 26;
// As long as the record header the loader reads, so that the end mark can be read as one more
// header.
constexpr int kEndRecordSize = 4;

int Fail(const std::string& why) {
    std::fprintf(stderr, "make-graphics: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage: make-graphics OUTPUT SOURCE...");
    const std::string output = argv[1];

    std::vector<pictures::NumberedPicture> all;
    for (int i = 2; i < argc; ++i) {
        std::string error;
        if (!pictures::RenderPictureFile(argv[i], StandardFont(), all, error)) return Fail(error);
    }

    // The map points into `all`, so it is filled only after the last source is rendered: a growing
    // vector would move the pictures.
    std::map<int, const pictures::NumberedPicture*> byNumber;
    for (const auto& p : all) {
        // A taken number leaves the map unchanged and `it` on the earlier picture, which lets the
        // message name both places.
        auto [it, fresh] = byNumber.emplace(p.number, &p);
        if (!fresh)
            return Fail("picture " + std::to_string(p.number) + " given twice: " + it->second->origin +
                        " and " + p.origin);
    }
    // Highest number plus one. With only 0, 1 and 30 given, the loop below stops at 2.
    const int count = byNumber.empty() ? 0 : byNumber.rbegin()->first + 1;
    for (int n = 0; n < std::max(count, kPicturesDrawn); ++n)
        if (!byNumber.count(n)) return Fail("picture " + std::to_string(n) + " is missing");

    std::vector<uint8_t> file;
    // The map runs in ascending order, and it must: a record carries no number, so the loader
    // counts positions, and a gap would shift the later pictures.
    for (const auto& [number, picture] : byNumber) {
        std::vector<uint8_t> record = pictures::EncodePlanarRecord(picture->canvas);
        if (record.empty())
            return Fail(picture->origin + ": picture " + std::to_string(number) +
                        " does not fit a record or has a pixel outside the 16 colours");
        file.insert(file.end(), record.begin(), record.end());
    }
    uint8_t end[kEndRecordSize] = {};
    // A width of zero is what ends the loader's loop.
    Put16(end, 0, 0);
    file.insert(file.end(), end, end + kEndRecordSize);

    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) return Fail("cannot create " + output);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts as much as
    // the write's. A partial file is removed.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(output.c_str());
        return Fail("cannot write " + output);
    }
    return 0;
}
