// What a desktop and a package show of the program: the menu entry, the
// software centre's metainfo, the icon's renders and the manual page, each
// checked by the tool the desktop or Debian checks it with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <QXmlStreamReader>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/skip_reasons.h"

namespace {

constexpr const char* appId = "org.velorin.Velorin";

std::string sourcePath(const std::string& relative) { return std::string(VELORIN_SOURCE_DIR) + "/" + relative; }
std::string desktopEntry() { return sourcePath(std::string("resources/desktop/") + appId + ".desktop"); }
std::string metainfo() { return sourcePath(std::string("resources/desktop/") + appId + ".metainfo.xml"); }
// As the build fills it in, with its version.
std::string manualPage() { return buildPath("resources/velorin.1"); }
std::string scoreToolsManualPage() { return buildPath("resources/velorin-score.1"); }

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool onPath(const char* tool)
{
    return runCommand("sh", {"-c", std::string("command -v ") + tool}).status == 0;
}

TEST(DesktopFiles, MetainfoPassesAppstreamValidation)
{
    if (!onPath("appstreamcli")) return skipOrFailNotInstalled("appstreamcli (appstream)");
    const ProgramRun run = runCommand("appstreamcli", {"validate", "--no-net", "--explain", metainfo()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

TEST(DesktopFiles, DesktopEntryPassesDesktopFileValidate)
{
    if (!onPath("desktop-file-validate")) return skipOrFailNotInstalled("desktop-file-validate (desktop-file-utils)");
    const ProgramRun run = runCommand("desktop-file-validate", {desktopEntry()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");   // it prints its warnings and hints, and still succeeds
}

// The desktop joins a window, its menu entry, its icon and its software
// centre entry by the one id.
TEST(DesktopFiles, EntryMetainfoAndIconShareTheApplicationsId)
{
    const std::string entry = readFile(desktopEntry());
    EXPECT_NE(entry.find(std::string("\nIcon=") + appId + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=velorin\n"), std::string::npos) << entry;
    QXmlStreamReader xml(QString::fromStdString(readFile(metainfo())));
    std::set<std::string> seen;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const std::string name = xml.name().toString().toStdString();
        if (name == "id") {
            EXPECT_EQ(xml.readElementText().toStdString(), appId);
        } else if (name == "launchable") {
            EXPECT_EQ(xml.readElementText().toStdString(), std::string(appId) + ".desktop");
        } else if (name == "release") {
            EXPECT_EQ(xml.attributes().value("version").toString().toStdString(), VELORIN_RELEASE);
        } else if (name == "content_rating") {
            EXPECT_EQ(xml.attributes().value("type").toString().toStdString(), "oars-1.1");
        }
        seen.insert(name);
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const char* element : {"id", "name", "summary", "description", "launchable", "content_rating", "categories",
                                "releases"})
        EXPECT_TRUE(seen.count(element)) << element;
}

TEST(DesktopFiles, IconIsRenderedAtEverySizeFromItsDrawing)
{
    const std::string scalable = buildPath(std::string("share/icons/hicolor/scalable/apps/") + appId + ".svg");
    EXPECT_EQ(readFile(scalable), readFile(sourcePath("resources/icons/velorin.svg")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const QImage image(QString::fromStdString(buildPath("share/icons/hicolor/" + dir + "/apps/" + appId + ".png")));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        // A rounded square: clear corners, an opaque middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

// The package, its changelog and the metainfo name the release the project
// builds; the manuals name the version the program shows.
TEST(DesktopFiles, ChangelogAndManualsNameTheVersionTheProjectBuilds)
{
    const std::string changelog = readFile(sourcePath("resources/package/changelog"));
    EXPECT_EQ(changelog.rfind(std::string("velorin (") + VELORIN_RELEASE + ") ", 0), 0u) << changelog.substr(0, 40);
    for (const std::string& path : {manualPage(), scoreToolsManualPage()}) {
        SCOPED_TRACE(path);
        const std::string page = readFile(path);
        EXPECT_EQ(page.rfind(".TH VELORIN", 0), 0u);
        EXPECT_NE(page.substr(0, page.find('\n')).find("\"Velorin 1.00E\""), std::string::npos) << page.substr(0, 80);
    }
}

TEST(DesktopFiles, ManualPagesRenderWithoutWarnings)
{
    for (const std::string& page : {manualPage(), scoreToolsManualPage()}) {
        SCOPED_TRACE(page);
        const ProgramRun run = runCommand("groff", {"-ww", "-z", "-man", page});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        // And as a user reads it.
        ASSERT_TRUE(onPath("man")) << "man is not installed (tools/install-deps.sh --test installs man-db)";
        const ProgramRun man = runCommand("man", {"--warnings", "-l", page}, {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME"), std::string::npos);
    }
}

// The score tool's page names each of its options, formats and exit
// statuses, the seconds rule and its example.
TEST(DesktopFiles, ScoreToolsManualPageDescribesEveryOptionFormatAndExitStatus)
{
    const ProgramRun page =
        runCommand("groff", {"-man", "-Tascii", "-P-cbou", scoreToolsManualPage()});
    ASSERT_EQ(page.status, 0);
    const std::string text = page.out;
    const ProgramRun help = runCommand(buildPath("tools/velorin-score"), {"--help"});
    ASSERT_EQ(help.status, 0);
    std::istringstream words(help.out);
    int options = 0;
    for (std::string word; words >> word;) {
        if (word.rfind("[--", 0) != 0) continue;
        const std::string option = word.substr(1, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 1) - 1);
        EXPECT_NE(text.find(option), std::string::npos) << option;
        options++;
    }
    EXPECT_GE(options, 11);
    for (const char* name : {"json", "mid", "musicxml", "wav", "velorin-score --time \"$(date +%s)\"",
                             "freshly started window", "EXAMPLES", "EXIT STATUS", "1766601234-E-minor.mid"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    const size_t status = text.find("EXIT STATUS");
    for (const char* code : {"\n       0 ", "\n       1 ", "\n       2 "})
        EXPECT_NE(text.find(code, status), std::string::npos) << code;
    const ProgramRun pointer = runCommand("groff", {"-man", "-Tascii", "-P-cbou", manualPage()});
    EXPECT_NE(pointer.out.find("velorin-score(1)"), std::string::npos);
}

// Every option the program's --help names, every setting and exit status
// is in the manual too.
TEST(DesktopFiles, ManualPageDescribesEveryOptionSettingAndExitStatus)
{
    const ProgramRun page = runCommand("groff", {"-man", "-Tascii", "-P-cbou", manualPage()});
    ASSERT_EQ(page.status, 0);
    const std::string text = page.out;
    const ProgramRun help = runProgram({"--help"}, {"DISPLAY"});
    ASSERT_EQ(help.status, 0);
    // The options are the words that begin with a dash and a letter, up to
    // an '=' or a punctuation mark.
    std::istringstream words(help.out);
    int options = 0;
    for (std::string word; words >> word;) {
        const std::size_t dashes = word.find_first_not_of('-');
        if (dashes == 0 || dashes > 2 || dashes == std::string::npos || !std::islower(word[dashes])) continue;
        const std::size_t end = word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", dashes);
        const std::string option = word.substr(0, end);
        EXPECT_NE(text.find(option), std::string::npos) << option;
        options++;
    }
    EXPECT_GE(options, 7);
    for (const char* name : {"VELORIN_MIDI_OUT", "VELORIN_SOUNDFONT", "VELORIN_DATA_DIR", "synth:FILE.wav",
                             "port:NAME", "record:FILE.mid", "EXIT STATUS", "FILES", "resources.json", "Options",
                             "Run", "Help", "Compose", "Play", "Stop"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    const size_t status = text.find("EXIT STATUS");
    for (const char* code : {"\n       0 ", "\n       1 ", "\n       2 "})
        EXPECT_NE(text.find(code, status), std::string::npos) << code;
}

}  // namespace
