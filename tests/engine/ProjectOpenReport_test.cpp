// A project damaged in each way a disk or a careless hand damages it: every
// open that fails names the file and says what is wrong; every open that
// goes on past the damage says what was dropped, and the damaged bytes are
// kept before anything writes over them.
#include "engine/ProjectOpenReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ReadFileBytes;
using kvtest::WriteFileBytes;

// The number of pictures SetUp lists; damage cases state their expected record counts against it,
// as kPictures - 1 for one lost line.
constexpr int kPictures = 6;

// Counts records by their opening "<r>" followed by CRLF. Each search starts one byte past the
// last match, so each record is counted once, and bytes with none give 0. Used to know how many
// records lie wholly before a cut.
int32_t RecordsIn(const std::string& bytes)
{
    int32_t n = 0;
    for (size_t at = bytes.find("<r>\r\n"); at != std::string::npos; at = bytes.find("<r>\r\n", at + 1))
        ++n;
    return n;
}

class ProjectOpenReportTest : public ::testing::Test {
protected:
    // Builds a known-good project with a default task, two site tasks and six pictures, saves it,
    // and reads the project file and picture list whole. Each case then writes damaged variants of
    // these same bytes. theProjectReadOnly is cleared so opens may write, and TearDown clears it
    // again.
    void SetUp() override
    {
        theProjectReadOnly = false;
        path = dir.file("Cats.kvp");
        list = CProject::DataFolderOf(path) + "KestInfo.dat";
        CProject p;
        p.SetTitle("Cats");
        p.SetPictureFolder(dir.file("pics") + "/");
        TaskRecord def;
        def.name = "Cats";
        ASSERT_EQ(p.AddTask(def), 0);
        for (const char* site : {"http://cats.example/", "http://dogs.example/"}) {
            TaskRecord t;
            t.id = 1;
            t.name = site + 7;
            t.startUrl = site;
            ASSERT_GT(p.AddTask(t), 0);
        }
        ASSERT_EQ(p.Create(path), 1);
        ASSERT_EQ(p.Save(), 1);
        for (int i = 1; i <= kPictures; ++i) {
            NewPicture picture;
            picture.taskId = 1;
            picture.localName = "p" + std::to_string(i) + ".jpg";
            // Each unique string is "UQ", a seven-digit number from 1000001 up and fifteen x, 24
            // characters, different for every picture.
            picture.SetUniqueString("UQ" + std::to_string(1000000 + i) + "xxxxxxxxxxxxxxx");
            ASSERT_TRUE(p.GetPictureDatabase().AddPicture(picture, nullptr));
        }
        p.Reset();
        project = ReadFileBytes(path);
        pictures = ReadFileBytes(list);
    }
    void TearDown() override { theProjectReadOnly = false; }

