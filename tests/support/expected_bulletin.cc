/*
 * Both bulletins are put together from the same title, rule and heads, and differ only in the
 * colour sequences set between them, so a layout change in one piece reaches both. The caller
 * passes in the date and a finished entry line.
 */
#include "tests/support/expected_bulletin.h"

#include <cstdio>
#include <ctime>

namespace expected {

namespace {

// "Last 10 Callers" and the date 47 blanks apart; "Name", "From" and "Total
// Calls" at columns 1, 34 and 60; rules of 72 "=". Built on each call, so
// that tables of cases built before main may use them.
std::string title() { return "\r\n Last 10 Callers" + std::string(47, ' '); }
std::string rule() { return std::string(72, '=') + "\r\n"; }
std::string heads() {
  return " Name" + std::string(29, ' ') + "From" + std::string(22, ' ') +
         "Total Calls\r\n";
}

}  // namespace

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  // tm_mon counts from 0 and tm_year from 1900, so 2031 is held as 131 and printed as 31.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", (local.tm_mon + 1) % 100,
                local.tm_mday % 100, local.tm_year % 100);
  return text;
}

std::string entry_line(const std::string& name, const std::string& from,
                       long calls) {
  std::string padded = name;
  // Pads but never cuts: a longer name pushes the caller's place and count to the right. Up to 32
  // characters, the place starts at column 1 + 32 + 1 = 34, under "From".
  if (padded.size() < 32) padded.resize(32, ' ');
  return " " + padded + " " + from + " " + std::to_string(calls) + "\r\n";
}

std::string plain_bulletin(const std::string& date, const std::string& entry,
                           const std::string& kept) {
  return title() + date + "\r\n" + rule() + heads() + rule() + entry + kept;
}

std::string ansi_bulletin(const std::string& date, const std::string& entry,
                          const std::string& kept) {
  // The entry's leading blank goes out before its colour, hence substr(1); an empty entry would
  // make it throw std::out_of_range.
  return "\x1b[0;1;34m" + title() + date + "\r\n" + "\x1b[0;1;32m" + rule() +
         "\x1b[0;1;37m" + heads() + "\x1b[0;1;32m" + rule() + " \x1b[0;1;36m" +
         entry.substr(1) + kept + "\x1b[0;37m";
}

std::string out_file_error() { return "\n\n\aError Opening Out File!\n"; }

std::string open_failure(int error, int file) {
  return "\n\n\aCould Not Open ISAM Files! Error " + std::to_string(error) +
         ", File " + std::to_string(file) + "\n\n";
}

}  // namespace expected
