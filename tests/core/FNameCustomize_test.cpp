/*
 * Checks the file-name template engine from parsing to expansion: refused templates and their
 * messages, the tokens a parse yields, what each placeholder becomes for one sample picture, and
 * how URL parts, hostile values and over-long names are reduced to a relative path. A Sample holds
 * every input that Format takes, and the helpers parse a template and expand it once against that
 * sample. The sequence tests show that each Format both uses the DIGIT number and rewrites the
 * template text with the next one. The last tests call SafeRelativePath, FitRelativePath and
 * FileNameUrl directly.
 */
#include "core/FNameCustomize.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/ImageInfo.h"
#include "core/ImageTypes.h"
#include "core/SafeRelativePath.h"

namespace {

// One picture's inputs, whose default values are what the expected strings in the tables below are
// built from.
struct Sample {
    FileNameUrl picture = FileNameUrl::FromUrl("http://www.example.com:8080/gallery/cats/photo1234.jpg?size=big");
    std::string referrer = "http://ref.example.org/pages/index.html";
    CImageInfo info;
    std::string note = "Sunset";
    std::string task = "Cats task";
    std::string project = "My Project";
    std::string fileDate = "2004-05-06";

    Sample()
    {
        info.m_nType = IMGTYPE_JPEG;
        info.m_nWidth = 800;
        info.m_nHeight = 600;
        info.m_nColorDepth = 24;
        info.m_nResolution = 72;
        // 123456 bytes is what SIZE shows as 120, since 123456 / 1024 = 120.56 and the fraction is
        // dropped.
        info.m_nFileSize = 123456;
        // UID expands to this name without its extension.
        info.m_strUniqueName = "AbCdEfGhIjKlMnOpQrStUv.jpg";
    }

    std::string Expand(CFNameCustomize& t) const
    {
        // The arguments go to Format in this fixed order: picture, referrer, image facts, note,
        // task, project, file date.
        return t.Format(picture, referrer, info, note, task, project, fileDate);
    }
};

// Expects the template to be refused, with Parse returning 0, and hands back the message so each
// case can compare it.
std::string ParseError(std::string_view text)
{
    CFNameCustomize t(text);
    EXPECT_EQ(t.Parse(), 0) << text;
    return t.GetErrorText();
}

// Expects the template to parse, printing the error text if it doesn't, then formats it once
// against a fresh Sample unless one is given.
std::string Expand(std::string_view text, const Sample& s = Sample())
{
    CFNameCustomize t(text);
    EXPECT_EQ(t.Parse(), 1) << text << ": " << t.GetErrorText();
    return s.Expand(t);
}

// Builds the expected DDATE value from the local clock in the same year-month-day form;
// localtime_r is the POSIX thread-safe call.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

TEST(FNameCustomize, RefusedTemplatesGiveTheirMessages)
{
    // Both messages share the "Error in customize string:" prefix, and several cases expect each
    // of them.
    const std::string invalidChar = "Error in customize string:Invalid variable or character";
    const std::string keyword = "Error in customize string:Keyword not found or invalid parameter.";
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "Please enter customize string"},
        {"PNAME+\"_\" + EXT", invalidChar},  // only a "+" right after a literal joins
        {"PNAME$", invalidChar},
        {"1PNAME", invalidChar},
        {"PNAME\"x\"", invalidChar},
        {"+PNAME", invalidChar},
        {"\"a:b\"", "Error in customize string:Invalid character, filename can't contain \":*?<>|\""},
        {"\"a|b\"+PNAME", "Error in customize string:Invalid character, filename can't contain \":*?<>|\""},
        {"PNAME+\"abc", "Error in customize string:Invalid string, right \" not found"},
        {"FOO", keyword},
        {"DIGIT(1,2)", keyword},
        {"DIGIT", keyword},
        {"WIDTH(3)", keyword},
        {"SIZE(0,4)", keyword},
        {"FNAME(0,1,2)", keyword},
        {"FNAME(a)", keyword},
        {"FNAME(0,8", keyword},
        {"FNAME(0 ,8)", keyword},
        {"X_PNAME", keyword},
        {"DIGIT(1)+PNAME+DIGIT(2)",
         "Error in customize string: please don't input more than 1 sequence number in customize string."},
    };
    // Each template gets its own object, so no error text carries over from one case to the next.
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(FNameCustomize, ParsesItemsWithPrefixSeparatorAndParameters)
{
    CFNameCustomize t("  u_tname - + pname+\"_\"+U_FNAME_(0,8)+ DIGIT(0001) +WIDTH()");
    // A lower-case prefix is not a prefix: "u_tname -" is no keyword.
    EXPECT_EQ(t.Parse(), 0);

    // An upper-case prefix is accepted, and a keyword itself may be lower case, as "pname" shows.
    t.SetTemplate("U_TNAME-+pname+\"_\"+L_FNAME_(0,8)+ DIGIT(0001) +WIDTH()");
    ASSERT_EQ(t.Parse(), 1) << t.GetErrorText();
    const auto& tokens = t.Tokens();
    // Six tokens: the quoted "_" is a token of its own between the keywords.
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[0].index, FNK_TNAME);
    // caseMode is 0 for U_, 1 for L_, and kNotGiven when there is no prefix.
    EXPECT_EQ(tokens[0].caseMode, 0);
    EXPECT_EQ(tokens[0].separator, '-');
    EXPECT_EQ(tokens[1].index, FNK_PNAME);
    EXPECT_EQ(tokens[1].caseMode, FileNameToken::kNotGiven);
    EXPECT_EQ(tokens[2].index, FileNameToken::kLiteral);
    EXPECT_EQ(tokens[2].text, "_");
    EXPECT_EQ(tokens[3].index, FNK_FNAME);
    EXPECT_EQ(tokens[3].caseMode, 1);
    EXPECT_EQ(tokens[3].separator, '_');
    // FNAME keeps its first parameter's raw text "0" next to the parsed numbers 0 and 8.
    EXPECT_EQ(tokens[3].text, "0");
    EXPECT_EQ(tokens[3].param1, 0);
    EXPECT_EQ(tokens[3].param2, 8);
    EXPECT_EQ(tokens[4].index, FNK_DIGIT);
    // DIGIT keeps "0001" as written, so its padding width can be restored when the template is
    // written back, while param1 holds the value 1.
    EXPECT_EQ(tokens[4].text, "0001");
    EXPECT_EQ(tokens[4].param1, 1);
    EXPECT_EQ(tokens[4].param2, FileNameToken::kNotGiven);
    EXPECT_EQ(tokens[5].index, FNK_WIDTH);
    // Empty brackets give 0 and empty text.
    EXPECT_EQ(tokens[5].param1, 0);
    EXPECT_TRUE(tokens[5].text.empty());
    EXPECT_TRUE(t.GetErrorText().empty());
}