    // The copies of `file` kept beside it, by name.
    std::vector<std::string> Kept(const std::string& file) const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
            if (e.path().filename().string().rfind(fs::path(file).filename().string() + ".damaged", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    kvtest::TempDir dir{"kv-open-report"};
    std::string path;
    std::string list;
    std::string project;   // the whole project file
    std::string pictures;  // the whole picture list file
};

TEST_F(ProjectOpenReportTest, AProjectFileThatCannotBeOpenedIsNamedWithWhatIsWrong)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The layout case swaps the four bytes at offsets 11 to 14 for XXXX, keeping the length; the
    // garbage case is 9000 copies of one byte.
    const Case cases[] = {
        {"emptied", "", "is empty"},
        {"garbage", std::string(9000, '\x5a'), "is not a Kestrovane project file"},
        {"cut in the header", project.substr(0, 3000), "it ends inside its header"},
        {"cut before the first task", project.substr(0, 7116 + 5000), "it ends before its first task"},
        {"layout values", project.substr(0, 11) + "XXXX" + project.substr(15), "the values of its layout are wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        CProject p;
        EXPECT_EQ(p.Open(path), 0);
        const std::string text = ProjectOpenFailureText(p);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // A failed open must leave both files byte for byte as they were.
        EXPECT_EQ(ReadFileBytes(path), c.bytes);  // nothing written
        EXPECT_EQ(ReadFileBytes(list), pictures);
    }
    fs::remove(path);
    CProject p;
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(ProjectOpenFailureText(p), "Project file not found: " + path);
}

TEST_F(ProjectOpenReportTest, DamagedFilesOpenWithAMessageAndTheirBytesAreKept)
{
    // The first record start at or after the list's midpoint. cut keeps everything before it, and
    // cut + 10 also keeps ten bytes of that record.
    const size_t cut = pictures.find("<r>", pictures.size() / 2);
    // Starts from the first "<c>" within 60 bytes before "<e>3</e>". oneLineLess drops from there
    // through the next CRLF, one line, and the case expects one record fewer.
    const size_t thirdLine = pictures.find("<c>", pictures.find("<e>3</e>") - 60);
    const std::string oneLineLess =
        pictures.substr(0, thirdLine) + pictures.substr(pictures.find("\r\n", thirdLine) + 2);
    // Junk from the middle of the third record to the middle of the fifth:
    // the fourth is gone without a trace, so the count is the least lost.
    std::string junk;
    // Twenty copies of a 16-byte block, 320 bytes; the explicit length keeps the zero bytes inside
    // the literal, where a plain C string would end.
    for (int i = 0; i < 20; ++i)
        junk += std::string("\0\xff\x13GARBAGE<<r>>\0", 16);
    const size_t third = pictures.find("<r>", pictures.find("<e>2</e>"));
    const size_t fifth = pictures.find("<r>", pictures.find("<e>4</e>"));
    // Both cuts fall 100 bytes into a record, so the junk starts and ends inside records, not
    // between them.
    const std::string junkInTheMiddle = pictures.substr(0, third + 100) + junk + pictures.substr(fifth + 100);
    const size_t end3 = pictures.find("</r>\r\n", third);
    // end3 is the first record end line after the third record's start. 6 is the length of "</r>"
    // with its CRLF, so that line alone is dropped, and all six records must still be read.
    const std::string noEndLine = pictures.substr(0, end3) + pictures.substr(end3 + 6);
    struct Case {
        const char* name;
        std::string projectBytes;
        std::string listBytes;
        size_t tasks;     // tasks the project opens with, the default one included
        int32_t records;  // pictures listed after the open
        const char* says;
        bool listKept;    // the damaged picture list stays as a copy beside it
    };
    // Each row gives the expected tasks (the default included), the listed records and a phrase of
    // the notice. An emptied list leaves no copy. The project-file rows keep only a copy of the
    // project file, checked through projectDamaged below.
    const Case cases[] = {
        {"project file cut in half", project.substr(0, project.size() / 2), pictures, 1, kPictures,
         "do not make a whole task", false},
        {"one byte of the project file removed", project.substr(0, 9000) + project.substr(9001), pictures, 2,
         kPictures, "its last 10155 bytes do not make a whole task", false},
        {"picture list cut in half", project, pictures.substr(0, cut + 10), 3,
         RecordsIn(pictures.substr(0, cut)),
         "picture records could not be read", true},
        // The records after the cut may have stood there or not: no count.
        {"picture list cut between two records", project, pictures.substr(0, cut), 3,
         RecordsIn(pictures.substr(0, cut)), "picture records may have been lost with the damage; how many could not be told",
         true},
        {"picture list with one line missing", project, oneLineLess, 3, kPictures - 1,
         "1 picture records could not be read", true},
        {"picture list with junk in the middle", project, junkInTheMiddle, 3, kPictures - 3,
         "At least 1 picture records could not be read", true},
        {"picture list with a record's end line missing", project, noEndLine, 3, kPictures,
         "every picture record in it could be read", true},
        {"picture list emptied", project, "", 3, 0, "was empty", false},
        {"picture list of garbage", project, std::string(5000, '\x01'), 3, 0, "could not be read at all", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies left by the previous row are removed first, so Kept finds only this row's.
        for (const std::string& f : Kept(path))
            fs::remove(f);
        for (const std::string& f : Kept(list))
            fs::remove(f);
        ASSERT_TRUE(WriteFileBytes(path, c.projectBytes));
        ASSERT_TRUE(WriteFileBytes(list, c.listBytes));

        CProject p;
        ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
        EXPECT_EQ(p.GetTaskList().Tasks().size(), c.tasks);
        EXPECT_EQ(static_cast<int32_t>(p.GetPictureDatabase().GetPictureList().Size()), c.records);
        const std::string text = ProjectOpenNoticeText(p);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Damage is told by comparing with the snapshot; the notice must name the damaged file,
        // either the project file or the list.
        const bool projectDamaged = c.projectBytes != project;
        EXPECT_NE(text.find(projectDamaged ? path : list), std::string::npos) << text;
        // The rerun advice is required only when the project file is whole and the list lost
        // records. A row with all six records read, such as the missing end line, is not checked
        // for it.
        if (!projectDamaged && c.records < kPictures) {
            EXPECT_NE(text.find("run their tasks again from the start"), std::string::npos) << text;
        }

        // What writes over the files after the open: a new picture, a save.
        NewPicture picture;
        picture.taskId = 1;
        picture.localName = "new.jpg";
        picture.SetUniqueString("UQnewxxxxxxxxxxxxxxxxx");
        // Adding a picture and saving are the writes that could overwrite the damaged files, so
        // the copies are checked only after them.
        EXPECT_TRUE(p.GetPictureDatabase().AddPicture(picture, nullptr));
        p.SetDirty();
        EXPECT_EQ(p.Save(), 1);
        p.Reset();

        const std::vector<std::string> keptProject = Kept(path);
        const std::vector<std::string> keptList = Kept(list);
        if (projectDamaged) {
            ASSERT_EQ(keptProject.size(), 1u);
            EXPECT_EQ(ReadFileBytes(keptProject[0]), c.projectBytes);
            EXPECT_NE(text.find(keptProject[0]), std::string::npos) << text;
        } else {
            EXPECT_TRUE(keptProject.empty());
        }
        if (c.listKept) {
            ASSERT_EQ(keptList.size(), 1u);
            EXPECT_EQ(ReadFileBytes(keptList[0]), c.listBytes);
            EXPECT_NE(text.find(keptList[0]), std::string::npos) << text;
        } else {
            EXPECT_TRUE(keptList.empty());
        }
        // The project opens again whole, without a word.
        CProject again;
        ASSERT_EQ(again.Open(path), 1);
        EXPECT_EQ(ProjectOpenNoticeText(again), "");
        // records + 1: the records that survived the row's damage and the picture added above.
        EXPECT_EQ(static_cast<int32_t>(again.GetPictureDatabase().GetPictureList().Size()), c.records + 1);
    }
}

// With ".damaged" already taken, the copy of a project file short its last byte goes to
// ".damaged-2", and the older file keeps its bytes.
TEST_F(ProjectOpenReportTest, AnOlderCopyIsNeverReplaced)
{
    ASSERT_TRUE(WriteFileBytes(path + ".damaged", "an older copy"));
    const std::string damaged = project.substr(0, project.size() - 1);
    ASSERT_TRUE(WriteFileBytes(path, damaged));
    CProject p;
    ASSERT_EQ(p.Open(path), 1);
    EXPECT_EQ(p.GetOpenReport().keptAs, path + ".damaged-2");
    EXPECT_EQ(ReadFileBytes(path + ".damaged"), "an older copy");
    EXPECT_EQ(ReadFileBytes(path + ".damaged-2"), damaged);
}

} // namespace
