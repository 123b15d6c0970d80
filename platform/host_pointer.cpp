// The pointer arrow: a white arrow with a black outline, tip at the top left.
#include "platform/host_pointer.h"

#include <array>

#include "platform/host_video.h"

namespace host {
namespace {

// 'X' black outline, 'o' white fill, '.' transparent.
constexpr std::array<const char*, 18> kArrow = {
    "X..........", "XX.........", "XoX........", "XooX.......", "XoooX......", "XooooX.....",
    "XoooooX....", "XooooooX...", "XoooooooX..", "XooooooooX.", "XooooooXXXX", "XoooXooX...",
    "XooXXooX...", "XoX..XooX..", "XX...XooX..", "X.....XooX.", "......XooX.", ".......XX..",
};

}  // namespace

void DrawPointerArrow(uint8_t* rgb, int x, int y) {
    for (int r = 0; r < int(kArrow.size()); ++r) {
        for (int c = 0; kArrow[r][c]; ++c) {
            const char p = kArrow[r][c];
            const int px = x + c, py = y + r;
            if (p == '.' || px < 0 || py < 0 || px >= kScreenWidth || py >= kScreenHeight) continue;
            const uint8_t v = p == 'X' ? 0 : 255;
            uint8_t* out = rgb + (py * kScreenWidth + px) * 3;
            out[0] = out[1] = out[2] = v;
        }
    }
}

}  // namespace host
