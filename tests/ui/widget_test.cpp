// Widgets: rectangles resolved against their parent, the decorations, text
// items, and the fixed windows.
#include <gtest/gtest.h>

#include <vector>

#include "ui/screen_fixture.h"
#include "ui/widget.h"

namespace {

// A widget is a rectangle with flags, colours and an optional parent. ResolveWidget turns its
// coordinates into screen positions, DrawWidget paints the decorations that the flags ask for, and
// DrawTextItem adds the text. The tests compare resolved rectangles with the pixels that really
// change, then probe single pixels for edges, shadows, ticks and separators. Children keep a
// pointer to their parent, so the parent must stay alive while they are used.
class WidgetTest : public HeadlessScreen {
protected:
    // Four different colours let a probe tell which part of a decoration painted a pixel. Fields
    // not named here stay zero.
    static Widget Plain(uint32_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2, Widget* parent = nullptr) {
        Widget w{};
        w.flags = flags;
        w.x1 = x1;
        w.y1 = y1;
        w.x2 = x2;
        w.y2 = y2;
        w.fillColor = kLightGrey;
        w.outerColor = kBlack;
        w.firstEdgeColor = kWhite;
        w.secondEdgeColor = kDarkGrey;
        w.parent = parent;
        return w;
    }
};

TEST_F(WidgetTest, RectanglesResolveAgainstTheParent) {
    Widget parent = Plain(WidgetRaised, 155, 180, 485, 280);
    struct Case {
        const char* what;
        uint32_t flags;
        int16_t x1, y1, x2, y2;
        int16_t rx1, ry1, rx2, ry2;
    };
    // With a centring flag, x1 or y1 holds the width or height and the matching second coordinate
    // is ignored. Across only, the rows still resolve as usual: 180 + 5 = 185 and 180 + 9 = 189.
    for (Case c : {
             Case{"relative", WidgetRelative, 10, 60, 320, 75, 165, 240, 475, 255},
             Case{"parent but not relative", 0, 10, 60, 320, 75, 10, 60, 320, 75},
             // Width 100 centred in 330: 155 + 115; height 20 centred in 100: 180 + 40.
             Case{"centred both ways", WidgetRelative | WidgetCentreX | WidgetCentreY, 100, 20, 0, 0, 270, 220, 370, 240},
             Case{"centred across only", WidgetRelative | WidgetCentreX, 100, 5, 0, 9, 270, 185, 370, 189},
         }) {
        Widget w = Plain(c.flags, c.x1, c.y1, c.x2, c.y2, &parent);
        const Widget r = ResolveWidget(&w);
        EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}), (std::vector<int>{c.rx1, c.ry1, c.rx2, c.ry2})) << c.what;
        ClearScreen(kBackground);
        // The border marks all four edges, so Changed finds the full rectangle; the parent itself
        // is never drawn here.
        w.flags |= WidgetBorder;
        DrawWidget(&w);
        EXPECT_EQ(Changed(), (Box{c.rx1, c.ry1, c.rx2, c.ry2})) << c.what;
    }
}

TEST_F(WidgetTest, AParentsOwnParentIsNotFollowed) {
    Widget top = Plain(0, 100, 100, 300, 300);
    // The inner widget adds only this widget's stored 10, 10 and gets 11, 12. Following the chain
    // to the top would give 111, 112.
    Widget middle = Plain(WidgetRelative, 10, 10, 50, 50, &top);
    Widget inner = Plain(WidgetRelative, 1, 2, 3, 4, &middle);
    const Widget r = ResolveWidget(&inner);
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}), (std::vector<int>{11, 12, 13, 14}));
}

