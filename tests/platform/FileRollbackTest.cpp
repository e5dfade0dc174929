/*
 * Checks that a FileRollback returns a set of files to the state they had when remembered. The
 * tests remember each path before writing it through writeFileAtomically, then end with an
 * explicit rollBack, a commit or just the destructor, and read the disk afterwards. The last test
 * writes nothing and checks only which paths are accepted.
 */
#include "bindings/platform/SafeFile.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumbrava::platform {
namespace {

namespace fs = std::filesystem;
using lumbrava::testing::readBytes;
using lumbrava::testing::TempDir;
using lumbrava::testing::writeBytes;

TEST(FileRollback, PutsBackWhatWasWrittenOverAndRemovesWhatWasCreated) {
    TempDir tmp;
    const std::string old = tmp.file("old.svg"), made = tmp.file("made.svg"),
                      same = tmp.file("same.svg"), unwritten = tmp.file("unwritten.svg");
    writeBytes(old, "old bytes");
    writeBytes(same, "same bytes");
    // Declared outside the block so that the result outlives the FileRollback, whose destructor
    // must have run before the checks.
    FileRollback::RolledBack back;
    {
        FileRollback files;
        for (const std::string &path : {old, made, same, unwritten})
            ASSERT_EQ(files.remember(path), FileRollback::Refusal::None) << path;
        writeFileAtomically(old, "new bytes");
        writeFileAtomically(made, "made bytes");
        writeFileAtomically(same, "same bytes");
        back = files.rollBack();
        // Rolled back once, nothing is left for the destructor to do.
        writeFileAtomically(made, "written after the roll-back");
    }
    EXPECT_EQ(readBytes(old), "old bytes");
    EXPECT_EQ(readBytes(made), "written after the roll-back");
    EXPECT_EQ(readBytes(same), "same bytes");
    EXPECT_FALSE(fs::exists(unwritten));
    // Neither same, rewritten with the bytes it already had, nor unwritten, which never came into
    // being, counts as undone.
    EXPECT_EQ(back.undone, (std::vector<std::string>{old, made}));
    EXPECT_TRUE(back.kept.empty());
}

TEST(FileRollback, TheDestructorRollsBackUnlessCommitted) {
    TempDir tmp;
    const std::string a = tmp.file("a.pdf"), b = tmp.file("b.pdf");
    {
        FileRollback files;
        ASSERT_EQ(files.remember(a), FileRollback::Refusal::None);
        // The file did not exist when it was remembered, so undoing this write means deleting it.
        writeFileAtomically(a, "a");
    }
    EXPECT_FALSE(fs::exists(a));
    {
        FileRollback files;
        ASSERT_EQ(files.remember(b), FileRollback::Refusal::None);
        writeFileAtomically(b, "b");
        files.commit();
    }
    EXPECT_EQ(readBytes(b), "b");
}

TEST(FileRollback, RefusesASecondSpellingOfOneFile) {
    TempDir tmp;
    fs::create_directory(tmp.file("dir"));
    FileRollback files;
    ASSERT_EQ(files.remember(tmp.file("dir/s.svg")), FileRollback::Refusal::None);
    // Both spellings lead to dir/s.svg, and they are matched although that file does not exist
    // yet.
    EXPECT_EQ(files.remember(tmp.file("dir/../dir/./s.svg")), FileRollback::Refusal::SameFile);
    EXPECT_EQ(files.remember(tmp.file("dir/t.svg")), FileRollback::Refusal::None);
}

} // namespace
} // namespace lumbrava::platform
