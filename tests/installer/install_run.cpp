// The installation run headless: the real install page and dialog, the
// scripted clocks, a package and a target folder in the sandbox. Every log is
// compared with bytes written out here.
#include "install_run.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "clock.h"
#include "console.h"
#include "database_bytes.h"
#include "desktop.h"
#include "image_files.h"
#include "install_dialog_env.h"
#include "install_run_env.h"
#include "output_file.h"

using namespace inst;

namespace {

// The cases of this program share the program's globals: run in one
// process, in any order or each again after all the others, each gives what
// it gives alone.
TEST(InstallRunSuite, CasesPassTogetherInAnyOrder) {
  std::string out;
  const int status = run_this_program("--gtest_filter='-InstallRunSuite.*' --gtest_shuffle --gtest_repeat=2", &out);
  EXPECT_EQ(status, 0) << out;
}

TEST(InstallRunSuite, CasesPassAgainAfterAllTheOthers) {
  std::string out;
  const int status = run_this_program("--gtest_filter='InstallRunTest.*' --gtest_repeat=2", &out);
  EXPECT_EQ(status, 0) << out;
}

TEST_F(InstallRunTest, ThreeFilesMoveTheBarByAQuarterAndLogEachFile) {
  store("e/tool", "#!/bin/sh\necho hi\n");
  store("e/readme", "read me\n");
  store("e/data", std::string(3000, 'x'));
  set_files({{"tool", "$APP/bin", "e/tool", PLATFORM_LINUX_I86, nullptr},
             {"readme", "$APP", "e/readme", PLATFORM_ANY, "README.txt"},
             {"data", "$APP/data/", "e/data", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_APPLICATION, "tool", "Desk");
  add_shortcut(SHORTCUT_APPLICATION, "tool", "Menu", "Utility");
  EXPECT_EQ(run_going_on(), 0);

  const std::vector<SHOWN> expected = {{0, "T38"}, {25, "/bin/tool"}, {50, "/README.txt"}, {75, "/data/data"},
                                       {100, "T40"}, {100, "T41"}, {100, "T44"}};
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(zt::read_text(target + "/bin/tool"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(zt::read_text(target + "/README.txt"), "read me\n");
  EXPECT_EQ(zt::read_text(target + "/data/data"), std::string(3000, 'x'));
  EXPECT_EQ(mode_of(target + "/bin/tool"), 0755);
  EXPECT_EQ(mode_of(target + "/README.txt"), 0644);
  EXPECT_EQ(log(), header() +
                       "Installed \"" + target + "/bin/tool\"\n"
                       "Installed \"" + target + "/README.txt\"\n"
                       "Installed \"" + target + "/data/data\"\n"
                       "create_desktop_shortcut( 1, \"tool\", \"\", \"Desk\", \"null\", \"\", \"null\" );\n"
                       "create_os_menu_shortcut( 1, \"tool\", \"\", \"Menu\", \"Utility\", \"null\", \"\", \"null\" );\n"
                       "Installation completed without any errors.\n");
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(get_idle_wait(), 50u);
  // The finished run stays finished; the next button leads on.
  EXPECT_TRUE(install_dialog->next_button->enabled);
  frame();
  EXPECT_EQ(shown().size(), expected.size());
}

TEST_F(InstallRunTest, AnItemWithoutFilesGoesStraightToShortcutsAndCompletion) {
  set_files({});
  show_page(INSTALL_PAGE_PROGRESS);
  frame();  // step 0
  EXPECT_EQ(install_step_limit, 1);
  EXPECT_EQ(get_idle_wait(), 0u);
  ASSERT_TRUE(run());
  EXPECT_EQ(shown(), (std::vector<SHOWN>{{0, "T38"}, {100, "T44"}}));
  EXPECT_EQ(log(), header() + "Installation completed without any errors.\n");
}

TEST_F(InstallRunTest, FilesWithoutEntryOrOfAnotherPlatformAreSkippedSilently) {
  store("e/a", "a");
  set_files({{"none", "$APP", "", PLATFORM_ANY, nullptr},
             {"mac", "$APP", "e/a", PLATFORM_MACOSX, nullptr},
             {"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(shown(), (std::vector<SHOWN>{{0, "T38"}, {75, "/a"}, {100, "T44"}}));
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/a\"\nInstallation completed without any errors.\n");
  EXPECT_FALSE(zt::file_exists(target + "/none"));
  EXPECT_FALSE(zt::file_exists(target + "/mac"));
}

TEST_F(InstallRunTest, AFolderTextWithoutVariableIsShownAsItStandsAndFails) {
  store("e/x", "x");
  store("e/tool", "t");
  set_files({{"tool", "$APP/bin/", "e/tool", PLATFORM_ANY, nullptr}, {"x", "data", "e/x", PLATFORM_ANY, nullptr}});
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown()[1], (SHOWN{33, "/bin/tool"}));
  EXPECT_EQ(shown()[2], (SHOWN{66, "data/x"}));
  EXPECT_NE(box_text(failure_box()).find("T8|data/x: name refused|"), std::string::npos) << box_text(failure_box());
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/bin/tool\"\n\"data/x\" failed to unpack (e/x)\n" +
                       "Installation completed with 1 errors.\n");
}

TEST_F(InstallRunTest, SecondFoldersAreDroppedWithoutADriveList) {
  store("e/a", "a");
  set_files({{"a", "$APP/first", "e/a", PLATFORM_ANY, nullptr}});
  std::snprintf(item().files[0].second_folder, DATABASE_TEXT_SIZE, "$APP/second");
  installer_database.use_second_folders = 1;
  installer_database.system_info.has_drive_list = 0;
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(installer_database.use_second_folders, 0);
  EXPECT_TRUE(zt::file_exists(target + "/first/a"));
  EXPECT_FALSE(zt::file_exists(target + "/second"));
}

TEST_F(InstallRunTest, TwoFailuresShowTwoBoxesInTurn) {
  store("e/a", "a");
  set_files({{"m1", "$APP", "e/missing1", PLATFORM_ANY, nullptr},
             {"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"m2", "$APP", "e/missing2", PLATFORM_ANY, nullptr}});
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  ASSERT_TRUE(failure_box());
  const INT_S32 count = install_step_count;
  for (int i = 0; i < 5; ++i) frame();  // the run waits while the box is open
  EXPECT_EQ(install_step_count, count);
  go_on();
  ASSERT_FALSE(run());
  EXPECT_NE(box_text(failure_box()).find(target + "/m2: Error: File e/missing2 not found in package."),
            std::string::npos)
      << box_text(failure_box());
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(install_error_count, 2);
  // The completion line counts the failures, in the failure box's title.
  EXPECT_EQ(shown().back(), (SHOWN{100, "T7 (2)"}));
  EXPECT_EQ(log(), header() + "\"" + target + "/m1\" failed to unpack (e/missing1)\nInstalled \"" + target +
                       "/a\"\n\"" + target + "/m2\" failed to unpack (e/missing2)\n" +
                       "Installation completed with 2 errors.\n");
  // A missing entry never touches a file of that name.
  EXPECT_FALSE(zt::file_exists(target + "/m1"));
}

TEST_F(InstallRunTest, AShortcutLineNamesEachOfItsTwoFolders) {
  store("e/tool", "t");
  set_files({{"tool", "$APP/bin", "e/tool", PLATFORM_ANY, nullptr}});
  INSTALL_SHORTCUT& s = add_shortcut(SHORTCUT_APPLICATION, "tool", "Two Folders");
  std::snprintf(s.target_location, DATABASE_TEXT_SIZE, "$APP/bin");
  std::snprintf(s.icon_folder, DATABASE_TEXT_SIZE, "$APP/share/icons");
  std::snprintf(s.icon_name, DATABASE_TEXT_SIZE, "tool.png");
  std::snprintf(s.arguments, DATABASE_TEXT_SIZE, "--go");
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/bin/tool\"\n" +
                       "create_desktop_shortcut( 1, \"tool\", \"--go\", \"Two Folders\", \"" + target +
                       "/share/icons\", \"tool.png\", \"" + target + "/bin\" );\n" +
                       "Installation completed without any errors.\n");
  EXPECT_EQ(zt::read_text(home + "/Desktop/Two_Folders.desktop"),
            "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=Two Folders\nComment=Two Folders\n"
            "Exec=\"" + target + "/bin/tool\" --go\nIcon=" + target + "/share/icons/tool.png\n");
}

TEST_F(InstallRunTest, GoingBackAndInstallingAgainStartsAFreshRunAndLog) {
  store("e/a", "a");
  set_files({{"m", "$APP", "e/missing", PLATFORM_ANY, nullptr}, {"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  WM_CONFIRM* box = failure_box();
  ASSERT_TRUE(box);
  box->second_button->released = 1;
  EXPECT_EQ(handle_install_dialog_command(box->second_button, INSTALL_CMD_GO_TO_PAGE, INSTALL_PAGE_TARGET),
            PAGE_ACTION_REBUILD_CLOSE_POPUPS);
  rebuild(installer_database.current_page);
  frame();
  EXPECT_EQ(install_step_count, 0);
  EXPECT_EQ(get_idle_wait(), 50u);
  // Fixed, the second run writes a log of its own.
  std::snprintf(item().files[0].package_entry, DATABASE_TEXT_SIZE, "e/a");
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run());
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/m\"\nInstalled \"" + target + "/a\"\n" +
                       "Installation completed without any errors.\n");
}

// Every text the run refuses, and one it accepts; each refused one is a
// counted failure with its line and its box.
TEST_F(InstallRunTest, RefusedNamesAndFolderTextsAreCountedFailures) {
  store("e/a", "a");
  const struct {
    const char* name;
    const char* folder;
    bool accepted;
  } cases[] = {
      {"", "$APP", false},           {".", "$APP", false},        {"..", "$APP", false},
      {"../x", "$APP", false},       {"a/b", "$APP", false},      {"new\nline", "$APP", false},
      {"tab\tx", "$APP", false},     {"del\x7F", "$APP", false},  {"x", "$NOPE/x", false},
      {"x", "$APP/..", false},       {"x", "$APP/a/../..", false}, {"x", "../x", false},
      {"x", "", false},              {"x", "plain", false},       {"ok", "$APP/$work", true},
      {"ok2", "$APP/a/../b", true},
  };
  std::vector<FILE_ROW> rows;
  for (const auto& c : cases) rows.push_back({c.name, c.folder, "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  int refused = 0;
  for (const auto& c : cases) refused += c.accepted ? 0 : 1;
  EXPECT_EQ(run_going_on(), refused);
  EXPECT_EQ(install_error_count, refused);
  EXPECT_EQ(zt::read_text(target + "/$work/ok"), "a");
  EXPECT_EQ(zt::read_text(target + "/b/ok2"), "a");
  const std::string text = log();
  EXPECT_NE(text.find("\"" + target + "/new\\nline\" failed to unpack (e/a)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"$NOPE/x/x\" failed to unpack (e/a)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"$APP/../x\" failed to unpack (e/a)\n"), std::string::npos) << text;
  // Nothing reached the target's parent or left the target.
  EXPECT_FALSE(zt::file_exists(home + "/x"));
  EXPECT_EQ(zt::sh("[ $(find '" + target + "' -type f | wc -l) -eq 3 ]"), 0);
}

TEST_F(InstallRunTest, TwoRefusedShortcutsShowOneBoxAndTwoLines) {
  set_files({});
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "t", "One").target_location, DATABASE_TEXT_SIZE, "$NOPE");
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "t", "Two").icon_folder, DATABASE_TEXT_SIZE, "$APP/../..");
  EXPECT_EQ(run_going_on(), 1);
  EXPECT_EQ(install_error_count, 2);
  EXPECT_EQ(log(), header() + "Shortcut \"One\" not created ($NOPE)\nShortcut \"Two\" not created ($APP/../..)\n" +
                       "Installation completed with 2 errors.\n");
  EXPECT_FALSE(zt::file_exists(home + "/Desktop/One.desktop"));
  EXPECT_FALSE(zt::file_exists(home + "/Desktop/Two.desktop"));
}

TEST_F(InstallRunTest, LogLinesAreWholeEscapedAndByteForByte) {
  std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/Gr\xC3\xBC\xC3\x9F" "e");
  target = home + "/Gr\xC3\xBC\xC3\x9F" "e";
  store("e/a", "a");
  // A folder of about 1,500 characters, longer than a record text: reached
  // through a user variable.
  std::string long_path = target;
  for (int i = 0; i < 6; ++i) long_path += "/" + std::string(240, static_cast<char>('a' + i));
  ASSERT_EQ(zt::sh("mkdir -p '" + long_path + "'"), 0);
  FOLDER deep_folder;
  ASSERT_TRUE(deep_folder.set_if_directory(long_path.c_str()));
  ASSERT_TRUE(define_variable("$DEEP", &deep_folder));
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"b", "$APP", "e/new\nline", PLATFORM_ANY, nullptr},
             {"long", "$DEEP", "e/a", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_APPLICATION, "t", "Forged\nInstallation completed without any errors.");
  EXPECT_EQ(run_going_on(), 1);
  undefine_variable("$DEEP");
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/a\"\n\"" + target +
                       "/b\" failed to unpack (e/new\\nline)\nInstalled \"" + long_path +
                       "/long\"\ncreate_desktop_shortcut( 1, \"t\", \"\", "
                       "\"Forged\\nInstallation completed without any errors.\", \"null\", \"\", \"null\" );\n"
                       "Installation completed with 1 errors.\n");
  EXPECT_GT(long_path.size(), 1450u);
}

TEST_F(InstallRunTest, ARefusedTargetLeavesTheEarlierLogAlone) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  EXPECT_EQ(run_going_on(), 0);
  const std::string earlier = log();
  // Under a regular file, empty, an unknown variable: each refused at once.
  zt::write_text(home + "/blocker", "x");
  for (const char* bad : {"$ROOT0/blocker/app", "", "$NOPE/app", "plain/app"}) {
    SCOPED_TRACE(bad);
    std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "%s", bad);
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    frame();
    WM_CONFIRM* box = failure_box();
    ASSERT_TRUE(box);
    EXPECT_EQ(install_error_count, 1);
    EXPECT_FALSE(install_log_held());
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(shown().back(), (SHOWN{0, "T7 (1)"}));
    EXPECT_TRUE(install_dialog->next_button->enabled);
    EXPECT_EQ(get_idle_wait(), 50u);
  }
  EXPECT_EQ(log(), earlier);
  EXPECT_FALSE(zt::file_exists(home + "/a"));
  EXPECT_FALSE(zt::file_exists(home + "/blocker/app"));
  // "$APP" is the program's folder again.
  FOLDER app;
  EXPECT_NE(std::string(app.native_path_text(nullptr)), target);
}

TEST_F(InstallRunTest, APackageThatCannotBeReopenedFailsOnce) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  delete installer_database.package;
  installer_database.package = nullptr;
  installer_database.config_folder.set(("$ROOT2" + zt::make_temp_dir("nothing")).c_str());
  show_page(INSTALL_PAGE_PROGRESS);
  frame();
  ASSERT_TRUE(failure_box());
  EXPECT_EQ(install_error_count, 1);
  const size_t shown_before = shown().size();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(shown().size(), shown_before);
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(install_error_count, 1);
  EXPECT_FALSE(zt::file_exists(target + "/a"));
  EXPECT_EQ(get_idle_wait(), 50u);
  EXPECT_FALSE(installer_database.package);
}

// The frames of a run do not idle while it has a step to take; its failure
// box waits for the user, and they rest. Left, the run gives the resting wait
// and "$APP" back once: a wait set elsewhere afterwards is left alone.
TEST_F(InstallRunTest, AnAbandonedRunGivesBackTheIdleWaitAndAppOnce) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"m", "$APP", "e/missing", PLATFORM_ANY, nullptr}});
  FOLDER program_app;
  const std::string program_folder = program_app.native_path_text(nullptr);
  show_page(INSTALL_PAGE_PROGRESS);
  frame();
  EXPECT_EQ(get_idle_wait(), 0u);
  ASSERT_FALSE(run());
  FOLDER during;
  EXPECT_EQ(std::string(during.native_path_text(nullptr)), target);
  EXPECT_EQ(get_idle_wait(), 50u);
  rebuild(INSTALL_PAGE_TARGET);
  frame();
  EXPECT_EQ(get_idle_wait(), 50u);
  FOLDER after;
  EXPECT_EQ(std::string(after.native_path_text(nullptr)), program_folder);
  // Once: a later idle wait set elsewhere is left alone.
  set_idle_wait(7);
  frame();
  EXPECT_EQ(get_idle_wait(), 7u);

  // After a refused target too: its box rests the frames from the start.
  std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$NOPE");
  rebuild(INSTALL_PAGE_PROGRESS);
  frame();
  ASSERT_TRUE(failure_box());
  EXPECT_EQ(get_idle_wait(), 7u);
  rebuild(INSTALL_PAGE_TARGET);
  frame();
  EXPECT_EQ(get_idle_wait(), 7u);
  FOLDER after_refusal;
  EXPECT_EQ(std::string(after_refusal.native_path_text(nullptr)), program_folder);
}

