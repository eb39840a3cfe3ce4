/*
 * Gives the inspect tests a world built on the save tests' world. saveSlot makes real saves, and
 * run calls a cli command function with a CommandContext over string streams, returning its exit
 * code and both streams as an Outcome. list, show, verify and diff wrap the four commands through
 * run. setManifestLine rewrites one line of a saved manifest, and snapshot records the machine
 * folder so a test can show a command changed nothing.
 */
#pragma once

// The commands that only look, run over real saves of the template machine.
#include "backup/save_fixture.h"
#include "cli/command_context.h"
#include "cli/inspect_commands.h"
#include "kit/temp_dir.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing::inspect_tests {

namespace fs = std::filesystem;

// What one command gave: its exit code and both streams.
struct Outcome {
    // Stays -1 unless run sets it from the command.
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const { return lines(out); }
    std::vector<std::string> errLines() const { return lines(err); }
    // Parses only the out stream; nlohmann throws if it is not valid JSON.
    nlohmann::json json() const { return nlohmann::json::parse(out); }

    // Splits on '\n' only: a trailing newline adds no empty last line, and a '\r' would stay in
    // its line.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

struct InspectWorld : save_tests::SaveWorld {
    // Saves slot `slot` (1 to 5) with the selection the state holds now.
    void saveSlot(int slot, const std::string& description)
    {
        // selectedSlot counts from 0, so slot 1 is stored as 0.
        state().selectedSlot = slot - 1;
        // Cleared before the save so the only box afterwards must be kSaved, and cleared after it
        // so later checks start empty.
        fixture.boxes().clear();
        save.run(description);
        ASSERT_EQ(boxes(), std::vector<services::MessageBoxRequest> {save_tests::kSaved}) << description;
        fixture.boxes().clear();
    }

    template <typename Command> Outcome run(Command command)
    {
        std::ostringstream out;
        std::ostringstream err;
        cli::CommandContext ctx {fixture.machine().machine(), fixture.services(), catalogue, out, err};
        Outcome outcome;
        outcome.exitCode = command(ctx);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    Outcome list(bool json = false)
    {
        // The lambda captures by reference, which is sound because run calls it before returning.
        return run([&](cli::CommandContext& ctx) { return cli::listSlots(ctx, json); });
    }
    Outcome show(int slot, bool json = false)
    {
        return run([&](cli::CommandContext& ctx) { return cli::showConfiguration(ctx, slot, json); });
    }
    Outcome verify(int slot, bool json = false)
    {
        return run([&](cli::CommandContext& ctx) { return cli::verifyConfiguration(ctx, slot, json); });
    }
    Outcome diff(int slot, bool json = false, bool content = false)
    {
        return run([&](cli::CommandContext& ctx) { return cli::diffConfiguration(ctx, slot, json, content); });
    }

    fs::path c() { return fixture.machine().driveC(); }

    // Replaces line `number` (from 1) of a manifest.
    void setManifestLine(int slot, std::size_t number, const std::string& text)
    {
        const fs::path path = program("Config" + std::to_string(slot) + ".ini");
        std::vector<std::string> lines;
        std::string bytes = readBytes(path);
        std::size_t start = 0;
        // Splits on CRLF: "a\r\nb" gives "a" and "b", and "a\r\n" gives only "a"; a last piece
        // without CRLF is kept whole.
        while (start < bytes.size()) {
            const auto end = bytes.find("\r\n", start);
            lines.push_back(bytes.substr(start, end - start));
            start = end == std::string::npos ? bytes.size() : end + 2;
        }
        // Pads with empty lines, so a line past the end, such as 18 of a shorter manifest, can be
        // set.
        while (lines.size() < number)
            lines.emplace_back();
        lines[number - 1] = text;
        std::string joined;
        for (const auto& line : lines)
            joined += line + "\r\n";
        writeBytes(path, joined);
    }

    // Every entry below the machine folder with what it holds (a link by
    // its target), to show that looking changed nothing.
    std::map<std::string, std::string> snapshot()
    {
        std::map<std::string, std::string> entries;
        const fs::path root = fixture.machine().root();
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string key = fs::relative(it->path(), root).string();
            // Links are tested first because is_regular_file follows them and would read the
            // target's bytes.
            if (it->is_symlink())
                entries[key] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                entries[key] = readBytes(it->path());
            else
                entries[key] = "folder";
        }
        return entries;
    }
};

// Inherits InspectWorld as protected so that tests can call its helpers directly.
class Inspect : public ::testing::Test, protected InspectWorld {};

} // namespace vantrel::testing::inspect_tests
