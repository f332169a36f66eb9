// The pass over a log folder through the fake seam: what a share may hold, and what the pass asks of Windows.
#include "fleet/Scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FailingAllocator.h"
#include "FakeFleetApi.h"
#include "common/LogFileName.h"
#include "fleet/Text.h"
#include "wrapper/report/Record.h"

namespace {

using fake::Fleet;
using fake::FleetFile;
using fleet::Computer;
using fleet::Verdict;

// Noon on 3 January 2027, in seconds. The records stamped kJan2 are thus 28 hours old, well inside
// the seven days that the last test passes to VerdictOf.
const record::Seconds kNow = record::DaysFromCivil(2027, 1, 3) * fleet::kDay + 12 * 3600LL;
constexpr wrapper::UtcTime kJan2{2027, 1, 2, 8, 0, 0};

class FleetScan : public testing::Test {
protected:
    // The fake is one object shared by all the tests, so names, files and counters left by one
    // would show up in the next.
    void SetUp() override { fake::ResetFleet(); }
    // These checks hold for whatever a test did, so a new test gets them without asking.
    void TearDown() override {
        EXPECT_EQ(Fleet().openHandles, 0) << "a handle left open";
        EXPECT_TRUE(Fleet().findArgumentsRight);
        EXPECT_LE(Fleet().largestRead, fleet::kChunk);
        // With all three flags, others may go on writing, renaming or deleting a log while it is
        // read. A test that opens no file leaves the list empty and passes here.
        for (const win::DWORD share : Fleet().shareModes) {
            EXPECT_EQ(share, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE);
        }
    }

    // A computer's file as the wrapper names it, holding these bytes.
    static void Put(std::u16string_view computer, FleetFile file) {
        // The name comes from the wrapper's own code, so a name that needs changing is changed
        // here too: CON is stored as _CON.log. The listing takes the bare name, while an open
        // looks the file up by its full path, so both must be filled.
        const std::u16string name = record::LogFileOf(wrapper::RecordName(computer));
        Fleet().names.push_back(name);
        Fleet().files[Fleet().folder + u"\\" + name] = std::move(file);
    }

    static FleetFile Holding(std::string bytes) {
        FleetFile file;
        file.bytes = std::move(bytes);
        return file;
    }

