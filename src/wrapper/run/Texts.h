// What the tool's run says on standard error and as its `no report:` reasons.
#pragma once

#include <string_view>

namespace wrapper::texts {

constexpr std::string_view kRunNoOwnPath = "cannot find its own path";
constexpr std::string_view kRunNoOwnFolder = "cannot find its own folder in its path";
constexpr std::string_view kRunNoPipe = "cannot create the pipe for the output of ics-repair.exe";
constexpr std::string_view kRunNoStart = "cannot start ics-repair.exe from its own folder";
constexpr std::string_view kRunNoClear = "cannot clear the kill-on-close of the job of ics-repair.exe";
constexpr std::string_view kRunNoRead = "cannot read the output of ics-repair.exe";
constexpr std::string_view kRunNoWait = "cannot wait for ics-repair.exe";
constexpr std::string_view kRunNoExitStatus = "cannot read the exit status of ics-repair.exe";
constexpr std::string_view kRunNoJob = "cannot end what ics-repair.exe started: it has no job";
constexpr std::string_view kRunNoEnd = "cannot end ics-repair.exe";
constexpr std::string_view kRunLeftRunning = "cannot end what ics-repair.exe left running";

// The limits; the last is followed by " (N s left, 210 s needed)".
constexpr std::string_view kRunLate = "the tool did not end within 300 s";
constexpr std::string_view kRunStep = "running the tool";
constexpr std::string_view kRunTooLittleLeft = "the run's 480 s left too little to restart the service";

}  // namespace wrapper::texts
