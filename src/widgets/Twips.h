/*
 * Converts lengths, points, sizes and rectangles between twips and whole pixels; the geometry
 * overloads apply the int versions to each part.
 */
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tovaro {

// Window layouts are given in twips; the screen is taken at 15 twips a pixel.
constexpr int TwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips)
{
    // Rounds to the nearest pixel, and mirrors negative values because integer division cuts
    // towards zero: 22 gives 1, 23 gives 2 and -23 gives -2.
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}
constexpr int PixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

inline QPoint TwipsToPixels(QPoint p)
{
    return {TwipsToPixels(p.x()), TwipsToPixels(p.y())};
}
inline QSize TwipsToPixels(QSize s)
{
    return {TwipsToPixels(s.width()), TwipsToPixels(s.height())};
}
inline QRect TwipsToPixels(const QRect &r)
{
    return {TwipsToPixels(r.topLeft()), TwipsToPixels(r.size())};
}
inline QPoint PixelsToTwips(QPoint p)
{
    return {PixelsToTwips(p.x()), PixelsToTwips(p.y())};
}
inline QSize PixelsToTwips(QSize s)
{
    return {PixelsToTwips(s.width()), PixelsToTwips(s.height())};
}

} // namespace tovaro
