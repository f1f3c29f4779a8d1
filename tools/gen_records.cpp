// Writes ui/src/api/records.gen.ts from the core's own record descriptions:
// one TypeScript interface per described record (KORVA_RECORD), fields in
// declaration order, one union type per enum a record uses, and the
// RecordTypes map the generated command client types its results with.
//
// Building the command registry links in every feature, and with it every
// record header, so described_records() then lists them all.
//
// Keys: in a record that a command answers with (a result in the command
// manifest, or a record inside one) every key is present, null where a value
// is absent, as the reply writer writes them. In a record only ever sent to
// the core, a key the core may go without (optional, default-none or
// defaulted) may be left out ("?"). Money is a branded number, so every
// field named *_paise is typed Paise.
//
// A record named "scope::Type" (two records of one short name in different
// namespaces) becomes ScopeType in TypeScript: "delivery_receipt::NoteLineInput"
// is DeliveryReceiptNoteLineInput. The command manifest names only unscoped
// records, so the names it uses are the interfaces' names.
//
// Usage: korva_gen_records OUTPUT.ts (the file is rewritten only when its text
// changes, so the UI build is not redone for nothing).
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "dispatch/command_manifest_text.h"
#include "dispatch/dispatcher.h"

namespace {

using korva::codec::FieldDesc;
using korva::codec::Presence;
using korva::codec::RecordDesc;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The record a manifest kind names ("optional:list:Item" -> "Item",
// "record:NewItemInput" -> "NewItemInput"), or "" for a scalar.
std::string_view record_of(std::string_view kind) {
  for (std::string_view prefix : {"optional:", "list:", "map:", "record:"})
    if (starts_with(kind, prefix)) return record_of(kind.substr(prefix.size()));
  if (kind == "null" || kind == "string" || kind == "bool" || kind == "channel" || kind.empty() ||
      std::islower(static_cast<unsigned char>(kind[0])))
    return {};
  return kind;
}

// The TypeScript name of a record: a scope's snake_case words capitalised
// and joined in front of the type's own name.
std::string ts_name(std::string_view record) {
  const size_t scope = record.rfind("::");
  if (scope == std::string_view::npos) return std::string(record);
  std::string out;
  bool word_start = true;
  for (const char c : record.substr(0, scope)) {
    if (c == '_' || c == ':') {
      word_start = true;
      continue;
    }
    out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return out + std::string(record.substr(scope + 2));
}

class Generator {
 public:
  explicit Generator(const std::vector<const RecordDesc*>& records) {
    std::set<std::string> ts_names;
    for (const RecordDesc* r : records)
      if (!by_name_.emplace(r->name, r).second || !ts_names.insert(ts_name(r->name)).second)
        throw std::runtime_error("two records are named " + ts_name(r->name));
    const auto manifest = nlohmann::json::parse(korva::kCommandManifestJson);
    for (const auto& command : manifest.at("commands")) {
      const auto& result = command.at("result");
      if (result.is_string()) mark_result(record_of(result.get<std::string>()));
    }
  }

  // The TypeScript type of a type_expr; `paise` brands its integers.
  std::string ts_type(std::string_view expr, bool paise) {
    if (starts_with(expr, "optional:")) return ts_type(expr.substr(9), paise) + " | null";
    if (starts_with(expr, "list:")) {
      std::string inner = ts_type(expr.substr(5), paise);
      return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
    }
    if (starts_with(expr, "map:")) return "Record<string, " + ts_type(expr.substr(4), paise) + ">";
    if (starts_with(expr, "record:")) return ts_name(expr.substr(7));
    if (starts_with(expr, "enum:")) {
      std::string_view rest = expr.substr(5);
      const size_t colon = rest.find(':');
      std::string name(rest.substr(0, colon));
      if (const size_t scope = name.rfind("::"); scope != std::string::npos) name = name.substr(scope + 2);
      enums_[name] = std::string(rest.substr(colon + 1));
      return name;
    }
    if (expr == "string") return "string";
    if (expr == "bool") return "boolean";
    if (expr == "i64" || expr == "i32" || expr == "u16" || expr == "u32" || expr == "usize")
      return paise ? "Paise" : "number";
    if (expr == "f64") return "number";
    if (expr == "json") return "unknown";
    throw std::runtime_error("no TypeScript type for the field kind \"" + std::string(expr) + "\"");
  }

  void fields(const RecordDesc& desc, bool sent_only, std::ostringstream& out) {
    for (const FieldDesc& f : desc.fields) {
      if (f.presence == Presence::Flatten) {
        fields(*f.inner(), sent_only, out);
        continue;
      }
      const std::string type = f.type();
      const bool may_omit = sent_only && f.presence != Presence::Required;
      out << "  " << f.name << (may_omit ? "?: " : ": ") << ts_type(type, ends_with(f.name, "_paise")) << ";\n";
    }
  }

  std::string file() {
    std::vector<const RecordDesc*> records;
    for (const auto& [name, r] : by_name_) records.push_back(r);
    std::ostringstream body;
    for (const RecordDesc* r : records) {
      body << "\nexport interface " << ts_name(r->name) << " {\n";
      fields(*r, !answered_.contains(std::string(r->name)), body);
      body << "}\n";
    }
    std::ostringstream out;
    out << "// Generated from the core's record descriptions by tools/gen_records.cpp. Do not edit.\n"
           "import type { Paise } from '../shell/format/numbers';\n";
    for (const auto& [name, values] : enums_) {
      out << "\nexport type " << name << " =";
      std::string_view rest = values;
      const char* sep = " ";
      while (!rest.empty()) {
        const size_t bar = rest.find('|');
        out << sep << "'" << rest.substr(0, bar) << "'";
        sep = " | ";
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
      }
      out << ";\n";
    }
    out << body.str();
    out << "\nexport interface RecordTypes {\n";
    for (const RecordDesc* r : records) out << "  " << ts_name(r->name) << ": " << ts_name(r->name) << ";\n";
    out << "}\n";
    return out.str();
  }

 private:
  // Marks a record a reply carries, and every record inside it.
  void mark_result(std::string_view name) {
    auto it = by_name_.find(std::string(name));
    if (it == by_name_.end() || !answered_.insert(it->first).second) return;
    for (const FieldDesc& f : it->second->fields)
      mark_result(f.presence == Presence::Flatten ? f.inner()->name : record_of(f.type()));
  }

  std::map<std::string, const RecordDesc*> by_name_;
  std::set<std::string> answered_;
  std::map<std::string, std::string> enums_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korva_gen_records OUTPUT.ts\n";
    return 2;
  }
  (void)korva::command_registry();
  const auto listed = korva::codec::described_records();
  std::string text;
  try {
    text = Generator({listed.begin(), listed.end()}).file();
  } catch (const std::exception& e) {
    std::cerr << "korva_gen_records: " << e.what() << "\n";
    return 1;
  }
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) {
    std::cerr << "korva_gen_records: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
