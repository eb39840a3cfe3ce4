#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

namespace vantrel::look {

// The windows are drawn to the sizes of the originals, given in twips:
// 1/1440 inch, 15 twips a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

inline QRect twipsRect(int x, int y, int width, int height) { return {px(x), px(y), px(width), px(height)}; }

inline void setTwipsGeometry(QWidget* widget, int x, int y, int width, int height)
{
    widget->setGeometry(twipsRect(x, y, width, height));
}

// Courier New 9 pt, as the slot lists use; Liberation Mono stands in where
// Courier New is not installed.
inline QFont fixedPitchFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("Monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    return font;
}

// The dialog font of Windows 95: MS Sans Serif 8 pt, Liberation Sans where
// it is not installed.
inline QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

// Window frame of a fixed-single window of Windows 95: the outer sizes in
// the designs include a 3-pixel border and the 19-pixel caption.
inline constexpr int kFrameWidth = 6;
inline constexpr int kFrameHeight = 25;

} // namespace vantrel::look
