// Where the layer finds its resources, and what the program's start says
// where no display exists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/ui_testing.h"

namespace {

// Resolves the link to the running test binary, so the paths built from it do not depend on the
// directory the tests are started in. read_symlink throws if the link cannot be read, which fails
// the calling test.
std::filesystem::path testDirectory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(DataDirectory, IsTheBuildTreesShareBesideThePrograms)
{
    // The variable takes precedence over the usual place, so a value inherited from the caller's
    // shell would decide the result.
    unsetenv("VELORIN_DATA_DIR");
    // Both sides are canonical, since the joined path still contains ".." and may pass through
    // links. A missing directory makes canonicalFilePath return an empty string, which fails the
    // comparison.
    const QString expected =
        QString::fromStdString(std::filesystem::weakly_canonical(testDirectory() / "../share/velorin").string());
    EXPECT_EQ(QFileInfo(dataDirectory()).canonicalFilePath(), expected);
    EXPECT_TRUE(QFileInfo::exists(dataDirectory() + "/resources.json"));
    EXPECT_TRUE(QFileInfo::exists(dataDirectory() + "/toolbar_104.bmp"));
}

TEST(DataDirectory, NeverTheCurrentDirectory)
{
    unsetenv("VELORIN_DATA_DIR");
    QTemporaryDir current;
    QFile decoy(current.filePath("resources.json"));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write("{}");
    decoy.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const QString found = dataDirectory();
    // The working directory belongs to the whole process, so it is put back before anything is
    // checked and before the temporary directory is removed.
    QDir::setCurrent(before);
    EXPECT_NE(QFileInfo(found).canonicalFilePath(), QFileInfo(current.path()).canonicalFilePath());
    // An empty answer would also pass the comparison above, because its canonical path is empty
    // too.
    EXPECT_FALSE(found.isEmpty());
}

TEST(DataDirectory, TheEnvironmentChoosesAnother)
{
    setenv("VELORIN_DATA_DIR", "/opt/elsewhere/velorin", 1);
    EXPECT_EQ(dataDirectory(), "/opt/elsewhere/velorin");
    unsetenv("VELORIN_DATA_DIR");
}

TEST(Resources, EveryTemplateTheProgramNamesIsThere)
{
    unsetenv("VELORIN_DATA_DIR");
    const QString directory = dataDirectory();
    EXPECT_FALSE(resourceEntry(directory, "menus", 106).isEmpty());
    for (int dialog : {101, 102, 107, 108, 136}) {
        SCOPED_TRACE(dialog);
        EXPECT_FALSE(resourceEntry(directory, "dialogs", dialog).isEmpty());
    }
    EXPECT_EQ(resourceEntry(directory, "bitmaps", 104).value("file").toString(), "toolbar_104.bmp");
    // A number without a template has to give an empty entry, otherwise the checks above would
    // prove nothing.
    EXPECT_TRUE(resourceEntry(directory, "dialogs", 128).isEmpty());
}

// The program itself, where the build made it: without a display it says so
// and ends with status 1 instead of letting Qt abort.
TEST(ProgramStart, WithoutDisplayExplainsAndExits)
{
    const std::filesystem::path program = testDirectory() / "../shell/velorin";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;   // the tests are built after it
    // Only the child loses DISPLAY. The quotes keep a path with spaces whole, and 2>&1 brings the
    // error text into the pipe.
    const std::string command = "env -u DISPLAY QT_QPA_PLATFORM=xcb '" + program.string() + "' 2>&1";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) text += buffer;
    // pclose returns a wait status, not the exit code, so it is unpacked in two steps. An abort
    // would show up as a signal or as the shell's 134, and neither passes.
    const int status = pclose(output);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("velorin: no graphical display could be opened (DISPLAY is not set)"), std::string::npos)
        << text;
}

}  // namespace
