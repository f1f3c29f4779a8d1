// Company images through the dispatcher: the content checks, the file names
// and what is deleted, reading back, and the access checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "support/test_app.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<unsigned char>;

// The eight PNG signature bytes, then 0x42 filler up to the wanted size. The lower bound of 8
// keeps resize from cutting the signature: png(2) still gives 8 bytes. No real picture follows, so
// the uploads accepted below show that the leading bytes are enough for the content check.
Bytes png(size_t size = 16) {
  Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  b.resize(std::max<size_t>(size, 8), 0x42);
  return b;
}
// Built like png(), with the three-byte JPEG start as the lower bound.
Bytes jpeg(size_t size = 16) {
  Bytes b = {0xFF, 0xD8, 0xFF};
  b.resize(std::max<size_t>(size, 3), 0x11);
  return b;
}
// Four bytes between RIFF and WEBP hold the container's length. They are zero here and the upload
// is still accepted, so a test must not count on that length being checked.
Bytes webp() {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8'};
  return b;
}

// Each test gets a new fixture object, so a fresh app with one company and no images. The argument
// builders always name that company; tests that need another company or malformed base64 write
// their arguments by hand.
class CompanyImages : public ::testing::Test {
 protected:
  void SetUp() override {
    app.log_in_new_owner();
    company = app.create_company("Acme");
  }
  // Takes raw bytes and encodes them, so the base64 sent is well formed.
  json upload(const std::string& kind, const Bytes& content, const std::string& ext) {
    return {{"companyId", company}, {"kind", kind}, {"fileBase64", base64_encode(content)}, {"extension", ext}};
  }
  json of(const std::string& kind) { return {{"companyId", company}, {"kind", kind}}; }
  fs::path asset(const std::string& name) { return app.paths().company_assets_dir / name; }

  TestApp app;
  std::string company;
};

// The extension " PNG " is trimmed and lowered before use: the stored name ends in ".png". The
// name is made of company id, kind and extension, which is what lets a later upload find the file
// it replaces.
TEST_F(CompanyImages, UploadStoresTheFileNamesItAndAudits) {
  const Bytes image = png();
  const json c = app.ok("upload_company_image", upload("logo", image, " PNG "));
  const std::string name = company + "_logo.png";
  EXPECT_EQ(c["logo_asset"], name);
  EXPECT_TRUE(c["signature_asset"].is_null());
  EXPECT_TRUE(fs::is_regular_file(asset(name)));
  EXPECT_EQ(app.audit(company).back(), "SETTINGS_UPDATED|logo image updated");
  EXPECT_EQ(app.ok("get_company_image", of("logo")), base64_encode(image));
  EXPECT_TRUE(app.ok("get_company_image", of("signature")).is_null());
  // No staging file is left behind.
  size_t files = 0;
  // The entry itself is not used, just counted; the attribute keeps the compiler from warning
  // about it.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(app.paths().company_assets_dir)) ++files;
  EXPECT_EQ(files, 1u);
}

