// tobrax-run's publishing of a rewritten pair: tobrax-html, from
// tobrax-run's own folder or else from PATH, writes the page of the ANSI twin
// (TOBRAX_HTML) and the JSON of the plain bulletin (TOBRAX_JSON); and what
// --check makes sure of beforehand. The programs' output in the journal line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/instance_settings.h"

namespace tools {

// What a child's output may bring into a journal line.
inline constexpr size_t kMaxChildOutput = 16 * 1024;

// A program's message: its output without the banner, BEL and CR bytes, its
// lines joined by " / ", escaped for the journal.
std::string child_message(const std::string& output);

struct PublishJob {
  const char* setting;  // "TOBRAX_HTML" or "TOBRAX_JSON"
  std::string out;      // the setting's value
  std::vector<std::string> args;
};

// The runs of tool that the settings ask for, the plain bulletin's host path
// being plain.
std::vector<PublishJob> publish_jobs(const InstanceSettings& settings, const std::string& tool,
                                     const std::string& plain);

// Publishes the pair whose plain bulletin is plain (the host file, or its DOS
// path where a host path is no DOS path), with the tool in own_folder (else on PATH). The outcome as the end of the run's
// line: "" without publishing settings, ", published to A and B", and for
// each failure "; SETTING PATH not published: why"; *warned when one failed.
std::string publish(const InstanceSettings& settings, const std::string& plain,
                    const std::string& own_folder, bool* warned);

// What would keep publishing from working: no tool, a folder where no new
// file can be made. One problem: text each.
std::vector<std::string> publishing_problems(const InstanceSettings& settings,
                                             const std::string& own_folder);

}  // namespace tools
