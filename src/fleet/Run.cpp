#include "fleet/Run.h"

#include "fleet/Arguments.h"
#include "fleet/ConsoleReport.h"
#include "fleet/Csv.h"
#include "fleet/Html.h"
#include "fleet/Output.h"
#include "fleet/Scan.h"
#include "fleet/Text.h"
#include "fleet/Texts.h"
#include "fleet/win/Api.h"

namespace fleet {

namespace {

using namespace win;

Seconds Now() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return record::DaysFromCivil(now.wYear, now.wMonth, now.wDay) * kDay + Seconds{now.wHour} * 3600 +
           Seconds{now.wMinute} * 60 + now.wSecond;
}

// "cannot read the folder \\server\logs (FindFirstFileExW: error 53)"
int NoAnswer(const Failure& failure, std::u16string_view path) {
    Failure named = failure;
    named.what += ' ';
    named.what += Utf8(path);
    SayOnStdErr(FailureText(named));
    return kNoAnswer;
}

std::string Tally(const FleetView& view) {
    std::string tally;
    for (std::size_t v = 1; v < kVerdicts; ++v) {
        if (!tally.empty()) tally += ", ";
        tally += std::to_string(view.counts[v]) + " " + std::string(VerdictName(static_cast<Verdict>(v)));
    }
    return tally;
}

}  // namespace

void SayOnStdErr(std::string_view text) {
    std::string line(texts::kProgram);
    line += ": ";
    line += text;
    line += "\r\n";
    WriteStandard(STD_ERROR_HANDLE, line);
}

int RunFleetView(const std::vector<std::u16string>& arguments) {
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        SayOnStdErr(texts::kUsage);
        return kNoAnswer;
    }
    const Arguments& args = *parsed;
    const Seconds now = Now();
    std::vector<std::u16string> listed;
    if (args.computers) {
        const FileBytes list = ReadWholeFile(*args.computers, kMostListBytes);
        if (list.failure) return NoAnswer(*list.failure, *args.computers);
        listed = ListedNames(list.bytes);
    }
    ScanResult scan = ScanFolder(args.folder, now);
    if (scan.failure) return NoAnswer(*scan.failure, args.folder);
    const FleetView view =
        MakeView(Utf8(args.folder), std::move(scan.folder.computers), scan.folder.days, listed, now, args.silentDays);

    if (!WriteStandard(STD_OUTPUT_HANDLE, ConsoleReport(view, IsConsole(STD_OUTPUT_HANDLE)))) {
        SayOnStdErr(texts::kCannotWriteOutput);
        return kNoAnswer;
    }
    if (args.csv) {
        if (const std::optional<Failure> failed = WriteWholeFile(*args.csv, CsvReport(view))) {
            return NoAnswer(*failed, *args.csv);
        }
    }
    if (args.html) {
        if (const std::optional<Failure> failed = WriteWholeFile(*args.html, HtmlReport(view))) {
            return NoAnswer(*failed, *args.html);
        }
    }
    const int status = ExitStatusOf(view);
    if (status == kAllRepaired) {
        SayOnStdErr(std::string(texts::kAllRepaired) + " (" + std::to_string(view.computers.size()) + ")");
    } else {
        SayOnStdErr(std::string(texts::kSomeNotRepaired) + ": " + Tally(view));
    }
    return status;
}

}  // namespace fleet
