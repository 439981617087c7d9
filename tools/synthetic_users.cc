// Deterministic synthetic users for tests at scale. User k gets a 32-bit
// code h = (k + seed offset) * odd constant (mod 2^32), a bijection, and the
// user's name spells h: the first name its low 6 bits, the last name the
// other 26 bits in two-letter syllables of fixed width. Distinct users so
// have distinct names, and their handles (h in hex) are distinct too.
#include <cstdio>

#include "tools/userset_builder.h"

namespace tools {

namespace {

constexpr const char* kFirstNames[64] = {
    "JOHN",    "MARY",    "JAMES",   "PATRICIA", "ROBERT",  "JENNIFER",
    "MICHAEL", "LINDA",   "WILLIAM", "ELIZABETH", "DAVID",  "BARBARA",
    "RICHARD", "SUSAN",   "JOSEPH",  "JESSICA",  "THOMAS",  "SARAH",
    "CHARLES", "KAREN",   "DANIEL",  "NANCY",    "MATTHEW", "LISA",
    "ANTHONY", "BETTY",   "MARK",    "MARGARET", "DONALD",  "SANDRA",
    "STEVEN",  "ASHLEY",  "PAUL",    "KIMBERLY", "ANDREW",  "EMILY",
    "JOSHUA",  "DONNA",   "KENNETH", "MICHELLE", "KEVIN",   "DOROTHY",
    "BRIAN",   "CAROL",   "GEORGE",  "AMANDA",   "EDWARD",  "MELISSA",
    "RONALD",  "DEBORAH", "TIMOTHY", "STEPHANIE", "JASON",  "REBECCA",
    "JEFFREY", "SHARON",  "RYAN",    "LAURA",    "JACOB",   "CYNTHIA",
    "GARY",    "KATHLEEN", "NICHOLAS", "AMY",
};

// 64 distinct syllables of two letters: 16 consonants by 4 vowels.
constexpr char kConsonants[] = "BDFGHJKLMNPRSTVZ";
constexpr char kVowels[] = "AEIO";

void append_syllable(std::string& s, uint32_t six_bits) {
  s.push_back(kConsonants[six_bits & 15]);
  s.push_back(kVowels[(six_bits >> 4) & 3]);
}

constexpr int16_t kLevels[8] = {10, 20, 30, 50, 100, 200, 255, -5};

constexpr const char* kPlaces[16] = {
    "Austin, TX",     "Boston, MA",      "Chicago, IL",   "Denver, CO",
    "El Paso, TX",    "Fresno, CA",      "Gary, IN",      "Houston, TX",
    "Irvine, CA",     "Jackson, MS",     "Kent, WA",      "Lincoln, NE",
    "Miami, FL",      "Nashville, TN",   "Omaha, NE",     "Portland, OR",
};

}  // namespace

User synthetic_user(uint32_t k, const SyntheticOptions& synth) {
  const uint32_t h = (k + synth.seed * 0x632BE5ABu) * 0x9E3779B1u;
  User u;
  u.first = kFirstNames[h & 63];
  for (int shift = 6; shift < 32; shift += 6)
    append_syllable(u.last, (h >> shift) & 63);
  char handle[16];
  std::snprintf(handle, sizeof handle, "h%08x", static_cast<unsigned>(h));
  u.handle = handle;
  u.level = kLevels[(h >> 3) & 7];
  u.calls = static_cast<int32_t>(h % 100000u);
  u.from = kPlaces[(h >> 9) & 15];
  u.deleted = synth.deleted_every != 0 && (k + 1) % synth.deleted_every == 0;
  return u;
}

}  // namespace tools
