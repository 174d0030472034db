/*
 * Tests ReadDroppedLink on DropFormats, where each entry pairs a drag format name with its raw
 * bytes: which format supplies the URL and the title, which drops it refuses, and how long titles
 * are cut. Two helpers build those bytes the way a browser would put them on a drag. The tests
 * also cover holding a stored URL from its take until its release, and the UTF-16LE to UTF-8
 * conversion.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fields/LeFields.h"
#include "shell/DroppedLink.h"

namespace kv {
namespace {

// A FILEGROUPDESCRIPTOR with one item named `name`, as Windows browsers put
// an Internet shortcut on a drag: count, then 332-byte descriptors with the
// name at byte 72.
std::string Descriptor(std::string_view name, uint32_t count = 1, size_t size = 4 + 332)
{
    // Zero fill gives the name its NUL terminator. For a 260-byte name, 76 + 260 = 336 fills the
    // block exactly, so no NUL follows the name.
    std::string block(size, '\0');
    PutU32(reinterpret_cast<uint8_t*>(block.data()), 0, count);
    // The name starts at 76, which is the 4-byte count plus offset 72. Even the 300-byte block
    // holds "News.url" (76 + 8 = 84), but it is shorter than one whole descriptor, so the test
    // expects no title from it.
    if (76 + name.size() <= block.size())
        std::memcpy(block.data() + 76, name.data(), name.size());
    return block;
}

std::string Utf16(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        // Low byte first, then high byte, which makes the string UTF-16LE. A character outside the
        // BMP already arrives as two surrogate units in the u"" literal.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(DroppedLink, ReadsTheUrlFromTheFirstFormatPresent)
{
    struct Case {
        const char* name;
        DropFormats formats;
        std::string url, title;
    };
    // In "locator before moz" the locator wins although the moz-url entry is listed first, so the
    // choice follows each format's rank, not the order of entries.
    const Case cases[] = {
        {"locator", {{"UniformResourceLocator", std::string("http://a.example/x\0junk", 23)}}, "http://a.example/x", ""},
        {"locator without NUL", {{"UniformResourceLocator", "http://a.example/y"}}, "http://a.example/y", ""},
        {"locator before moz", {{"text/x-moz-url", Utf16(u"http://b.example/\nB")},
                                {"UniformResourceLocator", std::string("http://a.example/\0", 18)}},
         "http://a.example/", ""},
        {"moz-url UTF-16", {{"text/x-moz-url", Utf16(u"http://b.example/p?q=1\nCaf\u00e9 page")}},
         "http://b.example/p?q=1", "Caf\xC3\xA9 page"},
        {"moz-url UTF-8", {{"text/x-moz-url", "http://b.example/\r\nTitle"}}, "http://b.example/", "Title"},
        {"netscape", {{"_NETSCAPE_URL", "http://c.example/\nC title"}}, "http://c.example/", "C title"},
        {"uri-list", {{"text/uri-list", "# comment\r\nfile:///etc/passwd\r\nhttps://d.example/z\r\n"}},
         "https://d.example/z", ""},
        {"descriptor title", {{"UniformResourceLocator", "http://e.example/"}, {"FileGroupDescriptor", Descriptor("News.url")}},
         "http://e.example/", "News"},
        {"descriptor wins over the moz title", {{"text/x-moz-url", Utf16(u"http://f.example/\nLine")},
                                                {"FileGroupDescriptor", Descriptor("Shortcut.url")}},
         "http://f.example/", "Shortcut"},
        {"upper-case .URL gives no title", {{"UniformResourceLocator", "http://g.example/"},
                                            {"FileGroupDescriptor", Descriptor("News.URL")}},
         "http://g.example/", ""},
        {"other name gives no title", {{"UniformResourceLocator", "http://g.example/"},
                                       {"FileGroupDescriptor", Descriptor("photo.jpg")}},
         "http://g.example/", ""},
        {"descriptor too short", {{"UniformResourceLocator", "http://h.example/"},
                                  {"FileGroupDescriptor", Descriptor("News.url", 1, 300)}},
         "http://h.example/", ""},
        {"descriptor count 0", {{"UniformResourceLocator", "http://h.example/"},
                                {"FileGroupDescriptor", Descriptor("News.url", 0)}},
         "http://h.example/", ""},
        {"descriptor name without NUL", {{"UniformResourceLocator", "http://h.example/"},
                                         {"FileGroupDescriptor", Descriptor(std::string(260, 'n'))}},
         "http://h.example/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DroppedLink> link = ReadDroppedLink(c.formats);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->url, c.url);
        EXPECT_EQ(link->title, c.title);
    }
}

TEST(DroppedLink, RefusesDropsWithoutAUsableUrl)
{
    // These drops are refused: no formats, plain text only, a locator whose first byte is NUL, a
    // uri-list with only a file: URL and a comment, a URL over the kept length, and a descriptor
    // with no URL beside it.
    const DropFormats cases[] = {
        {},
        {{"text/plain", "http://a.example/"}},
        {{"UniformResourceLocator", std::string("\0http://a.example/", 18)}},
        {{"text/uri-list", "file:///home/user/x.txt\n# http://commented.example/\n"}},
        {{"UniformResourceLocator", "http://a.example/" + std::string(1100, 'x')}},  // longer than a task keeps
        {{"FileGroupDescriptor", Descriptor("News.url")}},
    };
    for (const DropFormats& formats : cases)
        EXPECT_FALSE(ReadDroppedLink(formats));
}

TEST(DroppedLink, LongTitlesAreCutAtACharacterBoundary)
{
    std::string name;
    // Each "é" is two UTF-8 bytes, so 62 bytes are 31 whole characters and the cut never splits
    // one.
    for (int i = 0; i < 40; ++i)
        name += "\xC3\xA9";  // 80 bytes
    const auto link = ReadDroppedLink({{"_NETSCAPE_URL", "http://a.example/\n" + name}});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->title.size(), 62u);
}

TEST(DroppedLink, ATakenUrlIsHeldUntilReleased)
{
    StoreDroppedUrl("http://a.example/", "A");
    // Storing alone does not count as taken. Only TakeDroppedUrl marks it taken.
    EXPECT_FALSE(DroppedUrlTaken());
    std::string url, title;
    ASSERT_TRUE(TakeDroppedUrl(url, title));
    EXPECT_EQ(url, "http://a.example/");
    EXPECT_EQ(title, "A");
    EXPECT_TRUE(DroppedUrlTaken());
    // While the URL is taken it stays in g_droppedUrl. That is what makes the drop box refuse a
    // second drop.
    EXPECT_EQ(g_droppedUrl, "http://a.example/");
    ReleaseDroppedUrl();
    EXPECT_TRUE(g_droppedUrl.empty());
    // After release there is nothing left to take.
    EXPECT_FALSE(TakeDroppedUrl(url, title));
}

TEST(DroppedLink, Utf16SurrogatesAndStrays)
{
    // U+1F600 arrives as a surrogate pair and becomes one four-byte UTF-8 sequence.
    EXPECT_EQ(Utf16LeToUtf8(Utf16(u"a\U0001F600b")), "a\xF0\x9F\x98\x80" "b");
    // A high surrogate (D800) with nothing after it becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Utf16LeToUtf8(Utf16(u"x") + std::string("\x00\xD8", 2)), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16LeToUtf8(std::string("a\0b", 3)), "a");  // odd last byte ignored
}

} // namespace
} // namespace kv