    // The reference points into the folder passed in, which must outlive it. A name not found is
    // reported but does not stop the test, and the first computer stands in, so assert that the
    // list is not empty before calling this.
    static const Computer& Named(const fleet::Folder& folder, std::u16string_view name) {
        for (const Computer& computer : folder.computers) {
            if (computer.name == name) return computer;
        }
        ADD_FAILURE() << "no computer " << fleet::Utf8(name);
        return folder.computers.front();
    }
};

std::string Ok(std::string_view name) {
    return std::string(wrapper::LogRecord(kJan2, name, 0, "Successful"));
}

// A log that cannot be used still gives a computer, with a note saying why, so a problem on one
// file neither hides that computer nor fails the whole scan.
TEST_F(FleetScan, ReadsEachLogOfTheFolderAndSaysWhatItCouldNot) {
    Put(u"PC-1", Holding(Ok("PC-1")));
    FleetFile denied = Holding(Ok("PC-2"));
    denied.openError = win::ERROR_ACCESS_DENIED;
    Put(u"PC-2", denied);
    FleetFile torn = Holding(Ok("PC-3") + std::string(wrapper::LogRecord({2027, 1, 2, 9, 0, 0}, "PC-3", 1, "x")));
    // The read breaks exactly where the first record ends. That record, with status 0, must count,
    // and the second, with status 1, must not: hence one run and a last status of 0 below.
    torn.readFailsAt = Ok("PC-3").size();
    torn.readError = win::ERROR_NETNAME_DELETED;
    Put(u"PC-3", torn);
    Put(u"PC-4", Holding(Ok("PC-4")));
    // Only the listing calls PC-4 a link. PC-6 is the other way round: listed as plain, it shows
    // the attribute once opened, like a file swapped in between. The pass has to look both times.
    Fleet().listedAttributes[u"PC-4.log"] = win::FILE_ATTRIBUTE_REPARSE_POINT;
    FleetFile linked = Holding(Ok("PC-5"));
    linked.links = 2;
    Put(u"PC-5", linked);
    FleetFile becameLink = Holding(Ok("PC-6"));
    becameLink.attributes = win::FILE_ATTRIBUTE_REPARSE_POINT;
    Put(u"PC-6", becameLink);
    FleetFile noInformation = Holding(Ok("PC-7"));
    noInformation.infoError = win::ERROR_ACCESS_DENIED;
    Put(u"PC-7", noInformation);
    Put(u"CON", Holding(Ok("CON")));
    // The file's name is UTF-16 and the record's is UTF-8; both spell the same letters, so the
    // record has to be matched to its computer across the two encodings.
    Put(u"\u041F\u041A-\u00C9", Holding(Ok("\xD0\x9F\xD0\x9A-\xC3\x89")));
    // Not logs of a computer: a folder, and a name that a short name matched.
    Fleet().names.push_back(u"old.log");
    Fleet().listedAttributes[u"old.log"] = win::FILE_ATTRIBUTE_DIRECTORY;
    // An 8.3 short name cuts the extension to three letters, so Windows can return this name for
    // *.log. The pass has to check the ending of the long name itself.
    Fleet().names.push_back(u"PC-8.log1");

    const fleet::ScanResult scan = fleet::ScanFolder(Fleet().folder, kNow);
    ASSERT_FALSE(scan.failure);
    EXPECT_EQ(Fleet().patterns, std::vector<std::u16string>{u"\\\\server\\logs\\*.log"});
    // PC-1 to PC-7, CON and the name outside ASCII make nine; old.log and PC-8.log1 add none.
    ASSERT_EQ(scan.folder.computers.size(), 9u);
    EXPECT_TRUE(Named(scan.folder, u"PC-1").hasRecord);
    EXPECT_EQ(Named(scan.folder, u"PC-2").note.problem, "cannot be opened (CreateFileW: error 5)");
    const Computer& pc3 = Named(scan.folder, u"PC-3");
    EXPECT_EQ(pc3.runs, 1u);
    EXPECT_EQ(pc3.lastStatus, 0);
    EXPECT_EQ(pc3.note.problem, "cannot be read to its end (ReadFile: error 64)");
    EXPECT_EQ(Named(scan.folder, u"PC-4").note.problem, "skipped: a reparse point (a link to another file)");
    EXPECT_EQ(Named(scan.folder, u"PC-5").note.problem, "skipped: a file with more than one name (hard links)");
    // The file holds a good record, so this shows that the refusal comes before its content is
    // used.
    EXPECT_FALSE(Named(scan.folder, u"PC-5").hasRecord);
    EXPECT_EQ(Named(scan.folder, u"PC-6").note.problem, "skipped: a reparse point (a link to another file)");
    EXPECT_EQ(Named(scan.folder, u"PC-7").note.problem, "cannot be read (GetFileInformationByHandleEx: error 5)");
    EXPECT_EQ(Named(scan.folder, u"CON").file, u"_CON.log");
    EXPECT_TRUE(Named(scan.folder, u"CON").hasRecord);
    EXPECT_TRUE(Named(scan.folder, u"\u041F\u041A-\u00C9").hasRecord);
    // The reparse point listed as one is never opened.
    EXPECT_EQ(Fleet().shareModes.size(), 8u);
}

TEST_F(FleetScan, AFolderWithoutLogsIsEmptyAndOneThatCannotBeListedFails) {
    const fleet::ScanResult empty = fleet::ScanFolder(Fleet().folder, kNow);
    EXPECT_FALSE(empty.failure);
    EXPECT_TRUE(empty.folder.computers.empty());
    for (const win::DWORD error : {win::ERROR_PATH_NOT_FOUND, win::ERROR_ACCESS_DENIED}) {
        // The error stays set in the shared fake, which is why the listing that succeeds comes
        // first.
        Fleet().listError = error;
        const fleet::ScanResult failed = fleet::ScanFolder(Fleet().folder, kNow);
        ASSERT_TRUE(failed.failure);
        EXPECT_EQ(fleet::FailureText(*failed.failure),
                  "cannot read the folder (FindFirstFileExW: error " + std::to_string(error) + ")");
    }
}

// A whole file of just the limit is read; one byte more is refused.
TEST_F(FleetScan, ReadsAWholeFileUpToItsLimit) {
    // Two lines of six bytes, CR LF included, make the 12 bytes that the limits of 12 and 11 are
    // set around.
    Fleet().files[u"list.txt"] = Holding("PC-1\r\nPC-2\r\n");
    const fleet::FileBytes whole = fleet::ReadWholeFile(u"list.txt", 12);
    EXPECT_FALSE(whole.failure);
    EXPECT_EQ(whole.bytes, "PC-1\r\nPC-2\r\n");
    EXPECT_TRUE(fleet::ReadWholeFile(u"list.txt", 11).failure);
}

// A file of `size` bytes: `first`, then 'z' up to the CR LF before `last`.
FleetFile Huge(std::uint64_t size, const std::string& first, const std::string& last) {
    FleetFile huge;
    huge.size = size;
    // The bytes are worked out from their offset at each read, so no 10 GB are ever held. The
    // strings are captured by copy because the function outlives the arguments of Huge.
    huge.fill = [size, first, last](std::uint64_t offset, char* out, std::size_t count) {
        // The size must have room for both records and the CR LF between them; otherwise these
        // unsigned subtractions wrap round.
        const std::uint64_t lastAt = size - last.size();
        for (std::size_t i = 0; i < count;) {
            const std::uint64_t at = offset + i;
            if (at < first.size()) {
                out[i++] = first[at];
            } else if (at >= lastAt) {
                out[i++] = last[at - lastAt];
            } else if (at >= lastAt - 2) {
                out[i++] = at == lastAt - 2 ? '\r' : '\n';
            } else {
                // The run stops at the end of the buffer or at the CR, whichever is nearer. Both
                // are at least one byte away here, so the loop moves on each time.
                const auto run = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, lastAt - 2 - at));
                std::memset(out + i, 'z', run);
                i += run;
            }
        }
    };
    return huge;
}