TEST_F(WidgetTest, MessageBoxWithItsShadowCoversExactlyItsSaveArea) {
    Widget box{};
    InitMessageBoxWidget(&box);
    EXPECT_EQ(box.flags, 0x9u);
    EXPECT_EQ((std::vector<int>{box.fillColor, box.outerColor, box.firstEdgeColor, box.secondEdgeColor}),
              (std::vector<int>{7, 7, 15, 8}));
    box.x1 = 305;
    box.y1 = 218;
    box.x2 = 335;
    box.y2 = 262;
    DrawWidget(&box);
    // The box ends at (335, 262), and the shadow reaches 3 pixels further right and down.
    EXPECT_EQ(Changed(), (Box{305, 218, 338, 265}));
    // The shadow starts three pixels in: the corners beside it stay as they were.
    EXPECT_EQ(Count(kBackground, 305, 263, 307, 265), 9);
    EXPECT_EQ(Count(kBackground, 336, 218, 338, 220), 9);
    EXPECT_EQ(Count(kBlack, 308, 263, 338, 265), 31 * 3);
    // The shadow's right strip spans rows 221 to 265, 45 of them. Its lowest 3 x 3 pixels were
    // counted in the bottom strip too.
    EXPECT_EQ(Count(kBlack, 336, 221, 338, 265), 3 * 45);
}

TEST_F(WidgetTest, NotchedFrameEdgesAndTicks) {
    Widget box{};
    InitMessageBoxWidget(&box);
    // Replacing the flags leaves out the box's own decorations but keeps its colours.
    box.flags = WidgetNotchedFrame;
    box.x1 = 100;
    box.y1 = 100;
    box.x2 = 300;
    box.y2 = 200;
    DrawWidget(&box);
    struct Probe {
        int x, y, color;
    };
    // The outer frame is light at the top and left, and the inner one, 5 pixels further in, has
    // the colours the other way round. Ticks fill the 4 pixels between them, 40 in from the left
    // and right sides and 25 from top and bottom.
    for (Probe p : {Probe{150, 100, kWhite}, Probe{100, 150, kWhite}, Probe{300, 150, kDarkGrey},
                    Probe{150, 200, kDarkGrey}, Probe{150, 105, kDarkGrey}, Probe{105, 150, kDarkGrey},
                    Probe{295, 150, kWhite}, Probe{150, 195, kWhite}, Probe{150, 103, kLightGrey},
                    // Ticks joining the frames, dark then light.
                    Probe{139, 101, kDarkGrey}, Probe{140, 104, kWhite}, Probe{260, 102, kDarkGrey},
                    Probe{261, 102, kWhite}, Probe{139, 196, kDarkGrey}, Probe{101, 124, kDarkGrey},
                    Probe{104, 125, kWhite}, Probe{299, 175, kDarkGrey}, Probe{296, 176, kWhite}}) {
        EXPECT_EQ(GetPixel(int16_t(p.x), int16_t(p.y)), p.color) << p.x << "," << p.y;
    }
}

TEST_F(WidgetTest, RaisedPanelBorderAndSeparators) {
    Widget panel = Plain(WidgetRaised, 50, 50, 150, 120);
    DrawWidget(&panel);
    struct Probe {
        int x, y, color;
    };
    // The right and bottom outer edges are black, including the corner (150, 50). The white and
    // dark grey lines lie one pixel further in.
    for (Probe p : {Probe{50, 50, kLightGrey}, Probe{51, 51, kWhite}, Probe{100, 51, kWhite}, Probe{51, 100, kWhite},
                    Probe{150, 50, kBlack}, Probe{100, 120, kBlack}, Probe{149, 100, kDarkGrey},
                    Probe{100, 119, kDarkGrey}, Probe{100, 100, kLightGrey}}) {
        EXPECT_EQ(GetPixel(int16_t(p.x), int16_t(p.y)), p.color) << p.x << "," << p.y;
    }
    Widget field = Plain(WidgetRelative | WidgetBorder, 10, 10, 40, 20, &panel);
    // Swapping the two edge colours that Plain gives is what makes a border look sunken.
    field.firstEdgeColor = kDarkGrey;
    field.secondEdgeColor = kWhite;
    DrawWidget(&field);  // (60, 60)-(90, 70), sunken
    // The corner (90, 60) belongs to neither edge: the top line ends at column 89 and the right
    // one starts at row 61, so the panel's grey stays.
    for (Probe p : {Probe{60, 60, kDarkGrey}, Probe{89, 60, kDarkGrey}, Probe{90, 60, kLightGrey},
                    Probe{60, 70, kWhite}, Probe{90, 61, kWhite}, Probe{61, 61, kLightGrey}}) {
        EXPECT_EQ(GetPixel(int16_t(p.x), int16_t(p.y)), p.color) << p.x << "," << p.y;
    }
    Widget across = Plain(WidgetRelative | WidgetHSeparator, 5, 40, 95, 40, &panel);
    Widget down = Plain(WidgetRelative | WidgetVSeparator, 70, 45, 70, 65, &panel);
    DrawWidget(&across);
    DrawWidget(&down);
    // Columns 50 + 5 to 50 + 95 are 91 pixels. The light line of a separator lies one pixel below
    // the dark one, or to its right when it runs down.
    EXPECT_EQ(Count(kDarkGrey, 55, 90, 145, 90), 91);
    EXPECT_EQ(Count(kWhite, 55, 91, 145, 91), 91);
    EXPECT_EQ(Count(kDarkGrey, 120, 95, 120, 115), 21);
    EXPECT_EQ(Count(kWhite, 121, 95, 121, 115), 21);
}

