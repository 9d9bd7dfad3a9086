#include "Banner.h"

#include "MainForm.h"

#include <algorithm>
#include <cmath>

// A band in the accent colour fading to white, the program's name, and a row
// of beat bars whose heights follow one measure of accents.
void drawBanner(vcl::TBitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    bitmap.FillRect({0, 0, w, h}, vcl::clWhite);
    for (int x = 0; x < w; ++x) {
        const int alpha = std::clamp(255 - x * 255 / std::max(1, w - 120), 0, 255);
        for (int y = 0; y < h - 3; ++y) bitmap.BlendPixel(x, y, clAccent, alpha);
    }
    bitmap.FillRect({0, h - 3, w, h}, clAccent);
    vcl::TFont title;
    title.setName(L"Verdana");
    title.setHeight(-20);
    title.setStyle(vcl::fsBold);
    title.setColor(vcl::clWhite);
    bitmap.TextOut(14, 5, L"BRV", title);
    vcl::TFont sub;
    sub.setName(L"Verdana");
    sub.setHeight(-10);
    sub.setColor(vcl::clWhite);
    bitmap.TextOut(16, 27, L"tempo toolbox", sub);
    // Sixteen steps, accents on the beats.
    const int left = w - 150, step = 8;
    for (int i = 0; i < 16; ++i) {
        const int height = i % 4 == 0 ? 24 : (i % 2 == 0 ? 15 : 9);
        const int x = left + i * step;
        bitmap.FillRect({x, h - 8 - height, x + 5, h - 8}, i % 4 == 0 ? clAccent : 0xD8C2AE);
    }
}