// 10 GB: a record, a line of nearly 10 GB, a record; read in chunks, the long line skipped and counted, and
// no more allocations than for a file of 1 GB: memory does not grow with the file or its lines.
TEST_F(FleetScan, ReadsATenGigabyteFileInChunks) {
    const std::string first = Ok("PC-1");
    const std::string last(wrapper::LogRecord({2027, 1, 2, 9, 0, 0}, "PC-1", 1, "x"));
    constexpr std::uint64_t kGigabyte = 1024ULL * 1024 * 1024;
    long allocations[2] = {};
    for (const std::uint64_t size : {kGigabyte, 10 * kGigabyte}) {
        // The second size needs a fresh fake, or its listing and its count of bytes read would
        // include the first.
        fake::ResetFleet();
        Put(u"PC-1", Huge(size, first, last));
        fake::FailAllocationNumber(0);
        const fleet::ScanResult scan = fleet::ScanFolder(Fleet().folder, kNow);
        // Taken straight after the scan, before the checks below allocate strings of their own.
        allocations[size == kGigabyte ? 0 : 1] = fake::AllocationsCounted();
        ASSERT_EQ(scan.folder.computers.size(), 1u);
        const Computer& pc1 = scan.folder.computers[0];
        // The long line is read through to its end, not jumped over; that is how the record after
        // it is found.
        EXPECT_EQ(Fleet().bytesRead, size);
        EXPECT_EQ(Fleet().largestRead, 64u * 1024);
        EXPECT_EQ(pc1.runs, 2u);
        EXPECT_EQ(pc1.lastStatus, 1);
        EXPECT_EQ(fleet::NoteText(pc1.note), "1 line is too long for a record");
    }
    // Two counts of zero would be equal as well, so this shows that the counter was at work.
    EXPECT_GT(allocations[0], 0);
    EXPECT_EQ(allocations[0], allocations[1]);
}

TEST_F(FleetScan, ReadsAFolderOfAHundredThousandFiles) {
    constexpr std::size_t kFiles = 100'000;
    const auto nameOf = [](std::size_t i) {
        std::string name = std::to_string(i);
        // Padded to six digits, every name has nine characters: 42 gives PC-000042.
        return "PC-" + std::string(6 - name.size(), '0') + name;
    };
    Fleet().madeNames = kFiles;
    // This holds a reference to the local nameOf, so it may be called only while the test body
    // runs.
    Fleet().nameAt = [&](std::size_t i) { return fleet::Utf16(nameOf(i)) + u".log"; };
    Fleet().fileAt = [&](const std::u16string& path) -> std::optional<FleetFile> {
        // The nine characters after the last backslash are the computer's name, without its .log
        // ending.
        const std::string name = fleet::Utf8(path.substr(path.rfind(u'\\') + 1, 9));
        // The number decides the status: PC-000042 gives 42, a multiple of three, hence status 1;
        // PC-000043 gets 0.
        return Holding(std::string(wrapper::LogRecord(kJan2, name, std::stoi(name.substr(3)) % 3 == 0 ? 1 : 0, "r")));
    };
    const fleet::ScanResult scan = fleet::ScanFolder(Fleet().folder, kNow);
    ASSERT_FALSE(scan.failure);
    ASSERT_EQ(scan.folder.computers.size(), kFiles);
    std::size_t notRepaired = 0;
    for (const Computer& computer : scan.folder.computers) {
        // An assertion stops at the first bad computer instead of printing up to a hundred
        // thousand failures.
        ASSERT_TRUE(computer.hasRecord) << fleet::Utf8(computer.name);
        notRepaired += fleet::VerdictOf(computer, kNow, 7) == Verdict::NotRepaired ? 1U : 0U;
    }
    // The multiples of three from 0 to 99,999 are 33,333 and zero itself.
    EXPECT_EQ(notRepaired, 33'334u);
    // Every record bears the same day, the one before kNow's, so this single slot must account for
    // all the files.
    EXPECT_EQ(scan.folder.days.runs[88][0] + scan.folder.days.runs[88][1], kFiles);
}

}  // namespace
