#include "fleet/Scan.h"

#include "common/LogFileName.h"
#include "fleet/Texts.h"
#include "fleet/win/Handles.h"

namespace fleet {

namespace {

using namespace win;

// Read with every sharing: a run appending its record goes on (FILE_SHARE_WRITE), and one that replaces or
// removes the file is not refused for as long as the pass holds it (FILE_SHARE_DELETE).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::u16string InFolder(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += name;
    return path;
}

std::u16string EntryName(const WIN32_FIND_DATAW& entry) {
    std::size_t length = 0;
    while (length < MAX_PATH && entry.cFileName[length] != 0) ++length;
    return {entry.cFileName, length};
}

Failure Failed(std::string_view what, std::string_view call) {
    return Failure{std::string(what), call, GetLastError(), {}};
}

// The file's records into its computer's aggregate; a problem of the file goes into its note.
void ReadLog(const std::u16string& path, Computer& computer, Seconds now, RunsPerDay& days, std::vector<char>& buffer) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link that appeared after the listing is opened itself, and seen below.
    const unique_file file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        computer.note.problem = FailureText(Failed(texts::kCannotOpen, "CreateFileW"));
        return;
    }
    FILE_ATTRIBUTE_TAG_INFO attributes{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &attributes, sizeof attributes) ||
        !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        computer.note.problem = FailureText(Failed(texts::kCannotRead, "GetFileInformationByHandleEx"));
        return;
    }
    if ((attributes.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        computer.note.problem = texts::kReparsePoint;
        return;
    }
    // Another name of the same file is another computer's file too: neither is this computer's alone.
    if (standard.NumberOfLinks > 1) {
        computer.note.problem = texts::kHardLinks;
        return;
    }
    LogReader reader(computer, now, days);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            computer.note.problem = FailureText(Failed(texts::kCannotReadToEnd, "ReadFile"));
            break;
        }
        if (read == 0) break;
        reader.Feed(std::string_view(buffer.data(), read));
    }
    reader.End();
}

}  // namespace

ScanResult ScanFolder(const std::u16string& folder, Seconds now) {
    ScanResult result;
    result.folder.days = RunsEndingOn(now);
    WIN32_FIND_DATAW entry{};
    const unique_find find(FindFirstFileExW(InFolder(folder, u"*.log").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
        // No file matches: a folder with no log yet, which is no failure.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return result;
        result.failure = Failed(texts::kCannotReadFolder, "FindFirstFileExW");
        return result;
    }
    std::vector<char> buffer(kChunk);
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::u16string name = EntryName(entry);
        // The pattern matches short names too: "PC.log1" may come with "*.log".
        std::optional<std::u16string> computerName = record::ComputerOfLogFile(name);
        if (!computerName) continue;
        Computer& computer = result.folder.computers.emplace_back();
        computer.name = std::move(*computerName);
        computer.file = name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            computer.note.problem = texts::kReparsePoint;
            continue;
        }
        ReadLog(InFolder(folder, name), computer, now, result.folder.days, buffer);
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) result.failure = Failed(texts::kCannotReadFolder, "FindNextFileW");
    return result;
}

FileBytes ReadWholeFile(const std::u16string& path, std::size_t limit) {
    FileBytes result;
    const unique_file file(
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        result.failure = Failed(texts::kCannotReadList, "CreateFileW");
        return result;
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            result.failure = Failed(texts::kCannotReadList, "ReadFile");
            return result;
        }
        if (read == 0) return result;
        if (result.bytes.size() + read > limit) {
            result.failure = Failure{
                std::string(texts::kCannotReadList),
                {},
                0,
                std::string(texts::kLargerThan) + " " + std::to_string(limit / (std::size_t{1024} * 1024)) + " MB"};
            return result;
        }
        result.bytes.append(buffer.data(), read);
    }
}

std::optional<Failure> WriteWholeFile(const std::u16string& path, std::string_view bytes) {
    const unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failed(std::string(texts::kCannotWrite), "CreateFileW");
    while (!bytes.empty()) {
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), size, &written, nullptr) || written == 0) {
            return Failed(std::string(texts::kCannotWrite), "WriteFile");
        }
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace fleet