TEST(FNameCustomize, EveryPlaceholderExpandsForASamplePicture)
{
    // In the cases, FNAME(-1,2) counts its start from the end, giving "34". A separator takes the
    // place of '/' in PATH and of '.' in SITE. FDATE has neither character, so it stays as it is,
    // and a ';' inside a literal becomes '_'.
    const Sample s;
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"PNAME", "My Project"},
        {"TNAME", "Cats task"},
        {"SITE", "www.example.com"},
        {"PATH+FNAME+EXT", "gallery/cats/photo1234.jpg"},
        {"PATH-", "-gallery-cats-"},
        {"PATH_+FNAME", "_gallery_cats_photo1234"},
        {"FNAME", "photo1234"},
        {"EXT", ".jpg"},
        {"RSITE", "ref.example.org"},
        {"RPATH", "pages"},
        {"RPATH-", "-pages-"},
        {"RFNAME", "index"},
        {"REXT", ".html"},
        {"NOTE", "Sunset"},
        {"UID", "AbCdEfGhIjKlMnOpQrStUv"},
        {"FDATE", "2004-05-06"},
        {"DDATE", Today()},
        {"DIGIT(007)", "007"},
        {"WIDTH", "800"},
        {"HEIGHT", "600"},
        {"COLOR", "24"},
        {"DPI", "72"},
        {"TYPE", "jpg"},
        {"SIZE", "120"},
        {"FNAME(0,3)", "pho"},
        {"FNAME(-1,2)", "34"},
        {"FNAME(20,2)", ""},
        {"FNAME(2,100)", "oto1234"},
        {"FNAME(0)", ""},  // a single parameter takes nothing
        {"FNAME(-1)", ""},
        {"U_FNAME", "PHOTO1234"},
        {"T_TNAME", "Cats task"},
        {"U_TNAME", "CATS TASK"},
        {"L_PNAME", "my project"},
        {"T_PNAME(3,7)", "Project"},
        {"FDATE_", "2004-05-06"},
        {"SITE-", "www-example-com"},
        {"PNAME+\"_\"+WIDTH+\"x\"+HEIGHT+\".\"+TYPE", "My Project_800x600.jpg"},
        {"\"a;b\"", "a_b"},
    };
    // Each case parses its own template, so a DIGIT starts from its own number.
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text, s), c.expected) << c.text;
}