TEST_F(InstallRunTest, StepCountersHoldItemsOfMoreThan32766Files) {
  // Every file skipped (no entry): only the counting is exercised.
  INSTALL_ITEM& it = item();
  std::free(it.files);
  it.file_count = 32767;
  it.files = static_cast<INSTALL_FILE*>(std::calloc(32767, sizeof(INSTALL_FILE)));
  show_page(INSTALL_PAGE_PROGRESS);
  frame();
  EXPECT_EQ(install_step_limit, 32768);
  ASSERT_TRUE(run(40000));
  EXPECT_EQ(install_step_count, 32770);
  EXPECT_EQ(log(), header() + "Installation completed without any errors.\n");
}

}  // namespace

namespace {

// A write that fails half-way (the file size limit, its signal ignored): the
// box says why, and the file the unpack created goes again; one that was
// there before stays as it was.
TEST_F(InstallRunTest, AFailedWriteNamesTheSystemErrorAndLeavesNoPartialFile) {
  store("e/big", std::string(300000, 'b'));
  set_files({{"big", "$APP", "e/big", PLATFORM_ANY, nullptr}, {"kept", "$APP", "e/big", PLATFORM_ANY, nullptr}});
  ASSERT_EQ(zt::sh("mkdir -p '" + target + "' && printf 'before' > '" + target + "/kept'"), 0);
  const zt::ChildResult child = zt::run_in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    show_page(INSTALL_PAGE_PROGRESS);
    run();
    printf("box: %s\n", box_text(failure_box()).c_str());
    go_on();
    run();
    printf("box: %s\n", box_text(failure_box()).c_str());
    go_on();
    run();
    printf("errors: %d\n", install_error_count);
  });
  EXPECT_NE(child.out.find("box: T8|" + target + "/big: File too large|"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("box: T8|" + target + "/kept: File too large|"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("errors: 2"), std::string::npos) << child.out;
  EXPECT_FALSE(zt::file_exists(target + "/big"));
  EXPECT_EQ(zt::read_text(target + "/kept"), "before");
}

}  // namespace

namespace {

TEST_F(InstallRunTest, ALogThatCannotBeCreatedShowsTheBoxUncounted) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  const std::string log_path = target + "/install_log.txt";
  const struct {
    const char* make;
    const char* reason;
    const char* still_there;  // a test(1) flag
  } cases[] = {{"mkdir", "Is a directory", "-d"},
               {"mkfifo", "the name is taken by something that is not a regular file", "-p"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.make);
    ASSERT_EQ(zt::sh("rm -rf '" + target + "' && mkdir -p '" + target + "' && " + c.make + " '" + log_path + "'"), 0);
    show_page(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    EXPECT_NE(box_text(failure_box()).find("T8|" + log_path + ": " + c.reason + "|"), std::string::npos)
        << box_text(failure_box());
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 0);
    EXPECT_EQ(zt::read_text(target + "/a"), "a");
    EXPECT_EQ(zt::sh(std::string("[ ") + c.still_there + " '" + log_path + "' ]"), 0);
    EXPECT_EQ(zt::sh("[ -z \"$(find '" + target + "' -name '.zorv-*')\" ]"), 0);
    show_page(INSTALL_PAGE_TARGET);
  }
}

// A FIFO or a folder at a file's name stays what it is; the box says what
// holds the name.
TEST_F(InstallRunTest, ANameHeldByAFifoOrAFolderIsSaidInTheBox) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  const struct {
    const char* make;
    const char* reason;
    bool fifo;
  } cases[] = {{"mkfifo", "the name is taken by something that is not a regular file", true},
               {"mkdir", "Is a directory", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.make);
    ASSERT_EQ(zt::sh("rm -rf '" + target + "' && mkdir -p '" + target + "' && " + c.make + " '" + target + "/a'"), 0);
    show_page(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/a: " + c.reason + "|");
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    struct stat st;
    ASSERT_EQ(lstat((target + "/a").c_str(), &st), 0);
    EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    show_page(INSTALL_PAGE_TARGET);
  }
}

// The run waits while the quit box is on top, and its frames rest: nothing
// is left to do until the user answers.
TEST_F(InstallRunTest, TheRunWaitsWhileTheQuitBoxIsOnTop) {
  const int kFiles = 20;
  store("e/a", "a");
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
  std::vector<FILE_ROW> rows;
  for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  show_page(INSTALL_PAGE_PROGRESS);
  frame();  // step 0
  ASSERT_EQ(install_step_count, 1);
  EXPECT_EQ(get_idle_wait(), 0u);
  open_quit_box(0);
  for (int i = 0; i < 5; ++i) frame(1000);
  EXPECT_EQ(install_step_count, 1);
  EXPECT_EQ(get_idle_wait(), 50u);
  WM_CONFIRM* box = quit_confirm_box;
  ASSERT_TRUE(box);
  click_button(box->second_button);  // No: the box goes, the run goes on
  EXPECT_GT(install_step_count, 1);
  EXPECT_LT(install_step_count, install_step_limit);
  EXPECT_EQ(get_idle_wait(), 0u);
  ASSERT_TRUE(run());
  for (const std::string& n : names) EXPECT_EQ(zt::read_text(target + "/" + n), "a");
  EXPECT_EQ(get_idle_wait(), 50u);
}

}  // namespace

namespace {

// A package whose shortcut target is missing: the file fails, and neither its
// desktop shortcut nor its menu entry is made; an earlier good shortcut of
// the same title stays. A web link and a bare program name are made as
// before.
TEST_F(InstallRunTest, ShortcutsToAFileThatIsNotThereAreNotCreated) {
  store("e/doc", "d");
  set_files({{"tool", "$APP/bin", "e/missing", PLATFORM_LINUX_I86, nullptr},
             {"doc.txt", "$APP/doc", "e/doc", PLATFORM_ANY, nullptr}});
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "tool", "Tool").target_location, DATABASE_TEXT_SIZE,
                "$APP/bin");
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "tool", "Tool", "Utility").target_location,
                DATABASE_TEXT_SIZE, "$APP/bin");
  std::snprintf(add_shortcut(SHORTCUT_TEXT_FILE, "gone.txt", "Gone").target_location, DATABASE_TEXT_SIZE,
                "$APP/doc");
  std::snprintf(add_shortcut(SHORTCUT_TEXT_FILE, "doc.txt", "Doc").target_location, DATABASE_TEXT_SIZE,
                "$APP/doc");
  add_shortcut(SHORTCUT_TEXT_FILE, "/nonexistent/file.txt", "Absolute");
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/x", "Site");
  add_shortcut(SHORTCUT_APPLICATION, "some-program", "On The Path");
  zt::write_text(home + "/Desktop/Tool.desktop", "an earlier good shortcut\n");

  EXPECT_EQ(run_going_on(), 2);  // the file's box, then one box for the shortcuts
  EXPECT_EQ(install_error_count, 5);
  EXPECT_EQ(shown().back(), (SHOWN{100, "T7 (5)"}));
  const std::string bin = target + "/bin/tool", gone = target + "/doc/gone.txt";
  EXPECT_EQ(log(), header() + "\"" + bin + "\" failed to unpack (e/missing)\n" +
                       "Installed \"" + target + "/doc/doc.txt\"\n" +
                       "Shortcut \"Tool\" not created (" + bin + ": No such file or directory)\n" +
                       "Shortcut \"Tool\" not created (" + bin + ": No such file or directory)\n" +
                       "Shortcut \"Gone\" not created (" + gone + ": No such file or directory)\n" +
                       "create_desktop_shortcut( 3, \"doc.txt\", \"\", \"Doc\", \"null\", \"\", \"" + target +
                       "/doc\" );\n"
                       "Shortcut \"Absolute\" not created (/nonexistent/file.txt: No such file or directory)\n"
                       "create_desktop_shortcut( 2, \"https://example.org/x\", \"\", \"Site\", \"null\", \"\", "
                       "\"null\" );\n"
                       "create_desktop_shortcut( 1, \"some-program\", \"\", \"On The Path\", \"null\", \"\", "
                       "\"null\" );\n"
                       "Installation completed with 5 errors.\n");
  EXPECT_EQ(zt::read_text(home + "/Desktop/Tool.desktop"), "an earlier good shortcut\n");
  EXPECT_FALSE(zt::file_exists(menu + "/local.Tool.desktop"));
  EXPECT_FALSE(zt::file_exists(home + "/Desktop/Gone.desktop"));
  EXPECT_FALSE(zt::file_exists(home + "/Desktop/Absolute.desktop"));
  EXPECT_TRUE(zt::file_exists(home + "/Desktop/Doc.desktop"));
  EXPECT_TRUE(zt::file_exists(home + "/Desktop/Site.desktop"));
  EXPECT_TRUE(zt::file_exists(home + "/Desktop/On_The_Path.desktop"));
}

