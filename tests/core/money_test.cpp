// Money, quantities and rates: the named rounding point, totals that refuse
// instead of wrapping, and the wire and storage forms, which must stay the
// bare integers that replies and tables hold today.
#include "core/money.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The kinds do not mix, do not come from or turn into bare numbers implicitly,
// and do not take a double at all.
static_assert(!std::is_convertible_v<int64_t, Money>);
static_assert(!std::is_convertible_v<Money, int64_t>);
static_assert(!std::is_constructible_v<int64_t, Money>);
static_assert(!std::is_constructible_v<Money, double>);
static_assert(!std::is_constructible_v<Quantity, float>);
static_assert(!std::is_constructible_v<Money, Quantity>);
static_assert(!std::is_constructible_v<Rate, Money>);
static_assert(!std::equality_comparable_with<Money, Quantity>);
static_assert(!std::equality_comparable_with<Money, int64_t>);
template <class A, class B>
concept Addable = requires(A a, B b) { a + b; };
template <class A, class B>
concept Multipliable = requires(A a, B b) { a * b; };
template <class A>
concept Negatable = requires(A a) { -a; };
template <class S, class A>
concept Accumulates = requires(S s, A a) { s += a; };
static_assert(!Addable<Money, Quantity> && !Addable<Money, int64_t>);
static_assert(!Multipliable<Money, Rate> && !Multipliable<Quantity, Money>);
// Sums go through the checked forms only.
static_assert(!Addable<Money, Money> && !Negatable<Money>);
static_assert(Accumulates<MoneySum, Money> && !Accumulates<MoneySum, Quantity> && !Accumulates<MoneySum, int64_t>);
static_assert(Money(5) < Money(7) && Money(-1) == Money(-1) && Money() == Money(0));
static_assert(Quantity(1500).milli() == 1500 && Rate(1800).basis_points() == 1800);

constexpr std::string_view kRefusal = "Opening value is too large";

// Expected: the paise, or nullopt when the value must be refused.
void expect_result(const Result<Money>& got, std::optional<int64_t> expected, const std::string& name) {
  if (expected) {
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().debug();
    EXPECT_EQ(got->paise(), *expected) << name;
  } else {
    ASSERT_FALSE(got.has_value()) << name << " gave " << got->paise();
    EXPECT_EQ(got.error(), AppError::validation(std::string(kRefusal))) << name;
  }
}

TEST(MoneyLineValue, RoundsAtHalfAPaisaAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    int64_t qty_milli, rate_paise;
    std::optional<int64_t> paise;
  } cases[] = {
      {"whole units", 3000, 1250, 3750},
      {"zero quantity", 0, kMax, 0},
      {"a fraction exact in paise", 1500, 1000, 1500},
      {"just under half a paisa drops", 1499, 1, 1},
      {"0.499 paise drops", 499, 1, 0},
      {"half a paisa rounds up", 500, 1, 1},
      {"2.5 paise rounds up", 2500, 1, 3},
      {"0.999 paise rounds up", 999, 1, 1},
      // A negative value is the positive one with its sign: half a paisa goes
      // away from zero. The old +500-then-cut gave -249.99 for -2.5 x 100.00.
      {"2.5 x 100.00", 2500, 10000, 25000},
      {"-2.5 x 100.00", -2500, 10000, -25000},
      {"2.5 x -100.00", 2500, -10000, -25000},
      {"minus half a paisa", -500, 1, -1},
      {"minus 0.499 paise goes to zero", -499, 1, 0},
      {"minus 0.501 paise", -501, 1, -1},
      {"minus 1.499 paise", 1, -1499, -1},
      {"minus 1.5 paise", -1500, 1, -2},
      {"minus 1.501 paise", -1501, 1, -2},
      {"minus 2.5 paise", 2500, -1, -3},
      {"both negative", -2500, -1, 3},
      // The largest values: 128-bit product, 64-bit result.
      {"one unit at the largest rate", 1000, kMax, kMax},
      {"the largest quantity at one rupee per thousand", kMax, 1000, kMax},
      {"one thousandth at the largest rate", 1, kMax, 9223372036854776},
      {"one unit at the smallest rate", 1000, kMin, kMin},
      {"minus one unit at the largest rate", -1000, kMax, -kMax},
      {"minus one thousandth at the largest rate", -1, kMax, -9223372036854776},
      {"just over the largest", 1001, kMax, std::nullopt},
      {"just under the smallest", kMin, 1001, std::nullopt},
      {"minus one unit at the smallest rate", -1000, kMin, std::nullopt},
      {"largest times largest", kMax, kMax, std::nullopt},
      {"smallest times smallest", kMin, kMin, std::nullopt},
      {"largest times smallest", kMax, kMin, std::nullopt},
  };
  for (const auto& c : cases)
    expect_result(line_value(Quantity(c.qty_milli), Money(c.rate_paise), kRefusal), c.paise, c.name);
}

