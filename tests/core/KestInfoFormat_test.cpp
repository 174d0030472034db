// The bytes of KestInfo.dat: head lines, the 19 record lines, escaping and
// decoding with hostile text, and the fixed-width first lines of a record.
#include <gtest/gtest.h>

#include "core/KestInfoFormat.h"

namespace {

PictureRecord SampleRecord()
{
    PictureRecord r;
    r.state = 0;
    r.rating = ' ';
    r.thumbOffset = 11;
    r.notes = "a&b";
    r.pictureId = 1;
    r.taskId = 3;
    r.mediaType = 5;
    r.downloadTime = 1000;
    r.fileTime = 900;
    r.width = 640;
    r.height = 480;
    r.resolution = 72;
    r.colorDepth = 24;
    r.frames = 1;
    r.localFolder = "/pics/";
    r.localName = "x&y.jpg";
    r.fileSize = 12345;
    r.SetUniqueString("ABCDEFGHIJKLMNOPQRSTUV");
    r.referrer = "http://h/?a=1&b=2";
    r.sourceName = "x.jpg";
    return r;
}

TEST(KestInfoFormat, HeadLinesAre112Bytes)
{
    const std::string head = kv::FormatHeadLines(1);
    EXPECT_EQ(head,
              "<?xml version=\"1.0\" encoding=\"Windows-1252\" ?>\r\n"
              "<root>\r\n"
              "<version>1.50</version>\r\n"
              "<pictures>00000001</pictures>\r\n");
    EXPECT_EQ(head.size(), kv::kHeadLinesSize);
    EXPECT_EQ(kv::FormatHeadLines(99999999).size(), kv::kHeadLinesSize);
}

TEST(KestInfoFormat, RecordLinesAsWritten)
{
    std::string out;
    kv::AppendRecordLines(out, SampleRecord());
    const std::string expected = std::string("<r>\r\n") +
                                 "<a>0</a>\r\n"
                                 "<b> </b>\r\n"
                                 "<c>000000000011</c>\r\n"
                                 "<d>a&amp;b" + std::string(72, ' ') + "</d>\r\n"
                                 "<e>1</e>\r\n"
                                 "<f>3</f>\r\n"
                                 "<g>5</g>\r\n"
                                 "<h>1000</h>\r\n"
                                 "<i>900</i>\r\n"
                                 "<j>640X480X72X24X1</j>\r\n"
                                 "<k>/pics/</k>\r\n"
                                 "<l>x&y.jpg</l>\r\n"
                                 "<m>12345</m>\r\n"
                                 "<n>ABCDEFGHIJKLMNOPQRST</n>\r\n"
                                 "<o>http://h/?a=1&amp;b=2</o>\r\n"
                                 "<p></p>\r\n"
                                 "<q>x.jpg</q>\r\n"
                                 "</r>\r\n";
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(kv::IsRecordHead(std::string_view(out).substr(0, kv::kRecordHeadSize)));
}

TEST(KestInfoFormat, EscapingHostileText)
{
    struct Case {
        std::string in, escaped;
    } cases[] = {
        {"plain", "plain"},
        {"<script>", "&lt;script&gt;"},
        {"a&b", "a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {"'single' \"double\"", "&apos;single&apos; &quot;double&quot;"},
        {"one\r\ntwo\nthree\r", "one  two three "},
        {"caf\xE9 \xFF\xFE", "caf\xE9 \xFF\xFE"},   // bytes that are not UTF-8 pass as they are
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::EscapeXml(c.in), c.escaped) << c.in;
        const std::string back = kv::DecodeXml(c.escaped);
        std::string expected = c.in;
        for (char& ch : expected)
            if (ch == '\r' || ch == '\n')
                ch = ' ';
        EXPECT_EQ(back, expected) << c.in;
    }
    // Only the five entities are decoded; anything else stays as text.
    EXPECT_EQ(kv::DecodeXml("&amp;lt; &nbsp; &#38; &am &"), "&lt; &nbsp; &#38; &am &");
}

TEST(KestInfoFormat, NoLineEndReachesALine)
{
    PictureRecord r = SampleRecord();
    r.localFolder = "/pics\r\n/";
    r.localName = "evil\nname\r.jpg";
    r.notes = "line\r\nbreak";
    r.referrer = "http://h/\r\n<r>";
    r.sourceName = "s\n.jpg";
    r.rating = '\n';
    r.SetUniqueString("AB\r\nEFGHIJKLMNOPQRST");
    std::string out;
    kv::AppendRecordLines(out, r);
    size_t lines = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(out[i - 1], '\r');
            ++lines;
        } else if (out[i] == '\r') {
            ASSERT_LT(i + 1, out.size());
            EXPECT_EQ(out[i + 1], '\n') << "a lone CR at " << i;
        }
    }
    EXPECT_EQ(lines, 19u);
    EXPECT_NE(out.find("<k>/pics__/</k>"), std::string::npos);
    EXPECT_NE(out.find("<l>evil_name_.jpg</l>"), std::string::npos);
    EXPECT_NE(out.find("<b>0</b>"), std::string::npos);
}