// Shortcuts the options leave out are neither made nor counted, their target
// there or not.
TEST_F(InstallRunTest, AMissingTargetOfAShortcutNotAskedForIsNoFailure) {
  set_files({});
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "tool", "Tool").target_location, DATABASE_TEXT_SIZE,
                "$APP/bin");
  std::snprintf(add_shortcut(SHORTCUT_APPLICATION, "tool", "Tool", "Utility").target_location,
                DATABASE_TEXT_SIZE, "$APP/bin");
  installer_database.desktop_shortcuts = 0;
  installer_database.menu_entries = 0;
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(shown().back(), (SHOWN{100, "T44"}));
  EXPECT_EQ(log(), header() + "Installation completed without any errors.\n");
}

// The target folder taken away during the run, put back anew, or emptied
// under the run (its log gone with its files): the next file step makes
// neither the folder nor the log again; the run counts one failure and ends.
TEST_F(InstallRunTest, ATargetFolderRemovedOrEmptiedDuringTheRunIsAFailure) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"b", "$APP/sub", "e/a", PLATFORM_ANY, nullptr},
             {"c", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_APPLICATION, "a", "A Tool");
  const std::string folder_gone = target + ": the target folder was removed";
  const struct {
    const char* what;
    std::string change;
    std::string box;
    bool folder_after;
  } cases[] = {
      {"removed", "rm -rf '" + target + "'", folder_gone, false},
      // Made before the old one goes, so it cannot get the same inode.
      {"replaced", "mkdir '" + target + ".new' && rm -rf '" + target + "' && mv '" + target + ".new' '" + target + "'",
       folder_gone, true},
      // An rm -rf that lost its race with the run: the folder stays.
      {"emptied", "rm -f '" + target + "/install_log.txt' '" + target + "/a'",
       target + "/install_log.txt: the log was removed", true},
      // Its log goes with it: the next step's folder is not made in it.
      {"moved away", "mv '" + target + "' '" + target + ".moved'", folder_gone, false},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "' '" + target + ".moved' '" + home + "/Desktop/A_Tool.desktop'");
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 5 && !zt::file_exists(target + "/a"); ++i) frame();  // step 0, the first file
    ASSERT_EQ(zt::read_text(target + "/a"), "a");
    ASSERT_FALSE(zt::file_exists(target + "/c"));
    ASSERT_EQ(zt::sh(c.change), 0);
    ASSERT_FALSE(run());
    // Under the box's title alone: no single file failed.
    EXPECT_EQ(box_text(failure_box()), c.box + "|");
    // The end page keeps the bar where the run stopped.
    const INT_S32 reached = shown().back().percent;
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(shown().back(), (SHOWN{reached, "T7 (1)"}));
    EXPECT_LT(reached, 100);
    EXPECT_EQ(zt::file_exists(target), c.folder_after);
    // No log starts again without its header.
    EXPECT_FALSE(zt::file_exists(target + "/install_log.txt"));
    EXPECT_FALSE(zt::file_exists(target + "/sub"));
    EXPECT_FALSE(zt::file_exists(target + "/c"));
    EXPECT_FALSE(zt::file_exists(target + ".moved/sub"));
    EXPECT_FALSE(zt::file_exists(home + "/Desktop/A_Tool.desktop"));
    EXPECT_EQ(get_idle_wait(), 50u);
  }
  zt::sh("rm -rf '" + target + ".moved'");
}

// A failure box that slides in from above the screen and out again leaves
// the page as it was: every pixel beside the box and the dialog (the
// background, black where the picture does not reach) is the page's at every
// frame. The database is a stored record: a window of 640 x 480, the box
// 400 x 300 centred, sliding from the screen's top edge; the background
// picture smaller than the window, smaller in one direction, or larger. With
// an animation whose picture cannot be loaded (no names, as older records
// carry them, or a file that is not there) the page has the same backdrop.
// An animation of one colour repaints the whole page at every frame, so that
// anything a box draws beside itself shows on a colour that is not black,
// also while the box is wholly above the screen; held at its first frame
// through a long start delay, it is what a moving box uncovers.
enum BACKDROP_ANIMATION { NO_ANIMATION, UNNAMED_ANIMATION, MISSING_ANIMATION, PLAIN_ANIMATION, HELD_ANIMATION };
struct SLIDING_CASE {
  const char* name;
  unsigned width, height;  // of the background picture
  BACKDROP_ANIMATION animation;
};
void PrintTo(const SLIDING_CASE& c, std::ostream* out) { *out << c.name; }
class SlidingBoxTest : public InstallRunTest, public ::testing::WithParamInterface<SLIDING_CASE> {};

TEST_P(SlidingBoxTest, LeavesNoTrailBesideItself) {
  const SLIDING_CASE c = GetParam();
  const COLOUR kPlain = 0xFF305070u;
  auto picture = [](unsigned x, unsigned y) { return 0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | 0x4080u; };
  dbt::RecordContents spec;
  spec.window_w = kScreenW;
  spec.window_h = kScreenH;
  spec.error_w = 400;
  spec.error_h = 300;
  spec.error_x = spec.error_y = 0xFFFF;
  spec.effect_flags = 0x47C;
  spec.open_delay = 300;
  spec.background = dbt::raw_image(c.width, c.height, picture);
  // As the faulty page was seen: the dialog partly above the screen.
  const bool missing = c.animation == UNNAMED_ANIMATION || c.animation == MISSING_ANIMATION;
  if (missing) spec.dialog_y = 0xFFFB;  // -5
  if (c.animation != NO_ANIMATION) spec.animation_period = 600;
  if (c.animation == UNNAMED_ANIMATION) spec.animation_folder = spec.animation_image = "";
  if (c.animation == MISSING_ANIMATION) spec.animation_folder = "$ROOT2" + zt::make_temp_dir("anim");
  if (c.animation == PLAIN_ANIMATION || c.animation == HELD_ANIMATION) {
    // Twice the window, as the strip loads it: no scaling blurs its edges.
    const std::string folder = zt::make_temp_dir("anim");
    IMAGE strip(2 * kScreenW, 2 * kScreenH);
    strip.clear(&kPlain, 1);
    FILE* out = std::fopen((folder + "/strip.png").c_str(), "wb");
    ASSERT_TRUE(out);
    const bool saved = save_png_stream(&strip, out);
    ASSERT_TRUE(std::fclose(out) == 0 && saved);
    spec.animation_folder = "$ROOT2" + folder;
  }
  if (c.animation == HELD_ANIMATION) spec.animation_delay = 60000;
  DATABASE& d = installer_database;
  d.reset();
  MEMORY_DEVICE record = dbt::device_of(dbt::record(spec));
  ASSERT_TRUE(d.get_from_data_device(&record));
  ASSERT_EQ(wm_dialog_effects.flags & 0xFFFF, 0x47Cu);
  make_package("0", "0");
  std::snprintf(d.target_folder, FOLDER_PATH_SIZE, "$ROOT0/target");
  store("e/a", "a");
  set_files({{"m", "$APP", "e/missing", PLATFORM_ANY, nullptr}, {"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(install_dialog);
  const INSTALL_DIALOG* dialog = install_dialog;
  ASSERT_EQ(dialog->y, missing ? -5 : 20);

  // A backdrop as large as the screen at least, the picture at its top-left
  // and black beyond it, or the animation over it.
  const IMAGE& back = page_manager.backgrounds[0];
  ASSERT_GE(back.width, kScreenW);
  ASSERT_GE(back.height, kScreenH);
  const unsigned far_x = kScreenW - 1, far_y = kScreenH - 1;
  const bool plain = c.animation == PLAIN_ANIMATION || c.animation == HELD_ANIMATION;
  EXPECT_EQ(*back.pixel_at(far_x, far_y), plain                                 ? kPlain
                                          : far_x < c.width && far_y < c.height ? picture(far_x, far_y)
                                                                                : 0xFF000000u);

  // The page as it stands in the frame before the box opens.
  IMAGE before(kScreenW, kScreenH);
  for (int i = 0; i < 100 && !failure_box(); ++i) {
    before.blit(screen, 0, 0, 0, 0, kScreenW, kScreenH, BLIT_COPY);
    frame();
  }
  WM_CONFIRM* box = failure_box();
  ASSERT_TRUE(box);
  const INT_S16 rest_x = (kScreenW - 400) / 2, rest_y = (kScreenH - 300) / 2;
  auto inside = [](int x, int y, int left, int top, int w, int h) {
    return x >= left && x < left + w && y >= top && y < top + h;
  };
  // Pixels beside the box where it stands now and beside the dialog.
  auto trail = [&]() {
    int n = 0;
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x)
        if (!inside(x, y, dialog->x, dialog->y, dialog->width, dialog->height) &&
            !(box && inside(x, y, box->x, box->y, box->width, box->height)) &&
            *screen->pixel_at(x, y) != *before.pixel_at(x, y))
          ++n;
    return n;
  };
  int frames = 0;
  for (; frames < 100 && (box->y != rest_y || frames < 25); ++frames) {
    frame();
    ASSERT_EQ(trail(), 0) << "sliding in, box at " << box->x << "," << box->y;
  }
  ASSERT_EQ(box->x, rest_x);
  ASSERT_EQ(box->y, rest_y);
  ASSERT_GT(frames, 5);  // it slid

  press_and_release(box->first_button);  // go on
  for (int i = 0; i < 100 && failure_box(); ++i) {
    frame();
    if (failure_box()) {
      ASSERT_EQ(trail(), 0) << "sliding out, box at " << box->x << "," << box->y;
    }
  }
  ASSERT_FALSE(failure_box());
  box = nullptr;
  for (int i = 0; i < 10; ++i) frame(1000);
  EXPECT_EQ(trail(), 0) << "after the slide";
  EXPECT_EQ(install_error_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, SlidingBoxTest,
                         ::testing::Values(SLIDING_CASE{"2x1", 2, 1, NO_ANIMATION},
                                           SLIDING_CASE{"2x480", 2, 480, NO_ANIMATION},
                                           SLIDING_CASE{"640x1", 640, 1, NO_ANIMATION},
                                           SLIDING_CASE{"800x600", 800, 600, NO_ANIMATION},
                                           SLIDING_CASE{"2x1UnnamedAnimation", 2, 1, UNNAMED_ANIMATION},
                                           SLIDING_CASE{"2x1MissingAnimation", 2, 1, MISSING_ANIMATION},
                                           SLIDING_CASE{"2x1PlainAnimation", 2, 1, PLAIN_ANIMATION},
                                           SLIDING_CASE{"2x1HeldAnimation", 2, 1, HELD_ANIMATION}),
                         [](const ::testing::TestParamInfo<SLIDING_CASE>& p) { return p.param.name; });

// Package reads counted through the package's read seam.
long package_reads = 0;
ssize_t counting_pread(int fd, void* buffer, size_t count, off_t offset) {
  ++package_reads;
  return pread(fd, buffer, count, offset);
}

class InstallRunPackageTest : public InstallRunTest {
 protected:
  void TearDown() override {
    package_pread = pread;
    InstallRunTest::TearDown();
  }

  // "installer.pkg" of its own folder holding `count` small entries "e/N"
  // ("body N", padded to `size` bytes) in blocks of `block_size`, written
  // with its directory in memory (so writing it is quick) and then opened as
  // the installer opens it, without the directory.
  void make_entries(int count, INT_S32 block_size = 64, size_t size = 0) {
    DATABASE& d = installer_database;
    delete d.package;
    d.package = nullptr;
    package_folder = zt::make_temp_dir("many");
    FOLDER folder;
    folder.set(("$ROOT2" + package_folder).c_str());
    {
      PACKAGE writer(&folder, "installer.pkg", 1, block_size, 1);
      ASSERT_TRUE(writer.file);
      for (int i = 0; i < count; ++i) {
        zt::write_text(package_folder + "/scratch", body(i, size));
        ASSERT_TRUE(writer.store_file(&folder, "scratch", ("e/" + std::to_string(i)).c_str()));
      }
      std::remove((package_folder + "/scratch").c_str());
    }
    d.package = new PACKAGE(&folder, "installer.pkg", 0, -1, 0);
    ASSERT_TRUE(d.package->file);
    ASSERT_FALSE(d.package->cache);
    std::vector<FILE_ROW> rows;
    names.clear();
    names.reserve(count);
    for (int i = 0; i < count; ++i) names.push_back(std::to_string(i));
    entries.clear();
    entries.reserve(count);
    for (int i = 0; i < count; ++i) entries.push_back("e/" + names[i]);
    for (int i = 0; i < count; ++i)
      rows.push_back({names[i].c_str(), "$APP", entries[i].c_str(), PLATFORM_ANY, nullptr});
    set_files(rows);
  }
  std::string package_path() const { return package_folder + "/installer.pkg"; }
  static std::string body(int i, size_t size) {
    std::string b = "body " + std::to_string(i);
    b.resize(std::max(size, b.size()), '.');
    return b;
  }

  std::string package_folder;
  std::vector<std::string> names, entries;
};

// The run holds the package's directory in memory, read as the file steps
// reach its records, none at step 0: a file step reads as much of the
// package for its six hundredth entry as for its first. Where each entry's
// block lies between the records, a step reads its record with its block in
// one read; where the records lie close together, one read serves many.
TEST_F(InstallRunPackageTest, AFileStepReadsAFixedAmountWhereverItsEntryLies) {
  const struct {
    INT_S32 block_size;
    int files;
    size_t size;
    long most_reads;  // the whole run's
  } cases[] = {{64, 600, 0, 600 / 100}, {4096, 300, 1000, 300}};
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block_size);
    make_entries(c.files, c.block_size, c.size);
    package_pread = counting_pread;
    // The page looks for a readme as it is built, before the run.
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_EQ(install_step_count, 0);
    package_reads = 0;
    frame();
    ASSERT_EQ(install_step_count, 1);
    EXPECT_EQ(package_reads, 0) << "step 0";
    std::vector<long> per_step;
    while (install_step_count < install_step_limit && !failure_box()) {
      const long before = package_reads;
      frame();
      per_step.push_back(package_reads - before);
    }
    ASSERT_FALSE(failure_box()) << box_text(failure_box());
    ASSERT_EQ(per_step.size(), static_cast<size_t>(c.files));
    // The block's link and count, and the end of the file behind the last one.
    EXPECT_LE(*std::max_element(per_step.begin(), per_step.end()), 3) << "first " << per_step.front()
                                                                      << ", last " << per_step.back();
    EXPECT_LE(package_reads, c.most_reads);
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 0);
    EXPECT_EQ(zt::read_text(target + "/0"), body(0, c.size));
    const std::string last = std::to_string(c.files - 1);
    EXPECT_EQ(zt::read_text(target + "/" + last), body(c.files - 1, c.size));
    rebuild(INSTALL_PAGE_TARGET);
    frame();  // the run is left
    ASSERT_EQ(zt::sh("rm -rf '" + target + "'"), 0);
  }
}

