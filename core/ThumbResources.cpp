/*
 * Draws the placeholder bitmaps at run time. Each entry is painted as palette indices on a 32 x 32
 * canvas: a film strip for video types or a framed landscape for picture types, with its name set
 * in a 5 x 7 font. The canvas is then packed into a 4-bit bottom-up BMP file. ThumbResource builds
 * the whole map on its first call and returns pointers into it, since the map is never changed
 * afterwards.
 */
#include "core/ThumbResources.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>

namespace {

// The 16 colours of the classic Windows palette, by index.
enum Colour : uint8_t {
    Black = 0, Maroon = 1, Green = 2, Olive = 3, Navy = 4, Purple = 5, Teal = 6, Silver = 7,
    Grey = 8, Red = 9, Lime = 10, Yellow = 11, Blue = 12, Fuchsia = 13, Aqua = 14, White = 15,
};
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
    {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Canvas cells hold palette indices 0 to 15, so each fits one 4-bit pixel of the bitmap.
constexpr int kSize = 32;
using Canvas = std::array<std::array<uint8_t, kSize>, kSize>;  // [y][x], top row first

// A 5 x 7 pixel font for the letters of the media names.
struct Glyph {
    char letter;
    // Seven rows of five characters, top row first, where '#' marks a lit pixel.
    const char* rows[7];
};
// The font holds every letter that the entry names use; a character missing from it would draw
// nothing but still take its 6-column cell.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
};

// Both corners are inclusive and nothing is clipped, so callers keep every coordinate within 0 to
// 31.
void Fill(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            c[y][x] = colour;
}

// The name centred horizontally with its top at row `top`.
void DrawText(Canvas& c, const char* text, int top, uint8_t colour)
{
    const int n = static_cast<int>(std::strlen(text));
    // Each letter is 5 pixels wide plus a 1-pixel gap, minus the last gap. For "AVI", the width is
    // 17 and left is (32 - 17) / 2 = 7, so the letters start at columns 7, 13 and 19. Up to five
    // letters fit the 32 columns.
    const int width = n * 6 - 1;
    int left = (kSize - width) / 2;
    for (const char* p = text; *p; ++p, left += 6) {
        // The font is searched linearly for each character of the name.
        for (const Glyph& g : kFont) {
            if (g.letter != *p)
                continue;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 5; ++x)
                    if (g.rows[y][x] == '#')
                        c[top + y][left + x] = colour;
        }
    }
}

// A strip of film: black with sprocket holes, a blue frame holding the name.
Canvas DrawVideo(const char* name)
{
    Canvas c{};
    for (auto& row : c)
        row.fill(White);
    Fill(c, 1, 3, 30, 28, Black);
    // Holes 3 pixels wide start at x = 3, 8, 13, 18, 23 and 28, which gives six holes in each of
    // rows 5-6 and 25-26.
    for (int x = 3; x < 30; x += 5) {
        Fill(c, x, 5, x + 2, 6, White);
        Fill(c, x, 25, x + 2, 26, White);
    }
    // The navy frame spans rows 9 to 22, so text drawn from row 12 (rows 12-18) sits inside it.
    Fill(c, 3, 9, 28, 22, Navy);
    DrawText(c, name, 12, White);
    return c;
}

// A framed picture: sky, sun and hill above the name on white.
Canvas DrawPicture(const char* name)
{
    Canvas c{};
    for (auto& row : c)
        row.fill(White);
    Fill(c, 1, 1, 30, 30, Grey);
    Fill(c, 2, 2, 29, 29, White);
    Fill(c, 4, 4, 27, 17, Aqua);
    // The sun covers the pixels within distance squared 5 of (22, 7): a 5 x 5 square without its
    // four corners, 21 pixels.
    for (int y = 5; y <= 9; ++y)          // sun
        for (int x = 20; x <= 24; ++x)
            if ((x - 22) * (x - 22) + (y - 7) * (y - 7) <= 5)
                c[y][x] = Yellow;
    for (int x = 4; x <= 27; ++x) {       // hill
        // The hill is a parabola peaking at row 12 at x = 13. At x = 4 its top is 12 + 81 / 24 =
        // 15, and at x = 27 it is 12 + 196 / 24 = 20.
        const int top = 12 + (x - 13) * (x - 13) / 24;
        // The std::min clamps tops below the sky to row 17, so every column still gets a green
        // pixel on row 17.
        for (int y = std::min(top, 17); y <= 17; ++y)
            c[y][x] = Green;
    }
    // Entry 355 has an empty name and gets a silver band in place of the text.
    if (*name)
        DrawText(c, name, 20, Black);
    else
        Fill(c, 4, 20, 27, 27, Silver);
    return c;
}

// A 4-bit bottom-up BMP file of the canvas.
std::string BitmapFile(const Canvas& c)
{
    // Each row holds 32 pixels of 4 bits, which is 16 bytes; BMP rows must be padded to 4 bytes,
    // and 16 needs no padding.
    constexpr uint32_t rowBytes = kSize / 2;  // 16: already a multiple of 4
    // The pixel offset is the 14-byte file header, the 40-byte info header and 16 four-byte
    // palette entries, 118 bytes in all.
    constexpr uint32_t offBits = 14 + 40 + 16 * 4;
    // The file size is 118 + 16 x 32 = 630 bytes.
    constexpr uint32_t total = offBits + rowBytes * kSize;
    std::string f(total, '\0');
    auto put = [&f](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f[at + i] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    // The header fields are little-endian: file size, pixel offset, info size, width, positive
    // height (meaning bottom-up), 1 plane, 4 bits per pixel, image size and 16 colours used.
    // Compression and the fields not set stay zero from the string's fill.
    put(2, total, 4);
    put(10, offBits, 4);
    put(14, 40, 4);
    put(18, kSize, 4);
    put(22, kSize, 4);
    put(26, 1, 2);
    put(28, 4, 2);
    put(34, rowBytes * kSize, 4);
    put(46, 16, 4);
    for (int i = 0; i < 16; ++i) {
        // Palette entries are stored blue, green, red, with the fourth byte left zero.
        f[54 + i * 4] = static_cast<char>(kPalette[i][2]);
        f[55 + i * 4] = static_cast<char>(kPalette[i][1]);
        f[56 + i * 4] = static_cast<char>(kPalette[i][0]);
    }
    for (int y = 0; y < kSize; ++y) {
        // Canvas row 0 goes to the last file row, because the bitmap is bottom-up.
        const size_t row = offBits + rowBytes * (kSize - 1 - y);
        for (int x = 0; x < kSize; x += 2)
            f[row + x / 2] = static_cast<char>((c[y][x] << 4) | c[y][x + 1]);
    }
    return f;
}

std::map<int, std::string> MakeResources()
{
    struct Entry {
        int id;
        bool video;
        const char* name;
    };
    constexpr Entry kEntries[] = {
        {338, true, "ASF"},  {345, true, "AVI"},  {346, false, "BMP"}, {347, false, "GIF"},
        {348, true, "MOV"},  {349, false, "JPG"}, {350, true, "MPG"},  {351, false, "PCX"},
        {352, false, "PNG"}, {353, true, "RM"},   {354, false, "TIF"}, {355, false, ""},
    };
    std::map<int, std::string> m;
    for (const Entry& e : kEntries)
        m[e.id] = BitmapFile(e.video ? DrawVideo(e.name) : DrawPicture(e.name));
    return m;
}

} // namespace

const std::string* ThumbResource(int id)
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::map<int, std::string> resources = MakeResources();
    const auto it = resources.find(id);
    return it == resources.end() ? nullptr : &it->second;
}
