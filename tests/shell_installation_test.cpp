// A broken installation: resources that cannot be found or read whole stop
// the program before any window opens, with one error box that names the
// directory and what is wrong there, and exit status 1. A damaged toolbar
// bitmap or help file does not: the program works without either and says
// so on stderr. Each case damages a copy of the installed data directory
// and runs WinMain in a child process of its own, which reads its resources
// afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/fatal_report.h"
#include "tests/support/file_contents.h"
#include "tests/support/program_in_process.h"
#include "tests/support/program_run.h"
#include "tests/support/unexpected_box.h"

namespace {

namespace fs = std::filesystem;

// Changes resources.json of the data directory through its root object.
template <typename Edit>
void editResources(const fs::path& data, Edit edit)
{
    const fs::path file = data / "resources.json";
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(contentsOf(file))).object();
    edit(root);
    writeFile(file, QJsonDocument(root).toJson().toStdString());
}

// Sets a value two levels down: root[section][number] = entry.
void setEntry(QJsonObject& root, const char* section, const char* number, const QJsonValue& entry)
{
    QJsonObject kind = root.value(section).toObject();
    if (entry.isUndefined())
        kind.remove(number);
    else
        kind.insert(number, entry);
    root.insert(section, kind);
}

void removeDirectory(const fs::path& data) { fs::remove_all(data); }
void replaceByAFile(const fs::path& data)
{
    fs::remove_all(data);
    writeFile(data, "not a directory");
}
void removeResources(const fs::path& data) { fs::remove(data / "resources.json"); }
void resourcesAsADirectory(const fs::path& data)
{
    fs::remove(data / "resources.json");
    fs::create_directory(data / "resources.json");
}
void emptyResources(const fs::path& data) { writeFile(data / "resources.json", ""); }
void cutResourcesShort(const fs::path& data)
{
    const std::string bytes = contentsOf(data / "resources.json");
    writeFile(data / "resources.json", bytes.substr(0, bytes.size() / 2));
}
void resourcesAsAnArray(const fs::path& data) { writeFile(data / "resources.json", "[]\n"); }
void removeMenu(const fs::path& data)
{
    editResources(data, [](QJsonObject& root) { setEntry(root, "menus", "106", QJsonValue::Undefined); });
}
void removeTempoDialog(const fs::path& data)
{
    editResources(data, [](QJsonObject& root) { setEntry(root, "dialogs", "107", QJsonValue::Undefined); });
}
void spoilKeyDialogControls(const fs::path& data)
{
    editResources(data, [](QJsonObject& root) {
        QJsonObject dialog = root.value("dialogs").toObject().value("136").toObject();
        dialog.insert("controls", "none");
        setEntry(root, "dialogs", "136", dialog);
    });
}
// The Run menu's Compose loses its command id.
void spoilMenuItem(const fs::path& data)
{
    editResources(data, [](QJsonObject& root) {
        QJsonObject menu = root.value("menus").toObject().value("106").toObject();
        QJsonArray popups = menu.value("popups").toArray();
        QJsonObject run = popups[2].toObject();
        QJsonArray items = run.value("items").toArray();
        QJsonObject compose = items[0].toObject();
        compose.remove("id");
        items[0] = compose;
        run.insert("items", items);
        popups[2] = run;
        menu.insert("popups", popups);
        setEntry(root, "menus", "106", menu);
    });
}

struct Damage {
    const char* name;
    void (*damage)(const fs::path& data);
    const char* problem;   // the box's words for it, or how they begin
};

void PrintTo(const Damage& row, std::ostream* out) { *out << row.name; }

//   name                         damage                  problem
const Damage damages[] = {
    {"NoDirectory", removeDirectory, "there is no such directory"},
    {"NotADirectory", replaceByAFile, "it is not a directory"},
    {"NoResourcesJson", removeResources, "resources.json is missing"},
    {"ResourcesJsonUnreadable", resourcesAsADirectory, "resources.json cannot be read ("},
    {"ResourcesJsonEmpty", emptyResources, "resources.json is damaged ("},
    {"ResourcesJsonCutShort", cutResourcesShort, "resources.json is damaged ("},
    {"ResourcesJsonHoldsNoObject", resourcesAsAnArray, "resources.json is damaged (it holds no object)"},
    {"NoMainMenu", removeMenu, "resources.json has no menu 106"},
    {"NoTempoDialogTemplate", removeTempoDialog, "resources.json has no dialog template 107"},
    {"IncompleteKeyDialogTemplate", spoilKeyDialogControls, "the dialog template 136 in resources.json is incomplete"},
    {"IncompleteMainMenu", spoilMenuItem, "the menu 106 in resources.json is incomplete"},
};

