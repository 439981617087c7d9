// Seeds of the generator-input harness (see seed_corpus.h).
#include <string>

#include "tests/fuzz/seed_corpus.h"
#include "tools/userset_builder.h"

namespace fuzz {

namespace {

// The first line is empty. The title line comes to 16 + 47 + 8 = 71 characters, above a rule of
// 72.
std::string heading() {
  const std::string rule(72, '=');
  return "\r\n Last 10 Callers" + std::string(47, ' ') + "01/02/99\r\n" + rule + "\r\n" +
         " Name                             From                      Total Calls\r\n" + rule +
         "\r\n";
}

// "OLD CALLER 1" has 12 characters and gets 20 blanks to fill the 32-character name column. The
// calls are multiples of 7, so each entry has its own number: 7, 14, up to 84 for the twelfth.
std::string entries(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    std::string name = "OLD CALLER " + std::to_string(k);
    name.append(32 - name.size(), ' ');
    text += " " + name + " Dallas, TX " + std::to_string(k * 7) + "\r\n";
  }
  return text;
}

// Copies by iterator and not as a C string, so NUL bytes inside a seed's text survive.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// If the encoder reports an error the record comes back empty, and the seed is still built with an
// empty file in that place.
Bytes bbs(const std::string& user_file, const std::string& data_dir) {
  Bytes out;
  if (std::string e = tools::encode_bbs_config(user_file, data_dir, out); !e.empty()) return {};
  return out;
}

Bytes menu(const std::string& caller) {
  Bytes out;
  if (std::string e = tools::encode_menu_config(caller, out); !e.empty()) return {};
  return out;
}

// One row of the table. It owns its bytes and texts, whereas the GeneratorInput made from it only
// holds views.
struct GeneratorSeed {
  const char* name;
  Bytes bbs;
  Bytes menu;
  uint8_t flags;
  std::string from;
  int32_t calls;
  std::string bulletin;
};

}  // namespace

// Turns a table of named cases into packed harness inputs. Each row starts from the ordinary
// records and bulletin and changes what its name tells, so a new case needs only a new row.
std::vector<Seed> generator_seeds() {
  const Bytes standard_bbs = bbs("USERS", "C:\\BBS\\DATA");
  const Bytes john = menu("JOHN SMITH");
  const std::string full = heading() + entries(12);
  Bytes short_bbs = standard_bbs;
  // The record is resized after encoding, so its start is still that of a valid one.
  short_bbs.resize(200);
  Bytes short_menu = john;
  short_menu.resize(20);
  const std::string long_line(200, 'x');
  // The call counts include -5 and 2147483647, to cover negative numbers and the largest the field
  // holds. The 200-character line is longer than a kept line slot. In "control-on-top" the
  // record's name has an escape byte while the bulletin shows "?", so the comparison has to work
  // on the name as shown. The NUL text is given its length, 11, because a plain literal would end
  // at the NUL.
  const std::vector<GeneratorSeed> table = {
      {"standard", standard_bbs, john, 0, "Dallas, TX", 17, full},
      {"no-old-bulletin", standard_bbs, john, kNoBulletin | kOldTwin, "Reno, NV", 1, ""},
      {"caller-on-top", standard_bbs, john, kOldTwin, "Reno, NV", 2,
       heading() + " JOHN SMITH                       Reno, NV 1\r\n" + entries(3)},
      {"caller-is-prefix", standard_bbs, john, 0, "Reno, NV", 2,
       heading() + " JOHN SMITHSON                    Reno, NV 1\r\n"},
      {"heading-only", standard_bbs, john, 0, "", 0, heading()},
      {"short-records", short_bbs, short_menu, 0, "", 0, heading() + entries(2)},
      {"padded-fields", bbs("USERS     ", "C:\\BBS\\DATA      "), menu("JOHN SMITH   "), 0,
       "Austin, TX", -5, full},
      {"long-names", bbs("USERS", "C:\\BBS"), menu("ALEXANDRIA-MARIE VAN DER BERGHE-SMITHSON"), 0,
       std::string(103, 'f'), 2147483647, full},
      {"longest-name", standard_bbs, menu(std::string(57, 'N')), 0, "x", 1, full},
      {"empty-name", standard_bbs, menu(""), 0, "", 0, full},
      {"no-blank-name", standard_bbs, menu("SYSOP"), 0, "Here", 9, ""},
      {"two-blanks", standard_bbs, menu("JOHN  SMITH"), 0, "", 0, full},
      {"accented", standard_bbs, menu("J\xc9R\xd4ME d\xe9j\xe0"), 0,
       "Qu\xe9"
       "bec",
       4, full},
      // Control bytes in the name and the From text: screen clears, a title
      // change, forged lines, a bell, DEL and an end-of-file byte.
      {"control-name", standard_bbs, menu("EVE\x1b[2J\x1b]0;x\x07 NOIR\r\n FORGED\x7f\x1a"), 0,
       "Reno\x1b[5m\r\n\x08", 3, full},
      {"control-on-top", standard_bbs, menu("EVE\x1b[2J NOIR"), kOldTwin, "", 0,
       heading() + " EVE?[2J NOIR                     Reno, NV 1\r\n" + entries(3)},
      {"long-lines", standard_bbs, john, 0, "", 0, heading() + long_line + "\r\n" + entries(9)},
      {"lone-cr", standard_bbs, john, 0, "", 0, heading() + " A\rB\r\r\n C\r" + entries(2)},
      {"end-of-file-byte", standard_bbs, john, 0, "", 0,
       heading() + entries(2) + "\x1a" + entries(3)},
      {"nul-bytes", standard_bbs, john, 0, "", 0, heading() + std::string(" NUL\0HERE\r\n", 11)},
      {"no-last-line-feed", standard_bbs, john, kOldTwin, "", 0, heading() + " LAST LINE"},
      {"percent-signs", standard_bbs, menu("100% %s%n"), 0, "%d%%", 3, heading() + " %s %n %%\r\n"},
      {"unix-line-ends", standard_bbs, john, 0, "", 0, "\n a\n b\n c\n d\n e\n f\n"},
      {"no-bbs-config", standard_bbs, john, kNoBbsConfig, "", 0, full},
      {"no-menu-config", standard_bbs, john, kNoMenuConfig, "", 0, full},
  };
  std::vector<Seed> seeds;
  for (const GeneratorSeed& s : table) {
    GeneratorInput in;
    in.bbs = s.bbs;
    in.menu = s.menu;
    in.flags = s.flags;
    // Needs a name of its own: in.from is only a view, and a temporary would be gone before the
    // input is packed. The same holds for the bulletin below.
    const Bytes from = bytes(s.from);
    in.from = from;
    in.calls = s.calls;
    const Bytes bulletin = bytes(s.bulletin);
    in.bulletin = bulletin;
    // Packing copies the pieces into a new buffer, so the seed no longer depends on the table or
    // the locals.
    seeds.push_back({s.name, pack_generator_input(in), Expectation::any, 0, {}});
  }
  return seeds;
}

}  // namespace fuzz