TEST(FNameCustomize, ValuesFollowTheUrlRules)
{
    Sample s;
    // The ";type=x" part and the query are left out of FNAME.
    s.picture = FileNameUrl::FromUrl("http://h.example/a.b/c;type=x?q=1.2");
    // RSITE drops the scheme and the port. A name that starts with a dot yields the whole
    // ".hidden" as both RFNAME and REXT.
    s.referrer = "ftp://files.example:2121/.hidden";
    EXPECT_EQ(Expand("FNAME", s), "c");
    // The extension is taken from the whole path, folders included.
    EXPECT_EQ(Expand("EXT", s), ".b/c");
    EXPECT_EQ(Expand("SITE", s), "h.example");
    EXPECT_EQ(Expand("RSITE", s), "files.example");
    EXPECT_EQ(Expand("RFNAME+\"!\"+REXT", s), ".hidden!.hidden");

    s.picture = FileNameUrl::FromUrl("www.example.com/x/y.gif");  // taken as http
    EXPECT_EQ(Expand("SITE+PATH+FNAME+EXT", s), "www.example.com/x/y.gif");
    // A URL with no host or path gives empty parts, and with an empty referrer every one of them
    // vanishes, leaving only the literal.
    s.picture = FileNameUrl::FromUrl("mailto:someone@example.com");
    s.referrer = "";
    EXPECT_EQ(Expand("SITE+PATH+FNAME+EXT+RSITE+\"z\"", s), "z");

    s.info.m_nType = IMGTYPE_OTHER;
    // 1023 bytes is under one kilobyte, so SIZE gives 0, and IMGTYPE_OTHER gives an empty TYPE.
    s.info.m_nFileSize = 1023;
    EXPECT_EQ(Expand("\"t\"+TYPE+SIZE", s), "t0");
    // IMGTYPE_PSD is the one type here that maps to an empty name.
    const std::pair<int, const char*> types[] = {
        {IMGTYPE_GIF, "gif"}, {IMGTYPE_BMP, "bmp"}, {IMGTYPE_PNG, "png"}, {IMGTYPE_JPEG, "jpg"},
        {IMGTYPE_AVI, "avi"}, {IMGTYPE_MPEG, "mpg"}, {IMGTYPE_TIFF, "tif"}, {IMGTYPE_PCX, "pcx"},
        {IMGTYPE_MOV, "mov"}, {IMGTYPE_RM, "rm"},    {IMGTYPE_ASF, "asf"},  {IMGTYPE_PSD, ""},
    };
    for (const auto& [type, name] : types) {
        s.info.m_nType = type;
        EXPECT_EQ(Expand("\"t\"+TYPE", s), std::string("t") + name) << type;
    }
}

