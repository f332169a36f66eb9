// The words of the report's own lines on standard error and of its reasons: the wrapper reference's tables hold these.
#pragma once

#include <string_view>

namespace wrapper::texts {

// Said as "WHAT (CALL, Windows error N)"; the status stays, and the event ends in kReportNotRecorded and them.
constexpr std::string_view kReportCannotResolvePath = "cannot resolve the log's path";
constexpr std::string_view kReportCannotOpenFolder = "cannot open the log folder";
constexpr std::string_view kReportCannotLookAtFolder = "cannot look at the log folder";
constexpr std::string_view kReportCannotOpenFile = "cannot open the log file";
constexpr std::string_view kReportCannotLookAtFile = "cannot look at the log file";
constexpr std::string_view kReportCannotWrite = "cannot write the record to the log file";
constexpr std::string_view kReportCannotWriteWhole = "cannot write the whole record to the log file";
constexpr std::string_view kReportCannotWaitForLog = "cannot wait for the log's calls";
constexpr std::string_view kReportNoAnswer = "the log did not answer within";
constexpr std::string_view kReportNotRecorded = ", not recorded: ";
// A machine without its name goes by "name-unreadable-MACHINEGUID".
constexpr std::string_view kReportNoComputerName = "cannot read the computer's name";
constexpr std::string_view kReportNoMachineGuid = "cannot read the MachineGuid";
constexpr std::u16string_view kReportUnnamed = u"name-unreadable";

// A log refused: nothing is written, and the run ends with status 2, its event giving the reason first.
constexpr std::string_view kReportFolderIsLink =
    "the log folder is a reparse point (a junction or a link): no record is written";
constexpr std::string_view kReportFileIsLink = "the log file is a reparse point (a link): no record is written";
constexpr std::string_view kReportFileHasLinks =
    "the log file has more than one name (a hard link): no record is written";
constexpr std::string_view kReportRefusedLink =
    "no report: the log is a reparse point (a junction or a link), its run: ";
constexpr std::string_view kReportRefusedHardLink =
    "no report: the log file has more than one name (a hard link), its run: ";
constexpr std::string_view kReportCannotReportEvent = "cannot report the run to the event log";

}  // namespace wrapper::texts