// The rows run from kind through extension, decoding and emptiness to the signature and its match
// with the extension. An empty string decodes to zero bytes, so it is reported as empty and not as
// a decoding failure.
TEST_F(CompanyImages, ContentChecksInOrder) {
  struct Case {
    std::string kind, base64, ext, error;
  };
  const std::string good = base64_encode(png());
  // Decoding is strict: a data URL prefix, a line break inside the text and missing padding ("Zg"
  // instead of "Zg==") are each refused. The two bytes FF D8 are one short of the JPEG start, so
  // they match no format, while a whole JPEG sent as "png" is recognised and then refused for the
  // mismatch.
  const Case cases[] = {
      {"Logo", good, "png", "Invalid image kind"},
      {"logo", good, "gif", "Only PNG, JPEG, or WebP images are allowed"},
      {"logo", "data:image/png;base64," + good, "png", "Could not decode uploaded image"},
      {"logo", good.substr(0, 8) + "\n" + good.substr(8), "png", "Could not decode uploaded image"},
      {"logo", "Zg", "png", "Could not decode uploaded image"},
      {"logo", "", "png", "Uploaded image is empty"},
      {"logo", base64_encode(Bytes{0xFF, 0xD8}), "jpg", "File does not look like a valid PNG/JPEG/WebP image"},
      {"logo", base64_encode(Bytes(20, 0x00)), "png", "File does not look like a valid PNG/JPEG/WebP image"},
      {"logo", base64_encode(jpeg()), "png", "Image content does not match its file extension"},
      {"logo", good, "jpeg", "Image content does not match its file extension"},
      {"logo", base64_encode(webp()), "png", "Image content does not match its file extension"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app.err("upload_company_image",
                      {{"companyId", company}, {"kind", c.kind}, {"fileBase64", c.base64}, {"extension", c.ext}}),
              c.error)
        << c.error;
  // Content is judged before the company: a bad image for no company is an image error.
  EXPECT_EQ(app.err("upload_company_image", {{"companyId", "nope"}, {"kind", "logo"}, {"fileBase64", ""},
                                             {"extension", "png"}}),
            "Uploaded image is empty");
  // With a good image the same unknown company gets as far as the company look-up.
  EXPECT_EQ(app.err("upload_company_image",
                    {{"companyId", "nope"}, {"kind", "logo"}, {"fileBase64", good}, {"extension", "png"}}),
            "Company nope not found");
  // Kinds are compared exactly on reading and removing too; unlike the extension, they are not
  // lowered.
  EXPECT_EQ(app.err("get_company_image", {{"companyId", company}, {"kind", "Logo"}}), "Invalid image kind");
  EXPECT_EQ(app.err("remove_company_image", {{"companyId", company}, {"kind", "LOGO"}}), "Invalid image kind");

  // The shortest content that passes as a JPEG: the three signature bytes and nothing after them.
  app.ok("upload_company_image", upload("signature", Bytes{0xFF, 0xD8, 0xFF}, "jpg"));
  app.ok("upload_company_image", upload("signature", webp(), "webp"));
}

// The limit is 2 * 1024 * 1024 = 2,097,152 bytes, counted on the decoded image. Its base64 text is
// about 2.8 million characters, so measuring the text instead would refuse the first upload.
TEST_F(CompanyImages, TwoMegabytesExactlyAndNoMore) {
  app.ok("upload_company_image", upload("logo", png(2'097'152), "png"));
  EXPECT_EQ(app.err("upload_company_image", upload("logo", png(2'097'153), "png")), "Image must be 2 MB or smaller");
}

// The same extension gives the same name and overwrites the file. A new extension gives a new
// name, and then the old file has to be deleted separately, without touching the other kind's
// image.
TEST_F(CompanyImages, ReplacingDeletesOnlyTheOldFileOfThisKind) {
  app.ok("upload_company_image", upload("logo", png(), "png"));
  app.ok("upload_company_image", upload("signature", png(), "png"));
  app.ok("upload_company_image", upload("logo", png(40), "png"));  // overwrites in place
  // The default png() is 16 bytes, so 40 can only be the second upload.
  EXPECT_EQ(fs::file_size(asset(company + "_logo.png")), 40u);

  const json c = app.ok("upload_company_image", upload("logo", jpeg(), "jpg"));
  EXPECT_EQ(c["logo_asset"], company + "_logo.jpg");
  EXPECT_FALSE(fs::exists(asset(company + "_logo.png")));
  EXPECT_TRUE(fs::exists(asset(company + "_signature.png")));

  // "jpg" and "jpeg" are the same format but different file names, so this counts as a replacement
  // and removes the ".jpg" file.
  app.ok("upload_company_image", upload("logo", jpeg(), "jpeg"));
  EXPECT_FALSE(fs::exists(asset(company + "_logo.jpg")));
  EXPECT_TRUE(fs::exists(asset(company + "_logo.jpeg")));
}

// The column is pointed at a file that lacks the company and kind prefix. Replacing or removing
// the image then changes the column but leaves that file on disk.
TEST_F(CompanyImages, NamesThisFeatureDidNotMakeAreNeverDeleted) {
  { std::ofstream(asset("keep.png")) << "x"; }
  app.exec("UPDATE companies SET logo_asset = 'keep.png' WHERE id = ?1", {company});
  app.ok("upload_company_image", upload("logo", png(), "png"));
  EXPECT_TRUE(fs::exists(asset("keep.png")));
  // The upload above put its own name in the column, so it has to be pointed at keep.png again
  // before removal is tried.
  app.exec("UPDATE companies SET logo_asset = 'keep.png' WHERE id = ?1", {company});
  EXPECT_TRUE(app.ok("remove_company_image", of("logo"))["logo_asset"].is_null());
  EXPECT_TRUE(fs::exists(asset("keep.png")));
}

// Stored names come from the database, which a restore may bring in: they
// are used only as bare names inside the assets folder.
TEST_F(CompanyImages, StoredNamesNeverLeaveTheAssetsFolder) {
  const fs::path outside = app.data_dir() / (company + "_logo.png");
  { std::ofstream(outside) << "secret"; }
  // The first name starts by climbing out of the folder. The second starts with the very prefix a
  // generated name has and hides its separators after it, so a look at the prefix alone would not
  // tell it from a generated one.
  for (const std::string& name : {"../" + company + "_logo.png", company + "_logo./../" + company + "_logo.png"}) {
    app.exec("UPDATE companies SET logo_asset = ?1 WHERE id = ?2", {name, company});
    EXPECT_TRUE(app.ok("get_company_image", of("logo")).is_null()) << name;
    app.ok("remove_company_image", of("logo"));
    EXPECT_TRUE(fs::exists(outside)) << name;
  }
  // A link inside the folder that points out of it is not followed either.
  fs::create_symlink(outside, asset("link.png"));
  // This name is bare, with no separator to object to; the answer is null because of where the
  // link leads.
  app.exec("UPDATE companies SET logo_asset = 'link.png' WHERE id = ?1", {company});
  EXPECT_TRUE(app.ok("get_company_image", of("logo")).is_null());
}

// The column still names the logo after its file is gone, and reading gives null instead of an
// error. Removing a signature that was never uploaded succeeds and writes its audit row all the
// same.
TEST_F(CompanyImages, MissingFileReadsAsNoImageAndRemoveAlwaysAudits) {
  app.ok("upload_company_image", upload("logo", png(), "png"));
  fs::remove(asset(company + "_logo.png"));
  EXPECT_TRUE(app.ok("get_company_image", of("logo")).is_null());

  const json c = app.ok("remove_company_image", of("signature"));
  EXPECT_EQ(c["id"], company);
  EXPECT_EQ(app.audit(company).back(), "SETTINGS_UPDATED|signature image removed");
}

// Deactivation does not close the image commands: upload, read and remove all still work.
TEST_F(CompanyImages, WorkOnADeactivatedCompany) {
  app.ok("deactivate_company", {{"id", company}});
  app.ok("upload_company_image", upload("logo", png(), "png"));
  EXPECT_FALSE(app.ok("get_company_image", of("logo")).is_null());
  app.ok("remove_company_image", of("logo"));
  EXPECT_FALSE(fs::exists(asset(company + "_logo.png")));
}

// Reading asks for membership in the company; uploading and removing ask for the EDIT grant on
// COMPANY_SETTINGS there.
TEST_F(CompanyImages, ReadingNeedsMembershipAndChangingNeedsSettingsGrant) {
  app.log_in(app.add_user({.username = "outsider", .role = "ADMIN"}));
  EXPECT_EQ(app.err("get_company_image", of("logo")), "You do not have access to this company.");
  const std::string image = base64_encode(png());
  expect_permission_refusals({
      {"upload_company_image", "COMPANY_SETTINGS", "EDIT", Scope::Company,
       [image](const std::string& c) {
         // The lambda holds its own copy of the image text, and the helper supplies the company
         // id.
         return json{{"companyId", c}, {"kind", "logo"}, {"fileBase64", image}, {"extension", "png"}};
       }},
      {"remove_company_image", "COMPANY_SETTINGS", "EDIT", Scope::Company,
       [](const std::string& c) { return json{{"companyId", c}, {"kind", "logo"}}; }},
  });
}

}  // namespace
}  // namespace korva::testing