// What outside input can put into a name: nothing climbs out of the picture
// folder, no control character and no over-long segment remains.
TEST(FNameCustomize, HostileValuesStayBelowThePictureFolder)
{
    Sample s;
    // 5000 bytes, far over one segment's limit.
    const std::string longNote(5000, 'n');
    const struct {
        const char* url;
        std::string note;
        const char* text;
        std::string expected;
    } cases[] = {
        {"http://h/a/%2e%2e/%2e%2e/x.jpg", "", "PATH+FNAME+EXT", "a/x.jpg"},
        {"http://h/a/%2e%2e%2f%2e%2e%2fetc/x.jpg", "", "PATH+FNAME+EXT", "a/etc/x.jpg"},
        {"http://h/a/..%5c..%5cb/x.jpg", "", "PATH+FNAME+EXT", "a/b/x.jpg"},
        {"http://h/x.jpg", "../../.bashrc", "NOTE", ".bashrc"},
        {"http://h/x.jpg", "..\\..\\up\\..\\x", "NOTE+EXT", "up/x.jpg"},
        {"http://h/x.jpg", "/etc/passwd", "NOTE", "etc/passwd"},
        {"http://h/x.jpg", "line1\r\nline2\t", "NOTE+EXT", "line1__line2_.jpg"},
        {"http://h/%0d%0aevil.jpg", "", "FNAME+EXT", "__evil.jpg"},
        {"http://h/x.jpg", "..", "NOTE+\"/\"+FNAME", "x"},
        {"http://h/x.jpg", "a/./b//c", "NOTE", "a/b/c"},
        {"http://h/x.jpg", "", "\"/../../\"+FNAME", "x"},
    };
    // The cases cover percent-encoded dots, encoded slashes and backslashes, a leading slash,
    // control characters, a note of just "..", doubled slashes, and a literal that tries to climb.
    for (const auto& c : cases) {
        s.picture = FileNameUrl::FromUrl(c.url);
        s.note = c.note;
        EXPECT_EQ(Expand(c.text, s), c.expected) << c.url << " " << c.text;
    }

    s.picture = FileNameUrl::FromUrl("http://h/x.jpg");
    s.note = longNote;
    const std::string name = Expand("NOTE+EXT", s);
    // The note is cut so that, with ".jpg" kept on the end, the segment is exactly at the limit.
    EXPECT_EQ(name.size(), kMaxSegmentBytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    s.note = longNote + "/" + longNote;
    const std::string two = Expand("NOTE", s);
    // Each segment is cut on its own, so two long parts keep their slash and each one fills the
    // limit.
    EXPECT_EQ(two, std::string(kMaxSegmentBytes, 'n') + "/" + std::string(kMaxSegmentBytes, 'n'));
}

TEST(FNameCustomize, SafeRelativePathCutsUtf8AtWholeCharacters)
{
    std::string word;
    // 150 two-byte characters make 300 bytes.
    for (int i = 0; i < 150; ++i)
        word += "\xC3\xA9";  // e acute, two bytes each
    const std::string cut = SafeRelativePath(word);
    // The cut lands between characters and fills the limit exactly.
    EXPECT_EQ(cut.size(), kMaxSegmentBytes);
    const std::string withExt = SafeRelativePath(word + ".jpeg");
    EXPECT_LE(withExt.size(), kMaxSegmentBytes);
    // The extension survives the cut, and the character before it is still whole.
    EXPECT_EQ(withExt.substr(withExt.size() - 7), "\xC3\xA9.jpeg");
    // 0x7F is a control character and becomes '_'.
    EXPECT_EQ(SafeRelativePath(std::string(1, '\x7F') + "x"), "_x");
    // A path made only of separators leaves nothing.
    EXPECT_EQ(SafeRelativePath("////"), "");
}

TEST(FNameCustomize, FitRelativePathKeepsTheTopFoldersAndTheExtension)
{
    const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), e = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += e;
    struct Case {
        std::string path;
        std::string expected;
    };
    // The results total 255 bytes: 5+100+1+100+1+42+1+5 in the third case, 5+100+1+21+1+123+4 in
    // the fourth, and 127+1+127 in the fifth. In the UTF-8 case, a 43rd byte would split a
    // two-byte character, so the cut stops at 42 bytes (254 in all).
    const Case cases[] = {
        {"host/dir/x.jpg", "host/dir/x.jpg"},
        {std::string(255, 'x'), std::string(255, 'x')},
        // Whole folders from the top, the last one that fits in part.
        {"host/" + a + "/" + b + "/" + c + "/x.jpg", "host/" + a + "/" + b + "/" + std::string(42, 'c') + "/x.jpg"},
        // A long name keeps half the room and its extension.
        {"host/" + a + "/" + b + "/" + std::string(190, 'n') + ".jpg", "host/" + a + "/" + std::string(21, 'b') + "/" + std::string(123, 'n') + ".jpg"},
        {std::string(200, 'h') + "/" + std::string(190, 'n') + ".gif", std::string(127, 'h') + "/" + std::string(123, 'n') + ".gif"},
        // Never inside a UTF-8 sequence.
        {"host/" + accents + "/" + accents + "/x.jpg", "host/" + accents + "/" + accents.substr(0, 42) + "/x.jpg"},
    };
    for (const Case& t : cases) {
        const std::string fitted = FitRelativePath(t.path);
        EXPECT_EQ(fitted, t.expected) << t.path;
        EXPECT_LE(fitted.size(), kMaxRelativePathBytes);
    }
}

