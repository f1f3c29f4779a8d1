// The file dialogs' commands through the dispatcher with the browser-mode
// provider, and the text decoding behind the open dialog.
//
// Decoding: the shared byte cases (ui/src/shared/text_decoding_cases.json,
// which the page's decoder runs too), whole and split into blocks at every
// point. Opening: the answer's fields and their order, a cancel, the size
// limit checked before a byte is read, undecodable bytes, what cannot be read
// as a file, a page's handed pick taken once and dropped when stale.
//
// Saving: what is refused before any dialog, what a cancel and a failure
// answer, where the file lands, that it holds exactly the decoded bytes, and
// that no proposed name can reach outside the folder.
#include "commands/imports/file_save.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/base64.h"
#include "core/text.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::string_view_literals;

constexpr const char* kIoText = "Something went wrong reading or saving a file. Please try again.";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string b64(std::string_view bytes) {
  return base64_encode({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<BrowserFileDialogs>(out.path() / "exports" / "pdf");
    install_file_dialogs(dialogs);
  }
  void TearDown() override { install_file_dialogs(nullptr); }

  json args(const std::string& name, const std::string& content) {
    return {{"defaultName", name}, {"filterName", "PDF Document"}, {"filterExtensions", {"pdf"}},
            {"contentBase64", content}};
  }
  json save(const std::string& name, std::string_view bytes) { return app.ok("save_file_as", args(name, b64(bytes))); }
  fs::path folder() const { return dialogs->folder(); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (!fs::exists(folder())) return names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir out;
  TestApp app;
  std::shared_ptr<BrowserFileDialogs> dialogs;
};

// ---- decoding ----

std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

const json& decoding_cases() {
  static const json table = [] {
    std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/ui/src/shared/text_decoding_cases.json");
    EXPECT_TRUE(in.good()) << "case table missing";
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return table;
}

// "text|encoding", or the refusal's kind and message.
std::string outcome(const Result<DecodedText>& r) {
  if (!r) return std::string(r.error().kind() == AppErrorKind::Validation ? "Validation" : "other") + ": " +
                 r.error().message();
  return r->text + "|" + std::string(r->encoding);
}

std::string expected_outcome(const json& c) {
  if (c.contains("error")) return "Validation: " + c["error"].get<std::string>();
  return c["text"].get<std::string>() + "|" + c["encoding"].get<std::string>();
}

Result<DecodedText> decode_in_blocks(std::string_view bytes, const std::vector<size_t>& cuts) {
  TextBytesDecoder decoder;
  size_t from = 0;
  for (size_t cut : cuts) {
    if (auto fed = decoder.feed(bytes.substr(from, cut - from)); !fed) return std::unexpected(fed.error());
    from = cut;
  }
  if (auto fed = decoder.feed(bytes.substr(from)); !fed) return std::unexpected(fed.error());
  return decoder.finish();
}

TEST(DecodeTextBytes, EverySharedCase) {
  ASSERT_FALSE(decoding_cases().is_discarded());
  ASSERT_FALSE(decoding_cases()["cases"].empty());
  for (const json& c : decoding_cases()["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    EXPECT_EQ(outcome(decode_text_bytes(from_hex(c["hex"].get<std::string>()))), expected_outcome(c));
  }
}

// A file is decoded as it is read: a mark, a UTF-8 sequence, a UTF-16 unit
// or surrogate pair cut between two blocks decodes as if whole.
TEST(DecodeTextBytes, BlocksCutAnywhereDecodeAsTheWhole) {
  for (const json& c : decoding_cases()["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string bytes = from_hex(c["hex"].get<std::string>());
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
      EXPECT_EQ(outcome(decode_in_blocks(bytes, {cut})), expected_outcome(c)) << "cut at " << cut;
    std::vector<size_t> every_byte;
    for (size_t cut = 1; cut < bytes.size(); ++cut) every_byte.push_back(cut);
    EXPECT_EQ(outcome(decode_in_blocks(bytes, every_byte)), expected_outcome(c)) << "byte by byte";
  }
}

TEST(DecodeTextBytes, LongTextAcrossReadBlocks) {
  // Several of the command's 1 MiB blocks, each cut inside a character.
  std::string utf8;
  while (utf8.size() < (3u << 20)) utf8 += "Shree Gaṇeś ₹ 1,18,000 😀\n";
  std::string utf16le = "\xFF\xFE";
  for (size_t pos = 0; pos < utf8.size();) {
    size_t n = 0;
    char32_t cp = decode_utf8_at(utf8, pos, n);
    auto unit = [&](char32_t u) { utf16le += static_cast<char>(u & 0xFF), utf16le += static_cast<char>(u >> 8); };
    if (cp >= 0x10000) unit(0xD800 + ((cp - 0x10000) >> 10)), unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    else unit(cp);
    pos += n;
  }
  const std::vector<size_t> cuts = {1, 1'048'577, 2'097'153, 3'145'729};
  EXPECT_EQ(outcome(decode_in_blocks(utf8, cuts)), utf8 + "|UTF-8");
  EXPECT_EQ(outcome(decode_in_blocks(utf16le, cuts)), utf8 + "|UTF-16 LE");
  // One bad unit far in refuses the whole.
  utf16le[2'500'001] = '\xDC';
  utf16le[2'500'000] = '\x00';
  EXPECT_EQ(outcome(decode_in_blocks(utf16le, cuts)), "Validation: Unsupported Tally XML encoding.");
}

// ---- opening ----

class OpenFile : public ::testing::Test {
 protected:
  void SetUp() override { install(std::chrono::seconds(60)); }
  void TearDown() override { install_file_dialogs(nullptr); }
  void install(std::chrono::milliseconds pick_lifetime) {
    dialogs = std::make_shared<BrowserFileDialogs>(dir.path() / "exports", pick_lifetime);
    install_file_dialogs(dialogs);
  }

  static json args() { return {{"filterName", "Tally XML"}, {"filterExtensions", {"xml"}}}; }
  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path p = dir.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A sparse file of `size` bytes whose first byte is FF: read, it would be
  // refused as undecodable at once.
  fs::path sparse(const std::string& name, uint64_t size) {
    const fs::path p = write(name, "\xFF");
    fs::resize_file(p, size);
    return p;
  }
  json open(const fs::path& answer) {
    dialogs->queue_open_answer(answer.string());
    return app.ok("open_text_file_as", args());
  }
  std::string open_err(const fs::path& answer) {
    dialogs->queue_open_answer(answer.string());
    return app.err("open_text_file_as", args());
  }

  TempDir dir;
  TestApp app;
  std::shared_ptr<BrowserFileDialogs> dialogs;
};

constexpr std::string_view kSampleUtf16 =
    "\xFF\xFE<\0E\0N\0V\0E\0L\0O\0P\0E\0>\0\x39\x09\x3F\x09<\0/\0E\0N\0V\0E\0L\0O\0P\0E\0>\0"sv;

TEST_F(OpenFile, AUtf16FileComesBackAsTextWithItsPathInOrder) {
  const fs::path p = write("Master.xml", kSampleUtf16);
  dialogs->queue_open_answer(p.string());
  const Reply r = app.call("open_text_file_as", args());
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"path":)" + json(p.string()).dump() +
                        R"(,"content":"<ENVELOPE>हि</ENVELOPE>","encoding":"UTF-16 LE"})");
}

TEST_F(OpenFile, CancelAnswersNull) {
  dialogs->queue_open_answer("cancel");
  EXPECT_EQ(app.ok("open_text_file_as", args()), json(nullptr));
}

TEST_F(OpenFile, TheSizeIsCheckedBeforeAnyByteIsRead) {
  // One byte over: refused from the size alone (read, the FF would be refused
  // as undecodable instead).
  EXPECT_EQ(open_err(sparse("big.xml", 157'286'401)), "Selected file is too large to import (150MB limit).");
  // Exactly the limit passes the size check and is read: the first block's
  // FF is refused at once, without reading on through 150 MiB.
  EXPECT_EQ(open_err(sparse("limit.xml", 157'286'400)), "Unsupported Tally XML encoding.");
}

TEST_F(OpenFile, WhatCannotBeDecodedOrReadIsRefused) {
  EXPECT_EQ(open_err(write("ansi.xml", "<NAME>Caf\xE9 Sharma</NAME>")), "Unsupported Tally XML encoding.");
  const std::string io = kIoText;
  fs::create_directories(dir.path() / "folder.xml");
  EXPECT_EQ(open_err(dir.path() / "folder.xml"), io);
  EXPECT_EQ(open_err(dir.path() / "missing.xml"), io);
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.xml").c_str(), 0600), 0);
  EXPECT_EQ(open_err(dir.path() / "pipe.xml"), io);  // refused at once, no wait for a writer
  dialogs->queue_open_answer("fail");
  EXPECT_EQ(app.err("open_text_file_as", args()), io);
}

TEST_F(OpenFile, AnEmptyFileIsEmptyUtf8) {
  EXPECT_EQ(open(write("empty.xml", "")), json({{"path", (dir.path() / "empty.xml").string()}, {"content", ""}, {"encoding", "UTF-8"}}));
}

TEST_F(OpenFile, APathThatIsNotUtf8IsShownWithReplacementCharacters) {
  const json r = open(write("Tally\xFF\xFE.xml", "\xEF\xBB\xBF<A/>"));
  EXPECT_EQ(r["path"], (dir.path() / "Tally\uFFFD\uFFFD.xml").string());
  EXPECT_EQ(r["content"], "<A/>");
  EXPECT_EQ(r["encoding"], "UTF-8 BOM");
}

TEST_F(OpenFile, AHandedPickIsTakenOnceUnderItsBareName) {
  dialogs->hand_over({"old.xml", 3, {"old"}});
  dialogs->hand_over({"Day Book.xml", kSampleUtf16.size(), {std::string(kSampleUtf16)}});  // replaces the first
  EXPECT_EQ(app.ok("open_text_file_as", args()),
            json({{"path", "Day Book.xml"}, {"content", "<ENVELOPE>हि</ENVELOPE>"}, {"encoding", "UTF-16 LE"}}));
  EXPECT_EQ(app.ok("open_text_file_as", args()), json(nullptr));

  // Over the limit only the name and size came.
  dialogs->hand_over({"big.xml", 157'286'401, {}});
  EXPECT_EQ(app.err("open_text_file_as", args()), "Selected file is too large to import (150MB limit).");
  // A body shorter than its stated size is not taken for the file.
  dialogs->hand_over({"short.xml", 10, {"<A/>"}});
  EXPECT_EQ(app.err("open_text_file_as", args()), kIoText);
  dialogs->hand_over({"bad.xml", 1, {"\xE9"}});
  EXPECT_EQ(app.err("open_text_file_as", args()), "Unsupported Tally XML encoding.");

  // A queued test answer comes first; the pick waits for the next call.
  dialogs->hand_over({"a.xml", 4, {"<A/>"}});
  dialogs->queue_open_answer("cancel");
  EXPECT_EQ(app.ok("open_text_file_as", args()), json(nullptr));
  EXPECT_EQ(app.ok("open_text_file_as", args())["path"], "a.xml");
}

TEST_F(OpenFile, AnUnclaimedPickIsDropped) {
  install(std::chrono::milliseconds(50));
  dialogs->hand_over({"a.xml", 4, {"<A/>"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(app.ok("open_text_file_as", args()), json(nullptr));
}

TEST_F(SaveFile, WritesExactlyTheDecodedBytesAndAnswersTheAbsolutePath) {
  const std::string bytes("%PDF-1.3\n\x00\xff\x80 end", 16);
  const json path = save("Invoice_INV-24-25-0007_ShreeTraders.pdf", bytes);
  ASSERT_TRUE(path.is_string());
  EXPECT_EQ(fs::path(path.get<std::string>()), folder() / "Invoice_INV-24-25-0007_ShreeTraders.pdf");
  EXPECT_TRUE(fs::path(path.get<std::string>()).is_absolute());
  EXPECT_EQ(read_file(path.get<std::string>()), bytes);

  const json empty = save("empty.txt", "");
  EXPECT_EQ(read_file(empty.get<std::string>()), "");
  EXPECT_EQ(fs::file_size(empty.get<std::string>()), 0u);
}

TEST_F(SaveFile, UndecodableContentIsRefusedBeforeAnyDialog) {
  // Not canonical standard Base64: short, a line break, a space, padding in
  // the middle, unused bits set, the URL-safe alphabet, a data: prefix.
  for (const std::string bad : {"abc", "QUJD\nRA==", "QUJD RA==", "QU=DRA==", "QUJ=", "-_-_", "data:,QUJD"}) {
    SCOPED_TRACE(bad);
    dialogs->queue_answer("queued.pdf");
    EXPECT_EQ(app.err("save_file_as", args("x.pdf", bad)), "Unable to prepare the file to save.");
    EXPECT_FALSE(fs::exists(folder()));
    // The dialog was never asked: the queued answer is still waiting.
    dialogs->queue_answer("cancel");
    EXPECT_EQ(save("y.pdf", "abc"), json("" + (folder() / "queued.pdf").string()));
    EXPECT_EQ(save("z.pdf", "abc"), json(nullptr));
    fs::remove_all(folder());
  }
}

TEST_F(SaveFile, CancelAnswersNullAndWritesNothing) {
  dialogs->queue_answer("cancel");
  EXPECT_EQ(save("a.pdf", "abc"), json(nullptr));
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(SaveFile, FailuresAnswerTheIoText) {
  dialogs->queue_answer("fail");
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
  EXPECT_EQ(files(), std::vector<std::string>{});

  // The chosen name is a folder: the write itself fails, the folder stays.
  fs::create_directories(folder() / "taken.pdf" / "inside");
  dialogs->queue_answer("taken.pdf");
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
  EXPECT_TRUE(fs::is_directory(folder() / "taken.pdf" / "inside"));
  EXPECT_EQ(files(), std::vector<std::string>{"taken.pdf"});  // no temporary file left behind

  // The folder cannot be made: a file stands where it should be.
  fs::remove_all(out.path() / "exports");
  std::ofstream(out.path() / "exports") << "x";
  EXPECT_EQ(app.err("save_file_as", args("a.pdf", b64("abc"))), kIoText);
}

// Saved files were readable by every account of the machine (0644).
TEST_F(SaveFile, ASavedFileIsTheUsersAloneAndALongNameIsSavedShortened) {
  const std::string long_name = std::string(5000, 'r') + ".pdf";
  const json first = save(long_name, "one");
  const json second = save(long_name, "two");
  dialogs->queue_answer("mine.pdf");
  const json chosen = save("x.pdf", "three");
  for (const json& path : {first, second, chosen}) {
    ASSERT_TRUE(path.is_string());
    const fs::path p = path.get<std::string>();
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << p;
    EXPECT_LE(p.filename().string().size(), 255u);
    EXPECT_TRUE(p.filename().string().ends_with(".pdf")) << p;
  }
  EXPECT_TRUE(fs::path(second.get<std::string>()).filename().string().ends_with(" (2).pdf"));
  EXPECT_EQ(read_file(second.get<std::string>()), "two");
}

TEST_F(SaveFile, ATakenNameGetsANumberBeforeItsExtension) {
  for (int i = 0; i < 3; ++i) save("Report.pdf", "r" + std::to_string(i));
  save("README", "1");
  save("README", "2");
  save(".env", "1");
  save(".env", "2");
  EXPECT_EQ(files(), (std::vector<std::string>{".env", ".env (2)", "README", "README (2)", "Report (2).pdf",
                                               "Report (3).pdf", "Report.pdf"}));
  EXPECT_EQ(read_file(folder() / "Report (3).pdf"), "r2");
}

TEST_F(SaveFile, AChosenNameReplacesTheWholeOldFile) {
  fs::create_directories(folder());
  std::ofstream(folder() / "mine.pdf") << std::string(10'000, 'o');
  dialogs->queue_answer("mine.pdf");
  EXPECT_EQ(save("other.pdf", "new"), json((folder() / "mine.pdf").string()));
  EXPECT_EQ(read_file(folder() / "mine.pdf"), "new");
  EXPECT_EQ(files(), std::vector<std::string>{"mine.pdf"});
}

TEST_F(SaveFile, NoProposedOrChosenNameLeavesTheFolder) {
  const json p1 = save("../../../etc/passwd", "x");
  EXPECT_EQ(fs::path(p1.get<std::string>()), folder() / "etcpasswd");
  dialogs->queue_answer("../escape.pdf");
  const json p2 = save("a.pdf", "x");
  EXPECT_EQ(fs::path(p2.get<std::string>()), folder() / "escape.pdf");
  EXPECT_FALSE(fs::exists(out.path() / "exports" / "escape.pdf"));
}

TEST(BareFileName, KeepsOnlyABareSafeName) {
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
      // Marks that turn the text's direction around go: "invoice\u202Efdp.exe"
      // would read as "invoiceexe.pdf".
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069.pdf", "abcdefghi.pdf"},
      {"\u2069 x.pdf", "x.pdf"},
      // Other format characters are letters of some script's writing.
      {"क्\u200Dष.pdf", "क्\u200Dष.pdf"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(bare_file_name(in), want) << in;
}

// A 5,000-character name answered the generic file text; names are now cut
// to 255 bytes between two characters, the extension kept.
TEST(BareFileName, ALongNameIsCutBetweenCharactersKeepingItsExtension) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // name, the kept end, why
      {std::string(5000, 'a') + ".pdf", ".pdf", "ASCII"},
      {[] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "ग";  // three bytes each
         return s + ".csv";
       }(),
       ".csv", "a character is never split"},
      {std::string(300, 'b'), "b", "no extension"},
      {std::string(300, 'c') + "." + std::string(40, 'x'), "c", "an extension too long to be one is cut with the name"},
  };
  for (const auto& [in, end, why] : cases) {
    SCOPED_TRACE(why);
    const std::string name = bare_file_name(in);
    EXPECT_LE(name.size(), 255u);
    EXPECT_GE(name.size(), 253u);
    EXPECT_TRUE(name.ends_with(end)) << name;
    EXPECT_TRUE(is_valid_utf8(name));
  }
}

TEST(DownloadDir, FollowsTheXdgSettingsThenHome) {
  TempDir home;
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
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "# made by xdg-user-dirs\n"
                                                             << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                             << "XDG_DOWNLOAD_DIR=\"$HOME/Hent\"\n";
  EXPECT_EQ(default_download_dir(), home.path() / "Hent");
  setenv("XDG_DOWNLOAD_DIR", "/srv/dl", 1);
  EXPECT_EQ(default_download_dir(), fs::path("/srv/dl"));
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    v ? setenv(name, v->c_str(), 1) : unsetenv(name);
  };
  restore("HOME", old_home);
  restore("XDG_CONFIG_HOME", old_config);
  restore("XDG_DOWNLOAD_DIR", old_dl);
}

}  // namespace
}  // namespace korva::testing
