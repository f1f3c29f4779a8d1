// Saving a file through the dispatcher with the browser-mode dialog: what is
// refused before any dialog, what a cancel and a failure answer, where the
// file lands, that it holds exactly the decoded bytes, and that no proposed
// name can reach outside the folder.
#include "commands/file_save.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/base64.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kIoText = "Something went wrong reading or saving a file. Please try again.";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened also reads as an
// empty string, so an empty result does not prove that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length is passed along with the pointer, so a zero byte inside the content is encoded like
// any other and does not end it.
std::string b64(std::string_view bytes) {
  return base64_encode({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Neither "exports" nor "pdf" exists yet. Saving has to create both, and tests take a missing
    // folder as proof that nothing was written.
    dialogs = std::make_shared<FolderSaveDialogs>(out.path() / "exports" / "pdf");
    install_file_dialogs(dialogs);
  }
  // Takes this test's dialogs out again, so that a later test does not get a queue and folder that
  // belong to this one.
  void TearDown() override { install_file_dialogs(nullptr); }

  json args(const std::string& name, const std::string& content) {
    return {{"defaultName", name}, {"filterName", "PDF Document"}, {"filterExtensions", {"pdf"}},
            {"contentBase64", content}};
  }
  json save(const std::string& name, std::string_view bytes) { return app.ok("save_file_as", args(name, b64(bytes))); }
  fs::path folder() const { return dialogs->folder(); }
  // A missing folder counts as empty, since iterating over it would throw. The names are sorted
  // because a directory is read in no defined order.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (!fs::exists(folder())) return names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared first and so destroyed last: the folder on disk outlives the app and the dialogs that
  // write into it.
  TempDir out;
  TestApp app;
  std::shared_ptr<FolderSaveDialogs> dialogs;
};

TEST_F(SaveFile, WritesExactlyTheDecodedBytesAndAnswersTheAbsolutePath) {
  // The length must be given because the content holds a zero byte, at which a plain literal would
  // end: 9 bytes up to the line feed, then 00 FF 80, then 4 for " end" make 16.
  const std::string bytes("%PDF-1.3\n\x00\xff\x80 end", 16);
  const json path = save("Invoice_INV-24-25-0007_ShreeTraders.pdf", bytes);
  ASSERT_TRUE(path.is_string());
  EXPECT_EQ(fs::path(path.get<std::string>()), folder() / "Invoice_INV-24-25-0007_ShreeTraders.pdf");
  EXPECT_TRUE(fs::path(path.get<std::string>()).is_absolute());
  EXPECT_EQ(read_file(path.get<std::string>()), bytes);

  const json empty = save("empty.txt", "");
  EXPECT_EQ(read_file(empty.get<std::string>()), "");
  // file_size throws for a missing file, which settles what the comparison above leaves open: the
  // empty file really is there.
  EXPECT_EQ(fs::file_size(empty.get<std::string>()), 0u);
}

TEST_F(SaveFile, UndecodableContentIsRefusedBeforeAnyDialog) {
  // Not canonical standard Base64: short, a line break, a space, padding in
  // the middle, unused bits set, the URL-safe alphabet, a data: prefix.
  for (const std::string bad : {"abc", "QUJD\nRA==", "QUJD RA==", "QU=DRA==", "QUJ=", "-_-_", "data:,QUJD"}) {
    SCOPED_TRACE(bad);
    // Queued before the bad request on purpose. If the command asked the dialog, it would use up
    // this answer and the two saves below would get the wrong ones.
    dialogs->queue_answer("queued.pdf");
    EXPECT_EQ(app.err("save_file_as", args("x.pdf", bad)), "Unable to prepare the file to save.");
    EXPECT_FALSE(fs::exists(folder()));
    // The dialog was never asked: the queued answer is still waiting.
    dialogs->queue_answer("cancel");
    // Answers are taken in the order they were queued, so this save gets "queued.pdf" in place of
    // its proposed name and the next one gets the cancel. That also leaves the queue empty for the
    // next round.
    EXPECT_EQ(save("y.pdf", "abc"), json("" + (folder() / "queued.pdf").string()));
    EXPECT_EQ(save("z.pdf", "abc"), json(nullptr));
    // The folder made by the good save has to go, or the check that it does not exist would fail
    // in the next round.
    fs::remove_all(folder());
  }
}

TEST_F(SaveFile, CancelAnswersNullAndWritesNothing) {
  dialogs->queue_answer("cancel");
  // A cancel is a successful reply whose value is null, so a caller can tell it from a failure.
  EXPECT_EQ(save("a.pdf", "abc"), json(nullptr));
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(SaveFile, FailuresAnswerTheIoText) {
  dialogs->queue_answer("fail");
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
  EXPECT_EQ(files(), std::vector<std::string>{});

  // The chosen name is a folder: the write itself fails, the folder stays.
  fs::create_directories(folder() / "taken.pdf" / "inside");
  // The name is taken by a folder that is not empty, so a file can neither be written over it nor
  // take its place.
  dialogs->queue_answer("taken.pdf");
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
  EXPECT_TRUE(fs::is_directory(folder() / "taken.pdf" / "inside"));
  EXPECT_EQ(files(), std::vector<std::string>{"taken.pdf"});  // no temporary file left behind

  // The folder cannot be made: a file stands where it should be.
  fs::remove_all(out.path() / "exports");
  // "exports" is now a plain file, and it is the parent of the folder to be made, so creating
  // "exports/pdf" cannot succeed. No answer is queued: the failure comes from the default path.
  std::ofstream(out.path() / "exports") << "x";
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
}

TEST_F(SaveFile, ATakenNameGetsANumberBeforeItsExtension) {
  // With nothing queued the proposed name is used. The first save keeps "Report.pdf", and
  // numbering starts at 2, so contents r0, r1 and r2 land in "Report.pdf", "Report (2).pdf" and
  // "Report (3).pdf".
  for (int i = 0; i < 3; ++i) save("Report.pdf", "r" + std::to_string(i));
  save("README", "1");
  save("README", "2");
  // The leading dot does not start an extension, so the number goes after the whole name and gives
  // ".env (2)".
  save(".env", "1");
  save(".env", "2");
  EXPECT_EQ(files(), (std::vector<std::string>{".env", ".env (2)", "README", "README (2)", "Report (2).pdf",
                                               "Report (3).pdf", "Report.pdf"}));
  EXPECT_EQ(read_file(folder() / "Report (3).pdf"), "r2");
}

TEST_F(SaveFile, AChosenNameReplacesTheWholeOldFile) {
  fs::create_directories(folder());
  // The temporary stream is closed at the end of the statement, so all 10,000 bytes are on disk
  // before the save. New content written over the old without cutting it would leave a tail of "o"
  // behind.
  std::ofstream(folder() / "mine.pdf") << std::string(10'000, 'o');
  dialogs->queue_answer("mine.pdf");
  // A name picked in the dialog replaces the file that has it, while a merely proposed name that
  // is taken gets a number.
  EXPECT_EQ(save("other.pdf", "new"), json((folder() / "mine.pdf").string()));
  EXPECT_EQ(read_file(folder() / "mine.pdf"), "new");
  EXPECT_EQ(files(), std::vector<std::string>{"mine.pdf"});
}

TEST_F(SaveFile, NoProposedOrChosenNameLeavesTheFolder) {
  const json p1 = save("../../../etc/passwd", "x");
  // The slashes and the leading dots are dropped, and what is left is joined into one name inside
  // the folder.
  EXPECT_EQ(fs::path(p1.get<std::string>()), folder() / "etcpasswd");
  dialogs->queue_answer("../escape.pdf");
  const json p2 = save("a.pdf", "x");
  EXPECT_EQ(fs::path(p2.get<std::string>()), folder() / "escape.pdf");
  EXPECT_FALSE(fs::exists(out.path() / "exports" / "escape.pdf"));
}

TEST(BareFileName, KeepsOnlyABareSafeName) {
  // Separators, control characters and the characters < > : " | ? * are removed, as are spaces at
  // both ends. Dots and spaces within a name stay, and so do non-ASCII letters. A name with
  // nothing left becomes "file". The control character case needs its length of 18 because a zero
  // byte follows "nul".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Invoice_INV-1.pdf", "Invoice_INV-1.pdf"},
      {"a/b\\c.pdf", "abc.pdf"},
      {"../../x.pdf", "x.pdf"},
      {"..", "file"},
      {".", "file"},
      {"", "file"},
      {"   ", "file"},
      {"/", "file"},
      {"x<>:\"|?*y.pdf", "xy.pdf"},
      {std::string("nul\x00 and\ttab\x1f\x7f.pdf", 18), "nul andtab.pdf"},
      {"  spaced name.pdf  ", "spaced name.pdf"},
      {"Rs. 1,18,000.pdf", "Rs. 1,18,000.pdf"},
      {"Shree Gaṇeś.pdf", "Shree Gaṇeś.pdf"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(bare_file_name(in), want) << in;
}

TEST(DownloadDir, FollowsTheXdgSettingsThenHome) {
  TempDir home;
  // The value is copied into a string because a later setenv may invalidate the pointer from
  // getenv. An unset variable is kept apart from an empty one, so that it can be unset again.
  auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto old_home = keep("HOME"), old_config = keep("XDG_CONFIG_HOME"), old_dl = keep("XDG_DOWNLOAD_DIR");
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOWNLOAD_DIR");
  EXPECT_EQ(default_download_dir(), home.path() / "Downloads");
  fs::create_directories(home.path() / ".config");
  // With XDG_CONFIG_HOME unset the settings are looked for in .config under HOME. The file names
  // two folders, so the right key has to be picked, and $HOME inside the value has to be expanded.
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "# made by xdg-user-dirs\n"
                                                             << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                             << "XDG_DOWNLOAD_DIR=\"$HOME/Hent\"\n";
  EXPECT_EQ(default_download_dir(), home.path() / "Hent");
  // The settings file is still there and names another folder, so this shows that the environment
  // variable comes before it.
  setenv("XDG_DOWNLOAD_DIR", "/srv/dl", 1);
  EXPECT_EQ(default_download_dir(), fs::path("/srv/dl"));
  // The environment belongs to the whole process, so the old values must return for the tests that
  // follow. The EXPECT checks above do not leave the test when they fail, and so this part is
  // still reached.
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    v ? setenv(name, v->c_str(), 1) : unsetenv(name);
  };
  restore("HOME", old_home);
  restore("XDG_CONFIG_HOME", old_config);
  restore("XDG_DOWNLOAD_DIR", old_dl);
}

}  // namespace
}  // namespace korva::testing
