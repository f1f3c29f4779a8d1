// The one record decoder: object and array forms, presence rules, the order
// in which problems are reported, and flattened records.
#include "codec/record.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

struct Freight {
  int64_t amount_paise = 0;
  std::string mode = "NONE";
};
// With both fields defaulted, an empty object is a complete Freight.
KORVA_RECORD(Freight, FIELD_DEFAULT(amount_paise), FIELD_DEFAULT(mode))

struct Sample {
  std::string name;
  std::string group_id;
  std::optional<std::string> gstin;
  std::optional<int64_t> credit_days;
  int64_t opening_balance_paise = 0;
  std::string party_type = "NONE";
  bool notify = true;
  Freight freight;
};
// FIELD must be present. FIELD_OPTIONAL may be absent from an object or null, but needs its
// element in an array. FIELD_DEFAULT_NONE may be absent from either form or null. FIELD_DEFAULT
// keeps the member's initial value when absent and refuses null. The order here is the array
// order.
KORVA_RECORD(Sample, FIELD(name), FIELD(group_id), FIELD_OPTIONAL(gstin), FIELD_DEFAULT_NONE(credit_days),
             FIELD_DEFAULT(opening_balance_paise), FIELD_DEFAULT(party_type), FIELD_DEFAULT(notify),
             FIELD_DEFAULT(freight))

struct Update {
  std::string id;
  std::string status = "ACTIVE";
  Sample fields;
};
// The keys of Sample are read from the same object as id and status. A record with a flattened
// part has no array form, so a sequence is refused outright.
KORVA_RECORD(Update, FIELD(id), FIELD_DEFAULT(status), FIELD_FLATTEN(fields))

template <class R>
std::string decode_error(const char* text) {
  R r;
  std::string err;
  // parse throws on malformed JSON, so the cases must be well-formed text; err counts only when
  // decoding returns false.
  if (codec::decode_record(codec::record_desc<R>(), &r, nlohmann::json::parse(text), err)) return "ok";
  return err;
}

// Types are checked while walking the keys, which nlohmann::json keeps sorted, so
// {"name":1,"gstin":2} reports the 2. Missing fields come afterwards in declaration order: {}
// names `name`, although `group_id` sorts before it. Unknown keys are ignored, so groupId shows up
// as a missing group_id. The integer 9223372036854775808 is one past the int64_t maximum, hence
// "invalid value" and not "invalid type".
TEST(RecordDecoding, ErrorsAndTheirPrecedence) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"name":"Cash","group_id":"g"})", "ok"},
      {R"({})", "missing field `name`"},
      {R"({"name":"Cash"})", "missing field `group_id`"},
      {R"({"name":"Cash","groupId":"g"})", "missing field `group_id`"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"("x")", R"(invalid type: string "x", expected struct Sample)"},
      {R"({"name":"C","group_id":"g","opening_balance_paise":1250.5})",
       "invalid type: floating point `1250.5`, expected i64"},
      {R"({"name":"C","group_id":"g","opening_balance_paise":12.0})", "invalid type: floating point `12.0`, expected i64"},
      {R"({"name":"C","group_id":"g","opening_balance_paise":true})", "invalid type: boolean `true`, expected i64"},
      {R"({"name":"C","group_id":"g","opening_balance_paise":"12"})", R"(invalid type: string "12", expected i64)"},
      {R"({"name":"C","group_id":"g","opening_balance_paise":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"name":"C","group_id":"g","notify":1})", "invalid type: integer `1`, expected a boolean"},
      // A defaulted field refuses null; optional and default-none take it.
      {R"({"name":"C","group_id":"g","party_type":null})", "invalid type: null, expected a string"},
      {R"({"name":"C","group_id":"g","gstin":null,"credit_days":null})", "ok"},
      // A wrong type beats a missing field; of two wrong types the first key in byte order wins.
      {R"({"party_type":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":1,"gstin":2})", "invalid type: integer `2`, expected a string"},
      {R"({"opening_balance_paise":"x","party_type":1})", R"(invalid type: string "x", expected i64)"},
      // Nested errors pass up unchanged.
      {R"({"name":"C","group_id":"g","freight":{"mode":7}})", "invalid type: integer `7`, expected a string"},
      {R"({"name":"C","group_id":"g","freight":null})", "invalid type: null, expected struct Freight"},
      // Array form.
      {R"(["Cash","g",null])", "ok"},
      {R"(["Cash","g"])", "invalid length 2, expected struct Sample with 8 elements"},
      {R"(["Cash"])", "invalid length 1, expected struct Sample with 8 elements"},
      {R"(["Cash","g",null,null,0,"NONE",true,{},1])", "invalid length 9, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<Sample>(c.json), c.error) << c.json;
}

TEST(RecordDecoding, ArrayFormPositionIsTheFieldThatRanOut) {
  struct Two {
    std::string a;
    std::optional<std::string> b;
    std::string c = "x";
    std::optional<std::string> d;
  };
  // Defaults are passed over; an optional field still needs its element.
  static const codec::RecordDesc desc{
      "Two",
      {codec::make_field<&Two::a>("a", codec::Presence::Required),
       codec::make_field<&Two::c>("c", codec::Presence::Default),
       codec::make_field<&Two::b>("b", codec::Presence::Optional),
       codec::make_field<&Two::d>("d", codec::Presence::DefaultNone)}};
  Two t;
  std::string err;
  // Field a takes element 0, c at position 1 falls back to its default, and b at position 2 finds
  // nothing. The message therefore says length 2 although the array holds one element.
  EXPECT_FALSE(codec::decode_record(desc, &t, nlohmann::json::parse(R"(["a"])"), err));
  EXPECT_EQ(err, "invalid length 2, expected struct Two with 4 elements");
  // The null satisfies b, and d may be left off the end because it is DefaultNone.
  EXPECT_TRUE(codec::decode_record(desc, &t, nlohmann::json::parse(R"(["a","c",null])"), err));
}

TEST(RecordDecoding, DefaultsFillWhatIsAbsent) {
  Sample s;
  std::string err;
  // The unknown key "extra" is skipped whatever its value, so newer senders can add keys without
  // breaking the decoder.
  ASSERT_TRUE(codec::decode_record(codec::record_desc<Sample>(), &s,
                                   nlohmann::json::parse(R"({"name":"Cash","group_id":"g","extra":[1]})"), err));
  EXPECT_EQ(s.party_type, "NONE");
  EXPECT_TRUE(s.notify);
  EXPECT_FALSE(s.gstin);
  EXPECT_EQ(s.freight.mode, "NONE");
}

// Outer fields are decoded before the flattened ones: with status 3 and name 5 the error is about
// 3, although "name" sorts before "status". Within the inner record the usual rule holds, so the
// wrong type of gstin is reported ahead of the missing group_id.
TEST(RecordDecoding, FlattenedRecords) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"id":"1","name":"Cash","group_id":"g"})", "ok"},
      {R"(["1"])", "invalid type: sequence, expected struct Update"},
      // The outer id is reported before any inner field.
      {R"({"name":"Cash"})", "missing field `id`"},
      {R"({"id":"1","status":3,"name":5})", "invalid type: integer `3`, expected a string"},
      {R"({"id":"1","name":"Cash"})", "missing field `group_id`"},
      {R"({"id":"1","gstin":4,"name":"Cash"})", "invalid type: integer `4`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<Update>(c.json), c.error) << c.json;
}

}  // namespace
}  // namespace korva