// The run only reads installer.pkg: its bytes and time stay, also once the
// package is closed.
TEST_F(InstallRunPackageTest, TheRunLeavesThePackageAsItWas) {
  make_entries(20);
  struct timeval old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimes(package_path().c_str(), old_times), 0);
  const std::vector<uint8_t> bytes = zt::read_bytes(package_path());
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(zt::read_text(target + "/19"), "body 19");
  delete installer_database.package;
  installer_database.package = nullptr;
  struct stat after;
  ASSERT_EQ(stat(package_path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, 1000);
  EXPECT_EQ(zt::read_bytes(package_path()), bytes);
}

// A package cut short during the run, inside the directory or inside the
// last entry's data: the file of that entry says the package could not be
// read (not that it lacks the entry, nor that the entry could not be read).
TEST_F(InstallRunPackageTest, APackageCutShortIsAReadErrorOfThePackage) {
  const struct {
    const char* what;
    bool in_directory;
  } cases[] = {{"directory", true}, {"data", false}};
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "'");
    make_entries(3);
    PACKAGE_ENTRY last;
    ASSERT_TRUE(installer_database.package->find_entry("e/2", &last));
    // File offset = data position + 1: into the name of the last record, or
    // into its block's data.
    const off_t cut = c.in_directory ? static_cast<off_t>(last.position) + 1 + 6
                                     : static_cast<off_t>(last.first_block) + 1 + 4 + 2;
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 20 && install_step_count < 2 && !failure_box(); ++i) frame();  // step 0, the first file
    ASSERT_EQ(install_step_count, 2);
    ASSERT_EQ(truncate(package_path().c_str(), cut), 0);
    ASSERT_FALSE(run());
    EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/2: Error: Unable to read from file installer.pkg.|");
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(zt::read_text(target + "/1"), "body 1");
    EXPECT_FALSE(zt::file_exists(target + "/2"));
    EXPECT_EQ(log(), header() + "Installed \"" + target + "/0\"\nInstalled \"" + target + "/1\"\n\"" + target +
                         "/2\" failed to unpack (e/2)\nInstallation completed with 1 errors.\n");
  }
}

// installer.pkg rewritten in place during the run (the same size and inode,
// the same entries in another order, other bytes): every file unpacked after
// it holds what its entry holds in the package as it is now.
TEST_F(InstallRunPackageTest, APackageRewrittenDuringTheRunGivesEachFileItsOwnBytes) {
  const int kFiles = 10;  // names of one length: both orders have one layout
  make_entries(kFiles);
  // Older than the rewrite, which then cannot keep the package's times.
  struct timeval old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimes(package_path().c_str(), old_times), 0);
  const std::string scratch = zt::make_temp_dir("rewrite");
  FOLDER folder;
  folder.set(("$ROOT2" + scratch).c_str());
  {
    PACKAGE writer(&folder, "installer.pkg", 1, 64, 1);
    ASSERT_TRUE(writer.file);
    for (int i = kFiles - 1; i >= 0; --i) {
      zt::write_text(scratch + "/src", "BODY " + std::to_string(i));
      ASSERT_TRUE(writer.store_file(&folder, "src", ("e/" + std::to_string(i)).c_str()));
    }
  }
  const std::vector<uint8_t> rewritten = zt::read_bytes(scratch + "/installer.pkg");
  struct stat before, after;
  ASSERT_EQ(stat(package_path().c_str(), &before), 0);
  ASSERT_EQ(rewritten.size(), static_cast<size_t>(before.st_size));

  show_page(INSTALL_PAGE_PROGRESS);
  for (int i = 0; i < 20 && install_step_count < 4 && !failure_box(); ++i) frame();  // step 0, three files
  ASSERT_EQ(install_step_count, 4);
  zt::write_bytes(package_path(), rewritten);
  ASSERT_EQ(stat(package_path().c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_TRUE(run());
  EXPECT_EQ(install_error_count, 0);
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(zt::read_text(target + "/" + std::to_string(i)), (i < 3 ? "body " : "BODY ") + std::to_string(i)) << i;
}

}  // namespace

namespace {

// installer.pkg rewritten in place while one entry is copied: "e/big" (20
// blocks) all 'a' in the package the run opened, all 'b' in the other of
// the same layout. The hook puts the other package in place after every
// third block of a copy, once or each time.
class InstallRunRewriteTest : public InstallRunPackageTest {
 protected:
  static constexpr INT_U32 kBlock = 64;
  static constexpr int kBigBlocks = 20;

  void TearDown() override {
    package_copy_hook = package_copy_hook_none;
    InstallRunPackageTest::TearDown();
  }

  // One package of the layout, written into `dir`; its bytes.
  static std::vector<uint8_t> write_package(const std::string& dir, char fill) {
    FOLDER folder;
    folder.set(("$ROOT2" + dir).c_str());
    {
      PACKAGE writer(&folder, "installer.pkg", 1, kBlock, 1);
      EXPECT_TRUE(writer.file);
      zt::write_text(dir + "/src", std::string(kBlock * kBigBlocks, fill));
      EXPECT_TRUE(writer.store_file(&folder, "src", "e/big"));
      zt::write_text(dir + "/src", "small");
      EXPECT_TRUE(writer.store_file(&folder, "src", "e/small"));
      std::remove((dir + "/src").c_str());
    }
    return zt::read_bytes(dir + "/installer.pkg");
  }

  void make_two_packages() {
    DATABASE& d = installer_database;
    delete d.package;
    d.package = nullptr;
    package_folder = zt::make_temp_dir("rewritten");
    packages[0] = write_package(package_folder, 'a');
    packages[1] = write_package(zt::make_temp_dir("other"), 'b');
    ASSERT_EQ(packages[0].size(), packages[1].size());
    FOLDER folder;
    folder.set(("$ROOT2" + package_folder).c_str());
    d.package = new PACKAGE(&folder, "installer.pkg", 0, -1, 0);
    ASSERT_TRUE(d.package->file);
    path = package_path();
    rewrites = 0;
    set_files({{"big", "$APP", "e/big", PLATFORM_ANY, nullptr}, {"small", "$APP", "e/small", PLATFORM_ANY, nullptr}});
  }

  static void rewrite_between_blocks(PACKAGE* package, INT_U64 copied, INT_U32) {
    if (package != installer_database.package || copied % (3 * kBlock) != 0) return;
    if (only_once && rewrites > 0) return;
    ++rewrites;
    zt::write_bytes(path, packages[rewrites % 2]);
    // Each rewrite leaves a time of its own, as a writer slower than the
    // clock's tick does.
    const struct timeval times[2] = {{1000 + rewrites, 0}, {1000 + rewrites, 0}};
    utimes(path.c_str(), times);
  }

  static std::vector<uint8_t> packages[2];
  static std::string path;
  static bool only_once;
  static int rewrites;
};
std::vector<uint8_t> InstallRunRewriteTest::packages[2];
std::string InstallRunRewriteTest::path;
bool InstallRunRewriteTest::only_once = false;
int InstallRunRewriteTest::rewrites = 0;

// Rewritten once during the copy: the step copies the entry again from the
// package as it is now, and the file holds that entry's bytes only.
TEST_F(InstallRunRewriteTest, AnEntryRewrittenDuringItsCopyIsCopiedAgain) {
  make_two_packages();
  only_once = true;
  package_copy_hook = rewrite_between_blocks;
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(zt::read_text(target + "/big"), std::string(kBlock * kBigBlocks, 'b'));
  EXPECT_EQ(zt::read_text(target + "/small"), "small");
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/big\"\nInstalled \"" + target +
                       "/small\"\nInstallation completed without any errors.\n");
}

// Rewritten during every copy of the entry (a writer in a loop): the step
// gives up after a few copies, counts the failure and leaves no file; the
// next file is installed as usual.
TEST_F(InstallRunRewriteTest, AnEntryRewrittenDuringEveryCopyIsAFailureWithoutAFile) {
  make_two_packages();
  only_once = false;
  package_copy_hook = rewrite_between_blocks;
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/big: the package changed during the installation|");
  EXPECT_FALSE(zt::file_exists(target + "/big"));
  go_on();
  ASSERT_TRUE(run());
  EXPECT_GT(rewrites, 1);
  EXPECT_EQ(install_error_count, 1);
  EXPECT_EQ(zt::read_text(target + "/small"), "small");
  EXPECT_EQ(log(), header() + "\"" + target + "/big\" failed to unpack (e/big)\nInstalled \"" + target +
                       "/small\"\nInstallation completed with 1 errors.\n");
}

// The log taken away and made again, or the target moved away with a
// stranger's log put in its place, between two steps: found before the next
// file, before the shortcuts and before the completion line. The run writes
// nothing more anywhere: not into the file made in the log's place, not into
// the stranger's log, not into its own log where it went.
TEST_F(InstallRunTest, ALogMadeAgainIsNotTheRunsOwn) {
  store("e/a", "a");
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"b", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_APPLICATION, "a", "A Tool");
  const std::string log_path = target + "/install_log.txt", moved = target + ".moved";
  const std::string log_gone = log_path + ": the log was removed|";
  const std::string made_again = "rm -f '" + log_path + "' && : > '" + log_path + "'";
  // Steps: 1 and 2 the files, 3 the shortcuts, 4 the completion line.
  const struct {
    const char* what;
    INT_S32 before_step;
    std::string change;
    std::string box;
    bool b_installed, shortcut_made;
  } cases[] = {
      {"made again before a file", 2, made_again, log_gone, false, false},
      {"removed before the shortcuts", 3, "rm -f '" + log_path + "'", log_gone, true, false},
      {"made again before the completion", 4, made_again, log_gone, true, true},
      {"the target moved, a stranger's log in its place", 4,
       "mv '" + target + "' '" + moved + "' && mkdir '" + target + "' && printf 'stranger\\n' > '" + log_path + "'",
       target + ": the target folder was removed|", true, true},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "' '" + moved + "' '" + home + "/Desktop/A_Tool.desktop'");
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 10 && install_step_count < c.before_step && !failure_box(); ++i) frame();
    ASSERT_EQ(install_step_count, c.before_step);
    const std::string kept = log();
    ASSERT_EQ(kept.rfind(header(), 0), 0u) << kept;
    const std::string stranger = c.box == log_gone ? "" : "stranger\n";
    ASSERT_EQ(zt::sh(c.change), 0);
    ASSERT_FALSE(run());
    EXPECT_EQ(box_text(failure_box()), c.box);
    // The end page keeps the bar where the run stopped.
    const INT_S32 reached = shown().back().percent;
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(shown().back(), (SHOWN{reached, "T7 (1)"}));
    EXPECT_EQ(zt::read_text(log_path), stranger);
    if (c.box != log_gone) {
      EXPECT_EQ(zt::read_text(moved + "/install_log.txt"), kept);
    }
    const std::string folder = c.box == log_gone ? target : moved;
    EXPECT_EQ(zt::file_exists(folder + "/b"), c.b_installed);
    EXPECT_EQ(zt::file_exists(home + "/Desktop/A_Tool.desktop"), c.shortcut_made);
    EXPECT_EQ(get_idle_wait(), 50u);
  }
}

