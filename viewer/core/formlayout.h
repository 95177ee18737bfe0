// Form1's stored layout, from which every window realisation builds.
//
// Each component's place, size, caption and font height, in pixels at 96
// pixels per inch.
#pragma once

namespace viewer::form {

struct Component {
    const char *name;
    const char16_t *caption;   // also an edit field's starting text
    int left, top, width, height;
    int fontHeight;            // negative: a character height in pixels
};

// The window: Left and Top are screen coordinates, the size is the outer frame's.
constexpr Component Form1{"Form1", u"Form1", 376, 27, 564, 487, -11};
// The rest sit in their parent's client area.
constexpr Component GroupBox2{"GroupBox2", u"GroupBox2", 8, 56, 369, 369, -11};
constexpr Component StringGrid1{"StringGrid1", u"", 10, 15, 340, 339, -11};
constexpr Component GroupBox1{"GroupBox1", u"GroupBox1", 8, 0, 369, 57, -11};
constexpr Component Label1{"Label1", u"BUS", 9, 18, 34, 20, -16};
constexpr Component Label2{"Label2", u"DEV", 80, 17, 34, 20, -16};
constexpr Component Label3{"Label3", u"FUNC", 154, 17, 44, 20, -16};
constexpr Component Edit1{"Edit1", u"0", 48, 16, 30, 28, -16};
constexpr Component Edit2{"Edit2", u"0", 118, 16, 30, 28, -16};
constexpr Component Edit3{"Edit3", u"0", 202, 15, 31, 28, -16};
constexpr Component Button1{"Button1", u"FRESH", 256, 16, 105, 25, -11};
// The menu bar's two plain commands.
constexpr const char16_t *N1Caption = u"\u6587\u4ef6";   // 文件
constexpr const char16_t *N2Caption = u"\u5e2e\u52a9";   // 帮助

// What the client area must show: the right edge of the group boxes and the
// bottom of the lower one. A smaller client area scrolls.
constexpr int LayoutWidth = GroupBox2.left + GroupBox2.width;
constexpr int LayoutHeight = GroupBox2.top + GroupBox2.height;
static_assert(LayoutWidth == 377 && LayoutHeight == 425, "the layout's extent");

}  // namespace viewer::form