TEST(KestInfoFormat, NotesAreCutTo79WithoutBreakingAnEntity)
{
    PictureRecord r;
    // 40 quotes escape to 240 characters: the cut at 79 falls inside an entity.
    r.notes = std::string(40, '"');
    const std::string head = kv::FormatRecordHead(r);
    ASSERT_EQ(head.size(), kv::kRecordHeadSize);
    const std::string notes = head.substr(49, 79);
    EXPECT_EQ(notes.substr(0, 78), [] {
        std::string s;
        for (int i = 0; i < 13; ++i)
            s += "&quot;";
        return s;
    }());
    EXPECT_EQ(notes[78], ' ');
    // A state or offset outside the fixed widths does not fit.
    r.state = 12;
    EXPECT_NE(kv::FormatRecordHead(r).size(), kv::kRecordHeadSize);
    r.state = 1;
    r.thumbOffset = -5;  // printf's %012ld keeps the width with a sign
    EXPECT_NE(kv::FormatRecordHead(r).find("<c>-00000000005</c>"), std::string::npos);
}

TEST(KestInfoFormat, ReadingElements)
{
    std::string out;
    kv::AppendRecordLines(out, SampleRecord());
    // Split into lines without their ends, skip "<r>".
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf = out.find('\n'); lf != std::string::npos; lf = out.find('\n', start)) {
        lines.push_back(out.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    ASSERT_EQ(lines.size(), 19u);
    PictureRecord r;
    for (int i = 0; i < kv::kRecordElements; ++i)
        kv::ParseRecordElement(i, lines[i + 1], "/default/", r);
    const PictureRecord s = SampleRecord();
    EXPECT_EQ(r.state, s.state);
    EXPECT_EQ(r.rating, s.rating);
    EXPECT_EQ(r.thumbOffset, 11);
    EXPECT_EQ(r.notes.view(), "a&b");
    EXPECT_EQ(r.pictureId, 1);
    EXPECT_EQ(r.taskId, 3);
    EXPECT_EQ(r.mediaType, 5);
    EXPECT_EQ(r.downloadTime, 1000);
    EXPECT_EQ(r.fileTime, 900);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.resolution, 72);
    EXPECT_EQ(r.colorDepth, 24);
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(r.localFolder, "/pics/");
    EXPECT_EQ(r.localName, "x&y.jpg");
    EXPECT_EQ(r.fileSize, 12345);
    EXPECT_EQ(r.UniqueString(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(r.referrer, "http://h/?a=1&b=2");
    EXPECT_EQ(r.sourceName.view(), "x.jpg");

    // Tags are not checked; an empty folder is the default one; numbers read
    // like %ld (blanks, sign, clamped past 32 bits); a short j line fills what it has.
    PictureRecord t;
    kv::ParseRecordElement(4, "<x> -42</x>", "/d/", t);
    kv::ParseRecordElement(9, "<j>10X20</j>", "/d/", t);
    kv::ParseRecordElement(10, "<k></k>", "/d/", t);
    kv::ParseRecordElement(12, "<m>99999999999</m>", "/d/", t);
    kv::ParseRecordElement(5, "<f>junk</f>", "/d/", t);
    EXPECT_EQ(t.pictureId, -42);
    EXPECT_EQ(t.width, 10);
    EXPECT_EQ(t.height, 20);
    EXPECT_EQ(t.resolution, 0);
    EXPECT_EQ(t.localFolder, "/d/");
    EXPECT_EQ(t.fileSize, INT32_MAX);
    EXPECT_EQ(t.taskId, 0);
    // Notes: padding trimmed, decoded, 40 bytes kept.
    kv::ParseRecordElement(3, "<d>" + std::string(45, 'n') + "&lt;" + std::string(30, ' ') + "</d>", "/d/", t);
    EXPECT_EQ(t.notes.view(), std::string(40, 'n'));
}

// Notes another writer made are kept as they read back once written, so a
// list written anew reads as it was read: what escapes past 79 characters is
// cut as the writer cuts it, and a blank the 40-byte cut leaves at the end
// goes with the padding.
// Every element line the writer makes is whole; a line it cannot make (too
// wide, a number past its field or not as printf writes it, a text holding
// its own end tag) is damage, whatever else it looks like.
TEST(KestInfoFormat, ElementsTheWriterCannotMakeAreDamage)
{
    std::string written;
    kv::AppendRecordLines(written, SampleRecord());
    for (size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = written.substr(at, end - at);
        const int index = kv::RecordElementIndex(line);
        if (index >= 0) {
            EXPECT_TRUE(kv::IsWellFormedElement(index, line)) << line;
        }
    }

    std::string entities;  // 40 ampersands escaped and cut inside the sixteenth
    for (int i = 0; i < 15; ++i)
        entities += "&amp;";
    entities += "&amp";
    const struct {
        std::string line;
        bool whole;
    } cases[] = {
        {"<n>ABCDEFGHIJKLMNOPQRST</n>", true},
        {"<n></n>", true},
        {"<n>1ctmOw15XRg3+bMqyFet</nnZS-LuceyeaLOqL</n>", false},
        {"<n>abc</nxyz</n>", false},
        // Only a unique string's characters: Base64 with "-", the "." of a
        // short unique name an old form's repair copied, our writer's "_".
        {"<n>Az09+-Az09+-Az09+-</n>", true},
        {"<n>UQa.jpg</n>", true},
        {"<n>AB__EFGHIJKLMNOPQRST</n>", true},
        {"<n>ABC DEF</n>", false},
        {"<n>ABCDEFGHIJ/LMNOPQRST</n>", false},
        {"<n>ABCDEFGHIJKLMNOPQR\x01\xCC</n>", false},
        {"<n>ABCDEFGHIJKLMNOPQ\xE9T</n>", false},
        // Twenty characters and the bytes their unterminated field runs on
        // into, anything but a zero byte (the record judges which), up to
        // the longest layout's end.
        {"<n>ABCDEFGHIJKLMNOPQRST\x01</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRSTU</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRST\x03</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRST\x02\xCC\x0B\xA4\x12</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRST\x01\r\x04\x03\x02\x01 \x03</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRST\x02" + std::string(38, '\xEE') + "</n>", true},
        {"<n>ABCDEFGHIJKLMNOPQRST\x02" + std::string(39, '\xEE') + "</n>", false},
        {"<n>ABCDEF\rHIJKLMNOPQRST\x01</n>", false},
        // Its own line end, and another record's unique string behind it.
        {"<n>ABCDEFGHIJKLMNOPQRST\x01</n>\rUVWXYZ</n>", false},
        {"<n>ABCDEFGHIJKLMNOPQRST\x01\xCC</nUVWXYZ</n>", false},
        {"<m>12\r345</m>", false},
        {"<d>" + std::string(79, ' ') + "</d>", true},
        {"<d>" + entities + std::string(79 - entities.size(), ' ') + "</d>", true},
        {"<d>" + std::string(78, ' ') + "</d>", false},
        {"<d>" + std::string(80, ' ') + "</d>", false},
        {"<d>" + std::string(41, 'x') + std::string(38, ' ') + "</d>", false},
        {"<f>2147483647</f>", true},
        {"<f>-2147483648</f>", true},
        {"<f>2147483648</f>", false},
        {"<f>4294967297</f>", false},
        {"<m>500000000004</m>", false},
        {"<e>007</e>", false},
        {"<e>-0</e>", false},
        {"<a>255</a>", true},
        {"<a>256</a>", false},
        {"<g>-1</g>", false},
        {"<c>000000000011</c>", true},
        {"<c>-00000000001</c>", true},
        {"<c>11</c>", false},
        {"<c>002147483648</c>", false},
        {"<j>1X2X3X255X1</j>", true},
        {"<j>1X2X3X256X1</j>", false},
        {"<p></p>", true},
        {"<p>x</p>", false},
        {"<q>" + std::string(55, 's') + "</q>", true},
        {"<q>" + std::string(56, 's') + "</q>", false},
        {"<q>&amp;" + std::string(54, 's') + "</q>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::IsWellFormedElement(kv::RecordElementIndex(c.line), c.line), c.whole) << c.line;
}

// The bytes a unique string's line holds past its 20 characters are its
// record's own, as a writer lays them out behind the field: a worker's
// picture (frames, 3 padding, thumbnail offset, width, height, resolution,
// depth, 3 padding, size, media type, rating, state, padding) or a list's
// record (3 padding, the referrer's pointer, file time, download time, size,
// width, height, resolution, depth, frames, state, rating, media type, 3
// padding). Padding and pointer bytes may be anything; the run stops where
// a byte can be zero or at the layout's end.
TEST(KestInfoFormat, UniqueRunIsTheRecordsOwnBytes)
{
    PictureRecord r = SampleRecord();
    r.frames = 1;
    r.thumbOffset = 0x12A40B;
    r.width = 640;          // 80 02 00 00
    r.fileTime = 0x65A1B2C3;
    r.downloadTime = 0x65A1B2D4;
    r.fileSize = 123456;    // 40 E2 01 00
    // Every byte of every field nonzero: the runs go to the layouts' ends.
    PictureRecord deep = r;
    deep.frames = 2;
    deep.thumbOffset = 0x11223344;
    deep.width = 0x01020305;
    deep.height = 0x01010101;
    deep.resolution = 0x02020202;
    deep.colorDepth = 24;
    deep.fileSize = 0x7F123456;
    deep.mediaType = 7;
    deep.rating = '5';
    deep.state = PICSTATE_DELETED;
    const std::string deepPicture =  // the worker's picture, padding 0xEE
        "\x02\xEE\xEE\xEE\x44\x33\x22\x11\x05\x03\x02\x01\x01\x01\x01\x01\x02\x02\x02\x02\x18\xEE\xEE\xEE"
        "\x56\x34\x12\x7F\x07\x35\x02\xEE";
    const std::string deepRecord =  // the list's record, padding LF, pointer 0x0941A2B8
        "\n\n\n\xB8\xA2\x41\x09\xC3\xB2\xA1\x65\xD4\xB2\xA1\x65\x56\x34\x12\x7F\x05\x03\x02\x01\x01\x01\x01\x01"
        "\x02\x02\x02\x02\x18\x02\x02\x35\x07\n\n\n";
    ASSERT_EQ(deepPicture.size(), 32u);
    ASSERT_EQ(deepRecord.size(), 39u);
    const struct {
        const char* name;
        const PictureRecord& record;
        std::string run;
        bool writers;
    } cases[] = {
        {"nothing past the field", r, "", true},
        {"frames, then padding 0", r, "\x01", true},
        {"picture: through the offset to its high byte 0", r, "\x01\xCC\r\n\x0B\xA4\x12", true},
        {"picture: an offset written before a thumbnail was stored again", r, "\x01\xCC\xCC\xCC\x0A\xA4\x12", true},
        {"picture: an offset above the record's", r, "\x01\xCC\xCC\xCC\x0C\xA4\x12", false},
        {"picture: the offset's high byte is not zero", r, "\x01\xCC\xCC\xCC\x0B\xA4\x12\x01", false},
        {"picture to its end", deep, deepPicture, true},
        {"picture: a byte past its end", deep, deepPicture + "\x01", false},
        {"picture: the size another's", deep, deepPicture.substr(0, 24) + "\x57\x34\x12\x7F" + deepPicture.substr(28),
         false},
        // The state and rating are rewritten in place: the run shows them
        // as they were when the line was written.
        {"picture: rated and checked since", deep, deepPicture.substr(0, 29) + "3\x01\xEE", true},
        {"picture: no rating's character", deep, deepPicture.substr(0, 29) + "x\x01\xEE", false},
        {"record: padding and part of the pointer", r, "\xCC\xCC\xCC\x10\x5F\x3A", true},
        {"record: through the times to the size's high byte 0", r,
         "\xCC\r\n\x08\x10\x40\x0A\xC3\xB2\xA1\x65\xD4\xB2\xA1\x65\x40\xE2\x01", true},
        {"record: the file time another's", r, "\xCC\r\n\x08\x10\x40\x0A\xC3\xB2\xA1\x66\xD4\xB2\xA1\x65\x40\xE2\x01",
         false},
        {"record: stops where the download time is not zero", r, "\xCC\xCC\xCC\x08\x10\x40\x0A\xC3\xB2\xA1\x65",
         false},
        {"record to its end", deep, deepRecord, true},
        {"record: a byte past its end", deep, deepRecord + "\n", false},
        {"the next record's unique string behind the frames byte", r, "\x01UVWXYZabcdefghijklmn", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::IsUniqueRunOf(c.run, c.record), c.writers) << c.name;
}

TEST(KestInfoFormat, ForeignNotesReadAsTheyReadBackOnceWritten)
{
    struct Case {
        std::string text;  // between <d> and </d>
        std::string notes;
    };
    std::string quotes;  // 40 quotes escaped: 240 characters
    for (int i = 0; i < 40; ++i)
        quotes += "&quot;";
    const Case cases[] = {
        {quotes, std::string(13, '"')},
        {std::string(39, 'a') + " b", std::string(39, 'a')},
        {"plain &amp; short", "plain & short"},
        {std::string(45, 'n'), std::string(40, 'n')},
    };
    for (const Case& c : cases) {
        PictureRecord r;
        kv::ParseRecordElement(3, "<d>" + c.text + "</d>", "/d/", r);
        EXPECT_EQ(r.notes.view(), c.notes) << c.text;
        // Written and read again: the same notes.
        std::string out;
        kv::AppendRecordLines(out, r);
        const size_t d = out.find("<d>");
        PictureRecord again;
        kv::ParseRecordElement(3, out.substr(d, out.find("\r\n", d) - d), "/d/", again);
        EXPECT_EQ(again.notes.view(), r.notes.view()) << c.text;
    }
}

} // namespace