TEST(MoneySum, RefusesOnlyATotalOutsideSixtyFourBits) {
  struct Case {
    const char* name;
    std::vector<int64_t> terms;  // added in order; a term is taken away when `subtract` says so
    bool subtract;
    std::optional<int64_t> total;
  } cases[] = {
      {"empty", {}, false, 0},
      {"a few lines", {1050, -250, 7}, false, 807},
      {"the largest alone", {kMax}, false, kMax},
      {"the smallest alone", {kMin}, false, kMin},
      {"one past the largest", {kMax, 1}, false, std::nullopt},
      {"one past the smallest", {kMin, -1}, false, std::nullopt},
      {"past the largest and back", {kMax, kMax, kMax, -kMax, -kMax}, false, kMax},
      {"past the smallest and back", {kMin, kMin, kMax, 1}, false, kMin},
      {"largest plus smallest", {kMax, kMin}, false, -1},
      {"taking away", {500, 200}, true, -700},
      {"taking away the smallest", {kMin}, true, std::nullopt},
      {"taking away the largest", {kMax}, true, -kMax},
      {"taking away the smallest twice and the largest", {kMin, kMin, kMax, kMax, 0}, true, 2},
  };
  for (const auto& c : cases) {
    MoneySum sum;
    for (int64_t t : c.terms) {
      if (c.subtract)
        sum -= Money(t);
      else
        sum += Money(t);
    }
    expect_result(sum.total(kRefusal), c.total, c.name);
  }
}

TEST(MoneySum, QuantitiesAddTheSameWay) {
  QuantitySum sum;
  sum += Quantity(kMax);
  sum += Quantity(kMax);
  EXPECT_EQ(sum.total("Quantity is too large"), std::unexpected(AppError::validation("Quantity is too large")));
  sum -= Quantity(kMax);
  sum -= Quantity(1);
  EXPECT_EQ(sum.total("Quantity is too large"), Quantity(kMax - 1));
}

TEST(MoneyChecked, AddSubtractAndNegateRefuseAtTheEdges) {
  struct Case {
    const char* name;
    Result<Money> got;
    std::optional<int64_t> paise;
  } cases[] = {
      {"add", checked_add(Money(150), Money(-50), kRefusal), 100},
      {"add to the largest", checked_add(Money(kMax - 1), Money(1), kRefusal), kMax},
      {"add past the largest", checked_add(Money(kMax), Money(1), kRefusal), std::nullopt},
      {"add past the smallest", checked_add(Money(kMin), Money(-1), kRefusal), std::nullopt},
      {"subtract", checked_sub(Money(150), Money(200), kRefusal), -50},
      {"subtract down to the smallest", checked_sub(Money(kMin + 1), Money(1), kRefusal), kMin},
      {"subtract past the smallest", checked_sub(Money(kMin), Money(1), kRefusal), std::nullopt},
      {"subtract the smallest from zero", checked_sub(Money(0), Money(kMin), kRefusal), std::nullopt},
      {"subtract the smallest from minus one", checked_sub(Money(-1), Money(kMin), kRefusal), kMax},
      {"negate", checked_negate(Money(250), kRefusal), -250},
      {"negate the largest", checked_negate(Money(kMax), kRefusal), -kMax},
      {"negate the smallest", checked_negate(Money(kMin), kRefusal), std::nullopt},
  };
  for (const auto& c : cases) expect_result(c.got, c.paise, c.name);
}