// The target moved away during a file step (after the step found it there,
// before its file's folder is made): one failure, the target's, with the
// target's path; the file gets no line, and the log, gone with the target,
// no completion line.
std::string move_at_line, move_from, move_to;
void move_target_at_line() {
  record_progress();
  if (!move_at_line.empty() && !shown().empty() && shown().back().line == move_at_line) {
    move_at_line.clear();
    rename(move_from.c_str(), move_to.c_str());
  }
}

TEST_F(InstallRunTest, ATargetMovedAwayDuringAFileStepIsOneFailureOfTheTarget) {
  store("e/a", "a");
  const struct {
    const char* what;
    const char* folder;
    std::string line;
  } cases[] = {{"into a folder of the target", "$APP/big", "/big/f2"}, {"into the target", "$APP", "/f2"}};
  move_from = target;
  move_to = target + ".moved";
  progress_update_platform = move_target_at_line;
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "' '" + move_to + "'");
    set_files({{"f1", c.folder, "e/a", PLATFORM_ANY, nullptr},
               {"f2", c.folder, "e/a", PLATFORM_ANY, nullptr},
               {"f3", "$APP", "e/a", PLATFORM_ANY, nullptr}});
    move_at_line = c.line;
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    ASSERT_TRUE(move_at_line.empty());
    EXPECT_EQ(box_text(failure_box()), target + ": the target folder was removed|");
    // The end page keeps the bar where the run stopped.
    const INT_S32 reached = shown().back().percent;
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(shown().back(), (SHOWN{reached, "T7 (1)"}));
    EXPECT_LT(reached, 100);
    EXPECT_FALSE(zt::file_exists(target));
    const std::string folder = std::string(c.folder) == "$APP" ? target : target + "/big";
    EXPECT_EQ(zt::read_text(move_to + "/install_log.txt"), header() + "Installed \"" + folder + "/f1\"\n");
    EXPECT_FALSE(zt::file_exists(move_to + "/f3"));
  }
}

// The target removed while a file goes into it: as its copy starts (the copy
// fails in a folder that is gone) or at its rename over the earlier file.
// Either is the target's one failure, said once in the cut-off box; the file
// gets no box of its own.
std::string removed_target, remove_at_line, remove_at_rename;
void remove_target() { zt::sh("rm -rf '" + removed_target + "'"); }
void remove_target_at_line() {
  record_progress();
  if (!remove_at_line.empty() && !shown().empty() && shown().back().line == remove_at_line) {
    remove_at_line.clear();
    remove_target();
  }
}
int remove_target_at_rename(int from_folder, const char* from, int to_folder, const char* to) {
  if (remove_at_rename == to) {
    remove_at_rename.clear();
    remove_target();
  }
  return renameat(from_folder, from, to_folder, to);
}
int no_file_system_sync(int, bool) { return 0; }

TEST_F(InstallRunTest, ATargetRemovedAsAFileGoesIntoItIsOneFailureOfTheTarget) {
  store("e/a", "a");
  set_files({{"f1", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"f2", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"f3", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> restore_rename{output_file_rename};
  zt::SeamRestore<int (*)(int, bool)> restore_sync{output_file_sync};
  output_file_rename = remove_target_at_rename;
  output_file_sync = no_file_system_sync;
  progress_update_platform = remove_target_at_line;
  removed_target = target;
  const struct {
    const char* what;
    bool earlier;  // an earlier installation of every file: they wait for their renames
    const char* line;
    const char* rename;
  } cases[] = {{"as its copy starts", false, "/f2", ""}, {"at its rename", true, "", "f2"}};
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "'");
    if (c.earlier) {
      ASSERT_EQ(zt::sh("mkdir -p '" + target + "' && cd '" + target + "' && printf old > f1 && printf old > f2 && printf old > f3"),
                0);
    }
    remove_at_line = c.line;
    remove_at_rename = c.rename;
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    EXPECT_TRUE(remove_at_line.empty() && remove_at_rename.empty());
    EXPECT_EQ(box_text(failure_box()), target + ": the target folder was removed|");
    // The end page keeps the bar where the run stopped.
    const INT_S32 reached = shown().back().percent;
    go_on();
    ASSERT_TRUE(run()) << box_text(failure_box());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(shown().back(), (SHOWN{reached, "T7 (1)"}));
    EXPECT_LT(reached, 100);
    EXPECT_FALSE(zt::file_exists(target));
  }
}

// A file whose folder cannot be made (a file stands where it would go): the
// box and the log name the file by its path, not by the record's text.
TEST_F(InstallRunTest, AFileWhoseFolderCannotBeMadeIsNamedByItsPath) {
  store("e/a", "a");
  set_files({{"f", "$APP/big", "e/a", PLATFORM_ANY, nullptr}});
  ASSERT_EQ(zt::sh("mkdir -p '" + target + "' && printf 'in the way' > '" + target + "/big'"), 0);
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/big/f: cannot create the folder|");
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(log(), header() + "\"" + target + "/big/f\" failed to unpack (e/a)\n" +
                       "Installation completed with 1 errors.\n");
  EXPECT_EQ(zt::read_text(target + "/big"), "in the way");
}

}  // namespace

namespace {

// ---- writes into a folder that others may write to ----------------------------------

// Where a file stands: its bytes, its mode, whether it is a link.
struct FILE_STATE {
  bool link = false;
  bool regular = false;
  int mode = -1;
  std::string bytes;
  bool operator==(const FILE_STATE& o) const {
    return link == o.link && regular == o.regular && mode == o.mode && bytes == o.bytes;
  }
};
std::ostream& operator<<(std::ostream& out, const FILE_STATE& s) {
  return out << (s.link ? "link" : s.regular ? "file" : "none") << " " << std::oct << s.mode << std::dec << " '"
             << s.bytes << "'";
}
FILE_STATE state_of(const std::string& path) {
  FILE_STATE s;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return s;
  s.link = S_ISLNK(st.st_mode);
  s.regular = S_ISREG(st.st_mode);
  s.mode = static_cast<int>(st.st_mode & 07777);
  if (s.regular) s.bytes = zt::read_text(path);
  return s;
}
FILE_STATE regular(const std::string& bytes, int mode) {
  FILE_STATE s;
  s.regular = true;
  s.mode = mode;
  s.bytes = bytes;
  return s;
}

std::string listing_of(const std::string& folder) {
  std::string out;
  zt::sh("ls -A '" + folder + "'", &out);
  return out;
}

// The fresh names a replacement is written under, left anywhere below `folder`.
std::string fresh_names_below(const std::string& folder) {
  std::string out;
  zt::sh("find '" + folder + "' -name '.zorv-*' 2>/dev/null", &out);
  return out;
}

// An earlier installation's files, and links planted in the target where the
// run puts its log, a file in a folder of its own and an executable, one
// pointing nowhere: each link is replaced by the installed file (the
// executable gets its mode, the file it pointed at keeps its own), and what
// the links pointed at is left as it was.
TEST_F(InstallRunTest, LinksPlantedInTheTargetAreReplacedAndWhatTheyPointAtIsKept) {
  store("e/notes", "the notes\n");
  store("e/tool", "#!/bin/sh\n");
  set_files({{"notes.txt", "$APP/doc", "e/notes", PLATFORM_ANY, nullptr},
             {"tool", "$APP", "e/tool", PLATFORM_LINUX_I86, nullptr},
             {"gone.txt", "$APP", "e/notes", PLATFORM_ANY, nullptr},
             {"earlier.txt", "$APP", "e/notes", PLATFORM_ANY, nullptr}});
  const std::string outside = zt::make_temp_dir("outside");
  zt::write_text(outside + "/log", "someone's log\n");
  zt::write_text(outside + "/notes", "someone's notes\n");
  zt::write_text(outside + "/tool", "someone's tool\n");
  ASSERT_EQ(zt::sh("chmod 0600 '" + outside + "/log' '" + outside + "/notes' && chmod 0644 '" + outside + "/tool'"), 0);
  ASSERT_EQ(zt::sh("mkdir -p '" + target + "/doc' && ln -s '" + outside + "/log' '" + target + "/install_log.txt' && ln -s '" +
                   outside + "/notes' '" + target + "/doc/notes.txt' && ln -s '" + outside + "/tool' '" + target +
                   "/tool' && ln -s '" + outside + "/absent' '" + target + "/gone.txt' && printf 'earlier' > '" + target +
                   "/earlier.txt' && chmod 0600 '" + target + "/earlier.txt'"),
            0);
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(state_of(outside + "/log"), regular("someone's log\n", 0600));
  EXPECT_EQ(state_of(outside + "/notes"), regular("someone's notes\n", 0600));
  EXPECT_EQ(state_of(outside + "/tool"), regular("someone's tool\n", 0644));
  EXPECT_FALSE(zt::file_exists(outside + "/absent"));
  EXPECT_EQ(state_of(target + "/doc/notes.txt"), regular("the notes\n", 0644));
  EXPECT_EQ(state_of(target + "/tool"), regular("#!/bin/sh\n", 0755));
  EXPECT_EQ(state_of(target + "/gone.txt"), regular("the notes\n", 0644));
  // A replaced file is made as a new one is.
  EXPECT_EQ(state_of(target + "/earlier.txt"), regular("the notes\n", 0644));
  EXPECT_EQ(state_of(target + "/install_log.txt"),
            regular(header() + "Installed \"" + target + "/doc/notes.txt\"\nInstalled \"" + target +
                        "/tool\"\nInstalled \"" + target + "/gone.txt\"\nInstalled \"" + target +
                        "/earlier.txt\"\nInstallation completed without any errors.\n",
                    0644));
  EXPECT_EQ(fresh_names_below(target), "");
}

// A folder level of a file's path that is a link: another user's is not
// followed (the file fails with its path and why, and nothing is made where
// the link points, not even a folder); the user's own (here root's) is
// followed as before.
TEST_F(InstallRunTest, AFolderThatIsAnotherUsersLinkIsNotFollowed) {
  store("e/a", "a");
  set_files({{"notes.txt", "$APP/doc", "e/a", PLATFORM_ANY, nullptr},
             {"deep.txt", "$APP/doc/sub", "e/a", PLATFORM_ANY, nullptr},
             {"mine.txt", "$APP/mine", "e/a", PLATFORM_ANY, nullptr}});
  const std::string theirs = zt::make_temp_dir("theirs"), mine = zt::make_temp_dir("mine");
  ASSERT_EQ(zt::sh("mkdir -p '" + target + "' && ln -s '" + theirs + "' '" + target + "/doc' && chown -h 4242:4242 '" +
                   target + "/doc' && ln -s '" + mine + "' '" + target + "/mine'"),
            0);
  const std::string why = ": a folder of its path is a link owned by another user|";
  show_page(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/doc/notes.txt" + why);
  go_on();
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/doc/sub/deep.txt" + why);
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(install_error_count, 2);
  EXPECT_EQ(listing_of(theirs), "");
  EXPECT_EQ(zt::read_text(mine + "/mine.txt"), "a");
  EXPECT_EQ(log(), header() + "\"" + target + "/doc/notes.txt\" failed to unpack (e/a)\n\"" + target +
                       "/doc/sub/deep.txt\" failed to unpack (e/a)\nInstalled \"" + target +
                       "/mine/mine.txt\"\nInstallation completed with 2 errors.\n");
}

}  // namespace

namespace {

// Two users of one group share a folder (setgid, mode 2775). One of them
// plants links there: the log's name leads to a file only the other may
// write, a folder of theirs holds the notes' name leading to another, and a
// folder's name is a link to one of the other's folders. The other installs
// into the shared folder: their files keep their bytes and modes, the two
// file links are replaced by the installed files, the file below the planted
// folder link fails with its path and why, and the run says so; their own
// link to a folder of theirs is followed.
const uid_t kVictim = 65534, kPlanter = 4242;
const gid_t kSharedGroup = 4243;

class SharedFolderTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    // A tree the unprivileged user can reach (the sandbox's home may not be).
    char pattern[] = "/tmp/zorv-shared.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root = pattern;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    target = root + "/shared";
    std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT2%s", target.c_str());
  }
  void TearDown() override {
    if (!root.empty()) zt::sh("rm -rf '" + root + "'");
    InstallRunTest::TearDown();
  }
  std::string root;
};

