/*
 * Turns the publishing settings into command lines, runs them, and words the outcome as the tail
 * of a journal line. publish_jobs is where settings become runs: publish executes its list, and
 * publishing_problems goes through the same list beforehand without starting a child. Both look
 * for the tool in the program's own folder first and fall back to PATH.
 */
#include "tools/run_publishing.h"

#include <cerrno>
#include <cstdlib>

#include "host/dos_path.h"
#include "host/host_folder.h"
#include "host/launch.h"
#include "tools/terminal_text.h"

namespace tools {

namespace {

std::string escaped(const std::string& text) { return journal_escaped(text); }

std::string folder_of(const std::string& host_path) {
  const size_t slash = host::last_separator(host_path);
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string list = path == nullptr ? "" : path;
  // The bound is <= so that the piece after the last separator is handled too, even an empty one.
  // With ':' as separator, "/a::/b" gives "/a", "" and "/b"; the empty piece is passed over.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(host::path_list_separator(), at);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(at, end - at);
    if (!folder.empty() && host::is_executable(folder + "/" + name)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string child_message(const std::string& output) {
  std::string text;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line;
    for (char c : output.substr(at, end - at)) {
      // CR goes before the test for an empty line, so a bare "\r\n" counts as empty: "TOBRAX
      // v1\r\nno file\r\n\r\nstop\r\n" becomes "no file / stop".
      if (c != '\a' && c != '\r') line += c;
    }
    at = end + 1;
    if (line.empty() || line.rfind("TOBRAX v", 0) == 0) continue;
    text += (text.empty() ? "" : " / ") + line;
  }
  return escaped(text);
}

std::vector<PublishJob> publish_jobs(const InstanceSettings& settings, const std::string& tool,
                                     const std::string& plain) {
  std::vector<PublishJob> jobs;
  const std::string html = settings.value("TOBRAX_HTML");
  const std::string json = settings.value("TOBRAX_JSON");
  // The twin's path is the plain path with G added: BLT10 is published from BLT10G. An empty
  // setting adds no job.
  if (!html.empty()) jobs.push_back({"TOBRAX_HTML", html, {tool, plain + "G", html}});
  if (!json.empty()) jobs.push_back({"TOBRAX_JSON", json, {tool, "--json", plain, json}});
  return jobs;
}

std::string publish(const InstanceSettings& settings, const std::string& plain,
                    const std::string& own_folder, bool* warned) {
  const std::string beside = own_folder + "/tobrax-html";
  const bool own = host::is_executable(beside);
  const std::string tool = own ? beside : "tobrax-html";
  std::string published;
  std::string failed;
  for (const PublishJob& job : publish_jobs(settings, tool, plain)) {
    host::ChildRun run;
    // !own is true for the bare name, which has to be found on PATH. A failed job does not stop
    // the next one.
    const int error = host::run_child(tool, job.args, !own, kMaxChildOutput, &run);
    std::string why;
    if (error != 0) {
      why = "cannot run " + tool + ": " + host::error_text(error);
    } else if (run.status != 0) {
      why = tool + (run.status < 0 ? " ended by signal " + std::to_string(run.signal)
                                   : " ended with status " + std::to_string(run.status));
      if (const std::string said = child_message(run.output); !said.empty()) {
        why += ": " + said;
      }
    }
    if (why.empty()) {
      published += (published.empty() ? "" : " and ") + escaped(job.out);
    } else {
      // error is 0 when the tool ran but ended badly, so the hint on where to put it appears just
      // when it was not found. One success and one failure read ", published to A; TOBRAX_JSON B
      // not published: ...".
      failed += std::string("; ") + job.setting + " " + escaped(job.out) + " not published: " +
                why + (error == ENOENT ? " (put tobrax-html beside tobrax-run)" : "");
    }
  }
  *warned = !failed.empty();
  return (published.empty() ? "" : ", published to " + published) + failed;
}

std::vector<std::string> publishing_problems(const InstanceSettings& settings,
                                             const std::string& own_folder) {
  std::vector<std::string> problems;
  const bool own = host::is_executable(own_folder + "/tobrax-html");
  // The check uses the settings and output paths of the jobs and not their arguments, so the plain
  // path can stay empty.
  const std::vector<PublishJob> jobs = publish_jobs(settings, "tobrax-html", "");
  if (!jobs.empty() && !own && !on_path("tobrax-html")) {
    problems.push_back(std::string(jobs.front().setting) +
                       " is set, but tobrax-html is neither in " + escaped(own_folder) +
                       " nor on PATH: " + host::error_text(ENOENT) +
                       " (install tobrax-html beside tobrax-run)");
  }
  for (const PublishJob& job : jobs) {
    char out[host::kHostPathSize];
    // e is a DOS error number, while e2 goes through host::error_text. The probe needs the path
    // that a successful resolve leaves in out, hence the else.
    if (int e = host::resolve_dos_path(job.out.c_str(), true, out, sizeof out); e != 0) {
      problems.push_back(std::string(job.setting) + " " + escaped(job.out) +
                         ": its folder does not exist (DOS error " + std::to_string(e) +
                         "; make the folder, or mend the path in " + escaped(settings.file) +
                         ")");
    } else if (int e2 = host::probe_new_file_beside(out); e2 != 0) {
      problems.push_back(std::string(job.setting) + " " + escaped(job.out) +
                         ": no new file can be made in " + escaped(folder_of(out)) + ": " +
                         host::error_text(e2) +
                         " (the page is replaced through a new file beside it: give the "
                         "account write access to the folder; system units: ReadWritePaths=)");
    }
  }
  return problems;
}

}  // namespace tools
