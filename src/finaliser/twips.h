#pragma once

namespace vantrel::finaliser {

// The window is drawn to the sizes of its design, given in twips: 1/1440
// inch, 15 twips a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// The design's outer size includes the 3-pixel border of a fixed window and
// its 19-pixel caption; the window system draws those, so the client area
// is smaller by this much.
inline constexpr int kFrameWidth = 6;
inline constexpr int kFrameHeight = 25;

} // namespace vantrel::finaliser
