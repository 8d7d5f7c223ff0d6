// installer_e2e's desktop shortcuts and menu entry in folders another user
// may write, and the file-size limit, as an unprivileged user: the user's
// files keep their bytes, the programs the run starts inherit none of its
// files, and a write beyond the limit is a failure the program reports.
#include "x_install_env.h"

using namespace xe;

namespace {

const char kPlanter[] = "4242";
const char kSharedGroup[] = "4243";

class ShortcutOutputsE2E : public InstallE2E {
 protected:
  std::string log() { return zt::read_text(target + "/install_log.txt"); }
  // Paths of the descriptors the menu tool was started with, one a line.
  std::string tool_descriptors() { return zt::read_text(sandbox + "/descriptors"); }
  // The menu tool also notes the descriptors it was started with (its own
  // script's and its output's lie in the sandbox).
  void note_tool_descriptors() {
    ASSERT_EQ(zt::sh("sed -i 's|^exit 0$|for f in /proc/$$/fd/*; do readlink \"$f\"; done >> " + sandbox +
                     "/descriptors\\nexit 0|' " + q(sandbox + "/bin/xdg-desktop-menu") + " && touch " +
                     q(sandbox + "/descriptors") + " && chmod 0666 " + q(sandbox + "/descriptors")),
              0);
  }
};

// The user shares the desktop folder and the home menu folder with a group
// (setgid, group-writable); the system menu folder is not theirs to write.
// Another member has put links there under the names the "Zorv Demo"
// shortcut and menu entry take, to two files only the user may write. The
// user installs the demo: both files keep their bytes, the links are replaced
// by the shortcut and the menu line, and the run ends without errors.
TEST_F(ShortcutOutputsE2E, AnotherUsersLinksInTheDesktopAndMenuFoldersAreReplacedNotWrittenThrough) {
  make_package();
  note_tool_descriptors();
  const std::string h = q(home);
  ASSERT_EQ(zt::sh("cd " + h + " && printf 'my notes\\n' > my-notes && printf 'my list\\n' > my-list && chmod 0600 "
                   "my-notes my-list && mkdir -p .menu && chown " + std::string(kNobody) + ":" + kNobody +
                   " my-notes my-list && chown " + kNobody + ":" + kSharedGroup + " Desktop .menu && chmod 2775 "
                   "Desktop .menu && ln -s " + h + "/my-notes Desktop/Zorv_Demo.desktop && ln -s " + h +
                   "/my-list .menu/local.Zorv_Demo.desktop && chown -h " + kPlanter + ":" + kSharedGroup +
                   " Desktop/Zorv_Demo.desktop .menu/local.Zorv_Demo.desktop && chmod 0755 " +
                   q(sandbox + "/menu")),
            0);
  ASSERT_NO_FATAL_FAILURE(walk_to_target_page());
  click_install();
  ASSERT_TRUE(wait_for_log("Installation completed")) << program->err();
  EXPECT_NE(log().find("Installation completed without any errors.\n"), std::string::npos) << log();
  EXPECT_EQ(zt::read_text(home + "/my-notes"), "my notes\n");
  EXPECT_EQ(zt::read_text(home + "/my-list"), "my list\n");
  EXPECT_EQ(mode_of(home + "/my-notes"), 0600);
  EXPECT_EQ(mode_of(home + "/my-list"), 0600);
  const std::string t = target;
  const struct {
    std::string path, bytes;
  } outputs[] = {
      {home + "/Desktop/Zorv_Demo.desktop",
       "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=Zorv Demo\nComment=Zorv Demo\n"
       "Exec=\"" + t + "/bin/zorv-demo.sh\" \nIcon=" + t + "/share/zorv-demo.png\n"},
      {home + "/.menu/local.Zorv_Demo.desktop",
       "?package(local.Zorv_Demo): command=\"" + t + "/bin/zorv-demo.sh --greeting hello\" icon=\"" + t +
           "/share/zorv-demo.png\" section=\"Utility\" title=\"Zorv Demo\" needs=\"x11\" startup_notify=\"true\"\n"}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.path);
    struct stat st;
    ASSERT_EQ(lstat(o.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(zt::read_text(o.path), o.bytes);
  }
  // Nothing half-written beside them.
  EXPECT_EQ(listing(home + "/Desktop"), (std::set<std::string>{"Zorv_Demo.desktop", "Zorv_Demo_Web_Site.desktop"}));
  EXPECT_EQ(listing(home + "/.menu"), std::set<std::string>{"local.Zorv_Demo.desktop"});
  EXPECT_EQ(listing(sandbox + "/menu"), std::set<std::string>{});
  // The menu tool ran while the menu file was open: it was started with
  // nothing of the home folder, the package or the program.
  const std::string descriptors = tool_descriptors();
  EXPECT_NE(descriptors, "");
  for (const std::string& path : {home, package_dir, root + "/prog", tmpdir})
    EXPECT_EQ(descriptors.find(path), std::string::npos) << path << "\n" << descriptors;
}

// A home menu folder the run makes under a umask that lets the group write
// is the user's alone to write.
TEST_F(ShortcutOutputsE2E, TheHomeMenuFolderIsMadeWritableByItsUserAlone) {
  make_package();
  ASSERT_EQ(zt::sh("chmod 0755 " + q(sandbox + "/menu")), 0);
  ASSERT_NO_FATAL_FAILURE(walk_to_target_page("umask 002"));
  click_install();
  ASSERT_TRUE(wait_for_log("Installation completed without any errors.\n")) << log();
  EXPECT_EQ(mode_of(home + "/.menu"), 0755);
  EXPECT_EQ(listing(home + "/.menu"), std::set<std::string>{"local.Zorv_Demo.desktop"});
}

// A FIFO under the shortcut's name and a folder under the menu entry's (the
// system menu folder not being the user's to write): both stay what they
// are, the other shortcut is written, the run ends without errors as
// before, and standard error names each file that was skipped and why.
TEST_F(ShortcutOutputsE2E, AShortcutAndAMenuEntryThatCannotBeWrittenAreSaidOnStandardError) {
  make_package();
  const std::string shortcut = home + "/Desktop/Zorv_Demo.desktop", entry = home + "/.menu/local.Zorv_Demo.desktop";
  ASSERT_EQ(zt::sh("mkfifo " + q(shortcut) + " && mkdir -p " + q(entry) + " && chown -R " + kNobody + ":" + kNobody +
                   " " + q(home) + " && chmod 0755 " + q(sandbox + "/menu")),
            0);
  ASSERT_NO_FATAL_FAILURE(walk_to_target_page());
  click_install();
  ASSERT_TRUE(wait_for_log("Installation completed")) << program->err();
  EXPECT_NE(log().find("Installation completed without any errors.\n"), std::string::npos) << log();
  for (const std::string& line : {"installer_e2e: cannot write the shortcut " + shortcut +
                                      ": the name is taken by something that is not a regular file\n",
                                  "installer_e2e: cannot write the menu entry " + entry + ": Is a directory\n"})
    EXPECT_TRUE(zt::wait_for("\"" + line + "\" on standard error", [&] {
      program->running();  // reads what the program wrote
      return program->err().find(line) != std::string::npos;
    })) << program->err();
  struct stat st;
  ASSERT_EQ(lstat(shortcut.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(entry.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(listing(home + "/Desktop"), (std::set<std::string>{"Zorv_Demo.desktop", "Zorv_Demo_Web_Site.desktop"}));
  EXPECT_EQ(listing(home + "/.menu"), std::set<std::string>{"local.Zorv_Demo.desktop/"});
}

// Under a file-size limit that the database does not pass, only the
// program's own signal set-up stands between the limit and a silent death:
// it says it has no installation data, why (the system's reason), shows the
// box, leaves no private folder and ends with status 1, as a start that
// failed for the machine does (the data itself is there).
TEST_F(ShortcutOutputsE2E, AFileSizeLimitAtStartUpIsReportedNotADeath) {
  make_package();
  // The stand-in message program notes the box where that user may write.
  const std::string boxes = root + "/boxes";
  ASSERT_EQ(zt::sh("touch " + q(boxes) + " && chmod 0666 " + q(boxes)), 0);
  ProgramRun run("/usr/bin/env",
                 {"HOME=" + home, "TMPDIR=" + tmpdir, "ZORV_E2E_SANDBOX=" + sandbox, "DISPLAY=" + server->display(),
                  "XMESSAGE_LOG=" + boxes, "PATH=" + path, "/usr/bin/setpriv", "--reuid=" + std::string(kNobody), "--regid=" + std::string(kNobody),
                  "--clear-groups", "/bin/bash", "-c", "ulimit -f 100; exec \"$0\" \"$@\"", program_copy, "-x",
                  "$ROOT2" + package_dir + "/installer.xml"});
  // A hang only; the program ends at once.
  EXPECT_EQ(run.wait_exit(120000), 1) << run.err();
  EXPECT_EQ(run.err().rfind("installer_e2e: no installation data: " + package_dir +
                                "/installer.pkg: its \"database.bin\" cannot be unpacked into the temporary folder ",
                            0),
            0u)
      << run.err();
  // The system's reason, not only the library's "Unable to write to file".
  EXPECT_NE(run.err().find(" (File too large)\n"), std::string::npos) << run.err();
  EXPECT_EQ(zt::read_text(boxes), "-buttons\nOK:2\nNo installation data found!:\n\nMake sure you have got all required files.\n--\n");
  EXPECT_EQ(listing(sandbox + "/temp"), std::set<std::string>{});
  EXPECT_EQ(listing(tmpdir), std::set<std::string>{});
}

// The limit set once the start-up is done, on a program that does not
// ignore the signal itself beforehand: data.bin (1,300,000 bytes) fails with
// the failure box, the earlier data.bin keeps its bytes, and the run goes on
// to its end.
TEST_F(ShortcutOutputsE2E, AFileSizeLimitDuringTheRunIsAFailureAndKeepsTheEarlierFile) {
  make_package();
  ASSERT_EQ(zt::sh("mkdir -p " + q(target + "/data") + " && printf 'earlier data\\n' > " + q(target + "/data/data.bin")),
            0);
  // Only a process of one's own user takes a new limit without extra rights:
  // this run is root's.
  ASSERT_NO_FATAL_FAILURE(walk_to_target_page("", false));
  ASSERT_EQ(zt::sh("prlimit --pid " + std::to_string(program->pid()) + " --fsize=1048576"), 0);
  click_install();
  ASSERT_TRUE(wait_for_log("\"" + target + "/data/data.bin\" failed to unpack (payload/data.bin)\n"))
      << log() << program->err();
  ASSERT_TRUE(wait_for_failure_box()) << program->err();
  press_failure_box(failure_box_layout().go_on,
                    [&] { return log().find("Installation completed") != std::string::npos; });
  ASSERT_TRUE(wait_for_log("Installation completed with 1 errors.\n")) << log();
  EXPECT_TRUE(program->running()) << program->err();
  EXPECT_EQ(zt::read_text(target + "/data/data.bin"), "earlier data\n");
  EXPECT_EQ(listing(target + "/data"), (std::set<std::string>{"data.bin", "placeholder.txt"}));
}

}  // namespace
