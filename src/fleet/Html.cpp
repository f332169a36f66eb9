#include "fleet/Html.h"

#include <algorithm>

#include "fleet/Text.h"

namespace fleet {

namespace {

constexpr std::string_view kColors[kVerdicts] = {"#2e7d32", "#c62828", "#ef6c00", "#757575", "#5e35b1"};

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body { font-family: "Segoe UI", Arial, sans-serif; margin: 24px; color: #212121; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; }
p.when { color: #616161; margin: 0; }
ul.legend { list-style: none; padding: 0; margin: 8px 0; }
ul.legend li { display: inline-block; margin-right: 18px; }
ul.legend span { display: inline-block; width: 12px; height: 12px; margin-right: 6px; vertical-align: middle; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border: 1px solid #e0e0e0; padding: 4px 8px; text-align: left; vertical-align: top; white-space: nowrap; }
th { background: #f5f5f5; }
td.report { max-width: 560px; overflow-wrap: anywhere; white-space: normal; }
svg text { font-size: 11px; fill: #616161; }
</style>
)";

std::string Number(std::uint64_t number) {
    return std::to_string(number);
}

void AddVerdictBar(std::string& page, const FleetView& view) {
    constexpr std::size_t kWidth = 1000;
    page += "<h2>Verdicts</h2>\n";
    page += R"(<svg width="1000" height="32" viewBox="0 0 1000 32" role="img">)";
    const std::size_t total = view.computers.size();
    std::size_t x = 0;
    for (std::size_t v = 0; v < kVerdicts && total > 0; ++v) {
        if (view.counts[v] == 0) continue;
        // The last segment ends at the bar's end, whatever the rounding before.
        std::size_t width = view.counts[v] * kWidth / total;
        bool last = true;
        for (std::size_t w = v + 1; w < kVerdicts; ++w) last = last && view.counts[w] == 0;
        if (last) width = kWidth - x;
        page += "<rect x=\"" + Number(x) + "\" y=\"0\" width=\"" + Number(width) + "\" height=\"32\" fill=\"" +
                std::string(kColors[v]) + "\"><title>" + std::string(VerdictName(static_cast<Verdict>(v))) + ": " +
                Number(view.counts[v]) + "</title></rect>";
        x += width;
    }
    page += "</svg>\n<ul class=\"legend\">";
    for (std::size_t v = 0; v < kVerdicts; ++v) {
        page += "<li><span style=\"background:" + std::string(kColors[v]) + "\"></span>" +
                std::string(VerdictName(static_cast<Verdict>(v))) + " <b>" + Number(view.counts[v]) + "</b></li>";
    }
    page += "</ul>\n";
}

void AddRunsChart(std::string& page, const FleetView& view) {
    constexpr std::uint64_t kHeight = 160;
    constexpr std::size_t kBar = 10;
    std::uint64_t most = 1;
    for (const auto& day : view.days.runs) most = std::max(most, day[0] + day[1] + day[2]);
    page += "<h2>Runs per day by status, the last " + Number(kChartDays) + " days (UTC)</h2>\n";
    page += R"(<svg width="960" height="200" viewBox="0 0 960 200" role="img">)";
    page += "<text x=\"0\" y=\"12\">" + Number(most) + "</text><text x=\"0\" y=\"172\">0</text>";
    for (std::size_t d = 0; d < kChartDays; ++d) {
        const std::string day = record::RecordTime(view.days.firstDay + static_cast<Seconds>(d) * kDay).substr(0, 10);
        std::uint64_t top = kHeight + 8;
        for (std::size_t status = 0; status < 3; ++status) {
            const std::uint64_t runs = view.days.runs[d][status];
            if (runs == 0) continue;
            const std::uint64_t height = std::max<std::uint64_t>(1, runs * kHeight / most);
            top -= height;
            page += "<rect x=\"" + Number(50 + d * kBar) + "\" y=\"" + Number(top) + "\" width=\"" + Number(kBar - 1) +
                    "\" height=\"" + Number(height) + "\" fill=\"" + std::string(kColors[status]) + "\"><title>" + day +
                    ": " + Number(runs) + " with status " + Number(status) + "</title></rect>";
        }
    }
    page += "<line x1=\"50\" y1=\"168.5\" x2=\"950\" y2=\"168.5\" stroke=\"#9e9e9e\"/>";
    page += "<text x=\"50\" y=\"186\">" + record::RecordTime(view.days.firstDay).substr(0, 10) + "</text>";
    page += "<text x=\"950\" y=\"186\" text-anchor=\"end\">" +
            record::RecordTime(view.days.firstDay + static_cast<Seconds>(kChartDays - 1) * kDay).substr(0, 10) +
            "</text></svg>\n<ul class=\"legend\">";
    for (std::size_t status = 0; status < 3; ++status) {
        page += "<li><span style=\"background:" + std::string(kColors[status]) + "\"></span>status " + Number(status) +
                " (" + std::string(VerdictName(static_cast<Verdict>(status))) + ")</li>";
    }
    page += "</ul>\n";
}

std::string Cell(std::string_view text, std::string_view cls = {}) {
    std::string cell = cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
    return cell + HtmlEscaped(text) + "</td>";
}

void AddNeedingALook(std::string& page, const FleetView& view) {
    const std::size_t count = view.computers.size() - view.counts[static_cast<std::size_t>(Verdict::Repaired)];
    page += "<h2>Not repaired, no answer, silent or never seen (" + Number(count) + ")</h2>\n";
    if (count == 0) {
        page += "<p>Every computer is repaired.</p>\n";
        return;
    }
    page +=
        "<table>\n<thead><tr><th>Computer</th><th>Verdict</th><th>Last run</th><th>Status</th><th>Report</th>"
        "<th>Last repaired</th><th>Runs</th><th>First run</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < view.computers.size(); ++i) {
        const Verdict verdict = view.verdicts[i];
        if (verdict == Verdict::Repaired) continue;
        const Computer& c = view.computers[i];
        page += "<tr>" + Cell(Utf8(c.name)) +
                "<td style=\"color:" + std::string(kColors[static_cast<std::size_t>(verdict)]) + "\">" +
                std::string(VerdictName(verdict)) + "</td>" + Cell(c.hasRecord ? record::RecordTime(c.lastTime) : "") +
                Cell(c.hasRecord ? Number(static_cast<std::uint64_t>(c.lastStatus)) : "") +
                Cell(c.hasRecord ? c.lastText : "", "report") +
                Cell(c.lastRepaired ? record::RecordTime(*c.lastRepaired) : "") + Cell(Number(c.runs)) +
                Cell(c.hasRecord ? record::RecordTime(c.firstTime) : "") + "</tr>\n";
    }
    page += "</tbody>\n</table>\n";
}

void AddNotes(std::string& page, const FleetView& view) {
    std::string rows;
    std::size_t count = 0;
    for (const Computer& c : view.computers) {
        const std::string note = NoteText(c.note);
        if (note.empty()) continue;
        ++count;
        rows += "<tr>" + Cell(Utf8(c.file)) + Cell(note, "report") + "</tr>\n";
    }
    page += "<h2>Files with a note (" + Number(count) + ")</h2>\n";
    if (count == 0) {
        page += "<p>No file holds anything but its own computer's records.</p>\n";
        return;
    }
    page += "<table>\n<thead><tr><th>File</th><th>Note</th></tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n";
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string HtmlReport(const FleetView& view) {
    std::string page(kHead);
    page += "<title>ics-repair fleet: " + Number(view.computers.size()) + " computers</title>\n</head>\n<body>\n";
    page += "<h1>ics-repair fleet: " + Number(view.computers.size()) + " computers</h1>\n";
    page += "<p class=\"when\">" + HtmlEscaped(view.folder) + ", at " + record::RecordTime(view.now) +
            " (UTC); silent: no record in " + Number(static_cast<std::uint64_t>(view.silentDays)) + " days</p>\n";
    AddVerdictBar(page, view);
    AddRunsChart(page, view);
    AddNeedingALook(page, view);
    AddNotes(page, view);
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace fleet
