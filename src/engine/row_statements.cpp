/*
 * Sizes batches in powers of two and builds the numbered-parameter SQL for each shape once.
 */
#include "engine/row_statements.h"

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_set>

namespace korva {

size_t rows_in_next_statement(size_t left) {
  // Halving splits 21 rows into 16, 4 and 1; 0 left gives 0.
  size_t n = kMostRowsPerStatement;
  while (n > left) n /= 2;
  return n;
}

size_t ids_in_next_read(size_t left) {
  // Rounds up instead: 5 ids take 8 slots.
  size_t n = 1;
  while (n < left && n < kMostRowsPerStatement) n *= 2;
  return n;
}

const std::string& rows_text(std::string_view head, size_t rows, size_t width, std::string_view tail) {
  static std::mutex lock;
  // Entries are never erased and map nodes do not move, so returned references outlast the lock.
  static std::map<std::tuple<std::string, std::string, size_t, size_t>, std::string> made;
  std::lock_guard guard(lock);
  std::string& text = made[{std::string(head), std::string(tail), rows, width}];
  if (!text.empty()) return text;
  text = head;
  for (size_t r = 0; r < rows; ++r) {
    text += r == 0 ? "(" : ", (";
    for (size_t c = 0; c < width; ++c) {
      if (c > 0) text += ", ";
      // Numbers run on across rows: with width 3 the second row starts at ?4.
      text += "?" + std::to_string(r * width + c + 1);
    }
    text += ")";
  }
  text += tail;
  return text;
}

// The result views the caller's strings, which must outlive it.
std::vector<std::string_view> distinct_ids(const std::vector<std::string_view>& ids) {
  std::vector<std::string_view> out;
  out.reserve(ids.size());
  std::unordered_set<std::string_view> seen;
  for (std::string_view id : ids)
    if (seen.insert(id).second) out.push_back(id);
  return out;
}

}  // namespace korva