// A copy of the installed data directory, for the test to damage; it is
// named in VELORIN_DATA_DIR, which the child inherits.
fs::path dataDirectoryCopy(const char* name)
{
    const fs::path copy = artifactPath((std::string("installation_") + name).c_str());
    fs::remove_all(copy);
    fs::copy(buildPath("share/velorin"), copy, fs::copy_options::recursive);
    setenv("VELORIN_DATA_DIR", copy.c_str(), 1);
    return copy;
}

// Each row runs in a child of its own, which finds its data directory in
// the environment.
template <typename Row>
class DamagedDataDirectory : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { unsetenv("VELORIN_DATA_DIR"); }
};

template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& which)
{
    return which.param.name;
}

using BrokenInstallation = DamagedDataDirectory<Damage>;

INSTANTIATE_TEST_SUITE_P(EachDamage, BrokenInstallation, testing::ValuesIn(damages), rowName<Damage>);

// The box is answered as a user would; the child ends with WinMain's status
// only when no window of the program was made.
TEST_P(BrokenInstallation, OneBoxSaysWhereAndWhatAndTheProgramEndsWithOne)
{
    const Damage row = GetParam();
    const fs::path data = dataDirectoryCopy(row.name);
    row.damage(data);
    const std::string opening = "[box \"Velorin\" \"Velorin cannot start: its resources in \"" + data.string() +
                                "\" cannot be used: " + row.problem;
    const std::string closing =
        ".\nReinstall Velorin, or set VELORIN_DATA_DIR to the directory that holds its resources.\" error ok]";
    EXPECT_EXIT(
        {
            answerTheErrorBox();
            failUnlessEndedWithin(20000);
            char commandLine[] = "";
            const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
            std::exit(programWindow() == nullptr && statusBarWindow == nullptr ? status : 7);
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::HasSubstr(opening), testing::HasSubstr(closing),
                       testing::Not(testing::ContainsRegex("\\[box .*\\[box "))));
}

struct MinorDamage {
    const char* name;
    const char* file;
    const char* bytes;   // null: the file is removed
    const char* said;    // on stderr, after the file's path
};

void PrintTo(const MinorDamage& row, std::ostream* out) { *out << row.name; }

//   name                    file               bytes                      said
const MinorDamage minorDamages[] = {
    {"DamagedToolbarBitmap", "toolbar_104.bmp", "BM\x3e\x01 not a bitmap", "\", cannot be read: "},
    {"MissingToolbarBitmap", "toolbar_104.bmp", nullptr, "\", cannot be read: there is no such file"},
    {"DamagedHelpFile", "vlr100e.hlp", "\x89PNG\r\n\x1a\n\xff\xfe", "\" cannot be shown: it is not a text file"},
    {"MissingHelpFile", "vlr100e.hlp", nullptr, "\" cannot be shown: there is no such file"},
};

using MinorDamageToTheInstallation = DamagedDataDirectory<MinorDamage>;

INSTANTIATE_TEST_SUITE_P(EachDamage, MinorDamageToTheInstallation, testing::ValuesIn(minorDamages),
                         rowName<MinorDamage>);

// The window opens with its menu, toolbar and status bar, Help opens its
// viewer, and the window's close ends the program with 0.
TEST_P(MinorDamageToTheInstallation, IsSaidOnStandardErrorAndTheProgramWorks)
{
    const MinorDamage row = GetParam();
    const fs::path data = dataDirectoryCopy(row.name);
    if (row.bytes == nullptr)
        fs::remove(data / row.file);
    else
        writeFile(data / row.file, row.bytes);
    const std::string operation = std::string(row.file) == "vlr100e.hlp" ? "WinHelpA: the help file \"" : "CreateMappedBitmap: bitmap 104, \"";
    EXPECT_EXIT(
        {
            failOnAnyMessageBox();
            runProgramInProcess([] {
                HWND window = programWindow();
                if (window == nullptr || GetMenu(window) == nullptr || statusBarWindow == nullptr) std::exit(4);
                SendMessageA(window, WM_COMMAND, commandCompose, 0);
                if (!qtMenuActionOf(GetMenu(window), commandPlay)->isEnabled()) std::exit(6);
                SendMessageA(window, WM_COMMAND, commandHelpContents, 0);
                if (qtHelpViewer() == nullptr || !qtHelpViewer()->isVisible()) std::exit(8);
                qtHelpViewer()->close();
                qtWidgetOf(window)->close();
            });
        },
        testing::ExitedWithCode(0), testing::HasSubstr(operation + (data / row.file).string() + row.said));
}

}  // namespace