TEST_F(SharedFolderTest, AnotherUsersLinksNeitherStealNorBreakAnInstallation) {
  store("e/notes", "the demo's notes\n");
  store("e/tool", "#!/bin/sh\n");
  set_files({{"notes.txt", "$APP/doc", "e/notes", PLATFORM_ANY, nullptr},
             {"tool", "$APP/bin", "e/tool", PLATFORM_LINUX_I86, nullptr},
             {"mine.txt", "$APP/mine", "e/notes", PLATFORM_ANY, nullptr},
             {"readme.txt", "$APP", "e/notes", PLATFORM_ANY, nullptr}});
  const std::string victim = root + "/victim", v = std::to_string(kVictim), p = std::to_string(kPlanter),
                    g = std::to_string(kSharedGroup);
  // The victim's home: two files and a folder only they may write, and a
  // folder of theirs that their own link in the shared folder leads to.
  ASSERT_EQ(zt::sh("mkdir -p '" + victim + "/bin' '" + victim + "/mine' && printf 'my log\\n' > '" + victim +
                   "/log' && printf 'my notes\\n' > '" + victim + "/notes' && chmod 0600 '" + victim + "/log' '" +
                   victim + "/notes' && chown -R " + v + ":" + v + " '" + victim + "' && chmod 0700 '" + victim + "'"),
            0);
  // The shared folder and what the planter put there.
  const std::string planted = "mkdir '" + target + "' && chown 0:" + g + " '" + target + "' && chmod 2775 '" + target +
                              "' && ln -s '" + victim + "/log' '" + target + "/install_log.txt' && mkdir '" + target +
                              "/doc' && ln -s '" + victim + "/notes' '" + target + "/doc/notes.txt' && ln -s '" +
                              victim + "/bin' '" + target + "/bin' && chown -h " + p + ":" + g + " '" + target +
                              "/install_log.txt' '" + target + "/doc' '" + target + "/doc/notes.txt' '" + target +
                              "/bin' && chmod 2775 '" + target + "/doc' && ln -s '" + victim + "/mine' '" + target +
                              "/mine' && chown -h " + v + ":" + g + " '" + target + "/mine'";
  ASSERT_EQ(zt::sh(planted), 0);
  const zt::ChildResult child = zt::run_in_child([&] {
    const gid_t groups[] = {kSharedGroup};
    if (setgroups(1, groups) != 0 || setresgid(kVictim, kVictim, kVictim) != 0 ||
        setresuid(kVictim, kVictim, kVictim) != 0) {
      printf("cannot become the user\n");
      return;
    }
    show_page(INSTALL_PAGE_PROGRESS);
    while (!run()) {
      if (!failure_box()) break;
      printf("box: %s\n", box_text(failure_box()).c_str());
      go_on();
    }
    printf("errors: %d\n", install_error_count);
  });
  EXPECT_EQ(child.out, "box: T8|" + target + "/bin/tool: a folder of its path is a link owned by another user|\n" +
                           "errors: 1\n")
      << child.err;
  EXPECT_EQ(state_of(victim + "/log"), regular("my log\n", 0600));
  EXPECT_EQ(state_of(victim + "/notes"), regular("my notes\n", 0600));
  EXPECT_EQ(listing_of(victim + "/bin"), "");
  EXPECT_EQ(state_of(victim + "/mine/mine.txt"), regular("the demo's notes\n", 0644));
  EXPECT_EQ(state_of(target + "/doc/notes.txt"), regular("the demo's notes\n", 0644));
  EXPECT_EQ(state_of(target + "/readme.txt"), regular("the demo's notes\n", 0644));
  EXPECT_EQ(state_of(target + "/install_log.txt"),
            regular(header() + "Installed \"" + target + "/doc/notes.txt\"\n\"" + target +
                        "/bin/tool\" failed to unpack (e/tool)\nInstalled \"" + target +
                        "/mine/mine.txt\"\nInstalled \"" + target +
                        "/readme.txt\"\nInstallation completed with 1 errors.\n",
                    0644));
  // Made by the installing user, in the shared folder's group.
  struct stat st;
  ASSERT_EQ(stat((target + "/install_log.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kVictim);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(fresh_names_below(root), "");
}

}  // namespace

namespace {

// An earlier installation's "big" (its own bytes and mode) under the name of
// an entry whose copy fails: the package cut short during the copy, the
// package rewritten during every copy, a full disk (the file size limit, its
// signal ignored). The earlier file stays as it was, no fresh name is left,
// and all through the copy the name holds the earlier file whole.
class FailedCopyTest : public InstallRunRewriteTest {
 protected:
  static void look(PACKAGE*, INT_U64, INT_U32) {
    const std::string now = zt::read_text(earlier);
    if (now != kEarlier) seen_during_copy = now;
  }
  static void look_then_cut(PACKAGE* package, INT_U64 copied, INT_U32 size) {
    look(package, copied, size);
    if (copied == 3 * kBlock) {
      EXPECT_EQ(0, truncate(path.c_str(), 300)) << path;
    }
  }
  static void look_then_rewrite(PACKAGE* package, INT_U64 copied, INT_U32 size) {
    look(package, copied, size);
    rewrite_between_blocks(package, copied, size);
  }
  static constexpr const char* kEarlier = "earlier bytes\n";
  static std::string earlier, seen_during_copy;
};
std::string FailedCopyTest::earlier, FailedCopyTest::seen_during_copy;

TEST_F(FailedCopyTest, KeepsTheEarlierFileAsItWas) {
  const struct {
    const char* what;
    void (*hook)(PACKAGE*, INT_U64, INT_U32);
    rlim_t size_limit;
    std::string reason, after;
  } cases[] = {
      // Cut short, the package is another one at every copy; the next file
      // is no longer there.
      {"cut short", look_then_cut, RLIM_INFINITY, "the package changed during the installation",
       "box: T8|" + target + "/small: Error: Unable to read from file installer.pkg.|\n"},
      {"rewritten during every copy", look_then_rewrite, RLIM_INFINITY, "the package changed during the installation",
       ""},
      {"full disk", look, 1000, "File too large", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_two_packages();
    only_once = false;
    earlier = target + "/big";
    seen_during_copy.clear();
    zt::sh("rm -rf '" + target + "'");
    ASSERT_EQ(zt::sh("mkdir -p '" + target + "' && printf 'earlier bytes\\n' > '" + earlier + "' && chmod 0640 '" +
                     earlier + "'"),
              0);
    package_copy_hook = c.hook;
    const zt::ChildResult child = zt::run_in_child([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {c.size_limit, c.size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      show_page(INSTALL_PAGE_PROGRESS);
      while (!run()) {
        if (!failure_box()) break;
        printf("box: %s\n", box_text(failure_box()).c_str());
        go_on();
      }
      printf("seen during the copy: '%s'\n", seen_during_copy.c_str());
    });
    EXPECT_EQ(child.out, "box: T8|" + earlier + ": " + c.reason + "|\n" + c.after + "seen during the copy: ''\n")
        << child.err;
    EXPECT_EQ(state_of(earlier), regular(kEarlier, 0640));
    EXPECT_EQ(fresh_names_below(target), "");
    package_copy_hook = package_copy_hook_none;
  }
}

// The target swapped during a file's copy (moved away, a new folder of its
// name made, with the file's folder in it): the file whose copy succeeded
// is left neither in the new folder nor in the old one, and gets no
// "Installed" line; the run ends at that step as for a removed target.
std::string swap_at_line;
std::string swap_target;
void swap_target_during_copy(PACKAGE*, INT_U64, INT_U32) {
  if (swap_at_line.empty() || shown().empty() || shown().back().line != swap_at_line) return;
  swap_at_line.clear();
  zt::sh("mv '" + swap_target + "' '" + swap_target + ".moved' && mkdir -p '" + swap_target + "/big'");
}

TEST_F(InstallRunTest, ATargetSwappedDuringACopyGetsNoFileAndNoLine) {
  store("e/a", "a");
  const struct {
    const char* what;
    const char* folder;
    std::string line, in_target;
  } cases[] = {{"into a folder of the target", "$APP/big", "/big/f2", "/big/f2"},
               {"into the target", "$APP", "/f2", "/f2"}};
  const std::string moved = target + ".moved";
  swap_target = target;
  package_copy_hook = swap_target_during_copy;
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "' '" + moved + "'");
    set_files({{"f1", c.folder, "e/a", PLATFORM_ANY, nullptr},
               {"f2", c.folder, "e/a", PLATFORM_ANY, nullptr},
               {"f3", "$APP", "e/a", PLATFORM_ANY, nullptr}});
    swap_at_line = c.line;
    shown().clear();
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    ASSERT_TRUE(swap_at_line.empty());
    EXPECT_EQ(box_text(failure_box()), target + ": the target folder was removed|");
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 1);
    EXPECT_FALSE(zt::file_exists(target + c.in_target));
    EXPECT_FALSE(zt::file_exists(moved + c.in_target));
    EXPECT_TRUE(zt::file_exists(moved + c.in_target.substr(0, c.in_target.size() - 1) + "1"));
    EXPECT_FALSE(zt::file_exists(target + "/f3"));
    EXPECT_FALSE(zt::file_exists(target + "/install_log.txt"));
    const std::string folder = std::string(c.folder) == "$APP" ? target : target + "/big";
    EXPECT_EQ(zt::read_text(moved + "/install_log.txt"), header() + "Installed \"" + folder + "/f1\"\n");
    EXPECT_EQ(fresh_names_below(moved) + fresh_names_below(target), "");
  }
  package_copy_hook = package_copy_hook_none;
}

// A reinstallation over earlier files: their new bytes reach the disk with
// one sync for the lot, while every earlier file is still whole and none of
// their "Installed" lines is written; each line comes once its file is in
// place, so the new names' lines come first. A run cut off, or a
// program ended by a fatal error, before the renames leaves the earlier
// files whole and no fresh name behind.
std::string batch_target;
std::vector<std::string> seen_at_sync;
int record_batch_sync(int, bool file_system) {
  seen_at_sync.push_back(std::string(file_system ? "fs " : "file ") + zt::read_text(batch_target + "/a") + "," +
                         zt::read_text(batch_target + "/sub/b") + "," +
                         std::to_string(zt::read_text(batch_target + "/install_log.txt").size()));
  return 0;
}

TEST_F(InstallRunTest, ReplacedFilesAreSyncedOnceAndLoggedOnceInPlace) {
  store("e/new", "new");
  set_files({{"a", "$APP", "e/new", PLATFORM_ANY, nullptr},
             {"b", "$APP/sub", "e/new", PLATFORM_ANY, nullptr},
             {"n", "$APP", "e/new", PLATFORM_ANY, nullptr},
             {"c", "$APP", "e/new", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_APPLICATION, "c", "C Tool");
  batch_target = target;
  const std::string moved = target + ".moved";
  int (*const real_sync)(int, bool) = output_file_sync;
  output_file_sync = record_batch_sync;
  enum END { COMPLETED, CUT_OFF, FATAL_EXIT };
  for (END end : {COMPLETED, CUT_OFF, FATAL_EXIT}) {
    SCOPED_TRACE(end);
    zt::sh("rm -rf '" + target + "' '" + moved + "' '" + home + "/Desktop/C_Tool.desktop'");
    ASSERT_EQ(zt::sh("mkdir -p '" + target + "/sub' && printf old > '" + target + "/a' && printf old > '" + target +
                     "/sub/b'"),
              0);
    seen_at_sync.clear();
    swap_target = target;
    swap_at_line = end == CUT_OFF ? "/c" : "";
    package_copy_hook = swap_target_during_copy;
    show_page(INSTALL_PAGE_TARGET);
    if (end == FATAL_EXIT) {
      // Ended with both replaced files copied and waiting.
      const zt::ChildResult child = zt::run_in_child([&] {
        rebuild(INSTALL_PAGE_PROGRESS);
        for (int i = 0; i < 200 && install_step_count < 3; ++i) frame();
        printf("steps %d\n", static_cast<int>(install_step_count));
        fatal_exit("stopped");
      });
      EXPECT_EQ(child.out.substr(0, 8), "steps 3\n") << child.err;
      EXPECT_EQ(zt::read_text(target + "/a") + zt::read_text(target + "/sub/b"), "oldold");
      EXPECT_EQ(log(), header());
      EXPECT_EQ(fresh_names_below(target), "");
      EXPECT_TRUE(seen_at_sync.empty());
      continue;
    }
    rebuild(INSTALL_PAGE_PROGRESS);
    if (end == CUT_OFF) {
      ASSERT_FALSE(run());
      EXPECT_EQ(box_text(failure_box()), target + ": the target folder was removed|");
      go_on();
    }
    ASSERT_TRUE(run());
    if (end == CUT_OFF) {
      // The log says what is in place under its name: the new file n, made
      // under its name while the replacements wait; not
      // the replacements, which went without their renames; nothing after.
      EXPECT_TRUE(seen_at_sync.empty());
      EXPECT_EQ(zt::read_text(moved + "/a") + zt::read_text(moved + "/sub/b"), "oldold");
      EXPECT_EQ(zt::read_text(moved + "/n"), "new");
      EXPECT_FALSE(zt::file_exists(moved + "/c"));
      EXPECT_EQ(zt::read_text(moved + "/install_log.txt"), header() + "Installed \"" + target + "/n\"\n");
      EXPECT_EQ(fresh_names_below(moved) + fresh_names_below(target), "");
      continue;
    }
    // One sync of the file system: the earlier files whole, the log naming
    // the new names alone.
    const std::string new_names = "Installed \"" + target + "/n\"\nInstalled \"" + target + "/c\"\n";
    ASSERT_EQ(seen_at_sync.size(), 1u);
    EXPECT_EQ(seen_at_sync[0], "fs old,old," + std::to_string((header() + new_names).size()));
    EXPECT_EQ(zt::read_text(target + "/a") + zt::read_text(target + "/sub/b") + zt::read_text(target + "/n") +
                  zt::read_text(target + "/c"),
              "newnewnewnew");
    EXPECT_EQ(log(), header() + new_names + "Installed \"" + target + "/a\"\nInstalled \"" + target +
                         "/sub/b\"\ncreate_desktop_shortcut( 1, \"c\", \"\", \"C Tool\", \"null\", \"\", \"null\" );\n"
                         "Installation completed without any errors.\n");
    EXPECT_EQ(fresh_names_below(target), "");
    EXPECT_EQ(install_error_count, 0);
  }
  output_file_sync = real_sync;
  package_copy_hook = package_copy_hook_none;
}


// A rename on a disk costs about a third of a millisecond: here each costs a
// millisecond of the test clock, and says at which step it came.
std::vector<INT_S32> steps_at_rename;
std::string failing_rename;  // a name whose rename fails
int timed_rename(int from_folder, const char* from, int to_folder, const char* to) {
  wmt::clock_now() += 1;
  steps_at_rename.push_back(install_step_count);
  if (failing_rename == to) {
    errno = EIO;
    return -1;
  }
  return renameat(from_folder, from, to_folder, to);
}
int count_file_system_syncs(int, bool file_system) {
  if (file_system) seen_at_sync.push_back(std::to_string(install_step_count));
  return 0;
}

// The target and the log are looked up by their paths once a frame interval
// on the run's clock, not once a file: many file steps between two frames
// share one look at each, and a step a frame looks at both every time.
std::string stat_target, stat_log;
int target_stats = 0, log_stats = 0;
int counting_stat(const char* path, struct stat* out) {
  if (path == stat_target) ++target_stats;
  if (path == stat_log) ++log_stats;
  return stat(path, out);
}

TEST_F(InstallRunTest, TheTargetAndTheLogAreLookedUpOnceAFrameIntervalNotOnceAFile) {
  struct PUT_BACK {
    ~PUT_BACK() { install_path_stat = ::stat; }
  } put_back;
  const int kFiles = 40;
  store("e/a", "a");
  std::vector<FILE_ROW> rows;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
  for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  stat_target = target;
  stat_log = target + "/install_log.txt";
  install_path_stat = counting_stat;
  const struct {
    INT_U32 ms_per_step;
    int fewest, most;  // looks at each
  } cases[] = {
      {16, kFiles, 2 * kFiles + 4},
      // 43 steps (the files, the shortcuts, the completion) in 43 ms: three
      // intervals, and the last two steps' own looks.
      {1, 1, 6},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms_per_step);
    zt::sh("rm -rf '" + target + "'");
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    target_stats = log_stats = 0;
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 4 * kFiles && install_step_count <= install_step_limit + 1 && !failure_box(); ++i)
      frame(c.ms_per_step);
    ASSERT_GT(install_step_count, install_step_limit + 1);
    EXPECT_EQ(install_error_count, 0);
    EXPECT_GE(target_stats, c.fewest);
    EXPECT_LE(target_stats, c.most);
    EXPECT_GE(log_stats, c.fewest);
    EXPECT_LE(log_stats, c.most);
    std::string lines;
    for (const std::string& n : names) lines += "Installed \"" + target + "/" + n + "\"\n";
    EXPECT_EQ(log(), header() + lines + "Installation completed without any errors.\n");
  }
}

// Thousands of files copied over earlier ones: each batch is synced in a frame
// of its own, then put in place a share a frame while the file steps go on,
// so no frame keeps the window from its turn and the bar moves on.
TEST_F(InstallRunTest, ABatchIsPutInPlaceAcrossFramesWhileTheFileStepsGoOn) {
  const int kFiles = 2400;
  store("e/new", "new");
  std::vector<std::string> names;
  std::vector<FILE_ROW> rows;
  for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
  for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/new", PLATFORM_ANY, nullptr});
  set_files(rows);
  std::filesystem::create_directories(target);
  for (const std::string& n : names) zt::write_text(target + "/" + n, "old");
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> restore_rename(output_file_rename);
  zt::SeamRestore<int (*)(int, bool)> restore_sync(output_file_sync);
  output_file_rename = timed_rename;
  output_file_sync = count_file_system_syncs;
  steps_at_rename.clear();
  seen_at_sync.clear();
  failing_rename.clear();
  show_page(INSTALL_PAGE_PROGRESS);
  INT_U32 longest = 0;
  int frames = 0;
  while (!(install_step_count > install_step_limit + 1) && !failure_box() && frames < 4 * kFiles) {
    const INT_U32 before = wmt::clock_now();
    frame(0);
    longest = std::max(longest, wmt::clock_now() - before);
    ++frames;
  }
  ASSERT_TRUE(install_step_count > install_step_limit + 1) << "frames: " << frames;
  // Every frame leaves the window its turn within one frame interval.
  EXPECT_LT(longest, 16u);
  ASSERT_EQ(steps_at_rename.size(), static_cast<size_t>(kFiles));
  // One sync for the first 2,000 files, one for the rest at the end; the
  // file steps went on while the first batch was put in place.
  ASSERT_EQ(seen_at_sync.size(), 2u);
  EXPECT_GT(steps_at_rename[1999], steps_at_rename[0]);
  // The bar counts a file once it is in place: it never goes back, and it
  // moves on while the last files are put in place after the last step.
  INT_S32 last_percent = 0;
  int shown_at_last_file = 0;
  for (const SHOWN& now : shown()) {
    EXPECT_GE(now.percent, last_percent) << now;
    last_percent = now.percent;
    if (now.line.find("f" + std::to_string(kFiles - 1)) != std::string::npos) ++shown_at_last_file;
  }
  EXPECT_GT(shown_at_last_file, 5);
  std::string expected = header();
  for (const std::string& n : names) expected += "Installed \"" + target + "/" + n + "\"\n";
  EXPECT_EQ(log(), expected + "Installation completed without any errors.\n");
  EXPECT_EQ(zt::read_text(target + "/f0") + zt::read_text(target + "/f" + std::to_string(kFiles - 1)), "newnew");
  EXPECT_EQ(fresh_names_below(target), "");
}

// A file of the batch that cannot take its name fails before a later file
// that failed in the step that put the batch in place: one box at a time, the
// earlier file's first. Going back from the first box keeps what is in place,
// logged, and drops the files not yet in place: the earlier files under those
// names stay.
TEST_F(InstallRunTest, FailuresOfTheBatchAndOfALaterFileShowOneBoxAtATimeInFileOrder) {
  store("e/new", "new");
  set_files({{"a", "$APP", "e/new", PLATFORM_ANY, nullptr},
             {"b", "$APP", "e/new", PLATFORM_ANY, nullptr},
             {"c", "$APP", "e/new", PLATFORM_ANY, nullptr},
             {"m", "$APP", "e/missing", PLATFORM_ANY, nullptr}});
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> restore_rename(output_file_rename);
  output_file_rename = timed_rename;
  failing_rename = "b";
  const std::string a_line = "Installed \"" + target + "/a\"\n";
  const std::string b_line = "\"" + target + "/b\" failed to unpack (e/new)\n";
  for (bool go_back : {false, true}) {
    SCOPED_TRACE(go_back ? "go back" : "go on");
    ASSERT_EQ(zt::sh("rm -rf '" + target + "' && mkdir -p '" + target + "' && cd '" + target +
                     "' && printf old > a && printf old > b && printf old > c"),
              0);
    show_page(INSTALL_PAGE_TARGET);
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run());
    EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/b: " + std::strerror(EIO) + "|");
    EXPECT_EQ(install_error_count, 1);
    // The log holds every line before the failure while the box is open.
    EXPECT_EQ(log(), header() + a_line + b_line);
    if (go_back) {
      click_button(failure_box()->second_button);
      EXPECT_FALSE(failure_box());
      EXPECT_NE(installer_database.current_page, INSTALL_PAGE_PROGRESS);
      // The later file failed all the same: its line stays, without a box.
      EXPECT_EQ(log(), header() + a_line + b_line + "\"" + target + "/m\" failed to unpack (e/missing)\n");
      EXPECT_EQ(zt::read_text(target + "/a") + zt::read_text(target + "/b") + zt::read_text(target + "/c"),
                "newoldold");
      EXPECT_EQ(fresh_names_below(target), "");
      continue;
    }
    go_on();
    ASSERT_FALSE(run());
    EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/m: Error: File e/missing not found in package.|");
    go_on();
    ASSERT_TRUE(run());
    EXPECT_EQ(install_error_count, 2);
    EXPECT_EQ(log(), header() + a_line + b_line + "Installed \"" + target + "/c\"\n\"" + target +
                         "/m\" failed to unpack (e/missing)\nInstallation completed with 2 errors.\n");
    EXPECT_EQ(zt::read_text(target + "/a") + zt::read_text(target + "/b") + zt::read_text(target + "/c"),
              "newoldnew");
    EXPECT_EQ(fresh_names_below(target), "");
  }
}

// An unlink on a disk costs about as much as a rename: here each removal of a
// queued fresh file costs a millisecond of the test clock.
int removals_done = 0;
int timed_removal(int folder, const char* name, int flags) {
  wmt::clock_now() += 1;
  ++removals_done;
  return unlinkat(folder, name, flags);
}
// The queued removals' share of a frame, and the renames'.
const INT_U32 kRemovingShare = 3;
const INT_U32 kPlacingShare = 5;

class LeavingTest : public InstallRunTest {
 protected:
  // Fewer than a batch: every file waits for its rename until the last file
  // step, as a batch waits for its sync.
  static const int kFiles = 200;
  void SetUp() override {
    InstallRunTest::SetUp();
    store("e/new", "new");
    for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
    std::vector<FILE_ROW> rows;
    for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/new", PLATFORM_ANY, nullptr});
    set_files(rows);
    output_file_rename = timed_rename;
    output_file_sync = count_file_system_syncs;
    output_file_unlink = timed_removal;
    steps_at_rename.clear();
    seen_at_sync.clear();
    removals_done = 0;
  }
  void TearDown() override {
    failing_rename.clear();
    remove_waiting_fresh_files();
    InstallRunTest::TearDown();
  }
  // An earlier installation of every file, then a run that stops at the
  // failure box of f1's rename: f0 is in place, the other 198 wait.
  void stop_at_the_box_with_files_waiting() {
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    for (const std::string& n : names) zt::write_text(target + "/" + n, "old");
    failing_rename = "f1";
    steps_at_rename.clear();
    show_page(INSTALL_PAGE_TARGET);
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_FALSE(run(4 * kFiles));
    ASSERT_EQ(box_text(failure_box()), "T8|" + target + "/f1: " + std::strerror(EIO) + "|");
    failing_rename.clear();
    ASSERT_EQ(lines_of(fresh_names_below(target)), kFiles - 2);
  }
  // A frame at the same clock reading: what it spent is what its renames
  // and removals cost.
  INT_U32 timed_frame() {
    const INT_U32 before = wmt::clock_now();
    frame(0);
    return wmt::clock_now() - before;
  }
  static int lines_of(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
  std::string earlier_files() {
    std::string all;
    for (const std::string& n : names) all += zt::read_text(target + "/" + n);
    return all;
  }
  std::vector<std::string> names;
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> restore_rename{output_file_rename};
  zt::SeamRestore<int (*)(int, bool)> restore_sync{output_file_sync};
  zt::SeamRestore<int (*)(int, const char*, int)> restore_unlink{output_file_unlink};
};

// Go back from the failure box with 198 files waiting: the frame of the
// click builds the target page, the next lets go of the run with no more than
// a share of removals, and the files go a share of each later frame, the
// frames not idling meanwhile. Nothing of the run is lost: no fresh file
// stays, the earlier files are whole, the log has a line for the file in
// place and the failure. A run started at once after going back neither
// trips on the removals still waiting nor loses them.
TEST_F(LeavingTest, GoingBackWithHundredsOfFilesWaitingIsAnsweredAtOnce) {
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "a new run at once" : "the target page");
    ASSERT_NO_FATAL_FAILURE(stop_at_the_box_with_files_waiting());
    WM_CONFIRM* box = failure_box();
    for (int i = 0; i < 3; ++i) frame(1000);  // the box's opening transition
    const INT_S16 cx = static_cast<INT_S16>(box->second_button->x + box->second_button->width / 2);
    const INT_S16 cy = static_cast<INT_S16>(box->second_button->y + box->second_button->height / 2);
    pointer(cx, cy, 0);
    frame();
    pointer(cx, cy, 1);
    frame();
    removals_done = 0;
    pointer(cx, cy, 0);
    EXPECT_EQ(timed_frame(), 0u);  // the release: Go back
    pointer(-1, -1, 0);
    EXPECT_EQ(installer_database.current_page, INSTALL_PAGE_TARGET);
    EXPECT_FALSE(install_dialog->progress_bar);
    EXPECT_TRUE(target_path_button);
    EXPECT_FALSE(failure_box());
    EXPECT_EQ(removals_done, 0);
    EXPECT_LE(timed_frame(), kRemovingShare);  // lets go of the run
    EXPECT_EQ(install_step_count, 0);
    EXPECT_LE(removals_done, static_cast<int>(kRemovingShare));
    EXPECT_EQ(fresh_removals_waiting() + static_cast<size_t>(removals_done), static_cast<size_t>(kFiles - 2));
    EXPECT_EQ(get_idle_wait(), 0u);
    const std::string b_line = "\"" + target + "/f1\" failed to unpack (e/new)\n";
    const std::string left_log = header() + "Installed \"" + target + "/f0\"\n" + b_line;
    if (!again) {
      int frames = 0;
      INT_U32 longest = 0;
      while (fresh_removals_waiting() > 0 && frames < 10 * kFiles) {
        longest = std::max(longest, timed_frame());
        ++frames;
      }
      EXPECT_LE(longest, kRemovingShare);
      EXPECT_GE(frames, (kFiles - 2) / static_cast<int>(kRemovingShare) - 2);
      EXPECT_EQ(removals_done, kFiles - 2);
      EXPECT_EQ(get_idle_wait(), 50u);
      EXPECT_EQ(fresh_names_below(target), "");
      std::string new_then_old = "new";
      for (int i = 1; i < kFiles; ++i) new_then_old += "old";
      EXPECT_EQ(earlier_files(), new_then_old);
      EXPECT_EQ(log(), left_log);
      continue;
    }
    const int left_waiting = static_cast<int>(fresh_removals_waiting());
    ASSERT_GT(left_waiting, kFiles / 2);
    rebuild(INSTALL_PAGE_PROGRESS);
    INT_U32 longest = 0;
    int frames = 0;
    while (!(install_step_count > install_step_limit + 1) && !failure_box() && frames < 10 * kFiles) {
      longest = std::max(longest, timed_frame());
      ++frames;
    }
    ASSERT_TRUE(install_step_count > install_step_limit + 1) << box_text(failure_box());
    EXPECT_LE(longest, kPlacingShare + kRemovingShare + 2);
    EXPECT_EQ(install_error_count, 0);
    std::string expected = header();
    for (const std::string& n : names) expected += "Installed \"" + target + "/" + n + "\"\n";
    EXPECT_EQ(log(), expected + "Installation completed without any errors.\n");
    std::string all_new;
    for (int i = 0; i < kFiles; ++i) all_new += "new";
    EXPECT_EQ(earlier_files(), all_new);
    // The old run's files went along the way, and only they were removed:
    // the new run put every file of its own in place.
    EXPECT_EQ(fresh_removals_waiting(), 0u);
    EXPECT_EQ(removals_done, kFiles - 2);
    EXPECT_EQ(steps_at_rename.size(), static_cast<size_t>(2 + kFiles));
    EXPECT_EQ(fresh_names_below(target), "");
  }
}

