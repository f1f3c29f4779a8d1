// The tax profile through the dispatcher: the effective profile before and
// after a save, the stored row and its normalised identifiers, the table of
// PAN/GSTIN/TAN shapes, the refusals in their order with nothing written,
// the audit row standing or falling with the row, the grants and the Team
// Mode refusal.
#include "commands/tax/tax_profile.h"

#include <gtest/gtest.h>

#include "commands/team_client/team_config.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


class TaxProfileTest : public BooksTest {
 protected:
  static json minimal(json extra = json::object()) {
    json in = {{"legal_name", "Acme Traders Pvt Ltd"}, {"assessee_type", "COMPANY"},
               {"gst_registration", "UNREGISTERED"}};
    in.update(extra);
    return in;
  }
  json save(const json& input) { return ok("save_tax_profile", {{"input", input}}); }
  std::string refuse(const json& input) { return err("save_tax_profile", {{"input", input}}); }
  json get() { return ok("get_tax_profile"); }
  int64_t profile_rows() { return count("SELECT COUNT(*) FROM company_tax_profile"); }
  void set_company_identity(const std::optional<std::string>& legal, const std::optional<std::string>& pan,
                            const std::optional<std::string>& gstin, const std::optional<std::string>& state) {
    app.exec("UPDATE companies SET legal_name = ?1, pan = ?2, gstin = ?3, state = ?4 WHERE id = ?5",
             {legal, pan, gstin, state, company_id});
  }
  // A profile as the reply writes it, keys in their order.
  json profile(json fields) {
    json p = {{"company_id", company_id}, {"legal_name", ""}, {"trade_name", nullptr}, {"pan", nullptr},
              {"gstin", nullptr}, {"tan", nullptr}, {"assessee_type", "OTHER"}, {"state", nullptr},
              {"gst_registration", "UNREGISTERED"}, {"gst_taxpayer_type", nullptr},
              {"gst_return_frequency", nullptr}, {"responsible_person", nullptr}, {"deductor_type", nullptr},
              {"updated_at", ""}};
    for (auto& [k, v] : fields.items()) {
      EXPECT_TRUE(p.contains(k)) << k;
      p[k] = v;
    }
    return p;
  }
};

