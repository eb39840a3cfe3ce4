// A configuration whose archive passes 4 GB (Info-ZIP's zip then writes a
// zip64 archive on its own): saved and restored end to end, through the next
// start, with every file whole and the read-only, hidden and system bits of
// the boot file, the registry hives and the user files back as they were.
//
// It writes about 20 GB and takes minutes, so it runs only when asked:
//   VANTREL_LARGE_TESTS=1 build/tests/promise_tests --gtest_filter='LargeConfiguration.*'
#include "backup/save_process.h"
#include "kit/expected_texts.h"
#include "platform/file_attributes.h"
#include "promise/safe_under_test.h"
#include "restore/restore_process.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
namespace attributes = vantrel::platform::attributes;

namespace vantrel::promise {
namespace {

constexpr std::uintmax_t kLargeFileBytes = 800'000'000;
constexpr int kLargeFiles = 6; // 4.8 GB: past 4 GiB even where nothing packs
constexpr unsigned kKept = attributes::ReadOnly | attributes::Hidden | attributes::System;

// Bytes that do not pack, the same for the same seed.
class RandomBytes {
public:
    explicit RandomBytes(std::uint64_t seed)
        : state_(seed)
    {
    }

    void fill(std::vector<char>& buffer)
    {
        for (std::size_t at = 0; at < buffer.size(); at += sizeof(std::uint64_t)) {
            // splitmix64
            std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(buffer.data() + at, &z, std::min(sizeof z, buffer.size() - at));
        }
    }

private:
    std::uint64_t state_;
};

constexpr std::size_t kChunk = 1 << 20;

void writeRandomFile(const fs::path& path, std::uintmax_t size, std::uint64_t seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    RandomBytes bytes(seed);
    std::vector<char> buffer(kChunk);
    for (std::uintmax_t left = size; left > 0;) {
        bytes.fill(buffer);
        const auto now = static_cast<std::size_t>(std::min<std::uintmax_t>(left, buffer.size()));
        out.write(buffer.data(), static_cast<std::streamsize>(now));
        left -= now;
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// Where a file first differs from the bytes of its seed; empty when it holds
// them all and nothing more.
std::string differenceFromRandom(const fs::path& path, std::uintmax_t size, std::uint64_t seed)
{
    std::error_code error;
    const std::uintmax_t actual = fs::file_size(path, error);
    if (error)
        return "cannot be read: " + error.message();
    if (actual != size)
        return "holds " + std::to_string(actual) + " bytes, not " + std::to_string(size);
    std::ifstream in(path, std::ios::binary);
    RandomBytes bytes(seed);
    std::vector<char> expected(kChunk);
    std::vector<char> read(kChunk);
    for (std::uintmax_t at = 0; at < size;) {
        bytes.fill(expected);
        const auto now = static_cast<std::size_t>(std::min<std::uintmax_t>(size - at, kChunk));
        if (!in.read(read.data(), static_cast<std::streamsize>(now)))
            return "cut short at byte " + std::to_string(at);
        if (std::memcmp(read.data(), expected.data(), now) != 0)
            return "differs in the megabyte from byte " + std::to_string(at);
        at += now;
    }
    return {};
}

struct KeptFile {
    std::string belowDriveC;
    unsigned attributes;
    std::string bytes; // the small files' content; the large ones come from their seed
    std::uint64_t seed = 0;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LargeConfiguration, PastFourGigabytesSavesAndRestoresEveryFileWithItsAttributes)
{
    const char* wanted = std::getenv("VANTREL_LARGE_TESTS");
    if (!wanted || std::string_view(wanted) != "1")
        GTEST_SKIP() << "a configuration of 4.8 GB, about 20 GB of disk and some minutes: "
                        "set VANTREL_LARGE_TESTS=1 to run it";
    // The user files, the staging copy, the archive and the restore's staging
    // folder at once, and room to spare.
    const std::uintmax_t needed = 4 * kLargeFileBytes * kLargeFiles + 2'000'000'000;
    const std::uintmax_t available = fs::space(fs::temp_directory_path()).available;
    if (available < needed)
        GTEST_SKIP() << "needs " << needed / 1'000'000'000 << " GB free in " << fs::temp_directory_path() << ", has "
                     << available / 1'000'000'000 << " GB";

    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count())
             + " s";
    };
    SafeUnderTest sut;
    std::vector<KeptFile> kept = {
        {"MSDOS.SYS", kKept, {}},
        {"WINDOWS/SYSTEM.DAT", kKept, {}},
        {"WINDOWS/USER.DAT", attributes::ReadOnly | attributes::Hidden, {}},
    };
    for (auto& file : kept) {
        file.bytes = readAll(sut.hostPath(file.belowDriveC));
        platform::writeHostAttributes(sut.hostPath(file.belowDriveC), file.attributes);
    }
    // Every combination of the three bits on the user files; the last ones
    // lie past 4 GB in the archive, where only zip64 fields say where.
    constexpr std::array<unsigned, kLargeFiles> kLargeAttributes
        = {attributes::Normal,   attributes::System, attributes::Hidden | attributes::System,
           attributes::ReadOnly, attributes::Hidden, kKept};
    auto& state = sut.program().dataForSetUp();
    for (int i = 0; i < kLargeFiles; ++i) {
        const std::string name = "Disk image " + std::to_string(i + 1) + ".img";
        KeptFile file {"My Documents/Images/" + name,
                       kLargeAttributes[static_cast<std::size_t>(i)],
                       {},
                       static_cast<std::uint64_t>(4000 + i)};
        writeRandomFile(sut.hostPath(file.belowDriveC), kLargeFileBytes, file.seed);
        platform::writeHostAttributes(sut.hostPath(file.belowDriveC), file.attributes);
        state.userFiles.add("C:\\My Documents\\Images\\" + name);
        kept.push_back(std::move(file));
    }
    std::cout << "[          ] user files written after " << seconds() << std::endl;

    // The save.
    state.selectedSlot = 0;
    WaitingDisplay saveDisplay(sut.services());
    backup::SaveProcess save(sut.services(), sut.program(), saveDisplay);
    save.setPause([](std::chrono::microseconds) {});
    save.run("Large48GB");
    ASSERT_EQ(sut.boxes().asked().size(), 1u);
    ASSERT_EQ(sut.boxes().asked().front().text, vantrel::testing::texts::kSavedSuccessfully);
    const fs::path archive = sut.fixture().programFolder() / "Config1.vtz";
    ASSERT_GT(fs::file_size(archive), std::uintmax_t {1} << 32) << "the archive needs no zip64";
    std::cout << "[          ] saved after " << seconds() << ": Config1.vtz of " << fs::file_size(archive) << " bytes"
              << std::endl;

    // Everything changes or goes: the large files are gone, the others
    // differ and have lost their attributes.
    for (const auto& file : kept) {
        const fs::path path = sut.hostPath(file.belowDriveC);
        if (file.seed != 0) {
            platform::writeHostAttributes(path, attributes::Normal);
            fs::remove(path);
        } else {
            platform::writeHostAttributes(path, attributes::Normal);
            sut.writeFile(file.belowDriveC, "changed since the save\r\n");
        }
    }

    // The restore of everything, as the dialog offers it.
    sut.boxes().reset();
    sut.boxes().setNextAnswer(services::MessageAnswer::Yes);
    sut.boxes().setNextAnswer(services::MessageAnswer::Yes);
    sut.program().clickRestoreList(0);
    WaitingDisplay restoreDisplay(sut.services());
    bool restartAsked = false;
    std::unique_ptr<restore::RestoreProcess> process;
    restore::RestoreHooks hooks;
    hooks.hideDialog = [] {};
    hooks.showRebootWindow = [] {};
    hooks.pause = [](std::chrono::microseconds) {};
    hooks.exitWindows = [&](unsigned, unsigned) {
        restartAsked = true;
        return true;
    };
    hooks.showDialogModally = [&] {
        if (restartAsked)
            return;
        auto& dialog = sut.program().dataForSetUp().restore;
        dialog.userFileSelected.assign(dialog.userFiles.size(), true);
        process->StartRestore();
    };
    process = std::make_unique<restore::RestoreProcess>(sut.services(), sut.program(), restoreDisplay, hooks);
    process->RestoreRequest();
    std::vector<std::string> boxes;
    for (const auto& box : sut.boxes().asked())
        boxes.push_back(box.text.substr(0, box.text.find('\r')));
    EXPECT_EQ(boxes, (std::vector<std::string> {"Are you sure to restore the ", "Your system will be restarted"}));
    ASSERT_TRUE(restartAsked) << "the restore did not reach the restart";
    std::cout << "[          ] restored after " << seconds() << std::endl;

    EXPECT_EQ(sut.nextStart(), std::vector<std::string> {});
    EXPECT_EQ(sut.handOffLeft(), std::vector<std::string> {});
    for (const auto& file : kept) {
        const fs::path path = sut.hostPath(file.belowDriveC);
        if (file.seed != 0)
            EXPECT_EQ(differenceFromRandom(path, kLargeFileBytes, file.seed), "") << file.belowDriveC;
        else
            EXPECT_EQ(readAll(path), file.bytes) << file.belowDriveC;
        EXPECT_EQ(platform::readHostAttributes(path) & kKept, file.attributes) << file.belowDriveC;
    }
    std::cout << "[          ] checked after " << seconds() << std::endl;
}

} // namespace
} // namespace vantrel::promise