// A box on top of a run waits for the user: the frames rest, also with
// 198 files waiting for their renames. Gone back, and the quit box opened
// at once over the target page, the run's files go a share of each frame
// under the box, the frames not idling meanwhile, and rest once none waits.
TEST_F(LeavingTest, UnderABoxTheFramesRestOnceNoRemovalWaits) {
  ASSERT_NO_FATAL_FAILURE(stop_at_the_box_with_files_waiting());
  const INT_S32 step = install_step_count;
  for (int i = 0; i < 5; ++i) frame(1000);
  EXPECT_EQ(get_idle_wait(), 50u);
  EXPECT_EQ(install_step_count, step);
  EXPECT_EQ(lines_of(fresh_names_below(target)), kFiles - 2);

  click_button(failure_box()->second_button);  // Go back
  ASSERT_EQ(installer_database.current_page, INSTALL_PAGE_TARGET);
  ASSERT_GT(fresh_removals_waiting(), static_cast<size_t>(kFiles / 2));
  open_quit_box(0);
  ASSERT_TRUE(quit_confirm_box);
  int frames = 0;
  while (fresh_removals_waiting() > 0 && frames < 10 * kFiles) {
    const int before = removals_done;
    EXPECT_LE(timed_frame(), kRemovingShare);
    ASSERT_GT(removals_done, before) << "a frame under the box removed nothing";
    if (fresh_removals_waiting() > 0) {
      EXPECT_EQ(get_idle_wait(), 0u);
    }
    ++frames;
  }
  EXPECT_EQ(failure_box(), quit_confirm_box);
  EXPECT_EQ(get_idle_wait(), 50u);
  EXPECT_EQ(fresh_names_below(target), "");
  click_button(quit_confirm_box->second_button);  // No
  EXPECT_EQ(get_idle_wait(), 50u);
}