TEST_F(TaxProfileTest, BeforeAnySaveTheDefaultIsFilledFromTheCompany) {
  // No legal name: the company's name stands in; nothing else is known.
  EXPECT_EQ(get(), profile({{"legal_name", "Acme Traders"}}));
  set_company_identity("Acme Traders Private Limited", "AAACA1234B", "27AAACA1234B1Z5", "Maharashtra");
  EXPECT_EQ(get(), profile({{"legal_name", "Acme Traders Private Limited"}, {"pan", "AAACA1234B"},
                            {"gstin", "27AAACA1234B1Z5"}, {"state", "Maharashtra"}}));
  EXPECT_EQ(profile_rows(), 0);  // reading stores nothing
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(TaxProfileTest, SaveStoresTheNormalisedProfileAndWritesItsAuditRow) {
  const json reply = save({{"legal_name", "\u00a0 Acme Traders Pvt Ltd \t"},
                           {"trade_name", "  Acme  "},
                           {"pan", " aacca1234b\u3000"},
                           {"gstin", "27aacca1234b1z5"},
                           {"tan", "\nmuma12345b "},
                           {"assessee_type", "COMPANY"},
                           {"state", " Maharashtra"},
                           {"gst_registration", "REGISTERED"},
                           {"gst_taxpayer_type", "REGULAR"},
                           {"gst_return_frequency", "QUARTERLY"},
                           {"responsible_person", "R. Iyer "},
                           {"deductor_type", ""}});
  ASSERT_TRUE(reply["updated_at"].is_string());
  EXPECT_FALSE(reply["updated_at"].get<std::string>().empty());
  // Free-text fields are kept exactly as sent, "" included.
  EXPECT_EQ(reply, profile({{"legal_name", "Acme Traders Pvt Ltd"}, {"trade_name", "  Acme  "},
                            {"pan", "AACCA1234B"}, {"gstin", "27AACCA1234B1Z5"}, {"tan", "MUMA12345B"},
                            {"assessee_type", "COMPANY"}, {"state", " Maharashtra"},
                            {"gst_registration", "REGISTERED"}, {"gst_taxpayer_type", "REGULAR"},
                            {"gst_return_frequency", "QUARTERLY"}, {"responsible_person", "R. Iyer "},
                            {"deductor_type", ""}, {"updated_at", reply["updated_at"]}}));
  EXPECT_EQ(get(), reply);
  EXPECT_EQ(text("SELECT pan || '|' || gstin || '|' || tan FROM company_tax_profile WHERE company_id = ?1",
                 {company_id}),
            "AACCA1234B|27AACCA1234B1Z5|MUMA12345B");
  EXPECT_EQ(audit_rows(), (std::vector<AuditRow>{{"TAX_PROFILE", company_id, "TAX_PROFILE_UPDATED",
                                                  "Non-secret company tax profile updated", "asha"}}));
}

TEST_F(TaxProfileTest, SaveAnswersTheStoredProfileAndGetFillsOnlyItsGaps) {
  set_company_identity("Acme Master Name", "AAACA1234B", "27AAACA1234B1Z5", "Maharashtra");
  // A blank PAN is stored as NULL, and the save answers it so, though the
  // company has one; reading fills it from the company.
  const json saved = save(minimal({{"pan", " \t "}, {"state", ""}, {"tan", "MUMA12345B"}}));
  EXPECT_EQ(saved["pan"], nullptr);
  EXPECT_EQ(saved["gstin"], nullptr);
  EXPECT_EQ(text("SELECT COALESCE(pan, 'NULL') FROM company_tax_profile"), "NULL");
  const json effective = get();
  EXPECT_EQ(effective["legal_name"], "Acme Traders Pvt Ltd");  // a stored name is kept
  EXPECT_EQ(effective["pan"], "AAACA1234B");
  EXPECT_EQ(effective["gstin"], "27AAACA1234B1Z5");
  EXPECT_EQ(effective["state"], "");  // stored "" is a value, not a gap
  EXPECT_EQ(effective["tan"], "MUMA12345B");
  EXPECT_EQ(effective["trade_name"], nullptr);

  // A stored identifier wins over the company's.
  save(minimal({{"pan", "AAAPZ9999Q"}}));
  EXPECT_EQ(get()["pan"], "AAAPZ9999Q");
  EXPECT_EQ(get()["state"], "Maharashtra");  // left out this time: a gap again
}

TEST_F(TaxProfileTest, EverySaveReplacesTheWholeRow) {
  save(minimal({{"trade_name", "Acme"}, {"tan", "MUMA12345B"}, {"gst_taxpayer_type", "SEZ"},
                {"gst_return_frequency", "MONTHLY"}, {"responsible_person", "R. Iyer"}, {"deductor_type", "Company"},
                {"state", "Goa"}}));
  // Left out or null: cleared; "UNREGISTERED" may still carry a GSTIN.
  const json second = save(minimal({{"trade_name", nullptr}, {"gstin", "29AAACA1234B1ZZ"}, {"assessee_type", "LLP"}}));
  EXPECT_EQ(second, profile({{"legal_name", "Acme Traders Pvt Ltd"}, {"gstin", "29AAACA1234B1ZZ"},
                             {"assessee_type", "LLP"}, {"updated_at", second["updated_at"]}}));
  EXPECT_EQ(profile_rows(), 1);
  EXPECT_EQ(audit_rows().size(), 2u);
}

TEST_F(TaxProfileTest, IdentifierShapesAfterTrimmingAndUpperCasing) {
  constexpr const char* kStored = nullptr;  // no refusal: `stored` is what the reply carries
  struct Case {
    const char* field;
    const char* sent;
    json stored;
    const char* refusal;
  } cases[] = {
      {"pan", "ABCDE1234F", "ABCDE1234F", kStored},
      {"pan", "\u2003abcde1234f\u2003", "ABCDE1234F", kStored},
      {"pan", "abcde1234\u017f", "ABCDE1234S", kStored},  // long s upper-cases to an ASCII S
      {"pan", " \u00a0\u3000", nullptr, kStored},         // white space only: NULL, no error
      {"pan", "ABCD1234F", nullptr, "Invalid PAN format"},
      {"pan", "ABCDE1234FG", nullptr, "Invalid PAN format"},
      {"pan", "ABCDE12345", nullptr, "Invalid PAN format"},
      {"pan", "1BCDE1234F", nullptr, "Invalid PAN format"},
      {"pan", "ABCDE 1234F", nullptr, "Invalid PAN format"},
      {"pan", "\u00c0BCDE1234F", nullptr, "Invalid PAN format"},  // a non-ASCII letter
      {"pan", "ABCDE\uff11234F", nullptr, "Invalid PAN format"},  // a full-width digit
      {"gstin", "27ABCDE1234F1Z5", "27ABCDE1234F1Z5", kStored},
      {"gstin", "27abcde1234f1z5 ", "27ABCDE1234F1Z5", kStored},
      {"gstin", "27ABCDE1234F!!!", "27ABCDE1234F!!!", kStored},          // the last three are not examined
      {"gstin", "27ABCDE1234F\u00e91", "27ABCDE1234F\u00c91", kStored},  // 15 bytes, 14 characters
      {"gstin", "\t", nullptr, kStored},
      {"gstin", "27ABCDE1234F1Z", nullptr, "Invalid GSTIN format"},
      {"gstin", "27ABCDE1234F1Z55", nullptr, "Invalid GSTIN format"},
      {"gstin", "2AABCDE1234F1Z5", nullptr, "Invalid GSTIN format"},
      {"gstin", "27ABCD11234F1Z5", nullptr, "Invalid GSTIN format"},
      {"gstin", "27ABCDE12345FZ5", nullptr, "Invalid GSTIN format"},
      {"tan", "MUMA12345B", "MUMA12345B", kStored},
      {"tan", "\tdelr01234c", "DELR01234C", kStored},
      {"tan", "", nullptr, kStored},
      {"tan", "MUMAB1234C", nullptr, "Invalid TAN format"},
      {"tan", "MUM123456B", nullptr, "Invalid TAN format"},
      {"tan", "MUMA1234BC", nullptr, "Invalid TAN format"},
      {"tan", "MUMA12345", nullptr, "Invalid TAN format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.sent);
    const json input = minimal({{c.field, c.sent}});
    if (c.refusal)
      EXPECT_EQ(refuse(input), c.refusal);
    else
      EXPECT_EQ(save(input)[c.field], c.stored);
  }
}

TEST_F(TaxProfileTest, RefusalsComeInTheirOrderAndWriteNothing) {
  struct Case {
    json input;
    std::string expected;
  } cases[] = {
      {minimal({{"legal_name", "  "}}), "Legal name is required"},
      {minimal({{"legal_name", "\u2003\n"}}), "Legal name is required"},
      {minimal({{"legal_name", ""}, {"assessee_type", "x"}, {"pan", "bad"}}), "Legal name is required"},
      {minimal({{"assessee_type", "company"}}), "Invalid tax profile classification"},
      {minimal({{"assessee_type", "COMPANY "}}), "Invalid tax profile classification"},
      {minimal({{"assessee_type", ""}}), "Invalid tax profile classification"},
      {minimal({{"gst_registration", "registered"}}), "Invalid tax profile classification"},
      {minimal({{"assessee_type", "FIRM"}, {"pan", "bad"}}), "Invalid tax profile classification"},
      {minimal({{"pan", "bad"}, {"gstin", "bad"}, {"tan", "bad"}}), "Invalid PAN format"},
      {minimal({{"gstin", "bad"}, {"tan", "bad"}}), "Invalid GSTIN format"},
      {minimal({{"tan", "bad"}, {"gst_registration", "REGISTERED"}}), "Invalid TAN format"},
      {minimal({{"gst_registration", "REGISTERED"}}), "GSTIN is required for a registered taxpayer"},
      {minimal({{"gst_registration", "REGISTERED"}, {"gstin", " \t"}}),
       "GSTIN is required for a registered taxpayer"},
      {minimal({{"gst_registration", "REGISTERED"}, {"gstin", nullptr}, {"gst_taxpayer_type", "x"}}),
       "GSTIN is required for a registered taxpayer"},
      {minimal({{"gst_taxpayer_type", ""}}), "Invalid GST profile option"},
      {minimal({{"gst_taxpayer_type", "regular"}}), "Invalid GST profile option"},
      {minimal({{"gst_return_frequency", ""}}), "Invalid GST profile option"},
      {minimal({{"gst_return_frequency", "ANNUAL"}}), "Invalid GST profile option"},
  };
  for (const auto& c : cases) EXPECT_EQ(refuse(c.input), c.expected) << c.input;
  EXPECT_EQ(profile_rows(), 0);
  EXPECT_TRUE(audit_rows().empty());
  // Null and a missing key mean "not set" for the options.
  EXPECT_EQ(save(minimal({{"gst_taxpayer_type", nullptr}}))["gst_return_frequency"], nullptr);
}

TEST_F(TaxProfileTest, AFailedAuditRowLeavesTheStoredProfileAsItWas) {
  // The row and its audit row are one write: without the audit row the
  // profile must not change.
  save(minimal({{"trade_name", "Before"}}));
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse(minimal({{"trade_name", "After"}})), kDbText);
  EXPECT_EQ(text("SELECT trade_name FROM company_tax_profile"), "Before");
  EXPECT_EQ(profile_rows(), 1);
}

TEST_F(TaxProfileTest, GrantsSessionsAndTeamClients) {
  const json input = minimal();
  expect_permission_refusals({{"get_tax_profile", "TAX_SETTINGS", "VIEW", Scope::Company, company_args({})},
                              {"save_tax_profile", "TAX_SETTINGS", "EDIT", Scope::Company,
                               company_args({{"input", input}})}},
                             company_with_file);
  // The built-in accountant reads the profile but may not change it.
  log_in_new_user("meena", "ACCOUNTANT");
  EXPECT_EQ(get()["legal_name"], "Acme Traders");
  EXPECT_EQ(refuse(input), "You do not have permission to EDIT TAX_SETTINGS.");

  app.log_out();
  EXPECT_EQ(err("get_tax_profile"), "Authentication required.");
  EXPECT_EQ(refuse(input), "Authentication required.");

  app.log_in(owner_id);
  {
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // A team client writes nothing locally, before anything else is looked at;
  // it may still read.
  EXPECT_EQ(app.err("save_tax_profile", {{"companyId", "nope"}, {"input", input}}),
            "Server connection is required to post this voucher.");
  EXPECT_EQ(get()["legal_name"], "Acme Traders");
  EXPECT_EQ(profile_rows(), 0);
}

}  // namespace
}  // namespace korva::testing