TEST(FNameCustomize, SequenceNumberAdvancesAndIsWrittenBack)
{
    Sample s;
    // The keyword is written in lower case here on purpose, to show that the rewritten template
    // upper-cases it.
    CFNameCustomize t("PNAME+\"_\"+digit(0001)+EXT");
    ASSERT_EQ(t.Parse(), 1);
    EXPECT_TRUE(t.HasSequence());
    EXPECT_EQ(s.Expand(t), "My Project_0001.jpg");
    // Format has already advanced the number in the text, keeping its four-digit padding.
    EXPECT_EQ(t.GetTemplate(), "PNAME+\"_\"+DIGIT(0002)+EXT");
    EXPECT_EQ(s.Expand(t), "My Project_0002.jpg");
    EXPECT_EQ(s.Expand(t), "My Project_0003.jpg");
    EXPECT_EQ(t.GetTemplate(), "PNAME+\"_\"+DIGIT(0004)+EXT");

    // A picture that was not kept gives its number back.
    EXPECT_EQ(t.UndoSequence(), 1);
    EXPECT_EQ(t.GetTemplate(), "PNAME+\"_\"+DIGIT(0003)+EXT");
    EXPECT_EQ(s.Expand(t), "My Project_0003.jpg");

    // The text written back parses and goes on from there.
    CFNameCustomize reopened(t.GetTemplate());
    ASSERT_EQ(reopened.Parse(), 1);
    EXPECT_EQ(s.Expand(reopened), "My Project_0004.jpg");

    // Without padding, the number simply grows wider once it passes 9.
    CFNameCustomize nine("DIGIT(9)");
    ASSERT_EQ(nine.Parse(), 1);
    EXPECT_EQ(s.Expand(nine), "9");
    EXPECT_EQ(s.Expand(nine), "10");
    EXPECT_EQ(nine.GetTemplate(), "DIGIT(11)");

    CFNameCustomize none("PNAME");
    ASSERT_EQ(none.Parse(), 1);
    EXPECT_FALSE(none.HasSequence());
    // With no DIGIT there is nothing to undo, so the call returns 0.
    EXPECT_EQ(none.UndoSequence(), 0);
}

TEST(FNameCustomize, SequenceIsFoundByItsPlaceInTheText)
{
    Sample s;
    const struct {
        const char* text;
        const char* first;
        const char* after;
    } cases[] = {
        // A literal that holds "digit(" is left alone.
        {"\"digit(5)\"+DIGIT(1)", "digit(5)1", "\"digit(5)\"+DIGIT(2)"},
        // A separator between the name and its bracket.
        {"PNAME+DIGIT_(01)", "My Project01", "PNAME+DIGIT_(02)"},
        {"PNAME+ U_digit- (01) ", "My Project01", "PNAME+ U_DIGIT- (02) "},
        // An empty list counts from 0, unpadded.
        {"DIGIT()", "0", "DIGIT(1)"},
        {"DIGIT(-2)", "-2", "DIGIT(-1)"},
    };
    for (const auto& c : cases) {
        CFNameCustomize t(c.text);
        ASSERT_EQ(t.Parse(), 1) << c.text << ": " << t.GetErrorText();
        EXPECT_EQ(s.Expand(t), c.first) << c.text;
        EXPECT_EQ(t.GetTemplate(), c.after) << c.text;
        // Re-parsing the rewritten text shows that the in-place rewrite still yields a valid
        // template.
        CFNameCustomize again(t.GetTemplate());
        EXPECT_EQ(again.Parse(), 1) << t.GetTemplate();
    }
}

TEST(FNameCustomize, FileNameUrlSplitsLikeTheUrlParser)
{
    // The origin keeps the host's case and gains the default port 443. The object is
    // percent-decoded and keeps the query and fragment. The directory runs up to the last slash
    // before the query.
    const FileNameUrl u = FileNameUrl::FromUrl("https://Host.example/p/q%20r.html?x=/y#top");
    EXPECT_EQ(u.origin, "https://Host.example:443");
    EXPECT_EQ(u.directory, "/p/");
    EXPECT_EQ(u.object, "/p/q r.html?x=/y#top");
    EXPECT_EQ(FileNameUrl::FromUrl("http://h").directory, "/");
    // An ftp origin is given as host and port with no scheme.
    EXPECT_EQ(FileNameUrl::FromUrl("ftp://h/a/").origin, "h:21");
    // A 1200-character path leaves the object empty.
    EXPECT_TRUE(FileNameUrl::FromUrl("http://h/" + std::string(1200, 'a')).object.empty());
    // An unrecognised scheme leaves the origin empty.
    EXPECT_TRUE(FileNameUrl::FromUrl("gopher://h/x").origin.empty());
}

} // namespace
