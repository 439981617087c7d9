// The drive letters mapped to host folders by the environment.
#include "host/drive_letter.h"

#include <cstdlib>

namespace host {

const char* drive_folder(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return nullptr;
  char variable[] = "TOBRAX_DRIVE_?";
  variable[sizeof variable - 2] = letter;
  const char* folder = std::getenv(variable);
  return folder == nullptr || folder[0] == '\0' ? nullptr : folder;
}

}  // namespace host
