// The picture sources of data/pictures/: a small drawing language, one
// command a line, that the graphics builder renders into numbered pictures.
//
//   image N W H [C]          one picture of W x H, background colour C (7)
//   button UP DOWN W H       a bevelled button: picture UP raised, DOWN
//                            pressed in (inverted bevel, content moved 1 px)
//   caption "TEXT"           (buttons) the label, centred at the bottom
//   fill C | rect X1 Y1 X2 Y2 C | frame X1 Y1 X2 Y2 C | line X1 Y1 X2 Y2 C [T]
//   disc X Y R C | ring X Y R T C | pie X Y R A0 A1 C | arc X Y R T A0 A1 C
//   poly C X1 Y1 X2 Y2 X3 Y3 ...   filled polygon
//   bevel X1 Y1 X2 Y2 raised|sunken D
//   text X|center Y C "TEXT" [scale S] [bold] [advance A]
//   art X Y  ... rows of pixels ...  end
//
// Colours are 0-15 or their names (black, blue, green, cyan, red, magenta,
// brown, grey, darkgrey, lightblue, lightgreen, lightcyan, lightred, pink,
// yellow, white). In art rows a hex digit is a colour and '.' leaves the
// pixel as it is. Angles are degrees clockwise from the top. '#' starts a
// comment.
#pragma once
#include <string>
#include <vector>

#include "tools/graphics/canvas.h"

namespace pictures {

struct NumberedPicture {
    int number;
    Canvas canvas;
    std::string origin;  // "file:line" of the command that began it
};

// Renders every picture of one source text. On a mistake: false, with
// `error` naming the source and line.
bool RenderPictureSource(const std::string& text, const std::string& name, const BitmapFont* font,
                         std::vector<NumberedPicture>& out, std::string& error);
bool RenderPictureFile(const std::string& path, const BitmapFont* font,
                       std::vector<NumberedPicture>& out, std::string& error);

// The button faces both states are built on.
Canvas ButtonFace(int width, int height, bool pressed);
// The finished button: face plus content (moved by one pixel when pressed).
Canvas ComposeButton(const Canvas& content, bool pressed);

}  // namespace pictures