// Quit (a close request answered Yes) while 198 files wait: the frame of
// the Yes ends the loop without a removal, and letting go of the run (the
// shutdown's first step) only queues them; they go at the shutdown's end.
// No fresh file stays, the earlier files are whole, and the log holds what is
// in place.
TEST_F(LeavingTest, QuittingWithHundredsOfFilesWaitingRemovesThemAtTheShutdownsEnd) {
  ASSERT_NO_FATAL_FAILURE(stop_at_the_box_with_files_waiting());
  open_quit_box(0);
  ASSERT_TRUE(quit_confirm_box);
  for (int i = 0; i < 20; ++i) frame(100);  // opened
  WM_BUTTON* yes = quit_confirm_box->first_button;
  const INT_S16 cx = static_cast<INT_S16>(yes->x + yes->width / 2);
  const INT_S16 cy = static_cast<INT_S16>(yes->y + yes->height / 2);
  pointer(cx, cy, 0);
  frame();
  pointer(cx, cy, 1);
  EXPECT_NE(frame(), PAGE_ACTION_END);
  removals_done = 0;
  pointer(cx, cy, 0);
  EXPECT_EQ(frame(), PAGE_ACTION_END);
  pointer(-1, -1, 0);
  EXPECT_EQ(removals_done, 0);
  const zt::ChildResult shut = zt::run_in_child([&] {
    leave_install_run();
    printf("left: %d removed, %d waiting\n", removals_done, static_cast<int>(fresh_removals_waiting()));
    installer_shut_down();
    printf("shut down: %d removed, %d waiting\n", removals_done, static_cast<int>(fresh_removals_waiting()));
  });
  EXPECT_EQ(shut.out, "left: 0 removed, " + std::to_string(kFiles - 2) + " waiting\nshut down: " +
                          std::to_string(kFiles - 2) + " removed, 0 waiting\n")
      << shut.err;
  EXPECT_EQ(fresh_names_below(target), "");
  std::string new_then_old = "new";
  for (int i = 1; i < kFiles; ++i) new_then_old += "old";
  EXPECT_EQ(earlier_files(), new_then_old);
  EXPECT_EQ(log(), header() + "Installed \"" + target + "/f0\"\n\"" + target + "/f1\" failed to unpack (e/new)\n");
}

// The log's lines wait and go in one write a frame interval (16 ms of the
// clock), not one write a file: a hundred files in a millisecond each take a
// handful of writes, and every line arrives in file order.
int log_writes = 0;
bool count_log_write(int fd, const void* data, size_t size) {
  ++log_writes;
  return write_whole(fd, data, size);
}

TEST_F(InstallRunTest, TheLogIsWrittenOnceAFrameIntervalNotOnceAFile) {
  const int kFiles = 100;
  store("e/x", "x");
  std::vector<FILE_ROW> rows;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
  for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/x", PLATFORM_ANY, nullptr});
  set_files(rows);
  zt::SeamRestore<bool (*)(int, const void*, size_t)> restore(install_log_write);
  install_log_write = count_log_write;
  log_writes = 0;
  show_page(INSTALL_PAGE_PROGRESS);
  for (int i = 0; i < 10 * kFiles && !(install_step_count > install_step_limit + 1); ++i) frame(1);
  ASSERT_GT(install_step_count, install_step_limit + 1);
  // Each 16 ms of the clock, and the close.
  EXPECT_LE(log_writes, kFiles / 16 + 3);
  std::string want = header();
  for (const std::string& n : names) want += "Installed \"" + target + "/" + n + "\"\n";
  EXPECT_EQ(log(), want + "Installation completed without any errors.\n");
}


// A run that ends before it has tried every file ends with the bar where it
// stopped, under the line that counts its failures: the end page never says
// the run went through. A run that tried every file ends at 100, failures or
// not. Four files, so each file step moves the bar by 20; the change is made
// as the run is about to take the step, and every box is answered with "go
// on". Each row runs in a child of its own: the full disk is a file-size limit
// the log's next line passes.
bool log_write_refused(int, const void*, size_t) {
  errno = ENOSPC;
  return false;
}

TEST_F(InstallRunTest, ARunEndedEarlyKeepsTheBarWhereItStopped) {
  store("e/a", "a");
  store("e/big", std::string(300000, 'b'));
  const std::string log_path = target + "/install_log.txt";
  const std::string until_big_failed =
      header() + "Installed \"" + target + "/f1\"\n\"" + target + "/f2\" failed to unpack (e/big)\n";
  zt::write_text(home + "/blocker", "x");
  const std::string no_package = zt::make_temp_dir("nothing");
  const struct {
    const char* what;
    INT_S32 at_step;
    std::function<void()> change;
    std::string end;
  } cases[] = {
      {"a package that cannot be reopened", 0,
       [&] {
         delete installer_database.package;
         installer_database.package = nullptr;
         installer_database.config_folder.set(("$ROOT2" + no_package).c_str());
       },
       "boxes 1, bar 0, line T7 (1)"},
      {"a refused target", 0,
       [] { std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/blocker/app"); },
       "boxes 1, bar 0, line T7 (1)"},
      {"the target removed", 3, [&] { zt::sh("rm -rf '" + target + "'"); }, "boxes 1, bar 40, line T7 (1)"},
      {"the log removed", 3, [&] { std::remove(log_path.c_str()); }, "boxes 1, bar 40, line T7 (1)"},
      // The file of step 3 is in place when its line cannot be written.
      {"a log that cannot be written", 3, [] { install_log_write = log_write_refused; },
       "boxes 1, bar 60, line T7 (1)"},
      {"a full disk", 0,
       [&] {
         signal(SIGXFSZ, SIG_IGN);
         const rlim_t size = until_big_failed.size() + 4;
         struct rlimit limit = {size, size};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "boxes 2, bar 60, line T7 (2)"},
      // Every file was tried, but the run ends before its shortcut step.
      {"the log removed before the shortcuts", 5, [&] { std::remove(log_path.c_str()); },
       "boxes 1, bar 80, line T7 (1)"},
      {"every file tried, one missing from the package", 0,
       [&] { std::snprintf(item().files[2].package_entry, DATABASE_TEXT_SIZE, "e/missing"); },
       "boxes 1, bar 100, line T7 (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::sh("rm -rf '" + target + "'");
    set_files({{"f1", "$APP", "e/a", PLATFORM_ANY, nullptr},
               {"f2", "$APP", "e/big", PLATFORM_ANY, nullptr},
               {"f3", "$APP", "e/a", PLATFORM_ANY, nullptr},
               {"f4", "$APP", "e/a", PLATFORM_ANY, nullptr}});
    const zt::ChildResult child = zt::run_in_child([&] {
      if (c.at_step == 0) c.change();
      show_page(INSTALL_PAGE_PROGRESS);
      if (c.at_step > 0) {
        for (int i = 0; i < 50 && install_step_count < c.at_step && !failure_box(); ++i) frame();
        if (install_step_count != c.at_step) {
          printf("the run did not reach step %d\n", c.at_step);
          return;
        }
        c.change();
      }
      int boxes = 0;
      while (!run()) {
        if (!failure_box()) break;
        ++boxes;
        go_on();
      }
      if (install_step_count <= install_step_limit + 1) printf("the run did not end\n");
      const SHOWN end = shown().empty() ? SHOWN{-1, ""} : shown().back();
      printf("boxes %d, bar %d, line %s\n", boxes, end.percent, end.line.c_str());
      // What the page shows is what the bar holds.
      const INT_S32 held = install_dialog->progress_bar->value;
      if (held != end.percent) printf("the bar holds %d\n", held);
    });
    EXPECT_EQ(child.out, c.end + "\n") << child.err;
  }
  // The run after one that ended early fills the bar again.
  zt::sh("rm -rf '" + target + "'");
  std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/blocker/app");
  EXPECT_EQ(run_going_on(), 1);
  EXPECT_EQ(shown().back(), (SHOWN{0, "T7 (1)"}));
  std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/target");
  rebuild(INSTALL_PAGE_TARGET);
  frame();
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run());
  EXPECT_EQ(shown().back(), (SHOWN{100, "T44"}));
}

}  // namespace