TEST_F(WidgetTest, CaptionsAreEmbossedAndPlacedByTheirOffsets) {
    TextItem item{"AB", kBlack, kWhite, kCentreText, -5};
    Widget w = Plain(0, 100, 100, 200, 150);
    w.textItem = &item;
    w.fillColor = kBackground;
    DrawTextItem(&w, ItemCaption, StandardFont());
    const std::vector<int> drawn = Screen();
    // Centred in width 100: x = 142; stacked from y1 - 5: baseline 116. The
    // white copy lies one pixel right and down, under the black one.
    ClearScreen(kBackground);
    // White goes first because the black copy has to win where the two overlap.
    DrawString(143, 117, "AB", kWhite, StandardFont());
    DrawString(142, 116, "AB", kBlack, StandardFont());
    EXPECT_EQ(Screen(), drawn);

    ClearScreen(kBackground);
    item.dx = -20;  // left: x1 + dx + 10
    DrawTextItem(&w, 0x20020000, StandardFont());
    const std::vector<int> flat = Screen();
    ClearScreen(kBackground);
    // x is 100 - 20 + 10 = 90, and with these flags no white copy appears.
    DrawString(90, 116, "AB", kBlack, StandardFont());
    EXPECT_EQ(Screen(), flat);
}

TEST_F(WidgetTest, FixedStatusPanelStaysInsideItsWindowWithShadowlessEdges) {
    DrawStatusPanel();
    EXPECT_EQ(Changed(), (Box{140, 190, 480, 320}));
    // The counter fields are sunken at (395, 250)-(470, 265) and (395, 270)-(470, 285).
    EXPECT_EQ(GetPixel(395, 250), kDarkGrey);
    // A dark upper left corner and a white lower right one are the mark of a sunken field.
    EXPECT_EQ(GetPixel(470, 265), kWhite);
    EXPECT_EQ(GetPixel(395, 270), kDarkGrey);
    // Their labels start ten pixels inside the window, on the field's bottom row.
    EXPECT_GT(Count(kBlack, 150, 254, 390, 265), 0);
    EXPECT_EQ(Count(kBlack, 141, 250, 149, 290), 0);
    EXPECT_EQ(host::MouseShowCounter(), -1);
}

TEST_F(WidgetTest, FixedWindowsHaveTheirRectangles) {
    struct Case {
        const Widget* window;
        Box box;
    };
    for (Case c : {Case{&windows::floppyPrompt, {210, 190, 430, 300}}, Case{&windows::sampleListing, {135, 100, 505, 300}},
                   Case{&windows::typeChooser, {130, 140, 490, 290}}}) {
        // The windows overlap, so the one before would otherwise enlarge the box that Changed
        // finds.
        ClearScreen(kBackground);
        DrawWidget(c.window);
        // The caption is drawn before measuring, so a text running over the window's edge would
        // fail the comparison as well.
        DrawTextItem(c.window, ItemCaption, StandardFont());
        EXPECT_EQ(Changed(), c.box);
    }
    const Widget r = ResolveWidget(&windows::sampleListingParts[1]);
    // The part keeps 5 pixels from the window's left, right and bottom edges: 135 + 5, 505 - 5 and
    // 300 - 5.
    EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}), (std::vector<int>{140, 243, 500, 295}));
}

}  // namespace
