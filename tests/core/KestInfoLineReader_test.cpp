// The block-wise line reader: lines across block boundaries, their offsets,
// CR LF and LF ends, a last line without an end, and over-long lines.
#include <gtest/gtest.h>

#include "core/KestInfoLineReader.h"
#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"

namespace {

struct Line {
    std::string text;
    int64_t offset;
    bool complete;
    int64_t position = 0;  // the reader's position after the line
};

std::vector<Line> ReadAll(const std::string& path, int64_t from = 0)
{
    kv::CoreFile f;
    EXPECT_TRUE(f.Open(path, kv::CoreFile::Mode::Read));
    kv::KestInfoLineReader reader(f, from);
    std::vector<Line> out;
    std::string_view line;
    int64_t offset = 0;
    bool complete = false;
    while (reader.Next(line, offset, complete)) {
        out.push_back({std::string(line), offset, complete, reader.Position()});
    }
    EXPECT_FALSE(reader.Failed());
    return out;
}

TEST(KestInfoLineReader, LinesAcrossBlocksKeepTheirOffsets)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("lines");
    std::string content;
    std::vector<Line> expected;
    // Lines of varied lengths so that block ends fall at every kind of place,
    // CR LF and bare LF ends mixed, past two blocks in all.
    for (int i = 0; content.size() < 2 * kv::KestInfoLineReader::kBlockSize + 1000; ++i) {
        const std::string text(size_t(i * 7919 % 301), char('a' + i % 26));
        expected.push_back({text, int64_t(content.size()), true});
        content += text + (i % 3 ? "\r\n" : "\n");
    }
    expected.push_back({"tail without end", int64_t(content.size()), false});
    content += "tail without end";
    ASSERT_TRUE(kvtest::WriteFileBytes(path, content));

    const std::vector<Line> got = ReadAll(path);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].text, expected[i].text) << i;
        ASSERT_EQ(got[i].offset, expected[i].offset) << i;
        ASSERT_EQ(got[i].complete, expected[i].complete) << i;
        ASSERT_EQ(got[i].position, i + 1 < got.size() ? expected[i + 1].offset : int64_t(content.size())) << i;
    }
    // Starting in the middle of the file.
    const std::vector<Line> later = ReadAll(path, expected[5].offset);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front().text, expected[5].text);
    EXPECT_EQ(later.front().offset, expected[5].offset);
}

// A CR LF converted to CR LF once more ends in CR CR LF: the line is read
// as it was written. A CR inside a line stays.
TEST(KestInfoLineReader, EveryCrBeforeTheLineEndGoes)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("crs");
    ASSERT_TRUE(kvtest::WriteFileBytes(path, "one\r\r\ntwo\r\nthree\n\r\nin\rside\r\r\r\nlast\r\r"));
    const std::vector<Line> got = ReadAll(path);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].text, "one");
    EXPECT_EQ(got[1].offset, 6);
    EXPECT_EQ(got[1].text, "two");
    EXPECT_EQ(got[2].text, "three");
    EXPECT_EQ(got[3].text, "");
    EXPECT_EQ(got[4].text, "in\rside");
    EXPECT_EQ(got[5].text, "last\r\r");  // no line end: handed out as it stands
    EXPECT_FALSE(got[5].complete);
}

TEST(KestInfoLineReader, OverLongLinesAreCutAndSkipped)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("long");
    const size_t max = kv::KestInfoLineReader::kMaxLine;
    const std::string longLine(3 * kv::KestInfoLineReader::kBlockSize + 5, 'x');
    const std::string content = "first\r\n" + longLine + "\r\nafter\r\n" + std::string(max, 'y') + "\n" +
                                std::string(max + 1, 'z') + "\n" + std::string(2 * max, 'w');
    ASSERT_TRUE(kvtest::WriteFileBytes(path, content));
    const std::vector<Line> got = ReadAll(path);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].text, "first");
    EXPECT_EQ(got[1].text, std::string(max, 'x'));
    EXPECT_EQ(got[1].offset, 7);
    EXPECT_TRUE(got[1].complete);
    EXPECT_EQ(got[2].text, "after");
    EXPECT_EQ(got[1].position, int64_t(7 + longLine.size() + 2));
    EXPECT_EQ(got[2].offset, int64_t(7 + longLine.size() + 2));
    EXPECT_EQ(got[3].text, std::string(max, 'y'));  // exactly the limit: whole
    EXPECT_EQ(got[4].text, std::string(max, 'z'));  // one past it: cut
    EXPECT_TRUE(got[4].complete);
    EXPECT_EQ(got[5].text, std::string(max, 'w'));
    EXPECT_FALSE(got[5].complete);  // the file ends inside it
}

} // namespace
