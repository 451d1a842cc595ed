// Bad input of every kind, through the plug-in's exports as the host gives
// it: each case ends with its message and status, creates only what it
// says and leaves every other file and folder as it was.
#include "ReliabilitySupport.h"

#include "history/HistoryFixtures.h"

#include "codec/CompressionTypes.h"
#include "platform/FaultInjection.h"
#include "plugin/JobMessages.h"
#include "plugin/ZipExports.h"
#include "plugin/ZipTypes.h"

#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

// These texts are compared with the captured messages as part of a JobOutcome, so they must match
// character for character. Which one appears tells how far a job got: the source couldn't be
// opened, the destination couldn't be opened, or the source opened but its content broke off or
// made no sense.
const char* const OPEN_SOURCE = "Couldn't open file!";
const char* const OPEN_TARGET = "Couldn't open!";
const char* const READ_SOURCE = "Couldn't read file!";

// Takes its first argument by value and returns it, so nested calls such as those in Container
// move the growing buffer along instead of copying it at every level.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Works through resize, so a size above data.size() would append zero bytes instead of cutting.
// Callers that want a damaged file must pass a size below the current one.
Bytes Cut(Bytes data, size_t nSize)
{
    data.resize(nSize);
    return data;
}

// Lowest byte first, whatever the byte order of the machine: 1000 is 0x000003E8 and gives E8 03 00
// 00. The casts drop the higher bits.
Bytes Le32(uint32_t n)
{
    return {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)};
}

// nType indexes the table directly, so it must be one of the COMPRESS_ codec types. The length
// comes from COMPRESS_MAGIC_SIZE and not from a terminator.
Bytes Magic(int nType)
{
    return Bytes(g_szCompressionMagic[nType], g_szCompressionMagic[nType] + COMPRESS_MAGIC_SIZE);
}

// A container of the type with the given counters and payload.
Bytes Container(int nType, uint32_t nData, uint32_t nPayload, const Bytes& payload)
{
    return Cat(Cat(Cat(Magic(nType), Le32(nData)), Le32(nPayload)), payload);
}

// The container must hold at least COMPRESS_HEADER_SIZE bytes; with fewer, the first iterator
// would lie past the end.
Bytes PayloadOf(const Bytes& container)
{
    return Bytes(container.begin() + COMPRESS_HEADER_SIZE, container.end());
}

// Gives the key form that snapshots are compared by: relative to the root and with forward slashes
// on every platform. Needed for targets whose folders PathOfLength chooses, where no literal name
// can be written down.
std::string Rel(const std::string& root, const std::string& path)
{
    return std::filesystem::relative(path, root).generic_string();
}

// Month first, padded with zeros, as the start date of a batch expansion is given. A date with a
// four-digit year takes 10 characters, which the cases at the date field's capacity build on.
std::string DateText(const TzDateTime& day)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d/%02d/%04d", day.nMonth, day.nDay, day.nYear);
    return sz;
}

// One row of the table that the test runs. The loop calls setup (may be empty), takes a snapshot,
// calls run, compares its result with expected, and then asks created (may be empty, meaning no
// new file) what may have appeared. The functions run long after the row was built, so they must
// capture what they need by value and take the folder from root.
struct BadInputCase {
    std::string name;
    std::function<void(const std::string& root)> setup;
    std::function<JobOutcome(const std::string& root)> run;
    JobOutcome expected;
    // What the case may create: path relative to the root, and content.
    std::function<FolderSnapshot(const std::string& root)> created;
    // Set for a case that relies on the file system refusing access; the loop leaves it out where
    // permissions don't hold the current user back.
    bool bNeedsPermissions = false;
};

JobOutcome Job(int nStart, int nStatus, std::vector<std::string> messages = {})
{
    JobOutcome o;
    o.nStart = nStart;
    o.nStatus = nStatus;
    o.messages = std::move(messages);
    return o;
}

// TranscodeFile called directly, for paths longer than a job's fields:
// nStart -1, nStatus its BOOL.
JobOutcome Transcode(const std::string& source, const std::string& target, int nType)
{
    JobOutcome o;
    MessageCapture messages;
    // The temporary strings live until the end of this full expression, so both pointers stay
    // valid for the whole call. The capture must exist before the call and be read after it.
    o.nStatus = TranscodeFile(TzFromUtf8(source).c_str(), TzFromUtf8(target).c_str(), nType);
    o.messages = messages.Messages();
    return o;
}