// ---- wire and storage forms ----

struct PlainFields {
  int64_t amount = 0;
  std::optional<int64_t> rate;
  std::vector<int64_t> quantities;
};
KORVA_RECORD(PlainFields, FIELD(amount), FIELD_DEFAULT_NONE(rate), FIELD_DEFAULT(quantities))

struct TypedFields {
  Money amount;
  std::optional<Rate> rate;
  std::vector<Quantity> quantities;
};
KORVA_RECORD(TypedFields, FIELD(amount), FIELD_DEFAULT_NONE(rate), FIELD_DEFAULT(quantities))

// "ok <encoded record>" or the decoding error.
template <class R>
std::string round_trip(const char* text) {
  R r;
  std::string err;
  if (!codec::decode_record(codec::record_desc<R>(), &r, nlohmann::json::parse(text), err)) return err;
  return "ok " + codec::encode_json(r);
}

TEST(MoneyCodec, TypedFieldsReadAndWriteExactlyAsIntegerFields) {
  const char* inputs[] = {
      R"({"amount":125050})",
      R"({"amount":-7,"rate":1800,"quantities":[1500,-2,0]})",
      R"({"amount":9223372036854775807,"rate":-9223372036854775808,"quantities":[]})",
      R"({"amount":0,"rate":null})",
      R"([42,null,[1]])",
      R"({"amount":9223372036854775808})",
      R"({"amount":-9223372036854775809})",
      R"({"amount":1250.5})",
      R"({"amount":12.0})",
      R"({"amount":"12"})",
      R"({"amount":true})",
      R"({"amount":null})",
      R"({"amount":{}})",
      R"({"amount":1,"rate":"18"})",
      R"({"amount":1,"quantities":[1,2.5]})",
      R"({"amount":1,"quantities":null})",
      R"({})",
  };
  for (const char* in : inputs) EXPECT_EQ(round_trip<TypedFields>(in), round_trip<PlainFields>(in)) << in;
  // Anchors, so that the comparison above cannot pass by both sides breaking.
  EXPECT_EQ(round_trip<TypedFields>(R"({"amount":-7,"rate":1800,"quantities":[1500]})"),
            R"(ok {"amount":-7,"rate":1800,"quantities":[1500]})");
  EXPECT_EQ(round_trip<TypedFields>(R"({"amount":"12"})"), R"(invalid type: string "12", expected i64)");

  const auto& plain = codec::record_desc<PlainFields>().fields;
  const auto& typed = codec::record_desc<TypedFields>().fields;
  ASSERT_EQ(plain.size(), typed.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(typed[i].kind(), plain[i].kind()) << plain[i].name;
}

TEST(MoneyStorage, BindsAsTheBareInteger) {
  struct Case {
    const char* name;
    db::Value value;
    db::Value::Kind kind;
    int64_t integer;
  } cases[] = {
      {"money", db::Value(Money(-125050)), db::Value::Kind::Integer, -125050},
      {"quantity", db::Value(Quantity(kMax)), db::Value::Kind::Integer, kMax},
      {"rate", db::Value(Rate(1800)), db::Value::Kind::Integer, 1800},
      {"present optional", db::Value(std::optional<Money>(Money(kMin))), db::Value::Kind::Integer, kMin},
      {"absent optional", db::Value(std::optional<Quantity>()), db::Value::Kind::Null, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind) << c.name;
    EXPECT_EQ(c.value.integer(), c.integer) << c.name;
  }

  // And through a real statement: SQLite sees an integer, not text or a real.
  auto conn = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn.has_value()) << conn.error().debug();
  auto seen = conn->query_one("SELECT typeof(?1), ?1", {Money(-125050)}, [](const db::Row& r) -> Result<std::string> {
    return TRY(r.text(0)) + " " + std::to_string(TRY(r.i64(1)));
  });
  EXPECT_EQ(seen, "integer -125050");
}

}  // namespace
}  // namespace korva