JobOutcome SingleJob(int nOperation, const std::string& source, const std::string& target)
{
    return RunZipJob(nOperation, 0, TZTEXT(""), TzFromUtf8(source).c_str(), TzFromUtf8(target).c_str(), -1, 0);
}

// nDays is an age here: with 30, a history file dated 40 days ago is due. The group -1 takes in
// every group, while a value such as 0x0A picks one.
JobOutcome BatchCompress(const std::string& folder, int nGroup, int nDays)
{
    return RunZipJob(ZIP_OP_COMPRESS, ZIP_MODE_BATCH, TZTEXT(""), TzFromUtf8(folder).c_str(), TZTEXT(""), nGroup,
                     nDays);
}

// Unlike in BatchCompress, nDays is a number of days counted from date, so 1 covers just the day
// named.
JobOutcome BatchExpand(const std::string& folder, const std::string& date, int nGroup, int nDays)
{
    return RunZipJob(ZIP_OP_DECOMPRESS, ZIP_MODE_BATCH, TzFromUtf8(date).c_str(), TzFromUtf8(folder).c_str(),
                     TZTEXT(""), nGroup, nDays);
}

// First fills the table of cases, then runs them in one loop, each in a ScratchFolder of its own.
// Several blocks push the same BadInputCase repeatedly and change it in between: a field that
// isn't assigned again keeps its value from the case before. Moving, adding or removing a case in
// such a block can therefore change what the next ones set up or expect.
TEST(BadInputTest, EachCaseGivesItsMessageOrStatusAndTouchesNothingElse)
{
    const JobOutcome done = Job(ZIP_START_OK, ZIP_STATUS_DONE);
    const JobOutcome stopped = Job(ZIP_START_OK, ZIP_STATUS_STOPPED);
    // Refused calls leave the status of the job before: every case starts
    // after one that ended with 2.
    const JobOutcome refused = Job(ZIP_START_BAD_TEXT, ZIP_STATUS_DONE);
    // A file that fails doesn't change how the job ends: start and status equal those of done, and
    // the message alone tells the two apart.
    auto failed = [](const char* pszMessage) { return Job(ZIP_START_OK, ZIP_STATUS_DONE, {pszMessage}); };
    auto transcoded = [](BOOL bOk, std::vector<std::string> messages = {}) {
        return Job(-1, bOk, std::move(messages));
    };

    const Bytes abc = BytesOf("abc");
    // History-like content that fills more than one 32000-byte buffer.
    const Bytes history = Cat(RepetitiveText(70000), PseudoRandomBytes(3000, 8));
    const int codecs[] = {COMPRESS_LZW, COMPRESS_LZSS, COMPRESS_HUFFMAN};
    const char* const codecNames[] = {"LZW", "LZSS", "Huffman"};

    const int64_t nNow = TzCurrentTime();
    // 40 days against the limit of 30 used below leaves ten days of margin, so a midnight passing
    // during the test makes no difference to the compression cases.
    const TzDateTime oldDay = DaysBefore(nNow, 40);
    // The first 8 characters are the name without its extension: two hexadecimal digits for the
    // group, then the date. Other names for the same day are built from this stem.
    const std::string old = HistoryName(0x0A, oldDay), oldStem = old.substr(0, 8);

    std::vector<BadInputCase> cases;
    // One source file "src", expanded to "dst": the case names what src holds.
    auto expandCase = [&](std::string name, Bytes source, JobOutcome expected, const Bytes* pResult = nullptr) {
        BadInputCase c;
        c.name = std::move(name);
        c.setup = [source](const std::string& root) { WriteWholeFile(root + "/src", source); };
        c.run = [](const std::string& root) { return SingleJob(ZIP_OP_DECOMPRESS, root + "/src", root + "/dst"); };
        c.expected = expected;
        if (pResult) {
            // Copied out of the pointer so that the stored function owns its bytes. A null pResult
            // means that no "dst" may appear, whereas a pointer to an empty Bytes demands a "dst"
            // of zero length.
            Bytes result = *pResult;
            c.created = [result](const std::string&) { return FolderSnapshot {{"dst", result}}; };
        }
        cases.push_back(c);
    };

    // --- damaged containers ---
    const Bytes lzwAbc = PackedAs(COMPRESS_LZW, abc);
    const Bytes empty;
    // Two bytes follow the magic where two counters of four bytes belong, so even the data size is
    // incomplete.
    expandCase("header ends inside the size fields", Cat(Magic(COMPRESS_LZW), {3, 0}), failed(READ_SOURCE));
    expandCase("magic and nothing else", Magic(COMPRESS_HUFFMAN), failed(READ_SOURCE));
    expandCase("header without its payload", Cut(lzwAbc, COMPRESS_HEADER_SIZE), failed(READ_SOURCE));
    expandCase("both sizes 0, as a writer leaves them that never closed",
               Container(COMPRESS_LZW, 0, 0, PayloadOf(lzwAbc)), failed(READ_SOURCE));
    // Differs from the case above in the payload counter alone: 0 and 4 is a valid file of no data
    // and must create an empty "dst", while 0 and 0 is refused.
    expandCase("data size 0: the header decides", Container(COMPRESS_LZW, 0, 4, PayloadOf(lzwAbc)), done, &empty);
    expandCase("payload size 0: readers go by the data size", Container(COMPRESS_LZW, 3, 0, PayloadOf(lzwAbc)), done,
               &abc);
    expandCase("payload size 0xFFFFFFFF", Container(COMPRESS_LZW, 3, 0xFFFFFFFFu, PayloadOf(lzwAbc)), done, &abc);
    // The payload decodes to the 3 bytes of "abc" and then ends, 997 short of what the header
    // promises. No partial "dst" may remain.
    expandCase("data size above what the payload holds", Container(COMPRESS_LZW, 1000, 4, PayloadOf(lzwAbc)),
               failed(READ_SOURCE));
    expandCase("data size 0xFFFFFFFF", Container(COMPRESS_LZW, 0xFFFFFFFFu, 4, PayloadOf(lzwAbc)), failed(READ_SOURCE));
    for (int i = 0; i < 3; ++i) {
        const Bytes small = PackedAs(codecs[i], abc), big = PackedAs(codecs[i], history);
        const std::string codec = codecNames[i];
        // 24 bits of payload: the third byte's code is cut short.
        expandCase(codec + ": the file ends inside a code", Cut(small, COMPRESS_HEADER_SIZE + 3), failed(READ_SOURCE));
        // Half of the whole file, header included. The header survives with its full data size, so
        // the shortage shows up while decoding, after some output may already have been produced.
        expandCase(codec + ": payload cut in half", Cut(big, big.size() / 2), failed(READ_SOURCE));
        // The first 8 characters fall where the counters belong. Laid out as in Container, "thes"
        // is a data size of 0x73656874, about 1.9 billion bytes, with 44 characters left to
        // decode.
        expandCase(codec + ": garbage after the magic",
                   Cat(Magic(codecs[i]), BytesOf("these bytes were never written by any codec of ours.")),
                   failed(READ_SOURCE));
        // As written: LZW and LZSS files end inside their end code.
        expandCase(codec + ": whole", big, done, &history);
    }
    // Without an exact magic the file counts as uncompressed, and expanding it copies it byte for
    // byte, the near-magic included.
    expandCase("nearly a magic: a plain file", BytesOf("**++LZW!abc"), done, nullptr);
    // Amends the case that expandCase has just pushed, so nothing may be pushed between these two
    // lines.
    cases.back().created = [](const std::string&) { return FolderSnapshot {{"dst", BytesOf("**++LZW!abc")}}; };

    // --- sources, folders and destinations that are not what they should be ---
    for (int nOperation : {ZIP_OP_COMPRESS, ZIP_OP_DECOMPRESS}) {
        BadInputCase c;
        c.name = std::string("source is a folder (") + (nOperation == ZIP_OP_COMPRESS ? "compress" : "expand") + ")";
        c.setup = [](const std::string& root) { std::filesystem::create_directory(root + "/src"); };
        c.run = [nOperation](const std::string& root) { return SingleJob(nOperation, root + "/src", root + "/dst"); };
        c.expected = failed(OPEN_SOURCE);
        cases.push_back(c);
    }
    {
        BadInputCase c;
        c.name = "destination folder does not exist";
        c.setup = [history](const std::string& root) { WriteWholeFile(root + "/src", history); };
        c.run = [](const std::string& root) {
            // The missing folder must not be made on the way: a "no-such-folder" left behind would
            // be a new file system entry, and the job has to report the target instead.
            return SingleJob(ZIP_OP_COMPRESS, root + "/src", root + "/no-such-folder/dst");
        };
        c.expected = failed(OPEN_TARGET);
        cases.push_back(c);
    }
    {
        BadInputCase c;
        c.name = "batch: a history file that is a folder";
        // A folder that bears a perfect history file name. The job passes over it without a
        // message, unlike the single job above, which reports a folder given as its source.
        c.setup = [old](const std::string& root) { std::filesystem::create_directory(root + "/" + old); };
        c.run = [](const std::string& root) { return BatchCompress(root, -1, 30); };
        c.expected = done;
        cases.push_back(c);
    }
    {
        BadInputCase c;
        c.name = "batch compression of a missing folder";
        // There is no setup, and the loop allows for that. The two directions differ on a missing
        // folder: compression finds nothing to do and ends as done, expansion ends as stopped.
        c.run = [](const std::string& root) { return BatchCompress(root + "/missing", -1, 30); };
        c.expected = done;
        cases.push_back(c);
        c.name = "batch expansion of a missing folder";
        c.run = [oldDay](const std::string& root) { return BatchExpand(root + "/missing", DateText(oldDay), -1, 1); };
        c.expected = stopped;
        cases.push_back(c);
    }
    {
        BadInputCase c;
        c.name = "unreadable history file (permissions)";
        c.bNeedsPermissions = true;
        c.setup = [old, history](const std::string& root) {
            WriteWholeFile(root + "/" + old, history);
            std::filesystem::permissions(root + "/" + old, std::filesystem::perms::none);
        };
        c.run = [](const std::string& root) { return BatchCompress(root, -1, 30); };
        c.expected = failed(OPEN_SOURCE);
        cases.push_back(c);
        // The same refusal from the platform, for every user (root included).
        c.name = "unreadable history files (every open refused)";
        c.bNeedsPermissions = false;
        c.setup = [old, history](const std::string& root) {
            WriteWholeFile(root + "/" + old, history);
            // The same day under group 0B gives the job a second file. Two messages are expected,
            // which shows that the job goes on after the first refusal.
            WriteWholeFile(root + "/0B" + old.substr(2), history);
        };
        c.run = [](const std::string& root) {
            TzArmFault(TZ_FAULT_OPEN, TZ_FAULT_EVERY, EACCES);
            JobOutcome o = BatchCompress(root, -1, 30);
            // An EXPECT lets the function go on to TzDisarmFault. If the fault stayed armed, the
            // checks that follow in the loop would have their own opens refused.
            EXPECT_GT(TzFaultsFired(), 0) << "no open was refused";
            TzDisarmFault();
            return o;
        };
        c.expected = Job(ZIP_START_OK, ZIP_STATUS_DONE, {OPEN_SOURCE, OPEN_SOURCE});
        cases.push_back(c);
    }

    // --- names the jobs must leave alone ---
    {
        BadInputCase c;
        c.name = "batch compression: names with odd extensions";
        // Each name misses the pattern of stem plus ".hst" in one respect: capitals, a longer or
        // shorter extension, a leftover partial name, a stem of 6 characters, letters in place of
        // the date, or a trailing blank.
        const std::vector<std::string> odd = {oldStem + ".HST",
                                              oldStem + ".Hst",
                                              oldStem + ".hst.bak",
                                              oldStem + ".hs",
                                              oldStem + ".hstx",
                                              oldStem + ".hsz.tarnzip-partial",
                                              oldStem.substr(0, 6) + ".hst",
                                              "0AXXXXXX.hst",
                                              oldStem + ".hst "};
        c.setup = [odd, history](const std::string& root) {
            for (const std::string& name : odd)
                WriteWholeFile(root + "/" + name, history);
        };
        // Asks for the very group that the names begin with, so it is their form and not the group
        // filter that must keep them out.
        c.run = [](const std::string& root) { return BatchCompress(root, 0x0A, 30); };
        c.expected = done;
        cases.push_back(c);
        c.name = "batch expansion: names with odd extensions";
        const Bytes packed = PackedAs(COMPRESS_LZW, history);
        c.setup = [oldStem, packed](const std::string& root) {
            WriteWholeFile(root + "/" + oldStem + ".HSZ", packed);
            WriteWholeFile(root + "/" + oldStem + ".hsz.tarnzip-partial", packed);
        };
        c.run = [oldDay](const std::string& root) { return BatchExpand(root, DateText(oldDay), 0x0A, 1); };
        c.expected = done; // the day has a compressed file, in capitals: found, and left alone
        cases.push_back(c);
    }
    {
        BadInputCase c;
        c.name = "batch compression: group above 255";
        c.setup = [old, history](const std::string& root) { WriteWholeFile(root + "/" + old, history); };
        // The group is two hexadecimal digits in a file name, so 255 (FF) is the highest; 256
        // would need three. The file in the folder is old enough to be compressed, which would
        // show if the value were cut down to some other group or taken as all groups.
        c.run = [](const std::string& root) { return BatchCompress(root, 256, 30); };
        c.expected = stopped;
        cases.push_back(c);
        c.name = "batch expansion: group above 255";
        const Bytes packed = PackedAs(COMPRESS_LZW, history);
        c.setup = [oldStem, packed](const std::string& root) { WriteWholeFile(root + "/" + oldStem + ".hsz", packed); };
        // expected is still stopped from the compression case above.
        c.run = [oldDay](const std::string& root) { return BatchExpand(root, DateText(oldDay), 300, 1); };
        cases.push_back(c);
    }

    // --- texts at and over the capacity of every buffer ---
    // Where the platform's files stop short of a capacity, the case at it
    // ends as any path the platform refuses: its message, nothing written.
    const size_t nMax = COMPRESS_MAX_PATH - 1;
    // With an empty target the result is the suffix alone, so its size is what the temporary name
    // adds to any destination.
    const size_t nSuffix = TranscodeTempPath(TZTEXT("")).size();
    bool bJobPaths, bCodecPaths;
    {
        // Asked before the cases are built, because their expected outcomes are chosen from the
        // answers.
        ScratchFolder probe;
        bJobPaths = PlatformTakesPathsOf(probe.Path(), ZIP_PATH_CHARS - 1);
        bCodecPaths = PlatformTakesPathsOf(probe.Path(), nMax);
    }
    {
        const Bytes packed = PackedAs(COMPRESS_LZW, history);
        BadInputCase c;
        c.name = "job source path of 511 characters";
        c.setup = [history](const std::string& root) {
            WriteWholeFile(PathOfLength(root, ZIP_PATH_CHARS - 1), history);
        };
        c.run = [](const std::string& root) {
            return SingleJob(ZIP_OP_COMPRESS, PathOfLength(root, ZIP_PATH_CHARS - 1), root + "/dst");
        };
        c.expected = bJobPaths ? done : failed(OPEN_SOURCE);
        c.created = [packed](const std::string&) { return FolderSnapshot {{"dst", packed}}; };
        if (!bJobPaths)
            c.created = nullptr;
        cases.push_back(c);

        c.name = "job target path of 511 characters";
        c.setup = [history](const std::string& root) {
            WriteWholeFile(root + "/src", history);
            // The result is dropped: the call is here for the folders it makes. They are then part
            // of the snapshot taken before the run, and the target file is the one new entry.
            PathOfLength(root, ZIP_PATH_CHARS - 1);
        };
        c.run = [](const std::string& root) {
            return SingleJob(ZIP_OP_COMPRESS, root + "/src", PathOfLength(root, ZIP_PATH_CHARS - 1));
        };
        // expected is not set on the good path; it is still done from the case above, which holds
        // exactly when bJobPaths is true.
        c.created = [packed](const std::string& root) {
            return FolderSnapshot {{Rel(root, PathOfLength(root, ZIP_PATH_CHARS - 1)), packed}};
        };
        if (!bJobPaths) {
            c.expected = failed(OPEN_TARGET);
            c.created = nullptr;
        }
        cases.push_back(c);

        c.name = "job paths of 512 characters";
        c.created = nullptr;
        c.run = [](const std::string& root) {
            // The overlong path is tried as source and as target. "src", written by the setup kept
            // from the case above, is the other side each time, so a first call that wasn't
            // refused could overwrite it and the snapshots would differ.
            const TzString src = TzFromUtf8(root + "/src"), over = TzFromUtf8(PathOfLength(root, ZIP_PATH_CHARS));
            JobOutcome a = RunZipJob(ZIP_OP_COMPRESS, 0, TZTEXT(""), over.c_str(), src.c_str(), -1, 0);
            JobOutcome b = RunZipJob(ZIP_OP_COMPRESS, 0, TZTEXT(""), src.c_str(), over.c_str(), -1, 0);
            // Folds two outcomes into one. If they differ, the result is one that no case expects,
            // so the comparison fails with a readable message.
            return a == b ? a : Job(-1, -1, {"the two refusals differ"});
        };
        c.expected = refused;
        cases.push_back(c);

        c.name = "batch folder of 511 characters: no room for the separator";
        c.setup = [old, history](const std::string& root) {
            const std::string folder = PathOfLength(root, ZIP_PATH_CHARS - 1);
            std::filesystem::create_directory(folder);
            WriteWholeFile(folder + "/" + old, history);
        };
        // The folder fits its field, so the call isn't refused. Adding a separator makes 512
        // characters, which leaves no room for the terminator, and the job stops before it reaches
        // the file inside.
        c.run = [](const std::string& root) { return BatchCompress(PathOfLength(root, ZIP_PATH_CHARS - 1), -1, 30); };
        c.expected = stopped;
        cases.push_back(c);

        // A start date with trailing blanks up to the field's capacity.
        c.name = "start date of 63 characters";
        c.setup = [oldStem, packed](const std::string& root) { WriteWholeFile(root + "/" + oldStem + ".hsz", packed); };
        c.run = [oldDay](const std::string& root) {
            std::string date = DateText(oldDay);
            // The 10 characters of the date are followed by 53 blanks, which fill the field up to
            // its terminator. The blanks must not keep the date from being understood.
            date.resize(ZIP_DATE_CHARS - 1, ' ');
            return BatchExpand(root, date, -1, 1);
        };
        c.expected = done;
        c.created = [old, history](const std::string&) { return FolderSnapshot {{old, history}}; };
        cases.push_back(c);

        c.name = "start date of 64 characters";
        // One blank more and the terminator no longer fits. The compressed file from the setup
        // above is still there, so a call that was accepted after all would expand it and be
        // noticed.
        c.run = [oldDay](const std::string& root) {
            std::string date = DateText(oldDay);
            date.resize(ZIP_DATE_CHARS, ' ');
            return BatchExpand(root, date, -1, 1);
        };
        c.expected = refused;
        c.created = nullptr;
        cases.push_back(c);

        // The codec keeps the path for its header patch; the destination is
        // written under its name plus ".tarnzip-partial" first.
        c.name = "codec path: source at capacity";
        c.setup = [history](const std::string& root) { WriteWholeFile(PathOfLength(root, nMax), history); };
        c.run = [](const std::string& root) {
            return Transcode(PathOfLength(root, nMax), root + "/dst", COMPRESS_LZW);
        };
        c.expected = bCodecPaths ? transcoded(TRUE) : transcoded(FALSE, {OPEN_SOURCE});
        c.created = [packed](const std::string&) { return FolderSnapshot {{"dst", packed}}; };
        if (!bCodecPaths)
            c.created = nullptr;
        cases.push_back(c);

        c.name = "codec path: source over capacity";
        c.setup = [](const std::string& root) { PathOfLength(root, nMax + 1); };
        c.run = [](const std::string& root) {
            return Transcode(PathOfLength(root, nMax + 1), root + "/dst", COMPRESS_LZW);
        };
        c.expected = transcoded(FALSE, {OPEN_SOURCE});
        c.created = nullptr;
        cases.push_back(c);

        c.name = "codec path: destination whose partial name is at capacity";
        c.setup = [history, nSuffix](const std::string& root) {
            WriteWholeFile(root + "/src", history);
            PathOfLength(root, nMax - nSuffix);
        };
        c.run = [nSuffix](const std::string& root) {
            // The final name is shorter than the limit by nSuffix, so the temporary name comes to
            // exactly nMax characters, the longest that fits.
            return Transcode(root + "/src", PathOfLength(root, nMax - nSuffix), COMPRESS_LZW);
        };
        c.expected = bCodecPaths ? transcoded(TRUE) : transcoded(FALSE, {OPEN_TARGET});
        c.created = [packed, nSuffix](const std::string& root) {
            return FolderSnapshot {{Rel(root, PathOfLength(root, nMax - nSuffix)), packed}};
        };
        if (!bCodecPaths)
            c.created = nullptr;
        cases.push_back(c);

        c.name = "codec path: destination whose partial name is over capacity";
        c.setup = [history, nSuffix](const std::string& root) {
            WriteWholeFile(root + "/src", history);
            PathOfLength(root, nMax - nSuffix + 1);
        };
        c.run = [nSuffix](const std::string& root) {
            // One character more: the final name would still fit by itself, but its temporary name
            // has nMax + 1 characters. The conversion must fail as a target that can't be opened,
            // and not write under a shortened name.
            return Transcode(root + "/src", PathOfLength(root, nMax - nSuffix + 1), COMPRESS_LZW);
        };
        c.expected = transcoded(FALSE, {OPEN_TARGET});
        c.created = nullptr;
        cases.push_back(c);
    }

    bool bPermissionsBite;
    {
        ScratchFolder probe;
        bPermissionsBite = PermissionsBite(probe.Path());
    }
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bNeedsPermissions && !bPermissionsBite) {
            // Printed, not skipped through GoogleTest: a GTEST_SKIP here would end the whole test
            // and drop the remaining cases.
            std::printf("note: case \"%s\" left out: this user reads any file (root); the fault seam covers it\n",
                        c.name.c_str());
            continue;
        }
        ScratchFolder folder;
        if (c.setup)
            c.setup(folder.Path());
        const FolderSnapshot before = SnapshotOf(folder.Path());
        // Gives every case the same starting status. A refused call leaves it alone, so refused
        // can't be compared without this job. It runs after the snapshot, so a file it touched
        // would be noticed as well.
        ASSERT_EQ(RunZipJob(9, 0, TZTEXT(""), TZTEXT(""), TZTEXT(""), -1, 0), done) << "the job before";

        // A wrong outcome doesn't end the case; the folder checks below still run and show what
        // the job did to the files.
        EXPECT_EQ(c.run(folder.Path()), c.expected);

        const FolderSnapshot after = SnapshotOf(folder.Path());
        // Called after the run with this case's folder, since long target names depend on the
        // root. An empty function gives an empty snapshot, which makes any new entry an error.
        const FolderSnapshot created = c.created ? c.created(folder.Path()) : FolderSnapshot();
        for (const auto& entry : before) {
            auto it = after.find(entry.first);
            EXPECT_TRUE(it != after.end() && it->second == entry.second) << entry.first << " was changed or removed";
        }
        // Looks for entries that are new. Those that setup made are passed over, having been
        // compared in the loop above.
        for (const auto& entry : after) {
            if (before.count(entry.first))
                continue;
            auto it = created.find(entry.first);
            EXPECT_TRUE(it != created.end()) << entry.first << " was created";
            if (it != created.end()) {
                EXPECT_TRUE(it->second == entry.second) << entry.first << " holds " << HexOf(entry.second);
            }
        }
        // Starts from the expected files, because one that never appeared is missing from after
        // and would slip through both loops above. Reading through the platform layer also shows
        // that the file can be opened under its full path.
        for (const auto& entry : created) {
            Bytes data;
            EXPECT_TRUE(ReadThroughPlatform(folder.Path() + "/" + entry.first, &data) && data == entry.second)
                << entry.first << " was not created as it should be";
        }
        // Gives back the rights that a setup took away before ScratchFolder goes out of scope. A
        // folder gets its rights before the iterator steps into it. Errors go to ec instead of
        // being thrown, and increment overwrites ec, so a single entry that can't be changed
        // doesn't end the walk, while a failure of the walk itself does.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder.Path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    }
}

} // namespace
